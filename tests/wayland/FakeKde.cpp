// The stand-in compositor's KDE output protocols: one kde_output_device_v2 global (version 2)
// per output, kde_output_management_v2 (version 3), kde_output_order_v1, and
// kde_primary_output_v1 when the fixture names a primary output. A device sends geometry,
// name, edid and serial_number when the fixture has them, its modes (size, refresh,
// preferred), current_mode, scale, enabled and done at bind;
// an applied configuration sends every device's state and done again, then the order and
// the primary output, then applied. Test tooling only.
#include <algorithm>
#include <list>
#include <tuple>

#include "FakeCompositor.h"
#include "kde-output-device-v2-server-protocol.h"
#include "kde-output-management-v2-server-protocol.h"
#include "kde-output-order-v1-server-protocol.h"
#include "kde-primary-output-v1-server-protocol.h"

namespace fakekde {

namespace {

// One client's binding of one output's device global. Modes holds the mode resources created at
// bind, in the order of FakeOutput::Modes, so CurrentMode indexes it directly.
struct DeviceBinding {
  wl_resource* Device = nullptr;
  // Index into State.Outputs, taken from the global's data at bind.
  int Output = 0;
  std::vector<wl_resource*> Modes;
};

// Every live device, order and primary-output resource across all clients. SendState walks these
// lists after a commit, and each resource's destroy callback removes it from its list.
std::list<DeviceBinding> Devices;
std::list<wl_resource*> Orders;
std::list<wl_resource*> Primaries;

// Device user data holds the output index plus one (see BindDevice), so output 0 is stored as a
// non-null pointer; this removes the offset. Example: data 1 gives output 0.
int OutputOf(wl_resource* device) {
  return int(reinterpret_cast<std::intptr_t>(wl_resource_get_user_data(device))) - 1;
}

// Resends only what a configuration can change: position and transform through geometry, current
// mode, scale and enabled, closed by done. Name, edid, serial and modes go out once, at bind.
// Geometry's physical size and subpixel are always 0.
void SendDeviceState(const DeviceBinding& binding) {
  const FakeOutput& output = State.Outputs[std::size_t(binding.Output)];
  kde_output_device_v2_send_geometry(binding.Device, output.X, output.Y, 0, 0, 0, output.Make.c_str(),
                                     output.Model.c_str(), output.Transform);
  // CurrentMode must be a valid index into this binding's Modes; -1 leaves current_mode out.
  if (output.CurrentMode >= 0) {
    kde_output_device_v2_send_current_mode(binding.Device, binding.Modes[std::size_t(output.CurrentMode)]);
  }
  kde_output_device_v2_send_scale(binding.Device, wl_fixed_from_double(output.Scale));
  kde_output_device_v2_send_enabled(binding.Device, output.Enabled ? 1 : 0);
  kde_output_device_v2_send_done(binding.Device);
}

// Sends the names in KdeOrder from first to last, then done; an empty KdeOrder yields done alone.
void SendOrder(wl_resource* order) {
  for (const std::string& name : State.KdeOrder) kde_output_order_v1_send_output(order, name.c_str());
  kde_output_order_v1_send_done(order);
}

// Each mode resource owns the ModeRef it was given at creation and frees it here.
void DestroyModeRef(wl_resource* resource) { delete static_cast<ModeRef*>(wl_resource_get_user_data(resource)); }

// Destroy callback of a device resource: drops its binding so later state sends skip it.
void ForgetDevice(wl_resource* resource) {
  Devices.remove_if([resource](const DeviceBinding& binding) { return binding.Device == resource; });
}

// The global's data is the plain output index, as given by CreateGlobals.
void BindDevice(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
  const int index = int(reinterpret_cast<std::intptr_t>(data));
  const FakeOutput& output = State.Outputs[std::size_t(index)];
  DeviceBinding binding;
  binding.Output = index;
  binding.Device = wl_resource_create(client, &kde_output_device_v2_interface, int(version), id);
  // No requests are handled on a device. The user data is the index plus one, read back by
  // OutputOf.
  wl_resource_set_implementation(binding.Device, nullptr, reinterpret_cast<void*>(std::intptr_t(index) + 1),
                                 ForgetDevice);
  kde_output_device_v2_send_geometry(binding.Device, output.X, output.Y, 0, 0, 0, output.Make.c_str(),
                                     output.Model.c_str(), output.Transform);
  // The name event exists only from version 2 of the device interface, so a client that bound
  // version 1 gets none.
  if (version >= 2 && output.Name) kde_output_device_v2_send_name(binding.Device, output.Name->c_str());
  if (output.Edid) kde_output_device_v2_send_edid(binding.Device, output.Edid->c_str());
  if (!output.SerialNumber.empty()) {
    kde_output_device_v2_send_serial_number(binding.Device, output.SerialNumber.c_str());
  }
  for (std::size_t m = 0; m < output.Modes.size(); ++m) {
    const FakeMode& mode = output.Modes[m];
    // Mode resources are created by the server (id 0) at version 1. Each is announced through the
    // device's mode event before its own size, refresh and preferred events.
    wl_resource* resource = wl_resource_create(client, &kde_output_device_mode_v2_interface, 1, 0);
    wl_resource_set_implementation(resource, nullptr, new ModeRef{index, int(m)}, DestroyModeRef);
    kde_output_device_v2_send_mode(binding.Device, resource);
    if (mode.Width && mode.Height) kde_output_device_mode_v2_send_size(resource, *mode.Width, *mode.Height);
    if (mode.RefreshMhz) kde_output_device_mode_v2_send_refresh(resource, *mode.RefreshMhz);
    if (mode.Preferred) kde_output_device_mode_v2_send_preferred(resource);
    binding.Modes.push_back(resource);
  }
  Devices.push_back(std::move(binding));
  // The bind ends with the same state events a commit sends, closed by done.
  SendDeviceState(Devices.back());
}

// --- kde_output_configuration_v2 ---

struct PendingOutput {
  // Each field stays unset until a request for that device sets it, and a later request overwrites
  // an earlier one. Commit leaves an unset field's property as the output has it.
  std::optional<bool> Enabled;
  std::optional<int> Mode;
  std::optional<std::int32_t> Transform;
  std::optional<std::pair<std::int32_t, std::int32_t>> Position;
  std::optional<double> Scale;
  std::optional<std::uint32_t> Priority;
};

// Owned through the configuration resource's user data and freed in DestroyConfiguration. Outputs
// is indexed by output index.
struct Configuration {
  std::vector<PendingOutput> Outputs;
  std::optional<int> Primary;
  // Set by the first apply, whatever its outcome. A second apply is a protocol error.
  bool Applied = false;
};

Configuration& ConfigurationOf(wl_resource* resource) {
  return *static_cast<Configuration*>(wl_resource_get_user_data(resource));
}

// The pending settings, in this configuration, of the output behind the device resource.
PendingOutput& PendingOf(wl_resource* resource, wl_resource* device) {
  return ConfigurationOf(resource).Outputs[std::size_t(OutputOf(device))];
}

void Enable(wl_client*, wl_resource* resource, wl_resource* device, std::int32_t enable) {
  PendingOf(resource, device).Enabled = enable != 0;
}

void Mode(wl_client*, wl_resource* resource, wl_resource* device, wl_resource* mode) {
  // The mode's user data is the ModeRef given at its creation. A null ref is skipped.
  const auto* ref = static_cast<ModeRef*>(wl_resource_get_user_data(mode));
  // KWin ignores a mode of another device; so does the stand-in (the log shows it).
  if (ref != nullptr && ref->Output == OutputOf(device)) PendingOf(resource, device).Mode = ref->Mode;
}

void Transform(wl_client*, wl_resource* resource, wl_resource* device, std::int32_t transform) {
  PendingOf(resource, device).Transform = transform;
}

void Position(wl_client*, wl_resource* resource, wl_resource* device, std::int32_t x, std::int32_t y) {
  PendingOf(resource, device).Position = {x, y};
}

void Scale(wl_client*, wl_resource* resource, wl_resource* device, wl_fixed_t scale) {
  PendingOf(resource, device).Scale = wl_fixed_to_double(scale);
}

// Writes every set pending field into State.Outputs. It rebuilds KdeOrder when any priority was
// given and moves the primary output. Then it bumps the serial and sends the new state to every
// client of both protocols.
void Commit(const Configuration& configuration) {
  bool prioritiesGiven = false;
  for (std::size_t i = 0; i < State.Outputs.size(); ++i) {
    FakeOutput& output = State.Outputs[i];
    const PendingOutput& pending = configuration.Outputs[i];
    if (pending.Enabled) output.Enabled = *pending.Enabled;
    if (pending.Mode) output.CurrentMode = *pending.Mode;
    if (pending.Transform) output.Transform = *pending.Transform;
    if (pending.Position) std::tie(output.X, output.Y) = *pending.Position;
    if (pending.Scale) output.Scale = *pending.Scale;
    if (pending.Priority) {
      output.Priority = *pending.Priority;
      prioritiesGiven = true;
    }
  }
  // Built from State after the writes above, so priorities stored by earlier configurations still
  // rank.
  if (prioritiesGiven) {
    // Priority 1 first; outputs given none, and disabled ones, are left out of the order.
    std::vector<std::size_t> ranked;
    for (std::size_t i = 0; i < State.Outputs.size(); ++i) {
      if (State.Outputs[i].Enabled && State.Outputs[i].Priority > 0 && State.Outputs[i].Name) ranked.push_back(i);
    }
    // stable_sort keeps outputs of equal priority in their State.Outputs order. Example: A
    // priority 2, B priority 1 and C priority 0 give the order B, A. C is left out.
    std::stable_sort(ranked.begin(), ranked.end(), [](std::size_t a, std::size_t b) {
      return State.Outputs[a].Priority < State.Outputs[b].Priority;
    });
    State.KdeOrder.clear();
    for (std::size_t i : ranked) State.KdeOrder.push_back(*State.Outputs[i].Name);
  }
  // The primary moves only when KdePrimary is already set (the global is offered) and the chosen
  // output has a name; otherwise set_primary_output has no effect.
  if (configuration.Primary && State.KdePrimary && State.Outputs[std::size_t(*configuration.Primary)].Name) {
    State.KdePrimary = *State.Outputs[std::size_t(*configuration.Primary)].Name;
  }
  // Serial is the one zwlr_output_manager_v1's done carries. Bumping it here makes wlroots
  // configurations built on the old serial end as cancelled.
  ++State.Serial;
  SendStateToAll();
}

// KWin refuses an output order that leaves out an output that will be enabled.
bool NamesEveryEnabledOutput(const Configuration& configuration) {
  // Example: A and B both stay enabled and the client gives only A a priority. anyPriority becomes
  // true and everyEnabled false, so the result is false. An output the configuration doesn't
  // enable or disable counts with its current state.
  bool anyPriority = false;
  bool everyEnabled = true;
  for (std::size_t i = 0; i < State.Outputs.size(); ++i) {
    const PendingOutput& pending = configuration.Outputs[i];
    anyPriority = anyPriority || pending.Priority.has_value();
    if (pending.Enabled.value_or(State.Outputs[i].Enabled) && !pending.Priority) everyEnabled = false;
  }
  return !anyPriority || everyEnabled;
}

void Apply(wl_client*, wl_resource* resource) {
  Configuration& configuration = ConfigurationOf(resource);
  if (configuration.Applied) {
    wl_resource_post_error(resource, KDE_OUTPUT_CONFIGURATION_V2_ERROR_ALREADY_APPLIED, "already applied");
    return;
  }
  // Marked before the order check, so a configuration refused for its order cannot be applied
  // again either.
  configuration.Applied = true;
  // The refusal takes no answer from the fixture's list, so the next apply gets the answer this
  // one would have had.
  if (!NamesEveryEnabledOutput(configuration)) {
    // As KWin: "Provided output order doesn't contain all outputs!"
    kde_output_configuration_v2_send_failed(resource);
    return;
  }
  switch (NextAnswer()) {
    case Answer::Succeeded:
      // Commit sends the new state to all clients before applied reaches this configuration.
      Commit(configuration);
      kde_output_configuration_v2_send_applied(resource);
      break;
    case Answer::FailedButApplied:
      Commit(configuration);
      kde_output_configuration_v2_send_failed(resource);
      break;
    case Answer::Failed:
    // Both send failed and leave State as it was.
    case Answer::Cancelled: kde_output_configuration_v2_send_failed(resource); break;
    // Vanish does not return, so it never reaches Silent. Silent sends nothing, and the client is
    // left waiting.
    case Answer::Vanish: Vanish();
    case Answer::Silent: break;
  }
}

void DestroyResource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

// Accepted and ignored: nothing is stored or sent back.
void Overscan(wl_client*, wl_resource*, wl_resource*, std::uint32_t) {}
void SetVrrPolicy(wl_client*, wl_resource*, wl_resource*, std::uint32_t) {}
void SetRgbRange(wl_client*, wl_resource*, wl_resource*, std::uint32_t) {}

// Stores the output index. Commit uses it only when kde_primary_output_v1 is offered.
void SetPrimaryOutput(wl_client*, wl_resource* resource, wl_resource* device) {
  ConfigurationOf(resource).Primary = OutputOf(device);
}

// Priority 0 still counts as given here and in NamesEveryEnabledOutput, but Commit leaves that
// output out of the order.
void SetPriority(wl_client*, wl_resource* resource, wl_resource* device, std::uint32_t priority) {
  PendingOf(resource, device).Priority = priority;
}

// The order must match the interface's request order, since libwayland dispatches requests by
// position in this struct.
const struct kde_output_configuration_v2_interface ConfigurationImplementation = {
    Enable, Mode, Transform, Position, Scale, Apply, DestroyResource, Overscan, SetVrrPolicy, SetRgbRange,
    SetPrimaryOutput, SetPriority};

void DestroyConfiguration(wl_resource* resource) { delete &ConfigurationOf(resource); }

// --- kde_output_management_v2 ---

void CreateConfiguration(wl_client* client, wl_resource* resource, std::uint32_t id) {
  // The configuration takes the version the client bound for the manager.
  wl_resource* created =
      wl_resource_create(client, &kde_output_configuration_v2_interface, wl_resource_get_version(resource), id);
  auto* configuration = new Configuration;
  // Sized to the outputs at creation, one PendingOutput per output index.
  configuration->Outputs.resize(State.Outputs.size());
  wl_resource_set_implementation(created, &ConfigurationImplementation, configuration, DestroyConfiguration);
}

const struct kde_output_management_v2_interface ManagementImplementation = {CreateConfiguration};

void BindManagement(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
  wl_resource* management = wl_resource_create(client, &kde_output_management_v2_interface, int(version), id);
  // The manager has no user data and nothing to free on destroy.
  wl_resource_set_implementation(management, &ManagementImplementation, nullptr, nullptr);
}

// --- kde_output_order_v1, kde_primary_output_v1 ---

const struct kde_output_order_v1_interface OrderImplementation = {DestroyResource};
const struct kde_primary_output_v1_interface PrimaryImplementation = {DestroyResource};

void ForgetOrder(wl_resource* resource) { Orders.remove(resource); }
void ForgetPrimary(wl_resource* resource) { Primaries.remove(resource); }

void BindOrder(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
  wl_resource* order = wl_resource_create(client, &kde_output_order_v1_interface, int(version), id);
  wl_resource_set_implementation(order, &OrderImplementation, nullptr, ForgetOrder);
  // Kept so SendState can send this client the order again after every commit.
  Orders.push_back(order);
  SendOrder(order);
}

void BindPrimary(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
  wl_resource* primary = wl_resource_create(client, &kde_primary_output_v1_interface, int(version), id);
  wl_resource_set_implementation(primary, &PrimaryImplementation, nullptr, ForgetPrimary);
  Primaries.push_back(primary);
  // KdePrimary is set whenever this runs, since CreateGlobals offers this global only then.
  kde_primary_output_v1_send_primary_output(primary, State.KdePrimary->c_str());
}

}  // namespace

// Device globals advertise version 2 and carry the bare output index, unlike device resources. The
// management global takes the fixture's version; version 2 has set_primary_output and no
// set_priority.
void CreateGlobals() {
  for (std::size_t i = 0; i < State.Outputs.size(); ++i) {
    wl_global_create(Display, &kde_output_device_v2_interface, 2, reinterpret_cast<void*>(std::intptr_t(i)),
                     BindDevice);
  }
  wl_global_create(Display, &kde_output_management_v2_interface, int(State.KdeManagementVersion), nullptr,
                   BindManagement);
  if (State.KdeOrderOffered) wl_global_create(Display, &kde_output_order_v1_interface, 1, nullptr, BindOrder);
  if (State.KdePrimary) wl_global_create(Display, &kde_primary_output_v1_interface, 2, nullptr, BindPrimary);
}

// Reached through SendStateToAll after a commit: device state first, then the order, then the
// primary output.
void SendState() {
  for (const DeviceBinding& binding : Devices) SendDeviceState(binding);
  for (wl_resource* order : Orders) SendOrder(order);
  for (wl_resource* primary : Primaries) kde_primary_output_v1_send_primary_output(primary, State.KdePrimary->c_str());
}

}  // namespace fakekde
