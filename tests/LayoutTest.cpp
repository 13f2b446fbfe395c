// The layout rule the compositor services share, as a table of layouts people have.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "LayoutPrint.h"
#include "platform/desktop/Layout.h"

namespace {

using Rects = std::vector<LayoutRect>;
// INT32_MAX. In the first overflow row the neighbour starts at 1024 with width Max - 1024, ending
// exactly at Max; widening the first monitor by 256 would push it to end at Max + 256, so that row
// expects a refusal.
constexpr std::int32_t Max = 2147483647;

// One row of the resize table: the layout before, the index of the monitor that changes, its new
// width and height, the index of the primary, and the layout expected back.
struct Case {
  const char* What;
  Rects Before;
  // Index into Before; an index past the end, as in "no such monitor" with index 1 of one monitor,
  // expects a refusal.
  std::size_t Changed;
  std::int32_t Width;
  // Width and height are the new size; a width of 0, as in the "no size" row, expects a refusal.
  std::int32_t Height;
  std::size_t Anchor;  // the primary, which keeps its corner
  std::optional<Rects> After;  // nullopt: refused
};

// Each row passes its own layout to ResizeInLayout and compares the whole result.
TEST(ResizeInLayout, Table) {
  // Traced from the rows: in a row of three 1024-wide monitors, shrinking the first to 800 moves
  // the second to 800 and the third to 1824, 800 plus 1024. In the staggered pair the neighbour's
  // top sat 68 above the old bottom 768; after shrinking to 600 it sits at 532, still 68 above. A
  // monitor at 2147483000 that is 600 wide ends at 2147483600, but 1280 wide would end at
  // 2147484280, past the range, so it is refused.
  const Case cases[] = {
      {"row of three, first shrinks: the whole row follows",
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}, {2048, 0, 1024, 768}}, 0, 800, 600, 0,
       Rects{{0, 0, 800, 600}, {800, 0, 1024, 768}, {1824, 0, 1024, 768}}},
      {"row of three grows back from the shifted row",
       {{0, 0, 800, 600}, {800, 0, 1024, 768}, {1824, 0, 1024, 768}}, 0, 1024, 768, 0,
       Rects{{0, 0, 1024, 768}, {1024, 0, 1024, 768}, {2048, 0, 1024, 768}}},
      {"middle of a row: the one on its left stays",
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}, {2048, 0, 1024, 768}}, 1, 1280, 720, 0,
       Rects{{0, 0, 1024, 768}, {1024, 0, 1280, 720}, {2304, 0, 1024, 768}}},
      {"last of a row: nothing moves",
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}}, 1, 800, 600, 0,
       Rects{{0, 0, 1024, 768}, {1024, 0, 800, 600}}},
      {"staggered pair: the neighbour below the new bottom edge follows it",
       {{0, 0, 1024, 768}, {1024, 700, 1024, 768}}, 0, 800, 600, 0,
       Rects{{0, 0, 800, 600}, {800, 532, 1024, 768}}},
      {"staggered pair still touching the shrunk edge keeps its height",
       {{0, 0, 1024, 768}, {1024, 100, 1024, 768}}, 0, 800, 600, 0,
       Rects{{0, 0, 800, 600}, {800, 100, 1024, 768}}},
      {"column: what is below follows the bottom edge",
       {{0, 0, 1024, 768}, {0, 768, 1024, 768}, {0, 1536, 1024, 768}}, 0, 1280, 1024, 0,
       Rects{{0, 0, 1280, 1024}, {0, 1024, 1024, 768}, {0, 1792, 1024, 768}}},
      {"column: the one above stays",
       {{0, 0, 1024, 768}, {0, 768, 1024, 768}}, 1, 800, 600, 0,
       Rects{{0, 0, 1024, 768}, {0, 768, 800, 600}}},
      {"L-shape: a monitor right of the one below does not follow the width",
       {{0, 0, 1024, 768}, {0, 768, 1024, 768}, {1024, 768, 1024, 768}}, 0, 1280, 768, 0,
       Rects{{0, 0, 1280, 768}, {0, 768, 1024, 768}, {1024, 768, 1024, 768}}},
      {"L-shape: the one below the right neighbour lies beyond the right edge and moves with it",
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}, {1024, 768, 1024, 768}}, 0, 800, 768, 0,
       Rects{{0, 0, 800, 768}, {800, 0, 1024, 768}, {800, 768, 1024, 768}}},
      {"grid grows: no grid of these sizes is whole, the far corner stays under its right neighbour",
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}, {0, 768, 1024, 768}, {1024, 768, 1024, 768}}, 0, 1280, 1024, 0,
       Rects{{0, 0, 1280, 1024}, {1280, 0, 1024, 768}, {256, 1024, 1024, 768}, {1280, 768, 1024, 768}}},
      {"grid shrinks both ways: the one below moves left to keep the far corner's contact",
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}, {0, 768, 1024, 768}, {1024, 768, 1024, 768}}, 0, 800, 600, 0,
       Rects{{0, 0, 800, 600}, {800, 0, 1024, 768}, {-224, 600, 1024, 768}, {800, 768, 1024, 768}}},
      {"L-shape: growing over the one right of the monitor below pushes it down",
       {{0, 0, 1024, 768}, {0, 768, 1024, 768}, {1024, 768, 1024, 768}}, 0, 1280, 1024, 0,
       Rects{{0, 0, 1280, 1024}, {0, 1024, 1024, 768}, {1024, 1024, 1024, 768}}},
      {"grid shrinks in height only: the far corner stays under its neighbour",
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}, {0, 768, 1024, 768}, {1024, 768, 1024, 768}}, 0, 1024, 600, 0,
       Rects{{0, 0, 1024, 600}, {1024, 0, 1024, 768}, {0, 600, 1024, 768}, {1024, 768, 1024, 768}}},
      {"a chain of five follows through",
       {{0, 0, 100, 100}, {100, 0, 100, 100}, {200, 0, 100, 100}, {300, 0, 100, 100}, {400, 0, 100, 100}}, 0, 50, 100, 0,
       Rects{{0, 0, 50, 100}, {50, 0, 100, 100}, {150, 0, 100, 100}, {250, 0, 100, 100}, {350, 0, 100, 100}}},
      {"portrait monitor bottom-aligned above the laptop's right: shrunk, it keeps the bottom alignment",
       {{0, 0, 1920, 1080}, {1920, -1480, 1440, 2560}}, 1, 720, 1280, 0,
       Rects{{0, 0, 1920, 1080}, {1920, -200, 720, 1280}}},
      {"the laptop beside it shrinks: the portrait monitor follows its right edge and its bottom",
       {{0, 0, 1920, 1080}, {1920, -1480, 1440, 2560}}, 0, 1280, 720, 0,
       Rects{{0, 0, 1280, 720}, {1280, -1840, 1440, 2560}}},
      {"top-aligned neighbour keeps the top",
       {{0, 0, 1920, 1080}, {1920, 0, 1440, 2560}}, 1, 720, 1280, 0,
       Rects{{0, 0, 1920, 1080}, {1920, 0, 720, 1280}}},
      {"monitor on the left of the primary shrinks: it keeps touching, the primary stays",
       {{0, 0, 1024, 768}, {-1024, 0, 1024, 768}}, 1, 800, 600, 0,
       Rects{{0, 0, 1024, 768}, {-800, 0, 800, 600}}},
      {"above a wide monitor, beyond where its top edge now ends: lined up with the new right end",
       {{0, 0, 3840, 2160}, {2840, -1000, 1000, 1000}}, 0, 1024, 768, 0,
       Rects{{0, 0, 1024, 768}, {24, -1000, 1000, 1000}}},
      {"primary in the middle of a row: the first one shrinks towards it",
       {{-1024, 0, 1024, 768}, {0, 0, 1024, 768}, {1024, 0, 1024, 768}}, 0, 800, 600, 1,
       Rects{{-800, 0, 800, 600}, {0, 0, 1024, 768}, {1024, 0, 1024, 768}}},
      {"a neighbour one unit into the changed one (another rounding) still touches and follows",
       {{0, 0, 854, 640}, {853, 0, 854, 640}}, 0, 1000, 700, 0,
       Rects{{0, 0, 1000, 700}, {999, 0, 854, 640}}},
      {"a neighbour one unit off the changed one still touches and follows",
       {{0, 0, 853, 640}, {854, 0, 854, 640}}, 0, 1000, 700, 0,
       Rects{{0, 0, 1000, 700}, {1001, 0, 854, 640}}},
      {"a desktop in pieces: the far one stays clear of the grown one",
       {{0, 0, 1024, 768}, {2000, 0, 1024, 768}}, 0, 1920, 1080, 0,
       Rects{{0, 0, 1920, 1080}, {2896, 0, 1024, 768}}},
      {"mirrored pair beside a third: the whole pair takes the new size, the third follows",
       {{0, 0, 1024, 768}, {0, 0, 1024, 768}, {1024, 0, 1024, 768}}, 1, 800, 600, 0,
       Rects{{0, 0, 800, 600}, {0, 0, 800, 600}, {800, 0, 1024, 768}}},
      {"a mirrored pair beyond the right edge moves as one",
       {{0, 0, 1024, 768}, {1024, 0, 800, 600}, {1024, 0, 800, 600}}, 0, 1280, 1024, 0,
       Rects{{0, 0, 1280, 1024}, {1280, 0, 800, 600}, {1280, 0, 800, 600}}},
      {"a layout made with an overlap keeps it; the change goes ahead",
       {{0, 0, 1024, 768}, {512, 0, 1024, 768}}, 1, 800, 600, 0,
       Rects{{0, 0, 1024, 768}, {512, 0, 800, 600}}},
      {"the neighbour would pass the 32-bit range",
       {{0, 0, 1024, 768}, {1024, 0, Max - 1024, 768}}, 0, 1280, 768, 0, std::nullopt},
      {"the changed one would pass the 32-bit range",
       {{2147483000, 0, 600, 768}}, 0, 1280, 768, 0, std::nullopt},
      {"no such monitor", {{0, 0, 1024, 768}}, 1, 800, 600, 0, std::nullopt},
      {"no size", {{0, 0, 1024, 768}}, 0, 0, 600, 0, std::nullopt},
  };
  // EXPECT_EQ does not stop the loop, so every row runs even after an earlier one fails.
  for (const Case& test : cases) {
    // SCOPED_TRACE names the row's What on any mismatch.
    SCOPED_TRACE(test.What);
    // Comparing optionals means a refusal must match nullopt and a result must match every
    // rectangle; on a mismatch PrintTo from LayoutPrint.h shows each rectangle as its corner and
    // size.
    EXPECT_EQ(ResizeInLayout(test.Before, test.Changed, test.Width, test.Height, test.Anchor), test.After);
  }
}

// One row of the removal table: the layout before, the index turned off, and the primary's index.
struct RemovalCase {
  const char* What;
  Rects Before;
  std::size_t Removed;
  std::size_t Anchor;
  std::optional<Rects> After;  // the removed one as it was; nullopt: refused
};

// Traced from the rows: removing the middle of a row moves the right monitor from 3200 to 1920,
// where the removed one began, and in a column the bottom one moves from 1536 up to 768; removing
// the anchor itself, index 0 with anchor 0, is refused.
TEST(RemoveFromLayout, Table) {
  const RemovalCase cases[] = {
      {"middle of a row: the right one closes the gap",
       {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}, {3200, 0, 1024, 768}}, 1, 0,
       Rects{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}, {1920, 0, 1024, 768}}},
      {"last of a row: nothing moves",
       {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}, 1, 0,
       Rects{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}},
      {"left of the primary: the primary keeps its corner, nothing else moves",
       {{-1280, 0, 1280, 1024}, {0, 0, 1920, 1080}, {1920, 0, 1024, 768}}, 0, 1,
       Rects{{-1280, 0, 1280, 1024}, {0, 0, 1920, 1080}, {1920, 0, 1024, 768}}},
      {"middle of a column: the one below moves up",
       {{0, 0, 1024, 768}, {0, 768, 1024, 768}, {0, 1536, 800, 600}}, 1, 0,
       Rects{{0, 0, 1024, 768}, {0, 768, 1024, 768}, {0, 768, 800, 600}}},
      {"a mirror member: its twin keeps the place",
       {{0, 0, 1024, 768}, {1024, 0, 800, 600}, {1024, 0, 800, 600}, {1824, 0, 640, 480}}, 1, 0,
       Rects{{0, 0, 1024, 768}, {1024, 0, 800, 600}, {1024, 0, 800, 600}, {1824, 0, 640, 480}}},
      {"above the removed one, cut off: it comes down into the gap",
       {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}, {1920, -768, 1024, 768}}, 1, 0,
       Rects{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}, {1920, 0, 1024, 768}}},
      {"the anchor itself: refused", {{0, 0, 1024, 768}, {1024, 0, 1024, 768}}, 0, 0, std::nullopt},
      {"rotated middle of a staggered row: the right one closes up, top kept",
       {{0, 0, 1920, 1080}, {1920, 0, 1080, 1920}, {3000, 200, 1280, 1024}}, 1, 0,
       Rects{{0, 0, 1920, 1080}, {1920, 0, 1080, 1920}, {1920, 200, 1280, 1024}}},
  };
  // Here the row's text goes onto each failure message rather than into a trace.
  for (const RemovalCase& c : cases) {
    // The expected layout keeps the removed monitor's rectangle as it was, so the whole vector
    // compares index by index.
    EXPECT_EQ(RemoveFromLayout(c.Before, c.Removed, c.Anchor), c.After) << c.What;
  }
}

}  // namespace
