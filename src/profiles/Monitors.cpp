#include "Monitors.h"

#include <cstring>
#include <string_view>

#include "state/Devices.h"

namespace {

// A record's text field up to its NUL, never past the array.
template <std::size_t N>
std::string FieldText(const CHAR (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

bool QueryMonitor(std::int32_t number, DetailedMonitorRecord& monitor) {
  monitor = {};
  monitor.Device.cb = MonitorRecordSize;
  const DeviceNameArgument adapter(DisplayTable[number]);
  return EnumDisplayDevicesA(adapter.Text, 0, reinterpret_cast<DisplayDeviceShortA*>(&monitor), 0) != 0;
}

// "MONITOR\DEL4321\..." as Windows spells a monitor's hardware id: the vendor's code and the
// product code in hexadecimal; false for Default_Monitor and anything else.
bool ReadHardwareId(std::string_view id, MonitorId& monitor) {
  constexpr std::string_view prefix = "MONITOR\\";
  if (id.substr(0, prefix.size()) != prefix || id.size() < prefix.size() + 7) return false;
  const std::string_view hardware = id.substr(prefix.size(), 7);
  for (std::size_t i = 0; i < 3; ++i) {
    if ((hardware[i] < 'A' || hardware[i] > 'Z') && hardware[i] != '@') return false;
  }
  std::uint32_t product = 0;
  for (std::size_t i = 3; i < 7; ++i) {
    const char c = hardware[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    product = product * 16 + std::uint32_t(digit);
  }
  if (id.size() > prefix.size() + 7 && id[prefix.size() + 7] != '\\') return false;
  monitor.Vendor = std::string(hardware.substr(0, 3));
  monitor.ProductCode = product;
  return true;
}

}  // namespace

MonitorId ReadMonitorId(std::int32_t number) {
  MonitorId monitor;
  monitor.Connector = std::string(DeviceNameText(DisplayTable[number]));
  DetailedMonitorRecord record;
  if (!QueryMonitor(number, record)) return monitor;
  // Windows fills the record alone; the other services fill the details behind it.
  const bool detailed = MonitorRecordSize >= sizeof(DetailedMonitorRecord);
  if (!detailed) {
    ReadHardwareId(FieldText(record.Device.DeviceID), monitor);
    return monitor;
  }
  const MonitorIdentityDetails& details = record.Details;
  if (details.Connector[0] != '\0') monitor.Connector = FieldText(details.Connector);
  monitor.Vendor = (details.Flags & MONITOR_DETAIL_EDID) != 0 ? FieldText(details.VendorCode) : FieldText(details.Make);
  monitor.Model = FieldText(details.Model);
  if ((details.Flags & MONITOR_DETAIL_EDID) != 0) monitor.ProductCode = details.ProductCode;
  monitor.Serial = FieldText(details.Serial);
  return monitor;
}

std::string ReadServiceName() {
  DetailedMonitorRecord record;
  if (!QueryMonitor(0, record)) return "unknown";
  const std::string key = FieldText(record.Device.DeviceKey);
  if (key.empty()) return "unknown";
  // Windows names the monitor's registry key there.
  if (key.front() == '\\') return "windows";
  return key;
}
