/*
 * Reads the identity fields of a base EDID block and builds a monitor record from a
 * MonitorIdentity, in the layout user32 uses. ReadEdidIdentity fills an identity that the caller
 * later passes to FillMonitorRecord, together with the adapter name, the output's state and the
 * service name. The record is built whole in a local and then only record.cb bytes of it are
 * copied out, so a caller with a shorter structure gets just its leading part.
 */
#include "MonitorRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

constexpr std::uint8_t EdidHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr std::size_t BaseBlockBytes = 128;
constexpr std::size_t FirstDescriptor = 54;
constexpr std::size_t DescriptorBytes = 18;
constexpr std::uint8_t SerialStringTag = 0xFF;
constexpr std::uint8_t MonitorNameTag = 0xFC;

// A display descriptor's text: up to 13 bytes, ended by a line feed, padded with spaces.
std::string DescriptorText(const std::uint8_t* descriptor) {
  std::string text;
  // The text starts at byte 5 and ends at a line feed or at the descriptor's end, so it holds at
  // most 13 bytes.
  for (std::size_t i = 5; i < DescriptorBytes && descriptor[i] != 0x0A; ++i) {
    text += static_cast<char>(descriptor[i]);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

void CopyText(CHAR* to, std::size_t room, std::string_view text) {
  // One byte is always kept for the NUL, so longer text is cut; room must be at least 1.
  const std::size_t bytes = std::min(text.size(), room - 1);
  std::memcpy(to, text.data(), bytes);
  to[bytes] = '\0';
}

}  // namespace

bool ReadEdidIdentity(std::span<const std::uint8_t> edid, MonitorIdentity& identity) {
  if (edid.size() < BaseBlockBytes || !std::equal(std::begin(EdidHeader), std::end(EdidHeader), edid.begin())) {
    return false;
  }
  // Big-endian, three 5-bit letters where 1 is A: 0x0421 gives "AAA".
  const unsigned vendor = (unsigned(edid[8]) << 8) | edid[9];
  std::string code;
  for (const unsigned shift : {10u, 5u, 0u}) {
    const unsigned letter = (vendor >> shift) & 0x1F;
    // This returns before identity is touched, so a failed read leaves it unchanged.
    if (letter < 1 || letter > 26) return false;
    code += static_cast<char>('A' + letter - 1);
  }
  identity.HasEdid = true;
  identity.VendorCode = code;
  // The product code and serial number are little-endian, unlike the vendor.
  identity.ProductCode = unsigned(edid[10]) | (unsigned(edid[11]) << 8);
  identity.SerialNumber = unsigned(edid[12]) | (unsigned(edid[13]) << 8) | (unsigned(edid[14]) << 16) |
                          (unsigned(edid[15]) << 24);
  std::string serialText;
  // Descriptors sit at 54, 72, 90 and 108; the next one would pass byte 128.
  for (std::size_t at = FirstDescriptor; at + DescriptorBytes <= BaseBlockBytes; at += DescriptorBytes) {
    const std::uint8_t* descriptor = edid.data() + at;
    if (descriptor[0] != 0 || descriptor[1] != 0 || descriptor[2] != 0) continue;  // a timing
    // A later name descriptor overwrites an earlier one; without any, Model keeps its old value.
    if (descriptor[3] == MonitorNameTag) identity.Model = DescriptorText(descriptor);
    if (descriptor[3] == SerialStringTag) serialText = DescriptorText(descriptor);
  }
  if (!serialText.empty()) {
    identity.Serial = serialText;
  } else if (identity.SerialNumber != 0) {
    identity.Serial = std::to_string(identity.SerialNumber);
  }
  return true;
}

void FillMonitorRecord(DisplayDeviceShortA& record, std::string_view adapterName, const MonitorIdentity& identity,
                       bool active, std::string_view service) {
  DetailedMonitorRecord filled{};
  // cb is set first so the final copy writes back the record's own size.
  filled.Device.cb = record.cb;
  CopyText(filled.Device.DeviceName, sizeof filled.Device.DeviceName,
           std::string(adapterName.substr(0, 22)) + "\\Monitor0");
  std::string description = identity.Make;
  if (!identity.Model.empty()) description += (description.empty() ? "" : " ") + identity.Model;
  CopyText(filled.Device.DeviceString, sizeof filled.Device.DeviceString,
           description.empty() ? std::string("Generic Monitor") : description);
  filled.Device.StateFlags = MONITOR_RECORD_ATTACHED | (active ? MONITOR_RECORD_ACTIVE : 0);
  std::string hardware = "Default_Monitor";
  if (identity.HasEdid) {
    char product[5];
    // Four upper-case hex digits, so vendor "AAA" and product 0x1234 give "AAA1234".
    std::snprintf(product, sizeof product, "%04X", identity.ProductCode & 0xFFFF);
    hardware = identity.VendorCode + product;
  }
  CopyText(filled.Device.DeviceID, sizeof filled.Device.DeviceID, "MONITOR\\" + hardware + "\\" + identity.Connector);
  CopyText(filled.Device.DeviceKey, sizeof filled.Device.DeviceKey, service);
  MonitorIdentityDetails& details = filled.Details;
  CopyText(details.Connector, sizeof details.Connector, identity.Connector);
  CopyText(details.Make, sizeof details.Make, identity.Make);
  CopyText(details.Model, sizeof details.Model, identity.Model);
  CopyText(details.Serial, sizeof details.Serial, identity.Serial);
  if (identity.HasEdid) {
    CopyText(details.VendorCode, sizeof details.VendorCode, identity.VendorCode);
    details.ProductCode = identity.ProductCode;
    details.SerialNumber = identity.SerialNumber;
    details.Flags |= MONITOR_DETAIL_EDID;
  }
  // When cb is smaller than the full record, the Details behind Device are left out.
  std::memcpy(&record, &filled, std::min<std::size_t>(record.cb, sizeof filled));
}
