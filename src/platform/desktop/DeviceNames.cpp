// Unique device names for the Linux display services: plain strings in, plain strings out.
#include "DeviceNames.h"

#include <algorithm>
#include <cstring>

namespace {

// What the core would read of the name: up to its first NUL, at most ListedNameBytes.
std::string_view AsListed(std::string_view name) {
  return name.substr(0, std::min({name.find('\0'), name.size(), ListedNameBytes}));
}

bool Taken(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::vector<std::string> ListedDeviceNames(const std::vector<std::string>& ownNames) {
  std::vector<std::string> listed(ownNames.size());
  std::vector<bool> kept(ownNames.size(), false);
  // First every name that can be kept as it is, so that a made-up name never takes a
  // device's own name from a later device.
  for (std::size_t i = 0; i < ownNames.size(); ++i) {
    const std::string_view own = ownNames[i];
    const std::string_view name = AsListed(own);
    if (name.empty() || name.size() != own.size() || Taken(listed, name)) continue;
    listed[i] = name;
    kept[i] = true;
  }
  for (std::size_t i = 0; i < ownNames.size(); ++i) {
    if (kept[i]) continue;
    const std::string_view own = AsListed(ownNames[i]);
    const std::string base = own.empty() ? std::string("unnamed") : std::string(own);
    for (std::size_t number = own.empty() ? 1 : 2;; ++number) {
      const std::string suffix = std::to_string(number);
      std::string name = base.substr(0, ListedNameBytes - 1 - suffix.size());
      name += '~';
      name += suffix;
      if (!Taken(listed, name)) {
        listed[i] = name;
        break;
      }
    }
  }
  return listed;
}

int FindListedName(const std::vector<std::string>& listedNames, const char* requested) {
  if (requested == nullptr) return -1;
  const std::string_view wanted(requested, strnlen(requested, ListedNameBytes + 1));
  for (std::size_t i = 0; i < listedNames.size(); ++i) {
    if (listedNames[i] == wanted) return static_cast<int>(i);
  }
  return -1;
}
