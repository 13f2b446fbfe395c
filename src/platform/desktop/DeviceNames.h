// The names the Linux display services list their devices under. The core addresses a device
// by its DeviceName (31 bytes and a NUL; an empty name means the primary display), so every
// listed name must lead back to its own device alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Room for a name in DeviceName, keeping its terminating NUL.
constexpr std::size_t ListedNameBytes = 31;

// The names to list for devices whose own names are ownNames, in the same order. A name that
// is not empty and fits is kept as the first device to have it; the rest (empty, cut short by
// a NUL or by the record, or already taken) are cut to leave room for "~2", "~3", ... and get
// the first such suffix that no listed name has. An empty name becomes "unnamed~1", "~2", ...
std::vector<std::string> ListedDeviceNames(const std::vector<std::string>& ownNames);

// The index of the device listed under the name the core passed (read up to its NUL, at most
// 32 bytes); -1 when none is.
int FindListedName(const std::vector<std::string>& listedNames, const char* requested);
