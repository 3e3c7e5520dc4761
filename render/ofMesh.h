// Mesh: parallel vertex, colour, normal and texture-coordinate arrays plus indices, drawn in one call.
#pragma once

#include <cstdint>
#include <vector>

#include "ofColor.h"
#include "ofRenderTypes.h"
#include "ofVector2.h"
#include "ofVector3.h"

// ofMeshPrimitive and ofPolyMode come from ofRenderTypes.h (shared with the renderer).

// Element i of every optional array belongs to vertex i; users keep the arrays parallel.
// The element storage is handed to GL as is: 12-byte vertices and normals, 16-byte colours,
// 8-byte texture coordinates, 4-byte indices. Main thread only when drawing.
class ofMesh {
 public:
  ofMesh() = default;
  ofMesh(const ofMesh&) = default;
  ofMesh& operator=(const ofMesh&) = default;
  virtual ~ofMesh() = default;

  // Draws through the current renderer with the poly mode and the colour/texture/normal switches.
  virtual void drawAs(ofPolyMode polyMode);

  virtual void useColors() { colorsOn = true; }
  virtual void useTextures() { texturesOn = true; }
  virtual void useNormals() { normalsOn = true; }
  virtual void useIndices() { indicesOn = true; }
  virtual void ignoreColors() { colorsOn = false; }
  virtual void ignoreTextures() { texturesOn = false; }
  virtual void ignoreNormals() { normalsOn = false; }
  // Drawing does not consult this switch: a non-empty index array is always drawn indexed.
  virtual void ignoreIndices() { indicesOn = false; }
  virtual bool colorsInUse() const { return colorsOn; }
  virtual bool texturesInUse() const { return texturesOn; }
  virtual bool normalsInUse() const { return normalsOn; }
  virtual bool indicesInUse() const { return indicesOn; }

  void setPrimitiveMode(ofMeshPrimitive m) { mode = m; }
  ofMeshPrimitive primitiveMode() const { return mode; }

  void appendVertex(const ofVector3& v) { vertices.push_back(v); }
  void appendColor(const ofRgbaFloat& c) { colors.push_back(c); }
  void appendNormal(const ofVector3& n) { normals.push_back(n); }
  void appendTexCoord(const ofVector2& t) { texCoords.push_back(t); }
  void appendIndex(uint32_t i) { indices.push_back(i); }
  // Append count consecutive elements copied from p (nothing for count <= 0 or a null p).
  void appendVertices(const ofVector3* p, int count);
  void appendNormals(const ofVector3* p, int count);
  void appendTexCoords(const ofVector2* p, int count);
  void appendIndices(const uint32_t* p, int count);

  // Direct, writable access to the vertices and the colours.
  std::vector<ofVector3>& getVertices() { return vertices; }
  const std::vector<ofVector3>& getVertices() const { return vertices; }
  std::vector<ofRgbaFloat>& getColors() { return colors; }
  const std::vector<ofRgbaFloat>& getColors() const { return colors; }

  std::size_t getNumVertices() const { return vertices.size(); }
  std::size_t getNumColors() const { return colors.size(); }
  std::size_t getNumNormals() const { return normals.size(); }
  std::size_t getNumTexCoords() const { return texCoords.size(); }
  std::size_t getNumIndices() const { return indices.size(); }

  // First element of each array, for the renderer (null when the array is empty).
  const ofVector3* getVerticesPointer() const { return vertices.data(); }
  const ofRgbaFloat* getColorsPointer() const { return colors.data(); }
  const ofVector3* getNormalsPointer() const { return normals.data(); }
  const ofVector2* getTexCoordsPointer() const { return texCoords.data(); }
  const uint32_t* getIndexPointer() const { return indices.data(); }

  // Empties every array; the primitive mode and the four switches stay.
  void clearAll();

  void drawAsPoints() { drawAs(POLY_MODE_POINTS); }
  void drawAsWireframe() { drawAs(POLY_MODE_WIREFRAME); }
  void drawFilled() { drawAs(POLY_MODE_FILL); }

 private:
  std::vector<ofVector3> vertices;
  std::vector<ofRgbaFloat> colors;
  std::vector<ofVector3> normals;
  std::vector<ofVector2> texCoords;
  std::vector<uint32_t> indices;
  ofMeshPrimitive mode = PRIMITIVE_TRIANGLES;
  bool colorsOn = true;
  bool texturesOn = true;
  bool normalsOn = true;
  bool indicesOn = true;
};

static_assert(sizeof(ofRgbaFloat) == 16, "colours are handed to GL as 4 packed floats");
