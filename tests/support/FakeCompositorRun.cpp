/*
 * Starts the compositor program named by FAKE_COMPOSITOR_PATH inside a temporary folder, handing
 * it a socket name, the fixture written out as JSON and an empty request log, and waits until its
 * socket takes a connection. Requests and RequestsOf read the log back line by line, so each call
 * sees only what the process has written by then. Running polls the child without reaping it,
 * leaving it waitable for StopProgram in the destructor.
 */
#include "FakeCompositorRun.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Process.h"

namespace {

// Makes one connect attempt to the Unix socket at the path and returns true only when the listener
// takes it. The path is cut to fit sun_path with room for a terminating zero, and the descriptor
// is closed either way, so repeated polls leave nothing open.
bool Accepts(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

}  // namespace

FakeCompositorRun::FakeCompositorRun(const nlohmann::json& fixture) : Folder(std::make_unique<TempFolder>()) {
  RuntimeDir = Folder->File("runtime");
  mkdir(RuntimeDir.c_str(), 0700);
  Socket = "wayland-fake";
  LogPath = Folder->File("requests");
  // Created empty before the spawn, so Requests finds a readable file even before anything has
  // been logged.
  WriteFile(LogPath, "");
  WriteFile(Folder->File("fixture.json"), fixture.dump());
  Pid = SpawnProgram({FAKE_COMPOSITOR_PATH, Socket, Folder->File("fixture.json"), LogPath},
                     {{"XDG_RUNTIME_DIR", RuntimeDir}}, Folder->File("stderr"));
  // Polled every 5 ms for up to 10 seconds. The wait also ends early once the process has exited,
  // and the exception then carries its stderr.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Accepts(RuntimeDir + "/" + Socket)) {
    if (!Running() || std::chrono::steady_clock::now() > deadline) {
      const std::string message = ReadFile(Folder->File("stderr"));
      // A constructor that throws gets no destructor call, so the process is stopped here instead.
      StopProgram(Pid);
      Pid = -1;
      throw std::runtime_error("the stand-in compositor did not start: " + message);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

FakeCompositorRun::~FakeCompositorRun() { StopProgram(Pid); }

std::vector<nlohmann::json> FakeCompositorRun::Requests() const {
  std::vector<nlohmann::json> requests;
  std::istringstream lines(ReadFile(LogPath));
  // One JSON object per line; a line that is not JSON makes parse throw.
  for (std::string line; std::getline(lines, line);) requests.push_back(nlohmann::json::parse(line));
  return requests;
}

std::vector<std::string> FakeCompositorRun::RequestsOf(const std::string& prefix) const {
  std::vector<std::string> shown;
  for (const nlohmann::json& request : Requests()) {
    const std::string name = request["request"];
    // rfind starting at position 0 can only match at the very start, so this is a prefix test.
    if (name.rfind(prefix, 0) != 0) continue;
    nlohmann::json args = nlohmann::json::array();
    for (const nlohmann::json& arg : request["args"]) {
      // Strings starting with "new@" are dropped; every other argument, numbers included, is kept
      // in its order.
      if (!arg.is_string() || arg.get<std::string>().rfind("new@", 0) != 0) args.push_back(arg);
    }
    shown.push_back(name + " " + args.dump());
  }
  return shown;
}

bool FakeCompositorRun::Running() const {
  if (Pid <= 0) return false;
  siginfo_t info{};
  // WNOWAIT leaves the child waitable, and WNOHANG returns at once with si_pid still zero while
  // the child lives; an exit or a failed waitid gives false.
  return waitid(P_PID, id_t(Pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}
