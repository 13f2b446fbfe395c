// tavelon against an X server that stops answering (SIGSTOP): before the run, and in the
// middle of it, once the state is read. Every reply has a deadline, so the run ends in
// bounded time with the result of a server that went away; the test's own watchdog ends
// a run that waits on. The server is let go on (SIGCONT) before it is stopped by its pid.
#include <gtest/gtest.h>

#include <signal.h>

#include <optional>

#include "Sim.h"
#include "X11Run.h"

namespace {

// Holds the process stopped until the object goes.
struct Halted {
  explicit Halted(int pid) : Pid(pid) { kill(Pid, SIGSTOP); }
  ~Halted() { kill(Pid, SIGCONT); }
  Halted(const Halted&) = delete;
  Halted& operator=(const Halted&) = delete;
  int Pid;
};

RunOptions OnDisplay(const XServer& server, const std::vector<std::string>& arguments) {
  RunOptions options;
  options.Arguments = arguments;
  options.Environment = {{"DISPLAY", server.Display}};
  options.Unset = {"DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR"};
  options.TimeoutSeconds = 20;
  return options;
}

// Stopped before tavelon starts: it connects (the kernel takes the connection for the
// server) but its setup is never answered, so no device can be read.
TEST(ServerStopped, BeforeTheRunNoDeviceIsRead) {
  for (const XServerKind kind : {XServerKind::XorgDummy, XServerKind::Xvfb}) {
    std::optional<XServer> plain;
    std::optional<DummyXServer> dummy;
    const XServer& server = kind == XServerKind::XorgDummy ? static_cast<const XServer&>(dummy.emplace(2))
                                                            : plain.emplace(kind);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"/Q"}, {}, {"/P1"}, {"/D0", "/X800", "/Y600"}}) {
      SCOPED_TRACE(std::string(NameOf(kind)) + " " + (arguments.empty() ? "no arguments" : arguments[0]));
      RunResult run;
      {
        const Halted halted(server.Pid);
        run = RunProgram(TAVELON_PATH, OnDisplay(server, arguments));
      }
      EXPECT_FALSE(run.TimedOut);
      EXPECT_EQ(run.Out, Lines({"Error EnumDisplayDevices for device 0"}));
      EXPECT_EQ(run.Err, Lines({"tavelon: no display device could be read: no Wayland compositor (WAYLAND_DISPLAY "
                                "and XDG_RUNTIME_DIR are not set, as under sudo); no session bus "
                                "(DBUS_SESSION_BUS_ADDRESS is not set); DISPLAY=" +
                                server.Display + " cannot be opened"}));
      EXPECT_EQ(run.ExitCode, 1);
    }
    // Let go on, the server answers as before.
    EXPECT_EQ(RunProgram(TAVELON_PATH, OnDisplay(server, {"/Q"})).ExitCode, 0);
  }
}

// Stopped once tavelon has read the state and waits to write its listing (a full pipe):
// the listing is finished from the state read; a change fails, and after it the state
// cannot be read afresh, so the listing after a primary change ends at device 0 with exit
// code 1.
TEST(ServerStopped, MidRunListingFinishedChangeFails) {
  std::optional<DummyXServer> server(std::in_place, 2);
  const std::string listing = RunTavelon(*server, {"foo"}).Out;
  const std::string after = Lines({"", "Error EnumDisplayDevices for device 0"});
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, RunTavelon(*server, {}).Out},
      {{"foo"}, listing},
      {{"/P1"}, listing + Lines({"Error DISP_CHANGE_FAILED"}) + after},
      {{"/D1", "/X800", "/Y600"},
       listing + Lines({"Device 1 Current resolution: 1024-768 Bits: 32", "Changing resolution to 800x600 on device 1",
                        "Error DISP_CHANGE_FAILED", ""})},
  };
  for (const auto& [arguments, expected] : cases) {
    SCOPED_TRACE(arguments.empty() ? "no arguments" : arguments[0]);
    std::optional<Halted> halted;
    RunOptions options = OnDisplay(*server, arguments);
    options.Output = StdOutKind::FullPipe;
    // tavelon writes its 128-byte output buffer whole: the pipe is full after the first
    // write, in the first device, once the whole state has been read.
    options.FullPipeRoom = 128;
    options.WhenFull = [&] { halted.emplace(server->Pid); };
    const RunResult run = RunProgram(TAVELON_PATH, options);
    const bool wasHalted = halted.has_value();
    halted.reset();
    EXPECT_TRUE(wasHalted);
    EXPECT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Out, expected);
    EXPECT_EQ(run.ExitCode, !arguments.empty() && arguments[0] == "/P1" ? 1 : 0);
    // What was sent before the deadline stays in the socket and the server carries it out
    // once it goes on: the layout is put back for the next case.
    RestoreTwoOutputLayout(*server);
  }
}

}  // namespace
