// The display service over zwlr_output_manager_v1 (Linux product): the three display calls
// answered from the records of the compositor's heads (WlrootsHeads.h), and each change made
// a new desk sent as one configuration (WlrootsDesk.h). Only the mapping between the protocol
// and the display records belongs here; the connection is wayland/'s.
#include "WlrootsDisplay.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "../desktop/DeviceNames.h"
#include "../desktop/DeviceRecord.h"
#include "../wayland/WaylandConnection.h"
#include "WlrootsDesk.h"
#include "WlrootsHeads.h"

namespace wlroots {

namespace {

// A mode's record and its details, its size as the transform shows it; wlroots has no
// interlaced modes.
void FillMode(DEVMODEA& record, const Mode& mode, const Head& head, std::int32_t transform) {
  const Size size = *ShownSize(mode, transform);
  FillModeRecord(record, DWORD(size.Width), DWORD(size.Height), BitsPerPixel, *RefreshHz(mode.RefreshMhz));
  const DWORD current = &mode == head.CurrentMode ? MODE_DETAIL_CURRENT : 0;
  FillModeDetails(record, DWORD(mode.RefreshMhz), current | (mode.Preferred ? MODE_DETAIL_PREFERRED : 0));
}

// What the head's current mode shows beyond its record: the rotation, the scale the compositor
// holds (to 1/1000) and the size the head takes in layout coordinates.
CurrentPlacement PlacementOf(const Head& head) {
  CurrentPlacement placement;
  placement.Orientation = OrientationOf(head.Transform);
  // wlroots places every head in layout coordinates: its pixels divided by its scale.
  placement.LogicalUnits = true;
  // A scale of 0 or less, or past what the field holds, as a hostile compositor may send: none shown.
  const double scaleMilli = double(ScaleOf(head)) * 1000 + 0.5;
  placement.ScaleMilli = scaleMilli >= 1 && scaleMilli < 4294967295.0 ? DWORD(scaleMilli) : 0;
  if (const std::optional<LayoutRect> rect = CurrentRect(head)) {
    placement.LogicalWidth = DWORD(rect->Width);
    placement.LogicalHeight = DWORD(rect->Height);
  }
  return placement;
}

// One attempt: the plan from the state as it stands, sent when there is one.
std::optional<Outcome> Attempt(LPCSTR deviceName, const DEVMODEA* mode, DWORD flags, LONG& refusal) {
  refusal = DISP_CHANGE_FAILED;
  const int found = StateReadable() ? FindHeadIndex(deviceName) : -1;
  if (found < 0) return std::nullopt;
  const std::size_t index = std::size_t(found);
  Plan plan = PlanAsItIs();
  if (mode != nullptr && TurnsOff(*mode)) {
    refusal = PlanOff(index, plan);
  } else if (mode != nullptr) {
    refusal = Heads[index]->Enabled ? PlanMode(index, *mode, plan) : PlanOn(index, *mode, plan);
  } else if ((flags & CDS_SET_PRIMARY) != 0) {
    refusal = PlanPrimary(index, plan);
  } else {
    refusal = DISP_CHANGE_BADPARAM;
  }
  if (refusal != DISP_CHANGE_SUCCESSFUL) return std::nullopt;
  return Send(plan, (flags & CDS_TEST) != 0);
}

}  // namespace

bool Available() { return wayland::FindGlobal("zwlr_output_manager_v1") != nullptr; }

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DisplayDeviceShortA* record, DWORD) {
  if (record == nullptr || !StateReadable()) return 0;
  if (device != nullptr) {
    // A listed device's monitor: a head drives one, device number 0.
    const int index = deviceNumber == 0 ? FindListedName(ListedNames, device) : -1;
    if (index < 0) return 0;
    const Head& head = *Heads[std::size_t(index)];
    FillMonitorRecord(*record, ListedNames[std::size_t(index)], IdentityOf(head), head.Enabled, "wlroots");
    return 1;
  }
  if (deviceNumber >= Heads.size()) return 0;
  const Head& head = *Heads[deviceNumber];
  DWORD stateFlags = 0;
  if (head.Enabled) stateFlags |= DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
  if (int(deviceNumber) == PrimaryIndex()) stateFlags |= DISPLAY_DEVICE_PRIMARY_DEVICE;
  FillDeviceRecord(*record, ListedNames[deviceNumber], head.Description, stateFlags);
  return 1;
}

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode) {
  const int index = mode != nullptr && StateReadable() ? FindHeadIndex(deviceName) : -1;
  if (index < 0) return 0;
  const Head& head = *Heads[std::size_t(index)];
  if (modeNumber == ENUM_CURRENT_SETTINGS) {
    // A head that is off has none, as a device detached from the desktop on Windows.
    const Mode* current = ShownCurrentMode(head);
    if (current == nullptr) return 0;
    // The mode's own size: ShowPlacement turns it as the head's rotation shows it.
    FillMode(*mode, *current, head, WL_OUTPUT_TRANSFORM_NORMAL);
    MakeCurrentModeRecord(*mode, head.X, head.Y);
    ShowPlacement(*mode, PlacementOf(head));
    return 1;
  }
  // A head that is off lists its modes still, upright, to be turned on in one.
  const std::vector<const Mode*> listed = ListedModes(head);
  if (modeNumber >= listed.size()) return 0;
  FillMode(*mode, *listed[modeNumber], head, ShownTransform(head));
  return 1;
}

LONG ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND, DWORD flags, LPVOID) {
  LONG refusal = DISP_CHANGE_FAILED;
  std::optional<Outcome> outcome = Attempt(deviceName, mode, flags, refusal);
  if (outcome == Outcome::Cancelled) {
    // The compositor's state moved on before it took the configuration: its new state has
    // come with it; build the change again on that and ask once more.
    MarkStateStale();
    outcome = Attempt(deviceName, mode, flags, refusal);
  }
  if (!outcome) return refusal;
  // Whatever the compositor now holds is read at the next query; a test changed nothing.
  if ((flags & CDS_TEST) == 0) MarkStateStale();
  return *outcome == Outcome::Succeeded ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
}

LONG ChangeDesk(const StagedDesk& desk, bool test) {
  // One attempt: every device checked on the heads as they stand, then one configuration.
  LONG refusal = DISP_CHANGE_FAILED;
  const auto attempt = [&desk, test, &refusal]() -> std::optional<Outcome> {
    Plan plan;
    refusal = StateReadable() ? PlanDesk(desk, plan) : DISP_CHANGE_FAILED;
    if (refusal != DISP_CHANGE_SUCCESSFUL) return std::nullopt;
    // The compositor's own test of the whole desk first: a desk it refuses is never applied.
    if (!test) {
      const Outcome tested = Send(plan, true);
      if (tested != Outcome::Succeeded) return tested;
    }
    return Send(plan, test);
  };
  std::optional<Outcome> outcome = attempt();
  if (outcome == Outcome::Cancelled) {
    // As for one device: the compositor's new state came with the cancel; plan on it once more.
    MarkStateStale();
    outcome = attempt();
  }
  if (!outcome) return refusal;
  if (!test) MarkStateStale();
  return *outcome == Outcome::Succeeded ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
}

}  // namespace wlroots
