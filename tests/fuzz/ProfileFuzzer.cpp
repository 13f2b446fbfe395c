// Fuzzes the profile reader: whatever the text, it answers without throwing, and a profile it
// takes is one it writes again as the same profile, so that what /S saves /L reads.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "profiles/ProfileFile.h"

namespace {

bool SameMonitor(const MonitorId& a, const MonitorId& b) {
  return a.Connector == b.Connector && a.Vendor == b.Vendor && a.Model == b.Model && a.ProductCode == b.ProductCode &&
         a.Serial == b.Serial;
}

bool SamePlace(const DeskPlace& a, const DeskPlace& b) {
  if (a.Name != b.Name || !SameMonitor(a.Monitor, b.Monitor) || a.Enabled != b.Enabled) return false;
  return !a.Enabled || (a.Primary == b.Primary && a.Width == b.Width && a.Height == b.Height &&
                        a.RefreshMilliHz == b.RefreshMilliHz && a.Interlaced == b.Interlaced && a.X == b.X &&
                        a.Y == b.Y && a.Rotation == b.Rotation && a.ScaleMilli == b.ScaleMilli);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Profile read;
  std::string why;
  if (!ProfileFromText(text, read, why)) {
    if (why.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  Profile again;
  if (!ProfileFromText(ProfileText(read), again, why)) std::abort();
  if (again.Units != read.Units || again.Devices.size() != read.Devices.size()) std::abort();
  for (std::size_t i = 0; i < read.Devices.size(); ++i) {
    if (!SamePlace(read.Devices[i], again.Devices[i])) std::abort();
  }
  return 0;
}
