// The three display-service calls and the records they fill, for every platform.
// On Windows they are user32's; elsewhere one of the folders x11/ or sim/ defines them,
// chosen by the build. This is the only header that knows which platform it is on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#ifdef _WIN32

#include <windows.h>

#else

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using BOOL = std::int32_t;
using CHAR = char;
using HWND = void*;
using LPVOID = void*;
using LPCSTR = const char*;

constexpr int CCHDEVICENAME = 32;
constexpr int CCHFORMNAME = 32;

constexpr DWORD DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x01;
constexpr DWORD DISPLAY_DEVICE_MULTI_DRIVER = 0x02;
constexpr DWORD DISPLAY_DEVICE_PRIMARY_DEVICE = 0x04;
constexpr DWORD DISPLAY_DEVICE_MIRRORING_DRIVER = 0x08;
constexpr DWORD DISPLAY_DEVICE_VGA_COMPATIBLE = 0x10;

constexpr DWORD ENUM_CURRENT_SETTINGS = 0xFFFFFFFF;
constexpr DWORD CDS_UPDATEREGISTRY = 0x01;
constexpr DWORD CDS_TEST = 0x02;
constexpr DWORD CDS_SET_PRIMARY = 0x10;
constexpr DWORD CDS_NORESET = 0x10000000;

constexpr DWORD DM_POSITION = 0x00000020;
constexpr DWORD DM_DISPLAYORIENTATION = 0x00000080;
constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr DWORD DM_DISPLAYFLAGS = 0x00200000;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;

constexpr DWORD DM_INTERLACED = 0x00000002;  // in dmDisplayFlags

// dmDisplayOrientation: the picture turned clockwise by 0, 90, 180 or 270 degrees.
constexpr DWORD DMDO_DEFAULT = 0;
constexpr DWORD DMDO_90 = 1;
constexpr DWORD DMDO_180 = 2;
constexpr DWORD DMDO_270 = 3;

constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_RESTART = 1;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;
constexpr LONG DISP_CHANGE_NOTUPDATED = -3;
constexpr LONG DISP_CHANGE_BADFLAGS = -4;
constexpr LONG DISP_CHANGE_BADPARAM = -5;

struct POINTL {
  LONG x;
  LONG y;
};

// The display form of DEVMODEA: 156 bytes, as user32 lays it out.
struct DEVMODEA {
  BYTE dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  POINTL dmPosition;
  DWORD dmDisplayOrientation;
  DWORD dmDisplayFixedOutput;
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  BYTE dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
};

#endif

// DISPLAY_DEVICEA in its short form: the four fields before DeviceID. The service fills
// no more than cb says, so the long form's DeviceID and DeviceKey are never asked for.
struct DisplayDeviceShortA {
  DWORD cb;
  CHAR DeviceName[32];
  CHAR DeviceString[128];
  DWORD StateFlags;
};

// A monitor's record: EnumDisplayDevicesA(adapter's DeviceName, 0, ...) with cb set to this
// size, as user32 answers it. DeviceID says which monitor it is, as Windows spells a monitor's
// hardware id: "MONITOR\\" then the EDID's vendor and product code (DEL4321), then the
// service's own instance; "MONITOR\\Default_Monitor" when the service has no EDID.
struct DisplayDeviceLongA {
  DWORD cb;
  CHAR DeviceName[32];
  CHAR DeviceString[128];
  DWORD StateFlags;
  CHAR DeviceID[128];
  CHAR DeviceKey[128];
};
static_assert(sizeof(DisplayDeviceLongA) == 424);
static_assert(offsetof(DisplayDeviceLongA, DeviceID) == 168);

// What a monitor's record cannot hold, behind it as a mode's details are behind the mode: the
// connector, the monitor's make, model and serial as the service spells them, and the EDID's
// own numbers where the service hands the EDID over. A service outside Windows fills them when
// cb offers the room (sizeof(DetailedMonitorRecord)); texts are NUL-terminated, cut to fit.
struct MonitorIdentityDetails {
  CHAR Connector[64];  // the service's name for the port: DP-1, HDMI-A-2, Virtual-1
  CHAR Make[64];       // "DEL", "Dell Inc.": as the service spells it; empty: not told
  CHAR Model[64];      // "DELL U2415"
  CHAR Serial[64];     // the serial as text: the EDID's serial string, else its number
  CHAR VendorCode[4];  // the EDID's three-letter vendor (PNP id), with MONITOR_DETAIL_EDID
  DWORD ProductCode;   // the EDID's product code, with MONITOR_DETAIL_EDID
  DWORD SerialNumber;  // the EDID's 32-bit serial number, with MONITOR_DETAIL_EDID; 0: none
  DWORD Flags;         // MONITOR_DETAIL_*
};
constexpr DWORD MONITOR_DETAIL_EDID = 0x1;  // VendorCode, ProductCode and SerialNumber are the EDID's

struct DetailedMonitorRecord {
  DisplayDeviceLongA Device;
  MonitorIdentityDetails Details;
};
static_assert(offsetof(DetailedMonitorRecord, Details) == sizeof(DisplayDeviceLongA));

// Monitor record StateFlags, as user32 sets them.
constexpr DWORD MONITOR_RECORD_ACTIVE = 0x1;    // DISPLAY_DEVICE_ACTIVE: the monitor shows the desktop
constexpr DWORD MONITOR_RECORD_ATTACHED = 0x2;  // DISPLAY_DEVICE_ATTACHED: a monitor is connected

static_assert(sizeof(DisplayDeviceShortA) == 168);
static_assert(offsetof(DisplayDeviceShortA, cb) == 0);
static_assert(offsetof(DisplayDeviceShortA, DeviceName) == 4);
static_assert(offsetof(DisplayDeviceShortA, DeviceString) == 36);
static_assert(offsetof(DisplayDeviceShortA, StateFlags) == 164);

// What a mode record cannot carry: its exact refresh rate, which mode it is, and where the
// compositor divides the desktop by a scale, the scale and the logical size the monitor takes.
// A service outside Windows hands these over the way a Windows driver hands over its private
// data: in the dmDriverExtra bytes right behind the record (at dmSize), when the caller offers
// at least this many there; it then sets dmDriverExtra to this size. A change may carry them
// the same way, to ask for an exact rate or a scale.
struct DisplayModeDetails {
  DWORD RefreshMilliHz;  // the exact refresh rate, mHz
  DWORD Flags;           // MODE_DETAIL_*
  DWORD ScaleMilli;      // the current mode's scale, 1/1000 (1500: 150 %); 0: the service has none
  DWORD LogicalWidth;    // the current mode's size on the desktop in its logical units; 0: the
  DWORD LogicalHeight;   // record's dmPelsWidth and dmPelsHeight
};
constexpr DWORD MODE_DETAIL_CURRENT = 0x1;     // a listed mode: the device's current one
constexpr DWORD MODE_DETAIL_PREFERRED = 0x2;   // a listed mode: the one the monitor prefers
constexpr DWORD MODE_DETAIL_EXACT_RATE = 0x4;  // a change: match RefreshMilliHz to 0.01 Hz
constexpr DWORD MODE_DETAIL_SCALE = 0x8;       // a change: set the scale to ScaleMilli
// The current mode: dmPosition, and every place on this desktop, count the compositor's
// logical units (a monitor's pixels divided by its scale); without it they count pixels.
constexpr DWORD MODE_DETAIL_LOGICAL_UNITS = 0x10;

// A mode record with the room for its details behind it.
struct DetailedDevMode {
  DEVMODEA Mode;
  DisplayModeDetails Details;
};

static_assert(sizeof(DisplayModeDetails) == 20);
static_assert(offsetof(DetailedDevMode, Details) == sizeof(DEVMODEA));

#ifdef _WIN32
// The bytes behind a record are the driver's own on Windows: none are offered for details.
constexpr WORD ModeDetailsOffered = 0;
#else
constexpr WORD ModeDetailsOffered = sizeof(DisplayModeDetails);
#endif

#ifdef _WIN32
// user32 fills the monitor record alone.
constexpr DWORD MonitorRecordSize = sizeof(DisplayDeviceLongA);
// user32 tests one device at a time; a staged desk can only be made, not tested whole.
constexpr bool StagedDeskTestable = false;
#else
constexpr DWORD MonitorRecordSize = sizeof(DetailedMonitorRecord);
// Changes staged with CDS_TEST | CDS_NORESET are tested as one desk by the call with no
// device, no mode and CDS_TEST: the service's own test of the whole configuration.
constexpr bool StagedDeskTestable = true;
#endif

static_assert(sizeof(DEVMODEA) == 156);
static_assert(offsetof(DEVMODEA, dmSize) == 36);
static_assert(offsetof(DEVMODEA, dmDriverExtra) == 38);
static_assert(offsetof(DEVMODEA, dmFields) == 40);
static_assert(offsetof(DEVMODEA, dmPosition) == 44);
static_assert(offsetof(DEVMODEA, dmDisplayOrientation) == 52);
static_assert(offsetof(DEVMODEA, dmBitsPerPel) == 104);
static_assert(offsetof(DEVMODEA, dmPelsWidth) == 108);
static_assert(offsetof(DEVMODEA, dmPelsHeight) == 112);
static_assert(offsetof(DEVMODEA, dmDisplayFrequency) == 120);

#ifdef _WIN32

// user32 takes the short record through the long record's pointer type; cb tells it the size.
inline BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DisplayDeviceShortA* record,
                                DWORD flags) {
  return ::EnumDisplayDevicesA(device, deviceNumber, reinterpret_cast<PDISPLAY_DEVICEA>(record),
                               flags);
}

// user32 has no more to say than that no device answered.
inline std::string NoDeviceReason() { return {}; }

#else

// Non-zero: a device exists at deviceNumber and *record describes it (up to record->cb bytes).
// With device an adapter's DeviceName, device number 0 is the monitor it drives: a
// DisplayDeviceLongA, and the MonitorIdentityDetails behind it when cb offers the room.
BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DisplayDeviceShortA* record,
                         DWORD flags);

// Non-zero: *mode holds mode modeNumber of the device, or its current mode for
// ENUM_CURRENT_SETTINGS. Zero: no such mode; *mode is then the service's business.
BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode);

// The uses, as user32's: (mode, flags 0) changes the device's mode; (mode, CDS_TEST) makes
// every check of that change and changes nothing; (null, CDS_SET_PRIMARY) makes the device
// primary. A refresh rate is asked for only when DM_DISPLAYFREQUENCY is in the mode's fields,
// a rotation only with DM_DISPLAYORIENTATION, and dmPelsWidth and dmPelsHeight are the size
// the desktop shows after the change (a mode turned by 90 or 270 degrees swaps them). A mode
// with DM_POSITION and width and height 0 turns the device off (detaches it); a size and a
// position for a device that is off turn it on. Those two are staged with
// CDS_UPDATEREGISTRY | CDS_NORESET and made by the call with no device and no mode, which
// applies what was staged. Several devices may be staged, each with its whole place on the
// desk (size, rate, position, rotation, scale, CDS_SET_PRIMARY for the one to be primary): the
// apply makes them as one configuration or makes none. Staged with CDS_TEST as well, they are
// tested as one by the call with no device, no mode and CDS_TEST (StagedDeskTestable).
// DISP_CHANGE_SUCCESSFUL (0) or a DISP_CHANGE_* failure.
LONG ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND window, DWORD flags,
                              LPVOID parameter);

// After EnumDisplayDevicesA found no device 0: what was tried, in words a user can act on
// (DISPLAY=:99 cannot be opened, no GNOME on the session bus, ...); empty when there is
// nothing to add. Raw text: the caller shows it by the output layer's rules.
std::string NoDeviceReason();

#endif
