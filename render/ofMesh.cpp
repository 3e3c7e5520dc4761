// Mesh bookkeeping and the hand-off to the current renderer.
#include "ofMesh.h"

#include "ofBaseRenderer.h"

// Each append call grows one array on its own, and drawAs passes the whole mesh with its colour,
// texture and normal switches to the active renderer. These size checks stop the build if a vector
// type gains padding or another member.
static_assert(sizeof(ofVector3) == 12, "vertices and normals are handed to GL as 3 packed floats");
static_assert(sizeof(ofVector2) == 8, "texture coordinates are handed to GL as 2 packed floats");

namespace {
template <typename E>
void appendRange(std::vector<E>& to, const E* p, int count) {
  // A negative count would give insert a reversed range. The source must not lie inside the
  // destination vector, which insert may reallocate.
  if (p == nullptr || count <= 0) return;
  to.insert(to.end(), p, p + count);
}
}  // namespace

void ofMesh::drawAs(ofPolyMode polyMode) {
  auto& renderer = ofActiveRenderer();
  if (!renderer) return;  // nothing to draw with before a renderer is installed
  renderer->drawMesh(*this, polyMode, colorsInUse(), texturesInUse(), normalsInUse());
}

void ofMesh::appendVertices(const ofVector3* p, int count) { appendRange(vertices, p, count); }
void ofMesh::appendNormals(const ofVector3* p, int count) { appendRange(normals, p, count); }
void ofMesh::appendTexCoords(const ofVector2* p, int count) { appendRange(texCoords, p, count); }
void ofMesh::appendIndices(const uint32_t* p, int count) { appendRange(indices, p, count); }

void ofMesh::clearAll() {
  // Clearing keeps each vector's capacity, so refilling to a similar size needs no new allocation.
  if (!vertices.empty()) vertices.clear();
  if (!colors.empty()) colors.clear();
  if (!normals.empty()) normals.clear();
  if (!texCoords.empty()) texCoords.clear();
  if (!indices.empty()) indices.clear();
}
