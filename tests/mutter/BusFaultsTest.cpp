// tavelon on a working X server with a session bus address that cannot serve: refused,
// another user's bus, not a bus at all, closed at once, silent, stopped. Whatever fails
// before the bus has answered, the run is an X11 run, every time, byte for byte as with no
// bus address, and a silent bus costs one wait per run.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "MutterRun.h"
#include "Sim.h"
#include "X11Run.h"

namespace {

// A unix socket that accepts every connection and closes it at once, or holds it and never
// says a word. Counts the connections it took.
class SocketStandIn {
 public:
  enum class Answer { CloseAtOnce, Never };
  explicit SocketStandIn(Answer answer) : Answering(answer) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = Folder.File("socket");
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    Listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Listener == -1 || bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(Listener, 16) != 0) {
      throw std::runtime_error("cannot listen on " + path);
    }
    Address = "unix:path=" + path;
    Thread = std::thread([this] { Serve(); });
  }
  ~SocketStandIn() {
    Stop = true;
    Thread.join();
    for (int connection : Held) close(connection);
    close(Listener);
  }
  SocketStandIn(const SocketStandIn&) = delete;
  SocketStandIn& operator=(const SocketStandIn&) = delete;

  std::string Address;
  std::atomic<int> Connections{0};

 private:
  void Serve() {
    while (!Stop) {
      pollfd listening{Listener, POLLIN, 0};
      if (poll(&listening, 1, 50) != 1) continue;
      const int connection = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection == -1) continue;
      ++Connections;
      if (Answering == Answer::CloseAtOnce) {
        close(connection);
      } else {
        Held.push_back(connection);
      }
    }
  }
  Answer Answering;
  TempFolder Folder;
  int Listener = -1;
  std::vector<int> Held;  // the serving thread's until it ends
  std::atomic<bool> Stop{false};
  std::thread Thread;
};

// A session bus daemon run as nobody (uid 65534), as `sudo -E` leaves the caller's bus
// address to a program run as root: the daemon refuses root's authentication.
struct OtherUsersBus {
  OtherUsersBus() {
    const std::string place = Folder.File("nobody");
    chmod(Folder.Path.c_str(), 0755);
    mkdir(place.c_str(), 0777);
    chmod(place.c_str(), 0777);
    Address = "unix:path=" + place + "/bus";
    Pid = SpawnProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "dbus-daemon", "--session",
                        "--nofork", "--nopidfile", "--address=" + Address},
                       {}, Folder.File("bus.log"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(place + "/bus")) {
      if (std::chrono::steady_clock::now() > deadline) {
        StopProgram(Pid);
        throw std::runtime_error("dbus-daemon as nobody did not start: " + ReadFile(Folder.File("bus.log")));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~OtherUsersBus() { StopProgram(Pid); }
  TempFolder Folder;
  std::string Address;
  int Pid = -1;
};

// Holds a process with SIGSTOP until the object goes.
struct Stopped {
  explicit Stopped(int pid) : Pid(pid) { kill(Pid, SIGSTOP); }
  ~Stopped() { kill(Pid, SIGCONT); }
  int Pid;
};

TEST(BusThatCannotServe, RunUsesX11EveryTime) {
  const XServer server(XServerKind::Xvfb);
  const RunResult noBus = RunTavelon({"", server.Display, ""}, {});
  ASSERT_EQ(noBus.ExitCode, 0);
  ASSERT_NE(noBus.Out.find(Lines({"Device Num: 0 Device Name: \"screen\"  "})), std::string::npos) << noBus.Out;

  SocketStandIn closing(SocketStandIn::Answer::CloseAtOnce);
  SocketStandIn silent(SocketStandIn::Answer::Never);
  const OtherUsersBus otherUser;
  const MutterSession busAlone(std::vector<std::string>{});
  const Stopped busStopped(busAlone.BusDaemonPid());
  struct Row {
    const char* What;
    std::string Address;
    int Runs;  // enough to catch a flip of one run in four
    const SocketStandIn* Counted;
  };
  const Row rows[] = {
      {"another user's bus", otherUser.Address, 3, nullptr},
      {"refused", "tcp:host=127.0.0.1,port=1", 3, nullptr},
      {"the X server's socket", "unix:path=/tmp/.X11-unix/X" + server.Display.substr(1), 3, nullptr},
      {"closed at once", closing.Address, 12, &closing},
      {"never answers", silent.Address, 2, &silent},
      {"bus daemon stopped", busAlone.BusAddress, 1, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    for (int run = 0; run < row.Runs; ++run) {
      const RunResult result = RunTavelon({row.Address, server.Display, ""}, {});
      EXPECT_EQ(result.Out, noBus.Out) << "run " << run;
      EXPECT_EQ(result.ExitCode, 0) << "run " << run;
      EXPECT_FALSE(result.TimedOut);
    }
    // One connection, so one wait at most, per run: the bus is not asked again.
    if (row.Counted != nullptr) {
      EXPECT_EQ(row.Counted->Connections.load(), row.Runs);
    }
  }
}

}  // namespace
