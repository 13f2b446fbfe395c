// What a change asks of the X11 display service in RandR's terms: the rotation that shows a
// Windows orientation, and the output's mode that a requested size and rate name. Shared by
// the files of src/platform/x11/ alone.
#pragma once

#include <cstdint>
#include <string>

#include "X11State.h"

namespace x11 {

// Windows' orientations and the RandR rotations that show the same picture. Windows turns the
// picture clockwise (DMDO_90: the picture's top on the monitor's right side); RandR turns the
// coordinate system counter-clockwise (RR_Rotate_90 is xrandr's "left"), so a quarter turn
// one way is three quarter turns the other.
struct Turn {
  DWORD Orientation;       // DMDO_*
  std::uint16_t Rotation;  // XCB_RANDR_ROTATION_ROTATE_*
  const char* Degrees;     // clockwise, as the user asked
};

// Null for an orientation Windows does not have.
const Turn* TurnOfOrientation(DWORD orientation);
// The Windows orientation a CRTC's rotation shows, its reflection aside.
DWORD OrientationOf(std::uint16_t rotation);

// The rotation a CRTC takes for the turn, its reflection kept; 0 when the CRTC does not offer
// it (the Xorg dummy driver, for one, offers no rotation but RR_Rotate_0).
std::uint16_t RotationFor(const CrtcState& crtc, const Turn& turn);

// The device's mode of this size on the desktop, turned by rotation, for the request; null
// when it has none. A request with DM_DISPLAYFREQUENCY (and a rate other than 0, the hardware
// default) asks for the modes whose refresh rounds to that number, the one nearest it among
// them: 60.00 before 59.94 for 60; with an exact rate in its details, for the modes of that
// rate to the nearest 0.01 Hz. Without it keepHz is kept exactly where offered, else the
// nearest taken. Progressive modes come before interlaced or double-scan ones; with
// interlaceAsAsked only the modes whose interlace is the request's (DM_INTERLACED in
// dmDisplayFlags) count at all.
const ModeInfo* ModeOfSize(const Device& device, DWORD width, DWORD height, std::uint16_t rotation,
                           const DEVMODEA& request, double keepHz, bool interlaceAsAsked = false);

// One line on standard error, the device's name shown by the output layer's rule.
void Explain(const std::string& before, const std::string& name, const std::string& after);

}  // namespace x11
