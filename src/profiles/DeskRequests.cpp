// The records a profile's load sends: each paired device's mode found exactly among those it
// lists, its place, rotation and scale, staged one by one and made by one call.
#include "DeskRequests.h"

#include <algorithm>
#include <string>

#include "platform/Console.h"
#include "platform/ShownText.h"
#include "reports/Output.h"
#include "state/Devices.h"

namespace {

// How a saved mode stands among those a device lists.
enum class Listing { Found, NotListed, ListsNone };

// The mode of the device that the place shows, found among those it lists: its size before
// any rotation, interlace and rate to 0.01 Hz. A device lists its modes as the desktop shows
// them in its current rotation (as Windows does without EDS_ROTATEDMODE), so a device turned
// on its side now lists them swapped. A device that lists none at all (a virtual or headless
// output that is off, which takes any size) leaves the mode to the service's own check.
Listing FindListedMode(std::int32_t number, const DeskPlace& place, bool turnedNow, DEVMODEA& found) {
  const DWORD width = turnedNow ? place.Height : place.Width;
  const DWORD height = turnedNow ? place.Width : place.Height;
  for (DWORD modeNumber = 0;; ++modeNumber) {
    QueryMode(DisplayTable[number], modeNumber);
    if (!LastCallOk) return modeNumber == 0 ? Listing::ListsNone : Listing::NotListed;
    const DisplayModeDetails* details = QueriedDetails();
    const std::int64_t milliHz = details != nullptr ? details->RefreshMilliHz : std::int64_t(CurrentMode.dmDisplayFrequency) * 1000;
    if (CurrentMode.dmPelsWidth == width && CurrentMode.dmPelsHeight == height &&
        ((CurrentMode.dmDisplayFlags & DM_INTERLACED) != 0) == place.Interlaced &&
        (milliHz + 5) / 10 == (std::int64_t(place.RefreshMilliHz) + 5) / 10) {
      found = CurrentMode;
      return Listing::Found;
    }
  }
}

std::string RateWords(std::uint32_t milliHz) {
  const std::uint32_t centiHz = (milliHz + 5) / 10;
  const std::string hundredths = std::to_string(100 + centiHz % 100).substr(1);
  return std::to_string(centiHz / 100) + "." + hundredths + " Hz";
}

LONG Send(const StagedPlace& entry, DWORD flags) {
  DEVMODEA* mode = const_cast<DEVMODEA*>(&entry.Request.Mode);
  return ChangeDisplaySettingsExA(DeviceNameArgument(DisplayTable[entry.Number]).Text, mode, nullptr,
                                  flags | (entry.Primary ? CDS_SET_PRIMARY : 0), nullptr);
}

}  // namespace

bool BuildRequests(const Profile& saved, const Pairing& pairing, const std::vector<DeskPlace>& desk,
                   std::vector<StagedPlace>& staged) {
  const bool desktopScales = std::any_of(desk.begin(), desk.end(),
                                         [](const DeskPlace& place) { return place.Enabled && place.ScaleMilli != 0; });
  bool found = true;
  for (const MonitorPair& pair : pairing.Pairs) {
    const DeskPlace& place = saved.Devices[pair.Saved];
    const auto number = static_cast<std::int32_t>(pair.Connected);
    StagedPlace entry{number, {}, place.Enabled && place.Primary};
    DEVMODEA& request = entry.Request.Mode;
    request.dmSize = DevModeSize;
    if (!place.Enabled) {
      if (!desk[pair.Connected].Enabled) continue;  // off already
      request.dmFields = DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT;
      staged.push_back(entry);
      continue;
    }
    DEVMODEA listed{};
    listed.dmBitsPerPel = 32;
    listed.dmDisplayFrequency = (place.RefreshMilliHz + 500) / 1000;
    const DeskPlace& now = desk[pair.Connected];
    if (FindListedMode(number, place, now.Enabled && now.Rotation % 180 != 0, listed) == Listing::NotListed) {
      WriteErrorLine({ModuleName(), ": device ", DecimalText(number), " ", ShownText(desk[pair.Connected].Name),
                      " lists no mode ", DecimalText(place.Width), "x", DecimalText(place.Height),
                      place.Interlaced ? " interlaced" : "", " at ", RateWords(place.RefreshMilliHz)});
      found = false;
      continue;
    }
    const bool scaleAsked = place.ScaleMilli != 0 && place.ScaleMilli != 1000;
    if (scaleAsked && !desktopScales) {
      WriteErrorLine({ModuleName(), ": device ", DecimalText(number), " ", ShownText(desk[pair.Connected].Name),
                      " cannot be scaled: this desktop has no per-monitor scale"});
      found = false;
      continue;
    }
    const bool sideways = place.Rotation % 180 != 0;
    request.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY | DM_DISPLAYFLAGS |
                       DM_POSITION | DM_DISPLAYORIENTATION;
    request.dmBitsPerPel = listed.dmBitsPerPel;
    request.dmPelsWidth = sideways ? place.Height : place.Width;
    request.dmPelsHeight = sideways ? place.Width : place.Height;
    request.dmDisplayFrequency = listed.dmDisplayFrequency;
    request.dmDisplayFlags = place.Interlaced ? DM_INTERLACED : 0;
    request.dmPosition = {place.X, place.Y};
    request.dmDisplayOrientation = static_cast<DWORD>(place.Rotation / 90);
    if (ModeDetailsOffered != 0) {
      DisplayModeDetails& details = entry.Request.Details;
      details.RefreshMilliHz = place.RefreshMilliHz;
      details.Flags = MODE_DETAIL_EXACT_RATE;
      if (place.ScaleMilli != 0 && desktopScales) {
        details.ScaleMilli = place.ScaleMilli;
        details.Flags |= MODE_DETAIL_SCALE;
      }
      request.dmDriverExtra = sizeof(DisplayModeDetails);
    }
    staged.push_back(entry);
  }
  // A desk of one monitor on: that monitor is its primary, whatever the file says.
  const auto on = std::count_if(staged.begin(), staged.end(), [](const StagedPlace& entry) {
    return !(entry.Request.Mode.dmPelsWidth == 0 && entry.Request.Mode.dmPelsHeight == 0);
  });
  if (staged.size() == 1 && on == 1) staged.front().Primary = true;
  return found;
}

// Where the platform cannot test a staged desk (Windows), each device is tested alone, and
// before a real change too: a staged record that is refused would stay in the registry.
LONG ApplyRequests(const std::vector<StagedPlace>& staged, bool test) {
  if (!StagedDeskTestable) {
    for (const StagedPlace& entry : staged) {
      const LONG result = Send(entry, CDS_TEST);
      if (result != DISP_CHANGE_SUCCESSFUL) return result;
    }
    if (test) return DISP_CHANGE_SUCCESSFUL;
  }
  const DWORD stageFlags = test ? CDS_TEST | CDS_NORESET : CDS_UPDATEREGISTRY | CDS_NORESET;
  for (const StagedPlace& entry : staged) {
    const LONG result = Send(entry, stageFlags);
    if (result != DISP_CHANGE_SUCCESSFUL) return result;
  }
  return ChangeDisplaySettingsExA(nullptr, nullptr, nullptr, test ? CDS_TEST : 0, nullptr);
}

