// KWin's outputs over the run's Wayland connection (KDE display service, Linux product): the
// output devices, their modes and the output order read into plain records, and the three
// kinds of configuration the service sends. Only the protocol belongs here; what the records
// mean to the display calls is KdeDisplay.cpp's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kde {

struct OutputMode {
  std::int32_t Width = 0;  // hardware pixels, before the device's transform
  std::int32_t Height = 0;
  std::int32_t RefreshMilliHz = 0;  // 0 when the mode tells none
  bool Preferred = false;           // the compositor sent its preferred event
};

struct OutputDevice {
  std::string Name;  // `name` (device version 2), bytes as sent; empty before it
  std::string Make;   // geometry's make and model, as sent
  std::string Model;
  std::string SerialNumber;        // serial_number, as sent; empty when none came
  std::vector<std::uint8_t> Edid;  // edid, decoded from its base64; empty when KWin has none
  bool Enabled = false;
  std::int32_t X = 0;  // position in the compositor's logical space
  std::int32_t Y = 0;
  std::int32_t Transform = 0;  // wl_output's transform values, 0 to 7
  double Scale = 1;            // pixels per logical unit
  std::vector<OutputMode> Modes;  // in the order the compositor sent them, removed ones left out
  int CurrentMode = -1;           // index in Modes; -1 when the device names none of them
};

struct OutputState {
  std::vector<OutputDevice> Devices;  // the kde_output_device_v2 globals in the order advertised
  bool HasOrder = false;              // kde_output_order_v1 is offered
  std::vector<std::string> Order;     // its names, the primary output first
  bool HasPrimaryOutput = false;      // kde_primary_output_v1 is offered
  std::string PrimaryName;            // the name it announced
  std::uint32_t ManagementVersion = 0;  // kde_output_management_v2 as bound: 2 has set_primary_output, 3 set_priority
};

// True when the compositor offers both kde_output_device_v2 and kde_output_management_v2.
bool Offered();

// The state, read in one round trip: at the first call every global is bound; later calls
// take up what the compositor has sent since. Null when the connection is lost.
const OutputState* ReadOutputs();

// One device's part of a configuration: a mode (an index in its Modes), a position, whether it
// is on, its transform and its scale; each sent only when given.
struct DeviceChange {
  std::size_t Device = 0;
  int Mode = -1;  // -1 keeps the mode
  bool Moves = false;
  std::int32_t X = 0;
  std::int32_t Y = 0;
  int Enable = -1;               // 1 turns the device on, 0 off; -1 keeps it as it is
  std::int32_t Transform = -1;   // wl_output's transform values; -1 keeps the transform
  std::int32_t ScaleSteps = 0;   // the scale in 120ths, KWin's own step; 0 keeps the scale
  int Priority = -1;             // set_priority (management version 3): 1 for the primary, 0 for a
                                 // device off; -1 sends none
};

enum class Outcome { Applied, Failed, Lost };

// Each sends one configuration and waits for the compositor's applied or failed. Indexes are
// those of the last ReadOutputs.
Outcome ApplyChanges(const std::vector<DeviceChange>& changes);
// set_priority (management version 3): devices[i] gets priority i + 1.
Outcome ApplyPriorities(const std::vector<std::size_t>& devices);
// set_primary_output (management version 2).
Outcome ApplyPrimaryOutput(std::size_t device);

}  // namespace kde
