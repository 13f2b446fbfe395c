// The layout rule for the compositor services (Mutter now; KDE and wlroots share it): plain
// rectangles in, plain rectangles out. Arithmetic in 64 bits, checked before it is narrowed.
#include "Layout.h"

#include <limits>

namespace {

struct Span {
  std::int64_t Start;
  std::int64_t End;  // one past the last unit
};

Span Horizontal(const LayoutRect& r) { return {r.X, std::int64_t(r.X) + r.Width}; }
Span Vertical(const LayoutRect& r) { return {r.Y, std::int64_t(r.Y) + r.Height}; }

// Shared length greater than zero: a corner alone is no contact.
bool Overlap(Span a, Span b) { return a.Start < b.End && b.Start < a.End; }

// other's left edge lies on the right edge of rect, along a shared stretch.
bool RightOf(const LayoutRect& other, const LayoutRect& rect) {
  return other.X == Horizontal(rect).End && Overlap(Vertical(other), Vertical(rect));
}
bool Below(const LayoutRect& other, const LayoutRect& rect) {
  return other.Y == Vertical(rect).End && Overlap(Horizontal(other), Horizontal(rect));
}

bool Fits(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

std::optional<std::vector<LayoutRect>> ResizeInLayout(const std::vector<LayoutRect>& rects, std::size_t changed,
                                                      std::int32_t width, std::int32_t height) {
  if (changed >= rects.size() || width < 1 || height < 1) return std::nullopt;
  const LayoutRect& target = rects[changed];
  const std::int64_t dx = std::int64_t(width) - target.Width;
  const std::int64_t dy = std::int64_t(height) - target.Height;
  const std::int64_t newRight = std::int64_t(target.X) + width;
  const std::int64_t newBottom = std::int64_t(target.Y) + height;
  const std::int64_t oldRight = Horizontal(target).End;
  const std::int64_t oldBottom = Vertical(target).End;

  // Which rectangles follow the right edge (movesX) and the bottom edge (movesY), grown to
  // whole chains; the changed one is the chains' start and moves neither way.
  std::vector<bool> movesX(rects.size(), false), movesY(rects.size(), false);
  for (std::size_t i = 0; i < rects.size(); ++i) {
    if (i == changed) continue;
    const LayoutRect& other = rects[i];
    if (dx != 0 && RightOf(other, target)) movesX[i] = true;
    if (dy != 0 && Below(other, target)) movesY[i] = true;
    // Staggered: it would keep no stretch of the shrunk edge unless it follows the other edge.
    if (dy < 0 && RightOf(other, target) && other.Y >= newBottom) movesY[i] = true;
    if (dx < 0 && Below(other, target) && other.X >= newRight) movesX[i] = true;
    // Beside the old edge, where the grown monitor now reaches: pushed along.
    if (dx > 0 && other.X >= oldRight && other.X < newRight && other.Y < oldBottom &&
        Overlap(Vertical(other), {target.Y, newBottom})) {
      movesX[i] = true;
    }
    if (dy > 0 && other.Y >= oldBottom && other.Y < newBottom && other.X < oldRight &&
        Overlap(Horizontal(other), {target.X, newRight})) {
      movesY[i] = true;
    }
  }
  // Whether rects[i] lies right of (below) a rectangle that moves the given way.
  const auto rightOfMover = [&](std::size_t i, const std::vector<bool>& moves) {
    for (std::size_t j = 0; j < rects.size(); ++j) {
      if (j != i && moves[j] && RightOf(rects[i], rects[j])) return true;
    }
    return false;
  };
  const auto belowMover = [&](std::size_t i, const std::vector<bool>& moves) {
    for (std::size_t j = 0; j < rects.size(); ++j) {
      if (j != i && moves[j] && Below(rects[i], rects[j])) return true;
    }
    return false;
  };
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t i = 0; i < rects.size(); ++i) {
      if (i == changed) continue;
      const LayoutRect& other = rects[i];
      bool followX = rightOfMover(i, movesX), followY = belowMover(i, movesY);
      // Diagonal to the changed one, where the grown monitor now reaches: it goes with the
      // neighbour it touches.
      if (other.X >= oldRight && other.Y >= oldBottom && other.X < newRight && other.Y < newBottom) {
        followX = followX || belowMover(i, movesX);
        followY = followY || rightOfMover(i, movesY);
      }
      // The far corner of a grid: right of one that moves down, below one that moves right.
      if (rightOfMover(i, movesY) && belowMover(i, movesX)) followX = followY = true;
      if (followX && !movesX[i]) movesX[i] = grew = true;
      if (followY && !movesY[i]) movesY[i] = grew = true;
    }
  }

  std::vector<LayoutRect> result(rects.size());
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const std::int64_t x = std::int64_t(rects[i].X) + (movesX[i] ? dx : 0);
    const std::int64_t y = std::int64_t(rects[i].Y) + (movesY[i] ? dy : 0);
    const std::int64_t w = i == changed ? width : rects[i].Width;
    const std::int64_t h = i == changed ? height : rects[i].Height;
    if (w < 1 || h < 1 || !Fits(x) || !Fits(y) || !Fits(x + w) || !Fits(y + h)) return std::nullopt;
    result[i] = {std::int32_t(x), std::int32_t(y), std::int32_t(w), std::int32_t(h)};
  }
  for (std::size_t i = 0; i < result.size(); ++i) {
    for (std::size_t j = i + 1; j < result.size(); ++j) {
      if (Overlap(Horizontal(result[i]), Horizontal(result[j])) && Overlap(Vertical(result[i]), Vertical(result[j]))) {
        return std::nullopt;
      }
    }
  }
  return result;
}
