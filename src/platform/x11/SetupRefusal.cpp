#include "SetupRefusal.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "../Console.h"
#include "../ShownText.h"

namespace x11 {

xcb_connection_t* ConnectShowingRefusal(int fd, xcb_auth_info_t* auth) {
  // Both ends non-blocking: a reason longer than the pipe holds is cut, never waited on.
  // Without a pipe or a standard error to put back, XCB's own way.
  int caught[2];
  if (pipe2(caught, O_CLOEXEC | O_NONBLOCK) != 0) return xcb_connect_to_fd(fd, auth);
  const int ownStdErr = fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (ownStdErr < 0 || dup2(caught[1], 2) < 0) {
    if (ownStdErr >= 0) close(ownStdErr);
    close(caught[0]);
    close(caught[1]);
    return xcb_connect_to_fd(fd, auth);
  }
  close(caught[1]);
  xcb_connection_t* connection = xcb_connect_to_fd(fd, auth);
  dup2(ownStdErr, 2);
  close(ownStdErr);
  std::string reason;
  char chunk[4096];
  for (ssize_t got; (got = read(caught[0], chunk, sizeof chunk)) > 0;) reason.append(chunk, std::size_t(got));
  close(caught[0]);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' || reason.back() == '\0')) {
    reason.pop_back();
  }
  if (!reason.empty()) WriteStdErr("The X server refused the connection: " + ShownText(reason) + "\r\n");
  return connection;
}

}  // namespace x11
