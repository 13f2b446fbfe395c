// The monitor on an output, as the X11 display service knows it: the output's name and what
// the EDID output property states. Shared by the files of src/platform/x11/ alone.
#pragma once

#include "../desktop/MonitorRecord.h"
#include "X11State.h"

namespace x11 {

// The identity of the monitor on a device of the current state: its connector (the name it is
// listed under), and the EDID's vendor, product, serial and names where the driver hands the
// EDID over as the output's "EDID" property. Servers without monitors of their own (the Xorg
// dummy driver, Xvfb, Xvnc) have no such property: the connector alone.
MonitorIdentity IdentityOf(const Device& device);

}  // namespace x11
