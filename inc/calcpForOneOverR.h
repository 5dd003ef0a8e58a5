// Closed-form integrals of the static kernel over one flat panel A
// (triangle or quadrilateral) at an evaluation point p:
//
//   S(p) = int_A 1/|p - r'| dA'                 single layer
//   D(p) = int_A d/dn' (1/|p - r'|) dA'         double layer (signed solid angle)
//
// and their gradients with respect to p. In the panel's frame (X, Y in the
// plane, Z = X x Y, origin at the centroid) let p = (x, y, z), zeta = |z|,
// edge k run from v_k to v_k+1 with length s_k and direction (c_k, sigma_k),
// d_k = signed distance of p's projection from the edge line, r_k = |p - v_k|.
// Then
//
//   S = sum_k d_k ln((r_k + r_k+1 + s_k) / (r_k + r_k+1 - s_k)) - zeta * Omega
//   D = sign(z) * Omega,   Omega in [0, 2 pi): the solid angle of A from p,
//
// with Omega a sum over the edges of differences of two arc tangents, taken
// as one atan2 per edge. The arc-tangent arguments have two algebraically
// equal forms: the "far" one (d_k r_k, zeta t_k) when r_k >= 1.005 zeta at
// every vertex, and the "near" one, which stays accurate where p nears the
// normal line through a vertex (r_k -> zeta makes the far form cancel).
// Special points:
//  - p on an edge segment (r_k + r_k+1 = s_k): that edge's logarithm is 0 in
//    the limit and is dropped;
//  - p in the plane of the panel (zeta below kInPlaneTolerance, 1e6 machine
//    epsilons, times the panel's smallest edge or diagonal) and inside it: D = -2 pi, the limit
//    from the side opposite the normal (the collocation point of a panel on
//    itself); outside it D = 0;
//  - a far point with zeta below 3 machine epsilons counts as in the plane
//    for the gradient terms.
// These sums of per-edge terms cancel from the size of the distance to the
// size of the panel, and lose (distance / panel radius)^2 machine epsilons:
// from kFarFieldRatio radii on, the far-field rule of inc/calcpForFarField.h
// takes over (with the same in-plane bound).
#ifndef OMBRIX_INC_CALCPFORONEOVERR_H
#define OMBRIX_INC_CALCPFORONEOVERR_H

#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <iostream>

#include "inc/calcpForFarField.h"
#include "inc/constants.h"
#include "inc/utils.h"
#include "inc/vector3D.h"

namespace rezu {

template <class Panel>
class CalcpForOneOverR {
 public:
  static constexpr std::size_t maxVertex = 4;
  // The far arc-tangent form holds while every vertex is this much farther
  // from p than p is from the plane (the near form takes over before
  // r_k - zeta cancels).
  static constexpr double kFarFormRatio = 1.005;
  // Below 3 machine epsilons the far form's gradient terms (z / den) are
  // pure round-off and are taken as 0, their in-plane limit.
  static constexpr double kGradientPlaneZeta = 6.661338147750939e-16;
  // Inside test: |a x b| below this fraction of |a||b| with a . b < 0 puts p
  // on the edge; an angle sum within this of 2 pi puts p inside.
  static constexpr double kOnEdgeSine = 1e-12;
  static constexpr double kAngleSumTolerance = 1e-6;

  // Frame and edge data of the cached source panel, in its own plane.
  struct PanelInfo {
    vector3D<double> X, Y, Z;
    vector3D<double> origin;
    double tolerance = 0.0;
    double minEdgeLength = 0.0;
    double maxEdgeLength = 0.0;
    std::array<double, maxVertex> c{};      // edge direction, local x
    std::array<double, maxVertex> sigma{};  // edge direction, local y
    std::array<double, maxVertex> s{};      // edge length
    std::size_t numVertex = 0;
    std::array<vector3D<double>, maxVertex> vertex{};  // local coordinates
    double radius = 0.0;  // largest distance of a vertex from the origin
    FarFieldPanel far;
  };

  // Flags in the order single layer, double layer, gradient of the single
  // layer, gradient of the double layer. The single and double layers are
  // computed in every call.
  explicit CalcpForOneOverR(bool singleLayer = true, bool doubleLayer = true,
                            bool gradient = false, bool doubleLayerGradient = false)
      : singleLayer_(singleLayer),
        doubleLayer_(doubleLayer),
        gradient_(gradient),
        doubleLayerGradient_(doubleLayerGradient),
        hasCachedPanel_(false),
        cachedNumVertex_(0),
        cachedVertex_{},
        orientation_(0),
        numSetup_(0) {}

  // Integrates over srcPanel at evalPnt (global coordinates). singleLayer and
  // doubleLayer are always written; gradSingle and gradDouble only when the
  // corresponding flag is set. The double layer is the integral of the
  // derivative of 1/|evalPnt - r'| along the source normal: +2*pi just on the
  // normal's side of the panel, -2*pi on the other side and for points in the
  // panel's plane inside the panel.
  void operator()(Panel const& srcPanel, vector3D<double> const& evalPnt, double& singleLayer,
                  double& doubleLayer, vector3D<double>& gradSingle,
                  vector3D<double>& gradDouble) {
    assert((srcPanel.shape() == 3) || (srcPanel.shape() == 4));
    if (!isCached(srcPanel)) {
      cachePanel(srcPanel);
      setupPanelInfo(srcPanel);
      // Local Z against the panel's own normal: 1 when they disagree.
      orientation_ = (panelInfo_.Z * srcPanel.normal() < 0.0) ? 1 : 0;
    }

    PanelInfo const& pi = panelInfo_;
    std::size_t const n = pi.numVertex;
    vector3D<double> d = evalPnt - pi.origin;
    double const x = d * pi.X;
    double const y = d * pi.Y;
    double const z = d * pi.Z;
    std::size_t const nFar = farFieldOrder(d.length(), pi.radius);
    if (nFar != 0) {
      farField(vector3D<double>(x, y, z), nFar, singleLayer, doubleLayer, gradSingle, gradDouble);
      return;
    }
    double const zeta = std::fabs(z);

    bool const deriv = doubleLayer_ || gradient_ || doubleLayerGradient_;
    std::array<double, maxVertex> dx{}, dy{}, e{}, r{}, ux{}, uy{}, invr{};
    bool far = true;
    for (std::size_t k = 0; k < n; ++k) {
      dx[k] = x - pi.vertex[k].x;
      dy[k] = y - pi.vertex[k].y;
      double dz = z - pi.vertex[k].z;
      e[k] = dx[k] * dx[k] + dz * dz;
      r[k] = std::sqrt(e[k] + dy[k] * dy[k]);
      if (deriv && r[k] > 0.0) {
        // At a vertex (r = 0) the terms that carry these factors vanish.
        ux[k] = dx[k] / r[k];
        uy[k] = dy[k] / r[k];
        invr[k] = 1.0 / r[k];
      }
      if (r[k] < kFarFormRatio * zeta) far = false;
    }

    double S = 0.0, omega = 0.0;
    double fx = 0.0, fy = 0.0, fz = 0.0, gx = 0.0, gy = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      std::size_t const m = (k + 1) % n;
      double const ck = pi.c[k], sk = pi.sigma[k], len = pi.s[k];
      double const dk = sk * dx[k] - ck * dy[k];
      double const R = r[k] + r[m];
      double const q = (R - len) / (R + len);
      if (q > 0.0) {
        double const L = -std::log(q);
        S += dk * L;
        if (deriv) {
          double const w = 2.0 * len * dk / ((R + len) * (R - len));
          fx += L * sk - (ux[k] + ux[m]) * w;
          fy -= L * ck + (uy[k] + uy[m]) * w;
          fz -= (invr[k] + invr[m]) * w;
        }
      }
      double const t = ck * dx[k] + sk * dy[k];
      double const tp = ck * dx[m] + sk * dy[m];
      double a1, b1, a2, b2;
      if (far) {
        a1 = dk * r[k];
        b1 = zeta * t;
        a2 = dk * r[m];
        b2 = zeta * tp;
      } else {
        a1 = sk * e[k] - ck * dx[k] * dy[k];
        b1 = zeta * r[k] * ck;
        a2 = sk * e[m] - ck * dx[m] * dy[m];
        b2 = zeta * r[m] * ck;
      }
      omega += std::atan2(a1 * b2 - b1 * a2, a1 * a2 + b1 * b2);
      if (deriv) {
        if (far) {
          double h1 = 0.0, h2 = 0.0;
          if (zeta > kGradientPlaneZeta) {
            double const den1 = a1 * a1 + b1 * b1;
            double const den2 = a2 * a2 + b2 * b2;
            if (den1 == 0.0 || den2 == 0.0) {
              errorMessage("calcpForOneOverR::operator()",
                           "Divided by zero, there must be bug here!! ");
            }
            h1 = z / den1;
            h2 = z / den2;
          }
          gx += h1 * (dy[k] * r[k] + ux[k] * t * dk) - h2 * (dy[m] * r[m] + ux[m] * tp * dk);
          gy += h1 * (t * dk * uy[k] - r[k] * dx[k]) - h2 * (tp * dk * uy[m] - r[m] * dx[m]);
        } else {
          double const rk2 = r[k] * r[k], rm2 = r[m] * r[m];
          // A vertex at the point: its terms vanish with e and t.
          double h1 = (rk2 > 0.0) ? b1 / ((a1 * a1 + b1 * b1) * rk2) : 0.0;
          double h2 = (rm2 > 0.0) ? b2 / ((a2 * a2 + b2 * b2) * rm2) : 0.0;
          if (z < 0.0) {
            h1 = -h1;
            h2 = -h2;
          }
          gy += h2 * tp * e[m] - h1 * t * e[k];
          gx += h1 * (rk2 * dk + dx[k] * dy[k] * t) - h2 * (rm2 * dk + dx[m] * dy[m] * tp);
        }
      }
    }

    if (omega < 0.0) omega += kTwoPiFull;
    double D = (z < 0.0) ? -omega : omega;
    S -= D * z;
    // In the plane the solid angle is 0 or the inside limit; the edge sum
    // alone can round to just below 0 there and wrap to 2 pi.
    if (zeta < pi.tolerance) D = isEvalPntInsideSrcPanel(srcPanel, evalPnt) ? -kTwoPiFull : 0.0;
    // D so far belongs to the local Z; the output refers to the panel normal.
    double const dLocal = D;
    if (orientation_ == 1) D = -D;

    singleLayer = S;
    doubleLayer = D;
    if (gradient_) {
      gradSingle = (fx - z * gx) * pi.X + (fy - z * gy) * pi.Y - dLocal * pi.Z;
    }
    if (doubleLayerGradient_) {
      gradDouble = gx * pi.X + gy * pi.Y + fz * pi.Z;
      if (orientation_ == 1) gradDouble = -gradDouble;
    }
  }

  // Frame, local vertices and edge data of srcPanel.
  void setupPanelInfo(Panel const& srcPanel) {
    PanelInfo& pi = panelInfo_;
    std::size_t const n = srcPanel.shape();
    pi.numVertex = n;
    pi.minEdgeLength = 1e300;
    pi.maxEdgeLength = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      double len = (srcPanel.vertex((k + 1) % n) - srcPanel.vertex(k)).length();
      pi.s[k] = len;
      if (len < pi.minEdgeLength) pi.minEdgeLength = len;
      if (len > pi.maxEdgeLength) pi.maxEdgeLength = len;
    }
    vector3D<double> Xp = srcPanel.vertex(2) - srcPanel.vertex(0);
    double const xnorm = Xp.length();
    vector3D<double> W;
    if (n == 3) {
      W = srcPanel.vertex(1) - srcPanel.vertex(0);
      pi.tolerance = kInPlaneTolerance * pi.minEdgeLength;
    } else {
      W = srcPanel.vertex(1) - srcPanel.vertex(3);
      pi.tolerance = kInPlaneTolerance * std::fmin(xnorm, W.length());
    }
    pi.Z = cross(Xp, W);
    pi.Z.normalize();
    pi.X = Xp / xnorm;
    pi.Y = cross(pi.Z, pi.X);
    pi.origin = srcPanel.centroid();
    for (std::size_t k = 0; k < n; ++k) {
      vector3D<double> d = srcPanel.vertex(k) - pi.origin;
      pi.vertex[k] = vector3D<double>(d * pi.X, d * pi.Y, d * pi.Z);
    }
    if (srcPanel.nonPlanarity() >= kNonPlanarTolerance)
      errorMessage("CalcpForOneOverR::setupPanelInfo", "vertices are not on the same plane");
    std::array<double, maxVertex> xs{}, ys{};
    pi.radius = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      std::size_t m = (k + 1) % n;
      pi.c[k] = (pi.vertex[m].x - pi.vertex[k].x) / pi.s[k];
      pi.sigma[k] = (pi.vertex[m].y - pi.vertex[k].y) / pi.s[k];
      xs[k] = pi.vertex[k].x;
      ys[k] = pi.vertex[k].y;
      pi.radius = std::fmax(pi.radius, pi.vertex[k].length());
    }
    pi.far = FarFieldPanel(n, xs.data(), ys.data());
    ++numSetup_;
  }

  // Angle-sum test: the edges seen from p subtend 2*pi in total. The angles
  // are signed (about the panel normal), so that non-convex quadrilaterals are
  // handled; an edge through p counts as pi, a vertex at p as nothing. For a
  // convex panel this is the sum of the unsigned angles.
  bool isEvalPntInsideSrcPanel(Panel const& srcPanel, vector3D<double> const& p) const {
    std::size_t const n = srcPanel.shape();
    if (n == 0) return false;
    vector3D<double> const& nrm = srcPanel.normal();
    double sum = 0.0;
    int onEdge = 0;
    for (std::size_t k = 0; k < n; ++k) {
      vector3D<double> a = p - srcPanel.vertex(k);
      vector3D<double> b = p - srcPanel.vertex((k + 1) % n);
      double la = a.length(), lb = b.length();
      if (la == 0.0 || lb == 0.0) continue;
      double dotp = a * b;
      double crs = cross(a, b) * nrm;
      if (dotp < 0.0 && std::fabs(crs) <= kOnEdgeSine * la * lb) {
        ++onEdge;
      } else {
        sum += std::atan2(crs, dotp);
      }
    }
    sum += (sum >= 0.0 ? kPiFull : -kPiFull) * onEdge;
    return std::fabs(std::fabs(sum) - 2.0 * kPiFull) < kAngleSumTolerance;
  }

  PanelInfo const& panelInfo() const { return panelInfo_; }
  int orientation() const { return orientation_; }
  // Number of panel set-ups so far (the cache hit rate of a caller).
  std::size_t numSetup() const { return numSetup_; }
  bool singleLayerFlag() const { return singleLayer_; }
  bool doubleLayerFlag() const { return doubleLayer_; }
  bool gradientFlag() const { return gradient_; }
  bool doubleLayerGradientFlag() const { return doubleLayerGradient_; }

 private:
  // The far-field rule at p, the local coordinates of the point.
  void farField(vector3D<double> p, std::size_t n, double& singleLayer, double& doubleLayer,
                vector3D<double>& gradSingle, vector3D<double>& gradDouble) const {
    PanelInfo const& pi = panelInfo_;
    // The in-plane bound of the closed forms.
    if (std::fabs(p.z) < pi.tolerance) p.z = 0.0;
    FarFieldIntegrals<double> r;
    pi.far.integrate(p, n, OneOverRFactors(), true, doubleLayerGradient_, r);
    // The double layer of the local Z, turned to the panel normal.
    double const sign = (orientation_ == 1) ? -1.0 : 1.0;
    singleLayer = r.S;
    doubleLayer = -sign * r.gradS.z;
    if (gradient_) gradSingle = r.gradS.x * pi.X + r.gradS.y * pi.Y + r.gradS.z * pi.Z;
    if (doubleLayerGradient_) {
      gradDouble = sign * (r.gradD.x * pi.X + r.gradD.y * pi.Y + r.gradD.z * pi.Z);
    }
  }

  // The cache key is the whole panel: every vertex and the normal.
  bool isCached(Panel const& p) const {
    if (!hasCachedPanel_ || p.shape() != cachedNumVertex_) return false;
    for (std::size_t k = 0; k < cachedNumVertex_; ++k) {
      if (!(p.vertex(k) == cachedVertex_[k])) return false;
    }
    return p.normal() == cachedNormal_;
  }
  void cachePanel(Panel const& p) {
    hasCachedPanel_ = true;
    cachedNumVertex_ = p.shape();
    for (std::size_t k = 0; k < cachedNumVertex_; ++k) cachedVertex_[k] = p.vertex(k);
    cachedNormal_ = p.normal();
  }

  bool singleLayer_;
  bool doubleLayer_;
  bool gradient_;
  bool doubleLayerGradient_;
  bool hasCachedPanel_;
  std::size_t cachedNumVertex_;
  std::array<vector3D<double>, maxVertex> cachedVertex_;
  vector3D<double> cachedNormal_;
  int orientation_;
  PanelInfo panelInfo_;
  std::size_t numSetup_;
};

}  // namespace rezu

#endif
