// A stand-in Wayland compositor for the KDE and wlroots display services' tests: it offers
// the output protocols a fixture asks for, over outputs the fixture describes, answers
// configurations as the fixture says, applies those it accepts (sending the new state and
// done, as a compositor does, so a second listing shows the change) and logs every request
// it receives. No rendering, no seats, no wl_output: the output protocols alone. Test
// tooling only.
//
//   fake-compositor SOCKET FIXTURE LOG
//
// SOCKET is a name in XDG_RUNTIME_DIR (as WAYLAND_DISPLAY takes it) or an absolute path; the
// socket accepts connections once it exists. LOG gets one JSON object per request, written
// out line by line as it arrives (before it is handled):
//
//   {"request":"wl_registry.bind","object":"wl_registry@2","args":[3,"zwlr_output_manager_v1",2,"new@4"]}
//   {"request":"zwlr_output_configuration_head_v1.set_mode","object":"zwlr_output_configuration_head_v1@9",
//    "args":["HEADLESS-1 mode 1"]}
//
// Arguments in order: numbers as sent (fixed as a double), strings, null for a null object,
// an output's own object (zwlr_output_head_v1, kde_output_device_v2) as the output's name
// (its index "#N" when it has none), a mode object as "NAME mode N" (N its place in the
// output's list), any other object as "interface@id", a new object as "new@id".
//
// FIXTURE (JSON):
//   {
//     "protocols": ["wlroots", "kde"],     // zwlr_output_manager_v1 v2; kde_output_device_v2 v2
//                                          // (one global per output) + kde_output_management_v2 v3
//                                          // + kde_output_order_v1 v1
//     "serial": 1,                         // the first zwlr_output_manager_v1.done serial
//     "answers": ["succeeded"],            // one per apply, the last repeated: "succeeded"
//                                          // (KDE: applied), "failed", "failed-but-applied"
//                                          // (reported failed, applied all the same),
//                                          // "cancelled" (wlroots: the state moves on: the
//                                          // serial changes and done is sent, then cancelled;
//                                          // KDE has no such answer and gets failed),
//                                          // "vanish" (the process exits at the apply),
//                                          // "silent" (never answered)
//     "kde_order": ["B", "A"],             // kde_output_order_v1; default: the enabled outputs'
//                                          // names in order; null: not offered (older Plasma)
//     "kde_management_version": 3,         // 2: set_primary_output only (Plasma 5.24 to 5.26)
//     "kde_primary": "A",                  // when given, kde_primary_output_v1 v2 is offered
//     "manager_error": "text",             // when given, binding zwlr_output_manager_v1 is
//                                          // answered with a protocol error (wl_display.error)
//                                          // carrying this text (libwayland-server cuts it
//                                          // at 127 bytes)
//     "outputs": [
//       { "name": "A",                     // absent or null: no name event
//         "description": "", "make": "", "model": "",
//         "serial_number": "",             // sent when not empty
//         "edid": "AP///////wA...",         // KDE: the edid event's base64 text; absent: none sent
//         "physical_size": [520, 290],     // wlroots: millimetres; absent: not sent
//         "enabled": true, "position": [0, 0], "transform": 0, "scale": 1.0,
//         "current_mode": 0,               // index into modes; absent or null: none sent
//         "modes": [ {"width": 1024, "height": 768, "refresh_mhz": 60000, "preferred": true} ],
//         "virtual_mode": false,           // wlroots: true for an output with no modes of its
//                                          // own, whose one mode (current) becomes the custom
//                                          // mode applied and is sent again
//         "transform_while_off": false }   // wlroots: true sends the transform of an output
//                                          // that is off, which the protocol sends only for
//                                          // one that is on
//     ]                                    // a mode's width, height or refresh_mhz absent or
//   }                                      // null: that event is not sent
//
// Numbers are taken as the protocol carries them (32-bit); hostile values are the point.
// A wlroots configuration on an old serial is cancelled, one that leaves a head unnamed
// raises unconfigured_head, a head named twice already_configured_head, as the protocol
// says. Exit code 2 when the fixture cannot be read or the socket not made.
#include "FakeCompositor.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

FakeState State;
wl_display* Display = nullptr;

namespace {

FILE* Log = nullptr;
std::vector<Answer> Answers{Answer::Succeeded};
std::size_t AnswerIndex = 0;

std::string OutputLabel(int index) {
  const FakeOutput& output = State.Outputs[std::size_t(index)];
  return output.Name ? *output.Name : "#" + std::to_string(index);
}

// An object argument as the log shows it.
nlohmann::json Describe(wl_resource* resource) {
  if (resource == nullptr) return nullptr;
  const std::string type = wl_resource_get_class(resource);
  void* data = wl_resource_get_user_data(resource);
  if ((type == "zwlr_output_head_v1" || type == "kde_output_device_v2") && data != nullptr) {
    return OutputLabel(int(reinterpret_cast<std::intptr_t>(data)) - 1);
  }
  if ((type == "zwlr_output_mode_v1" || type == "kde_output_device_mode_v2") && data != nullptr) {
    const ModeRef& mode = *static_cast<ModeRef*>(data);
    return OutputLabel(mode.Output) + " mode " + std::to_string(mode.Mode);
  }
  return type + "@" + std::to_string(wl_resource_get_id(resource));
}

void LogRequest(void*, wl_protocol_logger_type type, const wl_protocol_logger_message* message) {
  if (type != WL_PROTOCOL_LOGGER_REQUEST) return;
  nlohmann::json args = nlohmann::json::array();
  const char* signature = message->message->signature;
  int index = 0;
  for (const char* c = signature; *c != '\0' && index < message->arguments_count; ++c) {
    const wl_argument& arg = message->arguments[index];
    switch (*c) {
      case 'i': args.push_back(arg.i); break;
      case 'u': args.push_back(arg.u); break;
      case 'f': args.push_back(wl_fixed_to_double(arg.f)); break;
      case 's': args.push_back(arg.s == nullptr ? nlohmann::json(nullptr) : nlohmann::json(arg.s)); break;
      // A wl_resource begins with its wl_object, as libwayland-server lays it out.
      case 'o': args.push_back(Describe(reinterpret_cast<wl_resource*>(arg.o))); break;
      case 'n': args.push_back("new@" + std::to_string(arg.n)); break;
      case 'a': args.push_back("array"); break;
      case 'h': args.push_back("fd"); break;
      default: continue;  // '?' and version digits describe the next argument
    }
    ++index;
  }
  const nlohmann::json line = {
      {"request", std::string(wl_resource_get_class(message->resource)) + "." + message->message->name},
      {"object", std::string(wl_resource_get_class(message->resource)) + "@" +
                     std::to_string(wl_resource_get_id(message->resource))},
      {"args", args}};
  std::fprintf(Log, "%s\n", line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  std::fflush(Log);
}

Answer ParseAnswer(const std::string& word) {
  if (word == "succeeded" || word == "applied") return Answer::Succeeded;
  if (word == "failed") return Answer::Failed;
  if (word == "failed-but-applied") return Answer::FailedButApplied;
  if (word == "cancelled") return Answer::Cancelled;
  if (word == "vanish") return Answer::Vanish;
  if (word == "silent") return Answer::Silent;
  throw std::runtime_error("unknown answer " + word);
}

template <typename T>
std::optional<T> Optional(const nlohmann::json& object, const char* key) {
  if (!object.contains(key) || object[key].is_null()) return std::nullopt;
  return object[key].get<T>();
}

void ReadFixture(const std::string& path, bool& wlroots, bool& kde) {
  std::ifstream file(path);
  const nlohmann::json fixture = nlohmann::json::parse(file);
  for (const auto& protocol : fixture.value("protocols", nlohmann::json::array())) {
    if (protocol == "wlroots") wlroots = true;
    if (protocol == "kde") kde = true;
  }
  State.Serial = fixture.value("serial", 1u);
  if (fixture.contains("answers")) {
    Answers.clear();
    for (const auto& word : fixture["answers"]) Answers.push_back(ParseAnswer(word.get<std::string>()));
  }
  for (const auto& entry : fixture.value("outputs", nlohmann::json::array())) {
    FakeOutput output;
    output.Name = Optional<std::string>(entry, "name");
    output.Description = entry.value("description", "");
    output.Make = entry.value("make", "");
    output.Model = entry.value("model", "");
    output.SerialNumber = entry.value("serial_number", "");
    output.Edid = Optional<std::string>(entry, "edid");
    if (entry.contains("physical_size")) {
      const nlohmann::json& size = entry["physical_size"];
      output.PhysicalSizeMm = {size[0].get<std::int32_t>(), size[1].get<std::int32_t>()};
    }
    output.Enabled = entry.value("enabled", true);
    if (entry.contains("position")) {
      output.X = entry["position"][0].get<std::int32_t>();
      output.Y = entry["position"][1].get<std::int32_t>();
    }
    output.Transform = entry.value("transform", 0);
    output.TransformWhileOff = entry.value("transform_while_off", false);
    output.Scale = entry.value("scale", 1.0);
    output.CurrentMode = Optional<int>(entry, "current_mode").value_or(-1);
    for (const auto& mode : entry.value("modes", nlohmann::json::array())) {
      output.Modes.push_back({Optional<std::int32_t>(mode, "width"), Optional<std::int32_t>(mode, "height"),
                              Optional<std::int32_t>(mode, "refresh_mhz"), mode.value("preferred", false)});
    }
    if (output.CurrentMode >= int(output.Modes.size())) output.CurrentMode = -1;
    output.VirtualMode = entry.value("virtual_mode", false) && output.Modes.size() == 1 && output.CurrentMode == 0;
    State.Outputs.push_back(std::move(output));
  }
  State.KdeOrderOffered = !fixture.contains("kde_order") || !fixture["kde_order"].is_null();
  State.KdeManagementVersion = fixture.value("kde_management_version", 3u);
  if (State.KdeOrderOffered && fixture.contains("kde_order")) {
    State.KdeOrder = fixture["kde_order"].get<std::vector<std::string>>();
  } else {
    for (const FakeOutput& output : State.Outputs) {
      if (output.Enabled && output.Name) State.KdeOrder.push_back(*output.Name);
    }
  }
  State.KdePrimary = Optional<std::string>(fixture, "kde_primary");
  State.ManagerError = Optional<std::string>(fixture, "manager_error");
}

// A listening socket at the path, handed to libwayland; a name is taken in XDG_RUNTIME_DIR.
bool AddSocket(const std::string& socketName) {
  std::string path = socketName;
  if (path.empty() || path[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr) return false;
    path = std::string(runtime) + "/" + socketName;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  unlink(path.c_str());
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
    return false;
  }
  return wl_display_add_socket_fd(Display, fd) == 0;
}

}  // namespace

Answer NextAnswer() {
  const Answer answer = Answers[std::min(AnswerIndex, Answers.size() - 1)];
  ++AnswerIndex;
  return answer;
}

void Vanish() {
  std::fflush(Log);
  _exit(0);
}

void SendStateToAll() {
  fakewlroots::SendState();
  fakekde::SendState();
}

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fake-compositor SOCKET FIXTURE LOG\n");
    return 2;
  }
  bool wlroots = false;
  bool kde = false;
  try {
    ReadFixture(argv[2], wlroots, kde);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fake-compositor: %s: %s\n", argv[2], error.what());
    return 2;
  }
  Log = std::fopen(argv[3], "a");
  Display = wl_display_create();
  if (Log == nullptr || Display == nullptr) return 2;
  wl_display_add_protocol_logger(Display, LogRequest, nullptr);
  if (wlroots) fakewlroots::CreateGlobal();
  if (kde) fakekde::CreateGlobals();
  if (!AddSocket(argv[1])) {
    std::fprintf(stderr, "fake-compositor: cannot listen on %s\n", argv[1]);
    return 2;
  }
  wl_display_run(Display);
  return 0;
}
