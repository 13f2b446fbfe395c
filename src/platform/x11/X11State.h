// The X11 display service's records of the server: the default screen's RandR state, read in
// one pipelined batch into plain records and kept until a change. Shared by the files of
// src/platform/x11/ alone; only X11 and RandR knowledge belongs here.
#pragma once

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../DisplayService.h"
#include "../desktop/Layout.h"

namespace x11 {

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
  xcb_randr_mode_t Mode = XCB_NONE;  // XCB_NONE: the CRTC is off
  std::uint16_t Rotation = XCB_RANDR_ROTATION_ROTATE_0;
  std::uint16_t Rotations = XCB_RANDR_ROTATION_ROTATE_0;  // the rotations and reflections it offers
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
  const CrtcState* Crtc = nullptr;          // the CRTC it drives, if any
  std::vector<xcb_randr_crtc_t> CanDrive;   // the CRTCs that can drive it, in the server's order
  std::vector<xcb_randr_mode_t> Modes;      // in the server's order
  std::size_t PreferredModes = 0;           // the first this many of Modes are the monitor's preferred
  std::vector<std::uint8_t> Edid;           // its EDID property, once ReadEdids has read it; empty: none
};

// The RandR state of the default screen: read in one pipelined batch, kept until a change.
struct ScreenState {
  bool Valid = false;
  // XWayland emulates RandR changes for the calling client only: the compositor owns the
  // displays, so a change there would be a success that changes nothing. It is known by its
  // XWAYLAND extension, or, before XWayland 23.1 brought that, by its outputs' names.
  bool Xwayland = false;
  xcb_timestamp_t ConfigTimestamp = XCB_CURRENT_TIME;
  xcb_randr_output_t PrimaryOutput = XCB_NONE;  // as the server names it; XCB_NONE: none named
  bool EdidsRead = false;                        // every device's Edid has been asked for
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

// The run's one connection and what it told at the setup; null and 0 before Connect.
extern xcb_connection_t* Connection;
extern const xcb_screen_t* Screen;
extern DWORD RootBitsPerPixel;
// The state last read; valid only as CurrentState returns it.
extern ScreenState State;

// Opens the connection at the first call of the run. False when there is no server, it went
// away, or it has no RandR.
bool Connect();
bool ConnectionUsable();

// The cached state, read when there is none or a change has made it stale; null when the
// server cannot be read.
const ScreenState* CurrentState();
// Makes the next CurrentState read the server again: a change was made.
void MarkStateStale();

// The device a service call names: an empty or absent name means the primary display; any
// other leads to the one device listed under it. Null when there is none.
const Device* FindDevice(LPCSTR deviceName);

const ModeInfo* FindMode(xcb_randr_mode_t id);
const CrtcState* FindCrtc(xcb_randr_crtc_t id);

// The device a CRTC drives (the first listed, where it drives several); null when none is listed.
const Device* DeviceOfCrtc(const CrtcState& crtc);
// The listed name of the device a CRTC drives, for messages; empty when none is listed.
std::string NameOfCrtc(const CrtcState& crtc);
// The primary device's CRTC; null when the primary is off or there is none.
const CrtcState* PrimaryCrtc();

// A size on the desktop, pixels.
struct Size {
  int Width = 0;
  int Height = 0;
};
// A mode's size on the desktop: width and height swapped on a CRTC turned by 90 or 270
// degrees. Listing, catalogue and requests all use this orientation.
Size OnDesktop(const ModeInfo& mode, std::uint16_t rotation);

// A value of zero or more to the nearest whole number, halves up, as lround would; here so
// that the program needs no maths library at run time. Only for values that FitsDword.
std::uint32_t Rounded(double value);

bool HasPanning(const CrtcState& crtc);
// The part of the desktop a CRTC shows at a mode of this size: its panning area, where it pans.
LayoutRect DesktopArea(const CrtcState& crtc, Size shown);

}  // namespace x11
