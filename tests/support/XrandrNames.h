// The names of an X server's connected outputs, in xrandr's order, as `xrandr --query` prints
// them: the truth for a listing through X11 whatever the server calls its outputs (XWayland
// 22 calls them XWAYLAND0..., XWayland 24 after the compositor's outputs).
#pragma once

#include <string>
#include <vector>

// Throws std::runtime_error when xrandr fails. An empty authority leaves XAUTHORITY unset.
std::vector<std::string> XrandrConnectedNames(const std::string& display, const std::string& authority = "");
