// KWin's output protocols (KDE display service, Linux product): kde_output_device_v2 and its
// modes, kde_output_order_v1, kde_primary_output_v1 and kde_output_management_v2, over the
// run's Wayland connection. The listeners keep live objects up to date; ReadOutputs copies
// them into the plain records the display calls use.
#include "KdeOutputs.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "../wayland/WaylandClient.h"
#include "../wayland/WaylandConnection.h"
#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"
#include "kde-output-order-v1-client-protocol.h"
#include "kde-primary-output-v1-client-protocol.h"

namespace kde {

namespace {

// The versions this code speaks: device 2 has `name`, management 3 has set_priority.
constexpr std::uint32_t DeviceVersion = 2;
constexpr std::uint32_t ManagementVersion = 3;
constexpr std::uint32_t OrderVersion = 1;
constexpr std::uint32_t PrimaryOutputVersion = 2;

struct DeviceObject;

struct ModeObject {
  kde_output_device_mode_v2* Proxy = nullptr;
  DeviceObject* Device = nullptr;
  OutputMode Mode;
};

struct DeviceObject {
  kde_output_device_v2* Proxy = nullptr;
  OutputDevice Record;  // everything but Modes and CurrentMode, which the objects below hold
  std::vector<std::unique_ptr<ModeObject>> Modes;
  const ModeObject* Current = nullptr;
};

std::vector<std::unique_ptr<DeviceObject>> Devices;
kde_output_management_v2* Management = nullptr;
OutputState State;
std::vector<std::string> OrderBeingSent;  // kde_output_order_v1 names until its done

void OnModeSize(void* data, kde_output_device_mode_v2*, std::int32_t width, std::int32_t height) {
  auto* mode = static_cast<ModeObject*>(data);
  mode->Mode.Width = width;
  mode->Mode.Height = height;
}

void OnModeRefresh(void* data, kde_output_device_mode_v2*, std::int32_t refresh) {
  static_cast<ModeObject*>(data)->Mode.RefreshMilliHz = refresh;
}

void OnModePreferred(void* data, kde_output_device_mode_v2*) { static_cast<ModeObject*>(data)->Mode.Preferred = true; }

// The compositor destroys the mode after this event; so does the client, with its record.
void OnModeRemoved(void* data, kde_output_device_mode_v2* proxy) {
  auto* mode = static_cast<ModeObject*>(data);
  DeviceObject* device = mode->Device;
  if (device->Current == mode) device->Current = nullptr;
  kde_output_device_mode_v2_destroy(proxy);
  std::erase_if(device->Modes, [mode](const std::unique_ptr<ModeObject>& held) { return held.get() == mode; });
}

// Each listener names its members: a newer protocol file than this code speaks adds members
// for events of later versions, which a compositor never sends to an object bound at ours,
// and which stay null here.
const kde_output_device_mode_v2_listener ModeListener = [] {
  kde_output_device_mode_v2_listener listener{};
  listener.size = OnModeSize;
  listener.refresh = OnModeRefresh;
  listener.preferred = OnModePreferred;
  listener.removed = OnModeRemoved;
  return listener;
}();

DeviceObject& DeviceOf(void* data) { return *static_cast<DeviceObject*>(data); }

void OnGeometry(void* data, kde_output_device_v2*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
                std::int32_t, const char* make, const char* model, std::int32_t transform) {
  OutputDevice& record = DeviceOf(data).Record;
  record.X = x;
  record.Y = y;
  record.Make = make != nullptr ? make : "";
  record.Model = model != nullptr ? model : "";
  record.Transform = transform;
}

// The mode named must be one of this device's; any other object leaves it without one.
void OnCurrentMode(void* data, kde_output_device_v2*, kde_output_device_mode_v2* proxy) {
  DeviceObject& device = DeviceOf(data);
  device.Current = nullptr;
  for (const auto& mode : device.Modes) {
    if (mode->Proxy == proxy) device.Current = mode.get();
  }
}

void OnMode(void* data, kde_output_device_v2*, kde_output_device_mode_v2* proxy) {
  DeviceObject& device = DeviceOf(data);
  auto mode = std::make_unique<ModeObject>();
  mode->Proxy = proxy;
  mode->Device = &device;
  kde_output_device_mode_v2_add_listener(proxy, &ModeListener, mode.get());
  device.Modes.push_back(std::move(mode));
}

void OnDone(void*, kde_output_device_v2*) {}

void OnScale(void* data, kde_output_device_v2*, wl_fixed_t factor) {
  DeviceOf(data).Record.Scale = wl_fixed_to_double(factor);
}

void OnEnabled(void* data, kde_output_device_v2*, std::int32_t enabled) {
  DeviceOf(data).Record.Enabled = enabled != 0;
}

void OnName(void* data, kde_output_device_v2*, const char* name) {
  DeviceOf(data).Record.Name = name != nullptr ? name : "";
}

void OnSerialNumber(void* data, kde_output_device_v2*, const char* serial) {
  DeviceOf(data).Record.SerialNumber = serial != nullptr ? serial : "";
}

// The edid event carries the EDID as base64 text (RFC 4648, with its padding). Text that is
// not base64 gives no bytes: the monitor is then known by its make, model and serial alone.
std::vector<std::uint8_t> DecodeBase64(std::string_view text) {
  static constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> bytes;
  std::uint32_t bits = 0;
  int held = 0;
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == '=') --end;
  if (text.size() - end > 2) return {};
  for (const char c : text.substr(0, end)) {
    const std::size_t value = Alphabet.find(c);
    if (value == std::string_view::npos) return {};
    bits = ((bits << 6) | std::uint32_t(value)) & 0x3FFF;  // never more than 13 bits held
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes.push_back(std::uint8_t(bits >> held));
    }
  }
  return bytes;
}

void OnEdid(void* data, kde_output_device_v2*, const char* raw) {
  DeviceOf(data).Record.Edid = DecodeBase64(raw != nullptr ? raw : "");
}

void IgnoreString(void*, kde_output_device_v2*, const char*) {}
void IgnoreNumber(void*, kde_output_device_v2*, std::uint32_t) {}

// Every event of the versions bound has a member set: a null one would be called.
const kde_output_device_v2_listener DeviceListener = [] {
  kde_output_device_v2_listener listener{};
  listener.geometry = OnGeometry;
  listener.current_mode = OnCurrentMode;
  listener.mode = OnMode;
  listener.done = OnDone;
  listener.scale = OnScale;
  listener.edid = OnEdid;
  listener.enabled = OnEnabled;
  listener.uuid = IgnoreString;
  listener.serial_number = OnSerialNumber;
  listener.eisa_id = IgnoreString;
  listener.capabilities = IgnoreNumber;
  listener.overscan = IgnoreNumber;
  listener.vrr_policy = IgnoreNumber;
  listener.rgb_range = IgnoreNumber;
  listener.name = OnName;
  return listener;
}();

void OnOrderOutput(void*, kde_output_order_v1*, const char* name) {
  OrderBeingSent.emplace_back(name != nullptr ? name : "");
}

void OnOrderDone(void*, kde_output_order_v1*) {
  State.Order = std::move(OrderBeingSent);
  OrderBeingSent.clear();
}

const kde_output_order_v1_listener OrderListener = [] {
  kde_output_order_v1_listener listener{};
  listener.output = OnOrderOutput;
  listener.done = OnOrderDone;
  return listener;
}();

void OnPrimaryOutput(void*, kde_primary_output_v1*, const char* name) { State.PrimaryName = name != nullptr ? name : ""; }

const kde_primary_output_v1_listener PrimaryOutputListener = [] {
  kde_primary_output_v1_listener listener{};
  listener.primary_output = OnPrimaryOutput;
  return listener;
}();

// Binds every global the service reads, in the order advertised; their first events come
// with the next round trip. False when there is no connection.
bool BindAll() {
  for (const wayland::Global& global : wayland::Globals()) {
    if (global.Interface == "kde_output_device_v2") {
      auto device = std::make_unique<DeviceObject>();
      device->Proxy = static_cast<kde_output_device_v2*>(
          wayland::Bind(global, kde_output_device_v2_interface, DeviceVersion));
      if (device->Proxy == nullptr) return false;
      kde_output_device_v2_add_listener(device->Proxy, &DeviceListener, device.get());
      Devices.push_back(std::move(device));
    } else if (global.Interface == "kde_output_management_v2" && Management == nullptr) {
      Management = static_cast<kde_output_management_v2*>(
          wayland::Bind(global, kde_output_management_v2_interface, ManagementVersion));
      if (Management == nullptr) return false;
      State.ManagementVersion = std::min(global.Version, ManagementVersion);
    } else if (global.Interface == "kde_output_order_v1" && !State.HasOrder) {
      auto* order = static_cast<kde_output_order_v1*>(wayland::Bind(global, kde_output_order_v1_interface, OrderVersion));
      if (order == nullptr) return false;
      kde_output_order_v1_add_listener(order, &OrderListener, nullptr);
      State.HasOrder = true;
    } else if (global.Interface == "kde_primary_output_v1" && !State.HasPrimaryOutput) {
      auto* primary = static_cast<kde_primary_output_v1*>(
          wayland::Bind(global, kde_primary_output_v1_interface, PrimaryOutputVersion));
      if (primary == nullptr) return false;
      kde_primary_output_v1_add_listener(primary, &PrimaryOutputListener, nullptr);
      State.HasPrimaryOutput = true;
    }
  }
  return Management != nullptr;
}

void CopyRecords() {
  State.Devices.clear();
  for (const auto& device : Devices) {
    OutputDevice record = device->Record;
    for (const auto& mode : device->Modes) {
      if (mode.get() == device->Current) record.CurrentMode = int(record.Modes.size());
      record.Modes.push_back(mode->Mode);
    }
    State.Devices.push_back(std::move(record));
  }
}

bool Answered = false;
Outcome Answer = Outcome::Lost;

void OnApplied(void*, kde_output_configuration_v2*) {
  Answered = true;
  Answer = Outcome::Applied;
}

void OnFailed(void*, kde_output_configuration_v2*) {
  Answered = true;
  Answer = Outcome::Failed;
}

const kde_output_configuration_v2_listener ConfigurationListener = [] {
  kde_output_configuration_v2_listener listener{};
  listener.applied = OnApplied;
  listener.failed = OnFailed;
  return listener;
}();

// A configuration to fill; null when there is no management object.
kde_output_configuration_v2* CreateConfiguration() {
  if (Management == nullptr) return nullptr;
  kde_output_configuration_v2* configuration = kde_output_management_v2_create_configuration(Management);
  if (configuration != nullptr) kde_output_configuration_v2_add_listener(configuration, &ConfigurationListener, nullptr);
  return configuration;
}

// Applies the filled configuration and waits for the compositor's answer.
Outcome ApplyAndWait(kde_output_configuration_v2* configuration) {
  Answered = false;
  kde_output_configuration_v2_apply(configuration);
  const bool answered = wayland::DispatchUntil([] { return Answered; });
  kde_output_configuration_v2_destroy(configuration);
  return answered ? Answer : Outcome::Lost;
}

kde_output_device_v2* DeviceProxy(std::size_t device) {
  return device < Devices.size() ? Devices[device]->Proxy : nullptr;
}

}  // namespace

bool Offered() {
  return wayland::FindGlobal("kde_output_device_v2") != nullptr &&
         wayland::FindGlobal("kde_output_management_v2") != nullptr;
}

const OutputState* ReadOutputs() {
  static const bool bound = BindAll();
  if (!bound || !wayland::RoundTrip()) return nullptr;
  CopyRecords();
  return &State;
}

Outcome ApplyChanges(const std::vector<DeviceChange>& changes) {
  kde_output_configuration_v2* configuration = CreateConfiguration();
  if (configuration == nullptr) return Outcome::Lost;
  for (const DeviceChange& change : changes) {
    kde_output_device_v2* device = DeviceProxy(change.Device);
    if (device == nullptr) continue;
    const auto& modes = Devices[change.Device]->Modes;
    if (change.Enable >= 0) kde_output_configuration_v2_enable(configuration, device, change.Enable);
    if (change.Mode >= 0 && std::size_t(change.Mode) < modes.size()) {
      kde_output_configuration_v2_mode(configuration, device, modes[std::size_t(change.Mode)]->Proxy);
    }
    if (change.Transform >= 0) kde_output_configuration_v2_transform(configuration, device, change.Transform);
    // wl_fixed holds 256ths: KWin takes the nearest 120th back from it.
    if (change.ScaleSteps > 0) {
      kde_output_configuration_v2_scale(configuration, device, wl_fixed_from_double(change.ScaleSteps / 120.0));
    }
    if (change.Moves) kde_output_configuration_v2_position(configuration, device, change.X, change.Y);
    if (change.Priority >= 0) kde_output_configuration_v2_set_priority(configuration, device, std::uint32_t(change.Priority));
  }
  return ApplyAndWait(configuration);
}

Outcome ApplyPriorities(const std::vector<std::size_t>& devices) {
  kde_output_configuration_v2* configuration = CreateConfiguration();
  if (configuration == nullptr) return Outcome::Lost;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    kde_output_device_v2* device = DeviceProxy(devices[i]);
    if (device != nullptr) kde_output_configuration_v2_set_priority(configuration, device, std::uint32_t(i + 1));
  }
  return ApplyAndWait(configuration);
}

Outcome ApplyPrimaryOutput(std::size_t device) {
  kde_output_device_v2* proxy = DeviceProxy(device);
  kde_output_configuration_v2* configuration = proxy != nullptr ? CreateConfiguration() : nullptr;
  if (configuration == nullptr) return Outcome::Lost;
  kde_output_configuration_v2_set_primary_output(configuration, proxy);
  return ApplyAndWait(configuration);
}

}  // namespace kde
