// Three-component vector of double or std::complex<double>.
#ifndef OMBRIX_INC_VECTOR3D_H
#define OMBRIX_INC_VECTOR3D_H

#include <cmath>
#include <complex>
#include <cstddef>
#include <ostream>

namespace rezu {

template <class T>
struct vector3D {
  T x{};
  T y{};
  T z{};

  constexpr vector3D() = default;
  constexpr vector3D(T const& a, T const& b, T const& c) : x(a), y(b), z(c) {}

  // Component access by index 0, 1, 2.
  T& operator[](std::size_t i) { return i == 0 ? x : (i == 1 ? y : z); }
  T const& operator[](std::size_t i) const { return i == 0 ? x : (i == 1 ? y : z); }

  vector3D& operator+=(vector3D const& b) { x += b.x; y += b.y; z += b.z; return *this; }
  vector3D& operator-=(vector3D const& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
  vector3D& operator*=(T const& s) { x *= s; y *= s; z *= s; return *this; }
  vector3D& operator/=(T const& s) { x /= s; y /= s; z /= s; return *this; }

  // Euclidean length; for complex components the sum of squared moduli.
  double length() const { return std::sqrt(std::norm(x) + std::norm(y) + std::norm(z)); }

  // Divides by the length; a zero vector stays unchanged.
  vector3D& normalize() {
    double len = length();
    if (len != 0.0) { x /= len; y /= len; z /= len; }
    return *this;
  }

  // Components given in the frame (X, Y, Z) become global components:
  // v <- v.x*X + v.y*Y + v.z*Z.
  void rotateCoord(vector3D<double> const& X, vector3D<double> const& Y,
                   vector3D<double> const& Z) {
    T nx = x * X.x + y * Y.x + z * Z.x;
    T ny = x * X.y + y * Y.y + z * Z.y;
    T nz = x * X.z + y * Y.z + z * Z.z;
    x = nx; y = ny; z = nz;
  }
};

template <class T>
inline vector3D<T> operator+(vector3D<T> a, vector3D<T> const& b) { return a += b; }
template <class T>
inline vector3D<T> operator-(vector3D<T> a, vector3D<T> const& b) { return a -= b; }
template <class T>
inline vector3D<T> operator-(vector3D<T> const& a) { return vector3D<T>(-a.x, -a.y, -a.z); }
template <class T>
inline vector3D<T> operator*(vector3D<T> a, T const& s) { return a *= s; }
template <class T>
inline vector3D<T> operator*(T const& s, vector3D<T> a) { return a *= s; }
template <class T>
inline vector3D<T> operator/(vector3D<T> a, T const& s) { return a /= s; }

// A real vector scaled by a complex number.
inline vector3D<std::complex<double>> operator*(std::complex<double> const& s,
                                                vector3D<double> const& a) {
  return vector3D<std::complex<double>>(s * a.x, s * a.y, s * a.z);
}
inline vector3D<std::complex<double>> operator*(vector3D<double> const& a,
                                                std::complex<double> const& s) {
  return s * a;
}

// Unconjugated dot product of two vectors of the same type.
template <class T>
inline T operator*(vector3D<T> const& a, vector3D<T> const& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
template <class T>
inline T dot(vector3D<T> const& a, vector3D<T> const& b) { return a * b; }

// Unconjugated dot product of a complex and a real vector.
inline std::complex<double> operator*(vector3D<std::complex<double>> const& a,
                                      vector3D<double> const& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline std::complex<double> operator*(vector3D<double> const& a,
                                      vector3D<std::complex<double>> const& b) {
  return b * a;
}

// result = a.x*b.x + a.y*b.y + a.z*b.z, no conjugation, mixed real/complex.
template <class T1, class T2, class R>
inline void dotProd(R& result, vector3D<T1> const& a, vector3D<T2> const& b) {
  result = R(a.x) * R(b.x) + R(a.y) * R(b.y) + R(a.z) * R(b.z);
}

template <class T>
inline vector3D<T> cross(vector3D<T> const& a, vector3D<T> const& b) {
  return vector3D<T>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

template <class T>
inline double length(vector3D<T> const& a) { return a.length(); }

template <class T>
inline bool operator==(vector3D<T> const& a, vector3D<T> const& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
template <class T>
inline bool operator!=(vector3D<T> const& a, vector3D<T> const& b) { return !(a == b); }

template <class T>
inline std::ostream& operator<<(std::ostream& os, vector3D<T> const& v) {
  return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

}  // namespace rezu

#endif
