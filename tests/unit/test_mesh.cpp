// Mesh bookkeeping: packing, appends, switches, clearing and the hand-off to the renderer.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ofBaseRenderer.h"
#include "ofMesh.h"

namespace {

// Records drawMesh calls; every other abstract slot does nothing.
class MeshCallRecorder : public ofBaseRenderer {
 public:
  struct Call {
    // Only the address is kept, for comparing with the mesh that was drawn. It must not be
    // followed once that mesh has gone out of scope.
    const ofMesh* mesh;
    int polyMode;
    bool useColors, useTextures, useNormals;
  };
  std::vector<Call> calls;
  // getBackgroundColor returns a reference, so the colour needs a home that lives as long as the
  // recorder.
  ofRgbaFloat background;

  std::string getRendererType() override { return "recorder"; }
  void updateFrame() override {}
  void drawImage16(ofImage16&, float, float, float, float, float, float, float, float, float) override {}
  void drawImageFloat(ofImageFloat&, float, float, float, float, float, float, float, float, float) override {}
  void drawImage8(ofImage8&, float, float, float, float, float, float, float, float, float) override {}
  void drawVertices(const std::vector<ofVector3>&, int) override {}
  void drawMesh(const ofMesh& mesh, int polyMode, bool useColors, bool useTextures, bool useNormals) override {
    calls.push_back({&mesh, polyMode, useColors, useTextures, useNormals});
  }
  void drawVertexData(const ofMesh&, bool, bool, bool) override {}
  void drawPath(const ofPath&) override {}
  void drawPolyline(const ofPolyline&) override {}
  void setRectAnchorMode(int) override {}
  int getRectAnchorMode() override { return 0; }
  void setFillStyle(int) override {}
  int getFillStyle() override { return 0; }
  void setStrokeWidth(float) override {}
  void applyBlendKind(int) override {}
  void setSmoothOutlines(bool) override {}
  ofRgbaFloat& getBackgroundColor() override { return background; }
  void drawSegment(float, float, float, float, float, float) override {}
  void drawRect(float, float, float, float, float) override {}
  void drawTri(float, float, float, float, float, float, float, float, float) override {}
  void drawCircleShape(float, float, float, float) override {}
  void drawSphereShape(float, float, float, float) override {}
  void drawEllipseShape(float, float, float, float, float) override {}
  void drawBitmapText(std::string, float, float, float, int) override {}
  bool rendersPathsDirectly() override { return false; }
};

// Puts a recorder in place of the current renderer for one test, without any GL set-up.
class MeshDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = ofActiveRenderer();
    // ofActiveRenderer returns a reference to the global pointer, so assigning to it swaps the
    // renderer that mesh drawing will use.
    ofActiveRenderer() = recorder;
  }
  // Runs even when an ASSERT has left the test body early, so the recorder does not stay installed
  // for later tests.
  void TearDown() override { ofActiveRenderer() = saved; }

  // Shared ownership keeps the recorder alive both as the active renderer and for the test, which
  // reads its calls afterwards. Each test gets a new fixture object and so an empty list.
  std::shared_ptr<MeshCallRecorder> recorder = std::make_shared<MeshCallRecorder>();
  std::shared_ptr<ofBaseRenderer> saved;
};

TEST(Mesh, ElementsArePackedForGl) {
  // Three, four and two floats without padding. The mesh arrays are handed over as plain float
  // data, so an added member or a virtual method in one of these types would shift each element
  // after the first.
  EXPECT_EQ(sizeof(ofVector3), 12u);
  EXPECT_EQ(sizeof(ofRgbaFloat), 16u);
  EXPECT_EQ(sizeof(ofVector2), 8u);

  ofMesh m;
  m.appendVertex({1, 2, 3});
  m.appendVertex({4, 5, 6});
  // Taken after the appends, because growing the vector can move its storage and leave an earlier
  // pointer dangling.
  const float* f = reinterpret_cast<const float*>(m.getVerticesPointer());
  const float expected[] = {1, 2, 3, 4, 5, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f[i], expected[i]) << "float " << i;

  m.appendColor(ofRgbaFloat(0.1f, 0.2f, 0.3f, 0.4f));
  const float* c = reinterpret_cast<const float*>(m.getColorsPointer());
  EXPECT_FLOAT_EQ(c[0], 0.1f);
  EXPECT_FLOAT_EQ(c[3], 0.4f);
}

TEST(Mesh, NewMeshDefaults) {
  ofMesh m;
  EXPECT_EQ(m.primitiveMode(), PRIMITIVE_TRIANGLES);
  // The switches are on although the arrays are empty: they say whether an array may be used, not
  // whether it holds data.
  EXPECT_TRUE(m.colorsInUse());
  EXPECT_TRUE(m.texturesInUse());
  EXPECT_TRUE(m.normalsInUse());
  EXPECT_TRUE(m.indicesInUse());
  EXPECT_EQ(m.getNumVertices(), 0u);
  EXPECT_EQ(m.getNumColors(), 0u);
  EXPECT_EQ(m.getNumNormals(), 0u);
  EXPECT_EQ(m.getNumTexCoords(), 0u);
  EXPECT_EQ(m.getNumIndices(), 0u);
  // The index switch is only kept (drawing uses the indices either way, see below).
  m.ignoreIndices();
  EXPECT_FALSE(m.indicesInUse());
  m.useIndices();
  EXPECT_TRUE(m.indicesInUse());
}

TEST(Mesh, AppendsOfRanges) {
  const ofVector3 pts[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const ofVector2 tcs[] = {{0, 0}, {1, 0}, {1, 1}};
  const uint32_t idx[] = {2, 1, 0, 2};
  ofMesh m;
  m.appendVertices(pts, 3);
  // The arrays are counted separately, so two normals next to three vertices are accepted; the
  // mesh does not pad or trim them to match.
  m.appendNormals(pts, 2);
  m.appendTexCoords(tcs, 3);
  m.appendIndices(idx, 4);
  EXPECT_EQ(m.getNumVertices(), 3u);
  EXPECT_EQ(m.getNumNormals(), 2u);
  EXPECT_EQ(m.getNumTexCoords(), 3u);
  EXPECT_EQ(m.getNumIndices(), 4u);
  EXPECT_EQ(m.getVertices()[2], ofVector3(0, 0, 1));
  EXPECT_EQ(m.getNormalsPointer()[1], ofVector3(0, 1, 0));
  EXPECT_EQ(m.getTexCoordsPointer()[2], ofVector2(1, 1));
  EXPECT_EQ(m.getIndexPointer()[0], 2u);
  EXPECT_EQ(m.getIndexPointer()[3], 2u);

  // Appends extend; they never replace.
  m.appendVertices(pts, 1);
  // 3 + 1 = 4, and the new element is a copy of pts[0] at the end, not a replacement at the front.
  EXPECT_EQ(m.getNumVertices(), 4u);
  EXPECT_EQ(m.getVertices()[3], ofVector3(1, 0, 0));
}

// Appending nothing changes nothing.
struct EmptyAppendCase {
  const char* name;
  bool nullSource;
  int count;
};
// For "null source" the count of 3 is valid, so the pointer itself has to be checked. For a
// negative count the source is valid, so the size must be checked before it is used as a length.
const EmptyAppendCase kEmptyAppends[] = {
    {"zero count", false, 0},
    {"negative count", false, -4},
    {"null source", true, 3},
};

TEST(Mesh, EmptyAppendsChangeNothing) {
  const ofVector3 pts[] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  const ofVector2 tcs[] = {{0, 0}, {1, 0}, {1, 1}};
  const uint32_t idx[] = {0, 1, 2};
  for (const auto& c : kEmptyAppends) {
    SCOPED_TRACE(c.name);
    ofMesh m;
    // One vertex is put in first, so an append that cleared or overwrote the array would be
    // noticed as well as one that added to it.
    m.appendVertex({9, 9, 9});
    m.appendVertices(c.nullSource ? nullptr : pts, c.count);
    m.appendNormals(c.nullSource ? nullptr : pts, c.count);
    m.appendTexCoords(c.nullSource ? nullptr : tcs, c.count);
    m.appendIndices(c.nullSource ? nullptr : idx, c.count);
    EXPECT_EQ(m.getNumVertices(), 1u);
    EXPECT_EQ(m.getNumNormals(), 0u);
    EXPECT_EQ(m.getNumTexCoords(), 0u);
    EXPECT_EQ(m.getNumIndices(), 0u);
    EXPECT_EQ(m.getVertices()[0], ofVector3(9, 9, 9));
  }
}

TEST(Mesh, ClearAllKeepsModeAndSwitches) {
  ofMesh m;
  m.setPrimitiveMode(PRIMITIVE_POINTS);
  // Moved away from its default so that clearAll can be seen to keep it; normals stay at the
  // default for comparison.
  m.ignoreColors();
  m.appendVertex({1, 1, 1});
  m.appendColor(ofRgbaFloat());
  m.appendNormal({0, 0, 1});
  m.appendTexCoord({0.5f, 0.5f});
  m.appendIndex(0);
  m.clearAll();
  EXPECT_EQ(m.getNumVertices(), 0u);
  EXPECT_EQ(m.getNumColors(), 0u);
  EXPECT_EQ(m.getNumNormals(), 0u);
  EXPECT_EQ(m.getNumTexCoords(), 0u);
  EXPECT_EQ(m.getNumIndices(), 0u);
  EXPECT_EQ(m.primitiveMode(), PRIMITIVE_POINTS);
  EXPECT_FALSE(m.colorsInUse());
  EXPECT_TRUE(m.normalsInUse());
  m.clearAll();  // on an empty mesh: still fine
  EXPECT_EQ(m.getNumVertices(), 0u);
}

TEST(Mesh, WritableVertexAndColourAccess) {
  ofMesh m;
  m.appendVertex({1, 2, 3});
  m.appendColor(ofRgbaFloat(1, 0, 0, 1));
  m.getVertices()[0].z = 30;
  m.getColors()[0].g = 0.5f;
  // getVertices hands out the mesh's own vector, so growing it from outside changes the vertex
  // count directly. References and pointers taken before such a push_back may no longer be valid.
  m.getVertices().push_back({7, 7, 7});
  EXPECT_EQ(m.getVerticesPointer()[0], ofVector3(1, 2, 30));
  EXPECT_FLOAT_EQ(m.getColorsPointer()[0].g, 0.5f);
  EXPECT_EQ(m.getNumVertices(), 2u);
}

// Each drawing call and the switches the renderer receives with it.
struct DrawCase {
  const char* name;
  // Sets the switches before drawing. Plain function pointers are enough, as the lambdas get the
  // mesh as an argument and capture nothing.
  void (*prepare)(ofMesh&);
  void (*draw)(ofMesh&);
  int polyMode;
  bool colors, textures, normals;
};
// The recorder receives three switches, for colours, textures and normals. There is none for
// indices, so ignoreIndices leaves the recorded call the same as for an untouched mesh.
const DrawCase kDraws[] = {
    {"points with everything on", [](ofMesh&) {}, [](ofMesh& m) { m.drawAsPoints(); }, POLY_MODE_POINTS, true, true,
     true},
    {"wireframe without colours", [](ofMesh& m) { m.ignoreColors(); }, [](ofMesh& m) { m.drawAsWireframe(); },
     POLY_MODE_WIREFRAME, false, true, true},
    {"filled without textures and normals",
     [](ofMesh& m) {
       m.ignoreTextures();
       m.ignoreNormals();
     },
     [](ofMesh& m) { m.drawFilled(); }, POLY_MODE_FILL, true, false, false},
    {"ignoring indices is not passed on", [](ofMesh& m) { m.ignoreIndices(); }, [](ofMesh& m) { m.drawFilled(); },
     POLY_MODE_FILL, true, true, true},
    // Each switch on its own: the others stay on; using an ignored array again turns it back on.
    {"without textures only", [](ofMesh& m) { m.ignoreTextures(); }, [](ofMesh& m) { m.drawFilled(); }, POLY_MODE_FILL,
     true, false, true},
    {"without normals only", [](ofMesh& m) { m.ignoreNormals(); }, [](ofMesh& m) { m.drawFilled(); }, POLY_MODE_FILL,
     true, true, false},
    {"every array ignored, then used again",
     [](ofMesh& m) {
       m.ignoreColors();
       m.ignoreTextures();
       m.ignoreNormals();
       m.ignoreIndices();
       m.useColors();
       m.useTextures();
       m.useNormals();
       m.useIndices();
     },
     [](ofMesh& m) { m.drawFilled(); }, POLY_MODE_FILL, true, true, true},
    {"drawAs passes the poly mode through", [](ofMesh&) {},
     [](ofMesh& m) { m.drawAs(static_cast<ofPolyMode>(POLY_MODE_WIREFRAME)); }, POLY_MODE_WIREFRAME, true, true, true},
};

TEST_F(MeshDraw, DrawingGoesToTheRendererWithTheSwitches) {
  for (const auto& c : kDraws) {
    SCOPED_TRACE(c.name);
    // One recorder serves the whole table, so earlier calls are dropped to make the count of one
    // below hold for each case.
    recorder->calls.clear();
    ofMesh m;
    m.appendVertex({0, 0, 0});
    c.prepare(m);
    c.draw(m);
    // Stops the test when no call arrived, since the next line would read past the end of an empty
    // list.
    ASSERT_EQ(recorder->calls.size(), 1u);
    const auto& call = recorder->calls[0];
    // The same address means the mesh was passed by reference and not copied on the way to the
    // renderer.
    EXPECT_EQ(call.mesh, &m);
    EXPECT_EQ(call.polyMode, c.polyMode);
    EXPECT_EQ(call.useColors, c.colors);
    EXPECT_EQ(call.useTextures, c.textures);
    EXPECT_EQ(call.useNormals, c.normals);
  }
}

TEST(Mesh, DrawingWithoutARendererDoesNothing) {
  // Copying the pointer keeps the renderer alive while the global one is reset. This test does not
  // use the MeshDraw fixture, so it restores the pointer itself at the end; an ASSERT in between
  // could return before that line.
  std::shared_ptr<ofBaseRenderer> saved = ofActiveRenderer();
  ofActiveRenderer().reset();
  ofMesh m;
  m.appendVertex({1, 2, 3});
  m.drawFilled();  // must not crash
  EXPECT_EQ(m.getNumVertices(), 1u);
  ofActiveRenderer() = saved;
}

}  // namespace
