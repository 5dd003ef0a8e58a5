// Checks of a whole structure that only its mesh, or the descriptions of
// several conductors together, can tell; each ends the run with a message
// naming the conductors and the values.
#ifndef OMBRIX_MESH_MESHCHECK_H
#define OMBRIX_MESH_MESHCHECK_H

#include <vector>

#include "driver/surfTypes.h"

namespace surf {
class CondInfo;
}

namespace mesh {

class Mesh;

// Bars (types 1 and 4) whose volumes overlap. Bars that only touch (share
// a face, an edge or part of one, such as a bar on a grounded plane) pass.
void checkBarOverlap(const std::vector<surf::CondInfo*>& conductors);

// The extent of the mesh (the diagonal of the box around all its nodes):
// at most surf::kMaxExtentRatio times its shortest panel edge and
// surf::kMaxSpreadRatio times the extent of its largest conductor.
void checkExtent(Mesh const& m);

// Two panels, neither of them a contact, that lie at one place (their
// centroids within a millionth of the shortest panel edge): conductors that
// share a face with matching panels, or a panel repeated in a mesh file.
// The equations of such a pair coincide and the system is singular.
void checkCoincidentPanels(Mesh const& m);

// A mesh read from a file: every conductor has panels other than contacts,
// and every conductor that is not grounded has a left
// and a right contact, each of quadrilaterals with at least four corner
// vertices (the terminal currents measure the contact by them), and
// quadrilaterals as the terminal panels (buffer panels with a corner on a
// contact) and the panels behind them, as far as the terminal currents of
// the simulation type pair them.
void checkContacts(Mesh const& m, const std::vector<surf::CondInfo*>& conductors,
                   surf::SimulationType simuType);

}  // namespace mesh

#endif
