// libwayland-client's messages and the connection's own, on standard error (KDE and wlroots
// display services, Linux product). A compositor's wl_display.error carries a text of its
// choosing, and libwayland writes it out with a line break; here it becomes one shown line.
#include "WaylandMessages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "../Console.h"
#include "../ShownText.h"
#include "WaylandClient.h"

namespace wayland {

namespace {

// wl_log_func_t: one message, a printf format and its arguments, usually ending in "\n".
void ReportLibraryMessage(const char* format, va_list arguments) {
  va_list measured;
  va_copy(measured, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measured);
  va_end(measured);
  if (length <= 0) return;
  std::string message(static_cast<std::size_t>(length), '\0');
  std::vsnprintf(message.data(), message.size() + 1, format, arguments);
  ReportMessage(message);
}

}  // namespace

void ReportMessage(std::string_view message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.remove_suffix(1);
  if (!message.empty()) WriteStdErr(ShownText(message) + "\r\n");
}

void ReportLibraryMessages() { wl_log_set_handler_client(ReportLibraryMessage); }

}  // namespace wayland
