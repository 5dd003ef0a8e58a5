// Brute-force references for panel integrals of e^(ikr)/r (k = 0 gives 1/r).
// Near the panel (integrate): the panel is split into triangles with a
// common apex at the projection of the evaluation point, each triangle is
// mapped to the unit square by a Duffy transform and integrated with a
// graded tensor Gauss-Legendre rule. Away from it (farReference): a
// high-order product rule in long double, where the first one would cancel
// (its apex is then far outside the panel).
#ifndef OMBRIX_TESTS_ENGINE_PANELREFERENCE_H
#define OMBRIX_TESTS_ENGINE_PANELREFERENCE_H

#include <cmath>
#include <complex>
#include <string>
#include <utility>
#include <vector>

#include "inc/constants.h"
#include "inc/element.h"
#include "inc/vector3D.h"

namespace panelref {

using V = rezu::vector3D<double>;
using C = std::complex<double>;
using VC = rezu::vector3D<C>;

struct Result {
  C S;      // integral of G(|p - r'|)
  C D;      // integral of dG/dn' (source normal n)
  VC gradS;  // gradient of S with respect to p
  VC gradD;  // gradient of D with respect to p
};

// n-point Gauss-Legendre rule on [-1, 1] by Newton on std::legendre.
inline void gaussRule(int n, std::vector<double>& x, std::vector<double>& w) {
  x.assign(n, 0.0);
  w.assign(n, 0.0);
  const double pi = rezu::kPiFull;
  for (int i = 0; i < n; ++i) {
    double t = std::cos(pi * (i + 0.75) / (n + 0.5));
    double dp = 1.0;
    for (int it = 0; it < 50; ++it) {
      double p = std::legendre(n, t);
      double pm = std::legendre(n - 1, t);
      dp = n * (t * p - pm) / (t * t - 1.0);
      double step = p / dp;
      t -= step;
      if (std::fabs(step) < 1e-16) break;
    }
    double p = std::legendre(n, t), pm = std::legendre(n - 1, t);
    dp = n * (t * p - pm) / (t * t - 1.0);
    x[i] = t;
    w[i] = 2.0 / ((1.0 - t * t) * dp * dp);
  }
}

// Breakpoints on [0, 1] graded geometrically towards `at` (0 <= at <= 1),
// down to a smallest interval of `finest`.
inline std::vector<double> gradedBreaks(double at, double finest) {
  const double ratio = 0.2;
  std::vector<double> left, right;
  for (double d = at; d > 0.0;) {
    left.push_back(d);
    double nd = d * ratio;
    if (nd < finest * at || nd < 1e-300) nd = 0.0;
    d = nd;
  }
  double len = 1.0 - at;
  for (double d = len; d > 0.0;) {
    right.push_back(d);
    double nd = d * ratio;
    if (nd < finest * len || nd < 1e-300) nd = 0.0;
    d = nd;
  }
  std::vector<double> b;
  b.push_back(0.0);
  for (auto it = left.begin(); it != left.end(); ++it) {
    double v = at - *it;
    if (v > b.back()) b.push_back(v);
  }
  if (at > b.back()) b.push_back(at);
  for (auto it = right.rbegin(); it != right.rend(); ++it) {
    double v = at + *it;
    if (v > b.back()) b.push_back(v);
  }
  if (b.back() < 1.0) b.push_back(1.0);
  return b;
}

inline Result integrate(std::vector<V> const& vert, V const& normal, V const& p, C k,
                        int order = 20) {
  std::vector<double> gx, gw;
  gaussRule(order, gx, gw);
  const C I(0.0, 1.0);
  V n = normal / normal.length();
  double z = (p - vert[0]) * n;
  V p0 = p - z * n;
  // Orientation of the vertex order.
  V area;
  for (size_t i = 0; i < vert.size(); ++i) area += rezu::cross(vert[i], vert[(i + 1) % vert.size()]);
  double size = 0.0;
  for (size_t i = 0; i < vert.size(); ++i) size = std::fmax(size, (vert[i] - p0).length());
  // A point within rounding of the plane is taken in the plane.
  V pe = p;
  if (std::fabs(z) < 1e-12 * size) {
    z = 0.0;
    pe = p0;
  }

  // Apex of the triangle fan: the projection p0 when it lies in the panel or
  // the point is well off the plane (the graded rule resolves the peak
  // there); otherwise the vertex average, so that the in-plane singularity
  // outside the panel is not split among cancelling triangles.
  // Winding number of the polygon about p0 (1 inside, 0 outside).
  double winding = 0.0;
  for (size_t i = 0; i < vert.size(); ++i) {
    V a = vert[i] - p0, b = vert[(i + 1) % vert.size()] - p0;
    winding += std::atan2(rezu::cross(a, b) * area, (a * b) * area.length());
  }
  bool inside = std::fabs(winding) > rezu::kPi;
  double edgeDist = 1e300;
  for (size_t i = 0; i < vert.size(); ++i) {
    V a = vert[i], e = vert[(i + 1) % vert.size()] - a;
    double t = std::fmin(1.0, std::fmax(0.0, ((p0 - a) * e) / (e * e)));
    edgeDist = std::fmin(edgeDist, (p0 - (a + t * e)).length());
  }
  // In the plane and outside, the fan at p0 would cancel singular parts
  // (gradients); close to the boundary only the single layer is compared.
  bool atP0 = inside || z != 0.0 || edgeDist < 0.05 * size;
  V apex = p0;
  if (!atP0) {
    apex = V();
    for (V const& v : vert) apex += v;
    apex = apex / static_cast<double>(vert.size());
  }

  Result res{};
  for (size_t e = 0; e < vert.size(); ++e) {
    V A = vert[e] - apex, B = vert[(e + 1) % vert.size()] - apex;
    V cr = rezu::cross(A, B);
    double jac = cr.length();
    if (jac <= 1e-13 * size * size) continue;  // slivers at a vertex or edge
    double sgn = (cr * area) > 0.0 ? 1.0 : -1.0;
    V E = B - A;
    double L = E.length();
    double hgt = jac / L;
    double s0 = -(A * E) / (L * L);
    s0 = std::fmin(1.0, std::fmax(0.0, s0));
    double sw = std::sqrt(hgt * hgt + z * z) / L;
    std::vector<double> sb, tb;
    if (atP0) {
      sb = gradedBreaks(s0, 1e-4 * std::fmin(1.0, sw));
      double tmin = (z == 0.0) ? 1e-2 : 1e-4 * std::fmin(1.0, std::fabs(z) / size);
      tb = gradedBreaks(0.0, tmin);
    } else {
      for (int i = 0; i <= 8; ++i) sb.push_back(i / 8.0);
      tb = sb;
    }
    for (size_t is = 0; is + 1 < sb.size(); ++is) {
      double sa = sb[is], sl = sb[is + 1] - sb[is];
      for (int js = 0; js < order; ++js) {
        double s = sa + sl * 0.5 * (gx[js] + 1.0);
        double ws = sl * 0.5 * gw[js];
        V dir = A + s * E;
        for (size_t it = 0; it + 1 < tb.size(); ++it) {
          double ta = tb[it], tl = tb[it + 1] - tb[it];
          for (int jt = 0; jt < order; ++jt) {
            double t = ta + tl * 0.5 * (gx[jt] + 1.0);
            double w = sgn * ws * tl * 0.5 * gw[jt] * t * jac;
            V x = apex + t * dir;
            V r = pe - x;
            double R = r.length();
            V rh = r / R;
            C eikr = std::exp(I * k * R);
            C G = eikr / R;
            C G1 = eikr * (I * k * R - 1.0) / (R * R);
            C G2 = eikr * (-k * k / R - 2.0 * I * k / (R * R) + 2.0 / (R * R * R));
            double rn = rh * n;
            res.S += w * G;
            res.gradS += (w * G1) * rh;
            res.D += -w * G1 * rn;
            // -(Hessian of G) . n
            VC hn = (G2 * rn) * rh + (G1 / R) * (n - rn * rh);
            res.gradD -= C(w) * hn;
          }
        }
      }
    }
  }
  return res;
}

inline Result integrate(rezu::element const& e, V const& p, C k = 0.0) {
  return integrate(e.vertexList(), e.normal(), p, k);
}

// The area of the panel's polygon in long double, from edge vectors (the
// coordinates themselves may be large).
inline double area(rezu::element const& e) {
  using L = long double;
  L x = 0, y = 0, z = 0;
  V const& o = e.vertex(0);
  for (std::size_t i = 1; i + 1 < e.shape(); ++i) {
    L const ax = static_cast<L>(e.vertex(i).x) - o.x, ay = static_cast<L>(e.vertex(i).y) - o.y,
            az = static_cast<L>(e.vertex(i).z) - o.z;
    L const bx = static_cast<L>(e.vertex(i + 1).x) - o.x,
            by = static_cast<L>(e.vertex(i + 1).y) - o.y,
            bz = static_cast<L>(e.vertex(i + 1).z) - o.z;
    x += ay * bz - az * by;
    y += az * bx - ax * bz;
    z += ax * by - ay * bx;
  }
  return static_cast<double>(std::sqrt(x * x + y * y + z * z) / 2);
}

// Reference for points at least two panel radii away, in long double: the
// bilinear map of the panel from the unit square (a triangle as the square
// collapsed at corner 0), split into 2 x 2 parts of 16 x 16 Gauss-Legendre
// points each, nodes by Newton on std::legendre. From two radii on its error
// is below the rounding of long double (a part seen from 4 of its radii:
// (1/4)^31), for |k| up to 5 over the panel radius.
inline Result farReference(rezu::element const& e, V const& p, C k = 0.0) {
  using L = long double;
  using CL = std::complex<L>;
  struct P {
    L x, y, z;
  };
  auto sub = [](P a, P b) { return P{a.x - b.x, a.y - b.y, a.z - b.z}; };
  auto dot = [](P a, P b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  auto crs = [](P a, P b) {
    return P{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  };
  auto toP = [](V const& v) { return P{v.x, v.y, v.z}; };
  const int n = 16, parts = 2;
  std::vector<L> gx(n), gw(n);
  for (int i = 0; i < n; ++i) {
    L t = std::cos(static_cast<L>(rezu::kPiFull) * (i + 0.75L) / (n + 0.5L));
    for (int it = 0; it < 60; ++it) {
      L dp = n * (t * std::legendrel(n, t) - std::legendrel(n - 1, t)) / (t * t - 1);
      t -= std::legendrel(n, t) / dp;
    }
    L dp = n * (t * std::legendrel(n, t) - std::legendrel(n - 1, t)) / (t * t - 1);
    gx[i] = (1 + t) / 2;
    gw[i] = 1 / ((1 - t * t) * dp * dp);
  }
  std::size_t const nv = e.shape();
  P const v0 = toP(e.vertex(0)), v1 = toP(e.vertex(1)), v2 = toP(e.vertex(2));
  P const v3 = nv == 4 ? toP(e.vertex(3)) : v0;
  P const a = sub(v1, v0), b = sub(v3, v0);
  P const c = P{v0.x - v1.x + v2.x - v3.x, v0.y - v1.y + v2.y - v3.y, v0.z - v1.z + v2.z - v3.z};
  P const nrm = toP(e.normal()), q = toP(p);
  CL const ik = CL(0, 1) * CL(k.real(), k.imag());
  CL S = 0, gS[3] = {0, 0, 0}, gD[3] = {0, 0, 0};
  // The map's Jacobian along the normal has the sign of the corner order.
  P area{0, 0, 0};
  for (std::size_t i = 0; i < nv; ++i) {
    P const t = crs(toP(e.vertex(i)), toP(e.vertex((i + 1) % nv)));
    area = P{area.x + t.x, area.y + t.y, area.z + t.z};
  }
  L const sign = dot(area, nrm) < 0 ? -1 : 1;
  for (int pu = 0; pu < parts; ++pu)
    for (int i = 0; i < n; ++i)
      for (int pv = 0; pv < parts; ++pv)
        for (int j = 0; j < n; ++j) {
          L const u = (pu + gx[i]) / parts, v = (pv + gx[j]) / parts;
          P const du = P{a.x + v * c.x, a.y + v * c.y, a.z + v * c.z};
          P const dv = P{b.x + u * c.x, b.y + u * c.y, b.z + u * c.z};
          L const w = sign * dot(crs(du, dv), nrm) * gw[i] * gw[j] / (parts * parts);
          P const x = P{v0.x + u * a.x + v * b.x + u * v * c.x,
                        v0.y + u * a.y + v * b.y + u * v * c.y,
                        v0.z + u * a.z + v * b.z + u * v * c.z};
          P const r = sub(q, x);
          L const R = std::sqrt(dot(r, r)), rn = dot(r, nrm);
          CL const G = std::exp(ik * R) / R;
          CL const g1 = G * (ik * R - L(1)) / (R * R);
          CL const g2 = G * (L(3) - L(3) * ik * R + ik * ik * R * R) / (R * R * R * R);
          L const rc[3] = {r.x, r.y, r.z}, nc[3] = {nrm.x, nrm.y, nrm.z};
          S += w * G;
          for (int d = 0; d < 3; ++d) {
            gS[d] += w * g1 * rc[d];
            gD[d] -= w * (g2 * rn * rc[d] + g1 * nc[d]);
          }
        }
  auto toC = [](CL z) { return C(static_cast<double>(z.real()), static_cast<double>(z.imag())); };
  Result res;
  res.S = toC(S);
  res.gradS = VC(toC(gS[0]), toC(gS[1]), toC(gS[2]));
  res.D = toC(-(gS[0] * nrm.x + gS[1] * nrm.y + gS[2] * nrm.z));
  res.gradD = VC(toC(gD[0]), toC(gD[1]), toC(gD[2]));
  return res;
}

// Relative distance with a floor on the scale.
inline double relErr(C a, C b, double floor = 1.0) {
  return std::abs(a - b) / std::fmax(std::abs(b), floor);
}
inline double relErr(VC const& a, VC const& b, double floor = 1.0) {
  double d = std::sqrt(std::norm(a.x - b.x) + std::norm(a.y - b.y) + std::norm(a.z - b.z));
  return d / std::fmax(b.length(), floor);
}
inline VC toC(V const& v) { return VC(v.x, v.y, v.z); }

// Rotation about an oblique axis and a translation.
inline rezu::vector3D<double> transform(rezu::vector3D<double> const& p) {
  rezu::vector3D<double> axis(1.0, 2.0, -0.5);
  axis.normalize();
  double c = std::cos(0.7), s = std::sin(0.7);
  rezu::vector3D<double> r = c * p + s * rezu::cross(axis, p) + ((1 - c) * (axis * p)) * axis;
  return r + rezu::vector3D<double>(3.0, -7.0, 11.0);
}

// A panel on the given corners, moved by transform when moved is set.
inline rezu::element makePanel(std::vector<rezu::vector3D<double>> v, bool moved) {
  if (moved) {
    for (auto& p : v) p = transform(p);
  }
  return rezu::element(v, 0, 0, 1);
}

inline rezu::element unitSquare() {
  return makePanel({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, false);
}

// Point at panel-plane offsets (a, b) from the centroid along the tangents,
// height h along the normal, all scaled by the panel radius.
inline rezu::vector3D<double> at(rezu::element const& e, double a, double b, double h) {
  double s = e.boundingSphereRadius();
  return e.centroid() + (a * s) * e.tangent1() + (b * s) * e.tangent2() + (h * s) * e.normal();
}

// Points at and near corner k of e and its edge to corner k + 1, where the
// closed forms meet their zero distances.
inline std::vector<std::pair<std::string, rezu::vector3D<double>>> pointsNearCorner(
    rezu::element const& e, std::size_t k) {
  rezu::vector3D<double> v = e.vertex(k), w = e.vertex((k + 1) % e.shape());
  return {{"vertex", v},
          {"edge midpoint", 0.5 * (v + w)},
          {"edge line beyond", w + 0.5 * (w - v)},
          {"above vertex", v + 1e-3 * e.normal()},
          {"below vertex", v - 0.3 * e.normal()},
          {"above edge", 0.5 * (v + w) + 1e-2 * e.normal()}};
}

}  // namespace panelref

#endif
