// Mutter's DisplayConfig interface over sd-bus (GNOME display service, Linux product): the
// calls, their argument encoding and the decoding of GetCurrentState's nested reply. Only
// the bus and the interface's shapes belong here; the mapping to display records is
// MutterDisplay.cpp's.
#include "MutterBus.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "SdBusLibrary.h"

namespace mutter {

namespace {

constexpr const char* DisplayConfigName = "org.gnome.Mutter.DisplayConfig";
constexpr const char* DisplayConfigPath = "/org/gnome/Mutter/DisplayConfig";
// A compositor that stops answering costs a read at most this, then the read fails.
constexpr std::uint64_t ReadTimeoutMicroseconds = 3'000'000;
// A monitor can take longer than a read to set a mode: a change waits as long as the
// desktop's own tools do (GLib's default D-Bus timeout).
constexpr std::uint64_t ApplyTimeoutMicroseconds = 25'000'000;
constexpr const char* ResourcesSignature = "ua(uxiiiiiuaua{sv})a(uxiausauaua{sv})a(uxuudu)ii";
constexpr const char* CurrentStateSignature = "ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}";

const SdBusLibrary* Library = nullptr;
sd_bus* Bus = nullptr;
bool BusTried = false;
// Set once the bus daemon has answered Hello (sd-bus then calls the bus ready): a failure
// before that, in connecting, authenticating or waiting, means there is no bus to use; one
// after it is the owner's or the connection's.
bool BusAnswered = false;
// Set once a call has timed out or the connection broke: later calls fail at once rather
// than wait again.
bool BusLost = false;

// Owns a message; unreferenced when it goes.
struct Message {
  sd_bus_message* Pointer = nullptr;
  Message() = default;
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;
  ~Message() {
    if (Pointer != nullptr) Library->MessageUnref(Pointer);
  }
};

// Connects at the first call of the run; the platform's session bus address only.
bool Connect() {
  if (!BusTried) {
    BusTried = true;
    if (!HasBusAddress()) return false;
    Library = LoadSdBus();
    if (Library == nullptr || Library->OpenUser(&Bus) < 0) Bus = nullptr;
  }
  return Bus != nullptr && !BusLost;
}

int KeepReply(sd_bus_message* message, void* reply, sd_bus_error*) {
  *static_cast<sd_bus_message**>(reply) = Library->MessageRef(message);
  return 1;
}

// The answers for a call that got none: sd-bus's own timeout or closed connection, or the
// bus daemon's word that the owner left without replying.
bool IsNoReply(sd_bus_message* reply) {
  return Library->IsMethodError(reply, "org.freedesktop.DBus.Error.Timeout") > 0 ||
         Library->IsMethodError(reply, "org.freedesktop.DBus.Error.NoReply") > 0;
}

// Sends the call and waits, at most timeout microseconds, for its reply: a method return
// (true) or an error, the bus's own included (false). Sent asynchronously because
// sd_bus_call first waits for the bus's answer to Hello: this way the run's first call
// follows Hello at once and costs no round trip of its own.
bool Call(Message& call, Message& reply, std::uint64_t timeout) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeout);
  sd_bus_slot* slot = nullptr;
  if (Library->CallAsync(Bus, &slot, call.Pointer, KeepReply, &reply.Pointer, timeout) < 0) {
    BusLost = true;
    return false;
  }
  while (reply.Pointer == nullptr) {
    // A message no call waits for (the bus daemon's NameAcquired) is dropped.
    sd_bus_message* unclaimed = nullptr;
    const int processed = Library->Process(Bus, &unclaimed);
    if (unclaimed != nullptr) Library->MessageUnref(unclaimed);
    if (!BusAnswered && Library->IsReady(Bus) > 0) BusAnswered = true;
    if (processed > 0) continue;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (processed < 0 || left.count() <= 0 || Library->Wait(Bus, std::uint64_t(left.count())) < 0) break;
  }
  Library->SlotUnref(slot);
  // No reply in time, sd-bus's own timeout or a lost connection: the bus is not asked again.
  if (reply.Pointer == nullptr || IsNoReply(reply.Pointer)) {
    BusLost = true;
    return false;
  }
  BusAnswered = true;
  return Library->IsMethodError(reply.Pointer, nullptr) == 0;
}

bool NewDisplayConfigCall(Message& call, const char* method) {
  return Connect() &&
         Library->NewMethodCall(Bus, &call.Pointer, DisplayConfigName, DisplayConfigPath, DisplayConfigName, method) >= 0;
}

// Reads an a{sv}, handing each key to onEntry positioned before its variant; onEntry reads
// the variant or returns false to have it skipped. False when the message is malformed.
template <typename OnEntry>
bool ReadProperties(sd_bus_message* message, OnEntry onEntry) {
  if (Library->EnterContainer(message, 'a', "{sv}") <= 0) return false;
  int entered;
  while ((entered = Library->EnterContainer(message, 'e', "sv")) > 0) {
    const char* key = nullptr;
    if (Library->Read(message, "s", &key) < 0) return false;
    if (!onEntry(key) && Library->Skip(message, "v") < 0) return false;
    if (Library->ExitContainer(message) < 0) return false;
  }
  return entered == 0 && Library->ExitContainer(message) >= 0;
}

// Reads the variant's value when it holds the basic type wanted ("b", "s", "u").
bool ReadVariant(sd_bus_message* message, const char* type, void* value) {
  char kind = 0;
  const char* contents = nullptr;
  if (Library->PeekType(message, &kind, &contents) <= 0 || kind != 'v' || std::strcmp(contents, type) != 0) {
    return false;
  }
  return Library->EnterContainer(message, 'v', type) > 0 && Library->Read(message, type, value) > 0 &&
         Library->ExitContainer(message) >= 0;
}

// A mode the records can carry: sizes above 0, a refresh that rounds into 32 bits.
bool Representable(const MonitorMode& mode) {
  return mode.Width > 0 && mode.Height > 0 && std::isfinite(mode.RefreshHz) && mode.RefreshHz >= 0 &&
         mode.RefreshHz < 2147483647.0;
}

bool ReadMode(sd_bus_message* message, Monitor& monitor) {
  const char* id = nullptr;
  MonitorMode mode;
  double preferredScale = 0;
  if (Library->Read(message, "siidd", &id, &mode.Width, &mode.Height, &mode.RefreshHz, &preferredScale) < 0 ||
      Library->EnterContainer(message, 'a', "d") < 0) {
    return false;
  }
  mode.Id = id;
  if (std::isfinite(preferredScale) && preferredScale > 0) mode.PreferredScale = preferredScale;
  double scale = 0;
  int read;
  while ((read = Library->Read(message, "d", &scale)) > 0) {
    if (std::isfinite(scale) && scale > 0) mode.Scales.push_back(scale);
  }
  if (read < 0 || Library->ExitContainer(message) < 0) return false;
  int current = 0, interlaced = 0, preferred = 0;
  const bool ok = ReadProperties(message, [&](const char* key) {
    if (std::strcmp(key, "is-current") == 0) return ReadVariant(message, "b", &current);
    if (std::strcmp(key, "is-preferred") == 0) return ReadVariant(message, "b", &preferred);
    return std::strcmp(key, "is-interlaced") == 0 && ReadVariant(message, "b", &interlaced);
  });
  mode.Interlaced = interlaced != 0;
  mode.Preferred = preferred != 0;
  if (!Representable(mode)) return ok;
  if (current != 0) monitor.CurrentMode = static_cast<int>(monitor.Modes.size());
  monitor.Modes.push_back(std::move(mode));
  return ok;
}

bool ReadMonitor(sd_bus_message* message, Monitor& monitor) {
  const char *connector = nullptr, *vendor = nullptr, *product = nullptr, *serial = nullptr;
  if (Library->Read(message, "(ssss)", &connector, &vendor, &product, &serial) < 0) return false;
  monitor.Connector = connector;
  monitor.Vendor = vendor;
  monitor.Product = product;
  monitor.Serial = serial;
  monitor.Description = std::string(vendor) + " " + product;
  if (Library->EnterContainer(message, 'a', "(siiddada{sv})") <= 0) return false;
  int entered;
  while ((entered = Library->EnterContainer(message, 'r', "siiddada{sv}")) > 0) {
    if (!ReadMode(message, monitor) || Library->ExitContainer(message) < 0) return false;
  }
  if (entered < 0 || Library->ExitContainer(message) < 0) return false;
  return ReadProperties(message, [&](const char* key) {
    const char* name = nullptr;
    if (std::strcmp(key, "display-name") != 0 || !ReadVariant(message, "s", &name)) return false;
    monitor.Description = name;
    return true;
  });
}

bool ReadLogicalMonitor(sd_bus_message* message, LogicalMonitor& logical) {
  int primary = 0;
  if (Library->Read(message, "iidub", &logical.X, &logical.Y, &logical.Scale, &logical.Transform, &primary) < 0) {
    return false;
  }
  logical.Primary = primary != 0;
  if (Library->EnterContainer(message, 'a', "(ssss)") <= 0) return false;
  const char *connector = nullptr, *vendor = nullptr, *product = nullptr, *serial = nullptr;
  int read;
  while ((read = Library->Read(message, "(ssss)", &connector, &vendor, &product, &serial)) > 0) {
    logical.Connectors.emplace_back(connector);
  }
  return read == 0 && Library->ExitContainer(message) >= 0 && Library->Skip(message, "a{sv}") >= 0;
}

// Decodes a reply whose signature has been checked; false if it still does not parse.
bool DecodeCurrentState(sd_bus_message* message, DisplayState& state) {
  if (Library->Read(message, "u", &state.Serial) < 0) return false;
  if (Library->EnterContainer(message, 'a', "((ssss)a(siiddada{sv})a{sv})") <= 0) return false;
  int entered;
  while ((entered = Library->EnterContainer(message, 'r', "(ssss)a(siiddada{sv})a{sv}")) > 0) {
    state.Monitors.emplace_back();
    if (!ReadMonitor(message, state.Monitors.back()) || Library->ExitContainer(message) < 0) return false;
  }
  if (entered < 0 || Library->ExitContainer(message) < 0) return false;
  if (Library->EnterContainer(message, 'a', "(iiduba(ssss)a{sv})") <= 0) return false;
  while ((entered = Library->EnterContainer(message, 'r', "iiduba(ssss)a{sv}")) > 0) {
    state.LogicalMonitors.emplace_back();
    if (!ReadLogicalMonitor(message, state.LogicalMonitors.back()) || Library->ExitContainer(message) < 0) {
      return false;
    }
  }
  if (entered < 0 || Library->ExitContainer(message) < 0) return false;
  return ReadProperties(message, [&](const char* key) {
    return std::strcmp(key, "layout-mode") == 0 && ReadVariant(message, "u", &state.LayoutMode);
  });
}

bool AppendLogicalMonitor(sd_bus_message* message, const LogicalMonitorLayout& logical) {
  if (Library->OpenContainer(message, 'r', "iiduba(ssa{sv})") < 0 ||
      Library->Append(message, "iidub", logical.X, logical.Y, logical.Scale, logical.Transform,
                      static_cast<int>(logical.Primary)) < 0 ||
      Library->OpenContainer(message, 'a', "(ssa{sv})") < 0) {
    return false;
  }
  for (const MonitorAssignment& monitor : logical.Monitors) {
    if (Library->Append(message, "(ssa{sv})", monitor.Connector.c_str(), monitor.ModeId.c_str(), 0) < 0) return false;
  }
  return Library->CloseContainer(message) >= 0 && Library->CloseContainer(message) >= 0;
}

}  // namespace

StateRead ReadCurrentState(DisplayState& state) {
  state = DisplayState{};
  Message call, reply;
  const StateRead unreachable = BusAnswered ? StateRead::Failed : StateRead::NoOwner;
  if (!Connect()) return unreachable;
  if (!NewDisplayConfigCall(call, "GetCurrentState") || Library->SetAutoStart(call.Pointer, 0) < 0) {
    return unreachable;
  }
  if (!Call(call, reply, ReadTimeoutMicroseconds)) {
    if (!BusAnswered) return StateRead::NoOwner;
    const bool noOwner =
        reply.Pointer != nullptr &&
        (Library->IsMethodError(reply.Pointer, "org.freedesktop.DBus.Error.ServiceUnknown") > 0 ||
         Library->IsMethodError(reply.Pointer, "org.freedesktop.DBus.Error.NameHasNoOwner") > 0);
    return noOwner ? StateRead::NoOwner : StateRead::Failed;
  }
  if (Library->HasSignature(reply.Pointer, CurrentStateSignature) <= 0 || !DecodeCurrentState(reply.Pointer, state)) {
    state = DisplayState{};
    return StateRead::Failed;
  }
  return StateRead::Read;
}

namespace {

// Reads an au: a CRTC's transforms, an output's possible CRTCs.
bool ReadUints(sd_bus_message* message, std::vector<std::uint32_t>& values) {
  if (Library->EnterContainer(message, 'a', "u") < 0) return false;
  std::uint32_t value = 0;
  int read;
  while ((read = Library->Read(message, "u", &value)) > 0) values.push_back(value);
  return read == 0 && Library->ExitContainer(message) >= 0;
}

std::uint32_t MaskOf(const std::vector<std::uint32_t>& transforms) {
  std::uint32_t mask = 0;
  for (std::uint32_t transform : transforms) {
    if (transform < 32) mask |= 1u << transform;
  }
  return mask;
}

}  // namespace

bool ReadSupportedTransforms(std::vector<std::pair<std::string, std::uint32_t>>& transforms) {
  transforms.clear();
  Message call, reply;
  if (!NewDisplayConfigCall(call, "GetResources") || Library->SetAutoStart(call.Pointer, 0) < 0 ||
      !Call(call, reply, ReadTimeoutMicroseconds) || Library->HasSignature(reply.Pointer, ResourcesSignature) <= 0) {
    return false;
  }
  sd_bus_message* message = reply.Pointer;
  std::uint32_t serial = 0;
  if (Library->Read(message, "u", &serial) < 0 || Library->EnterContainer(message, 'a', "(uxiiiiiuaua{sv})") < 0) {
    return false;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> crtcMasks;  // CRTC id, its transforms
  int entered;
  while ((entered = Library->EnterContainer(message, 'r', "uxiiiiiuaua{sv}")) > 0) {
    std::uint32_t id = 0, currentTransform = 0;
    std::int64_t winsysId = 0;
    std::int32_t x = 0, y = 0, width = 0, height = 0, currentMode = 0;
    std::vector<std::uint32_t> crtcTransforms;
    if (Library->Read(message, "uxiiiiiu", &id, &winsysId, &x, &y, &width, &height, &currentMode,
                      &currentTransform) < 0 ||
        !ReadUints(message, crtcTransforms) || Library->Skip(message, "a{sv}") < 0 ||
        Library->ExitContainer(message) < 0) {
      return false;
    }
    crtcMasks.emplace_back(id, MaskOf(crtcTransforms));
  }
  if (entered < 0 || Library->ExitContainer(message) < 0) return false;
  const auto maskOfCrtc = [&](std::uint32_t id) {
    for (const auto& [crtc, mask] : crtcMasks) {
      if (crtc == id) return mask;
    }
    return 0u;
  };
  if (Library->EnterContainer(message, 'a', "(uxiausauaua{sv})") < 0) return false;
  while ((entered = Library->EnterContainer(message, 'r', "uxiausauaua{sv}")) > 0) {
    std::uint32_t id = 0;
    std::int64_t winsysId = 0;
    std::int32_t currentCrtc = -1;
    std::vector<std::uint32_t> possibleCrtcs;
    const char* name = nullptr;
    if (Library->Read(message, "uxi", &id, &winsysId, &currentCrtc) < 0 || !ReadUints(message, possibleCrtcs) ||
        Library->Read(message, "s", &name) < 0 || Library->Skip(message, "auaua{sv}") < 0 ||
        Library->ExitContainer(message) < 0) {
      return false;
    }
    std::uint32_t mask = 0;
    if (currentCrtc >= 0) {
      mask = maskOfCrtc(std::uint32_t(currentCrtc));
    } else if (!possibleCrtcs.empty()) {
      mask = ~0u;
      for (std::uint32_t crtc : possibleCrtcs) mask &= maskOfCrtc(crtc);
    }
    transforms.emplace_back(name, mask);
  }
  return entered == 0 && Library->ExitContainer(message) >= 0;
}

bool ApplyMonitorsConfig(std::uint32_t serial, ApplyMethod method, const std::vector<LogicalMonitorLayout>& layout) {
  Message call, reply;
  if (!NewDisplayConfigCall(call, "ApplyMonitorsConfig") ||
      Library->Append(call.Pointer, "uu", serial, static_cast<std::uint32_t>(method)) < 0 ||
      Library->OpenContainer(call.Pointer, 'a', "(iiduba(ssa{sv}))") < 0) {
    return false;
  }
  for (const LogicalMonitorLayout& logical : layout) {
    if (!AppendLogicalMonitor(call.Pointer, logical)) return false;
  }
  if (Library->CloseContainer(call.Pointer) < 0 || Library->Append(call.Pointer, "a{sv}", 0) < 0) return false;
  return Call(call, reply, ApplyTimeoutMicroseconds);
}

// Without an address sd-bus would look for a bus of its own choosing; none is asked.
bool HasBusAddress() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address != nullptr && address[0] != '\0';
}

bool BusLibraryMissing() { return HasBusAddress() && LoadSdBus() == nullptr; }

}  // namespace mutter
