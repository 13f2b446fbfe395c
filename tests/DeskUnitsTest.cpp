// A desk saved in one layout's units placed in another's: tables of desks people have, each
// monitor's place before and the place it takes, its size in the new units given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profiles/DeskUnits.h"

namespace {

// Each rectangle is written as "x,y WxH; " in order, so comparing two strings compares every place
// and size by index, and a failure prints both whole layouts.
std::string Words(const std::vector<UnitRect>& rects) {
  std::string words;
  for (const UnitRect& rect : rects) {
    words += std::to_string(rect.X) + "," + std::to_string(rect.Y) + " " + std::to_string(rect.Width) + "x" +
             std::to_string(rect.Height) + "; ";
  }
  return words;
}

// One MapLayout case. Only the widths and heights of Sizes are used; their X and Y are 0
// throughout. Anchor is the index of the monitor whose change of size sets the scale for gaps: in
// the case with no contact, 3000 becomes 1500 because monitor 0 goes from 1920 to 960 wide.
struct Mapping {
  const char* What;
  std::vector<UnitRect> From;   // places and sizes in the saved units
  std::vector<UnitRect> Sizes;  // the sizes in the desk's units
  std::size_t Anchor;
  std::vector<UnitRect> Expected;
};

// Contacts keep their kind and share. With bottoms aligned, B (1440 high, y 0) and A (1080 high, y
// 360) both end at 1440; at the new sizes A is 1080 high at y 0 and B 720 high, so B's top is 1080
// - 720 = 360. Staggered beside, B starts 200 of 1080 down A's right side; A is now 540 high, so
// B's y is 100. Edges 1093 and 1092 count as touching, so B goes to A's new right edge, 1366.
TEST(DeskUnits, EveryContactOfTheDeskIsKept) {
  const Mapping mappings[] = {
      {"a row of two in pixels at 1.25 and 2",
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}}, {{0, 0, 819, 614}, {0, 0, 512, 384}}, 0,
       {{0, 0, 819, 614}, {819, 0, 512, 384}}},
      {"the same in logical units back to pixels",
       {{0, 0, 819, 614}, {819, 0, 512, 384}}, {{0, 0, 1024, 768}, {0, 0, 1024, 768}}, 0,
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}}},
      {"bottoms aligned stay aligned",
       {{0, 360, 1920, 1080}, {1920, 0, 2560, 1440}}, {{0, 0, 1920, 1080}, {0, 0, 1280, 720}}, 0,
       {{0, 0, 1920, 1080}, {1920, 360, 1280, 720}}},
      {"a column",
       {{0, 0, 1920, 1080}, {0, 1080, 1920, 1080}}, {{0, 0, 1280, 720}, {0, 0, 1920, 1080}}, 0,
       {{0, 0, 1280, 720}, {0, 720, 1920, 1080}}},
      {"a row of three, the primary in the middle, the desk's corner kept",
       {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}, {3840, 0, 1920, 1080}},
       {{0, 0, 960, 540}, {0, 0, 1920, 1080}, {0, 0, 1536, 864}}, 1,
       {{0, 0, 960, 540}, {960, 0, 1920, 1080}, {2880, 0, 1536, 864}}},
      {"centred below stays centred",
       {{0, 0, 2560, 1440}, {640, 1440, 1280, 720}}, {{0, 0, 1280, 720}, {0, 0, 640, 360}}, 0,
       {{0, 0, 1280, 720}, {320, 720, 640, 360}}},
      {"staggered beside: the same share of the neighbour's side",
       {{0, 0, 1920, 1080}, {1920, 200, 1024, 768}}, {{0, 0, 960, 540}, {0, 0, 1024, 768}}, 0,
       {{0, 0, 960, 540}, {960, 100, 1024, 768}}},
      {"above, reaching past the left: the neighbour's share of its side",
       {{500, 1080, 1920, 1080}, {0, 0, 3840, 1080}}, {{0, 0, 1920, 1080}, {0, 0, 1920, 540}}, 0,
       {{250, 540, 1920, 1080}, {0, 0, 1920, 540}}},
      {"a mirror stays one place",
       {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {1920, 0, 1920, 1080}},
       {{0, 0, 960, 540}, {0, 0, 960, 540}, {0, 0, 1920, 1080}}, 0,
       {{0, 0, 960, 540}, {0, 0, 960, 540}, {960, 0, 1920, 1080}}},
      {"a monitor that touched none keeps its distance in the anchor's units",
       {{0, 0, 1920, 1080}, {3000, 0, 1024, 768}}, {{0, 0, 960, 540}, {0, 0, 1024, 768}}, 0,
       {{0, 0, 960, 540}, {1500, 0, 1024, 768}}},
      {"edges a unit apart touch, as compositors round",
       {{0, 0, 1093, 614}, {1092, 0, 1024, 768}}, {{0, 0, 1366, 768}, {0, 0, 1024, 768}}, 0,
       {{0, 0, 1366, 768}, {1366, 0, 1024, 768}}},
      {"a corner touching is no contact",
       {{0, 0, 1920, 1080}, {1920, 1080, 1920, 1080}}, {{0, 0, 960, 540}, {0, 0, 1920, 1080}}, 0,
       {{0, 0, 960, 540}, {960, 540, 1920, 1080}}},
  };
  // The What text is added to a failure so the failing case can be found.
  for (const Mapping& mapping : mappings) {
    EXPECT_EQ(Words(MapLayout(mapping.From, mapping.Sizes, mapping.Anchor)), Words(mapping.Expected)) << mapping.What;
  }
}

// A place that is on, with its connector named like the place and a fixed 60000 milli-Hz rate.
// Rotation is in degrees. ScaleMilli is the scale times 1000, and 0 is passed for a place with no
// scale.
DeskPlace On(const std::string& name, std::uint32_t width, std::uint32_t height, std::int32_t x, std::int32_t y,
             std::uint32_t scaleMilli, bool primary = false, std::int32_t rotation = 0) {
  DeskPlace place;
  place.Name = name;
  place.Monitor.Connector = name;
  place.Enabled = true;
  place.Primary = primary;
  place.Width = width, place.Height = height, place.RefreshMilliHz = 60000;
  place.X = x, place.Y = y;
  place.Rotation = rotation;
  place.ScaleMilli = scaleMilli;
  return place;
}

// Only the name and the connector are set. Enabled and the mode fields keep DeskPlace's defaults,
// and the cases expect such a place to show as off.
DeskPlace Off(const std::string& name) {
  DeskPlace place;
  place.Name = name;
  place.Monitor.Connector = name;
  return place;
}

// A desk as ReadDesk reads it: its places in logical units or in pixels.
std::vector<DeskPlace> Desk(bool logical, std::uint32_t scaleMilli) {
  // A is primary at 0,0, B is to its right at 1024,0, and C is off. The same layout serves every
  // case; only the units and the scale change.
  std::vector<DeskPlace> desk = {On("A", 1024, 768, 0, 0, scaleMilli, true), On("B", 1024, 768, 1024, 0, scaleMilli),
                                 Off("C")};
  // Only places that are on are marked logical, so C never carries logical units, even on a
  // logical desk.
  for (DeskPlace& place : desk) place.LogicalUnits = logical && place.Enabled;
  return desk;
}

// The units word, then each place's name with its position and ScaleMilli, or "off". Sizes are not
// written, so these cases check places and scales only.
std::string PlacesWords(const Profile& profile) {
  std::string words = profile.Units + ":";
  for (const DeskPlace& place : profile.Devices) {
    words += " " + place.Name;
    if (place.Enabled) {
      words += " " + std::to_string(place.X) + "," + std::to_string(place.Y) + " scale " + std::to_string(place.ScaleMilli);
    } else {
      words += " off";
    }
  }
  return words;
}

// Saved is the profile as stored. Desk is the desk read now, whose units and scales InDeskUnits
// must give the profile. Expected is PlacesWords of the result.
struct Loading {
  const char* What;
  Profile Saved;
  std::vector<DeskPlace> Desk;
  std::string Expected;
};

// From pixels to logical units a width is divided by its scale. A is 1920 pixels wide at scale 2,
// so 960 logical, and B moves from 1920 to 960. Turned by 90 degrees, A is 1080 pixels wide, so B
// sits at 540 logical. Back to pixels, KDE's 960 logical becomes 1920. A one-pixel mode at scale
// 10 still keeps B at 1, not 0.
TEST(DeskUnits, AProfileTakesTheUnitsAndScalesOfTheDesk) {
  const std::vector<DeskPlace> pixels = {On("A", 1920, 1080, 0, 0, 2000, true), On("B", 1920, 1080, 1920, 0, 1000),
                                         Off("C")};
  const std::vector<DeskPlace> turned = {On("A", 1920, 1080, 0, 0, 2000, true, 90),
                                         On("B", 1920, 1080, 1080, 0, 1000), Off("C")};
  const Loading loadings[] = {
      {"X11's pixels without scales on a compositor: scale 1, the same places",
       {"x11", "pixels", {On("A", 1024, 768, 0, 0, 0, true), On("B", 1024, 768, 1024, 0, 0), Off("C")}},
       Desk(true, 1250), "logical: A 0,0 scale 1000 B 1024,0 scale 1000 C off"},
      {"GNOME's pixels at scale 2 on a compositor of logical units",
       {"gnome", "pixels", pixels}, Desk(true, 1000), "logical: A 0,0 scale 2000 B 960,0 scale 1000 C off"},
      {"the same on GNOME in its physical mode: as saved",
       {"gnome", "pixels", pixels}, Desk(false, 1000), "pixels: A 0,0 scale 2000 B 1920,0 scale 1000 C off"},
      {"a compositor's logical units on GNOME in its physical mode",
       {"kde", "logical", {On("A", 1920, 1080, 0, 0, 2000, true), On("B", 1920, 1080, 960, 0, 1000)}},
       Desk(false, 1000), "pixels: A 0,0 scale 2000 B 1920,0 scale 1000"},
      {"a monitor turned on its side takes its turned size",
       {"gnome", "pixels", turned}, Desk(true, 1000), "logical: A 0,0 scale 2000 B 540,0 scale 1000 C off"},
      {"scale 1 in logical units on X11: the same places, no scale added",
       {"kde", "logical", {On("A", 1024, 768, 0, 0, 1000, true), On("B", 1024, 768, 1024, 0, 0)}},
       Desk(false, 0), "pixels: A 0,0 scale 1000 B 1024,0 scale 0"},
      {"a mode of one pixel at scale 10 still takes a unit",
       {"kde", "logical", {On("A", 1, 1, 0, 0, 10000, true), On("B", 1024, 768, 1, 0, 10000)}},
       Desk(false, 1000), "pixels: A 0,0 scale 10000 B 1,0 scale 10000"},
      {"no units named: the desk's",
       {"kde", "", {On("A", 1920, 1080, 0, 0, 2000, true), On("B", 1920, 1080, 960, 0, 1000)}},
       Desk(false, 1000), "pixels: A 0,0 scale 2000 B 960,0 scale 1000"},
  };
  // Each saved profile is converted against its desk, and the result is compared as text.
  for (const Loading& loading : loadings) {
    EXPECT_EQ(PlacesWords(InDeskUnits(loading.Saved, loading.Desk)), loading.Expected) << loading.What;
  }
}

// Only the LogicalUnits marks decide the answer here. A desk in pixels gives "pixels" whether its
// scale is 2000 or 0.
TEST(DeskUnits, ADeskCountsTheUnitsItsServiceSays) {
  EXPECT_EQ(UnitsOf(Desk(true, 1250)), "logical");
  // Scales, and the places in pixels: GNOME in its physical layout mode.
  EXPECT_EQ(UnitsOf(Desk(false, 2000)), "pixels");
  EXPECT_EQ(UnitsOf(Desk(false, 0)), "pixels");
}

}  // namespace
