// tavelon and the session bus library it loads at run time: a bus reached through a
// transport that forks (sd-bus starts a bridge process), and a bus library that cannot be
// loaded.
#include <gtest/gtest.h>

#include "MutterRun.h"
#include "Sim.h"

namespace {

// A D-Bus address value with every byte outside the always-allowed set escaped as %XX.
std::string AddressValue(const std::string& text) {
  std::string escaped;
  for (const unsigned char c : text) {
    if (std::isalnum(c) != 0 || std::string_view("-_/.\\*").find(char(c)) != std::string_view::npos) {
      escaped += char(c);
    } else {
      static const char digits[] = "0123456789abcdef";
      escaped += {'%', digits[c >> 4], digits[c & 15]};
    }
  }
  return escaped;
}

// sd-bus forks and runs systemd's stdio bridge, which carries the connection to the bus: the
// fork runs inside the one C library of the process.
TEST(BusTransport, ForkingTransportReachesMutter) {
  const MutterSession session(MutterSession::Kind::Headless);
  const RunResult direct = RunTavelon({session.BusAddress}, {});
  ASSERT_EQ(direct.ExitCode, 0) << direct.Out;
  ASSERT_NE(direct.Out.find("Device Name: \"Meta-1\""), std::string::npos) << direct.Out;

  const std::string bridged = "unixexec:path=/usr/bin/systemd-stdio-bridge,argv0=systemd-stdio-bridge,argv1=" +
                              AddressValue("--bus-path=" + session.BusAddress);
  const RunResult run = RunTavelon({bridged}, {});
  EXPECT_EQ(run.Out, direct.Out);
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.ExitCode, 0);
}

}  // namespace
