// The X11 display service's reading (Linux product): the default screen's RandR state read
// into plain records in one pipelined batch and kept until a change. Only X11 and RandR
// knowledge belongs here.
#include "X11State.h"

#include "../desktop/DeviceNames.h"
#include "X11Connection.h"

#include <algorithm>
#include <string_view>

namespace x11 {

xcb_connection_t* Connection = nullptr;
const xcb_screen_t* Screen = nullptr;
DWORD RootBitsPerPixel = 0;
ScreenState State;

namespace {

bool ConnectionTried = false;
std::string VendorString;
bool StateStale = false;  // a change was made since State was read

// RandR 1.4 brings providers; a server without them answers GetProviders with an error.
constexpr std::uint32_t RandrMajor = 1;
constexpr std::uint32_t RandrMinor = 4;
// The name of XWayland's extension, and how the names of its outputs begin.
constexpr std::string_view XwaylandName = "XWAYLAND";

DWORD BitsPerPixelOfDepth(const xcb_setup_t* setup, std::uint8_t depth) {
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats)) {
    if (formats.data->depth == depth) return formats.data->bits_per_pixel;
  }
  return depth == 24 ? 32 : depth;
}

constexpr std::uint16_t NotProgressive = XCB_RANDR_MODE_FLAG_INTERLACE | XCB_RANDR_MODE_FLAG_DOUBLE_SCAN;

// Whether a value of zero or more, rounded, fits a DWORD field of a record.
bool FitsDword(double value) { return value + 0.5 < 4294967296.0; }

double RefreshOf(const xcb_randr_mode_info_t& mode) {
  double lines = mode.vtotal;
  if ((mode.mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) != 0) lines *= 2;
  if ((mode.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) != 0) lines /= 2;
  if (mode.htotal == 0 || lines == 0) return 0;
  return static_cast<double>(mode.dot_clock) / (static_cast<double>(mode.htotal) * lines);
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
  State.PrimaryOutput = primary ? primary->output : xcb_randr_output_t{XCB_NONE};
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
    State.Crtcs.push_back({crtcs[i], crtc->x, crtc->y, crtc->mode, crtc->rotation, crtc->rotations,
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
    device.Crtc = output->crtc != XCB_NONE ? FindCrtc(output->crtc) : nullptr;
    const xcb_randr_crtc_t* canDrive = xcb_randr_get_output_info_crtcs(output.get());
    device.CanDrive.assign(canDrive, canDrive + xcb_randr_get_output_info_crtcs_length(output.get()));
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

}  // namespace

bool ConnectionUsable() { return Connection != nullptr && ServerUsable(); }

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

void MarkStateStale() { StateStale = true; }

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


const ModeInfo* FindMode(xcb_randr_mode_t id) {
  for (const ModeInfo& mode : State.Modes) {
    if (mode.Id == id) return &mode;
  }
  return nullptr;
}

const CrtcState* FindCrtc(xcb_randr_crtc_t id) {
  for (const CrtcState& crtc : State.Crtcs) {
    if (crtc.Id == id) return &crtc;
  }
  return nullptr;
}

const Device* DeviceOfCrtc(const CrtcState& crtc) {
  for (const Device& device : State.Devices) {
    if (device.Crtc == &crtc) return &device;
  }
  return nullptr;
}

std::string NameOfCrtc(const CrtcState& crtc) {
  const Device* device = DeviceOfCrtc(crtc);
  return device != nullptr ? device->Name : "";
}

const CrtcState* PrimaryCrtc() {
  for (const Device& device : State.Devices) {
    if ((device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0) return device.Crtc;
  }
  return nullptr;
}

Size OnDesktop(const ModeInfo& mode, std::uint16_t rotation) {
  const bool sideways = (rotation & (XCB_RANDR_ROTATION_ROTATE_90 | XCB_RANDR_ROTATION_ROTATE_270)) != 0;
  return sideways ? Size{mode.Height, mode.Width} : Size{mode.Width, mode.Height};
}

std::uint32_t Rounded(double value) { return static_cast<std::uint32_t>(value + 0.5); }

bool HasPanning(const CrtcState& crtc) { return crtc.Panning.width > 0 && crtc.Panning.height > 0; }

LayoutRect DesktopArea(const CrtcState& crtc, Size shown) {
  if (HasPanning(crtc)) return {crtc.Panning.left, crtc.Panning.top, crtc.Panning.width, crtc.Panning.height};
  return {crtc.X, crtc.Y, shown.Width, shown.Height};
}

}  // namespace x11
