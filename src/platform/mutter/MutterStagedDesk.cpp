// The GNOME display service's staged desk (Linux product): every staged device's mode,
// rotation, scale, position and primary read in Mutter's terms (MutterRequest.h), checked
// whole, and sent as one ApplyMonitorsConfig (MutterDesk.h). Only the building of that one
// layout from the staged records belongs here.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../ShownText.h"
#include "../desktop/DeviceRecord.h"
#include "MutterDesk.h"
#include "MutterDisplay.h"
#include "MutterRequest.h"

namespace mutter {

namespace {

// A staged monitor that stays on, as Mutter will show it.
struct Placed {
  const Monitor* Shown = nullptr;
  const MonitorMode* Mode = nullptr;
  std::uint32_t Transform = 0;
  double Scale = 1;
  LayoutRect Rect;  // the caller's place, the size the mode takes there, in the layout's units
};

LONG Refused(LONG result, const std::string& reason) {
  ExplainRefusal(reason);
  return result;
}

// "1920x1080 at 59.950 Hz interlaced", as far as the request asks.
std::string ModeAskedText(DWORD width, DWORD height, const RefreshAsked& asked) {
  std::string text = std::to_string(width) + "x" + std::to_string(height);
  if (asked.Exact) {
    char rate[32];
    std::snprintf(rate, sizeof rate, " at %.3f Hz", double(asked.ExactMilliHz) / 1000);
    text += rate;
  } else if (asked.Rate) {
    text += " at " + std::to_string(asked.RateHz) + " Hz";
  }
  if (asked.Scan) text += asked.Interlaced ? " interlaced" : " progressive";
  return text;
}

// Reads one staged record of a monitor that stays or goes on. What it does not ask is kept
// from the monitor's logical monitor (size, rate, rotation, scale, place); a monitor that is
// off must be given its size and place, and takes the rate of its preferred mode and the scale
// Mutter prefers for the mode.
LONG PlaceStaged(const DisplayState& state, const Monitor& monitor, const DEVMODEA& request, Placed& placed) {
  const std::string name = ShownText(monitor.Connector);
  if ((request.dmFields & DM_BITSPERPEL) != 0 && request.dmBitsPerPel != BitsPerPixel) {
    return Refused(DISP_CHANGE_BADMODE, name + " cannot show " + std::to_string(request.dmBitsPerPel) +
                                            " bits per pixel: Mutter shows 32");
  }
  const int logicalIndex = LogicalMonitorOf(state, monitor);
  const LogicalMonitor* logical = logicalIndex >= 0 ? &state.LogicalMonitors[std::size_t(logicalIndex)] : nullptr;
  const MonitorMode* current = CurrentModeOf(state, monitor.Connector);
  if (logical == nullptr) current = nullptr;
  const DWORD sized = DM_PELSWIDTH | DM_PELSHEIGHT;
  if (current == nullptr && ((request.dmFields & sized) != sized || (request.dmFields & DM_POSITION) == 0)) {
    return Refused(DISP_CHANGE_BADPARAM, name + " is off: it needs a size and a place to go on");
  }
  placed.Shown = &monitor;
  if (!TransformAsked(request, logical != nullptr ? logical->Transform : 0, placed.Transform)) {
    return Refused(DISP_CHANGE_BADMODE, name + " cannot take rotation " + std::to_string(request.dmDisplayOrientation));
  }
  const Size shown = current != nullptr ? OrientedSize(*current, placed.Transform) : Size{};
  const DWORD width = (request.dmFields & DM_PELSWIDTH) != 0 ? request.dmPelsWidth : DWORD(shown.Width);
  const DWORD height = (request.dmFields & DM_PELSHEIGHT) != 0 ? request.dmPelsHeight : DWORD(shown.Height);
  double keepHz = 60;
  for (const MonitorMode& mode : monitor.Modes) {
    if (mode.Preferred) keepHz = mode.RefreshHz;
  }
  if (current != nullptr) keepHz = current->RefreshHz;
  const RefreshAsked asked = RefreshOf(request);
  placed.Mode = ModeOfSize(monitor, placed.Transform, width, height, asked, keepHz);
  if (placed.Mode == nullptr) {
    return Refused(DISP_CHANGE_BADMODE, "Mutter lists no mode " + ModeAskedText(width, height, asked) + " for " + name);
  }
  std::int64_t scaleMilli = 0;
  const double keptScale = logical != nullptr ? logical->Scale : placed.Mode->PreferredScale;
  if (ScaleAsked(request, scaleMilli) ? !AskedScaleFor({placed.Mode}, monitor.Connector, scaleMilli, placed.Scale)
                                      : !ScaleFor({placed.Mode}, keptScale, placed.Scale)) {
    return DISP_CHANGE_BADMODE;
  }
  if (!LayoutSize(state, placed.Transform, *placed.Mode, placed.Scale, placed.Rect)) return DISP_CHANGE_FAILED;
  const bool moved = (request.dmFields & DM_POSITION) != 0;
  placed.Rect.X = moved ? request.dmPosition.x : logical->X;
  placed.Rect.Y = moved ? request.dmPosition.y : logical->Y;
  if (placed.Transform != (logical != nullptr ? logical->Transform : 0)) {
    return TransformSupported({monitor.Connector}, placed.Transform);
  }
  return DISP_CHANGE_SUCCESSFUL;
}

bool SameRect(const LayoutRect& a, const LayoutRect& b) {
  return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height;
}

// The logical monitors the desk keeps as they are, without the staged monitors; a mirror
// group of which only some are staged keeps the others. False when one cannot be told.
bool KeptDesk(const DisplayState& state, const std::vector<const Monitor*>& staged, Desk& desk) {
  Desk whole;
  if (!DeskAsItIs(state, whole)) return false;
  for (std::size_t i = 0; i < whole.Layout.size(); ++i) {
    LogicalMonitorLayout& logical = whole.Layout[i];
    std::erase_if(logical.Monitors, [&](const MonitorAssignment& member) {
      return std::any_of(staged.begin(), staged.end(),
                         [&](const Monitor* monitor) { return monitor->Connector == member.Connector; });
    });
    if (logical.Monitors.empty()) continue;
    desk.Layout.push_back(std::move(logical));
    desk.Rects.push_back(whole.Rects[i]);
  }
  return true;
}

// Puts a placed monitor into the desk: into the logical monitor at the same place with the
// same size (a mirror group), which must share its rotation and scale, else one of its own.
LONG Join(Desk& desk, const Placed& placed) {
  for (std::size_t i = 0; i < desk.Layout.size(); ++i) {
    if (!SameRect(desk.Rects[i], placed.Rect)) continue;
    LogicalMonitorLayout& group = desk.Layout[i];
    if (group.Transform != placed.Transform || std::abs(group.Scale - placed.Scale) > 1e-6) {
      return Refused(DISP_CHANGE_BADMODE, ShownText(placed.Shown->Connector) + " would mirror " +
                                              ShownText(group.Monitors.front().Connector) +
                                              " at another rotation or scale");
    }
    group.Monitors.push_back({placed.Shown->Connector, placed.Mode->Id});
    return DISP_CHANGE_SUCCESSFUL;
  }
  desk.Layout.push_back({placed.Rect.X, placed.Rect.Y, placed.Scale, placed.Transform, false,
                         {{placed.Shown->Connector, placed.Mode->Id}}});
  desk.Rects.push_back(placed.Rect);
  return DISP_CHANGE_SUCCESSFUL;
}

// Whether the logical monitor shows one of the connectors.
bool Shows(const LogicalMonitorLayout& logical, const std::vector<std::string>& connectors) {
  return std::any_of(logical.Monitors.begin(), logical.Monitors.end(), [&](const MonitorAssignment& member) {
    return std::find(connectors.begin(), connectors.end(), member.Connector) != connectors.end();
  });
}

// The primary: the staged primary's logical monitor; else the one that shows a monitor of
// the primary logical monitor before; else the first. The whole moved so that its top-left
// corner is (0,0), as Mutter requires: the caller's places keep their distances.
bool Finish(const DisplayState& state, const std::string& stagedPrimary, Desk& desk) {
  std::vector<std::string> primary = {stagedPrimary};
  const int before = PrimaryLogicalMonitor(state, -1);
  if (stagedPrimary.empty() && before >= 0) primary = state.LogicalMonitors[std::size_t(before)].Connectors;
  const auto chosen = std::find_if(desk.Layout.begin(), desk.Layout.end(),
                                   [&](const LogicalMonitorLayout& logical) { return Shows(logical, primary); });
  const std::size_t primaryIndex = chosen != desk.Layout.end() ? std::size_t(chosen - desk.Layout.begin()) : 0;
  for (std::size_t i = 0; i < desk.Layout.size(); ++i) desk.Layout[i].Primary = i == primaryIndex;
  std::int64_t left = desk.Rects[0].X, top = desk.Rects[0].Y;
  for (const LayoutRect& rect : desk.Rects) {
    left = std::min<std::int64_t>(left, rect.X);
    top = std::min<std::int64_t>(top, rect.Y);
  }
  for (std::size_t i = 0; i < desk.Layout.size(); ++i) {
    const std::int64_t x = desk.Rects[i].X - left, y = desk.Rects[i].Y - top;
    if (x + desk.Rects[i].Width > INT32_MAX || y + desk.Rects[i].Height > INT32_MAX) return false;
    desk.Layout[i].X = desk.Rects[i].X = std::int32_t(x);
    desk.Layout[i].Y = desk.Rects[i].Y = std::int32_t(y);
  }
  return true;
}

Attempt MakeDesk(const StagedDesk& staged, bool test) {
  const DisplayState* state = CurrentState();
  if (state == nullptr) return {};
  std::vector<const Monitor*> monitors;
  std::string stagedPrimary;
  for (const StagedDevice& device : staged) {
    const Monitor* monitor = device.Name.empty() ? nullptr : FindMonitor(*state, device.Name.c_str());
    if (monitor == nullptr) return {Refused(DISP_CHANGE_BADPARAM, "no monitor is listed as " + ShownText(device.Name))};
    monitors.push_back(monitor);
    if (!device.Primary) continue;
    if (TurnsOff(device.Mode.Mode)) {
      return {Refused(DISP_CHANGE_BADPARAM, ShownText(device.Name) + " cannot be the primary monitor and off")};
    }
    stagedPrimary = monitor->Connector;
  }
  Desk desk;
  if (!KeptDesk(*state, monitors, desk)) return {};
  for (std::size_t i = 0; i < staged.size(); ++i) {
    if (TurnsOff(staged[i].Mode.Mode)) continue;
    Placed placed;
    LONG result = PlaceStaged(*state, *monitors[i], staged[i].Mode.Mode, placed);
    if (result == DISP_CHANGE_SUCCESSFUL) result = Join(desk, placed);
    if (result != DISP_CHANGE_SUCCESSFUL) return {result};
  }
  if (desk.Layout.empty()) return {Refused(DISP_CHANGE_FAILED, "no monitor would stay on")};
  if (!Finish(*state, stagedPrimary, desk)) return {};
  return ApplyDesk(*state, desk, test);
}

}  // namespace

LONG ChangeDesk(const StagedDesk& desk, bool test) {
  return AttemptAndRetry([&] { return MakeDesk(desk, test); }, test);
}

}  // namespace mutter
