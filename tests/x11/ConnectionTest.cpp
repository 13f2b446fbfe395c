// tavelon's own way to the X server, against real Xvfb servers: every form of DISPLAY that
// XCB takes leads to the same server (a display number, a screen, "unix:", the socket's path,
// TCP to this machine), the abstract socket is tried before the socket file, a server that
// takes no connection costs the deadline and no more, and a server that requires an
// MIT-MAGIC-COOKIE-1 is given the one XAUTHORITY holds for it, looked up as XCB looks it up,
// and nothing else. A server's reason for refusing the connection reaches standard error as
// one line, whatever bytes it holds. A server that takes the connection and never answers
// costs the deadline, whatever the program inherits for SIGALRM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "FullListenQueue.h"
#include "Sim.h"
#include "X11Run.h"

namespace {

RunResult ListOn(const std::string& display, const std::string& authority = "") {
  RunOptions options;
  options.Arguments = {"foo"};
  options.Environment = {{"DISPLAY", display}};
  options.Unset = {"DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XAUTHORITY"};
  if (!authority.empty()) options.Environment.emplace_back("XAUTHORITY", authority);
  options.TimeoutSeconds = 20;
  return RunProgram(TAVELON_PATH, options);
}

const std::string NoDevice = Lines({"Error EnumDisplayDevices for device 0"});

// Runs xauth on the file with the arguments; throws when it fails.
void Xauth(const std::string& file, const std::vector<std::string>& arguments) {
  RunOptions options;
  options.Arguments = {"-q", "-f", file};
  options.Arguments.insert(options.Arguments.end(), arguments.begin(), arguments.end());
  options.TimeoutSeconds = 20;
  const RunResult run = RunProgram("/usr/bin/xauth", options);
  if (run.ExitCode != 0) throw std::runtime_error("xauth failed: " + run.Err);
}

// Whether this machine resolves "localhost" (a fresh Debian root has no /etc/hosts, and
// neither XCB nor tavelon then finds it): TCP by host name is tried only then, by address
// always.
bool LocalhostResolves() {
  addrinfo* found = nullptr;
  if (getaddrinfo("localhost", nullptr, nullptr, &found) != 0) return false;
  freeaddrinfo(found);
  return true;
}

TEST(X11Connection, EveryFormOfDisplayLeadsToTheServer) {
  const XServer server(XServerKind::Xvfb, {"1024x768x24"}, {"-listen", "tcp"});
  const std::string number = server.Display.substr(1);
  const std::string socketFile = "/tmp/.X11-unix/X" + number;
  const RunResult plain = ListOn(server.Display);
  ASSERT_EQ(plain.ExitCode, 0) << plain.Out;
  ASSERT_NE(plain.Out.find("Device Num: 0"), std::string::npos) << plain.Out;
  std::vector<std::string> displays = {":" + number + ".0", "unix:" + number, "unix/:" + number, socketFile,
                                      "unix:" + socketFile, "127.0.0.1:" + number, "tcp/127.0.0.1:" + number,
                                      "inet/127.0.0.1:" + number};
  if (LocalhostResolves()) displays.insert(displays.end(), {"localhost:" + number, "tcp/localhost:" + number});
  for (const std::string& display : displays) {
    const RunResult run = ListOn(display);
    EXPECT_EQ(run.Out, plain.Out) << display;
    EXPECT_EQ(run.ExitCode, 0) << display;
  }
  // A screen the server does not have, a socket path with screen 0 (a screen is named from
  // "/PATH.1" on), a protocol XCB does not know, no display number.
  for (const std::string& display :
       {":" + number + ".1", socketFile + ".0", "decnet/127.0.0.1:" + number, std::string("127.0.0.1")}) {
    const RunResult run = ListOn(display);
    EXPECT_EQ(run.Out, NoDevice) << display;
    EXPECT_EQ(run.ExitCode, 1) << display;
  }
  // Without its socket file the server is still reached on this machine, on Linux's abstract
  // socket, tried first; its path then leads nowhere.
  ASSERT_EQ(unlink(socketFile.c_str()), 0);
  EXPECT_EQ(ListOn(server.Display).Out, plain.Out);
  EXPECT_EQ(ListOn(socketFile).Out, NoDevice);
}

// A display number nobody holds, held for the test by its lock file as an X server holds
// it, with a socket on it whose listen queue is full: a server that stopped with clients
// queued. Its abstract socket, the one XCB tries first.
struct StoppedServer {
  StoppedServer() {
    for (int number = 900; number < 1300 && !Queue; ++number) {
      const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) continue;
      const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
      if (fd == -1) continue;
      char pid[12];  // as X servers write theirs
      std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
      const bool written = write(fd, pid, 11) == 11;
      close(fd);
      auto queue = std::make_unique<FullListenQueue>("/tmp/.X11-unix/X" + std::to_string(number), true);
      if (written && queue->Full) {
        Queue = std::move(queue);
        Display = ":" + std::to_string(number);
        LockFile = lock;
      } else {
        unlink(lock.c_str());
      }
    }
  }
  ~StoppedServer() {
    Queue.reset();
    if (!LockFile.empty()) unlink(LockFile.c_str());
  }
  StoppedServer(const StoppedServer&) = delete;
  StoppedServer& operator=(const StoppedServer&) = delete;

  std::unique_ptr<FullListenQueue> Queue;
  std::string Display;
  std::string LockFile;
};

TEST(X11Connection, ServerTakingNoConnectionCostsTheDeadline) {
  const StoppedServer server;
  ASSERT_TRUE(server.Queue) << "no display number to hold";
  const auto start = std::chrono::steady_clock::now();
  const RunResult run = ListOn(server.Display);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(run.TimedOut);
  EXPECT_LT(seconds, 8.0);  // the deadline is 3 s
  EXPECT_EQ(run.Out, NoDevice);
  EXPECT_EQ(run.ExitCode, 1);
}

// A stand-in X server on a socket file that takes connections and never answers: each
// connect completes (the kernel queues it), and nobody reads the setup request or writes a
// byte back, as with a server that hangs before its first answer.
class SilentServer {
 public:
  explicit SilentServer(const std::string& path) : Listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(Listener, 8) != 0) {
      throw std::runtime_error("cannot listen on " + path);
    }
  }
  ~SilentServer() { close(Listener); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

 private:
  int Listener;
};

// SIGALRM as this process handles it while the object lives, and so every program it starts
// meanwhile (a signal mask and an ignored signal are inherited through fork and exec): left
// as it was, blocked, or ignored.
enum class Alarm { AsItWas, Blocked, Ignored };
class AlarmHandling {
 public:
  explicit AlarmHandling(Alarm alarm) {
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    if (alarm == Alarm::Blocked) sigprocmask(SIG_BLOCK, &alarmOnly, &PreviousMask);
    if (alarm == Alarm::Ignored) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigaction(SIGALRM, &ignore, &PreviousAction);
    }
    Kind = alarm;
  }
  ~AlarmHandling() {
    if (Kind == Alarm::Blocked) sigprocmask(SIG_SETMASK, &PreviousMask, nullptr);
    if (Kind == Alarm::Ignored) sigaction(SIGALRM, &PreviousAction, nullptr);
  }
  AlarmHandling(const AlarmHandling&) = delete;
  AlarmHandling& operator=(const AlarmHandling&) = delete;

 private:
  Alarm Kind = Alarm::AsItWas;
  sigset_t PreviousMask{};
  struct sigaction PreviousAction {};
};

// A server that takes the connection and never answers the setup costs the deadline, then
// no device can be read, as with a server that went away: the same answer whether SIGALRM
// reaches tavelon or is blocked or ignored when it starts. The watchdog (15 s) ends a run
// that waits on, and fails the case.
TEST(X11Connection, ServerThatNeverAnswersCostsTheDeadlineWhateverSigalrmDoes) {
  const TempFolder folder;
  const std::string socket = folder.File("X0");
  const SilentServer silent(socket);
  const std::pair<const char*, Alarm> cases[] = {
      {"SIGALRM as it was", Alarm::AsItWas}, {"SIGALRM blocked", Alarm::Blocked}, {"SIGALRM ignored", Alarm::Ignored}};
  for (const auto& [what, alarm] : cases) {
    SCOPED_TRACE(what);
    RunOptions options;
    options.Arguments = {"foo"};
    options.Environment = {{"DISPLAY", socket}, {"XDG_RUNTIME_DIR", folder.Path}};
    options.Unset = {"DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XAUTHORITY"};
    options.TimeoutSeconds = 15;
    RunResult run;
    {
      const AlarmHandling handling(alarm);
      run = RunProgram(TAVELON_PATH, options);
    }
    EXPECT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Out, NoDevice);
    EXPECT_EQ(run.Err, Lines({"tavelon: no display device could be read: no Wayland compositor (WAYLAND_DISPLAY is "
                              "not set); no session bus (DBUS_SESSION_BUS_ADDRESS is not set); DISPLAY=" +
                              socket + " cannot be opened"}));
    EXPECT_EQ(run.ExitCode, 1);
  }
}

TEST(X11Connection, ServerThatRequiresACookieGetsXauthoritysOne) {
  const TempFolder folder;
  const std::string cookie = "0123456789abcdef0123456789abcdef";
  // The server takes every cookie its file holds, whatever display the entry names.
  const std::string serverFile = folder.File("server");
  Xauth(serverFile, {"add", ":0", ".", cookie});
  const XServer server(XServerKind::Xvfb, {"1024x768x24"}, {"-auth", serverFile, "-listen", "tcp"});
  const std::string number = server.Display.substr(1);
  // xauth writes ":N" as this machine's name and display number N, family local: the entry
  // XCB looks up for a local socket and for TCP to the loopback address.
  const std::string right = folder.File("right");
  Xauth(right, {"add", server.Display, ".", cookie});
  const std::string otherNumber = folder.File("other-number");
  Xauth(otherNumber, {"add", ":" + std::to_string(std::stoi(number) + 1), ".", cookie});
  const std::string wrongCookie = folder.File("wrong-cookie");
  Xauth(wrongCookie, {"add", server.Display, ".", "fedcba9876543210fedcba9876543210"});

  const RunResult listed = ListOn(server.Display, right);
  ASSERT_EQ(listed.ExitCode, 0) << listed.Out;
  ASSERT_NE(listed.Out.find("Device Num: 0"), std::string::npos) << listed.Out;
  struct Case {
    std::string Display;
    std::string Authority;
    bool Lists;
  };
  std::vector<Case> cases = {
      {server.Display + ".0", right, true},
      {"unix:" + number, right, true},
      {"127.0.0.1:" + number, right, true},
      {server.Display, otherNumber, false},
      {server.Display, wrongCookie, false},
      {server.Display, folder.File("missing"), false},
      {"127.0.0.1:" + number, otherNumber, false},
  };
  if (LocalhostResolves()) cases.push_back({"localhost:" + number, right, true});
  for (const Case& test : cases) {
    const std::string what = test.Display + " with " + test.Authority;
    const RunResult run = ListOn(test.Display, test.Authority);
    EXPECT_EQ(run.Out, test.Lists ? listed.Out : NoDevice) << what;
    EXPECT_EQ(run.ExitCode, test.Lists ? 0 : 1) << what;
  }
}

// A stand-in X server on a socket file that answers one client's setup with Failed and the
// reason given, as a hostile or broken server could.
class RefusingServer {
 public:
  RefusingServer(const std::string& path, const std::string& reason) : Listener(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(Listener, 1) != 0) {
      throw std::runtime_error("cannot listen on " + path);
    }
    // Failed: status 0, the reason's length, protocol 11.0, the reason in 4-byte units.
    std::string reply = {0, char(reason.size()), 11, 0, 0, 0, char((reason.size() + 3) / 4), 0};
    reply += reason + std::string((4 - reason.size() % 4) % 4, '\0');
    Answering = std::thread([this, reply] {
      const int client = accept(Listener, nullptr, nullptr);
      if (client < 0) return;
      char setup[12];
      if (read(client, setup, sizeof setup) > 0 && write(client, reply.data(), reply.size()) > 0) {
        char rest[256];
        while (read(client, rest, sizeof rest) > 0) {
        }
      }
      close(client);
    });
  }
  ~RefusingServer() {
    shutdown(Listener, SHUT_RDWR);
    Answering.join();
    close(Listener);
  }
  RefusingServer(const RefusingServer&) = delete;
  RefusingServer& operator=(const RefusingServer&) = delete;

 private:
  int Listener;
  std::thread Answering;
};

TEST(X11Connection, ServersReasonForRefusingIsOneLine) {
  const TempFolder folder;
  // A real server that requires a cookie, asked with none.
  Xauth(folder.File("server"), {"add", ":0", ".", "0123456789abcdef0123456789abcdef"});
  const XServer server(XServerKind::Xvfb, {"1024x768x24"}, {"-auth", folder.File("server")});
  const RunResult withoutCookie = ListOn(server.Display, folder.File("none"));
  EXPECT_EQ(withoutCookie.Out, NoDevice);
  EXPECT_EQ(withoutCookie.Err.rfind("The X server refused the connection: Authorization required, but no "
                                    "authorization protocol specified\r\n",
                                    0),
            0u)
      << withoutCookie.Err;

  // A reason that would retitle the terminal, clear it and start a line of its own.
  const std::string socket = folder.File("X0");
  const RefusingServer refusing(socket, "go away\x1b]0;owned\x07\x1b[2J\nsecond line\n");
  const RunResult refused = ListOn(socket);
  EXPECT_EQ(refused.Out, NoDevice);
  EXPECT_EQ(refused.Err.rfind("The X server refused the connection: go away?]0;owned??[2J?second line\r\n", 0), 0u)
      << refused.Err;
  EXPECT_EQ(refused.ExitCode, 1);
}

}  // namespace
