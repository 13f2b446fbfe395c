// The X11 display service's reading of a request (Linux product): orientations as RandR
// rotations, and a requested size and rate as one of the output's modes. Only X11 and RandR
// knowledge belongs here.
#include "X11Modes.h"

#include "../Console.h"
#include "../ShownText.h"
#include "../desktop/DeviceRecord.h"

#include <cmath>

namespace x11 {
namespace {

constexpr Turn Turns[] = {
    {DMDO_DEFAULT, XCB_RANDR_ROTATION_ROTATE_0, "0"},
    {DMDO_90, XCB_RANDR_ROTATION_ROTATE_270, "90"},
    {DMDO_180, XCB_RANDR_ROTATION_ROTATE_180, "180"},
    {DMDO_270, XCB_RANDR_ROTATION_ROTATE_90, "270"},
};
// The rotation bits of a CRTC's rotation; the rest are its reflection, kept by every change.
constexpr std::uint16_t RotationBits = XCB_RANDR_ROTATION_ROTATE_0 | XCB_RANDR_ROTATION_ROTATE_90 |
                                       XCB_RANDR_ROTATION_ROTATE_180 | XCB_RANDR_ROTATION_ROTATE_270;

// The better of two modes of the requested size, aiming at refreshHz: progressive before
// interlaced or double-scan, then the refresh nearest (an exact match first), then the
// server's order.
bool Better(const ModeInfo& mode, const ModeInfo& chosen, double refreshHz) {
  if (mode.Progressive != chosen.Progressive) return mode.Progressive;
  return std::fabs(mode.RefreshHz - refreshHz) < std::fabs(chosen.RefreshHz - refreshHz);
}

}  // namespace

const Turn* TurnOfOrientation(DWORD orientation) {
  for (const Turn& turn : Turns) {
    if (turn.Orientation == orientation) return &turn;
  }
  return nullptr;
}

DWORD OrientationOf(std::uint16_t rotation) {
  for (const Turn& turn : Turns) {
    if ((rotation & RotationBits) == turn.Rotation) return turn.Orientation;
  }
  return DMDO_DEFAULT;
}

std::uint16_t RotationFor(const CrtcState& crtc, const Turn& turn) {
  if ((crtc.Rotations & turn.Rotation) == 0) return 0;
  return static_cast<std::uint16_t>((crtc.Rotation & ~RotationBits) | turn.Rotation);
}

const ModeInfo* ModeOfSize(const Device& device, DWORD width, DWORD height, std::uint16_t rotation,
                           const DEVMODEA& request, double keepHz, bool interlaceAsAsked) {
  std::int64_t exactMilliHz = 0;
  const bool exactAsked = ExactRateAsked(request, exactMilliHz);
  const bool rateAsked = (request.dmFields & DM_DISPLAYFREQUENCY) != 0 && request.dmDisplayFrequency != 0;
  const bool interlaced = (request.dmDisplayFlags & DM_INTERLACED) != 0;
  const double refreshHz = exactAsked  ? double(exactMilliHz) / 1000
                           : rateAsked ? double(request.dmDisplayFrequency)
                                       : keepHz;
  const ModeInfo* chosen = nullptr;
  for (xcb_randr_mode_t id : device.Modes) {
    const ModeInfo* mode = FindMode(id);
    if (mode == nullptr) continue;
    const Size size = OnDesktop(*mode, rotation);
    if (DWORD(size.Width) != width || DWORD(size.Height) != height) continue;
    if (interlaceAsAsked && mode->Interlaced != interlaced) continue;
    if (exactAsked ? CentiHz(MilliHzOf(mode->RefreshHz)) != CentiHz(exactMilliHz)
                   : rateAsked && Rounded(mode->RefreshHz) != request.dmDisplayFrequency) {
      continue;
    }
    if (chosen == nullptr || Better(*mode, *chosen, refreshHz)) chosen = mode;
  }
  return chosen;
}

void Explain(const std::string& before, const std::string& name, const std::string& after) {
  WriteStdErr(before + ShownText(name) + after + "\r\n");
}

}  // namespace x11
