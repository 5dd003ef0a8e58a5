// Mesh of a rectangular spiral (conductor type 7): one closed surface of
// quadrilaterals over all segments and corners.
//
// Every piece is a tube of contours: a contour is the ring of 2(nw + nh)
// nodes around the w x t cross-section in a plane of constant local y, and
// consecutive contours are joined by a band of quadrilaterals. Segment i has
// S(i) = floor(nL l(i) / L0) steps of l(i)/S(i) along its length; a corner
// carries the tube across its block with nw contours, closes its far wall,
// and hands the next segment a first contour made of nodes it has already
// placed on its open face, so no node is repeated at a joint. The start face
// of segment 0 is the left contact, the end face of segment N-1 the right
// contact; the two bands next to each contact are buffers. The right-hand
// rule on every panel's corner order gives a normal into the conductor.
#ifndef OMBRIX_MESH_MESHRECTSPIRAL_H
#define OMBRIX_MESH_MESHRECTSPIRAL_H

#include <cstdint>
#include <vector>

#include "inc/vector3D.h"
#include "mesh/corner.h"
#include "mesh/lineSegment.h"
#include "mesh/meshCond.h"
#include "mesh/wirePath.h"

namespace surf {
class RectSpiral;
}

namespace mesh {

class MeshRectSpiral : public MeshCond {
 public:
  // Node numbers of one contour by side, each in the ring's running order:
  // bottom (z = -t/2, x rising), right (x = +w/2, z rising), top (z = +t/2,
  // x falling), left (x = -w/2, z falling); a side owns the corner node
  // where it starts.
  struct Map4OneContour {
    std::vector<std::uint64_t> bottom, right, top, left;
  };
  using Grid = std::vector<std::vector<std::uint64_t>>;  // [row j along x][column c along z]

  // Builds the whole mesh. Throws std::invalid_argument, naming the field
  // and its value, for a description that cannot give a closed surface.
  MeshRectSpiral(surf::RectSpiral const* rectSpiral, bool nonUniform, bool quadOnly,
                 bool checkAspectRatio);
  ~MeshRectSpiral() override = default;

  // Path, segments and corners.
  void setup();
  void setupWirePath();
  void setupLineSegmentList();
  void setupCornerList();
  static rezu::vector3D<double> local2GlobalCoordSys(rezu::vector3D<double> const& origin,
                                                     rezu::vector3D<double> const& X,
                                                     rezu::vector3D<double> const& Y,
                                                     rezu::vector3D<double> const& Z, double x,
                                                     double y, double z);

  // Counts and meshing.
  void initMesh();
  void calcNumNodePanelOnEachLineSeg(unsigned long i);
  void calcNumNodePanelOnEachCorner(unsigned long i);
  void genMesh();
  void meshLineSegment(unsigned long i);
  void findNodeOnLineSegment(unsigned long i);
  void findPanelOnLineSegment(unsigned long i);
  void meshCorner(unsigned long i);
  void findNodeOnCorner(unsigned long i);
  void findPanelOnCorner(unsigned long i);
  void getMap4StartContour();

  // The counts the constructor gives this description, walking the path one
  // segment at a time; false when the constructor would refuse it. The walk
  // stops once the counts pass surf::kMaxMeshPanels, and they are then a
  // lower bound (size.isLowerBound).
  static bool countMesh(surf::RectSpiral const* rectSpiral, MeshSize& size);

  // Writes the path as filaments to "qk.inp" for the QK inductance program.
  void genQKOutput() const;

  surf::RectSpiral const* rectSpiral_ = nullptr;  // not owned
  WirePath wirePath_;
  LineSegmentList lineSegList_;
  CornerList cornerList_;
  std::uint64_t nodeCounter_ = 0;
  std::vector<std::uint64_t> numStepOnSeg_;
  std::vector<std::uint64_t> numNodeOnSeg_;
  std::vector<std::uint64_t> numNodeOnCorner_;  // last entry stays 0
  std::vector<std::uint64_t> numPanelOnSeg_;
  std::vector<std::uint64_t> numPanelOnCorner_;  // last entry stays 0
  std::vector<Map4OneContour> contourMap_;
  Grid endGrid_;    // end cap of the last segment; far wall of every corner
  Grid startGrid_;  // start cap of the first segment
  Map4OneContour startContourMap_;  // the contour handed on to the next piece

 private:
  std::uint64_t numSegment() const { return lineSegList_.segments.size(); }
  static void checkDescription(surf::RectSpiral const& r);
  // The counts of a description that passes every check (std::invalid_argument
  // otherwise), walking the path until the counts pass stopAbove.
  static MeshSize countChecked(surf::RectSpiral const& r, std::uint64_t stopAbove);
  // Cross-section steps and the positions they give (see the .cc).
  void findCrossSectionSteps();
  // Contour maps and grids are resized in place from piece to piece.
  void resizeContour(Map4OneContour& m) const;
  void resizeContours(std::size_t count);
  void resizeGrid(Grid& grid);
  // Creates the nodes of m at local y, with numRight nodes on its right side.
  void placeContour(Map4OneContour& m, rezu::vector3D<double> const& origin,
                    rezu::vector3D<double> const& X, rezu::vector3D<double> const& Y,
                    rezu::vector3D<double> const& Z, double y, std::size_t numRight);
  void fillGrid(Grid& grid, Map4OneContour const& m, rezu::vector3D<double> const& origin,
                rezu::vector3D<double> const& X, rezu::vector3D<double> const& Y,
                rezu::vector3D<double> const& Z, double y);
  std::uint64_t newNode(rezu::vector3D<double> const& position);
  void addPanel(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d, int type);
  void addBand(Map4OneContour const& a, Map4OneContour const& b, bool withRight, int type);
  void checkCount(const char* function, const char* piece, unsigned long i, const char* what,
                  std::uint64_t created, std::uint64_t expected) const;

  // x of bottom node j (xRising_) and top node j (xFalling_), j = 0 .. nw;
  // z of right node j (zRising_) and left node j (zFalling_), j = 0 .. nh.
  std::vector<double> xRising_, xFalling_, zRising_, zFalling_;
  std::vector<double> cornerY_;  // y of corner contours 0 .. nw
};

}  // namespace mesh

#endif
