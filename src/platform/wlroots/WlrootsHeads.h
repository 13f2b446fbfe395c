// The wlroots display service's records of the compositor: its heads and their modes as the
// zwlr_output_manager_v1 sends them, read in one round trip and kept current by its events,
// and what they show on the desktop (sizes, rotation, scale, extents in layout coordinates).
// Shared by the files of src/platform/wlroots/ alone; only the protocol's knowledge belongs here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../DisplayService.h"
#include "../desktop/Layout.h"
#include "../desktop/MonitorRecord.h"
// Before the generated header: its requests then call libwayland-client as loaded at run time.
#include "../wayland/WaylandClient.h"
#include "wlr-output-management-unstable-v1-client-protocol.h"

namespace wlroots {

// The protocol tells no colour depth; every head is shown as 32 bits.
constexpr DWORD BitsPerPixel = 32;

struct Mode {
  zwlr_output_mode_v1* Proxy = nullptr;
  std::int32_t Width = 0;  // pixels, before the head's transform; 0: no size sent
  std::int32_t Height = 0;
  std::int32_t RefreshMhz = 0;  // 0: not sent (no fixed rate)
  bool Preferred = false;       // the compositor sent its preferred event
};

struct Head {
  zwlr_output_head_v1* Proxy = nullptr;
  std::string Name;
  std::string Description;
  bool Enabled = false;
  const Mode* CurrentMode = nullptr;  // one of Modes, or none
  std::int32_t X = 0;  // layout coordinates
  std::int32_t Y = 0;
  std::int32_t Transform = 0;  // wl_output.transform
  wl_fixed_t Scale = wl_fixed_from_int(1);
  std::vector<std::unique_ptr<Mode>> Modes;  // as advertised
  // What only a monitor's EDID gives: a physical size, a make, a model, a serial number
  // (version 2 of the protocol; strings as the compositor sent them, empty when not sent).
  std::int32_t WidthMm = 0;  // 0: none sent
  std::int32_t HeightMm = 0;
  std::string Make;
  std::string Model;
  std::string SerialNumber;
};

// In the order the compositor announces them, which is the order wlr-randr (0.4) and swaymsg
// show: device n is their n-th output. Not the order of their names: headless sway 1.10
// announces HEADLESS-3, HEADLESS-2, HEADLESS-1.
extern std::vector<std::unique_ptr<Head>> Heads;
// The name each head is listed under, in Heads' order (ListedDeviceNames).
extern std::vector<std::string> ListedNames;

// Whether Heads hold the compositor's state: bound and read at the first call, read again
// (one round trip) after a change. False when the compositor is lost or the manager finished.
bool StateReadable();
// Makes the next StateReadable read the compositor again: a change was sent to it.
void MarkStateStale();

// A new configuration against the state last read: the compositor cancels it when its state
// has moved on since.
zwlr_output_configuration_v1* NewConfiguration();

// --- what a head shows ---

struct Size {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

// The mode's size on the desktop (transforms 1, 3, 5, 7 turn it by 90 or 270 degrees); none
// when it has no size or one a record cannot hold.
std::optional<Size> ShownSize(const Mode& mode, std::int32_t transform);

// A refresh in mHz to whole hertz, halves up; none when negative.
std::optional<DWORD> RefreshHz(std::int32_t refreshMhz);

// The modes a record can hold, in the order advertised: mode n of the listing.
std::vector<const Mode*> ListedModes(const Head& head);

// An output with no modes of its own (headless, nested, virtual) is shown by wlroots with one
// mode, its current size, never preferred; it takes any size as a custom mode. Turned off, it
// shows no mode at all (sway 1.10, labwc 0.8): its size went with the custom mode. A monitor
// is never driven at a size it did not offer, even when its one mode is not marked preferred.
bool TakesAnySize(const Head& head);

// The head's current mode when it is on and the mode fits a record.
const Mode* ShownCurrentMode(const Head& head);

// The primary display as Windows defines it: the head whose corner is the desktop's origin.
int PrimaryIndex();

// The head a call names, by its place in Heads: empty or absent means the primary display; -1
// when none.
int FindHeadIndex(LPCSTR deviceName);

// The monitor on the head as its make, model and serial_number events name it, the connector
// its name. A text a compositor sends for what it does not know ("Unknown", "", a serial of
// zeros) is left empty: not told.
MonitorIdentity IdentityOf(const Head& head);

// --- rotation and scale ---

// The wl_output.transform that shows the picture as each DMDO_* value does, in DMDO_* order.
// DMDO_* turn the picture clockwise; the protocol's transforms turn it counter-clockwise
// ("90: 90 degrees counter-clockwise", applied to what is presented on the output), so the
// picture turned a quarter clockwise is transform 270, and a quarter counter-clockwise 90.
constexpr std::int32_t TransformOfOrientation[] = {WL_OUTPUT_TRANSFORM_NORMAL, WL_OUTPUT_TRANSFORM_270,
                                                   WL_OUTPUT_TRANSFORM_180, WL_OUTPUT_TRANSFORM_90};
constexpr DWORD OrientationCount = sizeof TransformOfOrientation / sizeof TransformOfOrientation[0];

// The DMDO_* a transform shows; a flipped one (a mirror image, which DMDO_* cannot say) by its turn.
DWORD OrientationOf(std::int32_t transform);

// The transform the head shows: its own while it is on. One that is off shows none, as on
// every desktop: it lists its modes upright and comes on upright unless a rotation is asked,
// whatever transform the compositor told before it went off.
std::int32_t ShownTransform(const Head& head);

// The transform that shows the orientation (below OrientationCount) on a head now at
// transform: its flip kept.
std::int32_t TransformFor(DWORD orientation, std::int32_t transform);

// The scales a head's wl_fixed scale (256ths) can stand for in the compositor, which holds a
// float: the nearest 120th, as a decimal from its configuration file gives it (1.2 is sent as
// 1.19921875) and as sway 1.10 rounds a scale it is sent, and the sent value itself, as labwc
// and older sway keep one a client set through this protocol. The nearest 120th first.
std::vector<float> PossibleScales(wl_fixed_t sent);

// The extent in layout coordinates of a mode at a place, transform and scale, as wlroots
// computes it: the mode's size on the desktop divided by the scale in float, cut to whole units.
std::optional<LayoutRect> LayoutOf(std::int32_t x, std::int32_t y, const Mode& mode, std::int32_t transform,
                                   float scale);

// Which of the possible scales the compositor holds for the head: the one under which its
// right or bottom edge meets another head's left or top edge, as in a layout the compositor
// made or one a client laid edge to edge; the nearest 120th when none shows it.
float ScaleOf(const Head& head);

// Where a head that is on lies now, in layout coordinates; none when its extent is not known.
std::optional<LayoutRect> CurrentRect(const Head& head);

}  // namespace wlroots
