// A profile's places made to count the units of the desk it loads on. A desk of pixels and
// the same desk in a compositor's logical units differ by each monitor's own scale, so no one
// division maps one onto the other: each contact is mapped instead, from the primary outwards.
#include "DeskUnits.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

// Compositors round logical sizes each their own way: edges this close touch, and sides that
// share no more than this do not lie side by side.
constexpr std::int64_t Slack = 1;

bool Near(std::int64_t a, std::int64_t b) { return a - b <= Slack && b - a <= Slack; }

// How much of two spans (start, length) of one axis lie over each other.
std::int64_t Shared(std::int64_t start1, std::int64_t length1, std::int64_t start2, std::int64_t length2) {
  return std::min(start1 + length1, start2 + length2) - std::max(start1, start2);
}

// value * numerator / denominator to the nearest whole number, halves away from zero; 0 for a
// denominator below 1, which no monitor's size is.
std::int64_t Share(std::int64_t value, std::int64_t numerator, std::int64_t denominator) {
  if (denominator < 1) return 0;
  const std::int64_t magnitude = ((value < 0 ? -value : value) * numerator + denominator / 2) / denominator;
  return value < 0 ? -magnitude : magnitude;
}

// One axis of a monitor: where it starts and how long it is, before and after the mapping.
struct Span {
  std::int64_t Start = 0;
  std::int64_t Length = 0;
};

// Where b starts along the side it shares with a, a already mapped (aTo): aligned as it was
// (start, end, middle), else at the same share of a's side (or a at the same share of b's),
// and never so far that they no longer lie side by side.
std::int64_t AlongSide(Span a, Span aTo, Span b, std::int64_t bLengthTo) {
  std::int64_t start = 0;
  if (Near(b.Start, a.Start)) {
    start = aTo.Start;
  } else if (Near(b.Start + b.Length, a.Start + a.Length)) {
    start = aTo.Start + aTo.Length - bLengthTo;
  } else if (Near(2 * b.Start + b.Length, 2 * a.Start + a.Length)) {
    start = aTo.Start + (aTo.Length - bLengthTo) / 2;
  } else if (b.Start > a.Start) {
    start = aTo.Start + Share(b.Start - a.Start, aTo.Length, a.Length);
  } else {
    start = aTo.Start - Share(a.Start - b.Start, bLengthTo, b.Length);
  }
  const std::int64_t low = aTo.Start - bLengthTo + Slack + 1;
  const std::int64_t high = aTo.Start + aTo.Length - Slack - 1;
  return low <= high ? std::clamp(start, low, high) : start;
}

// Where b goes when it touched a (on any side, sharing more than the slack), a already mapped
// to aTo; none when they did not touch.
std::optional<UnitRect> PlacedBeside(const UnitRect& a, const UnitRect& aTo, const UnitRect& b, const UnitRect& bSize) {
  UnitRect placed = bSize;
  const Span aX{a.X, a.Width}, aY{a.Y, a.Height}, bX{b.X, b.Width}, bY{b.Y, b.Height};
  const Span aToX{aTo.X, aTo.Width}, aToY{aTo.Y, aTo.Height};
  const bool sideBySide = Shared(a.Y, a.Height, b.Y, b.Height) > Slack;
  const bool aboveBelow = Shared(a.X, a.Width, b.X, b.Width) > Slack;
  if (sideBySide && Near(b.X, a.X + a.Width)) {
    placed.X = aTo.X + aTo.Width;
    placed.Y = AlongSide(aY, aToY, bY, bSize.Height);
  } else if (sideBySide && Near(b.X + b.Width, a.X)) {
    placed.X = aTo.X - bSize.Width;
    placed.Y = AlongSide(aY, aToY, bY, bSize.Height);
  } else if (aboveBelow && Near(b.Y, a.Y + a.Height)) {
    placed.Y = aTo.Y + aTo.Height;
    placed.X = AlongSide(aX, aToX, bX, bSize.Width);
  } else if (aboveBelow && Near(b.Y + b.Height, a.Y)) {
    placed.Y = aTo.Y - bSize.Height;
    placed.X = AlongSide(aX, aToX, bX, bSize.Width);
  } else {
    return std::nullopt;
  }
  return placed;
}

bool SamePlaceAndSize(const UnitRect& a, const UnitRect& b) {
  return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height;
}

// The size a saved monitor takes, turned as saved: its pixels, or its logical units at its
// scale (as the compositors round them, to the nearest unit, and at least one).
UnitRect SizeOf(const DeskPlace& place, bool logical) {
  const bool sideways = place.Rotation % 180 != 0;
  const std::int64_t width = sideways ? place.Height : place.Width;
  const std::int64_t height = sideways ? place.Width : place.Height;
  const std::int64_t scaleMilli = place.ScaleMilli != 0 ? place.ScaleMilli : 1000;
  if (!logical) return {place.X, place.Y, width, height};
  return {place.X, place.Y, std::max<std::int64_t>(1, Share(width, 1000, scaleMilli)),
          std::max<std::int64_t>(1, Share(height, 1000, scaleMilli))};
}

}  // namespace

std::vector<UnitRect> MapLayout(const std::vector<UnitRect>& from, const std::vector<UnitRect>& sizes,
                                std::size_t anchor) {
  const std::size_t count = from.size();
  std::vector<UnitRect> mapped = sizes;
  if (count == 0) return mapped;
  // A mirror goes where its first member goes.
  std::vector<std::size_t> first(count);
  for (std::size_t i = 0; i < count; ++i) {
    first[i] = i;
    for (std::size_t j = 0; j < i; ++j) {
      if (SamePlaceAndSize(from[i], from[j])) {
        first[i] = first[j];
        break;
      }
    }
  }
  std::vector<bool> placed(count, false);
  const std::size_t start = first[anchor];
  mapped[start].X = from[start].X;
  mapped[start].Y = from[start].Y;
  placed[start] = true;
  // Outwards from the anchor, each monitor placed beside the first placed one it touched.
  std::vector<std::size_t> reached = {start};
  for (std::size_t next = 0; next < reached.size(); ++next) {
    const std::size_t a = reached[next];
    for (std::size_t b = 0; b < count; ++b) {
      if (placed[b] || first[b] != b) continue;
      const std::optional<UnitRect> beside = PlacedBeside(from[a], mapped[a], from[b], sizes[b]);
      if (!beside) continue;
      mapped[b] = *beside;
      placed[b] = true;
      reached.push_back(b);
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (first[i] != i) {
      mapped[i].X = mapped[first[i]].X;
      mapped[i].Y = mapped[first[i]].Y;
    } else if (!placed[i]) {
      mapped[i].X = mapped[start].X + Share(from[i].X - from[start].X, sizes[start].Width, from[start].Width);
      mapped[i].Y = mapped[start].Y + Share(from[i].Y - from[start].Y, sizes[start].Height, from[start].Height);
    }
  }
  std::int64_t left = from[0].X, top = from[0].Y, mappedLeft = mapped[0].X, mappedTop = mapped[0].Y;
  for (std::size_t i = 0; i < count; ++i) {
    left = std::min(left, from[i].X), top = std::min(top, from[i].Y);
    mappedLeft = std::min(mappedLeft, mapped[i].X), mappedTop = std::min(mappedTop, mapped[i].Y);
  }
  for (UnitRect& rect : mapped) rect.X += left - mappedLeft, rect.Y += top - mappedTop;
  return mapped;
}

std::string UnitsOf(const std::vector<DeskPlace>& desk) {
  const bool logical =
      std::any_of(desk.begin(), desk.end(), [](const DeskPlace& place) { return place.Enabled && place.LogicalUnits; });
  return logical ? "logical" : "pixels";
}

Profile InDeskUnits(const Profile& saved, const std::vector<DeskPlace>& desk) {
  Profile shown = saved;
  shown.Units = UnitsOf(desk);
  const bool deskScales =
      std::any_of(desk.begin(), desk.end(), [](const DeskPlace& place) { return place.Enabled && place.ScaleMilli != 0; });
  if (deskScales) {
    for (DeskPlace& place : shown.Devices) {
      if (place.Enabled && place.ScaleMilli == 0) place.ScaleMilli = 1000;
    }
  }
  const bool unitsKnown = saved.Units == "pixels" || saved.Units == "logical";
  if (!unitsKnown || saved.Units == shown.Units) return shown;
  std::vector<UnitRect> from;
  std::vector<UnitRect> sizes;
  std::vector<DeskPlace*> on;
  std::size_t anchor = 0;
  for (DeskPlace& place : shown.Devices) {
    if (!place.Enabled) continue;
    // The primary keeps its corner: the others are mapped outwards from it.
    if (place.Primary) anchor = on.size();
    from.push_back(SizeOf(place, saved.Units == "logical"));
    sizes.push_back(SizeOf(place, shown.Units == "logical"));
    on.push_back(&place);
  }
  const std::vector<UnitRect> mapped = MapLayout(from, sizes, anchor);
  for (std::size_t i = 0; i < on.size(); ++i) {
    on[i]->X = static_cast<std::int32_t>(std::clamp<std::int64_t>(mapped[i].X, INT32_MIN, INT32_MAX));
    on[i]->Y = static_cast<std::int32_t>(std::clamp<std::int64_t>(mapped[i].Y, INT32_MIN, INT32_MAX));
  }
  return shown;
}
