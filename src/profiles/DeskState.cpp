#include "DeskState.h"

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "listing/Inventory.h"
#include "platform/DisplayService.h"
#include "state/Devices.h"

namespace {

// The current mode just queried, as a place: the mode's own size (a turned mode's record shows
// it swapped), its exact rate, where it is and how it is turned and scaled.
void ReadCurrentMode(DeskPlace& place) {
  const DisplayModeDetails* details = QueriedDetails();
  const DWORD orientation = (CurrentMode.dmFields & DM_DISPLAYORIENTATION) != 0 ? CurrentMode.dmDisplayOrientation % 4 : 0;
  const bool sideways = orientation == DMDO_90 || orientation == DMDO_270;
  place.Width = sideways ? CurrentMode.dmPelsHeight : CurrentMode.dmPelsWidth;
  place.Height = sideways ? CurrentMode.dmPelsWidth : CurrentMode.dmPelsHeight;
  place.RefreshMilliHz = details != nullptr ? details->RefreshMilliHz : CurrentMode.dmDisplayFrequency * 1000;
  place.Interlaced = (CurrentMode.dmDisplayFlags & DM_INTERLACED) != 0;
  place.X = CurrentMode.dmPosition.x;
  place.Y = CurrentMode.dmPosition.y;
  place.Rotation = static_cast<std::int32_t>(orientation) * 90;
  place.ScaleMilli = details != nullptr ? details->ScaleMilli : 0;
  place.LogicalUnits = details != nullptr && (details->Flags & MODE_DETAIL_LOGICAL_UNITS) != 0;
}

// Whether two places show one part of the desktop: the same corner and the same size there.
bool SameArea(const DeskPlace& a, const DeskPlace& b) {
  const auto shownSize = [](const DeskPlace& place) {
    const bool sideways = place.Rotation % 180 != 0;
    return std::pair(sideways ? place.Height : place.Width, sideways ? place.Width : place.Height);
  };
  return a.X == b.X && a.Y == b.Y && shownSize(a) == shownSize(b) && a.ScaleMilli == b.ScaleMilli;
}

// A scale in 1/1000; a desktop without scales (0) shows every monitor at 1.
std::int64_t ScaleOrOne(std::uint32_t scaleMilli) { return scaleMilli != 0 ? scaleMilli : 1000; }

// Whether two scales in 1/1000 are one: within one 256th, the finest step a compositor keeps.
// wlroots and KWin carry a scale in 256ths, so a scale asked comes back up to half a 256th
// off, and is rounded to thousandths once more on its way.
bool SameScale(std::uint32_t askedMilli, std::uint32_t shownMilli) {
  const std::int64_t difference = ScaleOrOne(askedMilli) - ScaleOrOne(shownMilli);
  return std::abs(difference) * 256 <= 1000;
}

std::string Joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text += piece;
  return text;
}

std::string ModeWords(const DeskPlace& place) {
  const std::uint32_t centiHz = (place.RefreshMilliHz + 5) / 10;
  const std::string hundredths = std::to_string(100 + centiHz % 100).substr(1);
  return Joined({std::to_string(place.Width), "x", std::to_string(place.Height), place.Interlaced ? "i" : "", " at ",
                 std::to_string(centiHz / 100), ".", hundredths, " Hz"});
}

}  // namespace

std::vector<DeskPlace> ReadDesk(std::vector<std::int32_t>& unreadable) {
  std::vector<DeskPlace> desk;
  for (std::int32_t number = 0; number <= LastDeviceIndex; ++number) {
    const DisplayDeviceShortA& device = DisplayTable[number];
    DeskPlace place;
    place.Name = std::string(DeviceNameText(device));
    place.Monitor = ReadMonitorId(number);
    place.Enabled = (device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0;
    place.Primary = (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0;
    if (place.Enabled) {
      QueryMode(device, ENUM_CURRENT_SETTINGS);
      if (LastCallOk && (CurrentMode.dmFields & DM_POSITION) != 0) {
        ReadCurrentMode(place);
      } else {
        unreadable.push_back(number);
      }
    }
    desk.push_back(std::move(place));
  }
  for (std::size_t i = 0; i < desk.size(); ++i) {
    if (!desk[i].Enabled) continue;
    for (std::size_t j = 0; j < i; ++j) {
      if (!desk[j].Enabled || !SameArea(desk[i], desk[j])) continue;
      if (!desk[j].MirrorGroup) desk[j].MirrorGroup = static_cast<std::int32_t>(j);
      desk[i].MirrorGroup = *desk[j].MirrorGroup;
      break;
    }
  }
  return desk;
}

bool SamePlace(const DeskPlace& asked, const DeskPlace& shown, std::string& why) {
  if (asked.Enabled != shown.Enabled) {
    why = shown.Enabled ? "it is on, and was to be off" : "it is off, and was to be on";
    return false;
  }
  if (!asked.Enabled) return true;
  const bool sameMode = asked.Width == shown.Width && asked.Height == shown.Height &&
                        asked.Interlaced == shown.Interlaced &&
                        (asked.RefreshMilliHz + 5) / 10 == (shown.RefreshMilliHz + 5) / 10;
  if (!sameMode) {
    why = Joined({"it shows ", ModeWords(shown), ", not ", ModeWords(asked)});
  } else if (asked.X != shown.X || asked.Y != shown.Y) {
    why = Joined({"it is at ", std::to_string(shown.X), ",", std::to_string(shown.Y), ", not ", std::to_string(asked.X),
                  ",", std::to_string(asked.Y)});
  } else if (asked.Rotation != shown.Rotation) {
    why = Joined({"it is turned by ", std::to_string(shown.Rotation), " degrees, not ", std::to_string(asked.Rotation)});
  } else if (!SameScale(asked.ScaleMilli, shown.ScaleMilli)) {
    why = Joined({"its scale is ", std::to_string(ScaleOrOne(shown.ScaleMilli)), "/1000, not ",
                  std::to_string(ScaleOrOne(asked.ScaleMilli)), "/1000"});
  } else if (asked.Primary && !shown.Primary) {
    why = "it is not the primary display";
  } else {
    return true;
  }
  return false;
}
