/*
 * Builds the panel mesh of a set of conductors, either with one mesher per conductor shape or from
 * a mesh file, answers questions about it and writes it out in two text formats. Both ways fill
 * meshCondList_ first, then total the panels and nodes, then flatten the nodes into vertexList_,
 * and this order matters because each step reads what the previous one left. Panels name nodes by
 * an index local to their conductor, so a lookup in the flat list adds the conductor's node
 * offset. Errors go through surf::errorMessage, and the code after such a call relies on it not
 * returning.
 */
#include "mesh/mesh.h"

#include <algorithm>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "driver/condInfo.h"
#include "driver/rectSpiral.h"
#include "driver/ring.h"
#include "driver/service.h"
#include "driver/sizeLimit.h"
#include "driver/spiral.h"
#include "driver/wire.h"
#include "inc/constants.h"
#include "inc/element.h"
#include "mesh/meshRectSpiral.h"
#include "mesh/meshRing.h"
#include "mesh/meshSize.h"
#include "mesh/meshSpiral.h"
#include "mesh/meshWire.h"

namespace mesh {

namespace {

using rezu::kMaxLineLength;

// Blank-separated items of a line.
std::vector<std::string> splitItems(const char* text) {
  // An item is stored only if it has a character, so trailing blanks add nothing: "Q 0  NC " gives
  // three items, and a blank text gives an empty list.
  std::vector<std::string> items;
  const char* p = text;
  while (*p) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* start = p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (p > start) items.emplace_back(start, p);
  }
  return items;
}

// The whole item must be a decimal integer that fits an int.
bool parseInt(std::string const& item, int& value) {
  // Parsed in the wider type first, so that 3000000000 fails the range test instead of wrapping in
  // the cast. On failure the caller's value is left as it was.
  long long v = 0;
  if (!surf::parseWholeInteger(item.c_str(), v) || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// The whole item must be a finite floating-point number.
bool parseDouble(std::string const& item, double& value) {
  return surf::parseWholeFiniteDouble(item.c_str(), value);
}

// One letter decides the kind of a line, in either case: "V", "v" and "vertex" are the same to the
// callers. The inner cast is needed because tolower is undefined for negative char values.
char firstLetter(std::string const& item) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(item[0])));
}

// Panel type of a mesh-file word; false for an unknown word.
bool panelTypeOfWord(std::string const& word, int& type) {
  // Words match in all upper or all lower case; a mixed form such as "Lc" is unknown, and type
  // then keeps its old value.
  static const std::pair<const char*, int> words[] = {
      {"NC", NON_CONTACT}, {"nc", NON_CONTACT}, {"C", CONTACT},       {"c", CONTACT},
      {"LC", LEFT_CONTACT}, {"lc", LEFT_CONTACT}, {"RC", RIGHT_CONTACT}, {"rc", RIGHT_CONTACT},
      {"B", BUFFER},       {"b", BUFFER}};
  for (auto const& w : words)
    if (word == w.first) {
      type = w.second;
      return true;
    }
  return false;
}

// The trailing blank separates the word from the first node index that follows it. The words are
// among those panelTypeOfWord accepts, so a written panel line can be read back.
const char* wordOfPanelType(int type) {
  switch (type) {
    case NON_CONTACT: return "NC ";
    case CONTACT: return "C ";
    case LEFT_CONTACT: return "LC ";
    case RIGHT_CONTACT: return "RC ";
    case BUFFER: return "B ";
    default: return "";
  }
}

// Why the corners of a panel of a mesh file outline no panel, or nullptr:
// the engine divides by the vector area (sum over the fan from corner 0 of
// (v[k] - v[0]) x (v[k+1] - v[0])), and a quadrilateral whose corners are
// listed in crossing order (a bow-tie) has two lobes of opposite sense whose
// areas cancel. Around the outline of a simple quadrilateral the turns
// (v[k] - v[k-1]) x (v[k+1] - v[k]) all point one way, or all but one
// (a reflex corner); a bow-tie turns twice each way. A warped quadrilateral
// is refused by the panel integrals' own measure. Corners at one point and
// sizes beyond the range of doubles are the extent check's to report.
std::string outlineFault(std::vector<rezu::vector3D<double>> const& v) {
  using V = rezu::vector3D<double>;
  auto finite = [](V const& a) {
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
  };
  const std::size_t n = v.size();
  // The index wraps, so the last corner is also compared with the first.
  for (std::size_t k = 0; k < n; ++k)
    if (v[k] == v[(k + 1) % n]) return {};
  if (n == 4) {
    V turn[4];
    std::size_t largest = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      // (k + 3) % 4 is the previous corner without an unsigned index going below zero. The square
      // (0,0), (1,0), (1,1), (0,1) has four turns of z = +1.
      turn[k] = rezu::cross(v[k] - v[(k + 3) % 4], v[(k + 1) % 4] - v[k]);
      if (!finite(turn[k])) return {};
      if (turn[k].length() > turn[largest].length()) largest = k;
    }
    int forward = 0, backward = 0;
    for (V const& t : turn) {
      // The longest turn serves as the reference direction because rounding disturbs it least. A
      // zero turn, where three corners lie on a line, counts neither as forward nor as backward.
      double along = t * turn[largest];
      forward += along > 0.0;
      backward += along < 0.0;
    }
    // The corners (0,0), (1,1), (1,0), (0,1) turn by z = +1, -1, -1, +1, which makes two each way
    // and is reported.
    if (forward == 2 && backward == 2)
      return "its corners are listed in crossing order (a bow-tie: the edges from the first "
             "to the second and from the third to the fourth corner, or the other two, cross); "
             "list them in order around the panel";
  }
  V area;
  // The sum is twice the vector area: the unit square's two fan triangles contribute 1 each. Just
  // its being zero matters here, so it is not halved.
  for (std::size_t k = 1; k + 1 < n; ++k) area += rezu::cross(v[k] - v[0], v[k + 1] - v[0]);
  if (!finite(area)) return {};
  if (area.length() == 0.0) return "it has no area: its corners lie on one line";
  // Three points always share a plane, so a triangle gets 0 and is not measured.
  double const offPlane = n == 4 ? rezu::element(v, 0, 0).nonPlanarity() : 0.0;
  if (offPlane >= rezu::kNonPlanarTolerance)
    return "its corners are not on one plane (a corner lies " + surf::numberText(offPlane) +
           " of its diagonal off the panel's plane, above " +
           surf::numberText(rezu::kNonPlanarTolerance) + "); move them onto one plane";
  return {};
}

// Stops the build for an unknown type, a null conductor or an object whose class does not match
// its condType. Because it does not return, the lines after a failed dynamic_cast can use the
// pointer.
[[noreturn]] void illegalCondType() {
  surf::errorMessage("mesh::generateMesh", "Illegal condType in input file");
}

}  // namespace

// The mesh owns its conductors. They are deleted through the base pointer, so MeshCond needs a
// virtual destructor, and null slots are harmless to delete.
Mesh::~Mesh() {
  for (MeshCond* c : meshCondList_) delete c;
}

// ---------------------------------------------------------------------------
// Building

void Mesh::generateMesh(const std::vector<surf::CondInfo*>& conductors, bool nonUniform,
                        bool quadOnly, bool checkAspectRatio) {
  if (conductors.empty()) surf::errorMessage("mesh::generateMesh", "No conductor to mesh");
  // Runs before the first mesher is constructed, so input refused here costs no panel storage.
  checkMeshSize(conductors, quadOnly);
  numCond_ = static_cast<int>(conductors.size());
  // The slots start as null so that a list left half filled by a failing mesher can still be
  // destroyed.
  meshCondList_.assign(numCond_, nullptr);
  // One unit holds for the whole mesh and is taken from the first conductor; readMeshHead compares
  // the file's unit with the same one.
  unit_ = conductors[0]->unit;

  for (int i = 0; i < numCond_; ++i) {
    const surf::CondInfo* c = conductors[i];
    if (c == nullptr) illegalCondType();
    try {
      switch (c->condType) {
        case surf::WIRE_COND:
        case surf::GROUNDED_COND: {
          // A grounded shape from a mesh file is stored with type 4 too.
          auto bar = dynamic_cast<const surf::Wire*>(c);
          if (bar == nullptr) illegalCondType();
          // A grounded bar gets quadrilaterals even when the caller allows triangles.
          bool quad = c->condType == surf::GROUNDED_COND ? true : quadOnly;
          meshCondList_[i] = new MeshWire(bar, nonUniform, quad, checkAspectRatio);
          break;
        }
        case surf::RING_COND: {
          auto ring = dynamic_cast<const surf::Ring*>(c);
          if (ring == nullptr) illegalCondType();
          meshCondList_[i] = new MeshRing(ring, nonUniform, quadOnly, checkAspectRatio);
          break;
        }
        case surf::SPIRAL_COND: {
          auto spiral = dynamic_cast<const surf::Spiral*>(c);
          if (spiral == nullptr) illegalCondType();
          meshCondList_[i] = new MeshSpiral(spiral, nonUniform, quadOnly, checkAspectRatio);
          break;
        }
        case surf::RECT_SPIRAL_COND: {
          auto spiral = dynamic_cast<const surf::RectSpiral*>(c);
          if (spiral == nullptr) illegalCondType();
          try {
            // Quadrilaterals are forced here whatever quadOnly says. The inner handler takes
            // std::invalid_argument; a std::domain_error is a sibling class, passes it by and
            // reaches the outer handler.
            meshCondList_[i] = new MeshRectSpiral(spiral, nonUniform, true, checkAspectRatio);
          } catch (std::invalid_argument const& e) {
            surf::errorMessage("mesh::generateMesh", "Illegal rectangular spiral (conductor " +
                                                         std::to_string(i) +
                                                         ") in input file: " + e.what());
          }
          break;
        }
        default:
          illegalCondType();
      }
    } catch (std::domain_error const& e) {
      // The conductor's index, counted from 0, is added here because it is not among the mesher's
      // arguments.
      surf::errorMessage("mesh::generateMesh",
                         std::string(e.what()) + " (conductor " + std::to_string(i) + ")");
    }
  }

  // The totals come first: setupVertexList reserves room by totalNumNode_, and the report prints
  // them.
  countTotalNumPanelAndNode();
  setupVertexList();
  meshGenReport(nonUniform, quadOnly);
}

void Mesh::countTotalNumPanelAndNode() {
  // The sums are kept in long long, because each conductor's count may fit an int while the total
  // does not. They are narrowed only after the test against INT_MAX.
  long long nodes = 0, panels = 0, nonContact = 0;
  for (MeshCond const* c : meshCondList_) {
    nodes += static_cast<long long>(c->nodeList.size());
    panels += static_cast<long long>(c->panelList_.size());
    nonContact += c->numNonContactPanel_;
  }
  if (nodes > INT_MAX || panels > INT_MAX)
    surf::errorMessage("mesh::countTotalNumPanelAndNode", "The mesh is too large");
  totalNumNode_ = static_cast<int>(nodes);
  totalNumPanel_ = static_cast<int>(panels);
  totalNumNonContactPanel_ = static_cast<int>(nonContact);
}

void Mesh::setupVertexList() {
  // The first pass copies the nodes conductor by conductor, so node n of conductor i lands at the
  // number of nodes before i, plus n. The queries that add nodeOffset depend on this layout.
  std::vector<Vertex> vertices;
  vertices.reserve(totalNumNode_);
  for (MeshCond const* c : meshCondList_)
    for (auto const& p : c->nodeList) {
      Vertex v;
      v.position = p;
      vertices.push_back(std::move(v));
    }
  // Running start of the current conductor in the flat list: after a conductor with 4 nodes, node
  // 2 of the next one is vertex 6.
  std::size_t offset = 0;
  for (MeshCond const* c : meshCondList_) {
    for (std::size_t j = 0; j < c->panelList_.size(); ++j) {
      Panel const& panel = c->panelList_[j];
      for (int n : panel.nodeIndex) {
        Vertex& v = vertices[offset + n];
        // The panel index stored is local to the conductor, as terminalPartner expects when it
        // compares it with its own t.
        v.panelIndex.push_back(j);
        // A node shared by a contact panel and a buffer or ordinary panel ends up with the
        // contact's type, whichever comes first, because the other two kinds do not write. This is
        // how a buffer panel's corners show which contact it touches. Among several contact panels
        // the last one wins.
        if (panel.type != NON_CONTACT && panel.type != BUFFER) v.type = panel.type;
      }
    }
    offset += c->nodeList.size();
  }
  for (auto& v : vertices) vertexList_.push_back(std::move(v));
}

// ---------------------------------------------------------------------------
// Read access

double Mesh::minStep(unsigned long i) const {
  MeshCond const* c = meshCondList_[i];
  if (!c->nonUniform_) return c->minUniformStep_;
  return c->findBuferStepSize();
}

// Nodes are matched by index, not by position, so two nodes at the same place do not count as
// shared. Two common nodes make an edge; passing one panel twice finds three or four and ends in
// the error.
double Mesh::sharedPanelEdgeLength(unsigned long i, int j1, int j2) const {
  MeshCond const* c = meshCondList_[i];
  std::vector<rezu::vector3D<double>> shared;
  for (int a : c->panelList_[j1].nodeIndex)
    for (int b : c->panelList_[j2].nodeIndex)
      if (a == b) shared.push_back(c->nodeList[a]);
  if (shared.size() != 2)
    surf::errorMessage("mesh : sharedPanelEdgeLength",
                       "Bug : Number of shared nodes between two adjacent panels is not 2");
  return (shared[0] - shared[1]).length();
}

// Adds up the node counts of the conductors before i: with 4, 6 and 5 nodes, conductor 2 starts at
// 10. The sum is redone on every call, so keep it out of inner loops.
int Mesh::nodeOffset(unsigned long i) const {
  int n = 0;
  for (unsigned long k = 0; k < i; ++k) n += numNode(k);
  return n;
}

// Needs vertexList_ to be set up. The search ends at the first node off the contacts, and a
// conductor without nodes gives false.
bool Mesh::hasNodeOffContacts(unsigned long i) const {
  std::size_t const first = static_cast<std::size_t>(nodeOffset(i));
  for (std::size_t k = 0; k < static_cast<std::size_t>(numNode(i)); ++k)
    if (!vertexList_[first + k].onContact()) return true;
  return false;
}

// True for a buffer panel that has some, but not all, of its corners on the given contact. A
// quadrilateral with two corners on it has on = 2 and nv = 4 and qualifies; one corner would do as
// well.
bool Mesh::isTerminalPanel(unsigned long i, unsigned long j, PanelType contact) const {
  if (!isBuffer(i, j)) return false;
  int nv = numVertex(i, j), on = 0;
  for (int k = 0; k < nv; ++k) on += panelVertex(i, j, k).type == contact;
  // A panel with every corner on the contact (a mesh file may give one)
  // has no direction along the current.
  return on > 0 && on < nv;
}

// Finds the panel across the one edge of t whose two ends are both off the contacts. A
// quadrilateral with two neighbouring corners on a contact has one such edge. With a single corner
// on the contact it has two, and a triangle with two corners there has none; both give -1.
int Mesh::terminalPartner(unsigned long i, unsigned long t, bool oneCurrent) const {
  bool const left = isTerminalPanel(i, t, LEFT_CONTACT);
  bool const right = isTerminalPanel(i, t, RIGHT_CONTACT);
  // A panel that touches both contacts spans the whole path between them, so it is its own partner
  // if one current is asked for and has none otherwise.
  if (left && right) return oneCurrent ? static_cast<int>(t) : -1;
  int nv = numVertex(i, t), partner = -1, freeEdges = 0;
  for (int k = 0; k < nv; ++k) {
    Vertex const& a = panelVertex(i, t, k);
    Vertex const& b = panelVertex(i, t, (k + 1) % nv);
    if (a.type != NON_CONTACT || b.type != NON_CONTACT) continue;
    ++freeEdges;
    // A neighbour across the edge must appear in the panel lists of both end nodes. If the edge
    // belongs to t alone, partner stays -1 and that is returned.
    for (unsigned long q : a.panelIndex) {
      if (q == t || isContact(i, q)) continue;
      if (std::find(b.panelIndex.begin(), b.panelIndex.end(), q) != b.panelIndex.end())
        partner = static_cast<int>(q);
    }
  }
  // With several free edges there is no single panel opposite the contact, so whatever was found
  // last is discarded.
  return freeEdges == 1 ? partner : -1;
}

// Works as nodeOffset does, for panels: it is the number of panels in the conductors before i, and
// 0 for the first.
int Mesh::panelOffset(unsigned long i) const {
  int n = 0;
  for (unsigned long k = 0; k < i; ++k) n += numPanel(k);
  return n;
}

// ---------------------------------------------------------------------------
// Reports

void Mesh::meshGenReport(bool nonUniform, bool quadOnly) const {
  std::cout << std::endl
            << "\t Panels and nodes have been generated" << std::endl
            << "\t Number of conductors := " << numCond_ << std::endl
            << "\t Number of panels := " << totalNumPanel_
            << ", number of nodes := " << totalNumNode_ << std::endl
            << (nonUniform ? "\t Non-uniform mesh has been used"
                           : "\t Uniform mesh has been used")
            << std::endl
            << (quadOnly ? "\t Only quadrilateral panels are used"
                         : "\t Both triangle panels and quadrilateral panels are used")
            << std::endl;
}

void Mesh::meshReadReport(const char* fileName) const {
  std::cout << std::endl
            << "\t Panels and nodes have been read from file  " << fileName << std::endl
            << "\t Number of conductors := " << numCond_ << std::endl
            << "\t Number of panels := " << totalNumPanel_
            << ", number of nodes := " << totalNumNode_ << std::endl;
}

// ---------------------------------------------------------------------------
// Mesh-file reading

bool Mesh::readNextLine(FILE* file) {
  // Repeats until a line has content, so blank and comment-only lines do not reach the callers.
  // After a true return splitItems(nextLine_) has at least one item, which is why the callers take
  // item 0 without a test.
  for (;;) {
    lineBuffer_.clear();
    int ch = std::getc(file);
    while (ch != EOF && ch != '\n') {
      // Tested before the character is added, so a file without line breaks cannot grow the buffer
      // past kMaxLineLength.
      if (lineBuffer_.size() >= kMaxLineLength)
        surf::errorMessage("mesh::readNextLine()", "A line of the mesh file is too long");
      lineBuffer_.push_back(static_cast<char>(ch));
      ch = std::getc(file);
    }
    // getc returns EOF for a read error as well as for the end of the file, so ferror must tell
    // them apart; otherwise a failed read would pass for a shorter mesh.
    if (ch == EOF && std::ferror(file))
      surf::errorMessage("mesh::readNextLine()", "Can not read the mesh file");
    // The end is reported only when nothing was collected, so a last line without a line break is
    // still handed out.
    if (ch == EOF && lineBuffer_.empty()) return false;
    // Comments run from "#" or "*" to the end of the line.
    std::size_t end = lineBuffer_.find_first_of(std::string("#*\0", 3));
    // The explicit length 3 puts the zero byte in the search set too, so a line is cut there,
    // where splitItems would stop reading anyway.
    if (end != std::string::npos) lineBuffer_.resize(end);
    while (!lineBuffer_.empty() &&
           std::isspace(static_cast<unsigned char>(lineBuffer_.back())))
      lineBuffer_.pop_back();
    std::size_t start = 0;
    while (start < lineBuffer_.size() &&
           std::isspace(static_cast<unsigned char>(lineBuffer_[start])))
      ++start;
    if (start == lineBuffer_.size()) continue;
    // This points into lineBuffer_ and holds only until the next call. The string's own terminator
    // ends the text for splitItems.
    nextLine_ = &lineBuffer_[start];
    return true;
  }
}

void Mesh::readMeshHead(const std::vector<surf::CondInfo*>& conductors, FILE* file) {
  const char* where = "mesh::readMeshHead()";
  // Takes four lines with content in whatever order, each known by its first letter and with its
  // value as the second item: "n 120" sets the node count. Comment lines between them are not
  // counted.
  for (int k = 0; k < 4; ++k) {
    if (!readNextLine(file))
      surf::errorMessage(where, "The mesh file ends inside its head");
    char letter = firstLetter(splitItems(nextLine_)[0]);
    if (letter == 'c' || letter == 'n' || letter == 'p') {
      int value = 0;
      if (!readInt(&value)) surf::errorMessage(where, "Illegal token in the head of mesh file");
      if (value < 0) surf::errorMessage(where, "Negative count in the head of mesh file");
      if (letter == 'c')
        numCond_ = value;
      else if (letter == 'n')
        totalNumNodeFromMeshFile_ = value;
      else
        totalNumPanelFromMeshFile_ = value;
    } else if (letter == 'u') {
      double value = 0.0;
      if (!readDouble(&value)) surf::errorMessage(where, "Illegal token in the head of mesh file");
      unit_ = value;
    } else {
      surf::errorMessage(where, "Illegal token in the head of mesh file");
    }
  }
  // Counts read above are not negative, so the casts keep their values. The limit is applied
  // before the body is read.
  if (static_cast<std::uint64_t>(totalNumNodeFromMeshFile_) > surf::kMaxMeshNodes ||
      static_cast<std::uint64_t>(totalNumPanelFromMeshFile_) > surf::kMaxMeshPanels)
    surf::errorMessage(where, "The mesh file head announces " +
                                  std::to_string(totalNumNodeFromMeshFile_) + " nodes and " +
                                  std::to_string(totalNumPanelFromMeshFile_) +
                                  " panels: more than the " +
                                  std::to_string(surf::kMaxMeshNodes) + " nodes or " +
                                  std::to_string(surf::kMaxMeshPanels) +
                                  " panels that a run accepts");
  if (static_cast<long long>(conductors.size()) != numCond_)
    surf::errorMessage(where,
                       "number of conductors in mesh file and structure file is inconsistent");
  // This must come before conductors[0] is used: with no conductor on either side the counts
  // agree, and there would be no first element.
  if (numCond_ < 1) surf::errorMessage(where, "The mesh file has no conductor");
  // The units are compared without a tolerance, so both must come out as the same number.
  if (unit_ != conductors[0]->unit)
    surf::errorMessage(where, "unit in mesh file and structure file is inconsistent");
}

namespace {

// Conductor index and corners of a panel line: word, conductor, type word,
// corners. Errors name the place given.
void readPanelLine(const char* line, int numCorner, int numCond, const char* where,
                   int* conductor, Panel& panel, std::vector<int>& numNonContact) {
  // For "Q 0 LC 4 5 6 7" item 1 is the conductor, item 2 the type and items 3 to 6 the corners.
  // Items after the last corner are ignored.
  std::vector<std::string> items = splitItems(line);
  if (static_cast<int>(items.size()) < 3 + numCorner)
    surf::errorMessage(where, "Illegal token in the mesh file");
  int cond = 0;
  if (!parseInt(items[1], cond)) surf::errorMessage(where, "Illegal token in the mesh file");
  // The range must hold before cond is used as an index into numNonContact below and, in the
  // caller, into the conductor list.
  if (cond < 0 || cond >= numCond)
    surf::errorMessage(where, "Conductor index out of range in the mesh file");
  int type = NON_CONTACT;
  if (!panelTypeOfWord(items[2], type))
    surf::errorMessage(where, "Illegal panel type in mesh file");
  panel.nodeIndex.assign(numCorner, 0);
  for (int k = 0; k < numCorner; ++k) {
    if (!parseInt(items[3 + k], panel.nodeIndex[k]))
      surf::errorMessage(where, "Illegal token in the mesh file");
    // Only the lower bound can be tested here. The conductor's node count is known once the whole
    // body is read, so readMeshFile tests the upper bound then.
    if (panel.nodeIndex[k] < 0)
      surf::errorMessage(where, "Panel corner index out of range in the mesh file");
  }
  // Buffer panels count as non-contact, so this number is not the number of NC lines.
  if (type == NON_CONTACT || type == BUFFER) ++numNonContact[cond];
  panel.type = type;
  panel.shape = numCorner == 3 ? TRIANGLE : QUADRILATERAL;
  *conductor = cond;
}

}  // namespace

// Item 0 is the keyword, so the value is item 1. A missing or malformed value gives false; further
// items are ignored.
bool Mesh::readInt(int* value) const {
  std::vector<std::string> items = splitItems(nextLine_);
  return items.size() >= 2 && parseInt(items[1], *value);
}

bool Mesh::readDouble(double* value) const {
  std::vector<std::string> items = splitItems(nextLine_);
  return items.size() >= 2 && parseDouble(items[1], *value);
}

// Expects a word, the conductor, the node and three coordinates, as in "v 0 12 1.5 0 -2". The
// outputs are written after all of them have parsed, so a false return leaves the caller's
// variables unchanged.
bool Mesh::readNode(int* conductor, int* node, rezu::vector3D<double>& position) const {
  std::vector<std::string> items = splitItems(nextLine_);
  int c = 0, n = 0;
  double xyz[3];
  if (items.size() < 6 || !parseInt(items[1], c) || !parseInt(items[2], n)) return false;
  for (int k = 0; k < 3; ++k)
    if (!parseDouble(items[3 + k], xyz[k])) return false;
  *conductor = c;
  *node = n;
  position = rezu::vector3D<double>(xyz[0], xyz[1], xyz[2]);
  return true;
}

// Also adds to the conductor's non-contact count, so numNonContactPanelFromMeshFile_ must already
// have numCond_ entries. readMeshFile sizes it before reading the body.
void Mesh::readQuadPanel(int* conductor, Panel& panel) {
  readPanelLine(nextLine_, 4, numCond_, "mesh::readQuadPanel()", conductor, panel,
                numNonContactPanelFromMeshFile_);
}

void Mesh::readTrianglePanel(int* conductor, Panel& panel) {
  readPanelLine(nextLine_, 3, numCond_, "mesh::readQuadPanel()", conductor, panel,
                numNonContactPanelFromMeshFile_);
}

void Mesh::readMeshFile(const std::vector<surf::CondInfo*>& conductors, char const* fileName) {
  const char* where = "mesh::readMeshFile()";
  // Closed on every way out, a fatal error of the fuzz build included.
  std::unique_ptr<FILE, int (*)(FILE*)> stream(fileName ? std::fopen(fileName, "r") : nullptr,
                                               &std::fclose);
  // If fopen fails the pointer is null, and unique_ptr then does not call fclose.
  FILE* file = stream.get();
  if (file == nullptr)
    surf::errorMessage("Mesh::readMeshFile()",
                       "Can not open the mesh file! Please double check its name.");
  // The head has to be read first, because it sets numCond_, which sizes the lists below and
  // bounds the conductor indices in the body.
  readMeshHead(conductors, file);

  // Filled with null before the objects are created, so a failed allocation midway leaves pointers
  // that can still be deleted.
  meshCondList_.assign(numCond_, nullptr);
  for (auto& c : meshCondList_) c = new MeshOtherShape();
  numNonContactPanelFromMeshFile_.assign(numCond_, 0);

  // Node lines as they come, per conductor; placed by index once the body is
  // read, so that nothing is allocated from the head's counts.
  std::vector<std::vector<std::pair<int, rezu::vector3D<double>>>> nodeLines(numCond_);
  long long numPanelLines = 0;
  long long numNodeLines = 0;
  while (readNextLine(file)) {
    std::vector<std::string> items = splitItems(nextLine_);
    char letter = firstLetter(items[0]);
    if (letter == 'v') {
      int cond = 0, index = 0;
      rezu::vector3D<double> position;
      if (!readNode(&cond, &index, position))
        surf::errorMessage(where, "Illegal token in the mesh file");
      // Guards the two uses of cond as an index below.
      if (cond < 0 || cond >= numCond_)
        surf::errorMessage(where, "Conductor index out of range in the mesh file");
      // This bound is loose, being the total over all conductors; the exact one per conductor is
      // applied after the loop.
      if (index < 0 || index >= totalNumNodeFromMeshFile_)
        surf::errorMessage(where, "Node index out of range in the mesh file");
      // The head's count bounds the node lines too.
      if (++numNodeLines > totalNumNodeFromMeshFile_)
        surf::errorMessage(where,
                           "Number of nodes in the mesh file head is inconsistent with that "
                           "in the mesh file body");
      nodeLines[cond].emplace_back(index, position);
      ++meshCondList_[cond]->numNodeFromMeshFile_;
    } else if (letter == 'q' || letter == 't') {
      Panel panel;
      int cond = 0;
      if (letter == 'q')
        readQuadPanel(&cond, panel);
      else
        readTrianglePanel(&cond, panel);
      // The head's count bounds the panel list.
      if (++numPanelLines > totalNumPanelFromMeshFile_)
        surf::errorMessage(where,
                           "Number of panels in the mesh file head is inconsistent with that "
                           "in the mesh file body");
      meshCondList_[cond]->panelList_.push_back(std::move(panel));
    } else {
      surf::errorMessage(where, "Illegal token in the mesh file");
    }
  }
  // The file is closed before the checks that follow. nextLine_ is cleared because no line is
  // current any more.
  stream.reset();
  nextLine_ = nullptr;

  // Every conductor's node indices must be 0 .. (its node lines - 1), once each.
  for (int i = 0; i < numCond_; ++i) {
    MeshCond* c = meshCondList_[i];
    auto const& lines = nodeLines[i];
    // If k lines carry distinct indices below k, they must be exactly 0 to k - 1, so no sort is
    // needed. Indices 0, 1, 3 give k = 3: 3 is beyond, and node 2 is reported missing. Indices 0,
    // 1, 1 report node 1 as a duplicate.
    std::size_t k = lines.size();
    c->nodeList.assign(k, rezu::vector3D<double>());
    std::vector<char> seen(k, 0);
    bool beyond = false;
    for (auto const& line : lines) {
      std::size_t index = static_cast<std::size_t>(line.first);
      if (index >= k) {
        // Only noted for now, so that the later lines can still mark their slots and the message
        // can name the index that is missing.
        beyond = true;
        continue;
      }
      if (seen[index])
        surf::errorMessage(where, "Duplicate node index in the mesh file: conductor " +
                                      std::to_string(i) + ", node " + std::to_string(index));
      seen[index] = 1;
      c->nodeList[index] = line.second;
    }
    // An index beyond the range leaves at most k - 1 lines for k slots, so this search is sure to
    // find a gap and report it.
    if (beyond)
      for (std::size_t n = 0; n < k; ++n)
        if (!seen[n])
          surf::errorMessage(where, "Missing node index in the mesh file: conductor " +
                                        std::to_string(i) + ", node " + std::to_string(n));
    // The positions are now in nodeList, so the raw lines are given up one conductor at a time to
    // keep the peak memory down.
    nodeLines[i].clear();
    nodeLines[i].shrink_to_fit();
    // Must be set before the totals are taken, as countTotalNumPanelAndNode adds up this field.
    c->numNonContactPanel_ = numNonContactPanelFromMeshFile_[i];
    c->numPanel_ = static_cast<int>(c->panelList_.size());
    c->numNode_ = c->numNodeFromMeshFile_;
  }

  countTotalNumPanelAndNode();
  // Too many panel or node lines were already refused while reading, so these two tests catch a
  // body with too few.
  if (totalNumPanelFromMeshFile_ != totalNumPanel_)
    surf::errorMessage(where,
                       "Number of panels in the mesh file head is inconsistent with that in "
                       "the mesh file body");
  if (totalNumNodeFromMeshFile_ != totalNumNode_) {
    std::cout << std::endl
              << "totalNumNode :=" << totalNumNode_ << std::endl
              << "totalNumNodeFromMeshFile :=" << totalNumNodeFromMeshFile_ << std::endl;
    surf::errorMessage(where,
                       "Number of nodes in the mesh file head is inconsistent with that in "
                       "the mesh file body");
  }

  // Panel corners name distinct nodes of their own conductor and outline a panel.
  std::vector<rezu::vector3D<double>> outline;
  for (int i = 0; i < numCond_; ++i) {
    MeshCond const* c = meshCondList_[i];
    // A conductor of the structure that the file leaves empty would only
    // fail much later, with a message far from its cause.
    if (c->panelList_.empty())
      surf::errorMessage(where, "Conductor " + std::to_string(i) +
                                    " has no panels in the mesh file");
    for (std::size_t j = 0; j < c->panelList_.size(); ++j) {
      std::vector<int> const& corners = c->panelList_[j].nodeIndex;
      for (std::size_t k = 0; k < corners.size(); ++k) {
        // The upper bound left open by readPanelLine. It has to pass before the corner is used to
        // look up nodeList further down.
        if (corners[k] >= c->numNode_)
          surf::errorMessage(where, "Panel corner index out of range in the mesh file: "
                                    "conductor " +
                                        std::to_string(i) + ", panel " + std::to_string(j));
        // Each corner is compared with the earlier ones, which covers every pair once. Indices are
        // compared, so two nodes at one position pass this test.
        for (std::size_t l = 0; l < k; ++l)
          if (corners[l] == corners[k])
            surf::errorMessage(where, "A panel names one node twice in the mesh file: "
                                      "conductor " +
                                          std::to_string(i) + ", panel " + std::to_string(j));
      }
      outline.clear();
      for (int n : corners) outline.push_back(c->nodeList[static_cast<std::size_t>(n)]);
      if (std::string const fault = outlineFault(outline); !fault.empty())
        surf::errorMessage(where, "Panel " + std::to_string(j) + " of conductor " +
                                      std::to_string(i) + " in the mesh file is no panel: " +
                                      fault);
    }
  }

  // Comes after the corner checks because setupVertexList uses the node indices without testing
  // them.
  setupVertexList();
  meshReadReport(fileName);
}

// ---------------------------------------------------------------------------
// Mesh-file writing

void Mesh::outputMesh(const char* fileName, MeshFormat format) const {
  // Every format value other than PATRAN_FORMAT takes the Pelzor branch.
  if (format == PATRAN_FORMAT)
    outputMeshInPatranFormat(fileName);
  else
    outputMeshInPelzorFormat(fileName);
}

namespace {

// A null name is replaced by an empty text, since appending a null pointer to a std::string is
// undefined.
[[noreturn]] void cannotWrite(const char* where, const char* fileName) {
  surf::errorMessage(where, std::string("Can not write the mesh file ") +
                                (fileName ? fileName : "") + "! Please check its path.");
}

}  // namespace

void Mesh::outputMeshInPatranFormat(const char* fileName) const {
  const char* where = "mesh::outputMeshInPatranFormat()";
  std::ofstream out;
  // With a null name the stream is never opened, so the next test reports it like a path that
  // cannot be opened.
  if (fileName) out.open(fileName, std::ios::out | std::ios::trunc);
  if (!out.is_open()) cannotWrite(where, fileName);

  // The first line is a comment to readNextLine, and the next four are the head lines readMeshHead
  // asks for, so the file can be read back in.
  out << "# mesh in patran format output from ombrix" << '\n'
      << "c " << numCond_ << '\n'
      << "n " << totalNumNode_ << '\n'
      << "p " << totalNumPanel_ << '\n'
      << "u " << unit_ << '\n';
  for (int i = 0; i < numCond_; ++i) {
    MeshCond const* c = meshCondList_[i];
    for (std::size_t j = 0; j < c->nodeList.size(); ++j) {
      auto const& p = c->nodeList[j];
      out << "v " << i << " " << j << " ";
      // Coordinates get ten significant digits: with the stream's default of six, 1234.5678 would
      // be written as 1234.57. The default is restored after each node.
      out.precision(10);
      out << p.x << " " << p.y << " " << p.z;
      out.precision(6);
      out << '\n';
    }
  }
  for (int i = 0; i < numCond_; ++i)
    for (Panel const& panel : meshCondList_[i]->panelList_) {
      // The reader lowers the first letter, so "Q" and "T" match its tests for q and t. The node
      // indices stay local to the conductor, in the same order as the v lines above.
      out << (panel.shape == QUADRILATERAL ? "Q " : "T ") << i << "  "
          << wordOfPanelType(panel.type);
      for (int n : panel.nodeIndex) out << n << " ";
      out << '\n';
    }
  // Closing writes out what is still buffered, so a full disk may show only now; the state is
  // tested after it.
  out.close();
  if (out.fail()) cannotWrite(where, fileName);

  std::cout << std::endl
            << "\t patran mesh file " << fileName << " has been generated" << std::endl;
}

void Mesh::outputMeshInPelzorFormat(const char* fileName) const {
  const char* where = "mesh::outputMeshInPelzorFormat()";
  std::ofstream out;
  if (fileName) out.open(fileName, std::ios::out | std::ios::trunc);
  if (!out.is_open()) cannotWrite(where, fileName);

  out << "0 mesh in Pelzor format output from Ombrix" << '\n';
  // Coordinates are multiplied by the unit here, unlike in the patran file, which keeps the raw
  // numbers and states the unit in its head.
  const double u = unit_;
  for (int i = 0; i < numCond_; ++i) {
    MeshCond const* c = meshCondList_[i];
    for (Panel const& panel : c->panelList_) {
      // Conductors are numbered from 1 in this format and from 0 in the patran one.
      out << (panel.shape == QUADRILATERAL ? "Q " : "T ") << i + 1 << "  ";
      // There is no node list in this format: each panel spells out its corners, so a node shared
      // by four panels is written four times. Panel types are not written, so contacts cannot be
      // told apart in the file.
      for (int n : panel.nodeIndex) {
        auto const& p = c->nodeList[n];
        out << u * p.x << " " << u * p.y << " " << u * p.z << "  ";
      }
      out << '\n';
    }
  }
  // As in the patran writer, the stream is closed before its state is tested, so that errors from
  // the final flush are caught.
  out.close();
  if (out.fail()) cannotWrite(where, fileName);

  std::cout << std::endl
            << "\tmesh file in Pelzor format " << fileName << " has been generated"
            << std::endl;
}

}  // namespace mesh
