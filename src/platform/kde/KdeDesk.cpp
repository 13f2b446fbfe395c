// A change of KWin's outputs (KDE display service, Linux product): the mode, rotation and scale
// asked, the layout rule, the output order, and the one configuration that carries them.
#include "KdeDesk.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "../Console.h"
#include "../ShownText.h"
#include "../desktop/DeviceNames.h"
#include "../desktop/DeviceRecord.h"
#include "../desktop/StagedRefusal.h"
#include "../desktop/Layout.h"
#include "KdeState.h"

namespace kde {

namespace {

// The transform that shows the orientation (DMDO_*), keeping the flip the device has.
std::int32_t TransformFor(DWORD orientation, std::int32_t current) {
  const std::int32_t flip = current >= 4 && current <= 7 ? 4 : 0;
  return flip + std::int32_t((4 - orientation % 4) % 4);
}

// What a device is to show beside its mode: the transform and KWin's scale; ScaleSteps is the
// scale in 120ths when the change sets one, else 0.
struct Shape {
  std::int32_t Transform = 0;
  double Scale = 1;
  std::int32_t ScaleSteps = 0;
};

// The shape a change gives one device: the rotation asked (kept when the device shows it
// already, so a transform KWin never sends stays untouched), the scale asked or its own.
Shape ShapeOf(const OutputDevice& device, DWORD orientation, std::int32_t scaleSteps) {
  Shape shape;
  shape.Transform =
      OrientationOf(device.Transform) == orientation ? device.Transform : TransformFor(orientation, device.Transform);
  shape.Scale = scaleSteps > 0 ? scaleSteps / 120.0 : KwinScale(device.Scale);
  shape.ScaleSteps = scaleSteps > 0 && std::int64_t(KwinScale(device.Scale) * 120 + 0.5) != scaleSteps ? scaleSteps : 0;
  return shape;
}

// The scale a change asks, as KWin will keep it: its nearest 120th, halves up. 0 when it asks
// none; false when the scale is below half a 120th, which KWin cannot show.
bool ScaleStepsAsked(const DEVMODEA& request, std::int32_t& steps) {
  std::int64_t milli = 0;
  steps = 0;
  if (!ScaleAsked(request, milli)) return true;
  const std::int64_t rounded = (milli * 120 + 500) / 1000;
  if (rounded < 1 || rounded > 120 * 1000) return false;
  steps = std::int32_t(rounded);
  return true;
}

LONG ResultOf(Outcome outcome) { return outcome == Outcome::Applied ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED; }

// The device's mode of that size on the desktop at that transform: of those whose refresh
// matches the rate asked for (when one is: the rate a mode rounds to, or an exact one to the
// nearest 0.01 Hz), the nearest the wanted refresh. -1 when it has none.
int ModeOfSize(const OutputDevice& device, DWORD width, DWORD height, std::int32_t transform, const DEVMODEA& request,
               std::int64_t currentMilliHz) {
  const bool rateAsked = (request.dmFields & DM_DISPLAYFREQUENCY) != 0;
  const std::int64_t wantedMilliHz = AimedMilliHz(request, currentMilliHz);
  int chosen = -1;
  const auto distance = [&](int mode) {
    const std::int64_t difference = std::int64_t(device.Modes[std::size_t(mode)].RefreshMilliHz) - wantedMilliHz;
    return difference < 0 ? -difference : difference;
  };
  for (std::size_t i = 0; i < device.Modes.size(); ++i) {
    const Size size = OrientedSize(device.Modes[i], transform);
    if (!Listed(device.Modes[i]) || DWORD(size.Width) != width || DWORD(size.Height) != height) continue;
    if (rateAsked && !RateMatches(request, device.Modes[i].RefreshMilliHz)) continue;
    if (chosen < 0 || distance(int(i)) < distance(chosen)) chosen = int(i);
  }
  return chosen;
}

// KWin takes an output order only when it names every enabled output (priorities 1 to n):
// the target first, the others in the order they had.
std::vector<std::size_t> OrderWithFirst(const OutputState& state, std::size_t target) {
  std::vector<std::size_t> order = {target};
  for (std::size_t device : EnabledOrder(state)) {
    if (device != target) order.push_back(device);
  }
  return order;
}

// The configuration's entry for that device, added when it has none yet.
DeviceChange& ChangeOf(std::vector<DeviceChange>& changes, std::size_t device) {
  const auto found = std::find_if(changes.begin(), changes.end(),
                                  [device](const DeviceChange& change) { return change.Device == device; });
  if (found != changes.end()) return *found;
  changes.push_back({device});
  return changes.back();
}

// A device turned on or off changes KWin's output order, which set_priority (management
// version 3) states whole: the devices on in order from 1, every other device 0. Without it
// KWin 5.27 keeps a device it turned off in the order, and Plasma's tools show it on.
void AddPriorities(const OutputState& state, const std::vector<std::size_t>& order, std::vector<DeviceChange>& changes) {
  if (state.ManagementVersion < 3) return;
  for (std::size_t device = 0; device < state.Devices.size(); ++device) {
    const auto at = std::find(order.begin(), order.end(), device);
    ChangeOf(changes, device).Priority = at != order.end() ? int(at - order.begin()) + 1 : 0;
  }
}

// Every enabled device with a listed mode, as KWin's logical space holds them; the primary is
// the anchor the layout rule keeps in place.
struct Desk {
  std::vector<LayoutRect> Rects;
  std::vector<std::size_t> Devices;  // Rects[i] is Devices[i]'s
  int Primary = -1;                  // index in Rects; -1 when the primary has none

  int IndexOf(std::size_t device) const {
    const auto found = std::find(Devices.begin(), Devices.end(), device);
    return found != Devices.end() ? int(found - Devices.begin()) : -1;
  }
};

Desk ReadDesk(const OutputState& state) {
  Desk desk;
  for (std::size_t i = 0; i < state.Devices.size(); ++i) {
    const OutputMode* mode = CurrentMode(state.Devices[i]);
    const std::optional<LayoutRect> rect = mode != nullptr ? LogicalRect(state.Devices[i], *mode) : std::nullopt;
    if (!rect) continue;
    desk.Rects.push_back(*rect);
    desk.Devices.push_back(i);
  }
  desk.Primary = desk.IndexOf(std::size_t(PrimaryDevice(state)));
  return desk;
}

// Adds a position to every device the new layout moves, to the entry the configuration
// already has for it or to a new one.
void AddMoves(const Desk& desk, const std::vector<LayoutRect>& layout, std::vector<DeviceChange>& changes) {
  for (std::size_t i = 0; i < desk.Rects.size(); ++i) {
    const LayoutRect& moved = layout[i];
    if (moved.X == desk.Rects[i].X && moved.Y == desk.Rects[i].Y) continue;
    DeviceChange& change = ChangeOf(changes, desk.Devices[i]);
    change.Moves = true, change.X = moved.X, change.Y = moved.Y;
  }
}

// What a change asks beside the size, as the device will show it: the rotation (DMDO_*, the
// one it shows when none is asked: none when it is off) and the scale in 120ths (0: kept).
// BADMODE for a rotation or scale KWin cannot show, and bits other than 32.
LONG ReadRequest(const OutputDevice& device, const DEVMODEA& request, DWORD& orientation, std::int32_t& scaleSteps) {
  if ((request.dmFields & DM_BITSPERPEL) != 0 && request.dmBitsPerPel != BitsPerPixel) return DISP_CHANGE_BADMODE;
  orientation = OrientationAsked(request, OrientationOf(ShownTransform(device)));
  if (orientation > DMDO_270) return DISP_CHANGE_BADMODE;
  if (!ScaleStepsAsked(request, scaleSteps)) return DISP_CHANGE_BADMODE;
  return DISP_CHANGE_SUCCESSFUL;
}

// Whether two places share more than the layout's slack each way.
bool Overlap(const LayoutRect& a, const LayoutRect& b) {
  const auto shared = [](std::int64_t start1, std::int64_t length1, std::int64_t start2, std::int64_t length2) {
    return std::min(start1 + length1, start2 + length2) - std::max(start1, start2);
  };
  return shared(a.X, a.Width, b.X, b.Width) > LayoutSlack && shared(a.Y, a.Height, b.Y, b.Height) > LayoutSlack;
}

// The refresh a device that is off aims at when no rate is asked: the mode KWin last named
// current, else its preferred mode's, else the fastest of the size asked.
std::int64_t KeptMilliHz(const OutputDevice& device) {
  if (device.CurrentMode >= 0) return device.Modes[std::size_t(device.CurrentMode)].RefreshMilliHz;
  for (const OutputMode& mode : device.Modes) {
    if (mode.Preferred) return mode.RefreshMilliHz;
  }
  return INT32_MAX;
}

}  // namespace

LONG ChangeMode(const OutputState& state, std::size_t target, const DEVMODEA& request, bool test) {
  const OutputDevice& device = state.Devices[target];
  const OutputMode* current = CurrentMode(device);
  if (current == nullptr) return DISP_CHANGE_FAILED;
  DWORD orientation = DMDO_DEFAULT;
  std::int32_t scaleSteps = 0;
  if (const LONG refused = ReadRequest(device, request, orientation, scaleSteps); refused != DISP_CHANGE_SUCCESSFUL) {
    return refused;
  }
  // Without a size, the current mode as the new rotation shows it.
  const Size shown = OrientedSize(*current, ShapeOf(device, orientation, scaleSteps).Transform);
  const DWORD width = (request.dmFields & DM_PELSWIDTH) != 0 ? request.dmPelsWidth : DWORD(shown.Width);
  const DWORD height = (request.dmFields & DM_PELSHEIGHT) != 0 ? request.dmPelsHeight : DWORD(shown.Height);

  const Desk desk = ReadDesk(state);
  const int changed = desk.IndexOf(target);
  if (changed < 0) return DISP_CHANGE_FAILED;

  std::vector<DeviceChange> changes;
  std::optional<LayoutRect> after;
  for (std::size_t member : MirrorGroup(desk.Rects, std::size_t(changed))) {
    const OutputDevice& mirror = state.Devices[desk.Devices[member]];
    const Shape shape = ShapeOf(mirror, orientation, scaleSteps);
    const int chosen = ModeOfSize(mirror, width, height, shape.Transform, request, CurrentMode(mirror)->RefreshMilliHz);
    if (chosen < 0) return DISP_CHANGE_BADMODE;
    const std::optional<LayoutRect> rect =
        LogicalRectAt(mirror.Modes[std::size_t(chosen)], shape.Transform, shape.Scale, mirror.X, mirror.Y);
    if (!rect) return DISP_CHANGE_FAILED;
    // At different scales the members would part: no mode of theirs keeps the group whole.
    if (after && (after->Width != rect->Width || after->Height != rect->Height)) return DISP_CHANGE_BADMODE;
    after = rect;
    changes.push_back({desk.Devices[member], chosen, false, 0, 0, -1,
                       shape.Transform != mirror.Transform ? shape.Transform : -1, shape.ScaleSteps});
  }
  // The primary keeps its place; without one among them, the changed device keeps its corner.
  const std::size_t anchor = desk.Primary >= 0 ? std::size_t(desk.Primary) : std::size_t(changed);
  const auto layout = ResizeInLayout(desk.Rects, std::size_t(changed), after->Width, after->Height, anchor);
  if (!layout) return DISP_CHANGE_FAILED;

  if (test) return DISP_CHANGE_SUCCESSFUL;
  AddMoves(desk, *layout, changes);
  return ResultOf(ApplyChanges(changes));
}

LONG TurnOff(const OutputState& state, std::size_t target, bool test) {
  const Desk desk = ReadDesk(state);
  const int removed = desk.IndexOf(target);
  const bool othersOn = std::any_of(state.Devices.begin(), state.Devices.end(), [&](const OutputDevice& other) {
    return other.Enabled && &other != &state.Devices[target];
  });
  if (removed < 0 || !othersOn || PrimaryDevice(state) == int(target)) return DISP_CHANGE_FAILED;
  // The primary has no listed mode: the first other device holds its place.
  std::size_t anchor = desk.Primary >= 0 ? std::size_t(desk.Primary) : (removed == 0 ? 1 : 0);
  if (anchor >= desk.Rects.size()) anchor = std::size_t(removed);
  const auto layout = RemoveFromLayout(desk.Rects, std::size_t(removed), anchor);
  if (!layout) return DISP_CHANGE_FAILED;
  if (test) return DISP_CHANGE_SUCCESSFUL;
  std::vector<DeviceChange> changes = {{target, -1, false, 0, 0, 0}};
  AddMoves(desk, *layout, changes);
  std::vector<std::size_t> order = EnabledOrder(state);
  std::erase(order, target);
  AddPriorities(state, order, changes);
  return ResultOf(ApplyChanges(changes));
}

LONG TurnOn(const OutputState& state, std::size_t target, const DEVMODEA& request, bool test) {
  const OutputDevice& device = state.Devices[target];
  const DWORD placed = DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT;
  if ((request.dmFields & placed) != placed) return DISP_CHANGE_FAILED;
  DWORD orientation = DMDO_DEFAULT;
  std::int32_t scaleSteps = 0;
  if (const LONG refused = ReadRequest(device, request, orientation, scaleSteps); refused != DISP_CHANGE_SUCCESSFUL) {
    return refused;
  }
  const Shape shape = ShapeOf(device, orientation, scaleSteps);
  const int chosen =
      ModeOfSize(device, request.dmPelsWidth, request.dmPelsHeight, shape.Transform, request, KeptMilliHz(device));
  if (chosen < 0) return DISP_CHANGE_BADMODE;
  const std::optional<LayoutRect> rect = LogicalRectAt(device.Modes[std::size_t(chosen)], shape.Transform,
                                                       shape.Scale, request.dmPosition.x, request.dmPosition.y);
  if (!rect) return DISP_CHANGE_FAILED;
  for (const LayoutRect& other : ReadDesk(state).Rects) {
    if (Overlap(*rect, other)) return DISP_CHANGE_FAILED;
  }
  if (test) return DISP_CHANGE_SUCCESSFUL;
  std::vector<DeviceChange> changes = {{target, chosen, true, rect->X, rect->Y, 1,
                                        shape.Transform != device.Transform ? shape.Transform : -1, shape.ScaleSteps}};
  std::vector<std::size_t> order = EnabledOrder(state);
  order.push_back(target);
  AddPriorities(state, order, changes);
  return ResultOf(ApplyChanges(changes));
}

LONG SetPrimary(const OutputState& state, std::size_t target, bool test) {
  if (!state.Devices[target].Enabled || state.ManagementVersion < 2) return DISP_CHANGE_FAILED;
  if (test) return DISP_CHANGE_SUCCESSFUL;
  if (state.ManagementVersion >= 3) return ResultOf(ApplyPriorities(OrderWithFirst(state, target)));
  // Some KWin versions answer set_primary_output with applied and leave the primary where it
  // was: the change counts only when the state read again shows it.
  if (ApplyPrimaryOutput(target) != Outcome::Applied) return DISP_CHANGE_FAILED;
  MarkStale();
  const OutputState* fresh = CurrentState();
  return fresh != nullptr && PrimaryDevice(*fresh) == int(target) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
}

namespace {

// Why ReadRequest refused the rotation, scale or depth asked.
std::string RequestReason(const DEVMODEA& request) {
  if ((request.dmFields & DM_BITSPERPEL) != 0 && request.dmBitsPerPel != BitsPerPixel) {
    return "shows " + std::to_string(BitsPerPixel) + " bits per pixel only, not " +
           std::to_string(request.dmBitsPerPel);
  }
  if ((request.dmFields & DM_DISPLAYORIENTATION) != 0 && request.dmDisplayOrientation > DMDO_270) {
    return "has no rotation " + std::to_string(request.dmDisplayOrientation);
  }
  std::int64_t scaleMilli = 0;
  ScaleAsked(request, scaleMilli);
  return "cannot be given scale " + std::to_string(scaleMilli) + "/1000: KWin keeps scales in 120ths from 1/120";
}

// One staged device's entry in the configuration: off, or on with its mode, place, transform
// and scale. A device that is on keeps what its record does not ask; one turned on needs a
// size and a place. Every check is made here, before anything is sent.
LONG PlanDevice(const OutputState& state, const StagedDevice& staged, std::size_t index, DeviceChange& change) {
  const OutputDevice& device = state.Devices[index];
  const DEVMODEA& request = staged.Mode.Mode;
  change = {index};
  if (TurnsOff(request)) {
    change.Enable = 0;
    return DISP_CHANGE_SUCCESSFUL;
  }
  DWORD orientation = DMDO_DEFAULT;
  std::int32_t scaleSteps = 0;
  if (const LONG refused = ReadRequest(device, request, orientation, scaleSteps); refused != DISP_CHANGE_SUCCESSFUL) {
    RefuseStagedDevice(staged.Name, RequestReason(request));
    return refused;
  }
  const Shape shape = ShapeOf(device, orientation, scaleSteps);
  const OutputMode* current = CurrentMode(device);
  const bool sizeAsked = (request.dmFields & (DM_PELSWIDTH | DM_PELSHEIGHT)) == (DM_PELSWIDTH | DM_PELSHEIGHT);
  if (!sizeAsked && current == nullptr) {
    RefuseStagedDevice(staged.Name, "is off and no size was asked to turn it on");
    return DISP_CHANGE_FAILED;
  }
  const Size shown = current != nullptr ? OrientedSize(*current, shape.Transform) : Size{};
  const DWORD width = (request.dmFields & DM_PELSWIDTH) != 0 ? request.dmPelsWidth : DWORD(shown.Width);
  const DWORD height = (request.dmFields & DM_PELSHEIGHT) != 0 ? request.dmPelsHeight : DWORD(shown.Height);
  // KWin's modes tell no interlacing: none of them is an interlaced one.
  const bool interlaced = (request.dmFields & DM_DISPLAYFLAGS) != 0 && (request.dmDisplayFlags & DM_INTERLACED) != 0;
  const std::int64_t keptMilliHz = current != nullptr ? current->RefreshMilliHz : KeptMilliHz(device);
  const int chosen = interlaced ? -1 : ModeOfSize(device, width, height, shape.Transform, request, keptMilliHz);
  if (chosen < 0) {
    RefuseStagedDevice(staged.Name, "has no mode " + AskedModeWords(width, height, request) + (interlaced ? " interlaced" : ""));
    return DISP_CHANGE_BADMODE;
  }
  if ((request.dmFields & DM_POSITION) == 0 && !device.Enabled) {
    RefuseStagedDevice(staged.Name, "is off and no place was asked to turn it on");
    return DISP_CHANGE_FAILED;
  }
  const std::int32_t x = (request.dmFields & DM_POSITION) != 0 ? request.dmPosition.x : device.X;
  const std::int32_t y = (request.dmFields & DM_POSITION) != 0 ? request.dmPosition.y : device.Y;
  const std::optional<LayoutRect> rect =
      LogicalRectAt(device.Modes[std::size_t(chosen)], shape.Transform, shape.Scale, x, y);
  // The whole device must lie within KWin's 32-bit logical space.
  if (!rect || std::int64_t(x) + rect->Width > INT32_MAX || std::int64_t(y) + rect->Height > INT32_MAX) {
    RefuseStagedDevice(staged.Name, "cannot be placed at " + std::to_string(x) + "," + std::to_string(y));
    return DISP_CHANGE_FAILED;
  }
  change.Enable = 1;
  change.Mode = chosen;
  change.Moves = true, change.X = x, change.Y = y;
  change.Transform = shape.Transform;
  change.ScaleSteps = shape.ScaleSteps;
  return DISP_CHANGE_SUCCESSFUL;
}

}  // namespace

LONG MakeDesk(const OutputState& state, const StagedDesk& desk, bool test) {
  std::vector<DeviceChange> changes;
  std::optional<std::size_t> primary;
  std::string primaryName;
  for (const StagedDevice& staged : desk) {
    const int found = staged.Name.empty() ? -1 : FindListedName(ListedNames(), staged.Name.c_str());
    if (found < 0) {
      RefuseStagedDevice(staged.Name, "is not connected");
      return DISP_CHANGE_BADPARAM;
    }
    DeviceChange change;
    if (const LONG refused = PlanDevice(state, staged, std::size_t(found), change); refused != DISP_CHANGE_SUCCESSFUL) {
      return refused;
    }
    if (staged.Primary) primary = std::size_t(found), primaryName = staged.Name;
    changes.push_back(change);
  }
  // What is on afterwards: what the desk turns on, and what it leaves on.
  const auto onAfter = [&](std::size_t device) {
    const auto entry = std::find_if(changes.begin(), changes.end(),
                                    [device](const DeviceChange& change) { return change.Device == device; });
    return entry != changes.end() ? entry->Enable == 1 : state.Devices[device].Enabled;
  };
  if (primary && !onAfter(*primary)) {
    RefuseStagedDevice(primaryName, "cannot be the primary display and off");
    return DISP_CHANGE_FAILED;
  }
  // KWin's output order: the primary staged first, then the devices the desk puts on in the
  // order staged (a profile stages them in the order it lists them, so its order comes back
  // whatever another client made of KWin's since), then the others on in the order they had.
  std::vector<std::size_t> order;
  const auto add = [&order](std::size_t device) {
    if (std::find(order.begin(), order.end(), device) == order.end()) order.push_back(device);
  };
  if (primary) add(*primary);
  for (const DeviceChange& change : changes) {
    if (change.Enable == 1) add(change.Device);
  }
  for (std::size_t device : EnabledOrder(state)) {
    if (onAfter(device)) add(device);
  }
  if (order.empty()) {
    WriteStdErr(ModuleName() + ": every display would be off: nothing changed.\r\n");
    return DISP_CHANGE_FAILED;
  }
  // Without set_priority (management version 3) KWin cannot be told the primary within the
  // configuration: no desk that names one is sent half-made.
  if (primary && state.ManagementVersion < 3) {
    WriteStdErr(ModuleName() +
                ": this KWin cannot set the primary display with the rest of a desk: nothing changed.\r\n");
    return DISP_CHANGE_FAILED;
  }
  // KWin has no test of a configuration: every check above is the test.
  if (test) return DISP_CHANGE_SUCCESSFUL;
  AddPriorities(state, order, changes);
  return ResultOf(ApplyChanges(changes));
}

}  // namespace kde
