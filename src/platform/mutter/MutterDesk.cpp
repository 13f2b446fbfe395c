// The GNOME display service's changes (Linux product): a new desk computed from the state's
// records by the shared layout rule, and sent to Mutter as one ApplyMonitorsConfig. Only the
// mapping between Mutter's layout and the layout rule's rectangles belongs here.
#include "MutterDesk.h"

#include <algorithm>
#include <climits>

namespace mutter {

namespace {

// One side of a logical monitor in the layout; false when it would not be a whole number of
// units from 1 to the 32-bit limit (a scale that is not a number, 0, or tiny).
bool LayoutSide(std::int32_t pixels, double scale, bool logicalLayout, std::int32_t& side) {
  const double units = logicalLayout ? pixels / scale : pixels;
  if (!(units >= 0.5 && units < 2147483647.0)) return false;
  side = Rounded(units);
  return true;
}

// Puts the placed rectangles into the desk, the whole moved so that its top-left corner is
// (0,0): Mutter refuses a layout that does not start there, where the rule may have moved a
// monitor past the primary's edge. False when a place would leave the 32-bit range.
bool PlaceDesk(Desk& desk, const std::vector<LayoutRect>& placed) {
  std::int64_t left = placed[0].X, top = placed[0].Y;
  for (const LayoutRect& rect : placed) left = std::min<std::int64_t>(left, rect.X), top = std::min<std::int64_t>(top, rect.Y);
  std::vector<LayoutRect> moved = placed;
  for (std::size_t i = 0; i < desk.Layout.size(); ++i) {
    LayoutRect& rect = moved[i];
    if (rect.X - left + rect.Width > INT32_MAX || rect.Y - top + rect.Height > INT32_MAX) return false;
    rect.X = std::int32_t(rect.X - left);
    rect.Y = std::int32_t(rect.Y - top);
    desk.Layout[i].X = rect.X;
    desk.Layout[i].Y = rect.Y;
  }
  desk.Rects = std::move(moved);
  return true;
}

}  // namespace

bool LayoutSize(const DisplayState& state, std::uint32_t transform, const MonitorMode& mode, double scale,
                LayoutRect& rect) {
  const Size size = OrientedSize(mode, transform);
  const bool logicalLayout = state.LayoutMode == LayoutModeLogical;
  return LayoutSide(size.Width, scale, logicalLayout, rect.Width) &&
         LayoutSide(size.Height, scale, logicalLayout, rect.Height);
}

bool DeskAsItIs(const DisplayState& state, Desk& desk) {
  desk.Layout.clear();
  desk.Rects.clear();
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
    desk.Layout.push_back(std::move(entry));
    desk.Rects.push_back(rect);
  }
  return true;
}

bool ResizeInDesk(const DisplayState& state, Desk& desk, std::size_t logicalIndex,
                  const std::vector<const MonitorMode*>& modes, std::uint32_t transform, double scale) {
  LayoutRect resized;
  if (!LayoutSize(state, transform, *modes.front(), scale, resized)) return false;
  const auto placed = ResizeInLayout(desk.Rects, logicalIndex, resized.Width, resized.Height,
                                     std::size_t(PrimaryLogicalMonitor(state, int(logicalIndex))));
  if (!placed || !PlaceDesk(desk, *placed)) return false;
  LogicalMonitorLayout& changed = desk.Layout[logicalIndex];
  changed.Scale = scale;
  changed.Transform = transform;
  for (std::size_t i = 0; i < changed.Monitors.size(); ++i) changed.Monitors[i].ModeId = modes[i]->Id;
  return true;
}

bool RemoveFromDesk(const DisplayState& state, Desk& desk, std::size_t logicalIndex, const std::string& connector) {
  LogicalMonitorLayout& logical = desk.Layout[logicalIndex];
  if (logical.Monitors.size() > 1) {
    logical.Monitors.erase(std::find_if(logical.Monitors.begin(), logical.Monitors.end(),
                                        [&](const MonitorAssignment& member) { return member.Connector == connector; }));
    return true;
  }
  const int primary = PrimaryLogicalMonitor(state, -1);
  const std::size_t anchor = primary >= 0 ? std::size_t(primary) : logicalIndex == 0 ? 1 : 0;
  auto placed = RemoveFromLayout(desk.Rects, logicalIndex, anchor);
  if (!placed) return false;
  desk.Layout.erase(desk.Layout.begin() + std::ptrdiff_t(logicalIndex));
  desk.Rects.erase(desk.Rects.begin() + std::ptrdiff_t(logicalIndex));
  placed->erase(placed->begin() + std::ptrdiff_t(logicalIndex));
  return PlaceDesk(desk, *placed);
}

bool AddToDesk(const DisplayState& state, Desk& desk, const std::string& connector, const MonitorMode& mode,
               std::uint32_t transform, double scale, LONG x, LONG y) {
  LayoutRect added{x, y};
  if (!LayoutSize(state, transform, mode, scale, added)) return false;
  desk.Layout.push_back({0, 0, scale, transform, false, {{connector, mode.Id}}});
  desk.Rects.push_back(added);
  return PlaceDesk(desk, desk.Rects);
}

Attempt ApplyDesk(const DisplayState& state, const Desk& desk, bool test) {
  const bool applied =
      ApplyMonitorsConfig(state.Serial, test ? ApplyMethod::Verify : ApplyMethod::Temporary, desk.Layout);
  return {applied ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED, true};
}

LONG AttemptAndRetry(const std::function<Attempt()>& attempt, bool test) {
  Attempt made = attempt();
  if (made.Asked && made.Result != DISP_CHANGE_SUCCESSFUL) {
    // Mutter was asked, so the state it was asked against is at hand.
    const std::uint32_t staleSerial = CurrentState()->Serial;
    ReadState();
    const DisplayState* fresh = CurrentState();
    if (fresh != nullptr && fresh->Serial != staleSerial) made = attempt();
  }
  if (!test) MarkStateStale();
  return made.Result;
}

}  // namespace mutter
