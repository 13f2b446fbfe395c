// The layout rule the Linux display services share: plain rectangles in, plain rectangles
// out, no display service here. Arithmetic in 64 bits, checked before it is narrowed.
#include "Layout.h"

#include <algorithm>
#include <deque>
#include <limits>

namespace {

struct Box {
  std::int64_t X, Y, Width, Height;
  std::int64_t Right() const { return X + Width; }
  std::int64_t Bottom() const { return Y + Height; }
};

Box BoxOf(const LayoutRect& r) { return {r.X, r.Y, r.Width, r.Height}; }

std::int64_t Shared(std::int64_t start1, std::int64_t end1, std::int64_t start2, std::int64_t end2) {
  return std::min(end1, end2) - std::max(start1, start2);
}
bool Near(std::int64_t a, std::int64_t b) { return a - b <= LayoutSlack && b - a <= LayoutSlack; }

// b's left edge on a's right edge, along a shared stretch; likewise b's top on a's bottom.
bool RightOf(const Box& b, const Box& a) {
  return Near(b.X, a.Right()) && Shared(a.Y, a.Bottom(), b.Y, b.Bottom()) > LayoutSlack;
}
bool Below(const Box& b, const Box& a) {
  return Near(b.Y, a.Bottom()) && Shared(a.X, a.Right(), b.X, b.Right()) > LayoutSlack;
}
bool BoxesTouch(const Box& a, const Box& b) { return RightOf(a, b) || RightOf(b, a) || Below(a, b) || Below(b, a); }
bool BoxesOverlap(const Box& a, const Box& b) {
  return Shared(a.X, a.Right(), b.X, b.Right()) > LayoutSlack && Shared(a.Y, a.Bottom(), b.Y, b.Bottom()) > LayoutSlack;
}

bool Fits(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// How far a monitor moves; the changed monitor's corner is the frame, until the anchor's
// is put back at the end.
struct Shift {
  std::int64_t X, Y;
};

// The moves tried along one axis, the preferred one first: to stay, or to follow the changed
// monitor's far edge; then, nearest first, those that line the monitor up with an edge of one
// already placed or put it against one (what keeps a neighbour touching an edge that shrank
// past it, or packs two neighbours along one edge).
std::vector<std::int64_t> AxisMoves(std::int64_t preferred, std::int64_t other, std::vector<std::int64_t> lineUps) {
  std::sort(lineUps.begin(), lineUps.end(), [preferred](std::int64_t a, std::int64_t b) {
    const std::int64_t da = a > preferred ? a - preferred : preferred - a;
    const std::int64_t db = b > preferred ? b - preferred : preferred - b;
    return da != db ? da < db : a < b;
  });
  std::vector<std::int64_t> moves = {preferred};
  if (other != preferred) moves.push_back(other);
  for (std::int64_t move : lineUps) {
    if (std::find(moves.begin(), moves.end(), move) == moves.end()) moves.push_back(move);
  }
  return moves;
}

// Past this many placements tried the search gives up: a desktop of eleven monitors wound
// around the changed one could take long, and a refusal is better than a hang.
constexpr long SearchBudget = 200000;

// Where each monitor goes, found by trying each one's moves in order of preference, nearest
// the changed monitor first, and stepping back when a contact cannot be kept.
struct Search {
  std::vector<Box> Before;
  std::vector<std::vector<bool>> TouchedBefore;
  std::vector<std::size_t> Order;  // the monitors to place
  std::vector<Shift> Preferred;    // per monitor
  std::vector<Shift> Other;        // per monitor: the other of staying and following
  std::vector<Box> After;
  std::vector<bool> Placed;
  long Tried = 0;

  // Whether the monitor just placed keeps its contacts and overlaps nothing placed so far
  // that it did not overlap before (a layout made with overlaps, as X11 allows, is no reason
  // to refuse a change elsewhere).
  bool Consistent(std::size_t monitor) const {
    for (std::size_t other = 0; other < After.size(); ++other) {
      if (other == monitor || !Placed[other]) continue;
      if (BoxesOverlap(After[monitor], After[other]) && !BoxesOverlap(Before[monitor], Before[other])) return false;
      if (TouchedBefore[monitor][other] && !BoxesTouch(After[monitor], After[other])) return false;
    }
    return true;
  }

  // The monitor's moves in order: fewest off the preferred ones first, then the nearer. The
  // line-ups put an edge of the monitor on an edge or the middle of one already placed; those
  // of its neighbours still to place count too, as if they moved with it (a pair that must
  // both stay along the edge of one already placed).
  std::vector<Shift> Choices(std::size_t monitor) const {
    std::vector<std::int64_t> lineUpsX, lineUpsY;
    for (std::size_t moving = 0; moving < After.size(); ++moving) {
      if (moving != monitor && (Placed[moving] || !TouchedBefore[monitor][moving])) continue;
      const Box& box = Before[moving];
      for (std::size_t other = 0; other < After.size(); ++other) {
        if (!Placed[other]) continue;
        const Box& placed = After[other];
        const std::int64_t middleX = placed.X + placed.Width / 2, middleY = placed.Y + placed.Height / 2;
        for (std::int64_t x : {placed.X, placed.Right(), placed.X - box.Width, placed.Right() - box.Width, middleX,
                               middleX - box.Width}) {
          lineUpsX.push_back(x - box.X);
        }
        for (std::int64_t y : {placed.Y, placed.Bottom(), placed.Y - box.Height, placed.Bottom() - box.Height, middleY,
                               middleY - box.Height}) {
          lineUpsY.push_back(y - box.Y);
        }
      }
    }
    const std::vector<std::int64_t> movesX = AxisMoves(Preferred[monitor].X, Other[monitor].X, lineUpsX);
    const std::vector<std::int64_t> movesY = AxisMoves(Preferred[monitor].Y, Other[monitor].Y, lineUpsY);
    std::vector<std::pair<std::size_t, std::size_t>> ranks;
    for (std::size_t x = 0; x < movesX.size(); ++x) {
      for (std::size_t y = 0; y < movesY.size(); ++y) ranks.push_back({x, y});
    }
    std::stable_sort(ranks.begin(), ranks.end(), [](const auto& a, const auto& b) {
      const int offA = (a.first > 0) + (a.second > 0), offB = (b.first > 0) + (b.second > 0);
      if (offA != offB) return offA < offB;
      return a.first + a.second < b.first + b.second;
    });
    std::vector<Shift> choices;
    for (const auto& [x, y] : ranks) choices.push_back({movesX[x], movesY[y]});
    return choices;
  }

  bool PlaceFrom(std::size_t step) {
    if (step == Order.size()) return true;
    const std::size_t monitor = Order[step];
    for (const Shift& shift : Choices(monitor)) {
      if (++Tried > SearchBudget) return false;
      const Box& before = Before[monitor];
      After[monitor] = {before.X + shift.X, before.Y + shift.Y, before.Width, before.Height};
      Placed[monitor] = true;
      if (Consistent(monitor) && PlaceFrom(step + 1)) return true;
      Placed[monitor] = false;
    }
    return false;
  }
};

// ResizeInLayout over rectangles that are all different; with removing, RemoveFromLayout, the
// changed one shrinking to nothing and keeping no contact.
std::optional<std::vector<LayoutRect>> PlaceDistinct(const std::vector<LayoutRect>& rects, std::size_t changed,
                                                     std::int32_t width, std::int32_t height, std::size_t anchor,
                                                     bool removing = false) {
  const std::size_t count = rects.size();
  Search search;
  for (const LayoutRect& rect : rects) search.Before.push_back(BoxOf(rect));
  search.TouchedBefore.assign(count, std::vector<bool>(count, false));
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = 0; j < count; ++j) search.TouchedBefore[i][j] = i != j && BoxesTouch(search.Before[i], search.Before[j]);
  }
  const Box old = search.Before[changed];
  const Box resized = {old.X, old.Y, width, height};
  const std::int64_t dx = resized.Width - old.Width;
  const std::int64_t dy = resized.Height - old.Height;

  search.Preferred.assign(count, {0, 0});
  search.Other.assign(count, {0, 0});
  for (std::size_t i = 0; i < count; ++i) {
    if (i == changed) continue;
    const Box& other = search.Before[i];
    const bool touches = search.TouchedBefore[changed][i];
    const bool alongHorizontalEdge = touches && (Below(other, old) || Below(old, other));
    const bool alongVerticalEdge = touches && !alongHorizontalEdge;
    // Beyond the far edge, or lined up with the far end of the edge it touches (and not with
    // the near end too): it follows the far edge.
    const bool followsRight = other.X >= old.Right() - LayoutSlack ||
                              (alongHorizontalEdge && Near(other.Right(), old.Right()) && !Near(other.X, old.X));
    const bool followsBottom = other.Y >= old.Bottom() - LayoutSlack ||
                               (alongVerticalEdge && Near(other.Bottom(), old.Bottom()) && !Near(other.Y, old.Y));
    search.Preferred[i] = {followsRight ? dx : 0, followsBottom ? dy : 0};
    search.Other[i] = {followsRight ? 0 : dx, followsBottom ? 0 : dy};
  }

  // Nearest the changed monitor first, through the contacts, so a wrong move shows at once.
  std::vector<bool> queued(count, false);
  std::deque<std::size_t> queue = {changed};
  queued[changed] = true;
  for (std::size_t next = 0; next <= count; ++next) {
    while (!queue.empty()) {
      const std::size_t monitor = queue.front();
      queue.pop_front();
      if (monitor != changed) search.Order.push_back(monitor);
      for (std::size_t i = 0; i < count; ++i) {
        if (!queued[i] && search.TouchedBefore[monitor][i]) queued[i] = true, queue.push_back(i);
      }
    }
    // A monitor that touches none of them (a desktop in pieces already) starts a queue of its own.
    if (next < count && !queued[next]) queued[next] = true, queue.push_back(next);
  }

  // A monitor taken away keeps no contact: the others keep theirs among themselves.
  if (removing) {
    for (std::size_t i = 0; i < count; ++i) search.TouchedBefore[i][changed] = search.TouchedBefore[changed][i] = false;
  }
  search.After = search.Before;
  search.After[changed] = resized;
  search.Placed.assign(count, false);
  search.Placed[changed] = true;
  if (!search.PlaceFrom(0)) return std::nullopt;

  // The anchor back on its corner, everything else by the same offset.
  const std::int64_t backX = search.Before[anchor].X - search.After[anchor].X;
  const std::int64_t backY = search.Before[anchor].Y - search.After[anchor].Y;
  std::vector<LayoutRect> result;
  for (const Box& box : search.After) {
    const Box placed = {box.X + backX, box.Y + backY, box.Width, box.Height};
    if (!Fits(placed.X) || !Fits(placed.Y) || !Fits(placed.Right()) || !Fits(placed.Bottom())) return std::nullopt;
    result.push_back({std::int32_t(placed.X), std::int32_t(placed.Y), std::int32_t(placed.Width), std::int32_t(placed.Height)});
  }
  return result;
}

// The rectangles, leaving out skip, in pieces: each piece the indices joined by contacts or
// overlaps, in order of their first index.
std::vector<std::vector<std::size_t>> Pieces(const std::vector<LayoutRect>& rects, std::size_t skip) {
  std::vector<std::vector<std::size_t>> pieces;
  std::vector<bool> seen(rects.size(), false);
  for (std::size_t start = 0; start < rects.size(); ++start) {
    if (start == skip || seen[start]) continue;
    std::vector<std::size_t> piece = {start};
    seen[start] = true;
    for (std::size_t next = 0; next < piece.size(); ++next) {
      const Box from = BoxOf(rects[piece[next]]);
      for (std::size_t i = 0; i < rects.size(); ++i) {
        if (i == skip || seen[i]) continue;
        const Box to = BoxOf(rects[i]);
        if (BoxesTouch(from, to) || BoxesOverlap(from, to)) seen[i] = true, piece.push_back(i);
      }
    }
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

// Moves a piece cut off from the anchor's against it: the smallest move, among the gap the
// removed monitor leaves and the line-ups of an edge of the piece with an edge of the
// anchor's piece, after which the piece touches it and overlaps nothing but itself (skip, the
// removed monitor, aside). False when none does.
bool JoinPiece(std::vector<LayoutRect>& rects, std::size_t skip, const std::vector<std::size_t>& piece,
               const std::vector<std::size_t>& anchored, const Box& gap) {
  std::vector<Shift> moves = {{-gap.Width, 0}, {gap.Width, 0}, {0, -gap.Height}, {0, gap.Height}};
  for (std::size_t m : piece) {
    const Box a = BoxOf(rects[m]);
    for (std::size_t n : anchored) {
      const Box b = BoxOf(rects[n]);
      for (std::int64_t dx : {b.Right() - a.X, b.X - a.Right()}) {
        for (std::int64_t dy : {std::int64_t(0), b.Y - a.Y, b.Bottom() - a.Bottom()}) moves.push_back({dx, dy});
      }
      for (std::int64_t dy : {b.Bottom() - a.Y, b.Y - a.Bottom()}) {
        for (std::int64_t dx : {std::int64_t(0), b.X - a.X, b.Right() - a.Right()}) moves.push_back({dx, dy});
      }
    }
  }
  const auto distance = [](const Shift& s) { return (s.X < 0 ? -s.X : s.X) + (s.Y < 0 ? -s.Y : s.Y); };
  std::stable_sort(moves.begin(), moves.end(), [&](const Shift& l, const Shift& r) { return distance(l) < distance(r); });
  for (const Shift& move : moves) {
    bool touches = false;
    bool overlaps = false;
    for (std::size_t m : piece) {
      const Box moved = {rects[m].X + move.X, rects[m].Y + move.Y, rects[m].Width, rects[m].Height};
      if (!Fits(moved.X) || !Fits(moved.Y) || !Fits(moved.Right()) || !Fits(moved.Bottom())) overlaps = true;
      for (std::size_t n = 0; n < rects.size(); ++n) {
        if (n == skip || std::find(piece.begin(), piece.end(), n) != piece.end()) continue;
        overlaps = overlaps || BoxesOverlap(moved, BoxOf(rects[n]));
      }
      for (std::size_t n : anchored) touches = touches || BoxesTouch(moved, BoxOf(rects[n]));
    }
    if (overlaps || !touches) continue;
    for (std::size_t m : piece) {
      rects[m].X = std::int32_t(rects[m].X + move.X);
      rects[m].Y = std::int32_t(rects[m].Y + move.Y);
    }
    return true;
  }
  return false;
}

// PlaceDistinct with each mirror group laid out as one rectangle, and the result given back
// member by member.
std::optional<std::vector<LayoutRect>> PlaceGroups(const std::vector<LayoutRect>& rects, std::size_t changed,
                                                   std::int32_t width, std::int32_t height, std::size_t anchor,
                                                   bool removing) {
  std::vector<LayoutRect> distinct;
  std::vector<std::size_t> groupOf;
  for (const LayoutRect& rect : rects) {
    const auto found = std::find(distinct.begin(), distinct.end(), rect);
    groupOf.push_back(std::size_t(found - distinct.begin()));
    if (found == distinct.end()) distinct.push_back(rect);
  }
  const auto placed = PlaceDistinct(distinct, groupOf[changed], width, height, groupOf[anchor], removing);
  if (!placed) return std::nullopt;
  std::vector<LayoutRect> result;
  for (std::size_t group : groupOf) result.push_back((*placed)[group]);
  return result;
}

}  // namespace

std::vector<std::size_t> MirrorGroup(const std::vector<LayoutRect>& rects, std::size_t member) {
  std::vector<std::size_t> group;
  for (std::size_t i = 0; i < rects.size() && member < rects.size(); ++i) {
    if (rects[i] == rects[member]) group.push_back(i);
  }
  return group;
}

std::optional<std::vector<LayoutRect>> RemoveFromLayout(const std::vector<LayoutRect>& rects, std::size_t removed,
                                                        std::size_t anchor) {
  if (removed >= rects.size() || anchor >= rects.size() || removed == anchor) return std::nullopt;
  // A mirror member leaves its group's place to the others: nothing moves.
  if (MirrorGroup(rects, removed).size() > 1) return rects;
  const auto placed = PlaceGroups(rects, removed, 0, 0, anchor, true);
  if (!placed) return std::nullopt;
  std::vector<LayoutRect> result = *placed;
  result[removed] = rects[removed];
  // A desktop in one piece stays in one piece: what the gap cut off from the anchor moves
  // against the rest, one piece at a time, nearest first.
  if (Pieces(rects, rects.size()).size() > 1) return result;
  for (;;) {
    const std::vector<std::vector<std::size_t>> pieces = Pieces(result, removed);
    if (pieces.size() <= 1) return result;
    const auto anchored = std::find_if(pieces.begin(), pieces.end(), [&](const std::vector<std::size_t>& piece) {
      return std::find(piece.begin(), piece.end(), anchor) != piece.end();
    });
    const auto cutOff = anchored == pieces.begin() ? pieces.begin() + 1 : pieces.begin();
    if (!JoinPiece(result, removed, *cutOff, *anchored, BoxOf(rects[removed]))) return std::nullopt;
  }
}

std::optional<std::vector<LayoutRect>> ResizeInLayout(const std::vector<LayoutRect>& rects, std::size_t changed,
                                                      std::int32_t width, std::int32_t height, std::size_t anchor) {
  if (changed >= rects.size() || anchor >= rects.size() || width < 1 || height < 1) return std::nullopt;
  return PlaceGroups(rects, changed, width, height, anchor, false);
}
