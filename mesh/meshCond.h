// One conductor's surface mesh and the box mesher shared by bars, rings and spirals.
#ifndef OMBRIX_MESH_MESHCOND_H
#define OMBRIX_MESH_MESHCOND_H

#include <tnt/tnt_vec.h>

#include <vector>

#include "inc/vector3D.h"
#include "mesh/meshSize.h"

namespace surf {
class CondInfo;
}

namespace mesh {

// Panel type codes (mesh-file words NC, C, LC, RC, B).
enum PanelType {
  NON_CONTACT = 0,
  CONTACT = 1,
  LEFT_CONTACT = 2,
  RIGHT_CONTACT = 3,
  BUFFER = 4
};

// Panel shape codes (mesh-file letters T and Q).
enum PanelShape { TRIANGLE = 0, QUADRILATERAL = 1 };

struct Panel {
  std::vector<int> nodeIndex;  // 3 or 4 conductor-local node indices
  int type = NON_CONTACT;      // a PanelType code
  int shape = QUADRILATERAL;   // a PanelShape code
};

class MeshCond {
 public:
  MeshCond() = default;
  virtual ~MeshCond() = default;
  MeshCond(MeshCond const&) = default;
  MeshCond& operator=(MeshCond const&) = default;

  // The counts meshCube gives a box of nx × ny × nz divisions (each at
  // least 1), with J = 2(nx + nz) nodes around a cross-section: J(ny + 1) +
  // 2(nx - 1)(nz - 1) nodes, J·ny ring panels (J·(ny - 4) more triangles
  // without quadOnly when ny >= 5, all non-contact) and 2·nx·nz end-face
  // panels (non-contact when grounded).
  static MeshSize countBox(std::int64_t nx, std::int64_t ny, std::int64_t nz, bool quadOnly,
                           bool grounded);

  // The mesher's settings and the box's frame: X along xEnd - origin, Z
  // along zEnd - origin, Y = Z x X, each of unit length.
  void setupBox(bool nonUniform, bool quadOnly, bool checkAspectRatio,
                rezu::vector3D<double> const& origin, rezu::vector3D<double> const& xEnd,
                rezu::vector3D<double> const& zEnd);
  // Box mesher: places nodes and panels in local coordinates.
  void meshCube(const surf::CondInfo* conductor);
  void findUniformNode();
  void findNonUniformNode();
  void findPanel(const surf::CondInfo* conductor);
  // n steps adding up to length, shrinking towards both ends.
  void findNonUniformStep(double length, int n, TNT::Vector<double>& step);
  void checkAspectRatio(const TNT::Vector<double>& widthStep,
                        const TNT::Vector<double>& thicknessStep, double lengthStep);
  void transferToGlobalCoord();
  // Smallest non-uniform step (width and thickness).
  double findBuferStepSize() const;

  int numNode_ = 0;
  int numNodeFromMeshFile_ = 0;
  int numPanel_ = 0;
  int numNonContactPanel_ = 0;
  std::vector<rezu::vector3D<double>> nodeList;
  std::vector<Panel> panelList_;
  TNT::Vector<double> widthStep_;
  TNT::Vector<double> thicknessStep_;
  double minUniformStep_ = 0.0;
  // Length of one unit of the box's y coordinate: 1 for a bar; for rings and
  // spirals, whose y is an angle, the mean radius (used by the step checks).
  double lengthStepScale_ = 1.0;
  bool nonUniform_ = false;
  bool quadOnly_ = true;
  bool doCheckAspectRatio_ = false;
  rezu::vector3D<double> origin_, unitX_, unitY_, unitZ_;
  double x1_ = 0.0, x2_ = 0.0;
  int nx_ = 0;
  double y1_ = 0.0, y2_ = 0.0;
  int ny_ = 0;
  double z1_ = 0.0, z2_ = 0.0;
  int nz_ = 0;
};

// The class of every conductor mesh read from a mesh file.
class MeshOtherShape : public MeshCond {
 public:
  MeshOtherShape() = default;
  ~MeshOtherShape() override = default;
};

}  // namespace mesh

#endif
