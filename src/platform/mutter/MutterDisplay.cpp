// The display service over Mutter's DisplayConfig interface (Linux product): the three
// display calls answered from GetCurrentState's monitors and logical monitors, changes
// applied as whole layouts. Only the mapping between Mutter's layout and the display records
// belongs here; the bus itself is MutterBus.cpp's.
#include "MutterDisplay.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "../Console.h"
#include "../ShownText.h"
#include "../desktop/DeviceRecord.h"
#include "../desktop/DeviceNames.h"
#include "../desktop/Layout.h"
#include "MutterBus.h"

namespace mutter {

namespace {

// The interface tells no colour depth; every desktop Mutter drives is shown as 32 bits.
constexpr DWORD BitsPerPixel = 32;

// A value from 0 to just under 2^31 (the callers make sure of it) to the nearest whole
// number, halves up, as lround would; here so that the program does not load libm for it.
std::int32_t Rounded(double value) { return static_cast<std::int32_t>(value + 0.5); }

DisplayState State;
// The name each monitor is listed under, in State.Monitors' order: its connector where that
// leads back to it alone, else one made unique (DeviceNames.h).
std::vector<std::string> ListedNames;
bool StateValid = false;
// Read again at the next query: at the start and after each change. A read that failed is
// not repeated until then, so a compositor that does not answer costs one timeout a run.
bool StateStale = true;

StateRead ReadState() {
  const StateRead read = ReadCurrentState(State);
  StateValid = read == StateRead::Read;
  StateStale = false;
  std::vector<std::string> connectors;
  for (const Monitor& monitor : State.Monitors) connectors.push_back(monitor.Connector);
  ListedNames = ListedDeviceNames(connectors);
  return read;
}

// The cached state; null when Mutter could not be read.
const DisplayState* CurrentState() {
  if (StateStale) ReadState();
  return StateValid ? &State : nullptr;
}

// The index of the logical monitor showing the monitor; -1 when it is in none.
int LogicalMonitorOf(const DisplayState& state, const Monitor& monitor) {
  for (std::size_t i = 0; i < state.LogicalMonitors.size(); ++i) {
    const auto& connectors = state.LogicalMonitors[i].Connectors;
    if (std::find(connectors.begin(), connectors.end(), monitor.Connector) != connectors.end()) return int(i);
  }
  return -1;
}

// The monitor that carries the primary flag: of the primary logical monitor's monitors (a
// mirror group shows several), the first listed. -1 when no logical monitor is primary.
int FlaggedPrimary(const DisplayState& state) {
  for (std::size_t i = 0; i < state.Monitors.size(); ++i) {
    const int logical = LogicalMonitorOf(state, state.Monitors[i]);
    if (logical >= 0 && state.LogicalMonitors[std::size_t(logical)].Primary) return int(i);
  }
  return -1;
}

// The device a service call names, by the name it is listed under: an empty or absent name
// means the primary display.
const Monitor* FindMonitor(const DisplayState& state, LPCSTR deviceName) {
  const int index = deviceName == nullptr || deviceName[0] == '\0' ? FlaggedPrimary(state)
                                                                    : FindListedName(ListedNames, deviceName);
  return index >= 0 && std::size_t(index) < state.Monitors.size() ? &state.Monitors[std::size_t(index)] : nullptr;
}

const Monitor* MonitorNamed(const DisplayState& state, const std::string& connector) {
  for (const Monitor& monitor : state.Monitors) {
    if (monitor.Connector == connector) return &monitor;
  }
  return nullptr;
}

const MonitorMode* CurrentModeOf(const DisplayState& state, const std::string& connector) {
  const Monitor* monitor = MonitorNamed(state, connector);
  if (monitor == nullptr || monitor->CurrentMode < 0) return nullptr;
  return &monitor->Modes[std::size_t(monitor->CurrentMode)];
}

struct Size {
  std::int32_t Width = 0;  // pixels, or layout units where the caller says so
  std::int32_t Height = 0;
};

// The mode's size on the desktop: transforms 1, 3, 5 and 7 turn it by 90 or 270 degrees.
Size OrientedSize(const MonitorMode& mode, std::uint32_t transform) {
  if ((transform & 1) != 0) return {mode.Height, mode.Width};
  return {mode.Width, mode.Height};
}

// One side of a logical monitor in the layout; false when it would not be a whole number of
// units from 1 to the 32-bit limit (a scale that is not a number, 0, or tiny).
bool LayoutSide(std::int32_t pixels, double scale, bool logicalLayout, std::int32_t& side) {
  const double units = logicalLayout ? pixels / scale : pixels;
  if (!(units >= 0.5 && units < 2147483647.0)) return false;
  side = Rounded(units);
  return true;
}

// What a logical monitor measures in the layout when it shows the mode turned by the
// transform at the scale; its place is the caller's.
bool LayoutSize(const DisplayState& state, std::uint32_t transform, const MonitorMode& mode, double scale,
                LayoutRect& rect) {
  const Size size = OrientedSize(mode, transform);
  const bool logicalLayout = state.LayoutMode == LayoutModeLogical;
  return LayoutSide(size.Width, scale, logicalLayout, rect.Width) &&
         LayoutSide(size.Height, scale, logicalLayout, rect.Height);
}

// The index of the primary logical monitor; otherwise when none is.
int PrimaryLogicalMonitor(const DisplayState& state, int otherwise) {
  for (std::size_t i = 0; i < state.LogicalMonitors.size(); ++i) {
    if (state.LogicalMonitors[i].Primary) return int(i);
  }
  return otherwise;
}

// The layout as it stands, in ApplyMonitorsConfig's terms, and each logical monitor's place.
// False when a monitor of a logical monitor has no current mode or a place cannot be told.
bool CurrentLayout(const DisplayState& state, std::vector<LogicalMonitorLayout>& layout, std::vector<LayoutRect>& rects) {
  layout.clear();
  rects.clear();
  for (const LogicalMonitor& logical : state.LogicalMonitors) {
    LogicalMonitorLayout entry{logical.X, logical.Y, logical.Scale, logical.Transform, logical.Primary, {}};
    for (const std::string& connector : logical.Connectors) {
      const MonitorMode* mode = CurrentModeOf(state, connector);
      if (mode == nullptr) return false;
      entry.Monitors.push_back({connector, mode->Id});
    }
    LayoutRect rect{logical.X, logical.Y};
    if (entry.Monitors.empty() ||
        !LayoutSize(state, logical.Transform, *CurrentModeOf(state, logical.Connectors.front()), logical.Scale, rect)) {
      return false;
    }
    layout.push_back(std::move(entry));
    rects.push_back(rect);
  }
  return true;
}

// What a request asks of the refresh: a rate (DM_DISPLAYFREQUENCY with a number other than
// 0, the hardware default), or an exact one (its details), else none, and each monitor keeps
// nearest its own.
struct RefreshAsked {
  bool Rate = false;
  DWORD RateHz = 0;  // the modes whose refresh rounds to it, when Rate
  bool Exact = false;
  std::int64_t ExactMilliHz = 0;  // the modes of this rate to the nearest 0.01 Hz, when Exact
};

// The monitor's mode of that size on the desktop: only those whose refresh rounds to the
// asked rate, if one was; progressive before interlaced, as X11 RandR chooses, then the
// refresh nearest the asked rate, else the monitor's current one. Null when it has none.
const MonitorMode* ModeOfSize(const Monitor& monitor, std::uint32_t transform, DWORD width, DWORD height,
                              const RefreshAsked& asked, double currentHz) {
  const double refreshHz = asked.Exact ? double(asked.ExactMilliHz) / 1000 : asked.Rate ? double(asked.RateHz) : currentHz;
  const MonitorMode* chosen = nullptr;
  for (const MonitorMode& mode : monitor.Modes) {
    const Size size = OrientedSize(mode, transform);
    if (DWORD(size.Width) != width || DWORD(size.Height) != height) continue;
    if (asked.Exact ? CentiHz(MilliHzOf(mode.RefreshHz)) != CentiHz(asked.ExactMilliHz)
                    : asked.Rate && DWORD(Rounded(mode.RefreshHz)) != asked.RateHz) {
      continue;
    }
    if (chosen == nullptr || (chosen->Interlaced && !mode.Interlaced) ||
        (chosen->Interlaced == mode.Interlaced &&
         std::fabs(mode.RefreshHz - refreshHz) < std::fabs(chosen->RefreshHz - refreshHz))) {
      chosen = &mode;
    }
  }
  return chosen;
}

bool Supports(const MonitorMode& mode, double scale) {
  for (double supported : mode.Scales) {
    if (std::fabs(supported - scale) < 1e-6) return true;
  }
  return false;
}

// The scale for a logical monitor showing the modes: the current one where every mode
// supports it, else the supported one nearest it; the current one too when Mutter names no
// scales. False when the modes share no scale.
bool ScaleFor(const std::vector<const MonitorMode*>& modes, double current, double& scale) {
  scale = current;
  const MonitorMode* named = nullptr;
  for (const MonitorMode* mode : modes) {
    if (!mode->Scales.empty()) named = mode;
  }
  if (named == nullptr) return true;
  bool found = false;
  for (double candidate : named->Scales) {
    const bool shared = std::all_of(modes.begin(), modes.end(), [&](const MonitorMode* mode) {
      return mode->Scales.empty() || Supports(*mode, candidate);
    });
    if (shared && (!found || std::fabs(candidate - current) < std::fabs(scale - current))) {
      scale = candidate;
      found = true;
    }
  }
  return found;
}

// Mutter lists each mode's scales as it computes them: a quarter step moved to a nearby
// scale that leaves a whole logical size (1.5094339... for 1.5 at 1280x720, 1.7391303... for
// 1.75 at 1920x1080). A scale asked in thousandths takes the listed one nearest it when it is
// this close: most quarter steps move by less; a scale further from any (2.3076922... at
// 1920x1080) is asked as listed, to three decimals.
constexpr double ScaleTolerance = 0.02;

// A scale as the user writes it: to three decimals, without trailing zeros ("1", "1.739").
std::string ScaleText(double scale) {
  // A listed scale is finite and above 0, but may be past what thousandths in 32 bits hold.
  if (!(scale < 2147483.0)) return std::to_string(scale);
  const std::int32_t milli = Rounded(scale * 1000);
  std::string text = std::to_string(milli / 1000);
  std::int32_t fraction = milli % 1000;
  if (fraction == 0) return text;
  text += '.';
  for (std::int32_t digit = 100; fraction != 0; digit /= 10) {
    text += char('0' + fraction / digit);
    fraction %= digit;
  }
  return text;
}

// One line on standard error, saying why a change was refused before Mutter was asked.
void ExplainRefusal(const std::string& reason) { WriteStdErr(ModuleName() + ": " + reason + "\r\n"); }

// The scale asked (thousandths) as Mutter lists it for every mode of the logical monitor: the
// listed scale of the first mode nearest the one asked, within ScaleTolerance, which every
// other mode lists too. False, with the reason on standard error, when a mode lists none such.
bool AskedScaleFor(const std::vector<const MonitorMode*>& modes, const std::string& connector,
                   std::int64_t scaleMilli, double& scale) {
  const double asked = double(scaleMilli) / 1000;
  const MonitorMode& first = *modes.front();
  bool found = false;
  for (double listed : first.Scales) {
    if (std::fabs(listed - asked) <= ScaleTolerance && (!found || std::fabs(listed - asked) < std::fabs(scale - asked))) {
      scale = listed;
      found = true;
    }
  }
  const bool shared = found && std::all_of(modes.begin(), modes.end(),
                                           [&](const MonitorMode* mode) { return Supports(*mode, scale); });
  if (shared) return true;
  std::string listed;
  for (double each : first.Scales) listed += (listed.empty() ? "" : ", ") + ScaleText(each);
  ExplainRefusal("Mutter offers no scale " + ScaleText(asked) + " for " + ShownText(connector) + " at " +
                 std::to_string(first.Width) + "x" + std::to_string(first.Height) +
                 (found ? " in every monitor of its mirror group" : "") + " (it lists " +
                 (listed.empty() ? "none" : listed) + ")");
  return false;
}

// Windows' orientations (the picture turned clockwise) and Mutter's transforms (wl_output's:
// the picture turned counter-clockwise), one table both ways. Xwayland under Mutter shows
// transform 3 as RandR's "right", which xrandr turns clockwise.
constexpr struct {
  DWORD Orientation;
  std::uint32_t Transform;
} Orientations[] = {{DMDO_DEFAULT, 0}, {DMDO_90, 3}, {DMDO_180, 2}, {DMDO_270, 1}};

// Mutter's transforms 4 to 7 flip the picture first; the flip is not shown in a record and is
// kept by a change.
constexpr std::uint32_t FlipTransform = 4;

DWORD OrientationOf(std::uint32_t transform) {
  for (const auto& entry : Orientations) {
    if (entry.Transform == (transform & 3)) return entry.Orientation;
  }
  return DMDO_DEFAULT;
}

// The transform a change asks for: its orientation turned into Mutter's terms, the flip of
// the current transform kept; the current transform when it asks none. False for an
// orientation that is none of the four.
bool TransformAsked(const DEVMODEA& request, std::uint32_t current, std::uint32_t& transform) {
  const DWORD orientation = OrientationAsked(request, OrientationOf(current));
  if (orientation == OrientationOf(current)) {
    transform = current;
    return true;
  }
  for (const auto& entry : Orientations) {
    if (entry.Orientation == orientation) {
      transform = (current & FlipTransform) | entry.Transform;
      return true;
    }
  }
  return false;
}

// Whether every one of the monitors can show the transform, as GetResources tells it of
// their CRTCs (Mutter on X11 takes a transform the X server cannot show, leaves the picture
// unturned and lays the others out for it turned). A monitor GetResources does not list has
// no CRTC of its own (Mutter's virtual monitors): Mutter's renderer turns its picture.
// DISP_CHANGE_SUCCESSFUL when they can; DISP_CHANGE_BADMODE, with the reason on standard
// error, when one cannot; DISP_CHANGE_FAILED when GetResources fails.
LONG TransformSupported(const std::vector<std::string>& connectors, std::uint32_t transform) {
  std::vector<std::pair<std::string, std::uint32_t>> supported;
  if (!ReadSupportedTransforms(supported)) return DISP_CHANGE_FAILED;
  for (const std::string& connector : connectors) {
    for (const auto& [name, mask] : supported) {
      if (name != connector || (mask & (1u << transform)) != 0) continue;
      ExplainRefusal("Mutter cannot turn " + ShownText(connector) + " to rotation " +
                     std::to_string(OrientationOf(transform) * 90) +
                     ((transform & FlipTransform) != 0 ? " flipped" : "") + " (its CRTC cannot show it)");
      return DISP_CHANGE_BADMODE;
    }
  }
  return DISP_CHANGE_SUCCESSFUL;
}

// What one attempt at a change came to; Asked tells whether Mutter was asked (and refused,
// when Result is a failure).
struct Attempt {
  LONG Result = DISP_CHANGE_FAILED;
  bool Asked = false;
};

// A test asks Mutter to verify the layout: its answer is the test's, and nothing changes.
Attempt Apply(const DisplayState& state, const std::vector<LogicalMonitorLayout>& layout, bool test) {
  const bool applied = ApplyMonitorsConfig(state.Serial, test ? ApplyMethod::Verify : ApplyMethod::Temporary, layout);
  return {applied ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED, true};
}

// Puts the placed rectangles into the layout, the whole moved so that its top-left corner is
// (0,0): Mutter refuses a layout that does not start there, where the rule may have moved a
// monitor past the primary's edge. False when a place would leave the 32-bit range.
bool PlaceLayout(std::vector<LogicalMonitorLayout>& layout, const std::vector<LayoutRect>& placed) {
  std::int64_t left = placed[0].X, top = placed[0].Y;
  for (const LayoutRect& rect : placed) left = std::min<std::int64_t>(left, rect.X), top = std::min<std::int64_t>(top, rect.Y);
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const LayoutRect& rect = placed[i];
    if (rect.X - left + rect.Width > INT32_MAX || rect.Y - top + rect.Height > INT32_MAX) return false;
    layout[i].X = std::int32_t(rect.X - left);
    layout[i].Y = std::int32_t(rect.Y - top);
  }
  return true;
}

// What a change asks of the refresh, read from the request.
RefreshAsked RefreshOf(const DEVMODEA& request) {
  RefreshAsked asked{(request.dmFields & DM_DISPLAYFREQUENCY) != 0 && request.dmDisplayFrequency != 0,
                     request.dmDisplayFrequency};
  asked.Exact = ExactRateAsked(request, asked.ExactMilliHz);
  return asked;
}

// Every monitor of the logical monitor (a mirror group has several) takes its mode of the
// size asked for, turned as asked, at the rate asked for (every member must offer it), else
// each nearest its own refresh, and the scale asked for or the one kept; the layout rule
// places the rest.
Attempt ChangeMode(const DisplayState& state, const Monitor& monitor, const DEVMODEA& request, bool test) {
  const int logicalIndex = LogicalMonitorOf(state, monitor);
  if (logicalIndex < 0 || monitor.CurrentMode < 0) return {};
  if ((request.dmFields & DM_BITSPERPEL) != 0 && request.dmBitsPerPel != BitsPerPixel) return {DISP_CHANGE_BADMODE};
  const LogicalMonitor& logical = state.LogicalMonitors[std::size_t(logicalIndex)];
  std::uint32_t transform = logical.Transform;
  if (!TransformAsked(request, logical.Transform, transform)) return {DISP_CHANGE_BADMODE};
  const Size shown = OrientedSize(monitor.Modes[std::size_t(monitor.CurrentMode)], transform);
  const DWORD width = (request.dmFields & DM_PELSWIDTH) != 0 ? request.dmPelsWidth : DWORD(shown.Width);
  const DWORD height = (request.dmFields & DM_PELSHEIGHT) != 0 ? request.dmPelsHeight : DWORD(shown.Height);
  const RefreshAsked asked = RefreshOf(request);

  std::vector<const MonitorMode*> chosen;
  for (const std::string& connector : logical.Connectors) {
    const Monitor* member = MonitorNamed(state, connector);
    const MonitorMode* current = CurrentModeOf(state, connector);
    if (member == nullptr || current == nullptr) return {};
    const MonitorMode* mode = ModeOfSize(*member, transform, width, height, asked, current->RefreshHz);
    if (mode == nullptr) return {DISP_CHANGE_BADMODE};
    chosen.push_back(mode);
  }
  double scale = 1;
  std::int64_t scaleMilli = 0;
  if (ScaleAsked(request, scaleMilli) ? !AskedScaleFor(chosen, monitor.Connector, scaleMilli, scale)
                                      : !ScaleFor(chosen, logical.Scale, scale)) {
    return {DISP_CHANGE_BADMODE};
  }
  if (transform != logical.Transform) {
    const LONG supported = TransformSupported(logical.Connectors, transform);
    if (supported != DISP_CHANGE_SUCCESSFUL) return {supported};
  }

  std::vector<LogicalMonitorLayout> layout;
  std::vector<LayoutRect> rects;
  LayoutRect resized;
  if (!CurrentLayout(state, layout, rects) || !LayoutSize(state, transform, *chosen.front(), scale, resized)) return {};
  const auto placed = ResizeInLayout(rects, std::size_t(logicalIndex), resized.Width, resized.Height,
                                     std::size_t(PrimaryLogicalMonitor(state, logicalIndex)));
  if (!placed || !PlaceLayout(layout, *placed)) return {};
  LogicalMonitorLayout& changed = layout[std::size_t(logicalIndex)];
  changed.Scale = scale;
  changed.Transform = transform;
  for (std::size_t i = 0; i < changed.Monitors.size(); ++i) changed.Monitors[i].ModeId = chosen[i]->Id;
  return Apply(state, layout, test);
}

// The monitor leaves the layout. A member of a mirror group leaves its logical monitor to the
// others; a logical monitor of its own goes, and the ones beyond it close the gap. The
// primary and the last monitor on stay: the desktop would lose its origin or its last screen.
Attempt TurnOff(const DisplayState& state, const Monitor& monitor, bool test) {
  const int logicalIndex = LogicalMonitorOf(state, monitor);
  std::vector<LogicalMonitorLayout> layout;
  std::vector<LayoutRect> rects;
  if (logicalIndex < 0 || !CurrentLayout(state, layout, rects)) return {};
  LogicalMonitorLayout& logical = layout[std::size_t(logicalIndex)];
  if (logical.Monitors.size() > 1) {
    logical.Monitors.erase(std::find_if(logical.Monitors.begin(), logical.Monitors.end(),
                                        [&](const MonitorAssignment& member) { return member.Connector == monitor.Connector; }));
    return Apply(state, layout, test);
  }
  const int primary = PrimaryLogicalMonitor(state, -1);
  if (layout.size() == 1 || logicalIndex == primary) {
    ExplainRefusal(ShownText(monitor.Connector) + (layout.size() == 1 ? " is the only monitor on" : " is the primary monitor") +
                   ": it stays on");
    return {};
  }
  // With no primary, the first other logical monitor keeps its place.
  const std::size_t anchor = primary >= 0 ? std::size_t(primary) : logicalIndex == 0 ? 1 : 0;
  auto placed = RemoveFromLayout(rects, std::size_t(logicalIndex), anchor);
  if (!placed) return {};
  layout.erase(layout.begin() + logicalIndex);
  placed->erase(placed->begin() + logicalIndex);
  if (!PlaceLayout(layout, *placed)) return {};
  return Apply(state, layout, test);
}

// A monitor in no logical monitor gets one of its own, at the place asked (in the layout's
// units, as the current records give every size), with its mode of the size asked turned as
// asked, the rate asked or else the one nearest its preferred mode's, and the scale asked or
// else the one nearest the primary's that the mode supports.
Attempt TurnOn(const DisplayState& state, const Monitor& monitor, const DEVMODEA& request, bool test) {
  const DWORD placeFields = DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT;
  if ((request.dmFields & placeFields) != placeFields) return {};
  if ((request.dmFields & DM_BITSPERPEL) != 0 && request.dmBitsPerPel != BitsPerPixel) return {DISP_CHANGE_BADMODE};
  std::uint32_t transform = 0;
  if (!TransformAsked(request, 0, transform)) return {DISP_CHANGE_BADMODE};
  double preferredHz = 60;
  for (const MonitorMode& mode : monitor.Modes) {
    if (mode.Preferred) preferredHz = mode.RefreshHz;
  }
  const MonitorMode* mode =
      ModeOfSize(monitor, transform, request.dmPelsWidth, request.dmPelsHeight, RefreshOf(request), preferredHz);
  if (mode == nullptr) return {DISP_CHANGE_BADMODE};
  const int primary = PrimaryLogicalMonitor(state, -1);
  double scale = 1;
  std::int64_t scaleMilli = 0;
  if (ScaleAsked(request, scaleMilli)
          ? !AskedScaleFor({mode}, monitor.Connector, scaleMilli, scale)
          : !ScaleFor({mode}, primary >= 0 ? state.LogicalMonitors[std::size_t(primary)].Scale : 1, scale)) {
    return {DISP_CHANGE_BADMODE};
  }
  if (transform != 0) {
    const LONG supported = TransformSupported({monitor.Connector}, transform);
    if (supported != DISP_CHANGE_SUCCESSFUL) return {supported};
  }

  std::vector<LogicalMonitorLayout> layout;
  std::vector<LayoutRect> rects;
  LayoutRect added{request.dmPosition.x, request.dmPosition.y};
  if (!CurrentLayout(state, layout, rects) || !LayoutSize(state, transform, *mode, scale, added)) return {};
  layout.push_back({0, 0, scale, transform, false, {{monitor.Connector, mode->Id}}});
  rects.push_back(added);
  if (!PlaceLayout(layout, rects)) return {};
  return Apply(state, layout, test);
}

// The monitor's logical monitor becomes the primary one. Its other monitors (a mirror group)
// carry no flag of their own: for one of them, when its group already is primary, Mutter
// would be asked for nothing new, and the flag could still not move to it, so it is not asked
// and the change is reported as not made.
Attempt SetPrimary(const DisplayState& state, const Monitor& monitor, bool test) {
  const int logicalIndex = LogicalMonitorOf(state, monitor);
  std::vector<LogicalMonitorLayout> layout;
  std::vector<LayoutRect> rects;
  if (logicalIndex < 0 || !CurrentLayout(state, layout, rects)) return {};
  if (state.LogicalMonitors[std::size_t(logicalIndex)].Primary) {
    const bool flagged = &state.Monitors[std::size_t(FlaggedPrimary(state))] == &monitor;
    return {flagged ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED};
  }
  for (std::size_t i = 0; i < layout.size(); ++i) layout[i].Primary = int(i) == logicalIndex;
  return Apply(state, layout, test);
}

Attempt Change(LPCSTR deviceName, const DEVMODEA* mode, DWORD flags) {
  const DisplayState* state = CurrentState();
  const Monitor* monitor = state != nullptr ? FindMonitor(*state, deviceName) : nullptr;
  if (monitor == nullptr) return {};
  const bool test = (flags & CDS_TEST) != 0;
  if (mode != nullptr && TurnsOff(*mode)) return TurnOff(*state, *monitor, test);
  if (mode != nullptr && LogicalMonitorOf(*state, *monitor) < 0) return TurnOn(*state, *monitor, *mode, test);
  if (mode != nullptr) return ChangeMode(*state, *monitor, *mode, test);
  if ((flags & CDS_SET_PRIMARY) != 0) return SetPrimary(*state, *monitor, test);
  return {DISP_CHANGE_BADPARAM};
}

// A mode's record and its details; the current mode's record is made so by
// MakeCurrentModeRecord (DeviceRecord.h).
void FillMode(DEVMODEA& record, const Monitor& monitor, std::size_t modeIndex, std::uint32_t transform) {
  const MonitorMode& mode = monitor.Modes[modeIndex];
  const Size size = OrientedSize(mode, transform);
  FillModeRecord(record, DWORD(size.Width), DWORD(size.Height), BitsPerPixel, DWORD(Rounded(mode.RefreshHz)));
  if (mode.Interlaced) record.dmDisplayFlags |= DM_INTERLACED;
  const DWORD current = int(modeIndex) == monitor.CurrentMode ? MODE_DETAIL_CURRENT : 0;
  FillModeDetails(record, MilliHzOf(mode.RefreshHz), current | (mode.Preferred ? MODE_DETAIL_PREFERRED : 0));
}

}  // namespace

bool Available() { return ReadState() != StateRead::NoOwner; }

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DisplayDeviceShortA* record, DWORD) {
  // A named device would ask for the monitors behind it; a Mutter monitor is one already.
  if (device != nullptr || record == nullptr) return 0;
  const DisplayState* state = CurrentState();
  if (state == nullptr || deviceNumber >= state->Monitors.size()) return 0;
  const Monitor& monitor = state->Monitors[deviceNumber];
  DWORD stateFlags = 0;
  if (LogicalMonitorOf(*state, monitor) >= 0) stateFlags |= DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
  if (FlaggedPrimary(*state) == int(deviceNumber)) stateFlags |= DISPLAY_DEVICE_PRIMARY_DEVICE;
  FillDeviceRecord(*record, ListedNames[deviceNumber], monitor.Description, stateFlags);
  return 1;
}

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode) {
  const DisplayState* state = CurrentState();
  const Monitor* monitor = state != nullptr && mode != nullptr ? FindMonitor(*state, deviceName) : nullptr;
  if (monitor == nullptr) return 0;
  const int logical = LogicalMonitorOf(*state, *monitor);
  const LogicalMonitor* shownIn = logical >= 0 ? &state->LogicalMonitors[std::size_t(logical)] : nullptr;
  const std::uint32_t transform = shownIn != nullptr ? shownIn->Transform : 0;
  if (modeNumber == ENUM_CURRENT_SETTINGS) {
    if (shownIn == nullptr || monitor->CurrentMode < 0) return 0;
    // Filled unturned: ShowPlacement turns the size with the orientation.
    const MonitorMode& current = monitor->Modes[std::size_t(monitor->CurrentMode)];
    FillMode(*mode, *monitor, std::size_t(monitor->CurrentMode), 0);
    MakeCurrentModeRecord(*mode, shownIn->X, shownIn->Y);
    CurrentPlacement placement{OrientationOf(transform)};
    LayoutRect size;
    if (shownIn->Scale > 0 && shownIn->Scale < 2147483.0 && LayoutSize(*state, transform, current, shownIn->Scale, size)) {
      placement.ScaleMilli = DWORD(Rounded(shownIn->Scale * 1000));
      placement.LogicalWidth = DWORD(size.Width);
      placement.LogicalHeight = DWORD(size.Height);
    }
    ShowPlacement(*mode, placement);
    return 1;
  }
  if (modeNumber >= monitor->Modes.size()) return 0;
  FillMode(*mode, *monitor, modeNumber, transform);
  return 1;
}

LONG ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND, DWORD flags, LPVOID) {
  Attempt attempt = Change(deviceName, mode, flags);
  if (attempt.Asked && attempt.Result != DISP_CHANGE_SUCCESSFUL) {
    // Mutter refuses a layout built on a stale serial: with a newer state, build it again
    // and ask once more.
    const std::uint32_t staleSerial = State.Serial;
    ReadState();
    const DisplayState* fresh = CurrentState();
    if (fresh != nullptr && fresh->Serial != staleSerial) attempt = Change(deviceName, mode, flags);
  }
  // Whatever Mutter now holds is read afresh at the next query; a verified layout changed
  // nothing.
  if ((flags & CDS_TEST) == 0) StateStale = true;
  return attempt.Result;
}

}  // namespace mutter
