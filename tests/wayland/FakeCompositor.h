// What the stand-in compositor's protocol files share: the outputs as the fixture gave them
// and as applied configurations changed them, how the next configuration is answered, and
// the request log. Test tooling only; FakeCompositor.cpp describes the fixture.
#pragma once

#include <wayland-server-core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct FakeMode {
  std::optional<std::int32_t> Width;  // pixels; absent: no size event
  std::optional<std::int32_t> Height;
  std::optional<std::int32_t> RefreshMhz;  // absent: no refresh event
  bool Preferred = false;
};

struct FakeOutput {
  std::optional<std::string> Name;  // absent: no name event
  std::string Description;
  std::string Make;
  std::string Model;
  std::string SerialNumber;  // empty: none sent
  std::optional<std::string> Edid;  // KDE: the edid event's base64 text; absent: none sent
  std::optional<std::pair<std::int32_t, std::int32_t>> PhysicalSizeMm;  // wlroots only; absent: none sent
  bool Enabled = true;
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Transform = 0;  // wl_output.transform
  // wlroots: the transform is sent for the output while it is off too, as the protocol says a
  // compositor should not (and as a client holds it from before the output went off).
  bool TransformWhileOff = false;
  double Scale = 1.0;
  int CurrentMode = -1;  // index into Modes; -1: no current_mode event
  std::vector<FakeMode> Modes;
  // wlroots: an output with no modes of its own, shown with one virtual mode, the current one,
  // whose size and rate follow the custom mode applied.
  bool VirtualMode = false;
  std::uint32_t Priority = 0;  // KDE's set_priority; 0: none given
};

struct FakeState {
  std::vector<FakeOutput> Outputs;
  std::uint32_t Serial = 1;  // zwlr_output_manager_v1.done
  std::vector<std::string> KdeOrder;   // kde_output_order_v1, first = primary
  bool KdeOrderOffered = true;          // kde_output_order_v1 is offered (Plasma 5.27 and later)
  std::uint32_t KdeManagementVersion = 3;  // 2: set_primary_output and no set_priority
  std::optional<std::string> KdePrimary;  // offered as kde_primary_output_v1 when set
  std::optional<std::string> ManagerError;  // zwlr_output_manager_v1's bind answered with this protocol error
};

// How an apply is answered (the fixture's "answers", one per apply, the last repeated).
enum class Answer { Succeeded, Failed, FailedButApplied, Cancelled, Vanish, Silent };

extern FakeState State;
extern wl_display* Display;

Answer NextAnswer();
// Ends the process at once, as a compositor that crashes: the log is complete up to here.
[[noreturn]] void Vanish();
// The new state is sent to every client of both protocols (the changed properties, then
// done), as a compositor does after it applied a configuration.
void SendStateToAll();

// A mode's owner and place, as the user data of a mode resource of either protocol.
struct ModeRef {
  int Output = 0;
  int Mode = 0;
};

namespace fakewlroots {
void CreateGlobal();
void SendState();
}  // namespace fakewlroots

namespace fakekde {
void CreateGlobals();
void SendState();
}  // namespace fakekde
