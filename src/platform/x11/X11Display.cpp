// The display service over X11 RandR (Linux product): the three display calls answered from
// the default screen's outputs through XCB. Only X11 and RandR knowledge belongs here.
#include "X11Display.h"

#include "../Console.h"
#include "../ShownText.h"
#include "../desktop/DeviceRecord.h"
#include "../desktop/DeviceNames.h"
#include "../desktop/Layout.h"
#include "X11Connection.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace x11 {
namespace {

struct ModeInfo {
  xcb_randr_mode_t Id = XCB_NONE;
  std::uint16_t Width = 0;   // pixels, as the mode is scanned out (before rotation)
  std::uint16_t Height = 0;  // pixels
  double RefreshHz = 0;      // from dot clock and totals, unrounded; 0 when the timings give none
  bool Progressive = true;   // neither interlaced nor double-scan
  bool Interlaced = false;
};

struct CrtcState {
  xcb_randr_crtc_t Id = XCB_NONE;
  std::int16_t X = 0;  // position on the screen, pixels
  std::int16_t Y = 0;
  xcb_randr_mode_t Mode = XCB_NONE;
  std::uint16_t Rotation = XCB_RANDR_ROTATION_ROTATE_0;
  std::vector<xcb_randr_output_t> Outputs;
  // The panning area and its tracking and borders, as the server gave them; a width of 0
  // means no panning (also on servers before RandR 1.3, which have none).
  xcb_randr_get_panning_reply_t Panning{};
};

// One device: an output of the default screen that is connected or drives a CRTC.
struct Device {
  xcb_randr_output_t Output = XCB_NONE;
  std::string Name;         // the name it is listed under: the output's own where that
                            // leads back to it alone (ListedDeviceNames)
  std::string Description;  // the name of the provider driving it, or the server's vendor
  DWORD StateFlags = 0;
  const CrtcState* Crtc = nullptr;      // the CRTC it drives, if any
  std::vector<xcb_randr_mode_t> Modes;  // in the server's order
  std::size_t PreferredModes = 0;       // the first this many of Modes are the monitor's preferred
};

// The RandR state of the default screen: read in one pipelined batch, kept until a change.
struct ScreenState {
  bool Valid = false;
  // XWayland emulates RandR changes for the calling client only: the compositor owns the
  // displays, so a change there would be a success that changes nothing. It is known by its
  // XWAYLAND extension, or, before XWayland 23.1 brought that, by its outputs' names.
  bool Xwayland = false;
  xcb_timestamp_t ConfigTimestamp = XCB_CURRENT_TIME;
  std::uint16_t Width = 0;  // screen size, pixels
  std::uint16_t Height = 0;
  std::uint16_t MinWidth = 0;
  std::uint16_t MinHeight = 0;
  std::uint16_t MaxWidth = 0;
  std::uint16_t MaxHeight = 0;
  std::vector<ModeInfo> Modes;
  std::vector<CrtcState> Crtcs;
  std::vector<Device> Devices;
  std::vector<std::string> ListedNames;  // each device's Name, in the same order
};

xcb_connection_t* Connection = nullptr;
bool ConnectionTried = false;
const xcb_screen_t* Screen = nullptr;
DWORD RootBitsPerPixel = 0;
std::string VendorString;
ScreenState State;
bool StateStale = false;  // a change was made since State was read

// RandR 1.4 brings providers; a server without them answers GetProviders with an error.
constexpr std::uint32_t RandrMajor = 1;
constexpr std::uint32_t RandrMinor = 4;
// The name of XWayland's extension, and how the names of its outputs begin.
constexpr std::string_view XwaylandName = "XWAYLAND";

bool ConnectionUsable() { return Connection != nullptr && ServerUsable(); }

DWORD BitsPerPixelOfDepth(const xcb_setup_t* setup, std::uint8_t depth) {
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats)) {
    if (formats.data->depth == depth) return formats.data->bits_per_pixel;
  }
  return depth == 24 ? 32 : depth;
}

// Opens the connection at the first call of the run. False when there is no server, it went
// away, or it has no RandR.
bool Connect() {
  if (!ConnectionTried) {
    ConnectionTried = true;
    int screenNumber = 0;
    Connection = ServerConnection(&screenNumber);
    if (Connection == nullptr) return false;
    const xcb_setup_t* setup = xcb_get_setup(Connection);
    auto screens = xcb_setup_roots_iterator(setup);
    for (; screens.rem > 0 && screenNumber > 0; --screenNumber) xcb_screen_next(&screens);
    if (screens.rem == 0) return false;
    Screen = screens.data;
    RootBitsPerPixel = BitsPerPixelOfDepth(setup, Screen->root_depth);
    VendorString.assign(xcb_setup_vendor(setup), static_cast<std::size_t>(xcb_setup_vendor_length(setup)));
  }
  if (!ConnectionUsable() || Screen == nullptr) return false;
  // Asked when the connection was opened: answered without waiting.
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(Connection, &xcb_randr_id);
  return randr != nullptr && randr->present != 0;
}

constexpr std::uint16_t NotProgressive = XCB_RANDR_MODE_FLAG_INTERLACE | XCB_RANDR_MODE_FLAG_DOUBLE_SCAN;

// A value of zero or more to the nearest whole number, halves up, as lround would; here so
// that the program needs no maths library at run time, one shared library fewer to load.
// Only for values that FitsDword.
std::uint32_t Rounded(double value) { return static_cast<std::uint32_t>(value + 0.5); }

// Whether a value of zero or more, rounded, fits a DWORD field of a record.
bool FitsDword(double value) { return value + 0.5 < 4294967296.0; }

double RefreshOf(const xcb_randr_mode_info_t& mode) {
  double lines = mode.vtotal;
  if ((mode.mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) != 0) lines *= 2;
  if ((mode.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) != 0) lines /= 2;
  if (mode.htotal == 0 || lines == 0) return 0;
  return static_cast<double>(mode.dot_clock) / (static_cast<double>(mode.htotal) * lines);
}

const ModeInfo* FindMode(xcb_randr_mode_t id) {
  for (const ModeInfo& mode : State.Modes) {
    if (mode.Id == id) return &mode;
  }
  return nullptr;
}

// Reads the whole state in two pipelined rounds: the screen's size range, resources, primary
// output, providers and whether the server is XWayland first, then every output, CRTC, CRTC
// panning and provider they name. The number of round trips does not grow with outputs or
// modes. The size range goes before the resources: it makes the server poll its driver, and
// a server that builds its outputs only when polled (Xephyr, also after every reset) would
// otherwise answer the current resources with none.
bool ReadState() {
  State = ScreenState{};
  if (!Connect()) return false;
  const xcb_window_t root = Screen->root;

  const auto versionCookie = xcb_randr_query_version(Connection, RandrMajor, RandrMinor);
  const auto rangeCookie = xcb_randr_get_screen_size_range(Connection, root);
  const auto resourcesCookie = xcb_randr_get_screen_resources_current(Connection, root);
  const auto primaryCookie = xcb_randr_get_output_primary(Connection, root);
  const auto geometryCookie = xcb_get_geometry(Connection, root);
  const auto providersCookie = xcb_randr_get_providers(Connection, root);
  const auto xwaylandCookie = xcb_query_extension(Connection, XwaylandName.size(), XwaylandName.data());
  const auto version = Collect(xcb_randr_query_version_reply, versionCookie);
  const auto range = Collect(xcb_randr_get_screen_size_range_reply, rangeCookie);
  const auto resources = Collect(xcb_randr_get_screen_resources_current_reply, resourcesCookie);
  const auto primary = Collect(xcb_randr_get_output_primary_reply, primaryCookie);
  const auto geometry = Collect(xcb_get_geometry_reply, geometryCookie);
  const auto providers = Collect(xcb_randr_get_providers_reply, providersCookie);
  const auto xwayland = Collect(xcb_query_extension_reply, xwaylandCookie);
  if (!version || !resources || !range || !geometry || !xwayland) return false;
  // Panning came with RandR 1.3; older servers answer GetPanning with an error.
  const bool hasPanning = version->major_version > 1 || version->minor_version >= 3;

  const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
  const int outputCount = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
  const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
  const int crtcCount = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
  const xcb_randr_provider_t* providerIds = providers ? xcb_randr_get_providers_providers(providers.get()) : nullptr;
  const int providerCount = providers ? xcb_randr_get_providers_providers_length(providers.get()) : 0;
  const xcb_timestamp_t configTimestamp = resources->config_timestamp;

  std::vector<xcb_randr_get_output_info_cookie_t> outputCookies;
  for (int i = 0; i < outputCount; ++i) {
    outputCookies.push_back(xcb_randr_get_output_info(Connection, outputs[i], configTimestamp));
  }
  std::vector<xcb_randr_get_crtc_info_cookie_t> crtcCookies;
  for (int i = 0; i < crtcCount; ++i) {
    crtcCookies.push_back(xcb_randr_get_crtc_info(Connection, crtcs[i], configTimestamp));
  }
  std::vector<xcb_randr_get_panning_cookie_t> panningCookies;
  for (int i = 0; i < crtcCount && hasPanning; ++i) {
    panningCookies.push_back(xcb_randr_get_panning(Connection, crtcs[i]));
  }
  std::vector<xcb_randr_get_provider_info_cookie_t> providerCookies;
  for (int i = 0; i < providerCount; ++i) {
    providerCookies.push_back(xcb_randr_get_provider_info(Connection, providerIds[i], configTimestamp));
  }

  State.Xwayland = xwayland->present != 0;
  State.ConfigTimestamp = configTimestamp;
  State.Width = geometry->width;
  State.Height = geometry->height;
  State.MinWidth = range->min_width;
  State.MinHeight = range->min_height;
  State.MaxWidth = range->max_width;
  State.MaxHeight = range->max_height;
  const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(resources.get());
  const int modeCount = xcb_randr_get_screen_resources_current_modes_length(resources.get());
  for (int i = 0; i < modeCount; ++i) {
    // A refresh no record holds (any client can add such a mode): the mode is not listed,
    // cannot be chosen, and a CRTC showing it has no current mode.
    const double refreshHz = RefreshOf(modes[i]);
    if (!FitsDword(refreshHz)) continue;
    State.Modes.push_back({modes[i].id, modes[i].width, modes[i].height, refreshHz,
                           (modes[i].mode_flags & NotProgressive) == 0,
                           (modes[i].mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) != 0});
  }

  // Every reply is collected, even after a failure, so that none is left behind.
  bool complete = true;
  for (int i = 0; i < crtcCount; ++i) {
    const auto crtc = Collect(xcb_randr_get_crtc_info_reply, crtcCookies[i]);
    if (!crtc) {
      complete = false;
      continue;
    }
    const xcb_randr_output_t* crtcOutputs = xcb_randr_get_crtc_info_outputs(crtc.get());
    State.Crtcs.push_back({crtcs[i], crtc->x, crtc->y, crtc->mode, crtc->rotation,
                           {crtcOutputs, crtcOutputs + xcb_randr_get_crtc_info_outputs_length(crtc.get())}});
  }
  for (std::size_t i = 0; i < panningCookies.size(); ++i) {
    const auto panning = Collect(xcb_randr_get_panning_reply, panningCookies[i]);
    if (!panning) {
      complete = false;
    } else if (i < State.Crtcs.size() && panning->width > 0 && panning->height > 0) {
      State.Crtcs[i].Panning = *panning;
    }
  }
  struct ProviderName {
    std::vector<xcb_randr_output_t> Outputs;
    std::string Name;
  };
  std::vector<ProviderName> providerNames;
  for (int i = 0; i < providerCount; ++i) {
    const auto provider = Collect(xcb_randr_get_provider_info_reply, providerCookies[i]);
    if (!provider) continue;
    const xcb_randr_output_t* providerOutputs = xcb_randr_get_provider_info_outputs(provider.get());
    providerNames.push_back(
        {{providerOutputs, providerOutputs + xcb_randr_get_provider_info_outputs_length(provider.get())},
         {xcb_randr_get_provider_info_name(provider.get()),
          static_cast<std::size_t>(xcb_randr_get_provider_info_name_length(provider.get()))}});
  }
  for (int i = 0; i < outputCount; ++i) {
    const auto output = Collect(xcb_randr_get_output_info_reply, outputCookies[i]);
    if (!output) {
      complete = false;
      continue;
    }
    if (output->connection != XCB_RANDR_CONNECTION_CONNECTED && output->crtc == XCB_NONE) continue;
    Device device;
    device.Output = outputs[i];
    device.Name.assign(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(output.get())),
                       static_cast<std::size_t>(xcb_randr_get_output_info_name_length(output.get())));
    if (device.Name.rfind(XwaylandName, 0) == 0) State.Xwayland = true;
    device.Description = VendorString;
    for (const ProviderName& provider : providerNames) {
      if (std::find(provider.Outputs.begin(), provider.Outputs.end(), outputs[i]) != provider.Outputs.end()) {
        device.Description = provider.Name;
        break;
      }
    }
    for (const CrtcState& crtc : State.Crtcs) {
      if (crtc.Id == output->crtc) device.Crtc = &crtc;
    }
    if (device.Crtc != nullptr && device.Crtc->Mode != XCB_NONE) device.StateFlags |= DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
    if (primary && primary->output != XCB_NONE && primary->output == outputs[i]) {
      device.StateFlags |= DISPLAY_DEVICE_PRIMARY_DEVICE;
    }
    const xcb_randr_mode_t* outputModes = xcb_randr_get_output_info_modes(output.get());
    for (int m = 0; m < xcb_randr_get_output_info_modes_length(output.get()); ++m) {
      if (FindMode(outputModes[m]) == nullptr) continue;
      device.Modes.push_back(outputModes[m]);
      if (m < output->num_preferred) device.PreferredModes = device.Modes.size();
    }
    State.Devices.push_back(std::move(device));
  }
  if (!complete || !ConnectionUsable()) {
    State = ScreenState{};
    return false;
  }
  std::vector<std::string> ownNames;
  for (const Device& device : State.Devices) ownNames.push_back(device.Name);
  State.ListedNames = ListedDeviceNames(ownNames);
  for (std::size_t i = 0; i < State.Devices.size(); ++i) State.Devices[i].Name = State.ListedNames[i];
  if (!primary || primary->output == XCB_NONE) {
    for (Device& device : State.Devices) {
      if ((device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0) {
        device.StateFlags |= DISPLAY_DEVICE_PRIMARY_DEVICE;
        break;
      }
    }
  }
  State.Valid = true;
  return true;
}

// The cached state, read when there is none or a change has made it stale; null when the
// server cannot be read. State read whole answers every query until a change, so a listing
// never mixes what was read with a failure and only the calls that need the server fail.
// After a change only a fresh read will do: what was read before may no longer be true.
const ScreenState* CurrentState() {
  if (State.Valid && !StateStale) return &State;
  StateStale = false;
  if ((!ConnectionTried || ConnectionUsable()) && ReadState()) return &State;
  State = ScreenState{};
  return nullptr;
}

// The device a service call names: an empty or absent name means the primary display; any
// other leads to the one device listed under it.
const Device* FindDevice(LPCSTR deviceName) {
  const ScreenState* state = CurrentState();
  if (state == nullptr) return nullptr;
  if (deviceName == nullptr || deviceName[0] == '\0') {
    for (const Device& device : state->Devices) {
      if ((device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0) return &device;
    }
    return nullptr;
  }
  const int found = FindListedName(state->ListedNames, deviceName);
  return found < 0 ? nullptr : &state->Devices[static_cast<std::size_t>(found)];
}

bool Rotated(std::uint16_t rotation) {
  return (rotation & (XCB_RANDR_ROTATION_ROTATE_90 | XCB_RANDR_ROTATION_ROTATE_270)) != 0;
}

// A mode's size on the desktop: width and height swapped on a CRTC turned by 90 or 270
// degrees. Listing, catalogue and requests all use this orientation.
struct Size {
  int Width = 0;  // pixels
  int Height = 0;
};
Size OnDesktop(const ModeInfo& mode, std::uint16_t rotation) {
  return Rotated(rotation) ? Size{mode.Height, mode.Width} : Size{mode.Width, mode.Height};
}

// MODE_DETAIL_PREFERRED when the mode is one the device's monitor prefers.
DWORD PreferredFlag(const Device& device, xcb_randr_mode_t mode) {
  for (std::size_t i = 0; i < device.PreferredModes; ++i) {
    if (device.Modes[i] == mode) return MODE_DETAIL_PREFERRED;
  }
  return 0;
}

std::uint16_t RotationOf(const Device& device) {
  return device.Crtc != nullptr ? device.Crtc->Rotation : std::uint16_t{XCB_RANDR_ROTATION_ROTATE_0};
}

// A mode's record and its details (detailFlags: current, preferred); the current mode's
// record is made so by MakeCurrentModeRecord (DeviceRecord.h).
void FillMode(DEVMODEA& record, const ModeInfo& mode, std::uint16_t rotation, DWORD detailFlags) {
  const Size size = OnDesktop(mode, rotation);
  FillModeRecord(record, DWORD(size.Width), DWORD(size.Height), RootBitsPerPixel, Rounded(mode.RefreshHz));
  if (mode.Interlaced) record.dmDisplayFlags |= DM_INTERLACED;
  FillModeDetails(record, MilliHzOf(mode.RefreshHz), detailFlags);
}

// The CRTC showing the mode at (x, y) on the outputs, its rotation kept; XCB_NONE switches it off.
bool SetCrtc(const CrtcState& crtc, xcb_randr_mode_t mode, const std::vector<xcb_randr_output_t>& outputs,
             std::int16_t x, std::int16_t y) {
  const auto cookie = xcb_randr_set_crtc_config(Connection, crtc.Id, XCB_CURRENT_TIME, State.ConfigTimestamp,
                                                x, y, mode, crtc.Rotation,
                                                static_cast<std::uint32_t>(outputs.size()), outputs.data());
  const auto reply = Collect(xcb_randr_set_crtc_config_reply, cookie);
  return reply && reply->status == XCB_RANDR_SET_CONFIG_SUCCESS;
}

// The physical size follows the pixel size at the screen's own resolution.
bool SetScreenSize(std::uint16_t width, std::uint16_t height) {
  const auto millimetres = [](std::uint16_t pixels, std::uint16_t screenPixels, std::uint16_t screenMillimetres) {
    if (screenPixels == 0) return std::uint32_t{0};
    return Rounded(double(pixels) * screenMillimetres / screenPixels);
  };
  return Checked(xcb_randr_set_screen_size_checked(
      Connection, Screen->root, width, height,
      millimetres(width, Screen->width_in_pixels, Screen->width_in_millimeters),
      millimetres(height, Screen->height_in_pixels, Screen->height_in_millimeters)));
}

bool SetPanning(const CrtcState& crtc) {
  const xcb_randr_get_panning_reply_t& p = crtc.Panning;
  const auto cookie = xcb_randr_set_panning(Connection, crtc.Id, XCB_CURRENT_TIME, p.left, p.top, p.width, p.height,
                                            p.track_left, p.track_top, p.track_width, p.track_height, p.border_left,
                                            p.border_top, p.border_right, p.border_bottom);
  const auto reply = Collect(xcb_randr_set_panning_reply, cookie);
  return reply && reply->status == XCB_RANDR_SET_CONFIG_SUCCESS;
}

bool HasPanning(const CrtcState& crtc) { return crtc.Panning.width > 0 && crtc.Panning.height > 0; }

// The right and bottom edges a CRTC needs the screen to reach, showing a mode of this size
// on the desktop at (x, y): its panning area as well, where it pans. Positions are 16-bit and
// sizes 16-bit unsigned, so the sums stay far inside an int; whether they fit the screen is
// the caller's check against the server's largest size.
Size ScreenNeeded(const CrtcState& crtc, Size shown, int x, int y) {
  Size needed{x + shown.Width, y + shown.Height};
  if (HasPanning(crtc)) {
    needed.Width = std::max(needed.Width, crtc.Panning.left + crtc.Panning.width);
    needed.Height = std::max(needed.Height, crtc.Panning.top + crtc.Panning.height);
  }
  return needed;
}

// The device a CRTC drives (the first listed, where it drives several); null when none is listed.
const Device* DeviceOfCrtc(const CrtcState& crtc) {
  for (const Device& device : State.Devices) {
    if (device.Crtc == &crtc) return &device;
  }
  return nullptr;
}

// The listed name of the device a CRTC drives, for messages; empty when none is listed.
std::string NameOfCrtc(const CrtcState& crtc) {
  const Device* device = DeviceOfCrtc(crtc);
  return device != nullptr ? device->Name : "";
}

// What one CRTC is to show after the change: a mode at a corner.
struct CrtcPlan {
  const CrtcState* Crtc = nullptr;
  xcb_randr_mode_t Mode = XCB_NONE;
  int X = 0;
  int Y = 0;
  Size Shown;  // the mode's size on the desktop
};

// The part of the desktop a CRTC shows at a mode of this size: its panning area, where it pans.
LayoutRect DesktopArea(const CrtcState& crtc, Size shown) {
  if (HasPanning(crtc)) return {crtc.Panning.left, crtc.Panning.top, crtc.Panning.width, crtc.Panning.height};
  return {crtc.X, crtc.Y, shown.Width, shown.Height};
}

// The CRTCs that show the same part of the desktop as this one, itself included: a mirror
// group (MirrorGroup), which changes size as one. In the server's order.
std::vector<const CrtcState*> MirrorGroupOf(const CrtcState& crtc) {
  std::vector<LayoutRect> rects;
  std::vector<const CrtcState*> shown;
  std::size_t member = SIZE_MAX;
  for (const CrtcState& other : State.Crtcs) {
    const ModeInfo* own = other.Mode == XCB_NONE ? nullptr : FindMode(other.Mode);
    if (own == nullptr) continue;
    if (&other == &crtc) member = rects.size();
    rects.push_back(DesktopArea(other, OnDesktop(*own, other.Rotation)));
    shown.push_back(&other);
  }
  std::vector<const CrtcState*> group;
  for (std::size_t i : MirrorGroup(rects, member)) group.push_back(shown[i]);
  return group;
}

// A CRTC of the changed mirror group and the mode it is to show.
struct NewMode {
  const CrtcState* Crtc = nullptr;
  const ModeInfo* Mode = nullptr;
};

// The mode the change gives the CRTC; null for a CRTC outside the group, which keeps its own.
const ModeInfo* NewModeOf(const std::vector<NewMode>& group, const CrtcState& crtc) {
  for (const NewMode& member : group) {
    if (member.Crtc == &crtc) return member.Mode;
  }
  return nullptr;
}

// Every CRTC that shows a mode, as it will be once the target's mirror group shows its new
// modes: the layout rule moves the others so that the desktop stays in one piece (the primary
// output's CRTC keeps its corner), and the whole is then shifted to start at the screen's
// origin, where X11 needs it. False when the rule finds no such layout, a CRTC would leave the
// 16-bit range, or one that pans would have to move (its area would have to be set anew).
bool PlanLayout(const CrtcState& target, const std::vector<NewMode>& group, std::vector<CrtcPlan>& plans) {
  std::vector<LayoutRect> rects;
  std::size_t changed = SIZE_MAX;
  std::size_t anchor = SIZE_MAX;
  const CrtcState* primary = nullptr;
  for (const Device& device : State.Devices) {
    if ((device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0) primary = device.Crtc;
  }
  plans.clear();
  for (const CrtcState& crtc : State.Crtcs) {
    if (crtc.Mode == XCB_NONE) continue;
    const ModeInfo* own = FindMode(crtc.Mode);
    if (own == nullptr) return false;
    if (&crtc == &target) changed = rects.size();
    if (&crtc == primary) anchor = rects.size();
    rects.push_back(DesktopArea(crtc, OnDesktop(*own, crtc.Rotation)));
    const ModeInfo* newMode = NewModeOf(group, crtc);
    const ModeInfo& after = newMode != nullptr ? *newMode : *own;
    plans.push_back({&crtc, after.Id, crtc.X, crtc.Y, OnDesktop(after, crtc.Rotation)});
  }
  const ModeInfo* targetMode = NewModeOf(group, target);
  if (targetMode == nullptr || changed >= rects.size()) return false;
  // The rule gives the target's whole mirror group this size.
  const LayoutRect resized = DesktopArea(target, OnDesktop(*targetMode, target.Rotation));
  const auto layout =
      ResizeInLayout(rects, changed, resized.Width, resized.Height, anchor < rects.size() ? anchor : changed);
  if (!layout) return false;
  int left = (*layout)[0].X, top = (*layout)[0].Y;
  for (const LayoutRect& rect : *layout) left = std::min(left, int(rect.X)), top = std::min(top, int(rect.Y));
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const std::int64_t dx = std::int64_t((*layout)[i].X) - left - rects[i].X;
    const std::int64_t dy = std::int64_t((*layout)[i].Y) - top - rects[i].Y;
    if (dx == 0 && dy == 0) continue;
    if (HasPanning(*plans[i].Crtc)) return false;
    if (plans[i].X + dx > INT16_MAX || plans[i].Y + dy > INT16_MAX) return false;
    plans[i].X += int(dx);
    plans[i].Y += int(dy);
  }
  return true;
}

// Gives each CRTC of the target's mirror group its new mode at its place in the layout the rule
// makes, rotation and panning kept, moves the CRTCs that follow them, and resizes the screen to
// hold every CRTC and panning area, as xrandr does: a CRTC that changes and would not fit the
// new size is switched off before the screen shrinks, and the screen grows before a CRTC needs
// the room. All of it under one server grab; a refused step puts back what the earlier steps
// changed. A test (RandR has no test request) makes every check before the first request and
// sends none: what the server itself would refuse is known only by asking it.
LONG ApplyModes(const CrtcState& target, const std::vector<NewMode>& group, bool test) {
  if (FindMode(target.Mode) == nullptr) return DISP_CHANGE_FAILED;
  // Panning keeps its area; a mode larger than the area would have to change it.
  for (const NewMode& member : group) {
    const Size shown = OnDesktop(*member.Mode, member.Crtc->Rotation);
    const xcb_randr_get_panning_reply_t& area = member.Crtc->Panning;
    if (HasPanning(*member.Crtc) && (shown.Width > area.width || shown.Height > area.height)) return DISP_CHANGE_FAILED;
  }
  std::vector<CrtcPlan> plans;
  if (!PlanLayout(target, group, plans)) return DISP_CHANGE_FAILED;
  Size screen{State.MinWidth, State.MinHeight};
  for (const CrtcPlan& plan : plans) {
    const Size needed = ScreenNeeded(*plan.Crtc, plan.Shown, plan.X, plan.Y);
    screen.Width = std::max(screen.Width, needed.Width);
    screen.Height = std::max(screen.Height, needed.Height);
  }
  if (screen.Width > State.MaxWidth || screen.Height > State.MaxHeight) return DISP_CHANGE_FAILED;
  const bool resize = screen.Width != State.Width || screen.Height != State.Height;
  // The CRTCs that change: those that follow the group first, then the group's, the target
  // last. Moving a CRTC is a step a server takes, a new mode one it may refuse (another client
  // can take the mode away meanwhile), and a refusal puts back every step before it.
  std::vector<const CrtcPlan*> changes;
  for (const CrtcPlan& plan : plans) {
    const CrtcState& crtc = *plan.Crtc;
    const bool moves = plan.Mode != crtc.Mode || plan.X != crtc.X || plan.Y != crtc.Y;
    if (NewModeOf(group, crtc) == nullptr && moves) changes.push_back(&plan);
  }
  for (const CrtcPlan& plan : plans) {
    if (NewModeOf(group, *plan.Crtc) != nullptr && plan.Crtc != &target) changes.push_back(&plan);
  }
  for (const CrtcPlan& plan : plans) {
    if (plan.Crtc == &target) changes.push_back(&plan);
  }
  if (changes.empty() || changes.back()->Crtc != &target) return DISP_CHANGE_FAILED;
  // Whether the CRTC as it is now lies outside the new screen.
  const auto outside = [&](const CrtcState& crtc) {
    const Size before = ScreenNeeded(crtc, OnDesktop(*FindMode(crtc.Mode), crtc.Rotation), crtc.X, crtc.Y);
    return before.Width > screen.Width || before.Height > screen.Height;
  };

  if (!ConnectionUsable()) return DISP_CHANGE_FAILED;
  if (test) return DISP_CHANGE_SUCCESSFUL;
  xcb_grab_server(Connection);
  bool ok = true;
  bool resized = false;
  std::vector<const CrtcState*> switchedOff, set;
  for (const CrtcPlan* plan : changes) {
    if (!ok || !resize || !outside(*plan->Crtc)) continue;
    ok = SetCrtc(*plan->Crtc, XCB_NONE, {}, plan->Crtc->X, plan->Crtc->Y);
    if (ok) switchedOff.push_back(plan->Crtc);
  }
  if (ok && resize) {
    ok = resized = SetScreenSize(static_cast<std::uint16_t>(screen.Width), static_cast<std::uint16_t>(screen.Height));
  }
  for (const CrtcPlan* plan : changes) {
    if (!ok) break;
    ok = SetCrtc(*plan->Crtc, plan->Mode, plan->Crtc->Outputs, std::int16_t(plan->X), std::int16_t(plan->Y));
    if (ok) set.push_back(plan->Crtc);
  }
  // Setting a CRTC may clip its panning area to the mode; each area is given back whole.
  for (const NewMode& member : group) {
    if (ok && HasPanning(*member.Crtc)) ok = SetPanning(*member.Crtc);
  }
  if (!ok) {
    // Off first, so that the old modes find the old screen size whichever way it changed.
    // What could not be put back is told, the first such step alone: the steps after it
    // fail with it as a rule.
    std::string notPutBack;
    const auto unless = [&notPutBack](bool putBack, const std::string& what) {
      if (!putBack && notPutBack.empty()) notPutBack = what;
    };
    const auto oldMode = [](const CrtcState& crtc) {
      const Size old = OnDesktop(*FindMode(crtc.Mode), crtc.Rotation);
      return "the mode " + std::to_string(old.Width) + "x" + std::to_string(old.Height) + " of " +
             NameOfCrtc(crtc);
    };
    if (resized) {
      for (const CrtcState* crtc : set) unless(SetCrtc(*crtc, XCB_NONE, {}, crtc->X, crtc->Y), oldMode(*crtc));
      unless(SetScreenSize(State.Width, State.Height),
             "the screen size " + std::to_string(State.Width) + "x" + std::to_string(State.Height));
    }
    for (const CrtcPlan* plan : changes) {
      const CrtcState& crtc = *plan->Crtc;
      const bool touched = std::find(set.begin(), set.end(), &crtc) != set.end() ||
                           std::find(switchedOff.begin(), switchedOff.end(), &crtc) != switchedOff.end();
      if (touched) unless(SetCrtc(crtc, crtc.Mode, crtc.Outputs, crtc.X, crtc.Y), oldMode(crtc));
    }
    for (const NewMode& member : group) {
      const bool memberSet = std::find(set.begin(), set.end(), member.Crtc) != set.end();
      if (memberSet && HasPanning(*member.Crtc)) {
        unless(SetPanning(*member.Crtc), "the panning of " + NameOfCrtc(*member.Crtc));
      }
    }
    // The line holds an output's name: shown by the output layer's rule, control characters
    // (C1 too) as ?, so that it stays one line and sends the terminal nothing.
    if (!notPutBack.empty()) WriteStdErr("Could not put back " + ShownText(notPutBack) + "\r\n");
  }
  if (ConnectionUsable()) xcb_ungrab_server(Connection);
  FlushRequests();
  return ok ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
}

// The better of two modes of the requested size, aiming at refreshHz: progressive before
// interlaced or double-scan, then the refresh nearest (an exact match first), then the
// server's order.
bool Better(const ModeInfo& mode, const ModeInfo& chosen, double refreshHz) {
  if (mode.Progressive != chosen.Progressive) return mode.Progressive;
  return std::fabs(mode.RefreshHz - refreshHz) < std::fabs(chosen.RefreshHz - refreshHz);
}

// The device's mode of this size on the desktop for the request; null when it has none. A
// request with DM_DISPLAYFREQUENCY (and a rate other than 0, the hardware default) asks for
// the modes whose refresh rounds to that number, the one nearest it among them: 60.00 before
// 59.94 for 60; with an exact rate in its details, for the modes of that rate to the nearest
// 0.01 Hz. Without it the device's current refresh is kept exactly where offered, else the
// nearest taken.
const ModeInfo* ModeOfSize(const Device& device, DWORD width, DWORD height, const DEVMODEA& request) {
  const ModeInfo* current = device.Crtc != nullptr ? FindMode(device.Crtc->Mode) : nullptr;
  if (current == nullptr) return nullptr;
  const std::uint16_t rotation = device.Crtc->Rotation;
  std::int64_t exactMilliHz = 0;
  const bool exactAsked = ExactRateAsked(request, exactMilliHz);
  const bool rateAsked = (request.dmFields & DM_DISPLAYFREQUENCY) != 0 && request.dmDisplayFrequency != 0;
  const double refreshHz = exactAsked  ? double(exactMilliHz) / 1000
                           : rateAsked ? double(request.dmDisplayFrequency)
                                       : current->RefreshHz;
  const ModeInfo* chosen = nullptr;
  for (xcb_randr_mode_t id : device.Modes) {
    const ModeInfo* mode = FindMode(id);
    if (mode == nullptr) continue;
    const Size size = OnDesktop(*mode, rotation);
    if (DWORD(size.Width) != width || DWORD(size.Height) != height) continue;
    if (exactAsked ? CentiHz(MilliHzOf(mode->RefreshHz)) != CentiHz(exactMilliHz)
                   : rateAsked && Rounded(mode->RefreshHz) != request.dmDisplayFrequency) {
      continue;
    }
    if (chosen == nullptr || Better(*mode, *chosen, refreshHz)) chosen = mode;
  }
  return chosen;
}

// The device and every output that mirrors it (its CRTC's mirror group) change size as one:
// each takes its own mode of the size asked for, by the same rules, or none changes.
LONG ChangeMode(const Device& device, const DEVMODEA& request, bool test) {
  if (device.Crtc == nullptr || device.Crtc->Mode == XCB_NONE) return DISP_CHANGE_FAILED;
  if ((request.dmFields & DM_BITSPERPEL) != 0 && request.dmBitsPerPel != RootBitsPerPixel) return DISP_CHANGE_BADMODE;
  const ModeInfo* current = FindMode(device.Crtc->Mode);
  if (current == nullptr) return DISP_CHANGE_FAILED;
  const Size currentSize = OnDesktop(*current, device.Crtc->Rotation);
  const DWORD width = (request.dmFields & DM_PELSWIDTH) != 0 ? request.dmPelsWidth : DWORD(currentSize.Width);
  const DWORD height = (request.dmFields & DM_PELSHEIGHT) != 0 ? request.dmPelsHeight : DWORD(currentSize.Height);
  std::vector<NewMode> group;
  for (const CrtcState* member : MirrorGroupOf(*device.Crtc)) {
    const Device* shown = member == device.Crtc ? &device : DeviceOfCrtc(*member);
    const ModeInfo* chosen = shown != nullptr ? ModeOfSize(*shown, width, height, request) : nullptr;
    if (chosen == nullptr) return DISP_CHANGE_BADMODE;
    group.push_back({member, chosen});
  }
  return ApplyModes(*device.Crtc, group, test);
}

}  // namespace

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DisplayDeviceShortA* record, DWORD) {
  // A named device would ask for its monitors, which RandR does not tell apart from outputs.
  if (device != nullptr || record == nullptr) return 0;
  const ScreenState* state = CurrentState();
  if (state == nullptr || deviceNumber >= state->Devices.size()) return 0;
  const Device& found = state->Devices[deviceNumber];
  FillDeviceRecord(*record, found.Name, found.Description, found.StateFlags);
  return 1;
}

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode) {
  if (mode == nullptr) return 0;
  const Device* device = FindDevice(deviceName);
  if (device == nullptr) return 0;
  if (modeNumber == ENUM_CURRENT_SETTINGS) {
    if (device->Crtc == nullptr || device->Crtc->Mode == XCB_NONE) return 0;
    const ModeInfo* current = FindMode(device->Crtc->Mode);
    if (current == nullptr) return 0;
    FillMode(*mode, *current, device->Crtc->Rotation, MODE_DETAIL_CURRENT | PreferredFlag(*device, current->Id));
    MakeCurrentModeRecord(*mode, device->Crtc->X, device->Crtc->Y);
    return 1;
  }
  if (modeNumber >= device->Modes.size()) return 0;
  const ModeInfo* found = FindMode(device->Modes[modeNumber]);
  if (found == nullptr) return 0;
  const bool isCurrent = device->Crtc != nullptr && device->Crtc->Mode == found->Id;
  const DWORD preferred = modeNumber < device->PreferredModes ? MODE_DETAIL_PREFERRED : 0;
  FillMode(*mode, *found, RotationOf(*device), (isCurrent ? MODE_DETAIL_CURRENT : 0) | preferred);
  return 1;
}

LONG ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND, DWORD flags, LPVOID) {
  const Device* device = FindDevice(deviceName);
  if (device == nullptr) return DISP_CHANGE_FAILED;
  const bool test = (flags & CDS_TEST) != 0;
  LONG result = DISP_CHANGE_BADPARAM;
  if (State.Xwayland && (mode != nullptr || (flags & CDS_SET_PRIMARY) != 0)) {
    result = DISP_CHANGE_FAILED;
  } else if (mode != nullptr) {
    result = ChangeMode(*device, *mode, test);
  } else if ((flags & CDS_SET_PRIMARY) != 0 && (device->StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) == 0) {
    // An output off the desktop cannot be its primary display, as on every other service.
    result = DISP_CHANGE_FAILED;
  } else if ((flags & CDS_SET_PRIMARY) != 0 && test) {
    // Any listed output can be made primary; only the server could still refuse it.
    result = ConnectionUsable() ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
  } else if ((flags & CDS_SET_PRIMARY) != 0) {
    result = ConnectionUsable() &&
                     Checked(xcb_randr_set_output_primary_checked(Connection, Screen->root, device->Output))
                 ? DISP_CHANGE_SUCCESSFUL
                 : DISP_CHANGE_FAILED;
  }
  // Whatever the server now holds is read at the next query; a test changed nothing.
  if (!test) StateStale = true;
  return result;
}

// The window manager names its check window on the root window, and the window names
// itself: a property left behind by a window manager that went no longer holds.
bool GnomeWindowManager() {
  if (!Connect()) return false;
  const std::string_view atomNames[] = {"_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME", "UTF8_STRING"};
  xcb_intern_atom_cookie_t atomCookies[std::size(atomNames)];
  for (std::size_t i = 0; i < std::size(atomNames); ++i) {
    atomCookies[i] = xcb_intern_atom(Connection, 1, static_cast<std::uint16_t>(atomNames[i].size()), atomNames[i].data());
  }
  xcb_atom_t atoms[std::size(atomNames)];
  for (std::size_t i = 0; i < std::size(atomNames); ++i) {
    const auto atom = Collect(xcb_intern_atom_reply, atomCookies[i]);
    atoms[i] = atom ? atom->atom : xcb_atom_t{XCB_NONE};
  }
  const xcb_atom_t check = atoms[0], wmName = atoms[1], utf8String = atoms[2];
  if (check == XCB_NONE || wmName == XCB_NONE || utf8String == XCB_NONE) return false;
  // The check window named by a window, or XCB_NONE.
  const auto checkWindowOf = [check](const XcbReply<xcb_get_property_reply_t>& property) {
    if (!property || property->type != XCB_ATOM_WINDOW || property->format != 32 ||
        xcb_get_property_value_length(property.get()) < 4) {
      return xcb_window_t{XCB_NONE};
    }
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(property.get()));
  };
  const xcb_window_t window = checkWindowOf(
      Collect(xcb_get_property_reply, xcb_get_property(Connection, 0, Screen->root, check, XCB_ATOM_WINDOW, 0, 1)));
  if (window == XCB_NONE) return false;
  const auto ownCookie = xcb_get_property(Connection, 0, window, check, XCB_ATOM_WINDOW, 0, 1);
  const auto nameCookie = xcb_get_property(Connection, 0, window, wmName, utf8String, 0, 16);
  const xcb_window_t own = checkWindowOf(Collect(xcb_get_property_reply, ownCookie));
  const auto name = Collect(xcb_get_property_reply, nameCookie);
  if (own != window || !name || name->type != utf8String || name->format != 8) return false;
  const std::string_view shown(static_cast<const char*>(xcb_get_property_value(name.get())),
                               static_cast<std::size_t>(xcb_get_property_value_length(name.get())));
  return shown == "GNOME Shell" || shown == "Mutter";
}

bool OnXwayland() {
  const ScreenState* state = CurrentState();
  return state != nullptr && state->Xwayland;
}

}  // namespace x11
