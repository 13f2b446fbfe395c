// Test tool: a libsystemd.so.0 with only the first sd-bus function the GNOME service loads,
// put before the real one with LD_LIBRARY_PATH: a bus library that cannot be loaded.
extern "C" int sd_bus_open_user(void** bus) {
  *bus = nullptr;
  return -1;
}
