/*
 * Chooses the step and the point counts of a uniform grid that covers the source and evaluation
 * elements plus a margin for the stencils. setupGridSize derives step, origin and coordinates from
 * the current counts, and checkGridSize then judges the result. Doubling the count of the limiting
 * axis or raising the smallest step changes the input of the next setupGridSize, which has to run
 * before the step follows. Step and counts can be saved and restored around a trial.
 */
#include "inc/grid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "inc/constants.h"
#include "inc/gridElement.h"
#include "inc/stencil.h"

namespace rezu {

namespace {
const double kSphereVolumeFactor = 4.1887902047863905;  // 4 pi / 3
const double kFineLimitMargin = 1e-9;

// These widen the bounds outwards by a relative epsilon; a bound of exactly 0 stays 0.
double lowered(double v) { return v - std::fabs(v) * kMachineEpsilon; }
double raised(double v) { return v + std::fabs(v) * kMachineEpsilon; }
}  // namespace

Grid::Grid()
    : source_(nullptr),
      evaluation_(nullptr),
      projection_(nullptr),
      interpolation_(nullptr),
      direct_(nullptr),
      stepThreshold_(DBL_MAX),
      nx_(kInitialNumPoint),
      ny_(kInitialNumPoint),
      nz_(kInitialNumPoint),
      dx_(0.0),
      dy_(0.0),
      dz_(0.0),
      h_(0.0),
      savedStep_(0.0),
      minStep_(0.0),
      savedMinStep_(0.0),
      x0_(0.0),
      x1_(0.0),
      y0_(0.0),
      y1_(0.0),
      z0_(0.0),
      z1_(0.0),
      xmin_(0.0),
      xmax_(0.0),
      ymin_(0.0),
      ymax_(0.0),
      zmin_(0.0),
      zmax_(0.0),
      margin_(0.0),
      savedNx_(kInitialNumPoint),
      savedNy_(kInitialNumPoint),
      savedNz_(kInitialNumPoint),
      avgSize_(0.0),
      minSize_(0.0),
      maxSize_(0.0),
      doublingAxis_(0),
      previousVolume_(DBL_MAX),
      currentVolume_(DBL_MAX) {}

Grid::Grid(GridElement* source, GridElement* evaluation, Stencil* projection,
           Stencil* interpolation, Stencil* direct, double stepThreshold)
    : Grid() {
  rebind(source, evaluation, projection, interpolation, direct);
  stepThreshold_ = stepThreshold;
  avgSize_ = (source->averageSize() + evaluation->averageSize()) / 2.0;
  minSize_ = std::min(source->minSize(), evaluation->minSize());
  maxSize_ = std::max(source->maxSize(), evaluation->maxSize());
  xmin_ = lowered(std::min(source->xmin(), evaluation->xmin()));
  ymin_ = lowered(std::min(source->ymin(), evaluation->ymin()));
  zmin_ = lowered(std::min(source->zmin(), evaluation->zmin()));
  xmax_ = raised(std::max(source->xmax(), evaluation->xmax()));
  ymax_ = raised(std::max(source->ymax(), evaluation->ymax()));
  zmax_ = raised(std::max(source->zmax(), evaluation->zmax()));
  margin_ = std::max(projection->order(), interpolation->order()) - 0.5;
}

void Grid::setupGridSize() {
  // Keeps the divisors below positive: a margin of 1.5 gives m = 4, so each count must exceed 4.
  std::size_t const m = static_cast<std::size_t>(std::ceil(2.0 * margin_)) + 1;
  while (nx_ <= m) nx_ *= 2;
  while (ny_ <= m) ny_ *= 2;
  while (nz_ <= m) nz_ *= 2;
  double const b = margin_;
  // The margin takes b steps at either end: extent 2, 4 points and b = 0.5 give 2 / (4 - 1 - 1) =
  // 1, with points at -0.5, 0.5, 1.5 and 2.5 for a domain from 0 to 2.
  double const sx = (xmax_ - xmin_) / (static_cast<double>(nx_) - 2.0 * b - 1.0);
  double const sy = (ymax_ - ymin_) / (static_cast<double>(ny_) - 2.0 * b - 1.0);
  double const sz = (zmax_ - zmin_) / (static_cast<double>(nz_) - 2.0 * b - 1.0);
  h_ = std::max(sx, std::max(sy, sz));
  // Must precede the clamp to minStep_, after which h_ may equal none of the three and the choice
  // would fall to z.
  doublingAxis_ = h_ == sx ? 0 : (h_ == sy ? 1 : 2);
  h_ = std::max(h_, minStep_);
  dx_ = dy_ = dz_ = h_;
  x0_ = xmin_ - b * h_;
  y0_ = ymin_ - b * h_;
  z0_ = zmin_ - b * h_;
  // Measured from the domain minimum, not the origin: they only feed the
  // volume test of checkGridSize.
  x1_ = xmin_ + static_cast<double>(nx_ - 1) * h_;
  y1_ = ymin_ + static_cast<double>(ny_ - 1) * h_;
  z1_ = zmin_ + static_cast<double>(nz_ - 1) * h_;
  x_.resize(nx_);
  y_.resize(ny_);
  z_.resize(nz_);
  for (std::size_t i = 0; i < nx_; ++i) x_[i] = static_cast<double>(i) * dx_ + x0_;
  for (std::size_t j = 0; j < ny_; ++j) y_[j] = static_cast<double>(j) * dy_ + y0_;
  for (std::size_t k = 0; k < nz_; ++k) z_[k] = static_cast<double>(k) * dz_ + z0_;
}

int Grid::checkGridSize() {
  if (isCrowded()) return SIZE_TOO_COARSE;

  // Overwrites the history, so the check belongs once to each trial grid. A crowded grid returned
  // above without recording its volume; one whose volume grew since the last record counts as too
  // coarse.
  previousVolume_ = currentVolume_;
  currentVolume_ = (x1_ - x0_) * (y1_ - y0_) * (z1_ - z0_);
  if (currentVolume_ > previousVolume_) return SIZE_TOO_COARSE;

  if (isTooCoarseForAccuracy()) return SIZE_TOO_COARSE;
  if (isTooFine()) return SIZE_TOO_FINE;
  if (h_ > stepThreshold_) return SIZE_TOO_COARSE;
  return SIZE_ACCEPTABLE;
}

bool Grid::isCrowded() const {
  return std::max(source_->maxNumElementMappedToOneGrid(),
                  evaluation_->maxNumElementMappedToOneGrid()) > maxElementPerGridPoint;
}

bool Grid::isTooCoarseForAccuracy() const {
  int const p = std::min(projection_->order(), interpolation_->order());
  // The interpolation error could exceed the discretization error.
  return h_ > maxSize_ * 2.0 * p;
}

bool Grid::isAccurate() const {
  return !isTooCoarseForAccuracy() && !isTooFine() && h_ <= stepThreshold_;
}

bool Grid::isTooFine() const {
  int const p = std::min(projection_->order(), interpolation_->order());
  // Extrapolation could be used for large elements.
  if (avgSize_ > (p + 1) * h_) return true;
  // Half a sphere of radius three average sizes against the direct
  // stencil's volume.
  double const r = 3.0 * avgSize_;
  // With an average size of 1 and 27 stencil points this tests 56.5 > 27 * h^3, too fine for steps
  // below about 1.28.
  return 0.5 * kSphereVolumeFactor * r * r * r > direct_->numPoint() * dx_ * dy_ * dz_;
}

// Solves both tests of isTooFine for the step and keeps the larger limit.
void Grid::raiseStepToFineLimit() {
  int const p = std::min(projection_->order(), interpolation_->order());
  double const r = 3.0 * avgSize_;
  double const sphere =
      r * std::cbrt(0.5 * kSphereVolumeFactor / static_cast<double>(direct_->numPoint()));
  // A hair above both limits, so that rounding cannot leave it too fine.
  minStep_ = std::max(avgSize_ / (p + 1), sphere) * (1.0 + kFineLimitMargin);
}

// Swaps the pointers only; bounds, element sizes and margin_ stay as they were.
void Grid::rebind(GridElement* source, GridElement* evaluation, Stencil* projection,
                  Stencil* interpolation, Stencil* direct) {
  source_ = source;
  evaluation_ = evaluation;
  projection_ = projection;
  interpolation_ = interpolation;
  direct_ = direct;
}

void Grid::doubleNumPoint() {
  switch (doublingAxis_) {
    case 0:
      nx_ *= 2;
      break;
    case 1:
      ny_ *= 2;
      break;
    default:
      nz_ *= 2;
      break;
  }
}

// Undoes n = (i * 2 ny_ + j) * 2 nz_ + k: with ny_ = nz_ = 4, n = 83 gives i = 1, rest 19, j = 2
// and k = 3.
GridIndex Grid::transfer1DIndexTo3D(std::uint64_t n) const {
  std::uint64_t const planeY = 2 * ny_, lineZ = 2 * nz_;
  std::uint64_t const i = n / lineZ / planeY;
  std::uint64_t const r = n - planeY * lineZ * i;
  std::uint64_t const j = r / lineZ;
  std::uint64_t const k = r - lineZ * j;
  return GridIndex(static_cast<int>(i), static_cast<int>(j), static_cast<int>(k));
}

double Grid::distance(int i1, int j1, int k1, int i2, int j2, int k2) const {
  double const ex = (i2 - i1) * dx_, ey = (j2 - j1) * dy_, ez = (k2 - k1) * dz_;
  return std::sqrt(ex * ex + ey * ey + ez * ez);
}

void Grid::saveStepAndSize() {
  savedStep_ = h_;
  savedMinStep_ = minStep_;
  savedNx_ = nx_;
  savedNy_ = ny_;
  savedNz_ = nz_;
}

// Origin, coordinates and volume history are not restored; setupGridSize has to run again to make
// the points match the step.
void Grid::restoreStepAndSize() {
  h_ = dx_ = dy_ = dz_ = savedStep_;
  minStep_ = savedMinStep_;
  nx_ = savedNx_;
  ny_ = savedNy_;
  nz_ = savedNz_;
}

}  // namespace rezu
