// The layout rule the compositor services share, as a table of layouts people have.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/desktop/Layout.h"

namespace {

using Rects = std::vector<LayoutRect>;
constexpr std::int32_t Max = 2147483647;

struct Case {
  const char* What;
  Rects Before;
  std::size_t Changed;
  std::int32_t Width;
  std::int32_t Height;
  std::optional<Rects> After;  // nullopt: refused
};

TEST(ResizeInLayout, Table) {
  const Case cases[] = {
      {"row of three, first shrinks: the whole row follows",
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}, {2048, 0, 1024, 768}}, 0, 800, 600,
       Rects{{0, 0, 800, 600}, {800, 0, 1024, 768}, {1824, 0, 1024, 768}}},
      {"row of three grows back from the shifted row",
       {{0, 0, 800, 600}, {800, 0, 1024, 768}, {1824, 0, 1024, 768}}, 0, 1024, 768,
       Rects{{0, 0, 1024, 768}, {1024, 0, 1024, 768}, {2048, 0, 1024, 768}}},
      {"middle of a row: the one on its left stays",
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}, {2048, 0, 1024, 768}}, 1, 1280, 720,
       Rects{{0, 0, 1024, 768}, {1024, 0, 1280, 720}, {2304, 0, 1024, 768}}},
      {"last of a row: nothing moves",
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}}, 1, 800, 600,
       Rects{{0, 0, 1024, 768}, {1024, 0, 800, 600}}},
      {"staggered pair: the neighbour below the new bottom edge follows it",
       {{0, 0, 1024, 768}, {1024, 700, 1024, 768}}, 0, 800, 600,
       Rects{{0, 0, 800, 600}, {800, 532, 1024, 768}}},
      {"staggered pair still touching the shrunk edge keeps its height",
       {{0, 0, 1024, 768}, {1024, 100, 1024, 768}}, 0, 800, 600,
       Rects{{0, 0, 800, 600}, {800, 100, 1024, 768}}},
      {"column: what is below follows the bottom edge",
       {{0, 0, 1024, 768}, {0, 768, 1024, 768}, {0, 1536, 1024, 768}}, 0, 1280, 1024,
       Rects{{0, 0, 1280, 1024}, {0, 1024, 1024, 768}, {0, 1792, 1024, 768}}},
      {"column: the one above stays",
       {{0, 0, 1024, 768}, {0, 768, 1024, 768}}, 1, 800, 600,
       Rects{{0, 0, 1024, 768}, {0, 768, 800, 600}}},
      {"L-shape: a monitor right of the one below does not follow the width",
       {{0, 0, 1024, 768}, {0, 768, 1024, 768}, {1024, 768, 1024, 768}}, 0, 1280, 768,
       Rects{{0, 0, 1280, 768}, {0, 768, 1024, 768}, {1024, 768, 1024, 768}}},
      {"L-shape: the one below the right neighbour stays, still touching both",
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}, {1024, 768, 1024, 768}}, 0, 800, 768,
       Rects{{0, 0, 800, 768}, {800, 0, 1024, 768}, {1024, 768, 1024, 768}}},
      {"grid grows: the far corner moves both ways",
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}, {0, 768, 1024, 768}, {1024, 768, 1024, 768}}, 0, 1280, 1024,
       Rects{{0, 0, 1280, 1024}, {1280, 0, 1024, 768}, {0, 1024, 1024, 768}, {1280, 1024, 1024, 768}}},
      {"grid shrinks both ways: its neighbours would overlap",
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}, {0, 768, 1024, 768}, {1024, 768, 1024, 768}}, 0, 800, 600,
       std::nullopt},
      {"L-shape: growing over the one right of the monitor below pushes it down",
       {{0, 0, 1024, 768}, {0, 768, 1024, 768}, {1024, 768, 1024, 768}}, 0, 1280, 1024,
       Rects{{0, 0, 1280, 1024}, {0, 1024, 1024, 768}, {1024, 1024, 1024, 768}}},
      {"grid shrinks in height only: the far corner stays under its neighbour",
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}, {0, 768, 1024, 768}, {1024, 768, 1024, 768}}, 0, 1024, 600,
       Rects{{0, 0, 1024, 600}, {1024, 0, 1024, 768}, {0, 600, 1024, 768}, {1024, 768, 1024, 768}}},
      {"a chain of five follows through",
       {{0, 0, 100, 100}, {100, 0, 100, 100}, {200, 0, 100, 100}, {300, 0, 100, 100}, {400, 0, 100, 100}}, 0, 50, 100,
       Rects{{0, 0, 50, 100}, {50, 0, 100, 100}, {150, 0, 100, 100}, {250, 0, 100, 100}, {350, 0, 100, 100}}},
      {"the neighbour would pass the 32-bit range",
       {{0, 0, 1024, 768}, {1024, 0, Max - 1024, 768}}, 0, 1280, 768, std::nullopt},
      {"the changed one would pass the 32-bit range",
       {{2147483000, 0, 600, 768}}, 0, 1280, 768, std::nullopt},
      {"no such monitor", {{0, 0, 1024, 768}}, 1, 800, 600, std::nullopt},
      {"no size", {{0, 0, 1024, 768}}, 0, 0, 600, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.What);
    EXPECT_EQ(ResizeInLayout(test.Before, test.Changed, test.Width, test.Height), test.After);
  }
}

}  // namespace
