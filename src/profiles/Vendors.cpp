/*
 * Finds a vendor's name by binary search over a table ordered by three-letter code, and folds a
 * code or a spelled-out name into one key, so that both spellings of a vendor compare equal.
 */
#include "Vendors.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>

namespace {

struct Vendor {
  char Code[4];
  std::uint32_t NameAt;  // where its name starts in VendorNameText
};

// VendorNameText, then Vendors in the code order of pnp.ids.
#include "PnpVendors.inc"

}  // namespace

std::string_view VendorName(std::string_view code) {
  const auto found = std::lower_bound(std::begin(Vendors), std::end(Vendors), code,
                                      [](const Vendor& vendor, std::string_view wanted) {
                                        // Only the first three characters of Code are compared,
                                        // and lower_bound needs Vendors sorted by them.
                                        return std::string_view(vendor.Code, 3) < wanted;
                                      });
  // A code of any other length can never equal a three-character view, so it gives an empty name.
  if (found == std::end(Vendors) || std::string_view(found->Code, 3) != code) return {};
  return std::string_view(VendorNameText + found->NameAt);
}

std::string VendorKey(std::string_view codeOrName) {
  const std::string_view name = VendorName(codeOrName);
  const std::string_view spelled = name.empty() ? codeOrName : name;
  std::string key;
  for (const char c : spelled) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || byte >= 0x80) {
      key += static_cast<char>(std::tolower(byte));
    } else if (std::isspace(byte) != 0 && !key.empty() && key.back() != ' ') {
      key += ' ';
    }
  }
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}
