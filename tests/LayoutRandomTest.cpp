// The layout rule held to its three promises over many random desktops of two and three
// monitors: contacts kept, nothing overlapping, the primary in its place. The seed is fixed,
// so a failure repeats, and the message gives the whole layout that broke it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "LayoutPrint.h"
#include "platform/desktop/Layout.h"

namespace {

using Rects = std::vector<LayoutRect>;

// The test's own reading of contact and overlap, not the rule's: edges within one unit
// touch, and a shared stretch must be longer than that unit.
std::int64_t SharedLength(std::int64_t start1, std::int64_t length1, std::int64_t start2, std::int64_t length2) {
  return std::min(start1 + length1, start2 + length2) - std::max(start1, start2);
}
bool EdgeOn(std::int64_t a, std::int64_t b) { return a - b >= -1 && a - b <= 1; }
bool Touch(const LayoutRect& a, const LayoutRect& b) {
  const bool sideBySide = (EdgeOn(a.X + std::int64_t(a.Width), b.X) || EdgeOn(b.X + std::int64_t(b.Width), a.X)) &&
                          SharedLength(a.Y, a.Height, b.Y, b.Height) > 1;
  const bool stacked = (EdgeOn(a.Y + std::int64_t(a.Height), b.Y) || EdgeOn(b.Y + std::int64_t(b.Height), a.Y)) &&
                       SharedLength(a.X, a.Width, b.X, b.Width) > 1;
  return sideBySide || stacked;
}
bool Overlap(const LayoutRect& a, const LayoutRect& b) {
  return SharedLength(a.X, a.Width, b.X, b.Width) > 1 && SharedLength(a.Y, a.Height, b.Y, b.Height) > 1;
}

struct Size {
  std::int32_t Width, Height;
};

// Sizes people have, portrait ones and odd logical sizes of fractional scales among them;
// the same size twice makes aligned edges likely.
const Size CommonSizes[] = {{640, 480},   {800, 600},   {1024, 768},  {1280, 720},  {1280, 1024}, {1920, 1080},
                            {2560, 1440}, {3840, 2160}, {1440, 2560}, {1080, 1920}, {853, 640},   {1536, 864}};

class RandomDesktops {
 public:
  explicit RandomDesktops(std::uint32_t seed) : random_(seed) {}

  Size AnySize() {
    if (Pick(3) > 0) return CommonSizes[Pick(std::size(CommonSizes))];
    return {std::int32_t(200 + Pick(3800)), std::int32_t(200 + Pick(3800))};
  }

  // A desktop in one piece: the primary at the origin, each further monitor set against a
  // side of one already placed, lined up with its start or end or anywhere along it, now
  // and then one unit off as another compositor's rounding would leave it.
  Rects Desktop(std::size_t count) {
    const Size first = AnySize();
    Rects rects = {{0, 0, first.Width, first.Height}};
    while (rects.size() < count) {
      const LayoutRect& next = rects[Pick(rects.size())];
      const Size size = AnySize();
      LayoutRect rect{0, 0, size.Width, size.Height};
      const bool sideways = Pick(2) == 0;
      const std::int64_t along = sideways ? next.Height : next.Width;
      const std::int64_t ownAlong = sideways ? size.Height : size.Width;
      std::int64_t offset = 0;  // of rect's start from next's start, along the shared side
      switch (Pick(3)) {
        case 0: offset = 0; break;
        case 1: offset = along - ownAlong; break;
        default: offset = -ownAlong + 2 + std::int64_t(Pick(std::uint32_t(along + ownAlong - 3))); break;
      }
      const std::int64_t off = Pick(4) == 0 ? std::int64_t(Pick(3)) - 1 : 0;
      const bool after = Pick(2) == 0;
      if (sideways) {
        rect.X = std::int32_t(after ? next.X + std::int64_t(next.Width) + off : next.X - std::int64_t(size.Width) + off);
        rect.Y = std::int32_t(next.Y + offset);
      } else {
        rect.X = std::int32_t(next.X + offset);
        rect.Y = std::int32_t(after ? next.Y + std::int64_t(next.Height) + off : next.Y - std::int64_t(size.Height) + off);
      }
      if (std::none_of(rects.begin(), rects.end(), [&](const LayoutRect& other) { return Overlap(rect, other); })) {
        rects.push_back(rect);
      }
    }
    return rects;
  }

  std::uint32_t Pick(std::size_t below) { return std::uniform_int_distribution<std::uint32_t>(0, std::uint32_t(below - 1))(random_); }

 private:
  std::mt19937 random_;
};

std::string Describe(const Rects& rects, std::size_t changed, Size size) {
  std::ostringstream text;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    text << (i == 0 ? "primary " : ", ") << i << " ";
    PrintTo(rects[i], &text);
  }
  text << "; " << changed << " becomes " << size.Width << "x" << size.Height;
  return text.str();
}

// Every promise the rule makes about one change; empty when all hold.
std::string Broken(const Rects& before, std::size_t changed, Size size, const std::optional<Rects>& after) {
  if (!after) return "refused";
  if (after->size() != before.size()) return "lost a monitor";
  for (std::size_t i = 0; i < before.size(); ++i) {
    const Size kept = i == changed ? size : Size{before[i].Width, before[i].Height};
    if ((*after)[i].Width != kept.Width || (*after)[i].Height != kept.Height) return "monitor " + std::to_string(i) + " has the wrong size";
  }
  if ((*after)[0].X != before[0].X || (*after)[0].Y != before[0].Y) return "the primary moved";
  for (std::size_t i = 0; i < before.size(); ++i) {
    for (std::size_t j = i + 1; j < before.size(); ++j) {
      const std::string pair = std::to_string(i) + " and " + std::to_string(j);
      if (Overlap((*after)[i], (*after)[j])) return pair + " overlap";
      if (Touch(before[i], before[j]) && !Touch((*after)[i], (*after)[j])) return pair + " no longer touch";
    }
  }
  return {};
}

class LayoutPromises : public testing::TestWithParam<std::size_t> {};

TEST_P(LayoutPromises, HoldOnRandomDesktops) {
  const std::size_t count = GetParam();
  RandomDesktops desktops(20261213 + std::uint32_t(count));
  int failures = 0;
  for (int round = 0; round < 20000 && failures < 5; ++round) {
    const Rects before = desktops.Desktop(count);
    const std::size_t changed = desktops.Pick(count);
    const Size size = desktops.AnySize();
    const auto after = ResizeInLayout(before, changed, size.Width, size.Height, 0);
    const std::string broken = Broken(before, changed, size, after);
    if (broken.empty()) continue;
    ++failures;
    std::ostringstream got;
    if (after) {
      for (const LayoutRect& rect : *after) PrintTo(rect, &got), got << " ";
    }
    ADD_FAILURE() << "round " << round << ": " << broken << ": " << Describe(before, changed, size)
                  << (after ? "; got " + got.str() : std::string());
  }
}

// A monitor turned by 90 or 270 degrees: the same rule with its width and height swapped.
TEST_P(LayoutPromises, HoldWhenAMonitorTurns) {
  const std::size_t count = GetParam();
  RandomDesktops desktops(20261214 + std::uint32_t(count));
  int failures = 0;
  for (int round = 0; round < 20000 && failures < 5; ++round) {
    const Rects before = desktops.Desktop(count);
    const std::size_t changed = desktops.Pick(count);
    const Size turned = {before[changed].Height, before[changed].Width};
    const auto after = ResizeInLayout(before, changed, turned.Width, turned.Height, 0);
    const std::string broken = Broken(before, changed, turned, after);
    if (broken.empty()) continue;
    ++failures;
    ADD_FAILURE() << "round " << round << ": " << broken << ": " << Describe(before, changed, turned);
  }
}

// Whether the rectangles other than skip are one piece through their contacts.
bool OnePiece(const Rects& rects, std::size_t skip) {
  std::vector<std::size_t> reached;
  for (std::size_t i = 0; i < rects.size() && reached.empty(); ++i) {
    if (i != skip) reached.push_back(i);
  }
  for (std::size_t next = 0; next < reached.size(); ++next) {
    for (std::size_t i = 0; i < rects.size(); ++i) {
      if (i == skip || std::find(reached.begin(), reached.end(), i) != reached.end()) continue;
      if (Touch(rects[reached[next]], rects[i])) reached.push_back(i);
    }
  }
  return reached.size() + 1 == rects.size();
}

// A monitor other than the primary turned off: the others keep their sizes and contacts,
// overlap nothing, stay in one piece, and the primary keeps its corner. A refusal is allowed
// only where no monitor could stay put or follow the gap: counted, and kept rare.
TEST_P(LayoutPromises, HoldWhenAMonitorGoesOff) {
  const std::size_t count = GetParam() + 1;
  RandomDesktops desktops(20261215 + std::uint32_t(count));
  int failures = 0;
  int refusals = 0;
  constexpr int Rounds = 20000;
  for (int round = 0; round < Rounds && failures < 5; ++round) {
    const Rects before = desktops.Desktop(count);
    const std::size_t removed = 1 + desktops.Pick(count - 1);
    const auto after = RemoveFromLayout(before, removed, 0);
    std::string broken;
    if (!after) {
      ++refusals;
      continue;
    }
    for (std::size_t i = 0; i < before.size() && broken.empty(); ++i) {
      if ((*after)[i].Width != before[i].Width || (*after)[i].Height != before[i].Height) broken = "a size changed";
    }
    if ((*after)[removed] != before[removed]) broken = "the removed monitor's entry changed";
    if ((*after)[0].X != 0 || (*after)[0].Y != 0) broken = "the primary moved";
    for (std::size_t i = 0; i < before.size() && broken.empty(); ++i) {
      for (std::size_t j = i + 1; j < before.size() && i != removed && j != removed; ++j) {
        if (Overlap((*after)[i], (*after)[j])) broken = std::to_string(i) + " and " + std::to_string(j) + " overlap";
        if (Touch(before[i], before[j]) && !Touch((*after)[i], (*after)[j])) broken = "a contact was lost";
      }
    }
    if (broken.empty() && !OnePiece(*after, removed)) broken = "the desktop fell apart";
    if (broken.empty()) continue;
    ++failures;
    ADD_FAILURE() << "round " << round << ": " << broken << ": " << Describe(before, removed, {0, 0});
  }
  EXPECT_LT(refusals, Rounds / 50) << "turning off refused too often";
}

INSTANTIATE_TEST_SUITE_P(TwoAndThreeMonitors, LayoutPromises, testing::Values(std::size_t(2), std::size_t(3)));

}  // namespace
