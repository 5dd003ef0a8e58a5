// Checks that conductor meshes are closed, consistently oriented surfaces.
#ifndef OMBRIX_TESTS_COMMON_MESHCHECK_H
#define OMBRIX_TESTS_COMMON_MESHCHECK_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inc/vector3D.h"
#include "mesh/mesh.h"

namespace testutil {

// Topology and geometry of one conductor's surface.
struct SurfaceCheck {
  long numNode = 0;
  long numEdge = 0;   // undirected edges
  long numPanel = 0;
  long euler = 0;     // numNode - numEdge + numPanel
  // Divergence theorem over the panels, each with the right-hand-rule normal
  // of its corner order: +volume for outward, -volume for inward normals.
  double signedVolume = 0.0;
  double area = 0.0;
  double minPanelArea = 0.0;
  // Empty when every directed edge appears exactly once in each direction,
  // every corner index is valid and distinct within its panel, and every
  // node is used.
  std::vector<std::string> problems;
};

SurfaceCheck checkSurface(std::vector<rezu::vector3D<double>> const& nodes,
                          std::vector<std::vector<int>> const& panels);
SurfaceCheck checkSurface(mesh::MeshCond const& cond);
SurfaceCheck checkSurface(mesh::Mesh const& m, unsigned long cond);

// Closed and consistently oriented, V - E + F == euler, normals into the
// conductor (negative signed volume), no zero-area panel; with
// expectedVolume > 0 also |signedVolume + expectedVolume| <= relTol * expectedVolume.
::testing::AssertionResult isClosedInwardSurface(SurfaceCheck const& s,
                                                 double expectedVolume = 0.0,
                                                 double relTol = 1e-9, long euler = 2);

// Every conductor of m is a closed surface with inward normals (Euler
// characteristic euler), and the counts, totals, offsets, panel shapes and
// types and the vertex list agree with the panels.
::testing::AssertionResult isConsistentClosedMesh(mesh::Mesh const& m, long euler = 2);

// Smallest distance between two nodes of the list (infinity for fewer than
// two nodes).
double minNodeDistance(std::vector<rezu::vector3D<double>> const& nodes);

// m written in the own mesh format and read back for the same conductor
// list has the same unit, totals, nodes (to the file's 10 significant
// digits), panels, types and vertex list.
::testing::AssertionResult readsBackUnchanged(mesh::Mesh const& m,
                                              std::vector<surf::CondInfo*> const& conductors);

}  // namespace testutil

#endif
