/*
 * Builds the closed surface mesh of a box cut into nx_ by ny_ by nz_ divisions, with y running
 * along the conductor. setupBox stores the options and the frame; meshCube, which needs the limits
 * x1_ to z2_ and the divisions already set, places the nodes, uniformly or graded, and then the
 * panels. The node and panel steps share only a numbering: the contours of all cross-sections
 * first, then the inner points of the two end faces. Everything is in local coordinates until
 * transferToGlobalCoord moves the nodes. countBox gives the totals without building anything.
 */
#include "mesh/meshCond.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <iostream>

#include "driver/condInfo.h"
#include "driver/service.h"
#include "driver/sizeLimit.h"

namespace mesh {

namespace {

// Growth weights of the non-uniform steps, from the ends towards the middle.
constexpr double kStepWeight[] = {1.0, 1.3, 1.6900000000000002, 3.3800000000000003, 10.14};
// Counted from the array, so a longer weight table needs no other edit; findNonUniformStep clamps
// its index to the last entry.
constexpr int kNumStepWeight = sizeof(kStepWeight) / sizeof(kStepWeight[0]);

constexpr double kHugeDouble = 1.7976931348623157e308;
// The smallest positive normal double, a start for running maxima of positive steps.
constexpr double kTinyDouble = 2.2250738585072014e-308;

}  // namespace

MeshSize MeshCond::countBox(std::int64_t nx, std::int64_t ny, std::int64_t nz, bool quadOnly,
                            bool grounded) {
  using surf::addCount;
  using surf::mulCount;
  // A division count of 0 would make n - 1 negative and wrap here to a huge unsigned value, hence
  // the lower limit of 1.
  auto u = [](std::int64_t n) { return static_cast<std::uint64_t>(n); };
  std::uint64_t J = mulCount(2, addCount(u(nx), u(nz)));
  std::uint64_t endFace = mulCount(u(nx), u(nz));
  std::uint64_t ring = mulCount(J, u(ny));
  // Only the ny - 4 rows between the buffer rows are split in two. For nx = 2, ny = 5, nz = 1: J =
  // 6, so 30 quadrilaterals grow by 6 to 36, and with 4 end panels the total is 40.
  if (!quadOnly && ny >= 5) ring = addCount(ring, mulCount(J, u(ny - 4)));
  MeshSize s;
  s.numNode = addCount(mulCount(J, addCount(u(ny), 1)),
                       mulCount(2, mulCount(u(nx - 1), u(nz - 1))));
  s.numPanel = addCount(ring, mulCount(2, endFace));
  s.numNonContactPanel = grounded ? s.numPanel : ring;
  return s;
}

void MeshCond::meshCube(const surf::CondInfo* conductor) {
  if (nx_ < 1 || ny_ < 1 || nz_ < 1)
    surf::errorMessage("MeshCond::meshCube",
                       "Number of divisions of a conductor must be at least 1");
  // Node and panel counts must fit the int indices of the mesh.
  long long ringSize = 2LL * (nx_ + nz_);
  long long nodes = ringSize * (ny_ + 1LL) + 2LL * (nx_ - 1LL) * (nz_ - 1LL);
  // Takes every ring quadrilateral as two triangles, so it bounds what findPanel makes from above
  // rather than matching it.
  long long panels = ringSize * ny_ * 2LL + 2LL * nx_ * nz_;
  if (nodes > INT_MAX || panels > INT_MAX)
    surf::errorMessage("MeshCond::meshCube", "Too many divisions: the mesh is too large");

  // findPanel only increments this counter and never clears it, so a second meshing would add to
  // the first without this line.
  numNonContactPanel_ = 0;
  int J = 2 * (nx_ + nz_);
  int R = J * (ny_ + 1);
  int F = (nx_ - 1) * (nz_ - 1);
  // The R contour nodes come first, then F inner nodes of the face at y2_, then F of the face at
  // y1_; findPanel relies on this order.
  numNode_ = R + 2 * F;
  if (nonUniform_)
    findNonUniformNode();
  else
    findUniformNode();
  findPanel(conductor);
}

void MeshCond::findUniformNode() {
  nodeList.assign(numNode_, rezu::vector3D<double>());
  double dx = (x2_ - x1_) / nx_;
  double dy = (y2_ - y1_) / ny_;
  double dz = (z2_ - z1_) / nz_;
  // dy is an angle on rings and spirals: the length step is the arc it spans
  // at the mean radius (lengthStepScale_ is 1 on bars).
  minUniformStep_ = std::min(std::min(dz, dy * lengthStepScale_), dx);

  int J = 2 * (nx_ + nz_);
  int R = J * (ny_ + 1);
  int F = (nx_ - 1) * (nz_ - 1);
  for (int i = 0; i <= ny_; ++i) {
    double y = y1_ + i * dy;
    // Each side stores its first corner and leaves its last to the next side, so no corner is
    // stored twice. With nx_ = 2 and nz_ = 1 the offsets are 0 and 1 at z1_, 2 at x2_, 3 and 4 at
    // z2_, and 5 at x1_.
    int base = i * J;
    for (int j = 0; j < nx_; ++j)
      nodeList[base + j] = rezu::vector3D<double>(x1_ + j * dx, y, z1_);
    for (int j = 0; j < nz_; ++j)
      nodeList[base + nx_ + j] = rezu::vector3D<double>(x2_, y, z1_ + j * dz);
    for (int j = 0; j < nx_; ++j)
      nodeList[base + nx_ + nz_ + j] = rezu::vector3D<double>(x2_ - j * dx, y, z2_);
    for (int j = 0; j < nz_; ++j)
      nodeList[base + 2 * nx_ + nz_ + j] = rezu::vector3D<double>(x1_, y, z2_ - j * dz);
  }
  for (int iz = 1; iz < nz_; ++iz)
    for (int ix = 1; ix < nx_; ++ix) {
      // Inner points count from 0 with x running fastest, the same formula as in the grid lambda
      // of findPanel; change both together.
      int k = (iz - 1) * (nx_ - 1) + (ix - 1);
      nodeList[R + k] = rezu::vector3D<double>(x1_ + ix * dx, y2_, z1_ + iz * dz);
      nodeList[R + F + k] = rezu::vector3D<double>(x1_ + ix * dx, y1_, z1_ + iz * dz);
    }
  assert(nodeList.size() == static_cast<std::size_t>(numNode_));
}

void MeshCond::findNonUniformNode() {
  nodeList.assign(numNode_, rezu::vector3D<double>());
  findNonUniformStep(x2_ - x1_, nx_, widthStep_);
  findNonUniformStep(z2_ - z1_, nz_, thicknessStep_);
  double dy = (y2_ - y1_) / ny_;
  // Needs the two step lists just filled, and runs before any node is placed.
  if (doCheckAspectRatio_) checkAspectRatio(widthStep_, thicknessStep_, dy * lengthStepScale_);

  // Positions across the width and the thickness, one step added at a time.
  std::vector<double> X(nx_ + 1), Xr(nx_ + 1), Z(nz_ + 1), Zr(nz_ + 1);
  X[0] = x1_;
  Xr[0] = x2_;
  for (int j = 1; j <= nx_; ++j) {
    X[j] = X[j - 1] + widthStep_[j - 1];
    Xr[j] = Xr[j - 1] - widthStep_[j - 1];
  }
  Z[0] = z1_;
  Zr[0] = z2_;
  for (int j = 1; j <= nz_; ++j) {
    Z[j] = Z[j - 1] + thicknessStep_[j - 1];
    Zr[j] = Zr[j - 1] - thicknessStep_[j - 1];
  }

  int J = 2 * (nx_ + nz_);
  int R = J * (ny_ + 1);
  int F = (nx_ - 1) * (nz_ - 1);
  double y = y1_;
  for (int i = 0; i <= ny_; ++i) {
    if (i > 0) y += dy;
    int base = i * J;
    for (int j = 0; j < nx_; ++j) nodeList[base + j] = rezu::vector3D<double>(X[j], y, z1_);
    for (int j = 0; j < nz_; ++j)
      nodeList[base + nx_ + j] = rezu::vector3D<double>(x2_, y, Z[j]);
    for (int j = 0; j < nx_; ++j)
      nodeList[base + nx_ + nz_ + j] = rezu::vector3D<double>(Xr[j], y, z2_);
    for (int j = 0; j < nz_; ++j)
      nodeList[base + 2 * nx_ + nz_ + j] = rezu::vector3D<double>(x1_, y, Zr[j]);
  }
  for (int iz = 1; iz < nz_; ++iz)
    for (int ix = 1; ix < nx_; ++ix) {
      int k = (iz - 1) * (nx_ - 1) + (ix - 1);
      nodeList[R + k] = rezu::vector3D<double>(X[ix], y2_, Z[iz]);
      nodeList[R + F + k] = rezu::vector3D<double>(X[ix], y1_, Z[iz]);
    }
  assert(nodeList.size() == static_cast<std::size_t>(numNode_));
}

void MeshCond::findNonUniformStep(double length, int n, TNT::Vector<double>& step) {
  std::vector<double> w(n);
  for (int i = 0; i < n; ++i) {
    // Distance in steps from the nearer end, which makes the weights symmetric: n = 5 gives 1,
    // 1.3, 1.69, 1.3, 1. Steps further in than the fifth from either end keep the last weight.
    int k = std::min(i, n - 1 - i);
    w[i] = kStepWeight[std::min(k, kNumStepWeight - 1)];
  }
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += w[i];
  step.newsize(n);
  // Scaling by length / sum makes the steps add up to length: for n = 4 the weights sum to 4.6, so
  // a length of 9.2 gives 2, 2.6, 2.6, 2.
  for (int i = 0; i < n; ++i) step[i] = w[i] * (length / sum);
}

void MeshCond::setupBox(bool nonUniform, bool quadOnly, bool checkAspectRatio,
                        rezu::vector3D<double> const& origin, rezu::vector3D<double> const& xEnd,
                        rezu::vector3D<double> const& zEnd) {
  nonUniform_ = nonUniform;
  quadOnly_ = quadOnly;
  doCheckAspectRatio_ = checkAspectRatio;
  origin_ = origin;
  unitX_ = (xEnd - origin).normalize();
  unitZ_ = (zEnd - origin).normalize();
  // Z x X in this order makes the frame right-handed, which fixes the side the panel normals point
  // to.
  unitY_ = rezu::cross(unitZ_, unitX_).normalize();
}

void MeshCond::checkAspectRatio(const TNT::Vector<double>& widthStep,
                                const TNT::Vector<double>& thicknessStep,
                                double lengthStep) {
  double minW = kHugeDouble, maxW = kTinyDouble;
  for (int i = 0; i < widthStep.dim(); ++i) {
    minW = std::min(minW, widthStep[i]);
    maxW = std::max(maxW, widthStep[i]);
  }
  double minT = kHugeDouble, maxT = kTinyDouble;
  for (int i = 0; i < thicknessStep.dim(); ++i) {
    minT = std::min(minT, thicknessStep[i]);
    maxT = std::max(maxT, thicknessStep[i]);
  }

  // A ratio at or above its limit is reported; too small a step is only a
  // warning for quadrilateral-only meshes.
  auto check = [](double ratio, double limit, bool fatal, const char* what) {
    if (!(ratio >= limit)) return;
    std::cout << std::endl << "\t Aspect ratio := " << ratio << std::endl;
    if (fatal) surf::errorMessage("MeshCond::checkAspectRatio", what);
    surf::warningMessage("MeshCond::checkAspectRatio", what);
  };
  // A length step of 10 against a width step of 1 gives exactly 10 and is already reported.
  check(lengthStep / minW, 10.0, !quadOnly_, "minimum step along width is too small");
  check(lengthStep / minT, 10.0, !quadOnly_, "minimum step along thickness is too small");
  check(maxW / lengthStep, 2.0, true, "maximum step along width is too big");
  check(maxT / lengthStep, 2.0, true, "maximum step along thickness is too big");
}

void MeshCond::findPanel(const surf::CondInfo* conductor) {
  const int J = 2 * (nx_ + nz_);
  const int R = J * (ny_ + 1);
  const int F = (nx_ - 1) * (nz_ - 1);
  const bool grounded = conductor != nullptr && conductor->condType == surf::GROUNDED_COND;

  // Must predict exactly what the loops below add; the assert at the end compares the two.
  numPanel_ = J * ny_ + 2 * nx_ * nz_;
  if (!quadOnly_ && ny_ >= 5) numPanel_ += J * (ny_ - 4);
  panelList_.clear();
  panelList_.reserve(numPanel_);

  auto add = [this](std::initializer_list<int> corners, int type) {
    Panel p;
    p.nodeIndex.assign(corners);
    p.type = type;
    p.shape = corners.size() == 3 ? TRIANGLE : QUADRILATERAL;
    panelList_.push_back(std::move(p));
    // Buffer panels count as non-contact here, so this total covers both types.
    if (type == NON_CONTACT || type == BUFFER) ++numNonContactPanel_;
  };

  // Rings of panels between neighbouring cross-sections.
  for (int i = 0; i < ny_; ++i) {
    // The two rows at either end stay quadrilateral buffers even in a triangle mesh. With ny_ = 5
    // only row 2 is in the middle; with ny_ = 4 none is.
    bool middle = i >= 2 && i <= ny_ - 3;
    for (int p = 0; p < J; ++p) {
      int a = i * J + p;
      // The modulo closes the ring: the last panel of a row joins node J - 1 to node 0.
      int b = i * J + (p + 1) % J;
      int c = b + J;
      int d = a + J;
      if (!middle) {
        add({a, b, c, d}, BUFFER);
      } else if (quadOnly_) {
        add({a, b, c, d}, NON_CONTACT);
      } else {
        add({a, b, c}, NON_CONTACT);
        add({a, c, d}, NON_CONTACT);
      }
    }
  }

  // Grid point (ix, iz) of an end face with ring offset o and inner base b.
  auto grid = [this, J](int o, int b, int ix, int iz) {
    // The order of the tests matters: for iz = 0 the ix = 0 formula would give o + J, outside this
    // contour. With nx_ = nz_ = 2, point (0, 1) is o + 7, the last node of the x1_ side.
    if (iz == 0) return o + ix;
    if (ix == nx_) return o + nx_ + iz;
    if (iz == nz_) return o + 2 * nx_ + nz_ - ix;
    if (ix == 0) return o + J - iz;
    return b + (iz - 1) * (nx_ - 1) + (ix - 1);
  };

  const int rightType = grounded ? NON_CONTACT : RIGHT_CONTACT;
  const int leftType = grounded ? NON_CONTACT : LEFT_CONTACT;
  const int oRight = ny_ * J, bRight = R;
  for (int iz = 0; iz < nz_; ++iz)
    for (int ix = 0; ix < nx_; ++ix)
      add({grid(oRight, bRight, ix, iz), grid(oRight, bRight, ix + 1, iz),
           grid(oRight, bRight, ix + 1, iz + 1), grid(oRight, bRight, ix, iz + 1)},
          rightType);
  const int oLeft = 0, bLeft = R + F;
  // Corners run opposite to the other end face, so that by the right-hand rule the normals of both
  // faces, like those of the rings, point into the box.
  for (int iz = 0; iz < nz_; ++iz)
    for (int ix = 0; ix < nx_; ++ix)
      add({grid(oLeft, bLeft, ix, iz + 1), grid(oLeft, bLeft, ix + 1, iz + 1),
           grid(oLeft, bLeft, ix + 1, iz), grid(oLeft, bLeft, ix, iz)},
          leftType);
  assert(panelList_.size() == static_cast<std::size_t>(numPanel_));
}

void MeshCond::transferToGlobalCoord() {
  // Overwrites the local positions, so it may run only once per meshing, after setupBox and
  // meshCube.
  for (auto& p : nodeList) p = origin_ + p.x * unitX_ + p.y * unitY_ + p.z * unitZ_;
}

double MeshCond::findBuferStepSize() const {
  // Stays the result when both step lists are empty, as findUniformNode leaves them.
  double m = kHugeDouble;
  for (int i = 0; i < widthStep_.dim(); ++i) m = std::min(m, widthStep_[i]);
  for (int i = 0; i < thicknessStep_.dim(); ++i) m = std::min(m, thicknessStep_[i]);
  return m;
}

}  // namespace mesh
