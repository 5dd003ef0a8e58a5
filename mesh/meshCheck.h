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

// Bars (types 1 and 4) whose volumes overlap, or that touch: a face of one
// shares area with a face of the other (mesh/panelContact.h), as a bar
// standing on a grounded plane or two bars end to end. Bars that meet only
// along an edge or at a corner, or with a gap between them, pass.
void checkBarOverlap(const std::vector<surf::CondInfo*>& conductors);

// Two panels of different conductors that share area (mesh/panelContact.h):
// conductors of any shape, generated or read from a mesh file, that touch.
// The formulation takes each conductor on its own; two in contact are one
// conductor, whose currents it cannot give.
void checkConductorContact(Mesh const& m);

// The extent of the mesh (the diagonal of the box around all its nodes):
// at most surf::kMaxExtentRatio times its shortest panel edge and
// surf::kMaxSpreadRatio times the extent of its largest conductor.
void checkExtent(Mesh const& m);

// Two panels, neither of them a contact, that lie at one place (their
// centroids within a millionth of the shortest panel edge): a panel repeated
// in a mesh file, or panels lying through one another.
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
