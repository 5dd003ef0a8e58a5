// Frequency sampling: the lists, the middle frequency and the error precedence.
#include <gtest/gtest.h>

#include <cmath>

#include "driver/frequencySample.h"
#include "tests/common/testUtil.h"

using surf::FrequencySample;

// The middle frequency is one of the samples, not a computed mean: 1e8, the third of four, in the
// logarithmic sweep, but 1e6, the first of two, in the last linear one. Neither num / 2 nor (num -
// 1) / 2 as an index fits both rows.
TEST(FrequencySample, Lists) {
  struct Case {
    double fmin, fmax;
    int num;
    surf::SampleMethod method;
    std::vector<double> points;
    double mid;
  } cases[] = {
      {1e9, 1e9, 1, surf::LOGRITHMIC, {1e9}, 1e9},
      {1e6, 1e9, 4, surf::LOGRITHMIC, {1e6, 1e7, 1e8, 1e9}, 1e8},
      {0, 1e9, 3, surf::LINEAR, {0, 5e8, 1e9}, 5e8},
      {1e6, 1e9, 2, surf::LINEAR, {1e6, 1e9}, 1e6},
      {0, 0, 1, surf::LOGRITHMIC, {0}, 0},
  };
  for (auto const& c : cases) {
    FrequencySample s(c.fmin, c.fmax, c.num, c.method);
    // Fatal on a mismatch, since the loop below indexes both lists.
    ASSERT_EQ(s.points.size(), c.points.size());
    // The tolerance scales with the last point: 1e-3 Hz for a sweep ending at 1e9, and exactly 0
    // for the row {0}.
    for (size_t i = 0; i < c.points.size(); ++i)
      EXPECT_NEAR(s.points[i], c.points[i], 1e-12 * c.points.back());
    EXPECT_NEAR(s.midFreq, c.mid, 1e-12 * c.points.back());
  }
}

// A zero start is refused here for a logarithmic sweep of three points, though Lists accepts it
// for a linear sweep and for a single point. The NAN row needs a range check that also fails on
// unordered comparisons; a plain fmin < 0 would let it through.
TEST(FrequencySample, ErrorsAndPrecedence) {
  struct Case {
    double fmin, fmax;
    int num;
    int method;
    const char* stderrText;  // empty when the method error comes first
  } cases[] = {
      {1e6, 1e9, 1, 0, "Inconsistant frequency range and sampling number!"},
      {1e6, 1e9, 1, 1, "Inconsistant frequency range and sampling number!"},
      {1e9, 1e9, 3, 0, "Inconsistant frequency range and sampling number!"},
      {1e9, 1e9, 3, 1, "Inconsistant frequency range and sampling number!"},
      {1e6, 1e9, 0, 0, "Number of frequency sampling points should be positive!"},
      {1e6, 1e9, 0, 1, "Number of frequency sampling points should be positive!"},
      {1e6, 1e9, -5, 0, "Number of frequency sampling points should be positive!"},
      {1e6, 1e9, -2147483647, 1, "Number of frequency sampling points should be positive!"},
      {1e9, 1e6, 5, 1,
       "Begin of the frequency range should be less than end of the frequency range!"},
      {-1, 1e6, 5, 1, "Begin of the frequency range should be positive!"},
      {1, -1e6, 5, 1, "End of the frequency range should be positive!"},
      {0, 1e9, 3, 0, "Begin of the frequency range should be positive!"},
      {NAN, 1e9, 3, 1, "Begin of the frequency range should be positive!"},
  };
  for (auto const& c : cases) {
    // The constructor ends the process on bad data, so each row runs in a child and the loop goes
    // on.
    auto r = testutil::runInChild([&] {
      FrequencySample s(c.fmin, c.fmax, c.num, static_cast<surf::SampleMethod>(c.method));
    });
    EXPECT_EQ(r.exitCode, 1);
    // Compared whole, so a second message after the first would fail too.
    EXPECT_EQ(r.err, std::string(c.stderrText) + "\n");
    EXPECT_EQ(r.out,
              "\n\t Error in frequencySample : frequencySample\n"
              "\t Illegal frequency sampling data\n\t Exit ... \n");
  }
  // An unknown method is reported before a bad range.
  auto r = testutil::runInChild([] {
    FrequencySample s(1e9, 1e6, 5, static_cast<surf::SampleMethod>(2));
  });
  EXPECT_EQ(r.exitCode, 1);
  // The same range, 1e9 down to 1e6, puts a line on stderr in the table above; an empty stderr
  // shows that its check was not reached.
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Illegal frequency sampling method"), std::string::npos);
}

// -0 passes the range check as 0 does; the sample holds +0 (2 pi f at -0
// put the wavenumber on the other branch: a singular system, or NaN).
TEST(FrequencySample, NegativeZeroIsZero) {
  for (auto method : {surf::LOGRITHMIC, surf::LINEAR}) {
    FrequencySample s(-0.0, -0.0, 1, method);
    // -0.0 == 0.0 holds, so only the sign bit tells them apart.
    EXPECT_FALSE(std::signbit(s.fmin));
    EXPECT_FALSE(std::signbit(s.fmax));
    EXPECT_FALSE(std::signbit(s.midFreq));
    ASSERT_EQ(s.points.size(), 1u);
    EXPECT_FALSE(std::signbit(s.points[0]));
  }
  FrequencySample sweep(-0.0, 1e9, 3, surf::LINEAR);
  EXPECT_FALSE(std::signbit(sweep.points[0]));
  EXPECT_EQ(sweep.points[1], 5e8);
}

TEST(FrequencySample, CopiesByValue) {
  FrequencySample a(1e6, 1e9, 4, surf::LOGRITHMIC);
  FrequencySample b(1e9, 1e9, 1, surf::LOGRITHMIC);
  // The target holds one point before and must hold four after.
  b = a;
  EXPECT_EQ(b.points, a.points);
  EXPECT_EQ(b.num, 4);
}
