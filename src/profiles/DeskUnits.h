// What a profile's places count, pixels or a compositor's logical units, and a profile made
// to count what the desk it loads on counts: the desk stays joined as it was saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ProfileFile.h"

// A monitor's place and size on a desk, in one layout's units.
struct UnitRect {
  std::int64_t X = 0;
  std::int64_t Y = 0;
  std::int64_t Width = 0;
  std::int64_t Height = 0;
};

// Where the monitors go when each takes a new size (sizes[i] for from[i]: its Width and
// Height; its place is ignored), as a desk of other units shows them. Every contact of the
// desk is mapped, starting at from[anchor], which keeps its corner: a monitor that touched
// another touches it still, on the same side, and keeps its alignment with it (its top or
// left edge, else its bottom or right edge, else its middle; otherwise the same share of the
// other's side); monitors at one place and size (a mirror) stay together. A monitor that
// touched none keeps its distance from the anchor, counted in the anchor's units. Then the
// whole moves so that its top-left corner is where the desk's was. In from's order.
std::vector<UnitRect> MapLayout(const std::vector<UnitRect>& from, const std::vector<UnitRect>& sizes,
                                std::size_t anchor);

// The units the places of a desk read with ReadDesk count: "logical" where the service says
// so (MODE_DETAIL_LOGICAL_UNITS), else "pixels".
std::string UnitsOf(const std::vector<DeskPlace>& desk);

// The profile as the desk is to show it: where the desk counts other units than the profile
// says, every place mapped (MapLayout) from the sizes the saved modes, rotations and scales
// take in the profile's units to those they take in the desk's; a profile that names no units
// counts the desk's. On a desk with scales, a monitor saved without one (X11, Windows) is
// given scale 1. The desk's units are the profile's afterwards.
Profile InDeskUnits(const Profile& saved, const std::vector<DeskPlace>& desk);
