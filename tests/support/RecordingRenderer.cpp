// Recording renderer for tests: calls become text lines.
#include "RecordingRenderer.h"

#include <cstdio>

#include "ofMesh.h"
#include "ofRectangle.h"

// Turns renderer calls into text lines in calls, so a test can check what was drawn and in which
// order. The overrides pass their name and numbers to rec, which formats and appends; count and
// named find the lines again by name. Mesh draws also copy the mesh through rememberMesh, since
// their line holds only the draw settings. Numbers keep six significant digits: 0.5 stays 0.5, but
// 1234567 becomes 1.23457e+06.
void RecordingRenderer::rec(const std::string& name, std::initializer_list<double> args) {
  std::string line = name + "(";
  bool first = true;
  for (double a : args) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%g", a);
    if (!first) line += ",";
    line += buf;
    first = false;
  }
  line += ")";
  calls.push_back(line);
}

int RecordingRenderer::count(const std::string& name) const {
  int n = 0;
  for (const auto& c : calls) {
    // The parenthesis belongs to the match, so asking for drawImage does not count
    // drawImage16(...) lines. A line shorter than the name simply differs.
    if (c.compare(0, name.size() + 1, name + "(") == 0) ++n;
  }
  return n;
}

std::vector<std::string> RecordingRenderer::named(const std::string& name) const {
  std::vector<std::string> out;
  for (const auto& c : calls) {
    if (c.compare(0, name.size() + 1, name + "(") == 0) out.push_back(c);
  }
  return out;
}

void RecordingRenderer::drawImage16(ofImage16&, float x, float y, float z, float w, float h, float sx, float sy,
                                    float sw, float sh) {
  rec("drawImage16", {x, y, z, w, h, sx, sy, sw, sh});
}

void RecordingRenderer::drawImage8(ofImage8&, float x, float y, float z, float w, float h, float sx, float sy, float sw,
                                   float sh) {
  rec("drawImage8", {x, y, z, w, h, sx, sy, sw, sh});
}

void RecordingRenderer::drawVertices(const std::vector<ofVector3>& points, int primitive) {
  // Only the number of points is kept, not their coordinates: four points with primitive 1 give
  // drawVertices(4,1).
  rec("drawVertices", {double(points.size()), double(primitive)});
}

void RecordingRenderer::rememberMesh(const ofMesh& mesh) {
  lastMeshVertices = mesh.getNumVertices();
  lastMeshIndices = mesh.getNumIndices();
  lastMeshPrimitive = mesh.primitiveMode();
  lastMeshPoints = mesh.getVertices();
  lastMeshColors = mesh.getColors();
  lastMeshNormals.assign(mesh.getNormalsPointer(), mesh.getNormalsPointer() + mesh.getNumNormals());
  // assign drops the previous mesh's entries, so a mesh with no indices leaves this list empty.
  lastMeshIndexList.assign(mesh.getIndexPointer(), mesh.getIndexPointer() + mesh.getNumIndices());
}

void RecordingRenderer::drawMesh(const ofMesh& mesh, int polyMode, bool useColors, bool useTextures, bool useNormals) {
  rememberMesh(mesh);
  rec("drawMesh", {double(polyMode), useColors ? 1.0 : 0.0, useTextures ? 1.0 : 0.0, useNormals ? 1.0 : 0.0});
}

void RecordingRenderer::drawVertexData(const ofMesh& mesh, bool useColors, bool useTextures, bool useNormals) {
  rememberMesh(mesh);
  rec("drawVertexData", {useColors ? 1.0 : 0.0, useTextures ? 1.0 : 0.0, useNormals ? 1.0 : 0.0});
}

ofRectangle RecordingRenderer::getViewportRect() {
  rec("getViewportRect");
  return ofRectangle(0, 0, 640, 480);
}

void RecordingRenderer::replaceMatrix(const ofMat44&) { rec("replaceMatrix"); }

void RecordingRenderer::drawBitmapText(std::string text, float x, float y, float z, int mode) {
  // rec takes only numbers, so the string goes to texts; entry i belongs to the i-th
  // drawBitmapText line.
  texts.push_back(text);
  rec("drawBitmapText", {x, y, z, double(mode)});
}
