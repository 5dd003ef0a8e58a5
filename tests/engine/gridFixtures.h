// Panels and references shared by the grid tests: random panel sets,
// meshed conductors as panel lists, a tensor Gauss rule over a panel and
// the grid set-up of one accelerated operator.
#ifndef OMBRIX_TESTS_ENGINE_GRIDFIXTURES_H
#define OMBRIX_TESTS_ENGINE_GRIDFIXTURES_H

#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "inc/constants.h"
#include "inc/element.h"
#include "inc/grid.h"
#include "inc/gridElement.h"
#include "inc/stencil.h"
#include "inc/vector3D.h"
#include "mesh/mesh.h"
#include "tests/engine/panelReference.h"

namespace gridfix {

using V = rezu::vector3D<double>;

// A square panel of half diagonal r centred on c, in the plane with normal
// along axis (0, 1, 2), turned by angle about it.
inline rezu::element square(V const& c, double r, int axis = 2, double angle = 0.3) {
  std::vector<V> v;
  for (int k = 0; k < 4; ++k) {
    double const t = angle + k * 1.5707963267948966;
    double const a = r * std::cos(t), b = r * std::sin(t);
    V d = axis == 2 ? V(a, b, 0) : (axis == 1 ? V(b, 0, a) : V(0, a, b));
    v.push_back(c + d);
  }
  return rezu::element(v, 0, 0, 1);
}

// n random triangles and quadrilaterals in the box [0, L]^3, sizes spread
// over a factor of ten.
inline std::vector<rezu::element> randomPanels(std::size_t n, double L, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<rezu::element> out;
  while (out.size() < n) {
    V const c(L * u(gen), L * u(gen), L * u(gen));
    double const size = 0.02 * L * std::pow(10.0, u(gen));
    V a(u(gen) - 0.5, u(gen) - 0.5, u(gen) - 0.5), b(u(gen) - 0.5, u(gen) - 0.5, u(gen) - 0.5);
    a.normalize();
    b = b - (b * a) * a;
    if (b.length() < 0.1) continue;
    b.normalize();
    std::vector<V> v;
    int const corners = u(gen) < 0.5 ? 3 : 4;
    for (int k = 0; k < corners; ++k) {
      double const t = rezu::kTwoPiFull * (k + 0.3 * u(gen)) / corners;
      double const s = size * (0.6 + 0.4 * u(gen));
      v.push_back(c + a * (s * std::cos(t)) + b * (s * std::sin(t)));
    }
    out.emplace_back(v, static_cast<int>(out.size()), 0, 1);
  }
  return out;
}

// The panels of a mesh, conductor after conductor.
inline std::vector<rezu::element> meshPanels(mesh::Mesh const& m) {
  std::vector<rezu::element> out;
  for (std::size_t i = 0; i < static_cast<std::size_t>(m.numCond_); ++i)
    for (std::size_t j = 0; j < static_cast<std::size_t>(m.numPanel(i)); ++j) {
      std::vector<V> corners;
      for (int l = 0; l < m.numVertex(i, j); ++l)
        corners.push_back(
            m.node(i, static_cast<unsigned long>(m.globalNodeIndexOnOneCond(i, j, l))));
      out.emplace_back(corners, static_cast<int>(j), static_cast<int>(i), 1);
    }
  return out;
}

// Integral of f over the panel: each fan triangle mapped to the unit
// square (Duffy) with n Gauss points per axis.
inline double panelIntegral(rezu::element const& e, std::function<double(V const&)> const& f,
                            int n = 16) {
  std::vector<double> x, w;
  panelref::gaussRule(n, x, w);
  double sum = 0.0;
  for (std::size_t t = 1; t + 1 < e.numVertex(); ++t) {
    V const P0 = e.vertex(0), P1 = e.vertex(t), P2 = e.vertex(t + 1);
    double const twiceArea = rezu::cross(P1 - P0, P2 - P0).length();
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double const a = 0.5 * (x[i] + 1.0), b = 0.5 * (x[j] + 1.0);
        sum += 0.25 * w[i] * w[j] * a * twiceArea * f(P0 + (P1 - P0) * a + (P2 - P1) * (a * b));
      }
  }
  return sum;
}

// Stencils, grid elements and grid of one operator on a source and an
// evaluation list (the same list when eval is null), sized and mapped with
// the given number of doublings; the stencils are set up with the step.
struct GridSetup {
  rezu::Stencil projection, interpolation, direct;
  std::unique_ptr<rezu::GridElement> source, evaluation;
  rezu::Grid grid;

  GridSetup(std::vector<rezu::element>* src, std::vector<rezu::element>* eval, int directSize,
            int projSize, int interpSize, int doublings = 0)
      : projection(rezu::PROJECTION_STENCIL, projSize),
        interpolation(rezu::INTERPOLATION_STENCIL, interpSize),
        direct(rezu::DIRECT_STENCIL, directSize) {
    source = std::make_unique<rezu::GridElement>(src);
    if (eval) evaluation = std::make_unique<rezu::GridElement>(eval);
    grid = rezu::Grid(source.get(), evalElement(), &projection, &interpolation, &direct, DBL_MAX);
    grid.setupGridSize();
    for (int i = 0; i < doublings; ++i) {
      grid.doubleNumPoint();
      grid.setupGridSize();
    }
    source->mapElementToGridPoint(grid);
    if (evaluation) evaluation->mapElementToGridPoint(grid);
  }

  rezu::GridElement* evalElement() { return evaluation ? evaluation.get() : source.get(); }

  void setupStencils() {
    interpolation.setup(grid.h());
    projection.setup(grid.h());
    direct.setup(grid.h());
  }
};

}  // namespace gridfix

#endif
