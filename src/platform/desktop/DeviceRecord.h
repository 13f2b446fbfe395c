// Filling a device record as user32 does, for the display services outside Windows.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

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
