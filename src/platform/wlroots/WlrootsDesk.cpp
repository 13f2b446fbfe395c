// The wlroots display service's changes (Linux product): a new desk planned from the heads'
// records by the shared layout rule, and sent to the compositor as one configuration that
// names every head. Only the protocol's knowledge belongs here; the connection is wayland/'s.
#include "WlrootsDesk.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "../desktop/DeviceRecord.h"
#include "../desktop/Layout.h"
#include "../wayland/WaylandConnection.h"

namespace wlroots {

namespace {

// The order the heads are named in: the heads that are on from left to right (top to bottom
// where they start at the same x), then those that are off. wlroots hands a configuration's
// heads to the compositor in the reverse of the order they were named, and labwc takes them
// one by one, leaving a head whose place it finds as asked to its own automatic layout, which
// lays such heads out again, right of the others, when a later head is placed or removed. In
// this order labwc takes the heads turned off first, then places each head from the right:
// a head it moved to make room is one it compares with its place later, and puts back.
std::vector<std::size_t> NamingOrder(const Plan& plan) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < Heads.size(); ++i) {
    if (plan[i].Enabled) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&plan](std::size_t left, std::size_t right) {
    return std::pair(plan[left].X, plan[left].Y) < std::pair(plan[right].X, plan[right].Y);
  });
  for (std::size_t i = 0; i < Heads.size(); ++i) {
    if (!plan[i].Enabled) order.push_back(i);
  }
  return order;
}

// A scale in 1/1000 as the wl_fixed the protocol carries (256ths): the nearest 256th, halves
// up, so 1.5 is sent exactly and 1.2 as 307/256 = 1.19921875. None when that is 0 or past the
// type.
std::optional<wl_fixed_t> FixedScale(std::int64_t scaleMilli) {
  if (scaleMilli <= 0 || scaleMilli > std::numeric_limits<std::int32_t>::max() / 256) return std::nullopt;
  const std::int64_t fixed = (scaleMilli * 256 + 500) / 1000;
  if (fixed < 1) return std::nullopt;
  return wl_fixed_t(fixed);
}

// The refresh a change aims at when it asks none: the current mode's; for a head that is off,
// the preferred mode's (a monitor's own rate), else 0.
std::int32_t KeptRefreshMhz(const Head& head) {
  if (head.Enabled) return head.CurrentMode != nullptr ? head.CurrentMode->RefreshMhz : 0;
  for (const auto& mode : head.Modes) {
    if (mode->Preferred) return mode->RefreshMhz;
  }
  return 0;
}

// The head's mode of that size on the desktop under the transform. wlroots has no interlaced
// modes: of that size, the refresh nearest the one kept; a rate asked for is one the mode
// rounds to (or an exact one, to the nearest 0.01 Hz), the mode nearest the asked number among
// them. Null when it has none.
const Mode* ModeOfSize(const Head& head, DWORD width, DWORD height, const DEVMODEA& request,
                       std::int32_t transform) {
  const bool rateAsked = (request.dmFields & DM_DISPLAYFREQUENCY) != 0;
  const std::int64_t wantedMhz = AimedMilliHz(request, KeptRefreshMhz(head));
  const Mode* chosen = nullptr;
  const auto distance = [wantedMhz](const Mode* mode) {
    const std::int64_t difference = std::int64_t(mode->RefreshMhz) - wantedMhz;
    return difference < 0 ? -difference : difference;
  };
  for (const Mode* mode : ListedModes(head)) {
    const Size size = *ShownSize(*mode, transform);
    if (DWORD(size.Width) != width || DWORD(size.Height) != height) continue;
    if (rateAsked && !RateMatches(request, mode->RefreshMhz)) continue;
    if (chosen == nullptr || distance(mode) < distance(chosen)) chosen = mode;
  }
  return chosen;
}

}  // namespace

std::optional<Mode> ModeFor(const Head& head, DWORD width, DWORD height, const DEVMODEA& request,
                            std::int32_t transform) {
  if (const Mode* own = ModeOfSize(head, width, height, request, transform)) return *own;
  if (!TakesAnySize(head)) return std::nullopt;
  const bool rateAsked = (request.dmFields & DM_DISPLAYFREQUENCY) != 0;
  const std::int64_t wantedMhz = AimedMilliHz(request, KeptRefreshMhz(head));
  constexpr DWORD largest = DWORD(std::numeric_limits<std::int32_t>::max());
  if (width == 0 || height == 0 || width > largest || height > largest || (rateAsked && wantedMhz > largest)) {
    return std::nullopt;
  }
  const bool turned = (transform & 1) != 0;
  return Mode{nullptr, std::int32_t(turned ? height : width), std::int32_t(turned ? width : height),
              rateAsked ? std::int32_t(wantedMhz) : KeptRefreshMhz(head), false};
}

LONG TurnAndScaleAsked(const Head& head, const DEVMODEA& request, std::int32_t& transform,
                       std::optional<wl_fixed_t>& scale) {
  if ((request.dmFields & DM_BITSPERPEL) != 0 && request.dmBitsPerPel != BitsPerPixel) return DISP_CHANGE_BADMODE;
  const DWORD orientation = OrientationAsked(request, OrientationOf(ShownTransform(head)));
  if (orientation >= OrientationCount) return DISP_CHANGE_BADPARAM;
  transform = TransformFor(orientation, head.Transform);
  std::int64_t scaleMilli = 0;
  scale.reset();
  if (ScaleAsked(request, scaleMilli)) {
    scale = FixedScale(scaleMilli);
    if (!scale) return DISP_CHANGE_BADMODE;
  }
  return DISP_CHANGE_SUCCESSFUL;
}

namespace {

// The heads that are on, as the layout rule takes them: their extents in layout coordinates.
struct Desk {
  std::vector<LayoutRect> Rects;
  std::vector<std::size_t> HeadIndex;  // Heads' index of each rect
  std::optional<std::size_t> Changed;  // the rect of the head a change names
  std::optional<std::size_t> Anchor;   // the primary's rect
};

// The desk as it is now, the head at index the one a change names; false when a head that is
// on has no known extent (no layout can then be stated).
bool ReadDesk(std::size_t index, Desk& desk) {
  const int primary = PrimaryIndex();
  for (std::size_t i = 0; i < Heads.size(); ++i) {
    if (!Heads[i]->Enabled) continue;
    const std::optional<LayoutRect> rect = CurrentRect(*Heads[i]);
    if (!rect) return false;
    if (i == index) desk.Changed = desk.Rects.size();
    if (int(i) == primary) desk.Anchor = desk.Rects.size();
    desk.Rects.push_back(*rect);
    desk.HeadIndex.push_back(i);
  }
  return true;
}

// Puts every head that is on where the layout says.
void PlaceAll(const Desk& desk, const std::vector<LayoutRect>& layout, Plan& plan) {
  for (std::size_t r = 0; r < layout.size(); ++r) {
    plan[desk.HeadIndex[r]].X = layout[r].X;
    plan[desk.HeadIndex[r]].Y = layout[r].Y;
  }
}

}  // namespace

Plan PlanAsItIs() {
  Plan plan;
  for (const auto& head : Heads) plan.push_back({head->Enabled, std::nullopt, head->X, head->Y, head->Transform, {}});
  return plan;
}

LONG PlanMode(std::size_t index, const DEVMODEA& request, Plan& plan) {
  const Head& head = *Heads[index];
  const Mode* current = ShownCurrentMode(head);
  if (current == nullptr) return DISP_CHANGE_FAILED;
  std::int32_t transform = head.Transform;
  std::optional<wl_fixed_t> scale;
  if (const LONG refusal = TurnAndScaleAsked(head, request, transform, scale); refusal != DISP_CHANGE_SUCCESSFUL) {
    return refusal;
  }
  // Without a size the mode is kept, as the new transform shows it.
  const Size shown = *ShownSize(*current, transform);
  const DWORD width = (request.dmFields & DM_PELSWIDTH) != 0 ? request.dmPelsWidth : DWORD(shown.Width);
  const DWORD height = (request.dmFields & DM_PELSHEIGHT) != 0 ? request.dmPelsHeight : DWORD(shown.Height);
  if (!ModeFor(head, width, height, request, transform)) return DISP_CHANGE_BADMODE;

  // Every head that is on must have a known extent, or the new layout cannot be stated.
  Desk desk;
  if (!ReadDesk(index, desk)) return DISP_CHANGE_FAILED;
  std::optional<LayoutRect> resized;
  for (std::size_t member : MirrorGroup(desk.Rects, *desk.Changed)) {
    const std::size_t mirrorIndex = desk.HeadIndex[member];
    const Head& mirror = *Heads[mirrorIndex];
    const std::int32_t mirrorTransform = TransformFor(OrientationOf(transform), mirror.Transform);
    const std::optional<Mode> mode = ModeFor(mirror, width, height, request, mirrorTransform);
    if (!mode) return DISP_CHANGE_BADMODE;
    const float mirrorScale = scale ? PossibleScales(*scale).front() : ScaleOf(mirror);
    const std::optional<LayoutRect> rect = LayoutOf(mirror.X, mirror.Y, *mode, mirrorTransform, mirrorScale);
    if (!rect) return DISP_CHANGE_FAILED;
    // At different scales the members would part: no mode of theirs keeps the group whole.
    if (resized && (resized->Width != rect->Width || resized->Height != rect->Height)) return DISP_CHANGE_BADMODE;
    resized = rect;
    plan[mirrorIndex].NewMode = *mode;
    plan[mirrorIndex].Transform = mirrorTransform;
    plan[mirrorIndex].Scale = scale;
  }
  // The primary (the head at the origin) stays there; without one the changed head keeps its corner.
  const auto layout =
      ResizeInLayout(desk.Rects, *desk.Changed, resized->Width, resized->Height, desk.Anchor.value_or(*desk.Changed));
  if (!layout) return DISP_CHANGE_FAILED;
  PlaceAll(desk, *layout, plan);
  return DISP_CHANGE_SUCCESSFUL;
}

LONG PlanOff(std::size_t index, Plan& plan) {
  if (!Heads[index]->Enabled) return DISP_CHANGE_FAILED;
  Desk desk;
  if (!ReadDesk(index, desk) || desk.Rects.size() < 2 || desk.Anchor == desk.Changed) return DISP_CHANGE_FAILED;
  // No head at the origin: the first other head keeps its place.
  const std::size_t anchor = desk.Anchor.value_or(*desk.Changed == 0 ? 1 : 0);
  const auto layout = RemoveFromLayout(desk.Rects, *desk.Changed, anchor);
  if (!layout) return DISP_CHANGE_FAILED;
  PlaceAll(desk, *layout, plan);
  plan[index].Enabled = false;
  return DISP_CHANGE_SUCCESSFUL;
}

LONG PlanOn(std::size_t index, const DEVMODEA& request, Plan& plan) {
  const Head& head = *Heads[index];
  constexpr DWORD needed = DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT;
  if ((request.dmFields & needed) != needed) return DISP_CHANGE_FAILED;
  std::int32_t transform = head.Transform;
  std::optional<wl_fixed_t> scale;
  if (const LONG refusal = TurnAndScaleAsked(head, request, transform, scale); refusal != DISP_CHANGE_SUCCESSFUL) {
    return refusal;
  }
  const std::optional<Mode> mode = ModeFor(head, request.dmPelsWidth, request.dmPelsHeight, request, transform);
  if (!mode) return DISP_CHANGE_BADMODE;
  const float headScale = scale ? PossibleScales(*scale).front() : PossibleScales(head.Scale).front();
  if (!LayoutOf(request.dmPosition.x, request.dmPosition.y, *mode, transform, headScale)) return DISP_CHANGE_FAILED;
  plan[index] = {true, *mode, request.dmPosition.x, request.dmPosition.y, transform, scale};
  return DISP_CHANGE_SUCCESSFUL;
}

LONG PlanPrimary(std::size_t index, Plan& plan) {
  const Head& head = *Heads[index];
  if (!head.Enabled) return DISP_CHANGE_FAILED;
  const std::int64_t dx = -std::int64_t(head.X);
  const std::int64_t dy = -std::int64_t(head.Y);
  for (std::size_t i = 0; i < Heads.size(); ++i) {
    const Head& other = *Heads[i];
    if (!other.Enabled) continue;
    const std::int64_t x = other.X + dx;
    const std::int64_t y = other.Y + dy;
    const std::optional<LayoutRect> rect = CurrentRect(other);
    const std::int64_t right = x + (rect ? rect->Width : 0);
    const std::int64_t bottom = y + (rect ? rect->Height : 0);
    constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    if (x < low || y < low || right > high || bottom > high) return DISP_CHANGE_FAILED;
    plan[i].X = std::int32_t(x);
    plan[i].Y = std::int32_t(y);
  }
  // The primary is the first head at the origin: a head that shares its place with one
  // before it (a mirror group) cannot become it, and asking would change nothing.
  for (std::size_t i = 0; i < Heads.size(); ++i) {
    if (plan[i].Enabled && plan[i].X == 0 && plan[i].Y == 0) {
      if (i != index) return DISP_CHANGE_FAILED;
      break;
    }
  }
  return DISP_CHANGE_SUCCESSFUL;
}

Outcome Send(const Plan& plan, bool test) {
  zwlr_output_configuration_v1* configuration = NewConfiguration();
  std::optional<Outcome> outcome;
  static const zwlr_output_configuration_v1_listener listener = {
      [](void* data, zwlr_output_configuration_v1*) { *static_cast<std::optional<Outcome>*>(data) = Outcome::Succeeded; },
      [](void* data, zwlr_output_configuration_v1*) { *static_cast<std::optional<Outcome>*>(data) = Outcome::Failed; },
      [](void* data, zwlr_output_configuration_v1*) { *static_cast<std::optional<Outcome>*>(data) = Outcome::Cancelled; }};
  zwlr_output_configuration_v1_add_listener(configuration, &listener, &outcome);
  std::vector<zwlr_output_configuration_head_v1*> configured;
  for (std::size_t i : NamingOrder(plan)) {
    const Head& head = *Heads[i];
    const HeadPlan& asked = plan[i];
    if (!asked.Enabled) {
      zwlr_output_configuration_v1_disable_head(configuration, head.Proxy);
      continue;
    }
    zwlr_output_configuration_head_v1* entry = zwlr_output_configuration_v1_enable_head(configuration, head.Proxy);
    configured.push_back(entry);
    const Mode* mode = asked.NewMode ? &*asked.NewMode : head.CurrentMode;
    if (mode != nullptr && mode->Proxy == nullptr) {
      zwlr_output_configuration_head_v1_set_custom_mode(entry, mode->Width, mode->Height, mode->RefreshMhz);
    } else if (mode != nullptr) {
      zwlr_output_configuration_head_v1_set_mode(entry, mode->Proxy);
    }
    zwlr_output_configuration_head_v1_set_position(entry, asked.X, asked.Y);
    zwlr_output_configuration_head_v1_set_transform(entry, asked.Transform);
    if (asked.Scale) zwlr_output_configuration_head_v1_set_scale(entry, *asked.Scale);
  }
  if (test) {
    zwlr_output_configuration_v1_test(configuration);
  } else {
    zwlr_output_configuration_v1_apply(configuration);
  }
  const bool answered = wayland::DispatchUntil([&] { return outcome.has_value(); });
  for (zwlr_output_configuration_head_v1* entry : configured) zwlr_output_configuration_head_v1_destroy(entry);
  zwlr_output_configuration_v1_destroy(configuration);
  return answered ? *outcome : Outcome::Failed;
}

}  // namespace wlroots
