// The wlroots display service's whole desk (Linux product): every staged device's place as
// the caller gave it (a profile loaded, several devices made at once), checked head by head
// and planned as one configuration. No layout rule: the places are the caller's.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "../Console.h"
#include "../ShownText.h"
#include "../desktop/DeviceNames.h"
#include "../desktop/DeviceRecord.h"
#include "../desktop/StagedRefusal.h"
#include "WlrootsDesk.h"

namespace wlroots {

namespace {

// Why the rotation, scale or depth asked cannot be shown (TurnAndScaleAsked refused it).
std::string TurnAndScaleReason(const DEVMODEA& request) {
  if ((request.dmFields & DM_BITSPERPEL) != 0 && request.dmBitsPerPel != BitsPerPixel) {
    return "shows " + std::to_string(BitsPerPixel) + " bits per pixel only, not " + std::to_string(request.dmBitsPerPel);
  }
  if ((request.dmFields & DM_DISPLAYORIENTATION) != 0 && request.dmDisplayOrientation >= OrientationCount) {
    return "has no rotation " + std::to_string(request.dmDisplayOrientation);
  }
  std::int64_t scaleMilli = 0;
  ScaleAsked(request, scaleMilli);
  return "cannot be given scale " + std::to_string(scaleMilli) + "/1000: no 256th the protocol carries is it";
}

// One staged device's place on the plan. A device turned on needs a size and a place; one
// that is on keeps what its record does not ask.
LONG PlanDevice(const StagedDevice& device, std::size_t index, Plan& plan) {
  const Head& head = *Heads[index];
  const DEVMODEA& request = device.Mode.Mode;
  if (TurnsOff(request)) {
    plan[index].Enabled = false;
    return DISP_CHANGE_SUCCESSFUL;
  }
  std::int32_t transform = head.Transform;
  std::optional<wl_fixed_t> scale;
  if (const LONG refusal = TurnAndScaleAsked(head, request, transform, scale); refusal != DISP_CHANGE_SUCCESSFUL) {
    RefuseStagedDevice(device.Name, TurnAndScaleReason(request));
    return refusal;
  }
  const Mode* current = ShownCurrentMode(head);
  const std::optional<Size> shown = current != nullptr ? ShownSize(*current, transform) : std::nullopt;
  const bool sizeAsked = (request.dmFields & (DM_PELSWIDTH | DM_PELSHEIGHT)) == (DM_PELSWIDTH | DM_PELSHEIGHT);
  if (!sizeAsked && !shown) {
    RefuseStagedDevice(device.Name, "is off and no size was asked to turn it on");
    return DISP_CHANGE_FAILED;
  }
  const DWORD width = (request.dmFields & DM_PELSWIDTH) != 0 ? request.dmPelsWidth : DWORD(shown->Width);
  const DWORD height = (request.dmFields & DM_PELSHEIGHT) != 0 ? request.dmPelsHeight : DWORD(shown->Height);
  const bool interlaced = (request.dmFields & DM_DISPLAYFLAGS) != 0 && (request.dmDisplayFlags & DM_INTERLACED) != 0;
  const std::optional<Mode> mode = interlaced ? std::nullopt : ModeFor(head, width, height, request, transform);
  if (!mode) {
    RefuseStagedDevice(device.Name, "has no mode " + AskedModeWords(width, height, request) + (interlaced ? " interlaced" : ""));
    return DISP_CHANGE_BADMODE;
  }
  if ((request.dmFields & DM_POSITION) == 0 && !head.Enabled) {
    RefuseStagedDevice(device.Name, "is off and no place was asked to turn it on");
    return DISP_CHANGE_FAILED;
  }
  const std::int32_t x = (request.dmFields & DM_POSITION) != 0 ? request.dmPosition.x : head.X;
  const std::int32_t y = (request.dmFields & DM_POSITION) != 0 ? request.dmPosition.y : head.Y;
  // The extent in layout coordinates: at the scale asked, else the one the head keeps.
  const float layoutScale = scale ? PossibleScales(*scale).front()
                                  : (head.Enabled ? ScaleOf(head) : PossibleScales(head.Scale).front());
  const std::optional<LayoutRect> rect = LayoutOf(x, y, *mode, transform, layoutScale);
  constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
  if (!rect || std::int64_t(rect->X) + rect->Width > high || std::int64_t(rect->Y) + rect->Height > high) {
    RefuseStagedDevice(device.Name, "cannot be placed at " + std::to_string(x) + "," + std::to_string(y));
    return DISP_CHANGE_FAILED;
  }
  plan[index] = {true, mode, x, y, transform, scale};
  return DISP_CHANGE_SUCCESSFUL;
}

}  // namespace

LONG PlanDesk(const StagedDesk& desk, Plan& plan) {
  plan = PlanAsItIs();
  std::optional<std::size_t> primary;
  std::string primaryName;
  for (const StagedDevice& device : desk) {
    const int found = FindListedName(ListedNames, device.Name.c_str());
    if (found < 0) {
      RefuseStagedDevice(device.Name, "is not connected");
      return DISP_CHANGE_BADPARAM;
    }
    if (const LONG refusal = PlanDevice(device, std::size_t(found), plan); refusal != DISP_CHANGE_SUCCESSFUL) {
      return refusal;
    }
    if (device.Primary) {
      primary = std::size_t(found);
      primaryName = device.Name;
    }
  }
  bool anyOn = false;
  for (const HeadPlan& head : plan) anyOn = anyOn || head.Enabled;
  if (!anyOn) {
    WriteStdErr(ModuleName() + ": every display would be off: nothing changed.\r\n");
    return DISP_CHANGE_FAILED;
  }
  if (!primary) return DISP_CHANGE_SUCCESSFUL;
  if (!plan[*primary].Enabled) {
    RefuseStagedDevice(primaryName, "cannot be the primary display and off");
    return DISP_CHANGE_FAILED;
  }
  // The protocol has no primary: it is the head at the desktop's origin. Places that put it
  // elsewhere move as one, by the offset that brings it there, as /P moves them.
  const std::int64_t dx = -std::int64_t(plan[*primary].X);
  const std::int64_t dy = -std::int64_t(plan[*primary].Y);
  for (HeadPlan& head : plan) {
    if (!head.Enabled) continue;
    const std::int64_t x = head.X + dx;
    const std::int64_t y = head.Y + dy;
    if (x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max() ||
        y < std::numeric_limits<std::int32_t>::min() || y > std::numeric_limits<std::int32_t>::max()) {
      WriteStdErr(ModuleName() + ": the primary display cannot be brought to the origin: nothing changed.\r\n");
      return DISP_CHANGE_FAILED;
    }
    head.X = std::int32_t(x);
    head.Y = std::int32_t(y);
  }
  return DISP_CHANGE_SUCCESSFUL;
}

}  // namespace wlroots
