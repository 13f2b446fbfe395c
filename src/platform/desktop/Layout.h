// The layout rule the compositor services share: how the other monitors move when one of
// them changes size, so that the desktop stays in one piece. Plain rectangles in and out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// A monitor's place on the desktop, in the layout's units (pixels, or pixels divided by the
// scale where the compositor lays out logical sizes). Width and height are at least 1.
struct LayoutRect {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  bool operator==(const LayoutRect&) const = default;
};

// The layout after rects[changed] takes the new size, its own corner kept. What touched its
// right edge, and what touches that through left edges in turn (whole chains), moves by the
// difference in width; likewise bottom edges and the difference in height. A monitor that
// touched the right edge only below the new bottom edge (staggered) follows the bottom edge
// too, and so does one touching the bottom edge only beyond the new right edge. A monitor
// whose left (top) edge the grown monitor now covers is pushed along. A monitor reached
// both through a right-moving neighbour above it and a down-moving one on its left moves
// both ways (a grid). Nothing left of or above the changed monitor moves. Empty
// ("refused") when a rectangle would leave the 32-bit range or two would overlap.
std::optional<std::vector<LayoutRect>> ResizeInLayout(const std::vector<LayoutRect>& rects, std::size_t changed,
                                                      std::int32_t width, std::int32_t height);
