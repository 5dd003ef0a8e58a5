#include "mesh/panelContact.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace mesh {

namespace {

using V = rezu::vector3D<double>;

struct P2 {
  double x = 0.0, y = 0.0;
};

// Twice the signed area of the triangle o, a, b.
double turn(P2 const& o, P2 const& a, P2 const& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// A triangle clipped by the three sides of another: six corners in exact
// arithmetic; each side at most doubles the count, so 24 hold whatever the
// rounding does to corners that lie on a side.
struct Piece {
  std::array<P2, 24> p;
  std::size_t n = 0;
};

using Triangle = std::array<P2, 3>;

// Triangles that cover the polygon p of n corners: a quadrilateral is cut
// along the diagonal that lies inside it (through a reflex corner, if any).
// Each triangle is turned counter-clockwise.
std::size_t triangulate(std::array<P2, 4> const& p, std::size_t n, std::array<Triangle, 2>& t) {
  auto ccw = [](Triangle x) {
    if (turn(x[0], x[1], x[2]) < 0.0) std::swap(x[1], x[2]);
    return x;
  };
  if (n == 3) {
    t[0] = ccw({p[0], p[1], p[2]});
    return 1;
  }
  bool through0 = (turn(p[0], p[1], p[2]) > 0.0) == (turn(p[0], p[2], p[3]) > 0.0);
  if (through0) {
    t[0] = ccw({p[0], p[1], p[2]});
    t[1] = ccw({p[0], p[2], p[3]});
  } else {
    t[0] = ccw({p[1], p[2], p[3]});
    t[1] = ccw({p[1], p[3], p[0]});
  }
  return 2;
}

// The part of triangle s inside the counter-clockwise triangle c.
Piece clip(Triangle const& s, Triangle const& c) {
  Piece in;
  in.n = 3;
  std::copy(s.begin(), s.end(), in.p.begin());
  for (std::size_t e = 0; e < 3 && in.n > 0; ++e) {
    P2 const& a = c[e];
    P2 const& b = c[(e + 1) % 3];
    Piece out;
    for (std::size_t k = 0; k < in.n; ++k) {
      P2 const& u = in.p[k];
      P2 const& w = in.p[(k + 1) % in.n];
      double du = turn(a, b, u), dw = turn(a, b, w);
      if (du >= 0.0) out.p[out.n++] = u;
      if ((du < 0.0) != (dw < 0.0)) {
        double f = du / (du - dw);
        out.p[out.n++] = {u.x + f * (w.x - u.x), u.y + f * (w.y - u.y)};
      }
    }
    in = out;
  }
  return in;
}

// The vector area of the polygon: its normal times twice its area.
V vectorArea(Polygon const& p) {
  V sum(0.0, 0.0, 0.0);
  for (std::size_t k = 1; k + 1 < p.size; ++k)
    sum += rezu::cross(p.corner[k] - p.corner[0], p.corner[k + 1] - p.corner[0]);
  return sum;
}

bool withinPlane(Polygon const& p, V const& origin, V const& normal, double tol) {
  for (std::size_t k = 0; k < p.size; ++k)
    if (!(std::fabs((p.corner[k] - origin) * normal) <= tol)) return false;
  return true;
}

}  // namespace

SharedArea sharedArea(Polygon const& a, Polygon const& b, double tol) {
  V na = vectorArea(a), nb = vectorArea(b);
  if (!(na.length() > 0.0) || !(nb.length() > 0.0)) return {};
  na.normalize();
  nb.normalize();
  if (!withinPlane(b, a.corner[0], na, tol) || !withinPlane(a, b.corner[0], nb, tol)) return {};

  // Coordinates in the plane of a.
  V const& o = a.corner[0];
  V e1 = a.corner[1] - o;
  e1.normalize();
  V e2 = rezu::cross(na, e1);
  auto flat = [&](Polygon const& p) {
    std::array<P2, 4> q;
    for (std::size_t k = 0; k < p.size; ++k) {
      V d = p.corner[k] - o;
      q[k] = {d * e1, d * e2};
    }
    return q;
  };
  std::array<Triangle, 2> ta, tb;
  std::size_t numA = triangulate(flat(a), a.size, ta);
  std::size_t numB = triangulate(flat(b), b.size, tb);

  double area = 0.0, cx = 0.0, cy = 0.0;
  P2 lo{HUGE_VAL, HUGE_VAL}, hi{-HUGE_VAL, -HUGE_VAL};
  for (std::size_t i = 0; i < numA; ++i)
    for (std::size_t j = 0; j < numB; ++j) {
      Piece piece = clip(tb[j], ta[i]);
      if (piece.n == 0) continue;
      // Relative to its first corner, so that a piece that shrinks to a
      // point has an area that does too.
      P2 const& o2 = piece.p[0];
      for (std::size_t k = 0; k < piece.n; ++k) {
        P2 const& u = piece.p[k];
        P2 const& w = piece.p[(k + 1) % piece.n];
        double t = turn(o2, u, w);
        area += 0.5 * t;
        cx += (u.x + w.x - 2.0 * o2.x) * t / 6.0 + o2.x * 0.5 * t;
        cy += (u.y + w.y - 2.0 * o2.y) * t / 6.0 + o2.y * 0.5 * t;
        lo = {std::min(lo.x, u.x), std::min(lo.y, u.y)};
        hi = {std::max(hi.x, u.x), std::max(hi.y, u.y)};
      }
    }
  if (!(area > tol * std::hypot(hi.x - lo.x, hi.y - lo.y))) return {};
  return {area, o + (cx / area) * e1 + (cy / area) * e2};
}

// ---------------------------------------------------------------------------

namespace {
// Boxes per leaf of the tree.
constexpr std::size_t kLeafSize = 8;
}  // namespace

BoundsTree::BoundsTree(std::vector<Bounds> boxes) : boxes_(std::move(boxes)) {
  if (boxes_.empty()) return;
  order_.resize(boxes_.size());
  for (std::size_t k = 0; k < order_.size(); ++k) order_[k] = k;
  nodes_.reserve(2 * (boxes_.size() / kLeafSize + 1));
  nodes_.push_back(Node{});
  nodes_[0].count = boxes_.size();
  build(0);
}

void BoundsTree::build(std::size_t node) {
  std::size_t first = nodes_[node].first, count = nodes_[node].count;
  Bounds box = boxes_[order_[first]];
  for (std::size_t k = first; k < first + count; ++k) {
    Bounds const& b = boxes_[order_[k]];
    for (std::size_t c = 0; c < 3; ++c) {
      box.lo[c] = std::min(box.lo[c], b.lo[c]);
      box.hi[c] = std::max(box.hi[c], b.hi[c]);
    }
  }
  nodes_[node].box = box;
  if (count <= kLeafSize) return;
  // Split at the median centre along the longest side.
  V side = box.hi - box.lo;
  std::size_t axis = side.x >= side.y && side.x >= side.z ? 0 : side.y >= side.z ? 1 : 2;
  auto begin = order_.begin() + static_cast<std::ptrdiff_t>(first);
  std::size_t half = count / 2;
  std::nth_element(begin, begin + static_cast<std::ptrdiff_t>(half),
                   begin + static_cast<std::ptrdiff_t>(count), [&](std::size_t i, std::size_t j) {
                     return boxes_[i].lo[axis] + boxes_[i].hi[axis] <
                            boxes_[j].lo[axis] + boxes_[j].hi[axis];
                   });
  std::size_t left = nodes_.size();
  nodes_[node].child = left;
  nodes_.push_back(Node{});
  nodes_.push_back(Node{});
  nodes_[left].first = first;
  nodes_[left].count = half;
  nodes_[left + 1].first = first + half;
  nodes_[left + 1].count = count - half;
  build(left);
  build(left + 1);
}

}  // namespace mesh
