// The wlroots display service's reading (Linux product): the zwlr_output_manager_v1 bound,
// its heads and modes held as plain records kept current by its events, and what they show on
// the desktop. Only the protocol's knowledge belongs here; the connection is wayland/'s.
#include "WlrootsHeads.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../desktop/DeviceNames.h"
#include "../wayland/WaylandConnection.h"

namespace wlroots {

std::vector<std::unique_ptr<Head>> Heads;
std::vector<std::string> ListedNames;

namespace {

// The highest zwlr_output_manager_v1 version this service speaks.
constexpr std::uint32_t SupportedVersion = 2;

zwlr_output_manager_v1* Manager = nullptr;
std::uint32_t Serial = 0;  // of the last done
bool DoneSeen = false;
// Whether the events since the last read may have changed the heads: after a change, the
// compositor's new state is read (one round trip) at the next query.
bool StateStale = true;
bool StateValid = false;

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
void OnModel(void* data, zwlr_output_head_v1*, const char* model) { HeadOf(data).Model = model; }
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

// What only a monitor's EDID gives: a physical size, a make, a serial number. An output that
// sends none of them (headless, nested, virtual) is no monitor.
bool NamesNoMonitor(const Head& head) {
  return head.WidthMm == 0 && head.HeightMm == 0 && head.Make.empty() && head.SerialNumber.empty();
}

}  // namespace

bool StateReadable() {
  if (StateStale) ReadState();
  return StateValid;
}

void MarkStateStale() { StateStale = true; }

zwlr_output_configuration_v1* NewConfiguration() {
  return zwlr_output_manager_v1_create_configuration(Manager, Serial);
}

// --- what a head shows ---

std::optional<Size> ShownSize(const Mode& mode, std::int32_t transform) {
  if (mode.Width <= 0 || mode.Height <= 0) return std::nullopt;
  if ((transform & 1) != 0) return Size{mode.Height, mode.Width};
  return Size{mode.Width, mode.Height};
}

std::optional<DWORD> RefreshHz(std::int32_t refreshMhz) {
  if (refreshMhz < 0) return std::nullopt;
  return DWORD((std::int64_t(refreshMhz) + 500) / 1000);
}

std::vector<const Mode*> ListedModes(const Head& head) {
  std::vector<const Mode*> listed;
  for (const auto& mode : head.Modes) {
    if (ShownSize(*mode, head.Transform) && RefreshHz(mode->RefreshMhz)) listed.push_back(mode.get());
  }
  return listed;
}

bool TakesAnySize(const Head& head) {
  if (!NamesNoMonitor(head)) return false;
  const bool oneVirtualMode = head.Modes.size() == 1 && !head.Modes[0]->Preferred;
  if (!head.Enabled) return head.Modes.empty() || oneVirtualMode;
  return oneVirtualMode && head.CurrentMode == head.Modes[0].get();
}

const Mode* ShownCurrentMode(const Head& head) {
  const Mode* mode = head.CurrentMode;
  if (!head.Enabled || mode == nullptr || !ShownSize(*mode, head.Transform) || !RefreshHz(mode->RefreshMhz)) {
    return nullptr;
  }
  return mode;
}

int PrimaryIndex() {
  for (std::size_t i = 0; i < Heads.size(); ++i) {
    if (Heads[i]->Enabled && Heads[i]->X == 0 && Heads[i]->Y == 0) return int(i);
  }
  return -1;
}

int FindHeadIndex(LPCSTR deviceName) {
  return deviceName == nullptr || deviceName[0] == '\0' ? PrimaryIndex() : FindListedName(ListedNames, deviceName);
}

namespace {

// What a compositor sends when it has nothing to tell: wlroots' "Unknown" for a monitor whose
// EDID it could not read, sway's IPC "Unknown" for a make or serial it was not given, an
// EDID serial number of 0 spelled as hexadecimal.
std::string Told(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  std::string lower;
  for (char c : text) lower += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "unknown" || lower == "n/a" || lower == "none") return {};
  const std::size_t digits = lower.rfind("0x", 0) == 0 ? 2 : 0;
  if (lower.size() > digits && lower.find_first_not_of('0', digits) == std::string::npos) return {};
  return text;
}

}  // namespace

MonitorIdentity IdentityOf(const Head& head) {
  MonitorIdentity identity;
  identity.Connector = head.Name;
  identity.Make = Told(head.Make);
  identity.Model = Told(head.Model);
  identity.Serial = Told(head.SerialNumber);
  return identity;
}

// --- rotation and scale ---

DWORD OrientationOf(std::int32_t transform) {
  for (DWORD orientation = 0; orientation < OrientationCount; ++orientation) {
    if (TransformOfOrientation[orientation] == (transform & 3)) return orientation;
  }
  return DMDO_DEFAULT;
}

std::int32_t ShownTransform(const Head& head) { return head.Enabled ? head.Transform : WL_OUTPUT_TRANSFORM_NORMAL; }

std::int32_t TransformFor(DWORD orientation, std::int32_t transform) {
  return (transform & WL_OUTPUT_TRANSFORM_FLIPPED) | TransformOfOrientation[orientation];
}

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

std::optional<LayoutRect> LayoutOf(std::int32_t x, std::int32_t y, const Mode& mode, std::int32_t transform,
                                   float scale) {
  const std::optional<Size> size = ShownSize(mode, transform);
  if (!size || !(scale > 0)) return std::nullopt;
  const float width = float(size->Width) / scale;
  const float height = float(size->Height) / scale;
  if (!(width >= 1 && width < 2147483648.0f && height >= 1 && height < 2147483648.0f)) return std::nullopt;
  return LayoutRect{x, y, std::int32_t(width), std::int32_t(height)};
}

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

std::optional<LayoutRect> CurrentRect(const Head& head) {
  const Mode* mode = ShownCurrentMode(head);
  return mode != nullptr ? LayoutOf(head.X, head.Y, *mode, head.Transform, ScaleOf(head)) : std::nullopt;
}

}  // namespace wlroots
