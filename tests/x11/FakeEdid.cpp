/*
 * Builds a 128-byte EDID base block from an identity a test chooses and writes it onto a named
 * RandR output of an X server as that output's "EDID" property. EdidBlock fills in the fixed
 * header, the packed vendor id, the product and serial numbers, a fixed 1024x768 timing, the name
 * and serial text descriptors, and finally the checksum. SetEdid holds the server's connection and
 * opens a second xcb connection of its own. It finds the output by name, then configures the
 * property and changes it in that order, throwing when any step fails.
 */
#include "FakeEdid.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace {

constexpr std::size_t DescriptorBytes = 18;

// A display descriptor (tag 0xFC name, 0xFF serial string): 13 bytes of text, a line feed
// after a shorter one, then spaces.
void PutText(std::uint8_t* descriptor, std::uint8_t tag, const std::string& text) {
  // Exactly 13 characters fit, and then no line feed follows the text.
  if (text.size() > 13) throw std::invalid_argument("an EDID text holds 13 characters: " + text);
  descriptor[3] = tag;
  for (std::size_t i = 0; i < 13; ++i) {
    // For "DELL U2415" (10 characters), bytes 5 to 14 hold the text, byte 15 is 0x0A, and bytes 16
    // and 17 are spaces.
    descriptor[5 + i] = i < text.size() ? std::uint8_t(text[i]) : i == text.size() ? 0x0A : 0x20;
  }
}

// xcb replies are malloc'd, so this deleter lets unique_ptr release them with std::free.
struct Free {
  void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

}  // namespace

std::vector<std::uint8_t> EdidBlock(const EdidIdentity& identity) {
  if (identity.Vendor.size() != 3) throw std::invalid_argument("a PNP id has three letters");
  std::vector<std::uint8_t> edid(128, 0);
  const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(std::begin(header), std::end(header), edid.begin());
  unsigned vendor = 0;
  // Each letter becomes 5 bits with A as 1, stored big-endian. For "DEL", 4, 5 and 12 pack to
  // 0x10AC, so byte 8 is 0x10 and byte 9 is 0xAC.
  for (char letter : identity.Vendor) vendor = (vendor << 5) | unsigned(letter - 'A' + 1);
  edid[8] = std::uint8_t(vendor >> 8);
  edid[9] = std::uint8_t(vendor);
  // The product code is little-endian, like the serial number below: 41191 (0xA0E7) gives 0xE7
  // then 0xA0.
  edid[10] = std::uint8_t(identity.ProductCode);
  edid[11] = std::uint8_t(identity.ProductCode >> 8);
  for (int i = 0; i < 4; ++i) edid[12 + i] = std::uint8_t(identity.SerialNumber >> (8 * i));
  edid[16] = 1;   // week
  edid[17] = 34;  // 1990 + 34
  edid[18] = 1;   // EDID 1.4
  edid[19] = 4;
  edid[20] = 0xA5;  // digital, 8 bits per colour, DisplayPort
  edid[21] = 52;    // cm
  edid[22] = 32;
  edid[23] = 120;  // gamma 2.2
  edid[24] = 0x06;
  // The first descriptor: 1024x768 at 60 Hz (65 MHz, totals 1344 by 806), the preferred timing.
  const std::uint8_t timing[DescriptorBytes] = {0x64, 0x19, 0x00, 0x40, 0x41, 0x00, 0x26, 0x30, 0x18,
                                                0x88, 0x36, 0x00, 0x08, 0x41, 0x21, 0x00, 0x00, 0x18};
  std::copy(std::begin(timing), std::end(timing), edid.begin() + 54);
  PutText(&edid[54 + DescriptorBytes], 0xFC, identity.Name);
  if (!identity.SerialText.empty()) {
    PutText(&edid[54 + 2 * DescriptorBytes], 0xFF, identity.SerialText);
  } else {
    // Tag 0x10 with the rest left zero marks the slot as a dummy descriptor, so it is not read as
    // text.
    edid[54 + 2 * DescriptorBytes + 3] = 0x10;  // a dummy descriptor
  }
  // The fourth descriptor is always a dummy.
  edid[54 + 3 * DescriptorBytes + 3] = 0x10;
  unsigned sum = 0;
  for (std::size_t i = 0; i < 127; ++i) sum += edid[i];
  // Makes all 128 bytes sum to 0 modulo 256. A partial sum of 0x37 gives 0xC9; a sum of 0 gives 0.
  edid[127] = std::uint8_t((256 - sum % 256) % 256);
  return edid;
}

void SetEdid(const XServer& server, const std::string& output, const std::vector<std::uint8_t>& edid) {
  // The held object stays alive until SetEdid returns.
  const std::shared_ptr<void> held = server.HoldConnection();
  const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(
      xcb_connect(server.Display.c_str(), nullptr), xcb_disconnect);
  if (xcb_connection_has_error(connection.get()) != 0) throw std::runtime_error("no connection to " + server.Display);
  xcb_connection_t* c = connection.get();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // All three replies are null on error and are checked together below.
  const Reply<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 4), nullptr));
  const Reply<xcb_randr_get_screen_resources_current_reply_t> resources(
      xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root), nullptr));
  const Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 4, "EDID"), nullptr));
  if (!version || !resources || !atom) throw std::runtime_error("RandR state of " + server.Display + " not read");
  const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
  xcb_randr_output_t found = XCB_NONE;
  // If two outputs share a name, the last one scanned is used.
  for (int i = 0; i < xcb_randr_get_screen_resources_current_outputs_length(resources.get()); ++i) {
    const Reply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
        c, xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp), nullptr));
    if (!info) continue;
    const std::string name(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                           std::size_t(xcb_randr_get_output_info_name_length(info.get())));
    if (name == output) found = outputs[i];
  }
  if (found == XCB_NONE) throw std::runtime_error(server.Display + " has no output " + output);
  // Waits for the server's answer to a checked request, frees any error, then throws with its
  // code.
  const auto check = [c](xcb_void_cookie_t cookie, const std::string& what) {
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
      const int code = error->error_code;
      std::free(error);
      throw std::runtime_error(what + " refused with X error " + std::to_string(code));
    }
  };
  // Not pending, no range, no list of valid values: an immutable-free property any client
  // may set, as drivers create theirs.
  check(xcb_randr_configure_output_property_checked(c, found, atom->atom, 0, 0, 0, nullptr),
        "RRConfigureOutputProperty");
  // Format 8 makes the length a byte count. Replace mode overwrites any EDID set before.
  check(xcb_randr_change_output_property_checked(c, found, atom->atom, XCB_ATOM_INTEGER, 8, XCB_PROP_MODE_REPLACE,
                                                 std::uint32_t(edid.size()), edid.data()),
        "RRChangeOutputProperty");
}
