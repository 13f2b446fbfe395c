// The X11 display service's monitors (Linux product): each output's EDID property read, in one
// pipelined batch for every device at the first monitor asked for, and kept with the state
// until a change. Only X11 and RandR knowledge belongs here.
#include "X11Monitor.h"

#include "X11Connection.h"

#include <string_view>

namespace x11 {
namespace {

// RandR's standard name for the property that holds the monitor's EDID (randrproto.txt,
// "Properties").
constexpr std::string_view EdidAtomName = "EDID";
// The base block holds every field of the identity; extension blocks add none.
constexpr std::uint32_t EdidLongs = 128 / 4;

// Reads every device's EDID property at once: one atom and one round of replies, whatever
// the number of outputs. A server that never named the atom has no output with the property.
void ReadEdids() {
  State.EdidsRead = true;
  if (!ConnectionUsable()) return;
  const auto atom = Collect(xcb_intern_atom_reply, xcb_intern_atom(Connection, 1, EdidAtomName.size(),
                                                                    EdidAtomName.data()));
  if (!atom || atom->atom == XCB_NONE) return;
  std::vector<xcb_randr_get_output_property_cookie_t> cookies;
  for (const Device& device : State.Devices) {
    cookies.push_back(xcb_randr_get_output_property(Connection, device.Output, atom->atom, XCB_ATOM_ANY, 0,
                                                    EdidLongs, 0, 0));
  }
  for (std::size_t i = 0; i < cookies.size(); ++i) {
    const auto property = Collect(xcb_randr_get_output_property_reply, cookies[i]);
    if (!property || property->format != 8) continue;
    const auto* bytes = xcb_randr_get_output_property_data(property.get());
    const int length = xcb_randr_get_output_property_data_length(property.get());
    State.Devices[i].Edid.assign(bytes, bytes + length);
  }
}

}  // namespace

MonitorIdentity IdentityOf(const Device& device) {
  if (!State.EdidsRead) ReadEdids();
  MonitorIdentity identity;
  identity.Connector = device.Name;
  // A property that is no EDID (too short, no header) tells nothing: the connector alone.
  ReadEdidIdentity(device.Edid, identity);
  return identity;
}

}  // namespace x11
