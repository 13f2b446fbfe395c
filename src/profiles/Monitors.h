// Which monitor each device drives: its identity from the monitor's own device record and the
// details behind it, as strong as the display service makes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A monitor as a profile keeps it. Each part is empty, or absent, when the service does not
// tell it; Connector always names the port (the device's own name where the service gives
// no other).
struct MonitorId {
  std::string Connector;
  std::string Vendor;  // the EDID's three-letter code where known, else the make as spelled
  std::string Model;
  std::optional<std::uint32_t> ProductCode;  // the EDID's
  std::string Serial;  // as the service spells it
};

// The identity of the monitor on device number (0 to LastDeviceIndex) of DisplayTable.
MonitorId ReadMonitorId(std::int32_t number);

// The service the devices were read from, as the monitor records name it: "x11", "gnome",
// "kde", "wlroots", "windows"; "unknown" when no record says.
std::string ReadServiceName();
