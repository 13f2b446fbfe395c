// The display service over zwlr_output_manager_v1 (Linux product): heads and modes held as
// plain records kept current by the manager's events, the three display calls answered from
// them, a change sent as one configuration naming every head. Only the mapping between the
// protocol and the display records belongs here; the connection is wayland/'s.
#include "WlrootsDisplay.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../wayland/WaylandConnection.h"
#include "../desktop/DeviceRecord.h"
#include "../desktop/DeviceNames.h"
#include "../desktop/Layout.h"
#include "wlr-output-management-unstable-v1-client-protocol.h"

namespace wlroots {

namespace {

// The highest zwlr_output_manager_v1 version this service speaks.
constexpr std::uint32_t SupportedVersion = 2;
// The protocol tells no colour depth; every head is shown as 32 bits.
constexpr DWORD BitsPerPixel = 32;

struct Mode {
  zwlr_output_mode_v1* Proxy = nullptr;
  std::int32_t Width = 0;  // pixels, before the head's transform; 0: no size sent
  std::int32_t Height = 0;
  std::int32_t RefreshMhz = 0;  // 0: not sent (no fixed rate)
  bool Preferred = false;       // the compositor sent its preferred event
};

struct Head {
  zwlr_output_head_v1* Proxy = nullptr;
  std::string Name;
  std::string Description;
  bool Enabled = false;
  const Mode* CurrentMode = nullptr;  // one of Modes, or none
  std::int32_t X = 0;  // layout coordinates
  std::int32_t Y = 0;
  std::int32_t Transform = 0;  // wl_output.transform
  wl_fixed_t Scale = wl_fixed_from_int(1);
  std::vector<std::unique_ptr<Mode>> Modes;  // as advertised
  // What only a monitor's EDID gives: a physical size, a make, a serial number.
  std::int32_t WidthMm = 0;  // 0: none sent
  std::int32_t HeightMm = 0;
  std::string Make;
  std::string SerialNumber;
};

zwlr_output_manager_v1* Manager = nullptr;
// In the order the compositor announces them, which is the order wlr-randr (0.4) and swaymsg
// show: device n is their n-th output. Not the order of their names: headless sway 1.10
// announces HEADLESS-3, HEADLESS-2, HEADLESS-1.
std::vector<std::unique_ptr<Head>> Heads;
std::uint32_t Serial = 0;  // of the last done
bool DoneSeen = false;
// Whether the events since the last read may have changed the heads: after a change, the
// compositor's new state is read (one round trip) at the next query.
bool StateStale = true;
bool StateValid = false;
std::vector<std::string> ListedNames;

// --- zwlr_output_mode_v1 ---

Mode& ModeOf(void* data) { return *static_cast<Mode*>(data); }

void OnModeSize(void* data, zwlr_output_mode_v1*, std::int32_t width, std::int32_t height) {
  ModeOf(data).Width = width;
  ModeOf(data).Height = height;
}
void OnModeRefresh(void* data, zwlr_output_mode_v1*, std::int32_t refresh) { ModeOf(data).RefreshMhz = refresh; }
void OnModePreferred(void* data, zwlr_output_mode_v1*) { ModeOf(data).Preferred = true; }
void OnModeFinished(void* data, zwlr_output_mode_v1*) {
  for (const auto& head : Heads) {
    std::erase_if(head->Modes, [data, &head](const std::unique_ptr<Mode>& mode) {
      if (mode.get() != data) return false;
      if (head->CurrentMode == mode.get()) head->CurrentMode = nullptr;
      zwlr_output_mode_v1_destroy(mode->Proxy);
      return true;
    });
  }
}

const zwlr_output_mode_v1_listener ModeListener = {OnModeSize, OnModeRefresh, OnModePreferred, OnModeFinished};

// --- zwlr_output_head_v1 ---

Head& HeadOf(void* data) { return *static_cast<Head*>(data); }

void OnName(void* data, zwlr_output_head_v1*, const char* name) { HeadOf(data).Name = name; }
void OnDescription(void* data, zwlr_output_head_v1*, const char* text) { HeadOf(data).Description = text; }
void OnPhysicalSize(void* data, zwlr_output_head_v1*, std::int32_t widthMm, std::int32_t heightMm) {
  HeadOf(data).WidthMm = widthMm;
  HeadOf(data).HeightMm = heightMm;
}
void OnMode(void* data, zwlr_output_head_v1*, zwlr_output_mode_v1* proxy) {
  auto mode = std::make_unique<Mode>();
  mode->Proxy = proxy;
  zwlr_output_mode_v1_add_listener(proxy, &ModeListener, mode.get());
  HeadOf(data).Modes.push_back(std::move(mode));
}
void OnEnabled(void* data, zwlr_output_head_v1*, std::int32_t enabled) {
  HeadOf(data).Enabled = enabled != 0;
  if (enabled == 0) HeadOf(data).CurrentMode = nullptr;
}
void OnCurrentMode(void* data, zwlr_output_head_v1*, zwlr_output_mode_v1* proxy) {
  HeadOf(data).CurrentMode = proxy != nullptr ? static_cast<const Mode*>(zwlr_output_mode_v1_get_user_data(proxy)) : nullptr;
}
void OnPosition(void* data, zwlr_output_head_v1*, std::int32_t x, std::int32_t y) {
  HeadOf(data).X = x;
  HeadOf(data).Y = y;
}
void OnTransform(void* data, zwlr_output_head_v1*, std::int32_t transform) { HeadOf(data).Transform = transform; }
void OnScale(void* data, zwlr_output_head_v1*, wl_fixed_t scale) { HeadOf(data).Scale = scale; }
void OnHeadFinished(void* data, zwlr_output_head_v1*) {
  std::erase_if(Heads, [data](const std::unique_ptr<Head>& head) {
    if (head.get() != data) return false;
    for (const auto& mode : head->Modes) zwlr_output_mode_v1_destroy(mode->Proxy);
    zwlr_output_head_v1_destroy(head->Proxy);
    return true;
  });
}
void OnMake(void* data, zwlr_output_head_v1*, const char* make) { HeadOf(data).Make = make; }
void OnModel(void*, zwlr_output_head_v1*, const char*) {}
void OnSerialNumber(void* data, zwlr_output_head_v1*, const char* serial) { HeadOf(data).SerialNumber = serial; }

const zwlr_output_head_v1_listener HeadListener = {
    OnName, OnDescription, OnPhysicalSize, OnMode, OnEnabled, OnCurrentMode, OnPosition,
    OnTransform, OnScale, OnHeadFinished, OnMake, OnModel, OnSerialNumber};

// --- zwlr_output_manager_v1 ---

void OnHead(void*, zwlr_output_manager_v1*, zwlr_output_head_v1* proxy) {
  auto head = std::make_unique<Head>();
  head->Proxy = proxy;
  zwlr_output_head_v1_add_listener(proxy, &HeadListener, head.get());
  Heads.push_back(std::move(head));
}
void OnDone(void*, zwlr_output_manager_v1*, std::uint32_t serial) {
  Serial = serial;
  DoneSeen = true;
}
void OnManagerFinished(void*, zwlr_output_manager_v1*) { DoneSeen = false; }

const zwlr_output_manager_v1_listener ManagerListener = {OnHead, OnDone, OnManagerFinished};

// Binds the manager (first read: until its first done) or collects what it sent since (after a
// change: one round trip). False when the compositor is lost or the manager finished.
bool ReadState() {
  StateStale = false;
  bool read = false;
  if (Manager == nullptr) {
    const wayland::Global* global = wayland::FindGlobal("zwlr_output_manager_v1");
    if (global != nullptr) {
      Manager = static_cast<zwlr_output_manager_v1*>(
          wayland::Bind(*global, zwlr_output_manager_v1_interface, SupportedVersion));
    }
    read = Manager != nullptr && zwlr_output_manager_v1_add_listener(Manager, &ManagerListener, nullptr) == 0 &&
           wayland::DispatchUntil([] { return DoneSeen; });
  } else {
    read = wayland::RoundTrip() && DoneSeen;
  }
  std::vector<std::string> names;
  for (const auto& head : Heads) names.push_back(head->Name);
  ListedNames = ListedDeviceNames(names);
  StateValid = read;
  return read;
}

bool StateReadable() {
  if (StateStale) ReadState();
  return StateValid;
}

// --- sizes and records ---

struct Size {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

// The mode's size on the desktop (transforms 1, 3, 5, 7 turn it by 90 or 270 degrees); none
// when it has no size or one a record cannot hold.
std::optional<Size> ShownSize(const Mode& mode, std::int32_t transform) {
  if (mode.Width <= 0 || mode.Height <= 0) return std::nullopt;
  if ((transform & 1) != 0) return Size{mode.Height, mode.Width};
  return Size{mode.Width, mode.Height};
}

// A refresh in mHz to whole hertz, halves up; none when negative.
std::optional<DWORD> RefreshHz(std::int32_t refreshMhz) {
  if (refreshMhz < 0) return std::nullopt;
  return DWORD((std::int64_t(refreshMhz) + 500) / 1000);
}

// The modes a record can hold, in the order advertised: mode n of the listing.
std::vector<const Mode*> ListedModes(const Head& head) {
  std::vector<const Mode*> listed;
  for (const auto& mode : head.Modes) {
    if (ShownSize(*mode, head.Transform) && RefreshHz(mode->RefreshMhz)) listed.push_back(mode.get());
  }
  return listed;
}

// What only a monitor's EDID gives: a physical size, a make, a serial number. An output that
// sends none of them (headless, nested, virtual) is no monitor.
bool NamesNoMonitor(const Head& head) {
  return head.WidthMm == 0 && head.HeightMm == 0 && head.Make.empty() && head.SerialNumber.empty();
}

// An output with no modes of its own (headless, nested, virtual) is shown by wlroots with one
// mode, its current size, never preferred; it takes any size as a custom mode. Turned off, it
// shows no mode at all (sway 1.10, labwc 0.8): its size went with the custom mode. A monitor
// is never driven at a size it did not offer, even when its one mode is not marked preferred.
bool TakesAnySize(const Head& head) {
  if (!NamesNoMonitor(head)) return false;
  const bool oneVirtualMode = head.Modes.size() == 1 && !head.Modes[0]->Preferred;
  if (!head.Enabled) return head.Modes.empty() || oneVirtualMode;
  return oneVirtualMode && head.CurrentMode == head.Modes[0].get();
}

// The head's current mode when it is on and the mode fits a record.
const Mode* ShownCurrentMode(const Head& head) {
  const Mode* mode = head.CurrentMode;
  if (!head.Enabled || mode == nullptr || !ShownSize(*mode, head.Transform) || !RefreshHz(mode->RefreshMhz)) {
    return nullptr;
  }
  return mode;
}

// The primary display as Windows defines it: the head whose corner is the desktop's origin.
int PrimaryIndex() {
  for (std::size_t i = 0; i < Heads.size(); ++i) {
    if (Heads[i]->Enabled && Heads[i]->X == 0 && Heads[i]->Y == 0) return int(i);
  }
  return -1;
}

// The head a call names, by its place in Heads: empty or absent means the primary display; -1
// when none.
int FindHeadIndex(LPCSTR deviceName) {
  return deviceName == nullptr || deviceName[0] == '\0' ? PrimaryIndex() : FindListedName(ListedNames, deviceName);
}

// --- rotation and scale ---

// The wl_output.transform that shows the picture as each DMDO_* value does, in DMDO_* order.
// DMDO_* turn the picture clockwise; the protocol's transforms turn it counter-clockwise
// ("90: 90 degrees counter-clockwise", applied to what is presented on the output), so the
// picture turned a quarter clockwise is transform 270, and a quarter counter-clockwise 90.
constexpr std::int32_t TransformOfOrientation[] = {WL_OUTPUT_TRANSFORM_NORMAL, WL_OUTPUT_TRANSFORM_270,
                                                   WL_OUTPUT_TRANSFORM_180, WL_OUTPUT_TRANSFORM_90};
constexpr DWORD OrientationCount = sizeof TransformOfOrientation / sizeof TransformOfOrientation[0];

// The DMDO_* a transform shows; a flipped one (a mirror image, which DMDO_* cannot say) by its turn.
DWORD OrientationOf(std::int32_t transform) {
  for (DWORD orientation = 0; orientation < OrientationCount; ++orientation) {
    if (TransformOfOrientation[orientation] == (transform & 3)) return orientation;
  }
  return DMDO_DEFAULT;
}

// The transform that shows the orientation on a head now at transform: its flip kept.
std::int32_t TransformFor(DWORD orientation, std::int32_t transform) {
  return (transform & WL_OUTPUT_TRANSFORM_FLIPPED) | TransformOfOrientation[orientation];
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

// The scales a head's wl_fixed scale (256ths) can stand for in the compositor, which holds a
// float: the nearest 120th, as a decimal from its configuration file gives it (1.2 is sent as
// 1.19921875) and as sway 1.10 rounds a scale it is sent, and the sent value itself, as labwc
// and older sway keep one a client set through this protocol. The nearest 120th first.
std::vector<float> PossibleScales(wl_fixed_t sent) {
  const double exact = wl_fixed_to_double(sent);
  // wl_fixed holds less than 2^23, so the count of 120ths fits; rounded halves up.
  const double hundredTwentieths = exact > 0 ? double(std::int64_t(exact * 120 + 0.5)) : 0;
  const double off = hundredTwentieths / 120 - exact;
  std::vector<float> scales;
  if (hundredTwentieths >= 1 && off <= 1.0 / 512 && off >= -1.0 / 512) scales.push_back(float(hundredTwentieths / 120));
  if (scales.empty() || scales.front() != float(exact)) scales.push_back(float(exact));
  return scales;
}

// The extent in layout coordinates of a mode at a place, transform and scale, as wlroots
// computes it: the mode's size on the desktop divided by the scale in float, cut to whole units.
std::optional<LayoutRect> LayoutOf(std::int32_t x, std::int32_t y, const Mode& mode, std::int32_t transform,
                                   float scale) {
  const std::optional<Size> size = ShownSize(mode, transform);
  if (!size || !(scale > 0)) return std::nullopt;
  const float width = float(size->Width) / scale;
  const float height = float(size->Height) / scale;
  if (!(width >= 1 && width < 2147483648.0f && height >= 1 && height < 2147483648.0f)) return std::nullopt;
  return LayoutRect{x, y, std::int32_t(width), std::int32_t(height)};
}

// Which of the possible scales the compositor holds for the head: the one under which its
// right or bottom edge meets another head's left or top edge, as in a layout the compositor
// made or one a client laid edge to edge; the nearest 120th when none shows it.
float ScaleOf(const Head& head) {
  const std::vector<float> scales = PossibleScales(head.Scale);
  const Mode* mode = ShownCurrentMode(head);
  for (float scale : scales) {
    const std::optional<LayoutRect> rect =
        mode != nullptr ? LayoutOf(head.X, head.Y, *mode, head.Transform, scale) : std::nullopt;
    if (!rect) continue;
    for (const auto& other : Heads) {
      if (other.get() == &head || !other->Enabled) continue;
      if (std::int64_t(rect->X) + rect->Width == other->X || std::int64_t(rect->Y) + rect->Height == other->Y) {
        return scale;
      }
    }
  }
  return scales.front();
}

// Where a head that is on lies now, in layout coordinates; none when its extent is not known.
std::optional<LayoutRect> CurrentRect(const Head& head) {
  const Mode* mode = ShownCurrentMode(head);
  return mode != nullptr ? LayoutOf(head.X, head.Y, *mode, head.Transform, ScaleOf(head)) : std::nullopt;
}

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
  // A scale of 0 or less, or past what the field holds, as a hostile compositor may send: none shown.
  const double scaleMilli = double(ScaleOf(head)) * 1000 + 0.5;
  placement.ScaleMilli = scaleMilli >= 1 && scaleMilli < 4294967295.0 ? DWORD(scaleMilli) : 0;
  if (const std::optional<LayoutRect> rect = CurrentRect(head)) {
    placement.LogicalWidth = DWORD(rect->Width);
    placement.LogicalHeight = DWORD(rect->Height);
  }
  return placement;
}

// --- changes ---

// What one configuration asks of one head.
struct HeadPlan {
  bool Enabled = false;
  // One of the head's modes (with its proxy) or a custom mode (none, for a head that takes any
  // size); empty: the current mode.
  std::optional<Mode> NewMode;
  std::int32_t X = 0;  // layout coordinates
  std::int32_t Y = 0;
  std::int32_t Transform = 0;  // wl_output.transform
  // Sent only when a scale is asked: the compositor keeps its own, which the wl_fixed it sent
  // only approximates (sending that back would change 1.2 into 1.19921875 and every logical
  // size with it).
  std::optional<wl_fixed_t> Scale;
};

// Every head's, in Heads' order.
using Plan = std::vector<HeadPlan>;

// Every head as it is.
Plan PlanAsItIs() {
  Plan plan;
  for (const auto& head : Heads) plan.push_back({head->Enabled, std::nullopt, head->X, head->Y, head->Transform, {}});
  return plan;
}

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

enum class Outcome { Succeeded, Failed, Cancelled };

// Applies the plan, or with test only asks whether the compositor would take it: one
// configuration naming every head.
Outcome Send(const Plan& plan, bool test) {
  zwlr_output_configuration_v1* configuration = zwlr_output_manager_v1_create_configuration(Manager, Serial);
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

// The mode a head takes for the size asked on the desktop under the transform: its own mode
// of that size; else, for a head that takes any size, that size as a custom mode (no proxy),
// at the rate asked or the one kept (0 for a head that is off with no mode: the compositor's
// choice). A monitor is never driven at a size it did not offer. None when neither.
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

// The rotation and scale a change asks of a head: its transform (its own kept when none is
// asked) and the scale to send (none when none is asked). DISP_CHANGE_SUCCESSFUL, else why not.
LONG TurnAndScaleAsked(const Head& head, const DEVMODEA& request, std::int32_t& transform,
                       std::optional<wl_fixed_t>& scale) {
  if ((request.dmFields & DM_BITSPERPEL) != 0 && request.dmBitsPerPel != BitsPerPixel) return DISP_CHANGE_BADMODE;
  const DWORD orientation = OrientationAsked(request, OrientationOf(head.Transform));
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

// The plan for a head that is on to take a new size, rotation or scale, or the reason there
// is none. Heads at the same place and size (a mirror group) change together: each takes its
// mode of that size, the rotation and the scale, or none does.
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

// The plan that turns a head off, the heads beyond it closing the gap, or the reason there is
// none. The primary holds the desktop's origin and the last head on is the desktop: neither
// goes off.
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

// The plan that turns a head that is off on: the size asked (as the desktop shows it, under
// the rotation asked or the head's own), at the place asked, the scale asked or the
// compositor's own; the others stay. Without a size and a place the change is no turning on.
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

// The plan that moves every head that is on by one offset, bringing this one to (0,0).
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
  // A named device would ask for the monitors behind it; a head is one already.
  if (device != nullptr || record == nullptr || !StateReadable() || deviceNumber >= Heads.size()) return 0;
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
  // A head that is off lists its modes still (as it last showed them), to be turned on in one.
  const std::vector<const Mode*> listed = ListedModes(head);
  if (modeNumber >= listed.size()) return 0;
  FillMode(*mode, *listed[modeNumber], head, head.Transform);
  return 1;
}

LONG ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND, DWORD flags, LPVOID) {
  LONG refusal = DISP_CHANGE_FAILED;
  std::optional<Outcome> outcome = Attempt(deviceName, mode, flags, refusal);
  if (outcome == Outcome::Cancelled) {
    // The compositor's state moved on before it took the configuration: its new state has
    // come with it; build the change again on that and ask once more.
    StateStale = true;
    outcome = Attempt(deviceName, mode, flags, refusal);
  }
  if (!outcome) return refusal;
  // Whatever the compositor now holds is read at the next query; a test changed nothing.
  if ((flags & CDS_TEST) == 0) StateStale = true;
  return *outcome == Outcome::Succeeded ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
}

}  // namespace wlroots
