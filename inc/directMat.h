// The precorrected direct matrices of one accelerated operator, one per
// integral type t = (o, q) of its collocation (outer operator o, inner q).
// For every near pair, source panel s and evaluation panel e,
//
//   D_t(e, s) = colloc_t(s, e)
//             - sum_j sum_m I_o(e, j) K(h |(g_s + p_m) - (g_e + s_j)|) P_q(m, s),
//
// with g_s, g_e the panels' grid points, p_m and s_j the projection and
// interpolation stencil offsets, P and I their weights and K(0) = 0: the
// collocation result minus what the grid part (interpolation x convolution
// x projection) already gives for that pair, so that the two together give
// the collocation result. Column s holds s's irregular neighbours, then its
// regular ones, in their list order.
#ifndef OMBRIX_INC_DIRECTMAT_H
#define OMBRIX_INC_DIRECTMAT_H

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "inc/g2gPoint.h"
#include "inc/grid.h"
#include "inc/gridElement.h"
#include "inc/gridIndex.h"
#include "inc/interpMat.h"
#include "inc/projectMat.h"
#include "inc/spMat.h"
#include "inc/stencil.h"
#include "inc/tntMatrix.h"

namespace rezu {

template <class Kernel, class Collocation, class T>
class DirectMat {
 public:
  using Value = T;

  DirectMat() = default;
  // All pointers refer to members of the owning operator; only the
  // matrices (one empty matrix per integral type) are this object's own.
  DirectMat(GridElement const* source, GridElement const* evaluation, Collocation* collocation,
            Kernel const* kernel, Grid const* grid, Stencil const* direct,
            Stencil const* interpolation, Stencil const* projection,
            ProjectMat const* projectMat, InterpMat const* interpMat)
      : mat_(collocation->numIntegralType(),
             SpColMat<T>(source->numPanel(), evaluation->numPanel())) {
    rebind(source, evaluation, collocation, kernel, grid, direct, interpolation, projection,
           projectMat, interpMat);
  }

  // Points this object at another owner's members (the matrices stay).
  void rebind(GridElement const* source, GridElement const* evaluation, Collocation* collocation,
              Kernel const* kernel, Grid const* grid, Stencil const* direct,
              Stencil const* interpolation, Stencil const* projection,
              ProjectMat const* projectMat, InterpMat const* interpMat) {
    source_ = source;
    evaluation_ = evaluation;
    collocation_ = collocation;
    kernel_ = kernel;
    grid_ = grid;
    direct_ = direct;
    interpolation_ = interpolation;
    projection_ = projection;
    projectMat_ = projectMat;
    interpMat_ = interpMat;
  }

  // Fills and precorrects every matrix for the current kernel.
  void setup() {
    G2GUnion<Kernel, T> const table(*projection_, *interpolation_, *direct_, *kernel_);
    fillMat();
    precorrect(table);
  }

  // Column s of every matrix: the collocation results of s with each of its
  // irregular, then regular neighbours.
  void fillMat() {
    std::vector<element> const& src = source_->panels();
    std::vector<element> const& eval = evaluation_->panels();
    std::size_t const numType = mat_.size();
    for (std::size_t s = 0; s < src.size(); ++s) {
      GridElement::PanelList const& irregular = source_->irregularNeighbor(s);
      GridElement::PanelList const& regular = source_->regularNeighbor(s);
      for (SpColMat<T>& m : mat_) m[s].reserve(irregular.size() + regular.size());
      for (GridElement::PanelList const* list : {&irregular, &regular})
        for (std::size_t e : *list) {
          (*collocation_)(src[s], eval[e]);
          for (std::size_t t = 0; t < numType; ++t) mat_[t][s].append(e, collocation_->result(t));
        }
    }
  }

  // Subtracts the grid part from every entry, source grid point by grid
  // point; the grid-to-grid tables of irregular pairs are cached by offset.
  void precorrect(G2GUnion<Kernel, T> const& table) {
    Cache cache;
    prepareWork(table);
    std::vector<std::size_t> counters;
    source_->forEachOccupiedGridPoint(
        *grid_, [&](int x, int y, int z, std::uint64_t, GridElement::PanelList const& here) {
          counters.assign(here.size(), 0);
          GridIndex const g(x, y, z);
          precorrectIrregularNeighbor(counters, here, g, cache);
          precorrectRegularNeighbor(counters, here, g, table);
        });
  }

  std::size_t numMatrix() const { return mat_.size(); }
  SpColMat<T> const& operator[](std::size_t t) const { return mat_[t]; }

 private:
  using Cache = std::map<GridIndex, TNT::Matrix<T>>;

  // Scratch of the precorrection, sized once per setup.
  struct Work {
    // Padded-index offsets of the stencil points from their centre, in
    // stencil order (increasing).
    std::vector<std::int64_t> projOffset, interpOffset;
    // Per integral type: its inner and outer operator positions.
    std::vector<std::size_t> innerOf, outerOf;
    // Expanded weights: per inner operator of the source panel, per outer
    // operator of the evaluation panel, one per stencil point.
    std::vector<std::vector<double>> proj, interp;
    // Per inner operator: table x projection weights.
    std::vector<std::vector<T>> product;
    std::vector<GridIndex> stencilPoints;
  };

  void prepareWork(G2GUnion<Kernel, T> const& table) {
    auto offsets = [this](Stencil const& st) {
      std::vector<std::int64_t> out;
      std::int64_t const sy = static_cast<std::int64_t>(2 * grid_->nz());
      std::int64_t const sx = static_cast<std::int64_t>(2 * grid_->ny()) * sy;
      for (GridIndex const& p : st.points()) out.push_back(p.x * sx + p.y * sy + p.z);
      return out;
    };
    work_.projOffset = offsets(*projection_);
    work_.interpOffset = offsets(*interpolation_);
    work_.innerOf.clear();
    work_.outerOf.clear();
    for (auto const& t : collocation_->integralTypeList()) {
      work_.outerOf.push_back(collocation_->findOuterOperatorIndex(t.first));
      work_.innerOf.push_back(collocation_->findInnerOperatorIndex(t.second));
    }
    std::size_t const nProj = projection_->points().size(),
                      nInterp = interpolation_->points().size();
    std::size_t const rows = std::max(static_cast<std::size_t>(table.numRow()), nInterp);
    work_.proj.assign(collocation_->numInnerOperator(), std::vector<double>(nProj));
    work_.interp.assign(collocation_->numOuterOperator(), std::vector<double>(nInterp));
    work_.product.assign(collocation_->numInnerOperator(), std::vector<T>(rows));
  }

  // w[m] = the weight of stencil point m in v, the column or row of a panel
  // on grid point centre; points left out of v (zero weights) get 0.
  static void expand(SpVec<double> const& v, std::vector<std::int64_t> const& offsets,
                     std::uint64_t centre, std::vector<double>& w) {
    std::fill(w.begin(), w.end(), 0.0);
    for (auto const& entry : v) {
      std::int64_t const d = static_cast<std::int64_t>(entry.index) -
                             static_cast<std::int64_t>(centre);
      auto it = std::lower_bound(offsets.begin(), offsets.end(), d);
      assert(it != offsets.end() && *it == d);
      w[static_cast<std::size_t>(it - offsets.begin())] += entry.value;
    }
  }

  void expandProjection(std::size_t s) {
    std::uint64_t const c = source_->gridPointOfPanel(s);
    for (std::size_t q = 0; q < work_.proj.size(); ++q)
      expand((*projectMat_)[q][s], work_.projOffset, c, work_.proj[q]);
  }

  void expandInterpolation(std::size_t e) {
    std::uint64_t const c = evaluation_->gridPointOfPanel(e);
    for (std::size_t o = 0; o < work_.interp.size(); ++o)
      expand((*interpMat_)[o][e], work_.interpOffset, c, work_.interp[o]);
  }

  // product[q][r] = sum_m table[r][m] proj[q][m] for the first rows rows.
  void multiplyProjection(TNT::Matrix<T> const& table, std::size_t rows) {
    std::size_t const cols = static_cast<std::size_t>(table.num_cols());
    for (std::size_t q = 0; q < work_.proj.size(); ++q) {
      double const* w = work_.proj[q].data();
      T* out = work_.product[q].data();
      for (std::size_t r = 0; r < rows; ++r) {
        T const* row = table[static_cast<int>(r)];
        T sum = T(0);
        for (std::size_t m = 0; m < cols; ++m) sum += row[m] * w[m];
        out[r] = sum;
      }
    }
  }

  // Subtracts, for every integral type, sum_j interp[o][j] product[q][row(j)]
  // from entry c of column s; row maps an interpolation point to its row.
  template <class Row>
  void subtractGridPart(std::size_t s, std::size_t c, Row row) {
    std::size_t const nInterp = work_.interpOffset.size();
    for (std::size_t t = 0; t < mat_.size(); ++t) {
      double const* I = work_.interp[work_.outerOf[t]].data();
      T const* v = work_.product[work_.innerOf[t]].data();
      T sum = T(0);
      for (std::size_t j = 0; j < nInterp; ++j) sum += I[j] * v[row(j)];
      assert(c < mat_[t][s].size());
      mat_[t][s][c].value -= sum;
    }
  }

  void precorrectIrregularNeighbor(std::vector<std::size_t>& counters,
                                   GridElement::PanelList const& here, GridIndex const& g,
                                   Cache& cache) {
    int const nInterp = interpolation_->numPoint(), nProj = projection_->numPoint();
    for (std::size_t a = 0; a < here.size(); ++a) {
      std::size_t const s = here[a];
      GridElement::PanelList const& irregular = source_->irregularNeighbor(s);
      if (irregular.empty()) continue;
      expandProjection(s);
      for (std::size_t e : irregular) {
        GridIndex const ge = grid_->transfer1DIndexTo3D(evaluation_->gridPointOfPanel(e));
        GridIndex const key = g - ge;
        auto it = cache.find(key);
        if (it == cache.end()) {
          TNT::Matrix<T> G(nInterp, nProj);
          computeG2GMatrix(direct_->h(), *projection_, *interpolation_, *kernel_, ge, g, G);
          it = cache.emplace(key, std::move(G)).first;
        }
        multiplyProjection(it->second, static_cast<std::size_t>(nInterp));
        expandInterpolation(e);
        subtractGridPart(s, counters[a]++, [](std::size_t j) { return j; });
      }
    }
  }

  void precorrectRegularNeighbor(std::vector<std::size_t>& counters,
                                 GridElement::PanelList const& here, GridIndex const& g,
                                 G2GUnion<Kernel, T> const& table) {
    work_.stencilPoints.clear();
    direct_->findGlobal3DIndexOfStencilPoint(g, *grid_, work_.stencilPoints);
    for (std::size_t a = 0; a < here.size(); ++a) {
      std::size_t const s = here[a];
      expandProjection(s);
      multiplyProjection(table.g2gMatrix(), static_cast<std::size_t>(table.numRow()));
      for (GridIndex const& P : work_.stencilPoints) {
        GridElement::PanelList const& there = evaluation_->panelsAtGridPoint(
            grid_->paddedIndex(static_cast<std::uint64_t>(P.x), static_cast<std::uint64_t>(P.y),
                               static_cast<std::uint64_t>(P.z)));
        if (there.empty()) continue;
        std::vector<int> const& rows =
            table.rowMap()[static_cast<std::size_t>(direct_->transfer3DIndexTo1D(P - g))];
        for (std::size_t e : there) {
          expandInterpolation(e);
          subtractGridPart(s, counters[a]++,
                           [&rows](std::size_t j) { return static_cast<std::size_t>(rows[j]); });
        }
      }
    }
  }

  std::vector<SpColMat<T>> mat_;
  GridElement const* source_ = nullptr;
  GridElement const* evaluation_ = nullptr;
  Grid const* grid_ = nullptr;
  Stencil const* direct_ = nullptr;
  Stencil const* interpolation_ = nullptr;
  Stencil const* projection_ = nullptr;
  ProjectMat const* projectMat_ = nullptr;
  InterpMat const* interpMat_ = nullptr;
  Collocation* collocation_ = nullptr;
  Kernel const* kernel_ = nullptr;
  Work work_;
};

}  // namespace rezu

#endif
