// Test tool: the GNOME service's bus code in a process of its own. Reads Mutter's state once
// on DBUS_SESSION_BUS_ADDRESS and prints the outcome ("Read", "NoOwner" or "Failed"), then
// " library-missing" when BusLibraryMissing says so.
#include <cstdio>

#include "platform/mutter/MutterBus.h"

int main() {
  mutter::DisplayState state;
  const mutter::StateRead read = mutter::ReadCurrentState(state);
  const char* outcome = read == mutter::StateRead::Read      ? "Read"
                        : read == mutter::StateRead::NoOwner ? "NoOwner"
                                                             : "Failed";
  std::printf("%s%s\n", outcome, mutter::BusLibraryMissing() ? " library-missing" : "");
  return 0;
}
