// How a layout rectangle shows in a failed check: its corner and size, not its bytes.
#pragma once

#include <ostream>

#include "platform/desktop/Layout.h"

inline void PrintTo(const LayoutRect& rect, std::ostream* out) {
  *out << "(" << rect.X << "," << rect.Y << " " << rect.Width << "x" << rect.Height << ")";
}
