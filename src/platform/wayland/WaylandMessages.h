// What the Wayland connection has to say on standard error: libwayland-client's own messages
// (a compositor's protocol error, the library's complaints) and the connection's, each as one
// line by the output layer's rules.
#pragma once

#include <string_view>

namespace wayland {

// Writes the message to standard error as one line: its trailing line breaks dropped, every
// other control character shown as "?", ended by CR LF. Nothing for an empty message.
void ReportMessage(std::string_view message);

// Routes libwayland-client's messages through ReportMessage instead of its default handler,
// which writes them to standard error as they are, escape sequences and line breaks
// included. Needs LoadWaylandClient.
void ReportLibraryMessages();

}  // namespace wayland
