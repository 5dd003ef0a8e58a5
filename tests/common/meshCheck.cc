/*
 * Judges meshes by rebuilding from the panels what the mesh should satisfy. checkSurface walks the
 * corners of each panel to gather edges, area and signed volume, and isClosedInwardSurface turns
 * those figures into a pass or a list of faults. isConsistentClosedMesh applies both to each
 * conductor and then compares the stored counts, offsets and vertex list with its own recount.
 * readsBackUnchanged compares a mesh with its copy from a file, and minNodeDistance looks at node
 * spacing alone.
 */
#include "tests/common/meshCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "tests/common/testUtil.h"

namespace testutil {

namespace {

using V = rezu::vector3D<double>;

// Keeps the report of a badly broken mesh readable. Later problems are dropped, so the list's size
// is no total, but an empty list still means none was found.
constexpr std::size_t kMaxProblems = 10;

void addProblem(SurfaceCheck& s, std::string const& text) {
  if (s.problems.size() < kMaxProblems) s.problems.push_back(text);
}

// Each entry brings its own leading line break, so the result can follow a heading directly.
std::string join(std::vector<std::string> const& lines) {
  std::ostringstream os;
  for (auto const& l : lines) os << "\n  " << l;
  return os.str();
}

}  // namespace

SurfaceCheck checkSurface(std::vector<V> const& nodes,
                          std::vector<std::vector<int>> const& panels) {
  SurfaceCheck s;
  s.numNode = static_cast<long>(nodes.size());
  s.numPanel = static_cast<long>(panels.size());
  // Starts at infinity so that the first panel's area replaces it.
  s.minPanelArea = std::numeric_limits<double>::infinity();

  // Reference point near the surface keeps the volume sum well conditioned.
  V ref;
  for (auto const& p : nodes) ref += p;
  if (!nodes.empty()) ref /= static_cast<double>(nodes.size());

  // Counts how often each edge is walked in each direction. Neighbours with matching orientation
  // walk their shared edge in opposite directions: panels (0,1,2) and (0,2,3) give 2->0 and 0->2.
  std::map<std::pair<int, int>, int> directed;
  std::vector<char> used(nodes.size(), 0);
  for (std::size_t j = 0; j < panels.size(); ++j) {
    auto const& c = panels[j];
    bool valid = c.size() >= 3;
    if (!valid) addProblem(s, "panel " + std::to_string(j) + " has fewer than 3 corners");
    for (int n : c)
      if (n < 0 || n >= s.numNode) {
        addProblem(s, "panel " + std::to_string(j) + " names node " + std::to_string(n));
        valid = false;
      }
    // A skipped panel adds no edges or area, so its neighbours may also be reported as lacking
    // opposite edges.
    if (!valid) continue;
    // A repeated corner is reported but the panel is still processed. Corners (5,5,7) give the
    // edge 5->5, which is its own opposite and is not counted as an edge below.
    std::set<int> distinct(c.begin(), c.end());
    if (distinct.size() != c.size())
      addProblem(s, "panel " + std::to_string(j) + " repeats a corner");
    for (std::size_t k = 0; k < c.size(); ++k) {
      used[c[k]] = 1;
      // The modulo closes the loop from the last corner back to the first.
      ++directed[{c[k], c[(k + 1) % c.size()]}];
    }
    // Fan triangles from the first corner.
    double area = 0.0;
    for (std::size_t k = 1; k + 1 < c.size(); ++k) {
      V a = nodes[c[0]] - ref, b = nodes[c[k]] - ref, d = nodes[c[k + 1]] - ref;
      // Signed volume of the tetrahedron from ref to the triangle. On a closed surface the sum
      // does not depend on ref; a unit cube gives -1 with inward normals and +1 with outward ones.
      s.signedVolume += (a * rezu::cross(b, d)) / 6.0;
      area += 0.5 * rezu::cross(b - a, d - a).length();
    }
    s.area += area;
    s.minPanelArea = std::min(s.minPanelArea, area);
  }
  if (panels.empty()) s.minPanelArea = 0.0;

  long undirected = 0;
  for (auto const& e : directed) {
    int a = e.first.first, b = e.first.second;
    if (e.second != 1)
      addProblem(s, "edge " + std::to_string(a) + "->" + std::to_string(b) + " is used " +
                        std::to_string(e.second) + " times");
    auto back = directed.find({b, a});
    if (back == directed.end())
      addProblem(s, "edge " + std::to_string(a) + "->" + std::to_string(b) +
                        " has no opposite edge");
    // Counts a two-way edge once, at its a < b entry, and a one-way edge where it stands: 2->5
    // with 5->2 counts at 2->5, while a lone 5->2 counts because it has no opposite.
    if (a < b || back == directed.end()) ++undirected;
  }
  s.numEdge = undirected;
  for (std::size_t n = 0; n < used.size(); ++n)
    if (!used[n]) addProblem(s, "node " + std::to_string(n) + " is not used by any panel");
  // A box with six faces gives 8 - 12 + 6 = 2. A closed surface with one hole through it, like a
  // full ring, gives 0.
  s.euler = s.numNode - s.numEdge + s.numPanel;
  return s;
}

SurfaceCheck checkSurface(mesh::MeshCond const& cond) {
  std::vector<std::vector<int>> panels;
  panels.reserve(cond.panelList_.size());
  for (auto const& p : cond.panelList_) panels.push_back(p.nodeIndex);
  return checkSurface(cond.nodeList, panels);
}

SurfaceCheck checkSurface(mesh::Mesh const& m, unsigned long cond) {
  return checkSurface(*m.meshCondList_[cond]);
}

::testing::AssertionResult isClosedInwardSurface(SurfaceCheck const& s, double expectedVolume,
                                                 double relTol, long euler) {
  // Starts from the edge and corner problems, so that one failure message shows everything found.
  std::vector<std::string> faults = s.problems;
  if (s.euler != euler)
    faults.push_back("V - E + F = " + std::to_string(s.numNode) + " - " +
                     std::to_string(s.numEdge) + " + " + std::to_string(s.numPanel) + " = " +
                     std::to_string(s.euler) + ", expected " + std::to_string(euler));
  // The negated comparisons here and below also fail on NaN.
  if (!(s.signedVolume < 0.0)) {
    std::ostringstream os;
    os << "signed volume " << s.signedVolume << " is not negative (normals not inward)";
    faults.push_back(os.str());
  }
  if (!(s.minPanelArea > 0.0)) faults.push_back("a panel has zero area");
  // An expectedVolume of 0 skips this test. The signed volume is negative for a good mesh, so the
  // sum is the error: -1.98 against 2 leaves 0.02, which passes only from relTol 0.01 up.
  if (expectedVolume > 0.0 &&
      !(std::fabs(s.signedVolume + expectedVolume) <= relTol * expectedVolume)) {
    std::ostringstream os;
    os.precision(12);
    os << "signed volume " << s.signedVolume << ", expected " << -expectedVolume
       << " (relative tolerance " << relTol << ")";
    faults.push_back(os.str());
  }
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "surface is not closed with inward normals:"
                                       << join(faults);
}

::testing::AssertionResult isConsistentClosedMesh(mesh::Mesh const& m, long euler) {
  std::vector<std::string> faults;
  auto fault = [&faults](std::string const& t) {
    if (faults.size() < kMaxProblems) faults.push_back(t);
  };
  if (m.numCond_ != static_cast<int>(m.meshCondList_.size()))
    fault("numCond_ differs from the number of conductor meshes");

  // Running sums over the conductors already visited. Before conductor i is added, nodes and
  // panels are exactly the offsets it should have.
  long nodes = 0, panels = 0, nonContact = 0, nonContactCounted = 0;
  // The vertex list as it follows from the panels, built here without looking at vertexList_.
  std::vector<mesh::Vertex> expected;
  for (std::size_t i = 0; i < m.meshCondList_.size(); ++i) {
    mesh::MeshCond const& c = *m.meshCondList_[i];
    std::string cond = "conductor " + std::to_string(i) + ": ";
    if (c.numNode_ != static_cast<int>(c.nodeList.size())) fault(cond + "numNode_ is wrong");
    if (c.numPanel_ != static_cast<int>(c.panelList_.size()))
      fault(cond + "numPanel_ is wrong");
    if (m.nodeOffset(i) != nodes) fault(cond + "nodeOffset is wrong");
    if (m.panelOffset(i) != panels) fault(cond + "panelOffset is wrong");

    // Passes no expected volume, so just the sign of the volume is tested.
    auto surface = isClosedInwardSurface(checkSurface(c), 0.0, 0.0, euler);
    if (!surface) fault(cond + surface.message());

    // Turns a conductor's own node numbers into positions in the joint list: after a conductor of
    // 8 nodes, node 3 of the next one is entry 11.
    std::size_t base = expected.size();
    for (auto const& p : c.nodeList) {
      mesh::Vertex v;
      v.position = p;
      expected.push_back(v);
    }
    for (std::size_t j = 0; j < c.panelList_.size(); ++j) {
      mesh::Panel const& p = c.panelList_[j];
      std::size_t corners = p.shape == mesh::TRIANGLE ? 3 : 4;
      if ((p.shape != mesh::TRIANGLE && p.shape != mesh::QUADRILATERAL) ||
          p.nodeIndex.size() != corners)
        fault(cond + "panel " + std::to_string(j) + " has a wrong shape");
      // Relies on the enumerators of the valid types lying between these two.
      if (p.type < mesh::NON_CONTACT || p.type > mesh::BUFFER)
        fault(cond + "panel " + std::to_string(j) + " has an unknown type");
      bool contact = p.type != mesh::NON_CONTACT && p.type != mesh::BUFFER;
      if (!contact) ++nonContactCounted;
      for (int n : p.nodeIndex) {
        // The surface check above has already looked for such corners; skipping them keeps the
        // index into expected in range.
        if (n < 0 || static_cast<std::size_t>(n) >= c.nodeList.size()) continue;
        // Panel numbers are local to the conductor and arrive in ascending order. The comparison
        // below is sensitive to that order.
        expected[base + n].panelIndex.push_back(j);
        // Contact types override the default, and where panels of different contact types meet,
        // the one with the highest index decides.
        if (contact) expected[base + n].type = p.type;
      }
    }
    nodes += static_cast<long>(c.nodeList.size());
    panels += static_cast<long>(c.panelList_.size());
    nonContact += c.numNonContactPanel_;
  }
  if (m.totalNumNode_ != nodes) fault("totalNumNode_ is wrong");
  if (m.totalNumPanel_ != panels) fault("totalNumPanel_ is wrong");
  if (m.totalNumNonContactPanel_ != nonContact)
    fault("totalNumNonContactPanel_ differs from the conductors' sum");
  // Compares the conductors' stored counts with the recount from panel types; the test before it
  // only compares stored values with each other.
  if (nonContact != nonContactCounted)
    fault("numNonContactPanel_ differs from the panels of types NC and B");
  if (m.vertexList_.size() != expected.size()) {
    fault("vertexList_ has " + std::to_string(m.vertexList_.size()) + " entries, expected " +
          std::to_string(expected.size()));
  } else {
    for (std::size_t g = 0; g < expected.size(); ++g) {
      mesh::Vertex const& v = m.vertexList_[g];
      if (v.position != expected[g].position || v.type != expected[g].type ||
          v.panelIndex != expected[g].panelIndex)
        fault("vertex " + std::to_string(g) + " differs from its panels");
    }
  }
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "mesh is not consistent:" << join(faults);
}

// Sorting by x lets the inner loop stop once the x gap alone reaches the best distance so far. Two
// coincident nodes make best 0, after which no further pair is measured. Nodes that share one x
// get no benefit and are compared pair by pair.
double minNodeDistance(std::vector<V> const& nodes) {
  std::vector<V> sorted = nodes;
  std::sort(sorted.begin(), sorted.end(), [](V const& a, V const& b) { return a.x < b.x; });
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < sorted.size(); ++i)
    for (std::size_t j = i + 1; j < sorted.size() && sorted[j].x - sorted[i].x < best; ++j)
      best = std::min(best, (sorted[j] - sorted[i]).length());
  return best;
}

::testing::AssertionResult readsBackUnchanged(mesh::Mesh const& m,
                                              std::vector<surf::CondInfo*> const& conductors) {
  std::string dir = makeTempDir("ombrix-readback");
  std::string path = dir + "/m.mesh";
  mesh::Mesh r;
  ::testing::internal::CaptureStdout();
  m.outputMesh(path.c_str(), mesh::PATRAN_FORMAT);
  r.readMeshFile(conductors, path.c_str());
  ::testing::internal::GetCapturedStdout();
  // The file goes first because a directory must be empty to be removed. Both go before the
  // comparison, so a failed check leaves nothing behind.
  std::remove(path.c_str());
  std::remove(dir.c_str());

  std::vector<std::string> faults;
  auto fault = [&faults](std::string const& t) {
    if (faults.size() < kMaxProblems) faults.push_back(t);
  };
  if (r.numCond_ != m.numCond_ || r.unit_ != m.unit_ || r.totalNumNode_ != m.totalNumNode_ ||
      r.totalNumPanel_ != m.totalNumPanel_ ||
      r.totalNumNonContactPanel_ != m.totalNumNonContactPanel_)
    fault("the head or the totals differ");
  // The smaller count keeps the index valid in both meshes when the numbers of conductors differ.
  for (int i = 0; i < std::min(m.numCond_, r.numCond_); ++i) {
    std::string cond = "conductor " + std::to_string(i) + ": ";
    if (r.numNode(i) != m.numNode(i) || r.numPanel(i) != m.numPanel(i)) {
      fault(cond + "node or panel counts differ");
      // The loops below use m's counts to index r as well, so unequal counts must end this
      // conductor's comparison.
      continue;
    }
    if (r.meshCondList_[i]->numNonContactPanel_ != m.meshCondList_[i]->numNonContactPanel_)
      fault(cond + "numNonContactPanel_ differs");
    for (int n = 0; n < m.numNode(i); ++n) {
      V a = m.node(i, n), b = r.node(i, n);
      // The tolerance is relative to each coordinate, so a 0 must come back as exactly 0. Rounding
      // to 10 significant digits changes a value by at most 5e-10 of itself, which is within 1e-9.
      for (std::size_t k = 0; k < 3; ++k)
        if (!(std::fabs(a[k] - b[k]) <= 1e-9 * std::fabs(a[k])))
          fault(cond + "node " + std::to_string(n) + " moved");
    }
    for (int j = 0; j < m.numPanel(i); ++j)
      if (r.panelType(i, j) != m.panelType(i, j) || r.panelShape(i, j) != m.panelShape(i, j) ||
          r.meshCondList_[i]->panelList_[j].nodeIndex !=
              m.meshCondList_[i]->panelList_[j].nodeIndex)
        fault(cond + "panel " + std::to_string(j) + " differs");
  }
  if (r.vertexList_.size() != m.vertexList_.size()) {
    fault("the vertex lists differ in size");
  } else {
    // Positions are left out here, since exact equality would fail on the file's rounding and the
    // node loop has compared them with a tolerance.
    for (std::size_t g = 0; g < m.vertexList_.size(); ++g)
      if (r.vertexList_[g].type != m.vertexList_[g].type ||
          r.vertexList_[g].panelIndex != m.vertexList_[g].panelIndex)
        fault("vertex " + std::to_string(g) + " differs");
  }
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "mesh does not read back unchanged:" << join(faults);
}

}  // namespace testutil
