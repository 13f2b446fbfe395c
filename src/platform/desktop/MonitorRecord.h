// Filling a monitor's record as user32 does, for the display services outside Windows: the
// identity of the monitor an output drives, from what its service hands over.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "../DisplayService.h"

// What a service knows of the monitor on one output.
struct MonitorIdentity {
  std::string Connector;  // the output's name: DP-1, HDMI-A-2
  std::string Make;       // as the service spells them; empty: not told
  std::string Model;
  std::string Serial;
  // From the EDID, where the service hands it over (HasEdid).
  bool HasEdid = false;
  std::string VendorCode;  // three letters
  std::uint32_t ProductCode = 0;
  std::uint32_t SerialNumber = 0;
};

// Reads the identity a base EDID block states: its vendor, product code and serial number,
// and its monitor name and serial string descriptors into Model and Serial (the serial number
// as text when it has no serial string). False when the bytes are no EDID (too short, or no
// EDID header): the identity is left as it was.
bool ReadEdidIdentity(std::span<const std::uint8_t> edid, MonitorIdentity& identity);

// Fills the record of the monitor on the output listed as adapterName, up to record.cb bytes:
// DeviceName is the adapter's with "\Monitor0", DeviceString the make and model, DeviceID
// "MONITOR\<vendor><product>\<connector>" from the EDID (else Default_Monitor), StateFlags
// attached, and active when the output shows the desktop, DeviceKey the service that keeps
// its settings (x11, gnome, kde, wlroots), where Windows names its registry key; the details
// behind it when cb offers the room.
void FillMonitorRecord(DisplayDeviceShortA& record, std::string_view adapterName, const MonitorIdentity& identity,
                       bool active, std::string_view service);
