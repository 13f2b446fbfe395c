// The X11 display service's staged desk (Linux product): the devices staged one by one, each
// with its mode, rotation and absolute position, made as one configuration under one server
// grab, the primary output with them. Only X11 and RandR knowledge belongs here.
#include "X11Desk.h"
#include "X11Display.h"
#include "X11Modes.h"
#include "X11State.h"

#include "../Console.h"
#include "../desktop/DeviceNames.h"
#include "../desktop/DeviceRecord.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace x11 {
namespace {

// A staged device that is to show a mode, and the CRTC chosen to show it.
struct Shown {
  const StagedDevice* Staged = nullptr;
  const Device* Output = nullptr;
  const CrtcState* Crtc = nullptr;
};

// The mode asked for as the line on a missing one names it: "1920x1080i at 59.94 Hz". The
// request's own record, its details behind it.
std::string AskedMode(const DEVMODEA& mode, DWORD width, DWORD height) {
  std::string text = std::to_string(width) + "x" + std::to_string(height);
  if ((mode.dmDisplayFlags & DM_INTERLACED) != 0) text += "i";
  std::int64_t milliHz = 0;
  if (ExactRateAsked(mode, milliHz)) {
    char rate[32];
    std::snprintf(rate, sizeof rate, " at %.2f Hz", double(milliHz) / 1000);
    text += rate;
  } else if ((mode.dmFields & DM_DISPLAYFREQUENCY) != 0 && mode.dmDisplayFrequency != 0) {
    text += " at " + std::to_string(mode.dmDisplayFrequency) + " Hz";
  }
  return text;
}

const Device* ListedDevice(const std::string& name) {
  const int found = FindListedName(State.ListedNames, name.c_str());
  return found < 0 ? nullptr : &State.Devices[static_cast<std::size_t>(found)];
}

bool IsOn(const Device& device) { return device.Crtc != nullptr && device.Crtc->Mode != XCB_NONE; }

// What a staged device checks alone, before any CRTC is chosen: a depth, a scale, and the
// fields a device that is off needs to be turned on. DISP_CHANGE_SUCCESSFUL when it passes.
LONG CheckAlone(const StagedDevice& change, const Device& device) {
  const DEVMODEA& mode = change.Mode.Mode;
  std::int64_t scaleMilli = 0;
  if (ScaleAsked(mode, scaleMilli)) {
    Explain("X11 RandR has no per-monitor scale, so ", device.Name, " cannot be scaled; nothing changed.");
    return DISP_CHANGE_BADMODE;
  }
  if (TurnsOff(mode)) {
    if (change.Primary) {
      Explain("", device.Name, " cannot be the primary display and off; nothing changed.");
      return DISP_CHANGE_FAILED;
    }
    return DISP_CHANGE_SUCCESSFUL;
  }
  if ((mode.dmFields & DM_BITSPERPEL) != 0 && mode.dmBitsPerPel != RootBitsPerPixel) {
    Explain("", device.Name, " cannot show " + std::to_string(mode.dmBitsPerPel) + " bits per pixel: the X server's screen has " +
                                 std::to_string(RootBitsPerPixel) + "; nothing changed.");
    return DISP_CHANGE_BADMODE;
  }
  const DWORD placed = DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT;
  if (!IsOn(device) && (mode.dmFields & placed) != placed) {
    Explain("", device.Name, " is off: turning it on takes its size and position; nothing changed.");
    return DISP_CHANGE_BADPARAM;
  }
  return DISP_CHANGE_SUCCESSFUL;
}

// A free CRTC of the desk that can drive the output and offers the turn; null when none does,
// with the line that says why. A device keeps the CRTC it drives where no other output stays
// on it, so that a device whose place does not change is not moved to another CRTC.
const CrtcState* CrtcFor(DeskPlan& desk, const Device& device, const Turn& turn, LONG& refusal) {
  bool freeWithoutTheTurn = false;
  for (xcb_randr_crtc_t id : device.CanDrive) {
    const CrtcState* crtc = FindCrtc(id);
    if (crtc == nullptr || !PlanOf(desk, *crtc).Outputs.empty()) continue;
    if (RotationFor(*crtc, turn) == 0) {
      freeWithoutTheTurn = true;
      continue;
    }
    return crtc;
  }
  if (freeWithoutTheTurn) {
    Explain("", device.Name, std::string(" cannot be turned by ") + turn.Degrees +
                                 " degrees: the X server offers no such rotation for its CRTCs; nothing changed.");
    refusal = DISP_CHANGE_BADMODE;
  } else {
    Explain("No free CRTC of the X server can drive ", device.Name, "; nothing changed.");
    refusal = DISP_CHANGE_FAILED;
  }
  return nullptr;
}

// The plan of the CRTC chosen for a device: the mode of the size asked (turned), of the
// interlace asked, at the rate asked (the exact one where the details ask it, never another);
// without a rate, the current refresh kept where offered, or for a device turned on, the
// first of that size in the monitor's order. At the position asked, else where it is.
LONG PlanShown(DeskPlan& desk, const Shown& shown) {
  const Device& device = *shown.Output;
  const DEVMODEA& mode = shown.Staged->Mode.Mode;
  const DWORD orientation = OrientationAsked(mode, IsOn(device) ? OrientationOf(device.Crtc->Rotation) : DMDO_DEFAULT);
  const Turn* turn = TurnOfOrientation(orientation);
  const std::uint16_t rotation = turn != nullptr ? RotationFor(*shown.Crtc, *turn) : 0;
  if (turn == nullptr) {
    Explain("", device.Name, " cannot take orientation " + std::to_string(orientation) + "; nothing changed.");
    return DISP_CHANGE_BADPARAM;
  }
  if (rotation == 0) {
    Explain("", device.Name, std::string(" cannot be turned by ") + turn->Degrees +
                                 " degrees: the X server offers no such rotation for its CRTC; nothing changed.");
    return DISP_CHANGE_BADMODE;
  }
  DWORD width = mode.dmPelsWidth, height = mode.dmPelsHeight;
  double keepHz = 0;
  int x = 0, y = 0;
  if (IsOn(device)) {
    const ModeInfo* current = FindMode(device.Crtc->Mode);
    if (current == nullptr) return DISP_CHANGE_FAILED;
    Size size = OnDesktop(*current, device.Crtc->Rotation);
    if (Sideways(orientation) != Sideways(OrientationOf(device.Crtc->Rotation))) std::swap(size.Width, size.Height);
    if ((mode.dmFields & DM_PELSWIDTH) == 0) width = DWORD(size.Width);
    if ((mode.dmFields & DM_PELSHEIGHT) == 0) height = DWORD(size.Height);
    keepHz = current->RefreshHz;
    x = device.Crtc->X;
    y = device.Crtc->Y;
  } else {
    for (xcb_randr_mode_t id : device.Modes) {
      const ModeInfo* listed = FindMode(id);
      if (listed == nullptr) continue;
      const Size size = OnDesktop(*listed, rotation);
      if (DWORD(size.Width) != width || DWORD(size.Height) != height) continue;
      keepHz = listed->RefreshHz;
      break;
    }
  }
  if ((mode.dmFields & DM_POSITION) != 0) {
    x = mode.dmPosition.x;
    y = mode.dmPosition.y;
  }
  const ModeInfo* chosen = ModeOfSize(device, width, height, rotation, mode, keepHz, true);
  if (chosen == nullptr) {
    Explain("", device.Name, " has no mode " + AskedMode(mode, width, height) + "; nothing changed.");
    return DISP_CHANGE_BADMODE;
  }
  // The X screen starts at its origin and holds 16-bit positions.
  if (x < 0 || y < 0 || x > INT16_MAX || y > INT16_MAX) {
    Explain("", device.Name, " cannot be placed at " + std::to_string(x) + "," + std::to_string(y) +
                                 ": the X screen holds places from 0,0 to 32767,32767; nothing changed.");
    return DISP_CHANGE_FAILED;
  }
  PlanOf(desk, *shown.Crtc) = {shown.Crtc, chosen->Id, rotation, {device.Output}, x, y};
  return DISP_CHANGE_SUCCESSFUL;
}

// Plans the staged desk over the desk as it is and sends it, or with test checks it alone.
LONG MakeDesk(const StagedDesk& staged, bool test) {
  DeskPlan desk = DeskAsItIs();
  std::vector<Shown> shown;
  xcb_randr_output_t primary = XCB_NONE;
  const Device* primaryOff = nullptr;  // the output the server names primary, staged off
  // Every staged device leaves the CRTC it drives; those to be shown get one again below.
  for (const StagedDevice& change : staged) {
    const Device* device = ListedDevice(change.Name);
    if (device == nullptr) {
      Explain("", change.Name, " is not an output of the X server; nothing changed.");
      return DISP_CHANGE_FAILED;
    }
    if (const LONG alone = CheckAlone(change, *device); alone != DISP_CHANGE_SUCCESSFUL) return alone;
    if (change.Primary) primary = device->Output;
    if (TurnsOff(change.Mode.Mode)) {
      if (device->Output == State.PrimaryOutput) primaryOff = device;
    } else {
      shown.push_back({&change, device, nullptr});
    }
    for (CrtcPlan& plan : desk) {
      if (std::erase(plan.Outputs, device->Output) > 0 && plan.Outputs.empty()) plan.Mode = XCB_NONE;
    }
  }
  if (primaryOff != nullptr && primary == XCB_NONE) {
    Explain("", primaryOff->Name, " is the primary display; make another display primary before turning it off.");
    return DISP_CHANGE_FAILED;
  }
  // The CRTCs they drove first, then free ones.
  for (Shown& device : shown) {
    if (device.Output->Crtc == nullptr || !PlanOf(desk, *device.Output->Crtc).Outputs.empty()) continue;
    device.Crtc = device.Output->Crtc;
    PlanOf(desk, *device.Crtc).Outputs = {device.Output->Output};
  }
  for (Shown& device : shown) {
    if (device.Crtc != nullptr) continue;
    const Turn* turn = TurnOfOrientation(OrientationAsked(device.Staged->Mode.Mode, DMDO_DEFAULT));
    if (turn == nullptr) return DISP_CHANGE_BADPARAM;
    LONG refusal = DISP_CHANGE_FAILED;
    device.Crtc = CrtcFor(desk, *device.Output, *turn, refusal);
    if (device.Crtc == nullptr) return refusal;
    PlanOf(desk, *device.Crtc).Outputs = {device.Output->Output};
  }
  for (const Shown& device : shown) {
    if (const LONG planned = PlanShown(desk, device); planned != DISP_CHANGE_SUCCESSFUL) return planned;
  }
  if (std::none_of(desk.begin(), desk.end(), [](const CrtcPlan& plan) { return plan.Mode != XCB_NONE; })) {
    WriteStdErr("The desktop would be left with no display on; nothing changed.\r\n");
    return DISP_CHANGE_FAILED;
  }
  return ApplyDesk(desk, primary, test);
}

}  // namespace

LONG ChangeDesk(const StagedDesk& staged, bool test) {
  const ScreenState* state = CurrentState();
  if (state == nullptr || state->Xwayland) return DISP_CHANGE_FAILED;
  const LONG result = MakeDesk(staged, test);
  // Whatever the server now holds is read at the next query; a test changed nothing.
  if (!test) MarkStateStale();
  return result;
}

}  // namespace x11
