// Asks the X11 display service, in a process of its own, whether the window manager of the
// server DISPLAY names is GNOME's, and prints 1 or 0.
#include <cstdio>

#include "platform/x11/X11Display.h"

int main() {
  std::printf("%d\n", x11::GnomeWindowManager() ? 1 : 0);
  return 0;
}
