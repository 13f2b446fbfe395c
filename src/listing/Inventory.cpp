// The inventory pass: reads the device table through the display service, records which
// device is primary and which is the last one attached, and reports every device.
#include "Inventory.h"

#include "reports/Report.h"
#include "state/Devices.h"

std::int32_t LastDeviceIndex = 0;
bool EnumFailed = false;
std::int32_t PrimaryIndex = 0;
std::int32_t LastAttachedIndex = 0;

namespace {

// Devices form an unbroken run from number 0; the first failed query ends it.
void EnumerateDevices() {
  for (std::int32_t i = 0;; ++i) {
    DisplayDeviceShortA& entry = DisplayTable[i];
    entry.cb = DisplayDeviceSize;
    DeviceQueryNumber = static_cast<DWORD>(i);
    LastCallOk = EnumDisplayDevicesA(DeviceQueryName, DeviceQueryNumber, &entry, DeviceQueryFlags) != 0;
    if (!LastCallOk) {
      LastDeviceIndex = i == 0 ? 0 : i - 1;
      if (i > 0) EnumFailed = false;
      return;
    }
    if (i == MaxDevices - 1) {
      LastDeviceIndex = i;
      EnumFailed = false;
      return;
    }
  }
}

// The device numbers the changes check against: the last one whose flag is set wins.
void RecordFlags(std::int32_t number) {
  const DWORD flags = DisplayTable[number].StateFlags;
  if ((flags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0) LastAttachedIndex = number;
  if ((flags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0) PrimaryIndex = number;
}

}  // namespace

void ListDisplays() {
  // Armed for every pass: a pass that reads no device must never report the entries an
  // earlier pass left in the table.
  EnumFailed = true;
  EnumerateDevices();
  if (EnumFailed) {
    const std::string tried = NoDeviceReason();
    Refuse({"Error EnumDisplayDevices for device 0"}, tried.empty() ? "" : "no display device could be read: " + tried);
  }
  ReportListingStart();
  for (std::int32_t number = 0; number <= LastDeviceIndex; ++number) {
    ReportDeviceRecord(number);
    RecordFlags(number);
    QueryMode(DisplayTable[number], ENUM_CURRENT_SETTINGS);
    ReportDeviceModes(number, LastCallOk);
  }
  ReportListingEnd();
}
