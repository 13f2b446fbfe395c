// The X server's word when it refuses a connection. XCB writes the reason a server gives for
// refusing the setup (a failure, or a demand to authenticate) straight to standard error, the
// bytes as the server sent them: escape sequences and line breaks included. Here the setup
// runs with standard error caught, and the reason is shown by the program's rules instead.
#pragma once

#include <xcb/xcb.h>

namespace x11 {

// xcb_connect_to_fd, with a refusal's reason shown as one line on standard error ("The X
// server refused the connection: ..."), control characters as "?".
xcb_connection_t* ConnectShowingRefusal(int fd, xcb_auth_info_t* auth);

}  // namespace x11
