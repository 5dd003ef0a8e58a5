// Terminal currents of solved bars in every computation mode.
#include <gtest/gtest.h>

#include <tnt/tnt_vec.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "extraction/formulation.h"
#include "extraction/portCurrent.h"
#include "inc/constants.h"
#include "tests/common/conductors.h"
#include "tests/common/filamentReference.h"
#include "tests/common/inductance.h"
#include "tests/common/testUtil.h"

using surf::Formulation;
using surf::PortCurrent;
using C = std::complex<double>;
using V = rezu::vector3D<double>;

namespace {

constexpr double kUnit = 1e-6;

// A structure solved for the left contact of its first conductor at 1 V and
// its right contact at 0.
struct Solved {
  meshtest::Structure s;
  mesh::Mesh m;
  std::unique_ptr<Formulation> f;
  TNT::Vector<C> x;
  double freq = 0.0;

  Solved(std::function<void(meshtest::Structure&)> const& build, double f0,
         surf::SimulationType simu = surf::MQS,
         std::function<void(mesh::Mesh&)> const& edit = nullptr)
      : freq(f0) {
    build(s);
    ::testing::internal::CaptureStdout();
    m.generateMesh(s.list, true, true, false);
    if (edit) edit(m);
    f = std::make_unique<Formulation>(m, s.list, simu, surf::OLD, surf::DIRECT,
                                      surf::makeSurfConst(kUnit), true);
    f->setupSystem(f0);
    int N = static_cast<int>(f->totalNumUnknown());
    TNT::Vector<C> rhs(N);
    x = TNT::Vector<C>(N);
    f->setupRHS(0, 1.0, 0.0, rhs);
    f->solveDirect(rhs, x);
    ::testing::internal::GetCapturedStdout();
  }

  // A bar 10 wide and 2 thick, l long.
  Solved(double l, int nl, double f0, surf::SimulationType simu = surf::MQS, int nw = 3,
         int nt = 1, bool withGrounded = false)
      : Solved(
            [&](meshtest::Structure& st) {
              st.box(10, 2, l, nw, nt, nl, kUnit);
              if (withGrounded)
                st.bar(V(20, 0, 0), V(30, 0, 0), V(20, 0, 2), V(20, l, 0), 2, 1, nl, kUnit,
                       surf::GROUNDED_COND);
            },
            f0, simu) {}

  // Currents of conductor cond in mode, printing the reports.
  std::pair<C, C> currentsPrinted(surf::CurrentCompMode mode, unsigned long cond = 0) {
    PortCurrent pc(mode, m, s.list, *f, freq, 1.0, surf::makeSurfConst(kUnit));
    C IL(0), IR(0);
    pc(x, 0, cond, IL, IR);
    return {IL, IR};
  }

  // The same with the reports returned in out.
  std::pair<C, C> currents(surf::CurrentCompMode mode, std::string* out = nullptr,
                           unsigned long cond = 0) {
    ::testing::internal::CaptureStdout();
    auto i = currentsPrinted(mode, cond);
    std::string text = ::testing::internal::GetCapturedStdout();
    if (out) *out = text;
    return i;
  }
};

const std::string kLow = "\nTerminal current computation uses low-frequency mode\n";
const std::string kHigh = "\nTerminal current computation uses high-frequency mode\n";

}  // namespace

// Both modes see the same current, entering at the left and leaving at the right.
TEST(PortCurrent, LowAndHighFrequencyModesAgree) {
  Solved b(400, 8, 1e8);
  auto low = b.currents(surf::LOW_FREQUENCY_MODE);
  auto high = b.currents(surf::HIGH_FREQUENCY_MODE);
  EXPECT_NEAR(std::abs(low.first + low.second), 0.0, 1e-6 * std::abs(low.first));
  EXPECT_NEAR(std::abs(high.first + high.second), 0.0, 1e-3 * std::abs(high.first));
  // Two discretisations of one current: they agree to the mesh's accuracy.
  EXPECT_NEAR(std::abs(low.first - high.first), 0.0, 0.05 * std::abs(low.first));
  // The DC limit: 1 V over the bar's resistance, and the reactive part,
  // some 1e-9 of it at 1 Hz, that the bar's inductance gives:
  // I = 1 / (R + i omega L), Im I = -omega L / R^2.
  Solved dc(400, 8, 1.0);
  auto i = dc.currents(surf::LOW_FREQUENCY_MODE);
  double r = 400e-6 / (5.8e7 * 10e-6 * 2e-6);
  EXPECT_NEAR(i.first.real(), 1.0 / r, 1e-3 / r);
  double l = testutil::barInductance(400e-6, 10e-6, 2e-6);
  double omega = 2 * rezu::kPi;
  EXPECT_NEAR(-i.first.imag() * r * r / omega, l, 0.05 * l);
  EXPECT_NEAR(i.second.imag(), -i.first.imag(), 1e-3 * std::fabs(i.first.imag()));
}

// AUTO compares the contact's smaller side (2 um) with the skin depth:
// below half a skin depth the low-frequency estimate, from there on the
// high-frequency one.
TEST(PortCurrent, AutomaticModeFollowsTheSkinDepth) {
  struct Case {
    double f;
    bool low;
  } cases[] = {
      {1e5, true},    // skin depth 209 um: ratio 0.01
      {2.7e8, true},  // 4.02 um: ratio 0.498
      {1e9, false},   // 2.09 um: ratio 0.96, the band
      {1e11, false},  // 0.21 um: ratio 9.6
  };
  for (auto const& c : cases) {
    Solved b(200, 6, c.f);
    std::string out;
    auto a = b.currents(surf::AUTO, &out);
    EXPECT_EQ(out.find(kLow) != std::string::npos, c.low) << c.f;
    EXPECT_EQ(out.find(kHigh) != std::string::npos, !c.low) << c.f;
    auto e = b.currents(c.low ? surf::LOW_FREQUENCY_MODE : surf::HIGH_FREQUENCY_MODE);
    EXPECT_EQ(a, e) << c.f;
    PortCurrent pc(surf::AUTO, b.m, b.s.list, *b.f, b.freq, 1.0, surf::makeSurfConst(kUnit));
    EXPECT_EQ(pc.inPhaseFromPower(0), !c.low) << c.f;
  }
}

// The cross power W of a solution with itself is twice the power it
// dissipates: for 1 V across a bar, Re Y = 1 / R at DC and, with the skin
// effect, the real part of the admittance that the independent
// volume-filament solution gives; a local estimate at the contact sees it
// only as a small part of a current set by the reactance. (Where the skin
// depth is not small against the length, the formulation applies the
// kernel's constant term apart, the power is not read from the surface and
// the contact's current gives R: a 200 um bar at 1 MHz.)
TEST(PortCurrent, CrossPowerGivesTheRealPartOfTheAdmittance) {
  struct Case {
    double f, l;
    int nw, nt, nl;
    double tol;
  } cases[] = {
      {1e6, 1000, 4, 2, 20, 0.01},  // skin depth 66 um: the DC resistance
      {1e9, 200, 8, 4, 10, 0.02},   // 2.09 um, about the thickness
      {2e10, 200, 8, 4, 10, 0.02},  // 0.47 um, a quarter of the thickness
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.f);
    Solved b(c.l, c.nl, c.f, surf::MQS, c.nw, c.nt);
    ASSERT_FALSE(b.f->constantTermApart(0));
    PortCurrent pc(surf::AUTO, b.m, b.s.list, *b.f, b.freq, 1.0, surf::makeSurfConst(kUnit));
    PortCurrent::PowerSample sample;
    pc.powerSample(b.x, sample);
    double w = pc.crossPower(sample, sample);
    EXPECT_NEAR(w, 2.0 * pc.dissipatedPower(b.x), 1e-12 * w);
    testutil::Dense z = testutil::filamentImpedance(
        {testutil::FilamentBar{{0, 10e-6, 0, 2e-6, 0, c.l * 1e-6}}}, c.f, 24, 12);
    double reY = (1.0 / z[0][0]).real();
    EXPECT_NEAR(w, reY, c.tol * reY);
  }
  Solved shortBar(200, 10, 1e6, surf::MQS, 4, 2);
  EXPECT_TRUE(shortBar.f->constantTermApart(0));
  PortCurrent pc(surf::AUTO, shortBar.m, shortBar.s.list, *shortBar.f, shortBar.freq, 1.0,
                 surf::makeSurfConst(kUnit));
  EXPECT_FALSE(pc.inPhaseFromPower(0));
}

// In the band a coarse contact gives estimates that disagree: the
// run says so, with the conductor, the frequency and the spread; outside the
// band, and for currents of conductors that are not excited, it is silent.
TEST(PortCurrent, DisagreeingEstimatesWarn) {
  Solved b(200, 6, 1e9);  // 3 x 1 panels across a contact of 0.96 skin depths
  auto low = b.currents(surf::LOW_FREQUENCY_MODE);
  auto high = b.currents(surf::HIGH_FREQUENCY_MODE);
  auto spread = [](C l, C h) { return std::abs(l - h) / std::abs(0.5 * (l + h)); };
  double d = std::max(spread(low.first, high.first), spread(low.second, high.second));
  ASSERT_GT(d, PortCurrent::kEstimateSpreadLimit);
  std::string out;
  b.currents(surf::AUTO, &out);
  std::ostringstream expected;
  expected << "\t Warning in portCurrent\n\t Conductor 0 at 1e+09 Hz: the low- and "
              "high-frequency estimates of its terminal current differ by "
           << 100 * d << " %";
  EXPECT_NE(out.find(expected.str()), std::string::npos) << out;

  PortCurrent other(surf::AUTO, b.m, b.s.list, *b.f, b.freq, 1.0, surf::makeSurfConst(kUnit));
  C IL, IR;
  ::testing::internal::CaptureStdout();
  other(b.x, 1, 0, IL, IR);  // the current of conductor 0 for an excitation of another
  EXPECT_EQ(::testing::internal::GetCapturedStdout().find("Warning"), std::string::npos);

  Solved lowBand(200, 6, 1e8);
  lowBand.currents(surf::AUTO, &out);
  EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
}

TEST(PortCurrent, TerminalPanelRings) {
  Solved b(200, 6, 1e9);
  PortCurrent pc(surf::HIGH_FREQUENCY_MODE, b.m, b.s.list, *b.f, 1e9, 1.0, surf::makeSurfConst(kUnit));
  pc.setupTerminalPanel(0);
  int J = 2 * (3 + 1);
  ASSERT_EQ(pc.leftTerminalPanel().size(), static_cast<std::size_t>(J));
  ASSERT_EQ(pc.nextToLeftTerminalPanel().size(), static_cast<std::size_t>(J));
  for (int p = 0; p < J; ++p) {
    EXPECT_EQ(pc.leftTerminalPanel()[p], p);                 // ring 0
    EXPECT_EQ(pc.nextToLeftTerminalPanel()[p], J + p);       // ring 1
    EXPECT_EQ(pc.rightTerminalPanel()[p], 5 * J + p);        // ring 5
    EXPECT_EQ(pc.nextToRightTerminalPanel()[p], 4 * J + p);  // ring 4
  }
}

// Two rings along the length: each terminal ring is the other's partner.
TEST(PortCurrent, TwoRingsAlongTheLength) {
  Solved b(20, 2, 1e10);
  std::string out;
  auto high = b.currents(surf::HIGH_FREQUENCY_MODE, &out);
  EXPECT_NE(out.find(kHigh), std::string::npos);
  EXPECT_TRUE(std::isfinite(high.first.real()) && std::isfinite(high.first.imag()));
  EXPECT_NEAR(std::abs(high.first + high.second), 0.0, 1e-6 * std::abs(high.first));
}

// Contacts with fewer than two panel rings behind them. Each terminal panel
// pairs with the panel across its free edge (two rings: the other terminal
// ring; three: the middle ring); with one ring each panel reaches from
// contact to contact and is its own partner: in MQS, and in EMQS too, since
// with every node on a contact the bar carries no charging current and both
// terminals carry one current. The current that enters leaves.
TEST(PortCurrent, ShortContactsAlongTheCurrent) {
  const int J = 2 * (3 + 1);  // panels per ring
  struct Case {
    int rings;
    surf::SimulationType simu;
    int nextToLeftRing, nextToRightRing;  // -1: no high-frequency estimate
  } cases[] = {{1, surf::MQS, 0, 0},
               {2, surf::MQS, 1, 0},
               {3, surf::MQS, 1, 1},
               {3, surf::EMQS, 1, 1},
               {1, surf::EMQS, 0, 0}};
  for (auto const& c : cases) {
    std::string name = std::to_string(c.rings) + (c.simu == surf::MQS ? " MQS" : " EMQS");
    Solved b(10.0 * c.rings, c.rings, 1e10, c.simu);
    std::string out;
    auto high = b.currents(surf::HIGH_FREQUENCY_MODE, &out);
    PortCurrent pc(surf::HIGH_FREQUENCY_MODE, b.m, b.s.list, *b.f, b.freq, 1.0,
                   surf::makeSurfConst(kUnit));
    bool formed = pc.setupTerminalPanel(0);
    ASSERT_TRUE(formed) << name;
    EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
    EXPECT_NE(out.find(kHigh), std::string::npos);
    if (c.simu == surf::MQS || c.rings == 1) {
      EXPECT_NEAR(std::abs(high.first + high.second), 0.0, 1e-3 * std::abs(high.first)) << name;
    }
    ASSERT_EQ(pc.leftTerminalPanel().size(), static_cast<std::size_t>(J));
    ASSERT_EQ(pc.rightTerminalPanel().size(), static_cast<std::size_t>(J));
    for (int p = 0; p < J; ++p) {
      EXPECT_EQ(pc.nextToLeftTerminalPanel()[p] / J, c.nextToLeftRing) << name;
      EXPECT_EQ(pc.nextToRightTerminalPanel()[p] / J, c.nextToRightRing) << name;
    }
  }
}

// Contacts without a ring of buffer panels (as a mesh file may give them)
// leave no panel to measure the field at: the low-frequency estimate stands
// in, with a warning that names the conductor, the frequency and what the
// estimate needs.
TEST(PortCurrent, NoBufferRingsFallBackWithAWarning) {
  Solved b([](meshtest::Structure& st) { st.box(10, 2, 200, 3, 1, 6, kUnit); }, 1e10, surf::EMQS,
           [](mesh::Mesh& m) {
             for (mesh::Panel& p : m.meshCondList_[0]->panelList_)
               if (p.type == mesh::BUFFER) p.type = mesh::NON_CONTACT;
           });
  std::string out;
  auto high = b.currents(surf::HIGH_FREQUENCY_MODE, &out);
  PortCurrent pc(surf::HIGH_FREQUENCY_MODE, b.m, b.s.list, *b.f, b.freq, 1.0,
                 surf::makeSurfConst(kUnit));
  EXPECT_FALSE(pc.setupTerminalPanel(0));
  EXPECT_TRUE(pc.leftTerminalPanel().empty() && pc.rightTerminalPanel().empty());
  EXPECT_NE(out.find("\t Warning in portCurrent\n\t Conductor 0 at 1e+10 Hz: the "
                     "high-frequency estimate of its terminal current cannot be formed"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(kLow), std::string::npos);
  EXPECT_EQ(high, b.currents(surf::LOW_FREQUENCY_MODE));
}

// One and three rings along a bar at 10 GHz (skin depth 0.66 um, a third of
// the thickness) give the resistance of twenty.
TEST(PortCurrent, FewRingsAgreeWithAFineMesh) {
  auto resistance = [](int rings) {
    Solved b(1000, rings, 1e10, surf::MQS, 6, 2);
    auto i = b.currents(surf::HIGH_FREQUENCY_MODE);
    return (1.0 / (0.5 * (i.first - i.second))).real();
  };
  double fine = resistance(20);
  for (int rings : {1, 3}) EXPECT_NEAR(resistance(rings), fine, 0.05 * fine) << rings;
}

// A rectangular spiral whose first segment has one step: the ring behind the
// left terminal is a corner's, so the terminal ring's own field gives the
// current. At 10 MHz both estimates are sound and agree at either end.
TEST(PortCurrent, OneRingBeforeABend) {
  Solved sp([](meshtest::Structure& st) { st.rectSpiral(1, 0, 0, 10, 20, 2, 200, 4, 2, 2, kUnit); },
            1e7);
  PortCurrent pc(surf::HIGH_FREQUENCY_MODE, sp.m, sp.s.list, *sp.f, sp.freq, 1.0,
                 surf::makeSurfConst(kUnit));
  ASSERT_TRUE(pc.setupTerminalPanel(0));
  for (int n : pc.nextToLeftTerminalPanel()) EXPECT_FALSE(sp.m.isBuffer(0, n));
  for (int n : pc.nextToRightTerminalPanel()) EXPECT_TRUE(sp.m.isBuffer(0, n));
  auto high = sp.currents(surf::HIGH_FREQUENCY_MODE);
  auto low = sp.currents(surf::LOW_FREQUENCY_MODE);
  EXPECT_NEAR(std::abs(high.first - low.first), 0.0, 0.02 * std::abs(low.first));
  EXPECT_NEAR(std::abs(high.second - low.second), 0.0, 0.02 * std::abs(low.second));
}

TEST(PortCurrent, ModeErrors) {
  Solved b(200, 6, 1e6);
  struct Case {
    surf::CurrentCompMode mode;
    const char* where;
    const char* what;
  } cases[] = {
      {surf::TWO_D_MODE, "portCurrent", "2D mode has not been implemented yet !"},
      {static_cast<surf::CurrentCompMode>(5), "portCurrent", "Illegal currentCompMode !"},
      // 1 MHz: the contact is far smaller than the skin depth.
      {surf::ENERGY_MODE, "PortCurrent::energyModeCurrent",
       "Energy Mode for current computation is invalid because frequency is not high enough."},
  };
  for (auto const& c : cases) {
    auto r = testutil::runInChild([&] { b.currentsPrinted(c.mode); });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find(std::string("\t Error in ") + c.where + "\n\t " + c.what + "\n"),
              std::string::npos)
        << r.out;
  }
}

TEST(PortCurrent, EnergyModeIsRealAndFinite) {
  Solved b(200, 6, 1e11);
  std::string out;
  auto e = b.currents(surf::ENERGY_MODE, &out);
  EXPECT_NE(out.find("\nTerminal current computation uses energy mode\n"), std::string::npos);
  EXPECT_EQ(e.first, e.second);
  EXPECT_EQ(e.first.imag(), 0.0);
  EXPECT_GT(e.first.real(), 0.0);
}

// A contact needs four corner vertices to give its size.
TEST(PortCurrent, FewerThanFourContactCornersAreFatal) {
  Solved b(200, 6, 1e6);
  PortCurrent pc(surf::AUTO, b.m, b.s.list, *b.f, 1e6, 1.0, surf::makeSurfConst(kUnit));
  std::vector<V> three = {V(0, 0, 0), V(1, 0, 0), V(0, 0, 1)};
  auto r = testutil::runInChild([&] { pc.getMinContactSize(three); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("fewer than four corner vertices"), std::string::npos) << r.out;
  std::vector<V> left, right;
  pc.findContactCorner(0, left, right);
  ASSERT_EQ(left.size(), 4u);
  ASSERT_EQ(right.size(), 4u);
  EXPECT_DOUBLE_EQ(pc.getMinContactSize(left), 2.0);  // width 10, thickness 2
}

// A grounded conductor has no contacts: the low-frequency mode finds no current.
TEST(PortCurrent, GroundedConductorHasNoTerminalCurrent) {
  Solved b(200, 6, 1e6, surf::MQS, 3, 1, true);
  auto g = b.currents(surf::LOW_FREQUENCY_MODE, nullptr, 1);
  EXPECT_EQ(g.first, C(0, 0));
  EXPECT_EQ(g.second, C(0, 0));
}

// In MQS the high-frequency current uses dE/dn alone; EMQS adds the normal field.
TEST(PortCurrent, HighFrequencyModeAcrossSimulationTypes) {
  Solved mqs(200, 6, 1e10, surf::MQS);
  Solved emqs(200, 6, 1e10, surf::EMQS);
  auto a = mqs.currents(surf::HIGH_FREQUENCY_MODE);
  auto b = emqs.currents(surf::HIGH_FREQUENCY_MODE);
  EXPECT_NEAR(std::abs(a.first - b.first), 0.0, 0.02 * std::abs(a.first));
}

namespace {

std::vector<std::string> lines(std::string const& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// "(re,im)  magnitude" as the dumps write it.
C dumpedValue(std::string const& line) {
  double re = 0, im = 0, mag = 0;
  EXPECT_EQ(std::sscanf(line.c_str(), "(%lf,%lf)  %lf", &re, &im, &mag), 3) << line;
  EXPECT_NEAR(mag, std::abs(C(re, im)), 1e-5 * mag + 1e-300) << line;
  return C(re, im);
}

}  // namespace

// The field dumps of a solved bar at low frequency: five panels along the
// length from each of the 8 left-terminal panels, one pair line per terminal
// panel, one line per left-contact panel.
TEST(PortCurrent, FieldDumps) {
  for (auto simu : {surf::MQS, surf::EMQS}) {
    Solved b(400, 8, 1e3, simu);
    std::string dir = testutil::makeTempDir("ombrix-dumps");
    auto r = testutil::runInChildIn(dir, [&] {
      PortCurrent pc(surf::AUTO, b.m, b.s.list, *b.f, b.freq, 1.0, surf::makeSurfConst(kUnit));
      pc.outputEAlongLength(0, b.x);
      pc.outputContactE(0, b.x);
    });
    ASSERT_EQ(r.exitCode, 0) << r.out;
    auto file = [&](const char* name) { return lines(testutil::readFile(dir + "/" + name)); };
    for (const char* name : {"dEdn_len.tmp", "En_len.tmp", "phi_len.tmp"})
      EXPECT_EQ(file(name).size(), 40u) << name;
    EXPECT_EQ(file("rho_len.tmp").size(), simu == surf::MQS ? 0u : 40u);
    for (const char* name : {"Ef_buf.tmp", "dEdn_buf.tmp", "En_buf.tmp"})
      EXPECT_EQ(file(name).size(), 8u) << name;
    auto contact = file("En_contact.tmp");
    ASSERT_EQ(contact.size(), 3u);

    PortCurrent pc(surf::AUTO, b.m, b.s.list, *b.f, b.freq, 1.0, surf::makeSurfConst(kUnit));
    pc.setupTerminalPanel(0);
    unsigned long t0 = static_cast<unsigned long>(pc.leftTerminalPanel()[0]);
    C en = b.f->getEn(0, t0, b.x);
    EXPECT_NEAR(std::abs(dumpedValue(file("En_len.tmp")[0]) - en), 0.0, 1e-5 * std::abs(en) + 1e-30);

    // At DC the tangential field is the uniform 1 V / 400 um along the bar.
    for (auto const& line : file("Ef_buf.tmp")) {
      C e = dumpedValue(line);
      EXPECT_NEAR(e.real(), 1.0 / 400, 0.02 / 400) << line;
    }
    // The contact's normal field integrates to the port current.
    C sum(0);
    for (auto const& line : contact) {
      double re, im, mag, area;
      ASSERT_EQ(std::sscanf(line.c_str(), "(%lf,%lf)  %lf  %lf", &re, &im, &mag, &area), 4);
      sum += 5.8e7 * kUnit * C(re, im) * area;
    }
    C IL = b.currents(surf::LOW_FREQUENCY_MODE).first;
    EXPECT_NEAR(std::abs(-sum - IL), 0.0, 1e-4 * std::abs(IL));
    std::filesystem::remove_all(dir);
  }
}
