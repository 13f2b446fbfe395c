// tavelon under headless Mutter that takes longer than a read's wait to answer a change, as
// a real monitor setting a mode can: Mutter is held (SIGSTOP) from the first listing, before
// the change is sent, for longer than a read may wait. The change still waits for its answer.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "MutterRun.h"
#include "Sim.h"

namespace {

// Longer than the 3 s a read waits, well within the 25 s a change waits.
constexpr auto HeldFor = std::chrono::milliseconds(4500);

TEST(SlowMutter, PrimaryChangeWaitsForMuttersAnswer) {
  const MutterSession session(MutterSession::Kind::Headless);
  const RunResult quick = RunTavelon({session.BusAddress}, {"/P1"});
  ASSERT_NE(quick.Out.find(Lines({"Successful: Primary set to 1  Meta-1 MetaVendor"})), std::string::npos)
      << quick.Out;
  ASSERT_EQ(RunTavelon({session.BusAddress}, {"/Q", "/P0"}).ExitCode, 0);
  ASSERT_EQ(QueryState(session).Monitors,
            (std::vector<std::string>{"Meta-0 1280x720@60.000 +0+0 primary", "Meta-1 1024x768@75.000 +1280+0"}));

  RunOptions options;
  options.Arguments = {"/P1"};
  options.Unset = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"};
  options.Environment = {{"DBUS_SESSION_BUS_ADDRESS", session.BusAddress}};
  options.Output = StdOutKind::FullPipe;
  // tavelon writes its 128-byte output buffer whole: the pipe is full after the first write
  // of the first listing, which follows the state read and comes before the change.
  options.FullPipeRoom = 128;
  std::thread resume;
  options.WhenFull = [&] {
    kill(session.CompositorPid(), SIGSTOP);
    resume = std::thread([&] {
      std::this_thread::sleep_for(HeldFor);
      kill(session.CompositorPid(), SIGCONT);
    });
  };
  options.TimeoutSeconds = 40;
  const RunResult slow = RunProgram(TAVELON_PATH, options);
  const bool held = resume.joinable();
  if (held) resume.join();
  ASSERT_TRUE(held);
  EXPECT_FALSE(slow.TimedOut);
  EXPECT_EQ(slow.Out, quick.Out);
  EXPECT_EQ(slow.ExitCode, 0);
  EXPECT_EQ(QueryState(session).Monitors,
            (std::vector<std::string>{"Meta-0 1280x720@60.000 +0+0", "Meta-1 1024x768@75.000 +1280+0 primary"}));
}

}  // namespace
