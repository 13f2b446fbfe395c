/*
 * Looks up a vendor's name by its code in a table sorted by code, and turns a code or a name into
 * a lower-case key, spelled from the name when the code is known.
 */
#include "Vendors.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {

struct Vendor {
  std::string_view Code;
  std::string_view Name;
};

// In the code order of pnp.ids.
constexpr Vendor Vendors[] = {
#include "PnpVendors.inc"
};

}  // namespace

std::string_view VendorName(std::string_view code) {
  // lower_bound needs Vendors in ascending byte order of Code; an entry out of order may not be
  // found.
  const auto found = std::lower_bound(std::begin(Vendors), std::end(Vendors), code,
                                      [](const Vendor& vendor, std::string_view wanted) { return vendor.Code < wanted; });
  // An unknown code gives an empty view.
  return found != std::end(Vendors) && found->Code == code ? found->Name : std::string_view{};
}

std::string VendorKey(std::string_view codeOrName) {
  const std::string_view name = VendorName(codeOrName);
  const std::string_view spelled = name.empty() ? codeOrName : name;
  std::string key;
  for (const char c : spelled) {
    const auto byte = static_cast<unsigned char>(c);
    // "Foo,  Inc." gives "foo inc": punctuation is dropped, and a whitespace run becomes one
    // space, with none at the start. Bytes from 0x80 are kept.
    if (std::isalnum(byte) != 0 || byte >= 0x80) {
      key += static_cast<char>(std::tolower(byte));
    } else if (std::isspace(byte) != 0 && !key.empty() && key.back() != ' ') {
      key += ' ';
    }
  }
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}
