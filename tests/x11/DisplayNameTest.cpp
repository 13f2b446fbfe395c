// DISPLAY read as XCB reads it: a table of names and where each leads, socket paths against
// files that exist.
#include <gtest/gtest.h>

#include "Process.h"
#include "platform/x11/X11Socket.h"

namespace {

TEST(DisplayName, Table) {
  const TempFolder folder;
  const std::string socket = folder.File("socket");
  const std::string dotted = folder.File("with.3");
  // Both files are created empty so that the path cases name files that exist; the "missing" paths
  // are never created and are expected to be refused.
  WriteFile(socket, "");
  WriteFile(dotted, "");
  // Each row is one name and what ReadDisplayName should give for it. Protocol, Host, Number and
  // Screen are only compared when Read is true, so refused rows leave them empty or zero.
  const struct {
    std::string Name;
    bool Read;
    std::string Protocol, Host;
    int Number, Screen;
    // True in this table only for rows whose Host is one of the existing files; for example,
    // socket + ".2" gives Host socket and Screen 2.
    bool SocketPath;
  } cases[] = {
      {":0", true, "", "", 0, 0, false},
      {":12.3", true, "", "", 12, 3, false},
      {"unix:4", true, "", "unix", 4, 0, false},
      {"unix:4.1", true, "", "unix", 4, 1, false},
      {"localhost:10.0", true, "", "localhost", 10, 0, false},
      {"tcp/example.org:2", true, "tcp", "example.org", 2, 0, false},
      {"unix/:5", true, "unix", "", 5, 0, false},
      {"[::1]:6", true, "", "[::1]", 6, 0, false},
      {"::1:7", true, "", "::1", 7, 0, false},
      {socket, true, "unix", socket, 0, 0, true},
      {socket + ".2", true, "unix", socket, 0, 2, true},
      {"unix:" + socket, true, "unix", socket, 0, 0, true},
      {"unix:" + socket + ".1", true, "unix", socket, 0, 1, true},
      {dotted, true, "unix", dotted, 0, 0, true},  // the file itself, not "with" screen 3
      // Not names XCB takes.
      {"", false, "", "", 0, 0, false},
      {"0", false, "", "", 0, 0, false},
      {"localhost", false, "", "", 0, 0, false},
      {":", false, "", "", 0, 0, false},
      {":x", false, "", "", 0, 0, false},
      {":1.", false, "", "", 0, 0, false},
      {":1.2.3", false, "", "", 0, 0, false},
      {":-1", false, "", "", 0, 0, false},
      {":99999999999", false, "", "", 0, 0, false},
      {socket + ".0", false, "", "", 0, 0, false},   // screen 0 is the path's own
      {socket + ".x", false, "", "", 0, 0, false},
      {folder.File("missing"), false, "", "", 0, 0, false},
      {folder.File("missing.1"), false, "", "", 0, 0, false},
  };
  for (const auto& test : cases) {
    // Failure messages name the display string, so a failing row can be found in the table.
    SCOPED_TRACE(test.Name);
    const std::optional<x11::DisplayName> name = x11::ReadDisplayName(test.Name);
    // ASSERT ends the test at the first row whose acceptance differs.
    ASSERT_EQ(name.has_value(), test.Read);
    if (!name) continue;
    EXPECT_EQ(name->Protocol, test.Protocol);
    EXPECT_EQ(name->Host, test.Host);
    EXPECT_EQ(name->Number, test.Number);
    EXPECT_EQ(name->Screen, test.Screen);
    EXPECT_EQ(name->SocketPath, test.SocketPath);
  }
}

}  // namespace
