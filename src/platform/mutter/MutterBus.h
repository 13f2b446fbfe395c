// What the GNOME display service says to Mutter on the session bus: the state read with
// GetCurrentState and a whole layout applied with ApplyMonitorsConfig, decoded into plain
// records. One connection per run, opened at the first call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mutter {

struct MonitorMode {
  std::string Id;  // Mutter's mode id, such as "1920x1080@59.940"
  std::int32_t Width = 0;   // pixels, as the monitor scans out (before any transform)
  std::int32_t Height = 0;
  double RefreshHz = 0;      // finite, at least 0, rounds into 32 bits
  bool Interlaced = false;   // the is-interlaced property
  bool Preferred = false;    // the is-preferred property
  double PreferredScale = 1;   // the scale Mutter itself would choose for this mode
  std::vector<double> Scales;  // the scales Mutter supports with this mode, each finite and above 0
};

struct Monitor {
  std::string Connector;    // such as "DP-1" or "Meta-0"
  std::string Description;  // the display-name property, else vendor and product
  // The words GetCurrentState names the monitor by, as Mutter spells them: from the EDID ("DEL", "DELL U2415",
  // "7MT0167B2YNL"), "unknown" without one, its own for a virtual monitor.
  std::string Vendor;
  std::string Product;
  std::string Serial;
  // In Mutter's order, without the modes whose numbers do not fit a display record (a size
  // of 0 or less, a refresh that is not a number, negative or past 32 bits).
  std::vector<MonitorMode> Modes;
  int CurrentMode = -1;  // index into Modes of the is-current mode; -1: none or left out
};

struct LogicalMonitor {
  std::int32_t X = 0;  // layout position, in the layout mode's units
  std::int32_t Y = 0;
  double Scale = 1;
  std::uint32_t Transform = 0;  // 0..7; odd values turn the monitor by 90 or 270 degrees
  bool Primary = false;
  std::vector<std::string> Connectors;  // the monitors it shows
};

// Mutter's layout modes: in the logical one a logical monitor measures its mode divided by
// its scale; in the physical one it measures its mode.
constexpr std::uint32_t LayoutModeLogical = 1;
constexpr std::uint32_t LayoutModePhysical = 2;

struct DisplayState {
  std::uint32_t Serial = 0;  // names this state in ApplyMonitorsConfig
  std::vector<Monitor> Monitors;
  std::vector<LogicalMonitor> LogicalMonitors;
  std::uint32_t LayoutMode = LayoutModeLogical;  // the interface's default when unstated
};

enum class StateRead {
  Read,     // the state is in hand
  NoOwner,  // no session bus to use, or nobody owns org.gnome.Mutter.DisplayConfig on it
  Failed,   // the owner's answer was an error, of another shape, late, or never came
};

// One GetCurrentState call, never starting a service that is not running. With no session
// bus address, NoOwner without loading the bus library. The first call of a run is also the
// test of whether Mutter is there: a name without an owner is the bus daemon's answer, and
// a bus that fails before it has answered at all (refused, not a bus, another user's, shut,
// silent for the read's wait) is no bus: NoOwner too, its wait spent once per run. Reads
// wait 3 s.
StateRead ReadCurrentState(DisplayState& state);

// True when the run has a session bus address but the bus library cannot be loaded (no
// libsystemd.so.0, or one that lacks a function this service calls). ReadCurrentState then
// answers NoOwner, as with no bus at all; this tells the two apart. Loads the library if no
// call has yet.
bool BusLibraryMissing();
// True when the run has a session bus address, the only bus this service asks.
bool HasBusAddress();

struct MonitorAssignment {
  std::string Connector;
  std::string ModeId;
};

struct LogicalMonitorLayout {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  double Scale = 1;
  std::uint32_t Transform = 0;
  bool Primary = false;
  std::vector<MonitorAssignment> Monitors;
};

// GetResources, read only for what GetCurrentState does not tell: the transforms each
// monitor's CRTCs can show, by connector, as a mask (bit n: transform n). A connector driven
// by a CRTC takes that CRTC's transforms; one that is off, those every CRTC it may use shares.
// Mutter's virtual monitors have no CRTC and are not listed. False when the call fails or
// its answer has another shape.
bool ReadSupportedTransforms(std::vector<std::pair<std::string, std::uint32_t>>& transforms);

// ApplyMonitorsConfig's methods, by the numbers the interface gives them.
enum class ApplyMethod : std::uint32_t {
  Verify = 0,     // Mutter checks the layout and answers as it would apply it; nothing changes
  Temporary = 1,  // applied, not saved as the user's configuration
};

// ApplyMonitorsConfig with the method, against the state named by serial. False when Mutter
// refuses it, cannot be asked or has not answered within 25 s; a change reported failed after
// that wait may still be applied.
bool ApplyMonitorsConfig(std::uint32_t serial, ApplyMethod method, const std::vector<LogicalMonitorLayout>& layout);

}  // namespace mutter
