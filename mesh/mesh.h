// The surface mesh of the whole structure.
#ifndef OMBRIX_MESH_MESH_H
#define OMBRIX_MESH_MESH_H

#include <cstdio>
#include <string>
#include <vector>

#include "driver/surfTypes.h"
#include "inc/vector3D.h"
#include "mesh/meshCond.h"

namespace surf {
class CondInfo;
}

namespace mesh {

// One entry per global node.
struct Vertex {
  rezu::vector3D<double> position;
  std::vector<unsigned long> panelIndex;  // conductor-local panels that list the node
  int type = 0;  // 0, or the type (1..3) of the last contact panel that lists it

  // A corner of the outline of the contact of that type: a node of it on
  // exactly three panels, as at the corners of a bar's end face.
  bool isCornerOf(PanelType contact) const { return type == contact && panelIndex.size() == 3; }
  bool onContact() const { return type != NON_CONTACT; }
};

// 0: the program's own text mesh format; any other value: Pelzor panel format.
enum MeshFormat { PATRAN_FORMAT = 0, PELZOR_FORMAT = 1 };

class Mesh {
 public:
  Mesh() = default;
  ~Mesh();
  Mesh(Mesh const&) = delete;
  Mesh& operator=(Mesh const&) = delete;

  // Building, each called once on an empty mesh.
  void generateMesh(const std::vector<surf::CondInfo*>& conductors, bool nonUniform,
                    bool quadOnly, bool checkAspectRatio);
  void readMeshFile(const std::vector<surf::CondInfo*>& conductors, char const* fileName);
  void outputMesh(const char* fileName, MeshFormat format) const;

  // Read access; indices are kept in range by the callers.
  int numNode(unsigned long i) const { return static_cast<int>(meshCondList_[i]->nodeList.size()); }
  int numPanel(unsigned long i) const {
    return static_cast<int>(meshCondList_[i]->panelList_.size());
  }
  rezu::vector3D<double> node(unsigned long i, unsigned long j) const {
    return meshCondList_[i]->nodeList[j];
  }
  int panelShape(unsigned long i, unsigned long j) const {
    return meshCondList_[i]->panelList_[j].shape;
  }
  int panelType(unsigned long i, unsigned long j) const {
    return meshCondList_[i]->panelList_[j].type;
  }
  bool isContact(unsigned long i, unsigned long j) const {
    int t = panelType(i, j);
    return t >= CONTACT && t <= RIGHT_CONTACT;
  }
  bool isNonContact(unsigned long i, unsigned long j) const {
    int t = panelType(i, j);
    return t == NON_CONTACT || t == BUFFER;
  }
  bool isBuffer(unsigned long i, unsigned long j) const { return panelType(i, j) == BUFFER; }
  bool isNonBuffer(unsigned long i, unsigned long j) const {
    int t = panelType(i, j);
    return t == NON_CONTACT || t > BUFFER;
  }
  int numVertex(unsigned long i, unsigned long j) const {
    return static_cast<int>(meshCondList_[i]->panelList_[j].nodeIndex.size());
  }
  int globalNodeIndexOnOneCond(unsigned long i, unsigned long j, unsigned long k) const {
    return meshCondList_[i]->panelList_[j].nodeIndex[k];
  }
  double minStep(unsigned long i) const;
  double sharedPanelEdgeLength(unsigned long i, int j1, int j2) const;

  // Number of nodes (panels) on conductors 0 .. i-1.
  int nodeOffset(unsigned long i) const;
  // Whether conductor i has a node on none of its contacts: only then does
  // its mesh carry a current that charges it (EMQS, full wave).
  bool hasNodeOffContacts(unsigned long i) const;

  // Terminal panels, as the high-frequency terminal current pairs them. A
  // terminal panel of a contact is a buffer panel with some but not all of
  // its corners on the contact. Its partner is the non-contact panel across
  // its one edge with no corner on a contact (-1: not exactly one such edge,
  // or nothing across it); a panel reaching from contact to contact is its
  // own partner where both terminals carry one current (oneCurrent: no
  // charging current, as in MQS or on a conductor without a node off its
  // contacts), else it has none.
  bool isTerminalPanel(unsigned long i, unsigned long j, PanelType contact) const;
  int terminalPartner(unsigned long i, unsigned long t, bool oneCurrent) const;
  bool terminalsCarryOneCurrent(unsigned long i, surf::SimulationType simuType) const {
    return simuType == surf::MQS || !hasNodeOffContacts(i);
  }
  // The vertex at corner k of panel j of conductor i.
  Vertex const& panelVertex(unsigned long i, unsigned long j, int k) const {
    return vertexList_[static_cast<std::size_t>(nodeOffset(i) + globalNodeIndexOnOneCond(
                                                                    i, j, static_cast<unsigned long>(k)))];
  }
  int panelOffset(unsigned long i) const;

  void meshGenReport(bool nonUniform, bool quadOnly) const;
  void meshReadReport(const char* fileName) const;
  void setupVertexList();
  void countTotalNumPanelAndNode();

  // Mesh-file reading steps.
  bool readNextLine(FILE* file);
  void readMeshHead(const std::vector<surf::CondInfo*>& conductors, FILE* file);
  void readQuadPanel(int* conductor, Panel& panel);
  void readTrianglePanel(int* conductor, Panel& panel);
  // Parse the current line as "word value" or "word conductor node x y z".
  // False, with the outputs untouched, when an item is missing, is not a
  // number of its kind or is out of range (ints must fit, doubles be finite).
  [[nodiscard]] bool readInt(int* value) const;
  [[nodiscard]] bool readDouble(double* value) const;
  [[nodiscard]] bool readNode(int* conductor, int* node, rezu::vector3D<double>& position) const;

  void outputMeshInPatranFormat(const char* fileName) const;
  void outputMeshInPelzorFormat(const char* fileName) const;

  double unit_ = 1.0;
  std::vector<MeshCond*> meshCondList_;  // owned
  std::vector<Vertex> vertexList_;
  int numCond_ = 0;
  int totalNumNode_ = 0;
  int totalNumPanel_ = 0;
  int totalNumNonContactPanel_ = 0;
  char* nextLine_ = nullptr;  // the reader's current line, inside lineBuffer_
  std::string lineBuffer_;     // one whole physical line of the mesh file
  int totalNumNodeFromMeshFile_ = 0;
  int totalNumPanelFromMeshFile_ = 0;
  std::vector<int> numNonContactPanelFromMeshFile_;
};

}  // namespace mesh

#endif
