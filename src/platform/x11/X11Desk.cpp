// The X11 display service's changes (Linux product): a new desk planned from the state's
// records by the shared layout rule, and sent to the server as one configuration under one
// grab, every step put back on a refusal. Only X11 and RandR knowledge belongs here.
#include "X11Desk.h"

#include "../Console.h"
#include "../ShownText.h"
#include "../desktop/Layout.h"
#include "X11Connection.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>

namespace x11 {
namespace {

bool IsOn(const CrtcPlan& plan) { return plan.Mode != XCB_NONE; }

// The plan's size on the desktop; {0, 0} for a CRTC that is off or shows a mode not read.
Size ShownBy(const CrtcPlan& plan) {
  const ModeInfo* mode = IsOn(plan) ? FindMode(plan.Mode) : nullptr;
  return mode != nullptr ? OnDesktop(*mode, plan.Rotation) : Size{};
}

// The CRTCs that show a mode now, as rectangles of the layout (panning areas where they pan):
// each rectangle's plan index in `planned`. False when a CRTC shows a mode not read.
bool LayoutNow(std::vector<LayoutRect>& rects, std::vector<std::size_t>& planned) {
  for (std::size_t i = 0; i < State.Crtcs.size(); ++i) {
    const CrtcState& crtc = State.Crtcs[i];
    if (crtc.Mode == XCB_NONE) continue;
    const ModeInfo* own = FindMode(crtc.Mode);
    if (own == nullptr) return false;
    rects.push_back(DesktopArea(crtc, OnDesktop(*own, crtc.Rotation)));
    planned.push_back(i);
  }
  return true;
}

// The index of a CRTC's rectangle, or SIZE_MAX when it shows no mode now.
std::size_t RectOf(const std::vector<std::size_t>& planned, const CrtcState* crtc) {
  for (std::size_t r = 0; r < planned.size(); ++r) {
    if (&State.Crtcs[planned[r]] == crtc) return r;
  }
  return SIZE_MAX;
}

// Moves each planned CRTC to its place in the layout, the whole shifted so that the layout
// (without `left`, a CRTC switched off) starts at the screen's origin.
bool TakeLayout(DeskPlan& desk, const std::vector<LayoutRect>& rects, const std::vector<std::size_t>& planned,
                const std::vector<LayoutRect>& layout, std::size_t left) {
  std::optional<int> minX, minY;
  for (std::size_t r = 0; r < layout.size(); ++r) {
    if (r == left) continue;
    minX = std::min(minX.value_or(layout[r].X), int(layout[r].X));
    minY = std::min(minY.value_or(layout[r].Y), int(layout[r].Y));
  }
  for (std::size_t r = 0; r < layout.size(); ++r) {
    if (r == left) continue;
    const std::int64_t dx = std::int64_t(layout[r].X) - *minX - rects[r].X;
    const std::int64_t dy = std::int64_t(layout[r].Y) - *minY - rects[r].Y;
    if (dx == 0 && dy == 0) continue;
    CrtcPlan& plan = desk[planned[r]];
    if (HasPanning(*plan.Crtc)) return false;
    if (plan.X + dx > INT16_MAX || plan.Y + dy > INT16_MAX) return false;
    plan.X += int(dx);
    plan.Y += int(dy);
  }
  return true;
}

// The CRTC showing the mode at (x, y) turned by rotation on the outputs; XCB_NONE and no
// outputs switch it off.
bool SetCrtc(const CrtcState& crtc, xcb_randr_mode_t mode, std::uint16_t rotation,
             const std::vector<xcb_randr_output_t>& outputs, int x, int y) {
  const auto cookie = xcb_randr_set_crtc_config(Connection, crtc.Id, XCB_CURRENT_TIME, State.ConfigTimestamp,
                                                std::int16_t(x), std::int16_t(y), mode, rotation,
                                                static_cast<std::uint32_t>(outputs.size()), outputs.data());
  const auto reply = Collect(xcb_randr_set_crtc_config_reply, cookie);
  return reply && reply->status == XCB_RANDR_SET_CONFIG_SUCCESS;
}

bool SetCrtc(const CrtcPlan& plan) {
  return SetCrtc(*plan.Crtc, plan.Mode, plan.Rotation, plan.Outputs, plan.X, plan.Y);
}

// The CRTC as the state was read.
bool PutBack(const CrtcState& crtc) { return SetCrtc(crtc, crtc.Mode, crtc.Rotation, crtc.Outputs, crtc.X, crtc.Y); }

bool SwitchOff(const CrtcState& crtc) { return SetCrtc(crtc, XCB_NONE, crtc.Rotation, {}, crtc.X, crtc.Y); }

// The physical size follows the pixel size at the screen's own resolution.
bool SetScreenSize(std::uint16_t width, std::uint16_t height) {
  const auto millimetres = [](std::uint16_t pixels, std::uint16_t screenPixels, std::uint16_t screenMillimetres) {
    if (screenPixels == 0) return std::uint32_t{0};
    return Rounded(double(pixels) * screenMillimetres / screenPixels);
  };
  return Checked(xcb_randr_set_screen_size_checked(
      Connection, Screen->root, width, height,
      millimetres(width, Screen->width_in_pixels, Screen->width_in_millimeters),
      millimetres(height, Screen->height_in_pixels, Screen->height_in_millimeters)));
}

bool SetPanning(const CrtcState& crtc) {
  const xcb_randr_get_panning_reply_t& p = crtc.Panning;
  const auto cookie = xcb_randr_set_panning(Connection, crtc.Id, XCB_CURRENT_TIME, p.left, p.top, p.width, p.height,
                                            p.track_left, p.track_top, p.track_width, p.track_height, p.border_left,
                                            p.border_top, p.border_right, p.border_bottom);
  const auto reply = Collect(xcb_randr_set_panning_reply, cookie);
  return reply && reply->status == XCB_RANDR_SET_CONFIG_SUCCESS;
}

// The right and bottom edges a CRTC needs the screen to reach, showing a mode of this size
// on the desktop at (x, y): its panning area as well, where it pans. Positions are 16-bit and
// sizes 16-bit unsigned, so the sums stay far inside an int; whether they fit the screen is
// the caller's check against the server's largest size.
Size ScreenNeeded(const CrtcState& crtc, Size shown, int x, int y) {
  Size needed{x + shown.Width, y + shown.Height};
  if (HasPanning(crtc)) {
    needed.Width = std::max(needed.Width, crtc.Panning.left + crtc.Panning.width);
    needed.Height = std::max(needed.Height, crtc.Panning.top + crtc.Panning.height);
  }
  return needed;
}

bool Moves(const CrtcPlan& plan) { return plan.X != plan.Crtc->X || plan.Y != plan.Crtc->Y; }

// Whether the plan shows anything other than the CRTC does now, where it is.
bool ShowsAnew(const CrtcPlan& plan) {
  const CrtcState& crtc = *plan.Crtc;
  return plan.Mode != crtc.Mode || plan.Rotation != crtc.Rotation || plan.Outputs != crtc.Outputs;
}

// What a CRTC showed when the state was read, for the line on what could not be put back.
std::string AsItWas(const CrtcState& crtc) {
  const ModeInfo* mode = crtc.Mode != XCB_NONE ? FindMode(crtc.Mode) : nullptr;
  if (mode == nullptr) return "the CRTC " + std::to_string(crtc.Id) + " switched off";
  const Size old = OnDesktop(*mode, crtc.Rotation);
  return "the mode " + std::to_string(old.Width) + "x" + std::to_string(old.Height) + " of " + NameOfCrtc(crtc);
}

}  // namespace

DeskPlan DeskAsItIs() {
  DeskPlan desk;
  for (const CrtcState& crtc : State.Crtcs) {
    desk.push_back({&crtc, crtc.Mode, crtc.Rotation, crtc.Outputs, crtc.X, crtc.Y});
  }
  return desk;
}

CrtcPlan& PlanOf(DeskPlan& desk, const CrtcState& crtc) {
  return desk[static_cast<std::size_t>(&crtc - State.Crtcs.data())];
}

bool FollowResize(DeskPlan& desk, const CrtcState& target) {
  std::vector<LayoutRect> rects;
  std::vector<std::size_t> planned;
  if (!LayoutNow(rects, planned)) return false;
  const std::size_t changed = RectOf(planned, &target);
  const std::size_t anchor = RectOf(planned, PrimaryCrtc());
  if (changed == SIZE_MAX) return false;
  // The rule gives the target's whole mirror group this size.
  const LayoutRect resized = DesktopArea(target, ShownBy(PlanOf(desk, target)));
  const auto layout =
      ResizeInLayout(rects, changed, resized.Width, resized.Height, anchor != SIZE_MAX ? anchor : changed);
  return layout && TakeLayout(desk, rects, planned, *layout, SIZE_MAX);
}

bool FollowRemoval(DeskPlan& desk, const CrtcState& removed) {
  std::vector<LayoutRect> rects;
  std::vector<std::size_t> planned;
  if (!LayoutNow(rects, planned)) return false;
  const std::size_t gone = RectOf(planned, &removed);
  std::size_t anchor = RectOf(planned, PrimaryCrtc());
  if (gone == SIZE_MAX || anchor == gone || rects.size() < 2) return false;
  // With the primary off (the server may name an output that is off), the first CRTC on
  // that stays keeps its corner; the whole is shifted to the origin after.
  if (anchor == SIZE_MAX) anchor = gone == 0 ? 1 : 0;
  const auto layout = RemoveFromLayout(rects, gone, anchor);
  return layout && TakeLayout(desk, rects, planned, *layout, gone);
}

namespace {

// Sends the desk: target (where there is one) set last and set again even when it shows what
// it did; the primary output, where one is given and the server names another, set after
// every CRTC in the same grab.
LONG Apply(const DeskPlan& desk, const CrtcState* target, xcb_randr_output_t primary, bool test) {
  // A desk the server cannot take is refused before any request, with the reason.
  const auto refuse = [](const std::string& why) {
    WriteStdErr(ModuleName() + ": " + why + "; nothing changed.\r\n");
    return DISP_CHANGE_FAILED;
  };
  Size screen{State.MinWidth, State.MinHeight};
  for (const CrtcPlan& plan : desk) {
    if (!IsOn(plan)) continue;
    const Size shown = ShownBy(plan);
    if (shown.Width == 0) return DISP_CHANGE_FAILED;
    if (plan.X < 0 || plan.Y < 0 || plan.X > INT16_MAX || plan.Y > INT16_MAX) {
      return refuse(ShownText(NameOfCrtc(*plan.Crtc)) + " cannot be placed at " + std::to_string(plan.X) + "," +
                    std::to_string(plan.Y) + ": the X screen holds places from 0,0 to 32767,32767");
    }
    // Panning keeps its area; a mode larger than the area would have to change it.
    const xcb_randr_get_panning_reply_t& area = plan.Crtc->Panning;
    if (HasPanning(*plan.Crtc) && ShowsAnew(plan) && (shown.Width > area.width || shown.Height > area.height)) {
      return refuse(ShownText(NameOfCrtc(*plan.Crtc)) + "'s panning area is smaller than the mode");
    }
    const Size needed = ScreenNeeded(*plan.Crtc, shown, plan.X, plan.Y);
    screen.Width = std::max(screen.Width, needed.Width);
    screen.Height = std::max(screen.Height, needed.Height);
  }
  if (screen.Width > State.MaxWidth || screen.Height > State.MaxHeight) {
    return refuse("the desk needs a screen of " + std::to_string(screen.Width) + "x" + std::to_string(screen.Height) +
                  ", and this X server allows at most " + std::to_string(State.MaxWidth) + "x" +
                  std::to_string(State.MaxHeight));
  }
  const bool resize = screen.Width != State.Width || screen.Height != State.Height;
  // The CRTCs that change: those that only move first, then those that show something new,
  // the target last (also when it shows what it did: it is set again). Moving a CRTC is a step
  // a server takes, a new mode one it may refuse (another client can take the mode away
  // meanwhile), and a refusal puts back every step before it.
  std::vector<const CrtcPlan*> changes;
  for (const CrtcPlan& plan : desk) {
    if (plan.Crtc != target && !ShowsAnew(plan) && Moves(plan)) changes.push_back(&plan);
  }
  for (const CrtcPlan& plan : desk) {
    if (plan.Crtc != target && ShowsAnew(plan)) changes.push_back(&plan);
  }
  for (const CrtcPlan& plan : desk) {
    if (plan.Crtc == target) changes.push_back(&plan);
  }
  if (target != nullptr && (changes.empty() || changes.back()->Crtc != target)) return DISP_CHANGE_FAILED;
  const bool newPrimary = primary != XCB_NONE && primary != State.PrimaryOutput;
  // Whether the CRTC as it is now lies outside the new screen.
  const auto outside = [&](const CrtcState& crtc) {
    const ModeInfo* mode = crtc.Mode != XCB_NONE ? FindMode(crtc.Mode) : nullptr;
    if (mode == nullptr) return false;
    const Size before = ScreenNeeded(crtc, OnDesktop(*mode, crtc.Rotation), crtc.X, crtc.Y);
    return before.Width > screen.Width || before.Height > screen.Height;
  };

  if (!ConnectionUsable()) return DISP_CHANGE_FAILED;
  // A desk that is already as asked sends nothing.
  if (test || (changes.empty() && !resize && !newPrimary)) return DISP_CHANGE_SUCCESSFUL;
  xcb_grab_server(Connection);
  bool ok = true;
  bool resized = false;
  std::vector<const CrtcState*> switchedOff, set;
  for (const CrtcPlan* plan : changes) {
    if (!ok || !resize || !outside(*plan->Crtc)) continue;
    ok = SwitchOff(*plan->Crtc);
    if (ok) switchedOff.push_back(plan->Crtc);
  }
  if (ok && resize) {
    ok = resized = SetScreenSize(static_cast<std::uint16_t>(screen.Width), static_cast<std::uint16_t>(screen.Height));
  }
  for (const CrtcPlan* plan : changes) {
    if (!ok) break;
    ok = SetCrtc(*plan);
    if (ok) set.push_back(plan->Crtc);
  }
  // Setting a CRTC may clip its panning area to the mode; each area is given back whole.
  for (const CrtcPlan* plan : changes) {
    if (ok && IsOn(*plan) && HasPanning(*plan->Crtc)) ok = SetPanning(*plan->Crtc);
  }
  // The last step: a refusal puts back the CRTCs, and there is no later step to undo it.
  if (ok && newPrimary) ok = Checked(xcb_randr_set_output_primary_checked(Connection, Screen->root, primary));
  if (!ok) {
    // Off first, so that the old modes find the old screen size whichever way it changed.
    // What could not be put back is told, the first such step alone: the steps after it
    // fail with it as a rule.
    std::string notPutBack;
    const auto unless = [&notPutBack](bool putBack, const std::string& what) {
      if (!putBack && notPutBack.empty()) notPutBack = what;
    };
    const auto touched = [&](const CrtcState* crtc) {
      return std::find(set.begin(), set.end(), crtc) != set.end() ||
             std::find(switchedOff.begin(), switchedOff.end(), crtc) != switchedOff.end();
    };
    if (resized) {
      for (const CrtcState* crtc : set) unless(SwitchOff(*crtc), AsItWas(*crtc));
      unless(SetScreenSize(State.Width, State.Height),
             "the screen size " + std::to_string(State.Width) + "x" + std::to_string(State.Height));
    }
    for (const CrtcPlan* plan : changes) {
      if (touched(plan->Crtc)) unless(PutBack(*plan->Crtc), AsItWas(*plan->Crtc));
    }
    for (const CrtcPlan* plan : changes) {
      const CrtcState& crtc = *plan->Crtc;
      if (touched(&crtc) && crtc.Mode != XCB_NONE && HasPanning(crtc)) {
        unless(SetPanning(crtc), "the panning of " + NameOfCrtc(crtc));
      }
    }
    // The line holds an output's name: shown by the output layer's rule, control characters
    // (C1 too) as ?, so that it stays one line and sends the terminal nothing.
    if (!notPutBack.empty()) WriteStdErr("Could not put back " + ShownText(notPutBack) + "\r\n");
  }
  if (ConnectionUsable()) xcb_ungrab_server(Connection);
  FlushRequests();
  return ok ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
}

}  // namespace

LONG ApplyDesk(const DeskPlan& desk, const CrtcState& target, bool test) { return Apply(desk, &target, XCB_NONE, test); }

LONG ApplyDesk(const DeskPlan& desk, xcb_randr_output_t primary, bool test) { return Apply(desk, nullptr, primary, test); }

}  // namespace x11
