// Filling a device record as user32 does, for the display services outside Windows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "../DisplayService.h"

// Writes no more than record.cb bytes, as the caller sized the record. A name longer than 32
// bytes is cut to fill the array; a description keeps its terminating NUL.
inline void FillDeviceRecord(DisplayDeviceShortA& record, std::string_view name, std::string_view description,
                             DWORD stateFlags) {
  DisplayDeviceShortA filled{};
  filled.cb = record.cb;
  std::memcpy(filled.DeviceName, name.data(), std::min(name.size(), sizeof filled.DeviceName));
  std::memcpy(filled.DeviceString, description.data(), std::min(description.size(), sizeof filled.DeviceString - 1));
  filled.StateFlags = stateFlags;
  std::memcpy(&record, &filled, std::min<std::size_t>(record.cb, sizeof filled));
}

// A mode record as the services outside Windows fill it: the size on the desktop, the bits
// per pixel and the refresh in whole Hz, which a record of mode n asks for.
inline void FillModeRecord(DEVMODEA& record, DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshHz) {
  record.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  record.dmBitsPerPel = bitsPerPixel;
  record.dmPelsWidth = width;
  record.dmPelsHeight = height;
  record.dmDisplayFlags = 0;
  record.dmDisplayFrequency = refreshHz;
}

// Makes a filled record the current mode's: it gains the position, and states its refresh
// without asking for it (DM_DISPLAYFREQUENCY left out of the fields), so that a change built
// from it asks for no rate of its own and keeps the current one exactly, while a rate a
// caller sets with DM_DISPLAYFREQUENCY is matched as asked.
inline void MakeCurrentModeRecord(DEVMODEA& record, LONG x, LONG y) {
  record.dmFields = (record.dmFields & ~DM_DISPLAYFREQUENCY) | DM_POSITION;
  record.dmPosition = {x, y};
}

// What a current mode shows beyond its record: the rotation, and where the compositor divides
// the desktop by a scale, the scale (1/1000) and the logical size the monitor takes there, and
// whether the desktop's places count logical units (MODE_DETAIL_LOGICAL_UNITS) or pixels.
struct CurrentPlacement {
  DWORD Orientation = DMDO_DEFAULT;  // DMDO_*
  DWORD ScaleMilli = 0;              // 0: the service has no scale
  DWORD LogicalWidth = 0;            // 0: the record's size
  DWORD LogicalHeight = 0;
  bool LogicalUnits = false;         // the position and the layout count logical units
};

// Writes a mode's details behind its record when the caller offered room for them
// (dmDriverExtra), and says so in dmDriverExtra; a caller that offered none gets none.
inline void FillModeDetails(DEVMODEA& record, DWORD refreshMilliHz, DWORD detailFlags, DWORD scaleMilli = 0,
                            DWORD logicalWidth = 0, DWORD logicalHeight = 0) {
  if (record.dmDriverExtra < sizeof(DisplayModeDetails)) return;
  const DisplayModeDetails details{refreshMilliHz, detailFlags, scaleMilli, logicalWidth, logicalHeight};
  std::memcpy(reinterpret_cast<BYTE*>(&record) + record.dmSize, &details, sizeof details);
  record.dmDriverExtra = sizeof details;
}

// Makes a filled current-mode record (MakeCurrentModeRecord) show its rotation, and its scale,
// logical size and units in the details: dmPelsWidth and dmPelsHeight become the size the monitor
// shows on the desktop, a mode turned by 90 or 270 degrees swapped, as user32 reports them.
inline void ShowPlacement(DEVMODEA& record, const CurrentPlacement& placement) {
  record.dmFields |= DM_DISPLAYORIENTATION;
  record.dmDisplayOrientation = placement.Orientation;
  if (placement.Orientation == DMDO_90 || placement.Orientation == DMDO_270) {
    std::swap(record.dmPelsWidth, record.dmPelsHeight);
  }
  if (record.dmDriverExtra < sizeof(DisplayModeDetails)) return;
  DisplayModeDetails details;
  std::memcpy(&details, reinterpret_cast<const BYTE*>(&record) + record.dmSize, sizeof details);
  details.ScaleMilli = placement.ScaleMilli;
  details.LogicalWidth = placement.LogicalWidth;
  details.LogicalHeight = placement.LogicalHeight;
  if (placement.LogicalUnits) details.Flags |= MODE_DETAIL_LOGICAL_UNITS;
  std::memcpy(reinterpret_cast<BYTE*>(&record) + record.dmSize, &details, sizeof details);
}

// Whether a change turns the device off: a position and a size of 0 by 0, as Windows detaches.
inline bool TurnsOff(const DEVMODEA& request) {
  const DWORD fields = DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT;
  return (request.dmFields & fields) == fields && request.dmPelsWidth == 0 && request.dmPelsHeight == 0;
}

// The rotation a change asks for (DMDO_*), or keep when it asks none.
inline DWORD OrientationAsked(const DEVMODEA& request, DWORD keep) {
  return (request.dmFields & DM_DISPLAYORIENTATION) != 0 ? request.dmDisplayOrientation : keep;
}

// Whether a rotation turns the picture on its side, so the mode's width is the desktop's height.
inline bool Sideways(DWORD orientation) { return orientation == DMDO_90 || orientation == DMDO_270; }

// The scale a change asks for in 1/1000, carried in its details with MODE_DETAIL_SCALE.
inline bool ScaleAsked(const DEVMODEA& request, std::int64_t& scaleMilli) {
  if (request.dmDriverExtra < sizeof(DisplayModeDetails)) return false;
  DisplayModeDetails details;
  std::memcpy(&details, reinterpret_cast<const BYTE*>(&request) + request.dmSize, sizeof details);
  if ((details.Flags & MODE_DETAIL_SCALE) == 0) return false;
  scaleMilli = details.ScaleMilli;
  return true;
}

// The exact rate a change asks for, in mHz: present only when the request carries its details
// with MODE_DETAIL_EXACT_RATE and asks a rate (DM_DISPLAYFREQUENCY).
inline bool ExactRateAsked(const DEVMODEA& request, std::int64_t& milliHz) {
  if ((request.dmFields & DM_DISPLAYFREQUENCY) == 0 || request.dmDriverExtra < sizeof(DisplayModeDetails)) {
    return false;
  }
  DisplayModeDetails details;
  std::memcpy(&details, reinterpret_cast<const BYTE*>(&request) + request.dmSize, sizeof details);
  if ((details.Flags & MODE_DETAIL_EXACT_RATE) == 0) return false;
  milliHz = details.RefreshMilliHz;
  return true;
}

// An exact rate in Hz as mHz, as far as the details' field holds it.
inline DWORD MilliHzOf(double refreshHz) {
  const double milliHz = refreshHz * 1000 + 0.5;
  if (!(milliHz >= 0)) return 0;
  return milliHz < 4294967295.0 ? static_cast<DWORD>(milliHz) : 0xFFFFFFFFu;
}

// A rate in mHz to the nearest 0.01 Hz, halves up: how an exact rate is matched.
inline std::int64_t CentiHz(std::int64_t milliHz) { return (milliHz + 5) / 10; }

// A rate in mHz to the nearest whole Hz, halves up: the rate a mode record lists.
inline std::int64_t WholeHz(std::int64_t milliHz) { return (milliHz + 500) / 1000; }

// Whether a mode of this exact rate (mHz) is one the change asks for: the exact rate to the
// nearest 0.01 Hz when one is asked (ExactRateAsked), else the whole rate in
// dmDisplayFrequency; any mode when the change asks no rate.
inline bool RateMatches(const DEVMODEA& request, std::int64_t modeMilliHz) {
  std::int64_t askedMilliHz = 0;
  if (ExactRateAsked(request, askedMilliHz)) return CentiHz(modeMilliHz) == CentiHz(askedMilliHz);
  if ((request.dmFields & DM_DISPLAYFREQUENCY) == 0) return true;
  return WholeHz(modeMilliHz) == std::int64_t(request.dmDisplayFrequency);
}

// The rate a change aims at among modes that match it, in mHz: the exact rate asked, else the
// whole rate asked, else keepMilliHz (the current rate, kept).
inline std::int64_t AimedMilliHz(const DEVMODEA& request, std::int64_t keepMilliHz) {
  std::int64_t askedMilliHz = 0;
  if (ExactRateAsked(request, askedMilliHz)) return askedMilliHz;
  if ((request.dmFields & DM_DISPLAYFREQUENCY) != 0 && request.dmDisplayFrequency != 0) {
    return std::int64_t(request.dmDisplayFrequency) * 1000;
  }
  return keepMilliHz;
}
