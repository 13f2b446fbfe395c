// The stand-in compositor's zwlr_output_manager_v1 (version 2): heads and modes sent at bind
// in the fixture's order, then done with the serial; configurations checked as the protocol
// requires and answered as the fixture says. Test tooling only.
#include <list>
#include <tuple>
#include <memory>

#include "FakeCompositor.h"
#include "wlr-output-management-unstable-v1-server-protocol.h"

namespace fakewlroots {

namespace {

// The manager global's advertised version. Heads and modes take the version the client bound, so
// make, model and serial_number go only to version 2 clients.
constexpr int Version = 2;

// One head as one manager received it, with its mode resources in the order of FakeOutput::Modes.
struct HeadBinding {
  wl_resource* Head = nullptr;
  std::vector<wl_resource*> Modes;
};

// Heads follow State.Outputs order, which SendState relies on to pair head i with output i.
struct ManagerBinding {
  wl_resource* Manager = nullptr;
  std::vector<HeadBinding> Heads;
};

// Every live manager resource; ForgetManager removes one when it is destroyed.
std::list<ManagerBinding> Managers;

// What a configuration asks of one head; unset fields keep what the head has.
struct PendingHead {
  // Configured means the head was named by enable_head or disable_head, and Enabled records which.
  // Checked requires every head to be Configured before anything is answered.
  bool Configured = false;
  bool Enabled = false;
  // Mode is an index into the output's Modes. It and CustomMode exclude each other: SetOnce
  // refuses the second of either.
  std::optional<int> Mode;
  std::optional<FakeMode> CustomMode;
  std::optional<std::pair<std::int32_t, std::int32_t>> Position;
  std::optional<std::int32_t> Transform;
  std::optional<double> Scale;
};

// Shared by the configuration resource and its configuration-head resources, so a configuration
// head still reaches its pending state if the configuration resource is destroyed first.
struct Configuration {
  // The serial the client gave to create_configuration, compared with State.Serial at apply or
  // test.
  std::uint32_t Serial = 0;
  std::vector<PendingHead> Heads;
  // Set by the first apply or test, even when a later check then fails.
  bool Used = false;
};

// User data of a configuration-head resource: the shared configuration and the output it sets.
struct ConfigurationHead {
  std::shared_ptr<Configuration> Owner;
  int Output = 0;
};

// Head user data is the output index plus one, as set in SendHead; this removes the offset.
int OutputOf(wl_resource* head) { return int(reinterpret_cast<std::intptr_t>(wl_resource_get_user_data(head))) - 1; }

// Each event goes out only for a field the fixture set. A mode missing either dimension gets no
// size event.
void SendModeState(wl_resource* resource, const FakeMode& mode) {
  if (mode.Width && mode.Height) zwlr_output_mode_v1_send_size(resource, *mode.Width, *mode.Height);
  if (mode.RefreshMhz) zwlr_output_mode_v1_send_refresh(resource, *mode.RefreshMhz);
  if (mode.Preferred) zwlr_output_mode_v1_send_preferred(resource);
}

// A disabled head gets enabled 0 and nothing else, except transform when TransformWhileOff is set.
// An enabled head also gets current mode, position, transform and scale. Callers send done.
void SendHeadState(wl_resource* head, const HeadBinding& binding, const FakeOutput& output) {
  zwlr_output_head_v1_send_enabled(head, output.Enabled ? 1 : 0);
  if (!output.Enabled && output.TransformWhileOff) zwlr_output_head_v1_send_transform(head, output.Transform);
  if (!output.Enabled) return;
  if (output.CurrentMode >= 0) {
    // CurrentMode must be a valid index into this binding's Modes.
    wl_resource* current = binding.Modes[std::size_t(output.CurrentMode)];
    // wlroots sends its virtual mode again before naming it current: its size follows the
    // custom mode in use.
    if (output.VirtualMode) SendModeState(current, output.Modes[std::size_t(output.CurrentMode)]);
    zwlr_output_head_v1_send_current_mode(head, current);
  }
  zwlr_output_head_v1_send_position(head, output.X, output.Y);
  zwlr_output_head_v1_send_transform(head, output.Transform);
  zwlr_output_head_v1_send_scale(head, wl_fixed_from_double(output.Scale));
}

void DestroyModeRef(wl_resource* resource) { delete static_cast<ModeRef*>(wl_resource_get_user_data(resource)); }

// Creates the head on the server side (id 0) and announces it on the manager. Then it sends the
// head's fixed properties, its modes and its current state. The caller sends done after all heads.
HeadBinding SendHead(wl_client* client, wl_resource* manager, int index) {
  const FakeOutput& output = State.Outputs[std::size_t(index)];
  const int version = wl_resource_get_version(manager);
  HeadBinding binding;
  binding.Head = wl_resource_create(client, &zwlr_output_head_v1_interface, version, 0);
  // No requests are handled on a head, and it has no destroy callback.
  wl_resource_set_implementation(binding.Head, nullptr, reinterpret_cast<void*>(std::intptr_t(index) + 1), nullptr);
  zwlr_output_manager_v1_send_head(manager, binding.Head);
  if (output.Name) zwlr_output_head_v1_send_name(binding.Head, output.Name->c_str());
  zwlr_output_head_v1_send_description(binding.Head, output.Description.c_str());
  if (output.PhysicalSizeMm) {
    zwlr_output_head_v1_send_physical_size(binding.Head, output.PhysicalSizeMm->first, output.PhysicalSizeMm->second);
  }
  if (version >= 2) {
    zwlr_output_head_v1_send_make(binding.Head, output.Make.c_str());
    zwlr_output_head_v1_send_model(binding.Head, output.Model.c_str());
    if (!output.SerialNumber.empty()) zwlr_output_head_v1_send_serial_number(binding.Head, output.SerialNumber.c_str());
  }
  // Each mode resource is announced on the head before its own size, refresh and preferred events.
  for (std::size_t m = 0; m < output.Modes.size(); ++m) {
    const FakeMode& mode = output.Modes[m];
    wl_resource* resource = wl_resource_create(client, &zwlr_output_mode_v1_interface, version, 0);
    wl_resource_set_implementation(resource, nullptr, new ModeRef{index, int(m)}, DestroyModeRef);
    zwlr_output_head_v1_send_mode(binding.Head, resource);
    SendModeState(resource, mode);
    binding.Modes.push_back(resource);
  }
  SendHeadState(binding.Head, binding, output);
  return binding;
}

// --- zwlr_output_configuration_head_v1 ---

PendingHead& PendingOf(wl_resource* resource) {
  auto* head = static_cast<ConfigurationHead*>(wl_resource_get_user_data(resource));
  return head->Owner->Heads[std::size_t(head->Output)];
}

// Returns whether the property may be set now. On a second attempt it posts already_set and
// returns false, and the caller must then stop.
bool SetOnce(wl_resource* resource, bool alreadySet) {
  if (alreadySet) {
    wl_resource_post_error(resource, ZWLR_OUTPUT_CONFIGURATION_HEAD_V1_ERROR_ALREADY_SET, "property already set");
  }
  return !alreadySet;
}

void SetMode(wl_client*, wl_resource* resource, wl_resource* mode) {
  PendingHead& pending = PendingOf(resource);
  if (!SetOnce(resource, pending.Mode || pending.CustomMode)) return;
  const auto* ref = static_cast<ModeRef*>(wl_resource_get_user_data(mode));
  const auto* head = static_cast<ConfigurationHead*>(wl_resource_get_user_data(resource));
  // A mode of another head is an invalid_mode error, and the pending mode stays unset.
  if (ref == nullptr || ref->Output != head->Output) {
    wl_resource_post_error(resource, ZWLR_OUTPUT_CONFIGURATION_HEAD_V1_ERROR_INVALID_MODE, "mode of another head");
    return;
  }
  pending.Mode = ref->Mode;
}

void SetCustomMode(wl_client*, wl_resource* resource, std::int32_t width, std::int32_t height, std::int32_t refresh) {
  PendingHead& pending = PendingOf(resource);
  if (!SetOnce(resource, pending.Mode || pending.CustomMode)) return;
  // A refresh of 0 passes. On a virtual mode, Commit treats it as no rate.
  if (width <= 0 || height <= 0 || refresh < 0) {
    wl_resource_post_error(resource, ZWLR_OUTPUT_CONFIGURATION_HEAD_V1_ERROR_INVALID_CUSTOM_MODE, "invalid mode");
    return;
  }
  // Never preferred. Width, height and refresh are kept as given.
  pending.CustomMode = FakeMode{width, height, refresh, false};
}

void SetPosition(wl_client*, wl_resource* resource, std::int32_t x, std::int32_t y) {
  PendingHead& pending = PendingOf(resource);
  if (SetOnce(resource, pending.Position.has_value())) pending.Position = {x, y};
}

void SetTransform(wl_client*, wl_resource* resource, std::int32_t transform) {
  PendingHead& pending = PendingOf(resource);
  if (!SetOnce(resource, pending.Transform.has_value())) return;
  // wl_output.transform has eight values, 0 to 7.
  if (transform < 0 || transform > 7) {
    wl_resource_post_error(resource, ZWLR_OUTPUT_CONFIGURATION_HEAD_V1_ERROR_INVALID_TRANSFORM, "bad transform");
    return;
  }
  pending.Transform = transform;
}

void SetScale(wl_client*, wl_resource* resource, wl_fixed_t scale) {
  PendingHead& pending = PendingOf(resource);
  if (!SetOnce(resource, pending.Scale.has_value())) return;
  // wl_fixed_t counts 1/256ths, so the smallest accepted raw value, 1, is a scale of 1/256.
  if (scale <= 0) {
    wl_resource_post_error(resource, ZWLR_OUTPUT_CONFIGURATION_HEAD_V1_ERROR_INVALID_SCALE, "bad scale");
    return;
  }
  pending.Scale = wl_fixed_to_double(scale);
}

const struct zwlr_output_configuration_head_v1_interface ConfigurationHeadImplementation = {
    SetMode, SetCustomMode, SetPosition, SetTransform, SetScale};

void DestroyConfigurationHead(wl_resource* resource) {
  delete static_cast<ConfigurationHead*>(wl_resource_get_user_data(resource));
}

// --- zwlr_output_configuration_v1 ---

std::shared_ptr<Configuration>& ConfigurationOf(wl_resource* resource) {
  // The configuration's user data is a heap-held shared_ptr, freed in DestroyConfiguration; each
  // configuration head holds a copy.
  return *static_cast<std::shared_ptr<Configuration>*>(wl_resource_get_user_data(resource));
}

// Marks the head as named by the configuration; false (and a protocol error) the second time.
bool Name(wl_resource* resource, wl_resource* head) {
  PendingHead& pending = ConfigurationOf(resource)->Heads[std::size_t(OutputOf(head))];
  if (pending.Configured) {
    wl_resource_post_error(resource, ZWLR_OUTPUT_CONFIGURATION_V1_ERROR_ALREADY_CONFIGURED_HEAD, "head named twice");
    return false;
  }
  pending.Configured = true;
  return true;
}

// The configuration-head resource is created only after the head is named, so a head named twice
// gets no second resource.
void EnableHead(wl_client* client, wl_resource* resource, std::uint32_t id, wl_resource* head) {
  if (!Name(resource, head)) return;
  ConfigurationOf(resource)->Heads[std::size_t(OutputOf(head))].Enabled = true;
  wl_resource* configured =
      wl_resource_create(client, &zwlr_output_configuration_head_v1_interface, wl_resource_get_version(resource), id);
  wl_resource_set_implementation(configured, &ConfigurationHeadImplementation,
                                 new ConfigurationHead{ConfigurationOf(resource), OutputOf(head)},
                                 DestroyConfigurationHead);
}

// A disabled head gets no configuration-head resource, so nothing else can be set for it.
void DisableHead(wl_client*, wl_resource* resource, wl_resource* head) {
  if (Name(resource, head)) ConfigurationOf(resource)->Heads[std::size_t(OutputOf(head))].Enabled = false;
}

// Every output takes the configuration's enabled state, since Checked makes sure each head was
// named. A disabled output keeps its mode, position, transform and scale unchanged.
void Commit(const Configuration& configuration) {
  for (std::size_t i = 0; i < State.Outputs.size(); ++i) {
    FakeOutput& output = State.Outputs[i];
    const PendingHead& pending = configuration.Heads[i];
    output.Enabled = pending.Enabled;
    if (!pending.Enabled) continue;
    if (pending.Mode) output.CurrentMode = *pending.Mode;
    // The virtual mode at CurrentMode is overwritten, so CurrentMode must be 0 or more here.
    if (pending.CustomMode && output.VirtualMode) {
      // As wlroots: the virtual mode is the custom one now, its rate sent only when there is one.
      FakeMode& mode = output.Modes[std::size_t(output.CurrentMode)];
      mode = *pending.CustomMode;
      if (mode.RefreshMhz == 0) mode.RefreshMhz.reset();
    } else if (pending.CustomMode) {
      for (std::size_t m = 0; m < output.Modes.size(); ++m) {
        const FakeMode& mode = output.Modes[m];
        if (mode.Width == pending.CustomMode->Width && mode.Height == pending.CustomMode->Height) {
          output.CurrentMode = int(m);
        }
      }
    }
    if (pending.Position) std::tie(output.X, output.Y) = *pending.Position;
    if (pending.Transform) output.Transform = *pending.Transform;
    if (pending.Scale) output.Scale = *pending.Scale;
  }
  // The new serial makes configurations created against the old one end as cancelled at apply or
  // test.
  ++State.Serial;
  SendStateToAll();
}

// What apply and test check alike: used once, every head named, the current serial. False
// when the configuration ended there.
bool Checked(wl_resource* resource, Configuration& configuration) {
  // The checks run in this order: reuse is a protocol error, an unnamed head is a protocol error,
  // and a stale serial gets cancelled. Used is set first, so a configuration that fails a later
  // check cannot be used again.
  if (configuration.Used) {
    wl_resource_post_error(resource, ZWLR_OUTPUT_CONFIGURATION_V1_ERROR_ALREADY_USED, "already used");
    return false;
  }
  configuration.Used = true;
  for (const PendingHead& pending : configuration.Heads) {
    if (!pending.Configured) {
      wl_resource_post_error(resource, ZWLR_OUTPUT_CONFIGURATION_V1_ERROR_UNCONFIGURED_HEAD, "a head is not named");
      return false;
    }
  }
  // A stale serial is answered without taking an answer from the fixture's list.
  if (configuration.Serial != State.Serial) {
    zwlr_output_configuration_v1_send_cancelled(resource);
    return false;
  }
  return true;
}

// Apply and test answer from the same list; only an apply commits, and only a success (or a
// failure the fixture says was applied anyway).
void AnswerConfiguration(wl_resource* resource, bool apply) {
  Configuration& configuration = *ConfigurationOf(resource);
  if (!Checked(resource, configuration)) return;
  switch (NextAnswer()) {
    case Answer::Succeeded:
      // succeeded goes out before Commit's new state and done.
      zwlr_output_configuration_v1_send_succeeded(resource);
      if (apply) Commit(configuration);
      break;
    case Answer::FailedButApplied:
      // A test commits nothing, so an answer of FailedButApplied reads as a success to a test.
      if (!apply) {
        zwlr_output_configuration_v1_send_succeeded(resource);
        break;
      }
      // The client sees failed first, then the new state and done from Commit.
      zwlr_output_configuration_v1_send_failed(resource);
      Commit(configuration);
      break;
    case Answer::Failed: zwlr_output_configuration_v1_send_failed(resource); break;
    case Answer::Cancelled:
      // The state moved on under the client: a new serial, then the configuration is void.
      ++State.Serial;
      SendStateToAll();
      zwlr_output_configuration_v1_send_cancelled(resource);
      break;
    // Vanish does not return, so it never reaches Silent. Silent sends nothing.
    case Answer::Vanish: Vanish();
    case Answer::Silent: break;
  }
}

void Apply(wl_client*, wl_resource* resource) { AnswerConfiguration(resource, true); }
void Test(wl_client*, wl_resource* resource) { AnswerConfiguration(resource, false); }

void DestroyResource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

const struct zwlr_output_configuration_v1_interface ConfigurationImplementation = {EnableHead, DisableHead, Apply, Test,
                                                                                   DestroyResource};

void DestroyConfiguration(wl_resource* resource) {
  delete static_cast<std::shared_ptr<Configuration>*>(wl_resource_get_user_data(resource));
}

// --- zwlr_output_manager_v1 ---

void CreateConfiguration(wl_client* client, wl_resource* resource, std::uint32_t id, std::uint32_t serial) {
  auto configuration = std::make_shared<Configuration>();
  configuration->Serial = serial;
  configuration->Heads.resize(State.Outputs.size());
  wl_resource* created =
      wl_resource_create(client, &zwlr_output_configuration_v1_interface, wl_resource_get_version(resource), id);
  wl_resource_set_implementation(created, &ConfigurationImplementation,
                                 new std::shared_ptr<Configuration>(std::move(configuration)), DestroyConfiguration);
}

void ForgetManager(wl_resource* resource) {
  Managers.remove_if([resource](const ManagerBinding& binding) { return binding.Manager == resource; });
}

void Stop(wl_client*, wl_resource* resource) {
  // finished goes out before destruction. The destroy runs ForgetManager, so no later state
  // reaches this manager.
  zwlr_output_manager_v1_send_finished(resource);
  wl_resource_destroy(resource);
}

const struct zwlr_output_manager_v1_interface ManagerImplementation = {CreateConfiguration, Stop};

void BindManager(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
  wl_resource* manager = wl_resource_create(client, &zwlr_output_manager_v1_interface, int(version), id);
  wl_resource_set_implementation(manager, &ManagerImplementation, nullptr, ForgetManager);
  // The error goes out before any head. The manager never enters Managers, so ForgetManager finds
  // nothing to remove.
  if (State.ManagerError) {
    // Any text a compositor likes: libwayland-server sends it as it is (up to 127 bytes).
    wl_resource_post_error(manager, 0, "%s", State.ManagerError->c_str());
    return;
  }
  ManagerBinding binding{manager, {}};
  // Heads are sent in State.Outputs order, and the single done with the current serial closes the
  // bind's events.
  for (std::size_t i = 0; i < State.Outputs.size(); ++i) binding.Heads.push_back(SendHead(client, manager, int(i)));
  zwlr_output_manager_v1_send_done(manager, State.Serial);
  Managers.push_back(std::move(binding));
}

}  // namespace

// The global carries no data; BindManager reads State directly.
void CreateGlobal() { wl_global_create(Display, &zwlr_output_manager_v1_interface, Version, nullptr, BindManager); }

// Resends only each head's changeable state, without names or modes. Then each manager gets one
// done with the current serial.
void SendState() {
  for (const ManagerBinding& binding : Managers) {
    for (std::size_t i = 0; i < binding.Heads.size(); ++i) {
      SendHeadState(binding.Heads[i].Head, binding.Heads[i], State.Outputs[i]);
    }
    zwlr_output_manager_v1_send_done(binding.Manager, State.Serial);
  }
}

}  // namespace fakewlroots
