// Drawing a coloured point mesh of 19,200 points (a 640 x 480 frame sampled every 4 pixels) per frame
// through the GL renderer, beside a plain memcpy of the same vertex and colour bytes and the CPU cost
// of building the mesh and of stamping it on the CPU; and the viewer's information line (its text made and drawn each
// frame, which must stay under 0.3 ms). The GL cases need a context: they run in a small GLUT window when $DISPLAY is
// set and are left out otherwise.
#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ofCloudSplat.h"
#include "ofGLRenderer.h"
#include "ofGraphics.h"
#include "ofMesh.h"
#ifdef DV_BENCH_VIEWER
#include "ofInfoLine.h"
#endif

namespace {

constexpr int kW = 640;
constexpr int kH = 480;
constexpr int kStep = 4;
constexpr size_t kPoints = size_t(kW / kStep) * (kH / kStep);  // 19,200

ofMesh pointCloud() {
  ofMesh mesh;
  mesh.setPrimitiveMode(PRIMITIVE_POINTS);
  for (int y = 0; y < kH; y += kStep) {
    for (int x = 0; x < kW; x += kStep) {
      mesh.appendColor(ofRgbaFloat(x / float(kW), y / float(kH), 0.5f, 1.0f));
      mesh.appendVertex(ofVector3(x + 0.5f, y + 0.5f, 0.0f));
    }
  }
  return mesh;
}

void BM_Memcpy_MeshBytes(benchmark::State& state) {
  const size_t bytes = kPoints * (sizeof(ofVector3) + sizeof(ofRgbaFloat));
  std::vector<uint8_t> src(bytes, 7), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_BuildPointMesh(benchmark::State& state) {
  for (auto _ : state) {
    ofMesh mesh = pointCloud();
    benchmark::DoNotOptimize(mesh.getVerticesPointer());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPoints));
}

// The points of a frame stamped on the CPU (software GL) into a 1024 x 768 background, 4 pixels
// across, as each frame of a moving camera stamps them: the largest part of such a frame the
// viewer does itself. Pixel coordinates: the mesh lies in the middle of the window.
void BM_StampPoints(benchmark::State& state) {
  const ofMesh mesh = pointCloud();
  constexpr int kWindowW = 1024, kWindowH = 768;
  // Pixel x, y to clip space, the mesh moved to the window's middle; depth 0.5.
  float mvp[16] = {};
  mvp[0] = 2.0f / kWindowW;
  mvp[5] = 2.0f / kWindowH;
  mvp[10] = 1.0f;
  mvp[12] = 2.0f * (kWindowW - kW) / 2 / kWindowW - 1.0f;
  mvp[13] = 2.0f * (kWindowH - kH) / 2 / kWindowH - 1.0f;
  mvp[15] = 1.0f;
  const int viewport[4] = {0, 0, kWindowW, kWindowH};
  const std::vector<uint32_t> colour0(size_t(kWindowW) * kWindowH, 0xFF202020u), depth0(colour0.size(), 0xFFFFFF00u);
  std::vector<uint32_t> colour, depth;
  for (auto _ : state) {
    ofCloudSplat::stamp(mesh.getVertices(), mesh.getColors(), mvp, viewport, 4.0f, kWindowW, kWindowH, colour0, depth0,
                        colour, depth, 0xFFFFFF00u);
    benchmark::DoNotOptimize(colour.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPoints));
}

// One draw of the whole mesh per iteration; glFinish makes each draw complete.
void BM_DrawPointMesh(benchmark::State& state) {
  const ofMesh mesh = pointCloud();
  const size_t bytes = kPoints * (sizeof(ofVector3) + sizeof(ofRgbaFloat));
  for (auto _ : state) {
    ofActiveRenderer()->drawMesh(mesh, POLY_MODE_POINTS, true, false, false);
    glFinish();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPoints));
}

#ifdef DV_BENCH_VIEWER
// The information line as the viewer has it each frame: the text made again from a state whose
// numbers change (rates, frame, pointer), then drawn (band and about 110 glyphs); glFinish makes
// each draw complete.
void BM_InfoLine(benchmark::State& state) {
  ofInfoLine line;
  ofInfoLineState s;
  s.source = "demo.oni";
  s.stream = "colour";
  s.width = 640;
  s.height = 480;
  s.recording = true;
  s.frames = 120;
  s.pointer.valid = true;
  uint32_t frame = 0;
  for (auto _ : state) {
    s.frame = 1 + frame % 120;
    s.drawFps = 55.0f + static_cast<float>(frame % 10);
    s.sensorFps = 30.0f;
    s.pointer.depthMm = 2900.0f + static_cast<float>(frame % 200);
    s.pointer.world = ofVector3(-412.0f + static_cast<float>(frame % 7), 230.0f, s.pointer.depthMm);
    line.update(s);
    line.draw(kW, kH);
    glFinish();
    ++frame;
  }
  state.counters["glyphs"] = static_cast<double>(line.text().size());
}
#endif

// A 640 x 480 GLUT window with loaded extensions, a GL renderer and pixel coordinates; false
// without a display.
bool openGlContext(int* argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') return false;
  glutInit(argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(kW, kH);
  glutCreateWindow("bench_draw");
  if (glewInit() != GLEW_OK) return false;
  ofInstallRenderer(std::make_shared<ofGLRenderer>());
  glViewport(0, 0, kW, kH);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kW, kH, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  return true;
}

}  // namespace

BENCHMARK(BM_Memcpy_MeshBytes);
BENCHMARK(BM_BuildPointMesh);
BENCHMARK(BM_StampPoints)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  if (openGlContext(&argc, argv)) {
    benchmark::RegisterBenchmark("BM_DrawPointMesh", BM_DrawPointMesh);
#ifdef DV_BENCH_VIEWER
    benchmark::RegisterBenchmark("BM_InfoLine", BM_InfoLine)->Unit(benchmark::kMicrosecond);
#endif
  } else {
    std::fprintf(stderr, "no GL context ($DISPLAY unset): the drawing case is left out\n");
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
