// The display service over X11 RandR (Linux product): the three display calls answered from
// the records of the default screen's outputs (X11State.h), and each change made a new desk
// (X11Desk.h). Only X11 and RandR knowledge belongs here.
#include "X11Display.h"

#include "../desktop/DeviceNames.h"
#include "../desktop/DeviceRecord.h"
#include "../desktop/Layout.h"
#include "X11Connection.h"
#include "X11Desk.h"
#include "X11Modes.h"
#include "X11Monitor.h"
#include "X11State.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace x11 {
namespace {

// MODE_DETAIL_PREFERRED when the mode is one the device's monitor prefers.
DWORD PreferredFlag(const Device& device, xcb_randr_mode_t mode) {
  for (std::size_t i = 0; i < device.PreferredModes; ++i) {
    if (device.Modes[i] == mode) return MODE_DETAIL_PREFERRED;
  }
  return 0;
}

// The rotation the output shows: its CRTC's while it scans out; an output that is off shows
// none, as on every desktop, whatever a CRTC without a mode still holds.
std::uint16_t RotationOf(const Device& device) {
  const bool on = device.Crtc != nullptr && device.Crtc->Mode != XCB_NONE;
  return on ? device.Crtc->Rotation : std::uint16_t{XCB_RANDR_ROTATION_ROTATE_0};
}

// A mode's record and its details (detailFlags: current, preferred), its size as a CRTC turned
// by rotation shows it; the current mode's record is made so by MakeCurrentModeRecord
// (DeviceRecord.h).
void FillMode(DEVMODEA& record, const ModeInfo& mode, std::uint16_t rotation, DWORD detailFlags) {
  const Size size = OnDesktop(mode, rotation);
  FillModeRecord(record, DWORD(size.Width), DWORD(size.Height), RootBitsPerPixel, Rounded(mode.RefreshHz));
  if (mode.Interlaced) record.dmDisplayFlags |= DM_INTERLACED;
  FillModeDetails(record, MilliHzOf(mode.RefreshHz), detailFlags);
}

// The CRTCs that show the same part of the desktop as this one, itself included: a mirror
// group (MirrorGroup), which changes size as one. In the server's order.
std::vector<const CrtcState*> MirrorGroupOf(const CrtcState& crtc) {
  std::vector<LayoutRect> rects;
  std::vector<const CrtcState*> shown;
  std::size_t member = SIZE_MAX;
  for (const CrtcState& other : State.Crtcs) {
    const ModeInfo* own = other.Mode == XCB_NONE ? nullptr : FindMode(other.Mode);
    if (own == nullptr) continue;
    if (&other == &crtc) member = rects.size();
    rects.push_back(DesktopArea(other, OnDesktop(*own, other.Rotation)));
    shown.push_back(&other);
  }
  std::vector<const CrtcState*> group;
  for (std::size_t i : MirrorGroup(rects, member)) group.push_back(shown[i]);
  return group;
}

// The device and every output that mirrors it (its CRTC's mirror group) take the size and the
// rotation asked for as one: each its own mode of that size by the same rules, or none
// changes; the other CRTCs follow by the layout rule.
LONG ChangeMode(const Device& device, const DEVMODEA& request, bool test) {
  if (device.Crtc == nullptr || device.Crtc->Mode == XCB_NONE) return DISP_CHANGE_FAILED;
  if ((request.dmFields & DM_BITSPERPEL) != 0 && request.dmBitsPerPel != RootBitsPerPixel) return DISP_CHANGE_BADMODE;
  const CrtcState& target = *device.Crtc;
  const ModeInfo* current = FindMode(target.Mode);
  if (current == nullptr) return DISP_CHANGE_FAILED;
  const DWORD orientation = OrientationAsked(request, OrientationOf(target.Rotation));
  const Turn* turn = TurnOfOrientation(orientation);
  if (turn == nullptr) return DISP_CHANGE_BADPARAM;
  Size size = OnDesktop(*current, target.Rotation);
  if (Sideways(orientation) != Sideways(OrientationOf(target.Rotation))) std::swap(size.Width, size.Height);
  const DWORD width = (request.dmFields & DM_PELSWIDTH) != 0 ? request.dmPelsWidth : DWORD(size.Width);
  const DWORD height = (request.dmFields & DM_PELSHEIGHT) != 0 ? request.dmPelsHeight : DWORD(size.Height);
  DeskPlan desk = DeskAsItIs();
  for (const CrtcState* member : MirrorGroupOf(target)) {
    const std::uint16_t rotation = RotationFor(*member, *turn);
    if (rotation == 0) {
      Explain("", member == &target ? device.Name : NameOfCrtc(*member),
              std::string(" cannot be turned by ") + turn->Degrees +
                  " degrees: the X server offers no such rotation for its CRTC; nothing changed.");
      return DISP_CHANGE_BADMODE;
    }
    const Device* shown = member == &target ? &device : DeviceOfCrtc(*member);
    const ModeInfo* own = FindMode(member->Mode);
    const ModeInfo* chosen = shown != nullptr && own != nullptr
                                 ? ModeOfSize(*shown, width, height, rotation, request, own->RefreshHz)
                                 : nullptr;
    if (chosen == nullptr) return DISP_CHANGE_BADMODE;
    PlanOf(desk, *member).Mode = chosen->Id;
    PlanOf(desk, *member).Rotation = rotation;
  }
  if (!FollowResize(desk, target)) return DISP_CHANGE_FAILED;
  return ApplyDesk(desk, target, test);
}

// The number of CRTCs that show a mode.
std::size_t CrtcsOn() {
  return static_cast<std::size_t>(
      std::count_if(State.Crtcs.begin(), State.Crtcs.end(), [](const CrtcState& crtc) { return crtc.Mode != XCB_NONE; }));
}

// The device switched off, as Windows detaches one: its CRTC switched off (or, where the CRTC
// drives other outputs too, the output taken from it), the CRTCs beyond it closing the gap by
// the layout rule, the screen shrunk to fit. Never the primary display or the last CRTC on.
LONG TurnOff(const Device& device, bool test) {
  // Already off: the desk is as asked, and nothing is sent.
  if (device.Crtc == nullptr || device.Crtc->Mode == XCB_NONE) return DISP_CHANGE_SUCCESSFUL;
  const CrtcState& crtc = *device.Crtc;
  DeskPlan desk = DeskAsItIs();
  CrtcPlan& plan = PlanOf(desk, crtc);
  std::erase(plan.Outputs, device.Output);
  if ((device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0) {
    Explain("", device.Name, " is the primary display; make another display primary before turning it off.");
    return DISP_CHANGE_FAILED;
  }
  if (plan.Outputs.empty()) {
    if (CrtcsOn() <= 1) {
      Explain("", device.Name, " is the only display on; the desktop would be left with none.");
      return DISP_CHANGE_FAILED;
    }
    plan.Mode = XCB_NONE;
    if (!FollowRemoval(desk, crtc)) return DISP_CHANGE_FAILED;
  }
  return ApplyDesk(desk, crtc, test);
}

// A device that is off switched on, as Windows attaches one: a free CRTC that can drive its
// output shows its mode of the size asked (the first of that size in the monitor's order, so
// the preferred one where it is of that size, unless a rate is asked), turned as asked, at the
// position asked. The other CRTCs stay where they are.
LONG TurnOn(const Device& device, const DEVMODEA& request, bool test) {
  if ((request.dmFields & DM_BITSPERPEL) != 0 && request.dmBitsPerPel != RootBitsPerPixel) return DISP_CHANGE_BADMODE;
  const Turn* turn = TurnOfOrientation(OrientationAsked(request, DMDO_DEFAULT));
  if (turn == nullptr) return DISP_CHANGE_BADPARAM;
  const CrtcState* spare = nullptr;
  bool freeWithoutTheTurn = false;
  for (xcb_randr_crtc_t id : device.CanDrive) {
    const CrtcState* crtc = FindCrtc(id);
    if (crtc == nullptr || crtc->Mode != XCB_NONE || !crtc->Outputs.empty()) continue;
    if ((crtc->Rotations & turn->Rotation) == 0) {
      freeWithoutTheTurn = true;
      continue;
    }
    spare = crtc;
    break;
  }
  if (spare == nullptr && freeWithoutTheTurn) {
    Explain("", device.Name, std::string(" cannot be turned by ") + turn->Degrees +
                                 " degrees: the X server offers no such rotation for its CRTCs; nothing changed.");
    return DISP_CHANGE_BADMODE;
  }
  if (spare == nullptr) {
    Explain("No free CRTC of the X server can drive ", device.Name, "; nothing changed.");
    return DISP_CHANGE_FAILED;
  }
  double keepHz = 0;
  for (xcb_randr_mode_t id : device.Modes) {
    const ModeInfo* mode = FindMode(id);
    const Size size = mode != nullptr ? OnDesktop(*mode, turn->Rotation) : Size{};
    if (mode == nullptr || DWORD(size.Width) != request.dmPelsWidth || DWORD(size.Height) != request.dmPelsHeight) {
      continue;
    }
    keepHz = mode->RefreshHz;
    break;
  }
  const ModeInfo* chosen =
      ModeOfSize(device, request.dmPelsWidth, request.dmPelsHeight, turn->Rotation, request, keepHz);
  if (chosen == nullptr) return DISP_CHANGE_BADMODE;
  DeskPlan desk = DeskAsItIs();
  PlanOf(desk, *spare) = {spare, chosen->Id, turn->Rotation, {device.Output}, request.dmPosition.x, request.dmPosition.y};
  return ApplyDesk(desk, *spare, test);
}

}  // namespace

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DisplayDeviceShortA* record, DWORD) {
  if (record == nullptr) return 0;
  const ScreenState* state = CurrentState();
  if (state == nullptr) return 0;
  if (device != nullptr) {
    // A device's monitors: RandR shows one monitor per output, so device number 0 alone.
    const int found = deviceNumber == 0 ? FindListedName(state->ListedNames, device) : -1;
    if (found < 0) return 0;
    const Device& output = state->Devices[static_cast<std::size_t>(found)];
    const bool active = (output.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0;
    FillMonitorRecord(*record, output.Name, IdentityOf(output), active, "x11");
    return 1;
  }
  if (deviceNumber >= state->Devices.size()) return 0;
  const Device& found = state->Devices[deviceNumber];
  FillDeviceRecord(*record, found.Name, found.Description, found.StateFlags);
  return 1;
}

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode) {
  if (mode == nullptr) return 0;
  const Device* device = FindDevice(deviceName);
  if (device == nullptr) return 0;
  if (modeNumber == ENUM_CURRENT_SETTINGS) {
    // A device that is off has no current mode, as a detached one has none on Windows.
    if (device->Crtc == nullptr || device->Crtc->Mode == XCB_NONE) return 0;
    const ModeInfo* current = FindMode(device->Crtc->Mode);
    if (current == nullptr) return 0;
    // The mode as scanned out; ShowPlacement turns it as the CRTC does. RandR has no scale.
    FillMode(*mode, *current, XCB_RANDR_ROTATION_ROTATE_0, MODE_DETAIL_CURRENT | PreferredFlag(*device, current->Id));
    MakeCurrentModeRecord(*mode, device->Crtc->X, device->Crtc->Y);
    ShowPlacement(*mode, {OrientationOf(device->Crtc->Rotation)});
    return 1;
  }
  if (modeNumber >= device->Modes.size()) return 0;
  const ModeInfo* found = FindMode(device->Modes[modeNumber]);
  if (found == nullptr) return 0;
  const bool isCurrent = device->Crtc != nullptr && device->Crtc->Mode == found->Id;
  const DWORD preferred = modeNumber < device->PreferredModes ? MODE_DETAIL_PREFERRED : 0;
  FillMode(*mode, *found, RotationOf(*device), (isCurrent ? MODE_DETAIL_CURRENT : 0) | preferred);
  return 1;
}

LONG ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND, DWORD flags, LPVOID) {
  const Device* device = FindDevice(deviceName);
  if (device == nullptr) return DISP_CHANGE_FAILED;
  const bool test = (flags & CDS_TEST) != 0;
  const bool attached = (device->StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0;
  std::int64_t scaleMilli = 0;
  LONG result = DISP_CHANGE_BADPARAM;
  if (State.Xwayland && (mode != nullptr || (flags & CDS_SET_PRIMARY) != 0)) {
    result = DISP_CHANGE_FAILED;
  } else if (mode != nullptr && ScaleAsked(*mode, scaleMilli)) {
    // A scale would have to be faked by a transform, which blurs the picture and which no
    // desktop on X11 takes for a scale: refused.
    Explain("X11 RandR has no per-monitor scale, so ", device->Name, " cannot be scaled; nothing changed.");
    result = DISP_CHANGE_BADMODE;
  } else if (mode != nullptr && TurnsOff(*mode)) {
    result = TurnOff(*device, test);
  } else if (mode != nullptr && !attached && (mode->dmFields & DM_POSITION) != 0) {
    result = TurnOn(*device, *mode, test);
  } else if (mode != nullptr) {
    result = ChangeMode(*device, *mode, test);
  } else if ((flags & CDS_SET_PRIMARY) != 0 && !attached) {
    // An output off the desktop cannot be its primary display, as on every other service.
    result = DISP_CHANGE_FAILED;
  } else if ((flags & CDS_SET_PRIMARY) != 0 && test) {
    // Any listed output can be made primary; only the server could still refuse it.
    result = ConnectionUsable() ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
  } else if ((flags & CDS_SET_PRIMARY) != 0) {
    result = ConnectionUsable() &&
                     Checked(xcb_randr_set_output_primary_checked(Connection, Screen->root, device->Output))
                 ? DISP_CHANGE_SUCCESSFUL
                 : DISP_CHANGE_FAILED;
  }
  // Whatever the server now holds is read at the next query; a test changed nothing.
  if (!test) MarkStateStale();
  return result;
}

// The window manager names its check window on the root window, and the window names
// itself: a property left behind by a window manager that went no longer holds.
bool GnomeWindowManager() {
  if (!Connect()) return false;
  const std::string_view atomNames[] = {"_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME", "UTF8_STRING"};
  xcb_intern_atom_cookie_t atomCookies[std::size(atomNames)];
  for (std::size_t i = 0; i < std::size(atomNames); ++i) {
    atomCookies[i] = xcb_intern_atom(Connection, 1, static_cast<std::uint16_t>(atomNames[i].size()), atomNames[i].data());
  }
  xcb_atom_t atoms[std::size(atomNames)];
  for (std::size_t i = 0; i < std::size(atomNames); ++i) {
    const auto atom = Collect(xcb_intern_atom_reply, atomCookies[i]);
    atoms[i] = atom ? atom->atom : xcb_atom_t{XCB_NONE};
  }
  const xcb_atom_t check = atoms[0], wmName = atoms[1], utf8String = atoms[2];
  if (check == XCB_NONE || wmName == XCB_NONE || utf8String == XCB_NONE) return false;
  // The check window named by a window, or XCB_NONE.
  const auto checkWindowOf = [check](const XcbReply<xcb_get_property_reply_t>& property) {
    if (!property || property->type != XCB_ATOM_WINDOW || property->format != 32 ||
        xcb_get_property_value_length(property.get()) < 4) {
      return xcb_window_t{XCB_NONE};
    }
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(property.get()));
  };
  const xcb_window_t window = checkWindowOf(
      Collect(xcb_get_property_reply, xcb_get_property(Connection, 0, Screen->root, check, XCB_ATOM_WINDOW, 0, 1)));
  if (window == XCB_NONE) return false;
  const auto ownCookie = xcb_get_property(Connection, 0, window, check, XCB_ATOM_WINDOW, 0, 1);
  const auto nameCookie = xcb_get_property(Connection, 0, window, wmName, utf8String, 0, 16);
  const xcb_window_t own = checkWindowOf(Collect(xcb_get_property_reply, ownCookie));
  const auto name = Collect(xcb_get_property_reply, nameCookie);
  if (own != window || !name || name->type != utf8String || name->format != 8) return false;
  const std::string_view shown(static_cast<const char*>(xcb_get_property_value(name.get())),
                               static_cast<std::size_t>(xcb_get_property_value_length(name.get())));
  return shown == "GNOME Shell" || shown == "Mutter";
}

bool OnXwayland() {
  const ScreenState* state = CurrentState();
  return state != nullptr && state->Xwayland;
}

}  // namespace x11
