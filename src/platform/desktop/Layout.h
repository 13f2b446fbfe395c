// The layout rule the Linux display services share: where the other monitors go when one of
// them changes size, so that the desktop stays in one piece. Plain rectangles in and out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// A monitor's place on the desktop, in the layout's units (pixels, or the compositor's
// logical units where it divides sizes by a scale). Width and height are at least 1.
struct LayoutRect {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  bool operator==(const LayoutRect&) const = default;
};

// Compositors round logical sizes each their own way, so edges this far apart (or this far
// into each other) still touch, and rectangles that share no more than this do not overlap.
constexpr std::int32_t LayoutSlack = 1;

// The monitors at the same place and size as rects[member], itself included: a mirror group,
// showing the same part of the desktop. In rects' order.
std::vector<std::size_t> MirrorGroup(const std::vector<LayoutRect>& rects, std::size_t member);

// The layout after rects[changed] takes the new size. Every pair of monitors that touched
// still touches, no two overlap that did not overlap before, and rects[anchor] (the primary)
// keeps its corner; every monitor keeps its size and moves as a whole. A mirror group is laid
// out as one monitor: the changed one's whole group takes the new size, every other group
// moves as one. Among such layouts the one chosen keeps the changed monitor's corner where it
// can, moves what lies beyond its right (bottom) edge by the difference in width (height), and
// keeps a neighbour aligned with its bottom (right) edge aligned; where keeping the corner
// would break a contact the changed monitor keeps the alignment it had with that neighbour
// instead. Empty ("refused") when no such layout is found or a rectangle would leave the
// 32-bit range.
std::optional<std::vector<LayoutRect>> ResizeInLayout(const std::vector<LayoutRect>& rects, std::size_t changed,
                                                      std::int32_t width, std::int32_t height, std::size_t anchor);

// The layout after rects[removed] is turned off: the monitors beyond its right (bottom) edge
// close the gap by its width (height), every other pair that touched still touches, no two
// overlap that did not, and rects[anchor] keeps its corner. A mirror member's group keeps its
// place. The result has rects' size and order, rects[removed] as it was. Empty ("refused")
// for the anchor, or when a desktop in one piece would not stay in one piece.
std::optional<std::vector<LayoutRect>> RemoveFromLayout(const std::vector<LayoutRect>& rects, std::size_t removed,
                                                        std::size_t anchor);

