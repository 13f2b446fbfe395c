// What a change asks of a monitor, in Mutter's terms: its mode of the size and refresh asked,
// the scale asked or kept, and the transform for the orientation asked, with whether its CRTC
// can show it. Shared by the files of src/platform/mutter/ alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../DisplayService.h"
#include "MutterState.h"

namespace mutter {

// One line on standard error, saying why a change was refused before Mutter was asked.
void ExplainRefusal(const std::string& reason);

// What a request asks of the refresh: a rate (DM_DISPLAYFREQUENCY with a number other than
// 0, the hardware default), or an exact one (its details), else none, and each monitor keeps
// nearest its own; and of the scan, with DM_DISPLAYFLAGS: interlaced or progressive.
struct RefreshAsked {
  bool Rate = false;
  DWORD RateHz = 0;  // the modes whose refresh rounds to it, when Rate
  bool Exact = false;
  std::int64_t ExactMilliHz = 0;  // the modes of this rate to the nearest 0.01 Hz, when Exact
  bool Scan = false;
  bool Interlaced = false;  // only the modes of this scan, when Scan
};

// What a change asks of the refresh, read from the request.
RefreshAsked RefreshOf(const DEVMODEA& request);

// The monitor's mode of that size on the desktop: only those whose refresh rounds to the
// asked rate, if one was, and of the scan asked, if one was; progressive before interlaced, as X11 RandR chooses, then the
// refresh nearest the asked rate, else the monitor's current one. Null when it has none.
const MonitorMode* ModeOfSize(const Monitor& monitor, std::uint32_t transform, DWORD width, DWORD height,
                              const RefreshAsked& asked, double currentHz);

// The scale for a logical monitor showing the modes: the current one where every mode
// supports it, else the supported one nearest it; the current one too when Mutter names no
// scales. False when the modes share no scale.
bool ScaleFor(const std::vector<const MonitorMode*>& modes, double current, double& scale);

// The scale asked (thousandths) as Mutter lists it for every mode of the logical monitor: the
// listed scale of the first mode nearest the one asked, close enough to be that quarter step
// as Mutter computes it, which every other mode lists too. False, with the reason on standard
// error, when a mode lists none such.
bool AskedScaleFor(const std::vector<const MonitorMode*>& modes, const std::string& connector,
                   std::int64_t scaleMilli, double& scale);

// The orientation (DMDO_*, the picture turned clockwise) a transform shows; a flip is not shown.
DWORD OrientationOf(std::uint32_t transform);

// The transform a change asks for: its orientation turned into Mutter's terms, the flip of
// the current transform kept; the current transform when it asks none. False for an
// orientation that is none of the four.
bool TransformAsked(const DEVMODEA& request, std::uint32_t current, std::uint32_t& transform);

// Whether every one of the monitors can show the transform, as GetResources tells it of
// their CRTCs (Mutter on X11 takes a transform the X server cannot show, leaves the picture
// unturned and lays the others out for it turned). A monitor GetResources does not list has
// no CRTC of its own (Mutter's virtual monitors): Mutter's renderer turns its picture.
// DISP_CHANGE_SUCCESSFUL when they can; DISP_CHANGE_BADMODE, with the reason on standard
// error, when one cannot; DISP_CHANGE_FAILED when GetResources fails.
LONG TransformSupported(const std::vector<std::string>& connectors, std::uint32_t transform);

}  // namespace mutter
