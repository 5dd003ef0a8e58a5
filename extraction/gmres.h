// Restarted GMRES for A x = b with modified Gram-Schmidt and Givens
// rotations. With a preconditioner M it solves
//   left:  M^-1 A x = M^-1 b,
//   right: A M^-1 u = b - A x0, then x = x0 + M^-1 u,
// and stops when the residual of that system, relative to its initial
// residual, is at most tol.
#ifndef OMBRIX_EXTRACTION_GMRES_H
#define OMBRIX_EXTRACTION_GMRES_H

#include <cmath>
#include <complex>
#include <cstddef>
#include <iostream>
#include <vector>

#include "driver/surfTypes.h"
#include "inc/cmat.h"
#include "inc/vec.h"

// x' = conj(c) x - conj(s) y and y' = s x + c y, from the old x and y.
template <class T>
void givensRotate(T c, T s, T& x, T& y) {
  T const oldX = x;
  x = std::conj(c) * oldX - std::conj(s) * y;
  y = s * oldX + c * y;
}

namespace gmresdetail {

template <class T>
double norm(TNT::Vector<T> const& v) {
  double s = 0.0;
  for (TNT::Subscript i = 0; i < v.dim(); ++i) s += std::norm(v[i]);
  return std::sqrt(s);
}

// y = x, element by element (the two have the same length).
template <class T>
void copy(TNT::Vector<T>& y, TNT::Vector<T> const& x) {
  for (TNT::Subscript i = 0; i < x.dim(); ++i) y[i] = x[i];
}

// r = b - r.
template <class T>
void subtractFrom(TNT::Vector<T> const& b, TNT::Vector<T>& r) {
  for (TNT::Subscript i = 0; i < b.dim(); ++i) r[i] = b[i] - r[i];
}

// y = y + a x.
template <class T>
void addScaled(TNT::Vector<T>& y, T a, TNT::Vector<T> const& x) {
  for (TNT::Subscript i = 0; i < x.dim(); ++i) y[i] += a * x[i];
}

// Column i of H: the earlier rotations, then the new one that zeroes
// H(i + 1, i), applied to the rotated right-hand side s as well.
template <class T>
void rotateColumn(TNT::Matrix<T>& H, TNT::Vector<T>& cs, TNT::Vector<T>& sn, TNT::Vector<T>& s,
                  int i) {
  T const zero(0.0);
  for (int k = 0; k < i; ++k) givensRotate(cs[k], sn[k], H[k][i], H[k + 1][i]);
  if (H[i + 1][i] == zero) {
    cs[i] = T(1.0);
    sn[i] = zero;
  } else {
    double const d = std::sqrt(std::norm(H[i][i]) + std::norm(H[i + 1][i]));
    cs[i] = H[i][i] / d;
    sn[i] = -H[i + 1][i] / d;
  }
  givensRotate(cs[i], sn[i], H[i][i], H[i + 1][i]);
  s[i + 1] = zero;
  givensRotate(cs[i], sn[i], s[i], s[i + 1]);
}

// iterate += sum of y[k] v[k] over k <= i, with y from the upper triangle
// of H and s by back substitution.
template <class T>
void update(TNT::Vector<T>& iterate, TNT::Matrix<T> const& H, TNT::Vector<T> const& s,
            TNT::Vector<T>& y, std::vector<TNT::Vector<T>> const& v, int i) {
  for (int k = 0; k <= i; ++k) y[k] = s[k];
  for (int k = i; k >= 0; --k) {
    y[k] = y[k] / H[k][k];
    for (int l = k - 1; l >= 0; --l) y[l] = y[l] - H[l][k] * y[k];
  }
  for (int k = 0; k <= i; ++k) addScaled(iterate, y[k], v[static_cast<std::size_t>(k)]);
}

}  // namespace gmresdetail

// What a gmres call reached: the Arnoldi steps made over all cycles and the
// final residual of the iterated system relative to its initial one;
// converged when that is below the tolerance tol.
struct GmresResult {
  bool converged;
  int steps;
  double residual;
  double tol;
};

// Solves A x = b from the initial guess in x with restart length restart;
// at most maxIter Arnoldi steps over all cycles (the last cycle ends at the
// limit). A right-hand side whose initial residual is zero leaves x as it
// is and counts as converged.
//
// A needs matMultVec(y, x) (y = A x; it may overwrite x, so it only ever
// gets a scratch copy), M needs solve(b, x) (x = M^-1 b, in place allowed)
// and preCondType(). The storage is allocated once per call: the basis of
// restart + 1 vectors, the (restart + 1)^2 Hessenberg matrix, four short
// vectors and two work vectors (three with right preconditioning); an
// Arnoldi step allocates nothing.
template <class Operator, class Preconditioner, class T>
GmresResult gmres(Operator& A, TNT::Vector<T>& x, TNT::Vector<T> const& b, Preconditioner& M,
                  int maxIter, int restart, double tol) {
  using gmresdetail::addScaled;
  using gmresdetail::copy;
  using gmresdetail::norm;
  using gmresdetail::subtractFrom;
  using TNT::Subscript;

  surf::PreconditionerType const type = M.preCondType();
  bool const left = type == surf::LEFT_PRE_CONDITIONER;
  bool const right = type == surf::RIGHT_PRE_CONDITIONER;
  Subscript const n = b.dim();
  int const m = restart > 0 ? restart : 1;
  T const zero(0.0);

  std::vector<TNT::Vector<T>> v(static_cast<std::size_t>(m) + 1, TNT::Vector<T>(n, zero));
  TNT::Matrix<T> H(m + 1, m + 1, zero);
  TNT::Vector<T> cs(m + 1, zero), sn(m + 1, zero), s(m + 1, zero), y(m + 1, zero);
  TNT::Vector<T> r(n, zero);        // residual, and the new direction w in a step
  TNT::Vector<T> scratch(n, zero);  // the operand A may overwrite
  // Right preconditioning iterates on u, starting from 0, with x0 kept in x.
  TNT::Vector<T> u(right ? n : 0, zero);

  // r = the residual of the iterated system at the current iterate; before
  // the first cycle u is still 0.
  auto residual = [&](bool initial) {
    if (right && !initial) {
      M.solve(u, scratch);
      addScaled(scratch, T(1.0), x);
    } else {
      copy(scratch, x);
    }
    A.matMultVec(r, scratch);
    subtractFrom(b, r);
    if (left) M.solve(r, r);
  };

  residual(true);
  double beta = norm(r);
  double const beta0 = beta;
  auto relative = [beta0](double value) { return beta0 == 0.0 ? 0.0 : value / beta0; };
  std::cout << std::endl;

  int j = 0;
  double rho = relative(beta);
  if (maxIter > 0 && beta0 != 0.0 && !(rho <= tol)) {
    do {
      s[0] = T(beta);
      for (Subscript l = 0; l < n; ++l) v[0][l] = r[l] / beta;
      int i = 0;
      for (;; ++i) {
        TNT::Vector<T>& w = r;
        if (right) {
          M.solve(v[static_cast<std::size_t>(i)], scratch);
        } else {
          copy(scratch, v[static_cast<std::size_t>(i)]);
        }
        A.matMultVec(w, scratch);
        if (left) M.solve(w, w);

        for (int k = 0; k <= i; ++k) {
          TNT::Vector<T> const& vk = v[static_cast<std::size_t>(k)];
          H[k][i] = TNT::inner_prod(vk, w);
          addScaled(w, T(-H[k][i]), vk);
        }
        double const h = norm(w);
        H[i + 1][i] = T(h);
        // An exhausted Krylov space (h = 0) ends the cycle below; the next
        // basis vector is then never used.
        if (h != 0.0) {
          TNT::Vector<T>& next = v[static_cast<std::size_t>(i) + 1];
          for (Subscript l = 0; l < n; ++l) next[l] = w[l] / h;
        }

        gmresdetail::rotateColumn(H, cs, sn, s, i);

        ++j;
        rho = std::abs(s[i + 1]) / beta0;
        std::cout << j << " ";
        if (j % 10 == 0) std::cout << " inner resid = " << rho << std::endl;
        std::cout.flush();
        if (i + 1 >= m || rho <= tol || j >= maxIter) break;
      }

      gmresdetail::update(right ? u : x, H, s, y, v, i);

      residual(false);
      beta = norm(r);
      rho = relative(beta);
      std::cout << "\touter resid = " << rho << std::endl;
    } while (j < maxIter && rho > tol);
  }

  double const finalResidual = relative(beta);
  std::cout << "\n\t Number of Gmres iterations := " << j << std::endl;
  std::cout << "\t Final residual := " << finalResidual << std::endl;
  if (right && j > 0) {
    M.solve(u, scratch);
    addScaled(x, T(1.0), scratch);
  }
  return {finalResidual < tol, j, finalResidual, tol};
}

#endif
