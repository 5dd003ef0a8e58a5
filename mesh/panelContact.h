// Where the surfaces of two conductors lie on one another.
//
// Two flat polygons a and b (three or four corners listed around each) touch
// when every corner of each lies within tol of the other's plane and their
// overlap in that plane is wider than tol: its area A exceeds tol * D, D the
// diagonal of the box around it. Polygons that meet only along an edge or at
// a point share no area.
#ifndef OMBRIX_MESH_PANELCONTACT_H
#define OMBRIX_MESH_PANELCONTACT_H

#include <array>
#include <cstddef>
#include <vector>

#include "inc/vector3D.h"

namespace mesh {

// Corners of a flat panel or face, in order around it.
struct Polygon {
  std::array<rezu::vector3D<double>, 4> corner;
  std::size_t size = 0;
};

struct SharedArea {
  double area = 0.0;            // 0 when the polygons do not touch
  rezu::vector3D<double> at;    // the centroid of the overlap
};

SharedArea sharedArea(Polygon const& a, Polygon const& b, double tol);

// An axis-aligned box.
struct Bounds {
  rezu::vector3D<double> lo, hi;

  bool meets(Bounds const& o) const {
    return lo.x <= o.hi.x && o.lo.x <= hi.x && lo.y <= o.hi.y && o.lo.y <= hi.y &&
           lo.z <= o.hi.z && o.lo.z <= hi.z;
  }
};

// Boxes in a tree of median splits: visit calls fn(i) for every box i that
// meets the query, in O(log n) plus the number of such boxes.
class BoundsTree {
 public:
  explicit BoundsTree(std::vector<Bounds> boxes);

  template <class Fn>
  void visit(Bounds const& query, std::vector<std::size_t>& stack, Fn fn) const {
    if (nodes_.empty()) return;
    stack.assign(1, 0);
    while (!stack.empty()) {
      Node const& node = nodes_[stack.back()];
      stack.pop_back();
      if (!node.box.meets(query)) continue;
      if (node.child == 0) {
        for (std::size_t k = node.first; k < node.first + node.count; ++k)
          if (boxes_[order_[k]].meets(query)) fn(order_[k]);
      } else {
        stack.push_back(node.child);
        stack.push_back(node.child + 1);
      }
    }
  }

 private:
  struct Node {
    Bounds box;
    std::size_t first = 0, count = 0;
    std::size_t child = 0;  // the left child; the right one follows it; 0 for a leaf
  };
  void build(std::size_t node);

  std::vector<Bounds> boxes_;
  std::vector<std::size_t> order_;
  std::vector<Node> nodes_;
};

}  // namespace mesh

#endif
