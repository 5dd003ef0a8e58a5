/*
 * Builds numerical integration rules on the reference triangle and maps their points to real
 * triangles. For a triangle the constructor looks up the number of points for the key, sizes the
 * point and weight tables, then fills them. Filling goes through small helpers that expand one
 * pair of barycentric coordinates into its symmetric copies and append each with put(), which
 * advances the shared cursor index_. Afterwards point() and weight() read the tables by index.
 */
#include "inc/cubature.h"

#include <cassert>
#include <stdexcept>

#include "inc/utils.h"

namespace rezu {

namespace {
// The rule every unknown key falls back to.
const int kFallbackKey = 1101;
const char* const kUnknownRule =
    "Unknown rule or degree, use the default highest degree cubature instead";
// SIMPLEX2_FULLY1 compares its argument with a literal for exact equality, and 1.0 / 3.0 rounds to
// the same double as that literal.
const double kThird = 1.0 / 3.0;

// Number of points of the rule with this key; 0 for a key not in the table.
std::size_t numPointOfRule(int key) {
  // Each count has to match what the case of the same key in findPointAndWeightInTriangle appends:
  // 801 puts 1 + 3 + 3 + 3 + 6 = 16 points.
  switch (key) {
    case 101:
      return 1;
    case 201:
      return 3;
    case 301:
      return 4;
    case 302:
      return 6;
    case 401:
      return 6;
    case 501:
      return 7;
    case 601:
    case 602:
    case 701:
      return 12;
    case 801:
      return 16;
    case 901:
      return 19;
    case 1001:
    case 1002:
      return 25;
    case 1101:
      return 28;
    default:
      return 0;
  }
}
}  // namespace

Cubature::Cubature() : degree_(0), rule_(0), shape_(TRIANGLE), numPoint_(0), index_(0) {}

// index_ has to start at zero, because put() fills the tables from there. A shape other than the
// two handled ones throws, so no such object comes into being.
Cubature::Cubature(int degree, int rule, Shape shape)
    : degree_(degree), rule_(rule), shape_(shape), numPoint_(0), index_(0) {
  switch (shape_) {
    case TRIANGLE:
      setupTriangleCubtature();
      break;
    case SQUARE:
      setupSquareCubtature();
      break;
    default:
      throw std::domain_error("unknown cubature shape");
  }
}

// The count comes first because both tables must have their full size before put() assigns into
// them by index.
void Cubature::setupTriangleCubtature() {
  findNumPointInTriangleCubature();
  points_.assign(numPoint_, vector3D<double>(0.0, 0.0, 0.0));
  weights_.assign(numPoint_, 0.0);
  findPointAndWeightInTriangle();
}

vector3D<double> Cubature::point(std::vector<vector3D<double>> const& vertices,
                                 std::size_t i) const {
  switch (shape_) {
    case TRIANGLE: {
      assert(i < numPoint_ && vertices.size() >= 3);
      // The three stored coordinates weight the three vertices, so rule 101 returns the centroid;
      // vertices beyond the third are ignored.
      vector3D<double> const& b = points_[i];
      return vertices[0] * b.x + vertices[1] * b.y + vertices[2] * b.z;
    }
    case SQUARE:
      return vector3D<double>(0.0, 0.0, 0.0);
    default:
      throw std::domain_error("unknown cubature shape");
  }
}

// The triangle weights add up to 1/2, the area of the reference triangle, so passing twice a
// triangle's area A as x makes them sum to A: rule 101 gives 0.5 * 2A.
double Cubature::weight(double x, std::size_t i) const {
  assert(i < numPoint_);
  return shape_ == SQUARE ? weights_[i] * 2.0 * x : weights_[i] * x;
}

void Cubature::findNumPointInTriangleCubature() {
  std::size_t n = numPointOfRule(key());
  if (n == 0) {
    warningMessage("cubature : findNumPointInTriangleCubature", kUnknownRule);
    n = numPointOfRule(kFallbackKey);
  }
  numPoint_ = n;
}

void Cubature::put(double b0, double b1, double w) {
  assert(index_ < numPoint_);
  points_[index_] = vector3D<double>(b0, b1, (1.0 - b0) - b1);
  weights_[index_] = w;
  ++index_;
}

void Cubature::SIMPLEX2_FULLY1(double coord1, double coord2, double w) {
  assert(coord1==0.33333333333333333);
  assert(coord1==coord2);
  put(coord1, coord2, w);
}

// A point with two equal coordinates has three distinct permutations, found by moving the odd one
// through the positions: 0.2, 0.2 gives (0.2, 0.2, 0.6), (0.6, 0.2, 0.2) and (0.2, 0.6, 0.2).
void Cubature::SIMPLEX2_FULLY3(double coord1, double coord2, double w) {
  assert(coord1==coord2);
  double coord3 = 1.0 - coord1 - coord2;
  put(coord1, coord2, w);
  put(coord3, coord1, w);
  put(coord2, coord3, w);
}

// Appends all six permutations of the three coordinates. Were the first two equal, each point
// would appear twice and count double, hence the assert.
void Cubature::SIMPLEX2_FULLY6(double coord1, double coord2, double w) {
  assert(coord1!=coord2);
  double coord3 = 1.0 - coord1 - coord2;
  put(coord1, coord2, w);
  put(coord1, coord3, w);
  put(coord2, coord1, w);
  put(coord3, coord1, w);
  put(coord2, coord3, w);
  put(coord3, coord2, w);
}

// Appends the three cyclic shifts but not the mirrored orders, so rule 701, built from it, lacks
// reflection symmetry. No relation between the coordinates is required.
void Cubature::SIMPLEX2_ROTATIONAL3(double coord1, double coord2, double w) {
  double coord3 = 1.0 - coord1 - coord2;
  put(coord1, coord2, w);
  put(coord3, coord1, w);
  put(coord2, coord3, w);
}

// Rules 101, 201, 301, 501, 701 and 1101 are the classical ones; the others
// were solved from the moment equations of their orbit structure (exact to
// their degree on the reference triangle, all points inside, weights
// positive).
void Cubature::findPointAndWeightInTriangle() {
  int k = key();
  // The key is still the unknown one here, so the fallback is chosen a second time; it must be the
  // same rule as in findNumPointInTriangleCubature or the points would not fit the tables.
  if (numPointOfRule(k) == 0) {
    warningMessage("cubature : findPointAndWeightInTriangle", kUnknownRule);
    k = kFallbackKey;
  }
  switch (k) {
    case 101:
      SIMPLEX2_FULLY1(kThird, kThird, 0.5);
      break;
    case 201:
      SIMPLEX2_FULLY3(1.0 / 6.0, 1.0 / 6.0, 1.0 / 6.0);
      break;
    case 301:
      // The centroid carries a negative weight; the total is still -0.28125 + 3 *
      // 0.2604166666666667 = 0.5.
      SIMPLEX2_FULLY1(kThird, kThird, -0.28125);
      SIMPLEX2_FULLY3(0.2, 0.2, 0.2604166666666667);
      break;
    case 302:
      SIMPLEX2_FULLY6(0.65902762237409222, 0.23193336855303057, 0.083333333333333333);
      break;
    case 401:
      SIMPLEX2_FULLY3(0.44594849091596489, 0.44594849091596489, 0.11169079483900573);
      SIMPLEX2_FULLY3(0.091576213509770743, 0.091576213509770743, 0.054975871827660934);
      break;
    case 501:
      SIMPLEX2_FULLY1(kThird, kThird, 0.1125);
      SIMPLEX2_FULLY3(0.10128650732345633, 0.10128650732345633, 0.06296959027241357);
      SIMPLEX2_FULLY3(0.47014206410511505, 0.47014206410511505, 0.0661970763942531);
      break;
    case 601:
      SIMPLEX2_FULLY3(0.24928674517091042, 0.24928674517091042, 0.058393137863189683);
      SIMPLEX2_FULLY3(0.063089014491502228, 0.063089014491502228, 0.025422453185103408);
      SIMPLEX2_FULLY6(0.053145049844816947, 0.31035245103378441, 0.041425537809186788);
      break;
    case 602:
      SIMPLEX2_FULLY3(0.48013796411221504, 0.48013796411221504, 0.040365544796515489);
      SIMPLEX2_FULLY3(0.21942998254978296, 0.21942998254978296, 0.085666562076490515);
      SIMPLEX2_FULLY6(0.019371724361240788, 0.14161901592396816, 0.020317279896830331);
      break;
    case 701:
      SIMPLEX2_ROTATIONAL3(0.06238226509440212, 0.06751786707391609, 0.02651702815743625);
      SIMPLEX2_ROTATIONAL3(0.05522545665692661, 0.3215024938519818, 0.043881408714446055);
      SIMPLEX2_ROTATIONAL3(0.03432430294509715, 0.6609491961867356, 0.028775042784981584);
      SIMPLEX2_ROTATIONAL3(0.5158423343535917, 0.2777161669763918, 0.06749318700980278);
      break;
    case 801:
      SIMPLEX2_FULLY1(kThird, kThird, 0.072157803838893584);
      SIMPLEX2_FULLY3(0.45929258829272316, 0.45929258829272316, 0.047545817133642312);
      SIMPLEX2_FULLY3(0.17056930775176021, 0.17056930775176021, 0.051608685267359125);
      SIMPLEX2_FULLY3(0.050547228317030975, 0.050547228317030975, 0.01622924881159904);
      SIMPLEX2_FULLY6(0.0083947774099576053, 0.26311282963463811, 0.013615157087217497);
      break;
    case 901:
      SIMPLEX2_FULLY1(kThird, kThird, 0.048567898141399417);
      SIMPLEX2_FULLY3(0.48968251919873763, 0.48968251919873763, 0.015667350113569535);
      SIMPLEX2_FULLY3(0.43708959149293664, 0.43708959149293664, 0.03891377050238714);
      SIMPLEX2_FULLY3(0.18820353561903273, 0.18820353561903273, 0.039823869463605127);
      SIMPLEX2_FULLY3(0.04472951339445271, 0.04472951339445271, 0.012788837829349016);
      SIMPLEX2_FULLY6(0.036838412054736284, 0.2219629891607657, 0.021641769688644689);
      break;
    case 1001:
      SIMPLEX2_FULLY1(kThird, kThird, 0.04540899519137679);
      SIMPLEX2_FULLY3(0.48557763338365738, 0.48557763338365738, 0.018362978878233352);
      SIMPLEX2_FULLY3(0.10948157548503705, 0.10948157548503705, 0.022660529717763967);
      SIMPLEX2_FULLY6(0.14170721941487995, 0.30793983876412095, 0.036378958422710054);
      SIMPLEX2_FULLY6(0.025003534762686386, 0.24667256063990269, 0.014163621265528742);
      SIMPLEX2_FULLY6(0.0095408154002994576, 0.066803251012200266, 0.0047108334818664117);
      break;
    case 1002:
      SIMPLEX2_FULLY1(kThird, kThird, 0.039947252370619854);
      SIMPLEX2_FULLY3(0.42508621060209057, 0.42508621060209057, 0.035561901116188667);
      SIMPLEX2_FULLY3(0.023308867510000191, 0.023308867510000191, 0.0041119093452320978);
      SIMPLEX2_FULLY6(0.35874014186443146, 0.61131382618139765, 0.018679928117152638);
      SIMPLEX2_FULLY6(0.035632559587503481, 0.14329537042686715, 0.015443328442281994);
      SIMPLEX2_FULLY6(0.14792562620953444, 0.22376697357697301, 0.022715296148085009);
      break;
    case 1101:
      // The two coordinates add up to one within rounding, so the third is practically zero and
      // these six points lie on the edges, two on each.
      SIMPLEX2_FULLY6(0.8588702812826366, 0.1411297187173633, 0.003681191891650277);
      SIMPLEX2_FULLY1(kThird, kThird, 0.04398865058111612);
      SIMPLEX2_FULLY3(0.025989140928287396, 0.025989140928287396, 0.004372155776868012);
      SIMPLEX2_FULLY3(0.09428750264792249, 0.09428750264792249, 0.019040785996967468);
      SIMPLEX2_FULLY3(0.4946367750172138, 0.4946367750172138, 0.009427724028065645);
      SIMPLEX2_FULLY3(0.20734338261451132, 0.20734338261451132, 0.03607984877236976);
      SIMPLEX2_FULLY3(0.4389078057004921, 0.4389078057004921, 0.034664569352767946);
      SIMPLEX2_FULLY6(0.6779376548825904, 0.04484167758913044, 0.020528157714644283);
      break;
  }
  // Each case must fill the tables exactly; fewer points would leave entries with zero weight. The
  // cursor then returns to zero.
  assert(index_ == numPoint_);
  index_ = 0;
}

}  // namespace rezu
