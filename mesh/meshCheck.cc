#include "mesh/meshCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "driver/condInfo.h"
#include "driver/service.h"
#include "driver/sizeLimit.h"
#include "driver/wire.h"
#include "mesh/mesh.h"
#include "mesh/panelContact.h"

namespace mesh {

namespace {

using V = rezu::vector3D<double>;
using surf::numberText;

// The rounding of corners that meet, as a part of the size of the pieces
// and of their distance from the origin: bars that overlap along some axis
// by no more do not overlap; faces or panels within it of one plane lie in
// it, and an overlap no wider is no shared area.
constexpr double kTouchTolerance = 1e-9;

// The parallelepiped of a bar: a corner and its three edges.
struct Box {
  V origin;
  V edge[3];
};

Box boxOf(surf::Wire const& w) { return {w.p0, {w.p1 - w.p0, w.p2 - w.p0, w.p3 - w.p0}}; }

// How far the two boxes overlap along the unit axis n (negative: apart);
// scale is the size the tolerance is taken of.
double overlapAlong(Box const& a, Box const& b, V const& n, double& scale) {
  auto centre = [&](Box const& x) {
    return (x.origin + 0.5 * (x.edge[0] + x.edge[1] + x.edge[2])) * n;
  };
  auto radius = [&](Box const& x) {
    return 0.5 * (std::fabs(x.edge[0] * n) + std::fabs(x.edge[1] * n) + std::fabs(x.edge[2] * n));
  };
  double ca = centre(a), cb = centre(b), r = radius(a) + radius(b);
  scale = r + std::fabs(ca) + std::fabs(cb);
  return r - std::fabs(ca - cb);
}

// The smallest overlap over the separating axes of two parallelepipeds
// (their face normals and the cross products of their edges); the volumes
// overlap when it is positive beyond the tolerance.
double overlapDepth(Box const& a, Box const& b, bool& overlap) {
  std::vector<V> axes;
  for (Box const* x : {&a, &b})
    for (int i = 0; i < 3; ++i) axes.push_back(rezu::cross(x->edge[i], x->edge[(i + 1) % 3]));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) axes.push_back(rezu::cross(a.edge[i], b.edge[j]));
  double depth = HUGE_VAL;
  overlap = true;
  for (V n : axes) {
    // Parallel edges give no axis of their own.
    if (!(n.length() > 0.0)) continue;
    n.normalize();
    double scale = 0.0;
    double d = overlapAlong(a, b, n, scale);
    depth = std::min(depth, d);
    if (!(d > kTouchTolerance * scale)) overlap = false;
  }
  return depth;
}

// The tolerance of touching for two pieces of sizes sa, sb whose centres lie
// ca, cb from the origin.
double touchTolerance(double sa, double sb, V const& ca, V const& cb) {
  return kTouchTolerance * (sa + sb + ca.length() + cb.length());
}

// Face f (0 to 5) of a bar: perpendicular to edge k = f / 2, through its
// corner p0 for even f and through p(k + 1) for odd f.
Polygon faceOf(Box const& b, int f) {
  int k = f / 2, i = (k + 1) % 3, j = (k + 2) % 3;
  V o = f % 2 == 0 ? b.origin : b.origin + b.edge[k];
  return {{o, o + b.edge[i], o + b.edge[i] + b.edge[j], o + b.edge[j]}, 4};
}

std::string faceName(int f) {
  static const char* const edge[3] = {"p1 - p0", "p2 - p0", "p3 - p0"};
  static const char* const corner[3] = {"p1", "p2", "p3"};
  int k = f / 2, i = (k + 1) % 3, j = (k + 2) % 3;
  return std::string("the face through ") + (f % 2 == 0 ? "p0" : corner[k]) + " spanned by " +
         edge[std::min(i, j)] + " and " + edge[std::max(i, j)];
}

std::string pointText(V const& p) {
  return "(" + numberText(p.x) + ", " + numberText(p.y) + ", " + numberText(p.z) + ")";
}

// A panel as the contact check takes it: its corners, its size (twice the
// largest distance of a corner from their mean) and that mean.
struct Piece {
  Polygon polygon;
  double size = 0.0;
  V centre;
};

Piece pieceOf(MeshCond const& c, Panel const& p) {
  Piece q;
  q.polygon.size = p.nodeIndex.size();
  V sum(0.0, 0.0, 0.0);
  for (std::size_t k = 0; k < q.polygon.size; ++k) {
    q.polygon.corner[k] = c.nodeList[static_cast<std::size_t>(p.nodeIndex[k])];
    sum += q.polygon.corner[k];
  }
  q.centre = sum / static_cast<double>(q.polygon.size);
  for (std::size_t k = 0; k < q.polygon.size; ++k)
    q.size = std::max(q.size, 2.0 * (q.polygon.corner[k] - q.centre).length());
  return q;
}

Bounds unionOf(std::vector<Bounds> const& boxes) {
  if (boxes.empty()) return Bounds{};
  Bounds u = boxes[0];
  for (Bounds const& b : boxes)
    for (std::size_t k = 0; k < 3; ++k) {
      u.lo[k] = std::min(u.lo[k], b.lo[k]);
      u.hi[k] = std::max(u.hi[k], b.hi[k]);
    }
  return u;
}

// The box around a panel, grown by its own part of the tolerance, so that
// the boxes of two panels meet when the panels come within the tolerance of
// the pair.
Bounds boundsOf(Piece const& q) {
  double grow = touchTolerance(q.size, 0.0, q.centre, V(0.0, 0.0, 0.0));
  Bounds b{q.polygon.corner[0], q.polygon.corner[0]};
  for (std::size_t k = 1; k < q.polygon.size; ++k)
    for (std::size_t c = 0; c < 3; ++c) {
      b.lo[c] = std::min(b.lo[c], q.polygon.corner[k][c]);
      b.hi[c] = std::max(b.hi[c], q.polygon.corner[k][c]);
    }
  for (std::size_t c = 0; c < 3; ++c) {
    b.lo[c] -= grow;
    b.hi[c] += grow;
  }
  return b;
}

const char* const kOneConductor =
    ". Conductors that share part of a face are galvanically one conductor, which is not "
    "modelled: merge them into one conductor, or leave a gap between them";

// Diagonal of the box around the nodes.
double diagonal(std::vector<V> const& nodes) {
  if (nodes.empty()) return 0.0;
  V lo = nodes[0], hi = nodes[0];
  for (V const& p : nodes)
    for (std::size_t k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  V d = hi - lo;
  return std::hypot(std::hypot(d.x, d.y), d.z);  // finite up to the largest double
}

// Part of the shortest panel edge within which two centroids coincide.
constexpr double kCoincideTolerance = 1e-6;

// The centroid of a panel relative to the point lo, summed in parts so that
// coordinates near the largest double do not overflow.
V centroidFrom(V const& lo, MeshCond const& c, Panel const& p) {
  double part = 1.0 / static_cast<double>(p.nodeIndex.size());
  V sum(0.0, 0.0, 0.0);
  for (int n : p.nodeIndex) sum = sum + (c.nodeList[static_cast<std::size_t>(n)] - lo) * part;
  return sum;
}

// The shortest panel edge of the mesh and the panel it belongs to.
struct Edge {
  double length = HUGE_VAL;
  std::size_t cond = 0, panel = 0;
};

Edge shortestEdge(Mesh const& m) {
  Edge shortest;
  for (std::size_t i = 0; i < m.meshCondList_.size(); ++i) {
    MeshCond const& c = *m.meshCondList_[i];
    for (std::size_t j = 0; j < c.panelList_.size(); ++j) {
      std::vector<int> const& corner = c.panelList_[j].nodeIndex;
      for (std::size_t k = 0; k < corner.size(); ++k) {
        double e = (c.nodeList[static_cast<std::size_t>(corner[k])] -
                    c.nodeList[static_cast<std::size_t>(corner[(k + 1) % corner.size()])])
                       .length();
        if (e < shortest.length) shortest = {e, i, j};
      }
    }
  }
  return shortest;
}

// A cell of a hash grid of cell size tol: the centroids within tol of a
// point lie in its cell or the 26 around it.
struct Cell {
  std::int64_t i, j, k;
  bool operator==(Cell const& o) const { return i == o.i && j == o.j && k == o.k; }
};
struct CellHash {
  std::size_t operator()(Cell const& c) const {
    auto u = [](std::int64_t v) { return static_cast<std::uint64_t>(v); };
    return static_cast<std::size_t>(u(c.i) * 73856093u ^ u(c.j) * 19349663u ^ u(c.k) * 83492791u);
  }
};

// The terminal currents of high frequencies take the field of every terminal
// panel and of its partner, both of which must be quadrilaterals; they give
// that estimate up, and the shapes do not matter, at the first terminal
// panel without a partner.
void checkTerminalPanels(Mesh const& m, std::size_t i, bool oneCurrent) {
  const char* where = "mesh::checkContacts";
  MeshCond const& c = *m.meshCondList_[i];
  const std::string rule = ": the terminal currents need every buffer panel with a corner on a "
                           "contact (a terminal panel), and the panel behind it, to be a "
                           "quadrilateral";
  for (std::size_t t = 0; t < c.panelList_.size(); ++t) {
    bool left = m.isTerminalPanel(i, t, LEFT_CONTACT);
    bool right = m.isTerminalPanel(i, t, RIGHT_CONTACT);
    if (!left && !right) continue;
    std::string terminal = "terminal panel " + std::to_string(t) + " of the " +
                           (left && right ? "left and right contacts"
                                          : left ? "left contact" : "right contact") +
                           " of conductor " + std::to_string(i);
    if (c.panelList_[t].shape != QUADRILATERAL)
      surf::errorMessage(where, "The " + terminal + " is a triangle" + rule);
    long n = m.terminalPartner(i, t, oneCurrent);
    if (n < 0) return;
    if (c.panelList_[static_cast<std::size_t>(n)].shape != QUADRILATERAL)
      surf::errorMessage(where, "Panel " + std::to_string(n) + " of conductor " +
                                    std::to_string(i) + ", behind the " + terminal +
                                    ", is a triangle" + rule);
  }
}

}  // namespace

void checkBarOverlap(const std::vector<surf::CondInfo*>& conductors) {
  for (std::size_t i = 0; i < conductors.size(); ++i) {
    auto a = dynamic_cast<surf::Wire const*>(conductors[i]);
    if (a == nullptr) continue;
    for (std::size_t j = i + 1; j < conductors.size(); ++j) {
      auto b = dynamic_cast<surf::Wire const*>(conductors[j]);
      if (b == nullptr) continue;
      Box const ba = boxOf(*a), bb = boxOf(*b);
      std::string const pair =
          "The bars of conductors " + std::to_string(i) + " and " + std::to_string(j);
      bool overlap = false;
      double depth = overlapDepth(ba, bb, overlap);
      if (overlap)
        surf::errorMessage("mesh::checkBarOverlap", pair + " overlap by " + numberText(depth) +
                                                        " length units: conductors may not "
                                                        "share volume");
      auto size = [](Box const& x) {
        return x.edge[0].length() + x.edge[1].length() + x.edge[2].length();
      };
      auto centre = [](Box const& x) {
        return x.origin + 0.5 * (x.edge[0] + x.edge[1] + x.edge[2]);
      };
      double tol = touchTolerance(size(ba), size(bb), centre(ba), centre(bb));
      // Faces that share area come within tol of each other along every axis.
      if (depth < -tol) continue;
      for (int fa = 0; fa < 6; ++fa)
        for (int fb = 0; fb < 6; ++fb) {
          SharedArea shared = sharedArea(faceOf(ba, fa), faceOf(bb, fb), tol);
          if (shared.area > 0.0)
            surf::errorMessage("mesh::checkBarOverlap",
                               pair + " touch: " + faceName(fa) + " of conductor " +
                                   std::to_string(i) + " and " + faceName(fb) + " of conductor " +
                                   std::to_string(j) + " share " + numberText(shared.area) +
                                   " square length units around " + pointText(shared.at) +
                                   kOneConductor);
        }
    }
  }
}

void checkConductorContact(Mesh const& m) {
  const std::size_t numCond = m.meshCondList_.size();
  std::vector<BoundsTree> panelTrees;
  std::vector<Bounds> condBounds;
  panelTrees.reserve(numCond);
  for (MeshCond const* c : m.meshCondList_) {
    std::vector<Bounds> boxes;
    boxes.reserve(c->panelList_.size());
    for (Panel const& p : c->panelList_) boxes.push_back(boundsOf(pieceOf(*c, p)));
    condBounds.push_back(unionOf(boxes));
    panelTrees.emplace_back(std::move(boxes));
  }
  BoundsTree condTree(condBounds);

  std::vector<std::size_t> condStack, panelStack;
  for (std::size_t i = 0; i < numCond; ++i) {
    MeshCond const& c = *m.meshCondList_[i];
    for (std::size_t j = 0; j < c.panelList_.size(); ++j) {
      Piece const p = pieceOf(c, c.panelList_[j]);
      Bounds const box = boundsOf(p);
      condTree.visit(box, condStack, [&](std::size_t other) {
        if (other <= i) return;
        MeshCond const& d = *m.meshCondList_[other];
        panelTrees[other].visit(box, panelStack, [&](std::size_t k) {
          Piece const q = pieceOf(d, d.panelList_[k]);
          SharedArea shared =
              sharedArea(p.polygon, q.polygon, touchTolerance(p.size, q.size, p.centre, q.centre));
          if (shared.area > 0.0)
            surf::errorMessage("mesh::checkConductorContact",
                               "Panel " + std::to_string(j) + " of conductor " +
                                   std::to_string(i) + " and panel " + std::to_string(k) +
                                   " of conductor " + std::to_string(other) + " share " +
                                   numberText(shared.area) + " square length units around " +
                                   pointText(shared.at) + ": the two conductors touch" +
                                   kOneConductor);
        });
      });
    }
  }
}

void checkExtent(Mesh const& m) {
  std::vector<V> all;
  double largestOwn = 0.0;
  std::size_t largeCond = 0;
  for (std::size_t i = 0; i < m.meshCondList_.size(); ++i) {
    MeshCond const& c = *m.meshCondList_[i];
    for (std::size_t k = 0; k < c.nodeList.size(); ++k) {
      V const& p = c.nodeList[k];
      if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)))
        surf::errorMessage("mesh::checkExtent",
                           "Node " + std::to_string(k) + " of conductor " + std::to_string(i) +
                               " does not lie at a finite point. Please check the coordinates "
                               "and radii.");
    }
    all.insert(all.end(), c.nodeList.begin(), c.nodeList.end());
    double own = diagonal(c.nodeList);
    // A non-finite extent is the largest of all.
    if (!(own <= largestOwn)) {
      largestOwn = own;
      largeCond = i;
    }
  }
  const char* where = "mesh::checkExtent";
  Edge const edge = shortestEdge(m);
  double const shortest = edge.length;
  std::string panel =
      "panel " + std::to_string(edge.panel) + " of conductor " + std::to_string(edge.cond);
  if (!(shortest > 0.0))
    surf::errorMessage(where, "An edge of " + panel + " has length 0: two of its corners lie at "
                                                      "one point");
  double extent = diagonal(all);
  std::string spans = "The structure spans " + numberText(extent) +
                      " length units (conductor " + std::to_string(largeCond) + " alone " +
                      numberText(largestOwn) + "), more than ";
  if (!(extent <= surf::kMaxExtentRatio * shortest) || !std::isfinite(extent))
    surf::errorMessage(where, spans + numberText(surf::kMaxExtentRatio) +
                                  " times its shortest panel edge (" + numberText(shortest) + ", " +
                                  panel + "). Please check the coordinates and radii.");
  if (!(extent <= surf::kMaxSpreadRatio * largestOwn))
    surf::errorMessage(where, spans + numberText(surf::kMaxSpreadRatio) +
                                  " times its largest conductor: conductors so far apart are "
                                  "not computed soundly. Please check the coordinates.");
}

void checkCoincidentPanels(Mesh const& m) {
  // Cells count from the lowest corner: the extent check bounds the
  // structure by kMaxExtentRatio edges, so the indices fit an int64_t.
  static_assert(surf::kMaxExtentRatio / kCoincideTolerance < 1e15);
  const double tol = kCoincideTolerance * shortestEdge(m).length;
  V lo(HUGE_VAL, HUGE_VAL, HUGE_VAL);
  for (MeshCond const* c : m.meshCondList_)
    for (V const& p : c->nodeList)
      for (std::size_t k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]);
  struct Seen {
    std::size_t cond, panel;
    V at;
  };
  std::unordered_map<Cell, std::vector<Seen>, CellHash> cells;
  for (std::size_t i = 0; i < m.meshCondList_.size(); ++i) {
    MeshCond const& c = *m.meshCondList_[i];
    for (std::size_t j = 0; j < c.panelList_.size(); ++j) {
      if (!m.isNonContact(i, j)) continue;
      V at = centroidFrom(lo, c, c.panelList_[j]);
      Cell home{static_cast<std::int64_t>(std::floor(at.x / tol)),
                static_cast<std::int64_t>(std::floor(at.y / tol)),
                static_cast<std::int64_t>(std::floor(at.z / tol))};
      for (std::int64_t di = -1; di <= 1; ++di)
        for (std::int64_t dj = -1; dj <= 1; ++dj)
          for (std::int64_t dk = -1; dk <= 1; ++dk) {
            auto found = cells.find({home.i + di, home.j + dj, home.k + dk});
            if (found == cells.end()) continue;
            for (Seen const& s : found->second)
              if ((s.at - at).length() < tol)
                surf::errorMessage(
                    "mesh::checkCoincidentPanels",
                    "Panel " + std::to_string(s.panel) + " of conductor " +
                        std::to_string(s.cond) + " and panel " + std::to_string(j) +
                        " of conductor " + std::to_string(i) +
                        " lie at one place: two panels must not coincide (a panel repeated "
                        "in a mesh file, or panels lying through one another)");
          }
      cells[home].push_back({i, j, at});
    }
  }
}

void checkContacts(Mesh const& m, const std::vector<surf::CondInfo*>& conductors,
                   surf::SimulationType simuType) {
  const char* where = "mesh::checkContacts";
  std::size_t offset = 0;
  for (std::size_t i = 0; i < m.meshCondList_.size(); ++i) {
    MeshCond const& c = *m.meshCondList_[i];
    std::size_t first = offset;
    offset += c.nodeList.size();
    bool between = false;
    for (std::size_t j = 0; j < c.panelList_.size() && !between; ++j)
      between = m.isNonContact(i, j);
    if (!between)
      surf::errorMessage(where, "Conductor " + std::to_string(i) +
                                    " of the mesh file has contact panels only: a conductor "
                                    "needs panels other than contacts (NC or B) on its surface");
    if (conductors[i]->isGrounded()) continue;
    for (PanelType side : {LEFT_CONTACT, RIGHT_CONTACT}) {
      std::string name =
          std::string(side == LEFT_CONTACT ? "left contact (LC" : "right contact (RC") +
          " panels) of conductor " + std::to_string(i);
      std::string rule = ": a conductor that is not grounded needs a left and a right contact, "
                         "each of quadrilateral panels whose outline has four corners";
      int panels = 0;
      for (std::size_t j = 0; j < c.panelList_.size(); ++j) {
        if (c.panelList_[j].type != side) continue;
        ++panels;
        if (c.panelList_[j].shape != QUADRILATERAL)
          surf::errorMessage(where, "Panel " + std::to_string(j) + " of the " + name +
                                        " is a triangle" + rule);
      }
      if (panels == 0) surf::errorMessage(where, "The mesh file gives no " + name + rule);
      // Corner vertices as the terminal currents find them.
      int corners = 0;
      for (std::size_t n = first; n < offset; ++n) {
        Vertex const& v = m.vertexList_[n];
        if (v.isCornerOf(side)) ++corners;
      }
      if (corners < 4)
        surf::errorMessage(where, "The " + name + " has " + std::to_string(corners) +
                                      " corner vertices (nodes on exactly three panels)" + rule);
    }
    checkTerminalPanels(m, i, m.terminalsCarryOneCurrent(i, simuType));
  }
}

}  // namespace mesh
