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

namespace mesh {

namespace {

using V = rezu::vector3D<double>;
using surf::numberText;

// Two bars count as touching, not overlapping, while they overlap along some
// axis by no more than this part of their size and distance from the origin
// (rounding of corners that meet).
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

}  // namespace

void checkBarOverlap(const std::vector<surf::CondInfo*>& conductors) {
  for (std::size_t i = 0; i < conductors.size(); ++i) {
    auto a = dynamic_cast<surf::Wire const*>(conductors[i]);
    if (a == nullptr) continue;
    for (std::size_t j = i + 1; j < conductors.size(); ++j) {
      auto b = dynamic_cast<surf::Wire const*>(conductors[j]);
      if (b == nullptr) continue;
      bool overlap = false;
      double depth = overlapDepth(boxOf(*a), boxOf(*b), overlap);
      if (overlap)
        surf::errorMessage("mesh::checkBarOverlap",
                           "The bars of conductors " + std::to_string(i) + " and " +
                               std::to_string(j) + " overlap by " + numberText(depth) +
                               " length units: conductors may touch but not share volume");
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
  // structure by 1e7 edges, so the indices stay below 1e13.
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
                        " lie at one place: conductors may touch, but two panels must not "
                        "coincide (bars sharing a face meshed alike, or a repeated panel)");
          }
      cells[home].push_back({i, j, at});
    }
  }
}

void checkContacts(Mesh const& m, const std::vector<surf::CondInfo*>& conductors) {
  const char* where = "mesh::readMeshFile()";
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
    for (int side : {LEFT_CONTACT, RIGHT_CONTACT}) {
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
  }
}

}  // namespace mesh
