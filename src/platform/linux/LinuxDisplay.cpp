// The Linux product's display service: the three display calls, forwarded to the service
// chosen once per run. Only the choice belongs here; each service lives in its own folder.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../Console.h"
#include "../DisplayService.h"
#include "../desktop/StagedDesk.h"
#include "../kde/KdeDisplay.h"
#include "../mutter/MutterBus.h"
#include "../mutter/MutterDisplay.h"
#include "../wayland/WaylandConnection.h"
#include "../wlroots/WlrootsDisplay.h"
#include "../x11/X11Connection.h"
#include "../x11/X11Display.h"

namespace {

enum class Service { Kde, Wlroots, Mutter, X11 };

// With WAYLAND_DISPLAY, the compositor's own output protocol where its registry has one
// (kde_output_device_v2 with kde_output_management_v2: KDE; zwlr_output_manager_v1:
// wlroots); else GNOME's compositor where its DisplayConfig name has an owner on the session
// bus (Wayland or X11 alike); else X11 RandR on DISPLAY. Decided at the first call, kept for
// the run.
Service Choose() {
  if (kde::Available()) return Service::Kde;
  if (wlroots::Available()) return Service::Wlroots;
  if (mutter::Available()) return Service::Mutter;
  return Service::X11;
}

Service Chosen() {
  static const Service chosen = Choose();
  return chosen;
}

// A change through RandR under GNOME on X11 would go behind Mutter's back and leave a layout
// it refuses, so under GNOME's window manager the X11 service changes nothing. Its interface
// was out of reach: the bus library could not be loaded, the run has no session bus (sudo
// keeps DISPLAY and drops DBUS_SESSION_BUS_ADDRESS), or the bus given is not GNOME's. The
// window manager is asked only for a change.
bool ChangeWouldBypassGnome() {
  if (!x11::GnomeWindowManager()) return false;
  if (mutter::BusLibraryMissing()) {
    WriteStdErr("GNOME's display interface could not be reached (libsystemd could not be loaded): nothing changed.\r\n");
  } else if (!mutter::HasBusAddress()) {
    WriteStdErr("GNOME's display interface could not be reached (DBUS_SESSION_BUS_ADDRESS is not set, as under sudo): "
                "nothing changed; run tavelon in the desktop user's own session.\r\n");
  } else {
    WriteStdErr("GNOME's display interface is not on the session bus in DBUS_SESSION_BUS_ADDRESS: nothing changed.\r\n");
  }
  return true;
}

// An environment variable's value; empty when it is unset.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// What each service that was tried found, in the order they are tried; empty for one that was
// not tried (no WAYLAND_DISPLAY: not a Wayland session).
// What kept the compositor out of reach when the session's variables did not come with the
// run: sudo drops WAYLAND_DISPLAY and XDG_RUNTIME_DIR, and a name without a folder is looked
// for in XDG_RUNTIME_DIR.
std::string WaylandVariablesMissing() {
  const bool noName = Variable("WAYLAND_DISPLAY").empty();
  const bool noRuntimeDir = Variable("XDG_RUNTIME_DIR").empty();
  if (noName && noRuntimeDir) return "WAYLAND_DISPLAY and XDG_RUNTIME_DIR are not set, as under sudo";
  if (noName) return "WAYLAND_DISPLAY is not set";
  if (noRuntimeDir && Variable("WAYLAND_DISPLAY").front() != '/') return "XDG_RUNTIME_DIR is not set, as under sudo";
  return {};
}

std::string WaylandTried() {
  const std::string name = Variable("WAYLAND_DISPLAY");
  const std::string missing = WaylandVariablesMissing();
  if (name.empty()) return "no Wayland compositor (" + missing + ")";
  const std::string compositor = "the compositor named by WAYLAND_DISPLAY=" + name;
  if (Chosen() == Service::Kde || Chosen() == Service::Wlroots) return compositor + " lists no output";
  if (!wayland::Connected()) return compositor + " cannot be reached" + (missing.empty() ? "" : " (" + missing + ")");
  return compositor + " offers no output protocol";
}

std::string GnomeTried() {
  if (Chosen() == Service::Kde || Chosen() == Service::Wlroots) return {};
  if (Chosen() == Service::Mutter) return "GNOME's display interface lists no monitor";
  if (Variable("DBUS_SESSION_BUS_ADDRESS").empty()) return "no session bus (DBUS_SESSION_BUS_ADDRESS is not set)";
  if (mutter::BusLibraryMissing()) return "no GNOME: libsystemd.so.0 could not be loaded for the session bus";
  return "no GNOME on the session bus";
}

std::string X11Tried() {
  if (Chosen() != Service::X11) return {};
  const std::string display = Variable("DISPLAY");
  if (display.empty()) return "DISPLAY is not set";
  if (!x11::ServerUsable()) return "DISPLAY=" + display + " cannot be opened";
  return "the X server on DISPLAY=" + display + " lists no output through RandR";
}

// The X11 service refuses every change on XWayland's outputs; the reason says who owns the
// displays and what kept tavelon from asking it.
void ExplainXwaylandRefusal() {
  const std::string compositor = Variable("WAYLAND_DISPLAY").empty()
                                     ? "it cannot be asked: " + WaylandVariablesMissing()
                                     : WaylandTried();
  WriteStdErr("These outputs are XWayland's and the Wayland compositor owns the displays; " + compositor +
              ": nothing changed; run tavelon in the desktop user's own session.\r\n");
}

}  // namespace

std::string NoDeviceReason() {
  std::string reason;
  for (const std::string& tried : {WaylandTried(), GnomeTried(), X11Tried()}) {
    if (tried.empty()) continue;
    if (!reason.empty()) reason += "; ";
    reason += tried;
  }
  return reason;
}

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DisplayDeviceShortA* record, DWORD flags) {
  switch (Chosen()) {
    case Service::Kde: return kde::EnumDisplayDevicesA(device, deviceNumber, record, flags);
    case Service::Wlroots: return wlroots::EnumDisplayDevicesA(device, deviceNumber, record, flags);
    case Service::Mutter: return mutter::EnumDisplayDevicesA(device, deviceNumber, record, flags);
    case Service::X11: break;
  }
  return x11::EnumDisplayDevicesA(device, deviceNumber, record, flags);
}

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode) {
  switch (Chosen()) {
    case Service::Kde: return kde::EnumDisplaySettingsA(deviceName, modeNumber, mode);
    case Service::Wlroots: return wlroots::EnumDisplaySettingsA(deviceName, modeNumber, mode);
    case Service::Mutter: return mutter::EnumDisplaySettingsA(deviceName, modeNumber, mode);
    case Service::X11: break;
  }
  return x11::EnumDisplaySettingsA(deviceName, modeNumber, mode);
}

namespace {

// Changes staged with CDS_NORESET, as user32 keeps them until the call that applies them; those
// staged with CDS_TEST as well wait for the call that tests them.
StagedDesk Staged;
StagedDesk StagedTest;

LONG ForwardChange(LPCSTR deviceName, DEVMODEA* mode, HWND window, DWORD flags, LPVOID parameter);
LONG ForwardDesk(const StagedDesk& desk, bool test);

// Keeps a device's change to make later; the same device staged again is staged anew.
LONG StageChange(StagedDesk& desk, LPCSTR deviceName, const DEVMODEA& mode, bool primary) {
  if (mode.dmSize != sizeof(DEVMODEA)) return DISP_CHANGE_BADPARAM;
  StagedDevice change{deviceName, {}, primary};
  const std::size_t extra = std::min<std::size_t>(mode.dmDriverExtra, sizeof(DisplayModeDetails));
  std::memcpy(&change.Mode, &mode, sizeof(DEVMODEA) + extra);
  change.Mode.Mode.dmDriverExtra = static_cast<WORD>(extra);
  const auto same = std::find_if(desk.begin(), desk.end(), [&](const StagedDevice& staged) { return staged.Name == deviceName; });
  if (same != desk.end()) {
    *same = std::move(change);
  } else {
    desk.push_back(std::move(change));
  }
  return DISP_CHANGE_SUCCESSFUL;
}

// Makes or tests what was staged and forgets it. One device's change alone goes to the
// service as the ordinary change it is; a desk goes whole, as one configuration.
LONG MakeStaged(StagedDesk& staged, HWND window, bool test, LPVOID parameter) {
  StagedDesk desk = std::move(staged);
  staged.clear();
  if (desk.empty()) return DISP_CHANGE_SUCCESSFUL;
  if (desk.size() == 1 && !desk.front().Primary) {
    return ForwardChange(desk.front().Name.c_str(), &desk.front().Mode.Mode, window, test ? CDS_TEST : 0, parameter);
  }
  return ForwardDesk(desk, test);
}

}  // namespace

LONG ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND window, DWORD flags, LPVOID parameter) {
  const bool test = (flags & CDS_TEST) != 0;
  // No device and no mode: what was staged is made, or with CDS_TEST tested; nothing staged is
  // nothing to do.
  if (deviceName == nullptr && mode == nullptr && (flags & (CDS_SET_PRIMARY | CDS_NORESET)) == 0) {
    return MakeStaged(test ? StagedTest : Staged, window, test, parameter);
  }
  if ((flags & CDS_NORESET) != 0) {
    if (deviceName == nullptr || mode == nullptr) return DISP_CHANGE_BADPARAM;
    return StageChange(test ? StagedTest : Staged, deviceName, *mode, (flags & CDS_SET_PRIMARY) != 0);
  }
  // The services keep no registry of their own: what they set is what their desktop keeps.
  return ForwardChange(deviceName, mode, window, flags & ~CDS_UPDATEREGISTRY, parameter);
}

namespace {

LONG ForwardChange(LPCSTR deviceName, DEVMODEA* mode, HWND window, DWORD flags, LPVOID parameter) {
  switch (Chosen()) {
    case Service::Kde: return kde::ChangeDisplaySettingsExA(deviceName, mode, window, flags, parameter);
    case Service::Wlroots: return wlroots::ChangeDisplaySettingsExA(deviceName, mode, window, flags, parameter);
    case Service::Mutter: return mutter::ChangeDisplaySettingsExA(deviceName, mode, window, flags, parameter);
    case Service::X11: break;
  }
  if (ChangeWouldBypassGnome()) return DISP_CHANGE_FAILED;
  const LONG result = x11::ChangeDisplaySettingsExA(deviceName, mode, window, flags, parameter);
  if (result != DISP_CHANGE_SUCCESSFUL && x11::OnXwayland()) ExplainXwaylandRefusal();
  return result;
}

LONG ForwardDesk(const StagedDesk& desk, bool test) {
  switch (Chosen()) {
    case Service::Kde: return kde::ChangeDesk(desk, test);
    case Service::Wlroots: return wlroots::ChangeDesk(desk, test);
    case Service::Mutter: return mutter::ChangeDesk(desk, test);
    case Service::X11: break;
  }
  if (ChangeWouldBypassGnome()) return DISP_CHANGE_FAILED;
  const LONG result = x11::ChangeDesk(desk, test);
  if (result != DISP_CHANGE_SUCCESSFUL && x11::OnXwayland()) ExplainXwaylandRefusal();
  return result;
}

}  // namespace
