// The GNOME display service's reading of a change (Linux product): the mode, scale and
// transform a request asks for, chosen among what Mutter lists for the monitor. Only the
// mapping between Windows' requests and Mutter's modes belongs here.
#include "MutterRequest.h"

#include <algorithm>
#include <cmath>

#include "../Console.h"
#include "../ShownText.h"
#include "../desktop/DeviceRecord.h"

namespace mutter {

namespace {

bool Supports(const MonitorMode& mode, double scale) {
  for (double supported : mode.Scales) {
    if (std::fabs(supported - scale) < 1e-6) return true;
  }
  return false;
}

// Mutter lists each mode's scales as it computes them: a quarter step moved to a nearby
// scale that leaves a whole logical size (1.5094339... for 1.5 at 1280x720, 1.7391303... for
// 1.75 at 1920x1080). A scale asked in thousandths takes the listed one nearest it when it is
// this close: most quarter steps move by less; a scale further from any (2.3076922... at
// 1920x1080) is asked as listed, to three decimals.
constexpr double ScaleTolerance = 0.02;

// A scale as the user writes it: to three decimals, without trailing zeros ("1", "1.739").
std::string ScaleText(double scale) {
  // A listed scale is finite and above 0, but may be past what thousandths in 32 bits hold.
  if (!(scale < 2147483.0)) return std::to_string(scale);
  const std::int32_t milli = Rounded(scale * 1000);
  std::string text = std::to_string(milli / 1000);
  std::int32_t fraction = milli % 1000;
  if (fraction == 0) return text;
  text += '.';
  for (std::int32_t digit = 100; fraction != 0; digit /= 10) {
    text += char('0' + fraction / digit);
    fraction %= digit;
  }
  return text;
}

// Windows' orientations (the picture turned clockwise) and Mutter's transforms (wl_output's:
// the picture turned counter-clockwise), one table both ways. Xwayland under Mutter shows
// transform 3 as RandR's "right", which xrandr turns clockwise.
constexpr struct {
  DWORD Orientation;
  std::uint32_t Transform;
} Orientations[] = {{DMDO_DEFAULT, 0}, {DMDO_90, 3}, {DMDO_180, 2}, {DMDO_270, 1}};

// Mutter's transforms 4 to 7 flip the picture first; the flip is not shown in a record and is
// kept by a change.
constexpr std::uint32_t FlipTransform = 4;

}  // namespace

void ExplainRefusal(const std::string& reason) { WriteStdErr(ModuleName() + ": " + reason + "\r\n"); }

RefreshAsked RefreshOf(const DEVMODEA& request) {
  RefreshAsked asked{(request.dmFields & DM_DISPLAYFREQUENCY) != 0 && request.dmDisplayFrequency != 0,
                     request.dmDisplayFrequency};
  asked.Exact = ExactRateAsked(request, asked.ExactMilliHz);
  asked.Scan = (request.dmFields & DM_DISPLAYFLAGS) != 0;
  asked.Interlaced = (request.dmDisplayFlags & DM_INTERLACED) != 0;
  return asked;
}

const MonitorMode* ModeOfSize(const Monitor& monitor, std::uint32_t transform, DWORD width, DWORD height,
                              const RefreshAsked& asked, double currentHz) {
  const double refreshHz = asked.Exact ? double(asked.ExactMilliHz) / 1000 : asked.Rate ? double(asked.RateHz) : currentHz;
  const MonitorMode* chosen = nullptr;
  for (const MonitorMode& mode : monitor.Modes) {
    const Size size = OrientedSize(mode, transform);
    if (DWORD(size.Width) != width || DWORD(size.Height) != height) continue;
    if (asked.Scan && mode.Interlaced != asked.Interlaced) continue;
    if (asked.Exact ? CentiHz(MilliHzOf(mode.RefreshHz)) != CentiHz(asked.ExactMilliHz)
                    : asked.Rate && DWORD(Rounded(mode.RefreshHz)) != asked.RateHz) {
      continue;
    }
    if (chosen == nullptr || (chosen->Interlaced && !mode.Interlaced) ||
        (chosen->Interlaced == mode.Interlaced &&
         std::fabs(mode.RefreshHz - refreshHz) < std::fabs(chosen->RefreshHz - refreshHz))) {
      chosen = &mode;
    }
  }
  return chosen;
}

bool ScaleFor(const std::vector<const MonitorMode*>& modes, double current, double& scale) {
  scale = current;
  const MonitorMode* named = nullptr;
  for (const MonitorMode* mode : modes) {
    if (!mode->Scales.empty()) named = mode;
  }
  if (named == nullptr) return true;
  bool found = false;
  for (double candidate : named->Scales) {
    const bool shared = std::all_of(modes.begin(), modes.end(), [&](const MonitorMode* mode) {
      return mode->Scales.empty() || Supports(*mode, candidate);
    });
    if (shared && (!found || std::fabs(candidate - current) < std::fabs(scale - current))) {
      scale = candidate;
      found = true;
    }
  }
  return found;
}

bool AskedScaleFor(const std::vector<const MonitorMode*>& modes, const std::string& connector,
                   std::int64_t scaleMilli, double& scale) {
  const double asked = double(scaleMilli) / 1000;
  const MonitorMode& first = *modes.front();
  bool found = false;
  for (double listed : first.Scales) {
    if (std::fabs(listed - asked) <= ScaleTolerance && (!found || std::fabs(listed - asked) < std::fabs(scale - asked))) {
      scale = listed;
      found = true;
    }
  }
  const bool shared = found && std::all_of(modes.begin(), modes.end(),
                                           [&](const MonitorMode* mode) { return Supports(*mode, scale); });
  if (shared) return true;
  std::string listed;
  for (double each : first.Scales) listed += (listed.empty() ? "" : ", ") + ScaleText(each);
  ExplainRefusal("Mutter offers no scale " + ScaleText(asked) + " for " + ShownText(connector) + " at " +
                 std::to_string(first.Width) + "x" + std::to_string(first.Height) +
                 (found ? " in every monitor of its mirror group" : "") + " (it lists " +
                 (listed.empty() ? "none" : listed) + ")");
  return false;
}

DWORD OrientationOf(std::uint32_t transform) {
  for (const auto& entry : Orientations) {
    if (entry.Transform == (transform & 3)) return entry.Orientation;
  }
  return DMDO_DEFAULT;
}

bool TransformAsked(const DEVMODEA& request, std::uint32_t current, std::uint32_t& transform) {
  const DWORD orientation = OrientationAsked(request, OrientationOf(current));
  if (orientation == OrientationOf(current)) {
    transform = current;
    return true;
  }
  for (const auto& entry : Orientations) {
    if (entry.Orientation == orientation) {
      transform = (current & FlipTransform) | entry.Transform;
      return true;
    }
  }
  return false;
}

LONG TransformSupported(const std::vector<std::string>& connectors, std::uint32_t transform) {
  std::vector<std::pair<std::string, std::uint32_t>> supported;
  if (!ReadSupportedTransforms(supported)) return DISP_CHANGE_FAILED;
  for (const std::string& connector : connectors) {
    for (const auto& [name, mask] : supported) {
      if (name != connector || (mask & (1u << transform)) != 0) continue;
      ExplainRefusal("Mutter cannot turn " + ShownText(connector) + " to rotation " +
                     std::to_string(OrientationOf(transform) * 90) +
                     ((transform & FlipTransform) != 0 ? " flipped" : "") + " (its CRTC cannot show it)");
      return DISP_CHANGE_BADMODE;
    }
  }
  return DISP_CHANGE_SUCCESSFUL;
}

}  // namespace mutter
