// Building the viewer's point cloud for one 640 x 480 frame of the synthetic scene (18,960 points):
// one sensor conversion call a point against one call for all of them, and a mesh made fresh each
// frame (growing by appending) against arrays reserved or kept from the last frame. The sensor is
// a played-back recording's depth node (the real OpenNI conversion); no window is needed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ofMesh.h"
#include "ofPixels.h"
#include "ofPointCloud.h"
#include "ofxOpenNI.h"
#include "ofxOpenNIRecording.h"
#include "SceneFrameFixture.h"

namespace {

struct Fixture : SceneFrameFixture {
  Fixture() : SceneFrameFixture("/tmp", "dv-bench-cloud") {}
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

ofRgbaFloat toFloat(const ofRgbaByte& c) {
  const float f = static_cast<float>(1.0 / 255.0);
  ofRgbaFloat out;
  out.r = static_cast<float>(c.r * f);
  out.g = static_cast<float>(c.g * f);
  out.b = static_cast<float>(c.b * f);
  out.a = static_cast<float>(c.a * f);
  return out;
}

// The straightforward build: colour, then vertex, with one conversion call per sample.
void buildOneCallAPoint(ofMesh& mesh, const Fixture& fx) {
  for (int y = 0; y < 480; y += 4)
    for (int x = 0; x < 640; x += 4) {
      const unsigned short d = fx.depth.colorAt(x, y).r;
      if (d == 0) continue;
      const ofVector3 p{static_cast<float>(x), static_cast<float>(y), static_cast<float>(d)};
      mesh.appendColor(toFloat(fx.color.colorAt(x, y)));
      mesh.appendVertex(fx.sensor.projectiveToWorld(p));
    }
}

// Colours and samples first, then every vertex in one conversion call.
void buildBatched(ofMesh& mesh, std::vector<ofVector3>& samples, const Fixture& fx) {
  for (int y = 0; y < 480; y += 4)
    for (int x = 0; x < 640; x += 4) {
      const unsigned short d = fx.depth.colorAt(x, y).r;
      if (d == 0) continue;
      mesh.appendColor(toFloat(fx.color.colorAt(x, y)));
      samples.emplace_back(float(x), float(y), float(d));
    }
  mesh.getVertices().resize(samples.size());
  fx.sensor.projectiveToWorld(samples.data(), mesh.getVertices().data(), samples.size());
}

bool ready(benchmark::State& state) {
  if (!fixture().ready) state.SkipWithError("no recording could be made or played (OpenNI modules?)");
  return fixture().ready;
}

void BM_FreshMesh_OneCallAPoint(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) {
    ofMesh mesh;
    mesh.setPrimitiveMode(PRIMITIVE_POINTS);
    buildOneCallAPoint(mesh, fixture());
    benchmark::DoNotOptimize(mesh.getVerticesPointer());
  }
}
BENCHMARK(BM_FreshMesh_OneCallAPoint)->Unit(benchmark::kMicrosecond);

void BM_FreshMesh_Batched(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) {
    ofMesh mesh;
    std::vector<ofVector3> samples;
    mesh.setPrimitiveMode(PRIMITIVE_POINTS);
    buildBatched(mesh, samples, fixture());
    benchmark::DoNotOptimize(mesh.getVerticesPointer());
  }
}
BENCHMARK(BM_FreshMesh_Batched)->Unit(benchmark::kMicrosecond);

void BM_ReservedFreshMesh_Batched(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) {
    ofMesh mesh;
    std::vector<ofVector3> samples;
    samples.reserve(19200);
    mesh.getColors().reserve(19200);
    mesh.getVertices().reserve(19200);
    mesh.setPrimitiveMode(PRIMITIVE_POINTS);
    buildBatched(mesh, samples, fixture());
    benchmark::DoNotOptimize(mesh.getVerticesPointer());
  }
}
BENCHMARK(BM_ReservedFreshMesh_Batched)->Unit(benchmark::kMicrosecond);

void BM_ReusedMesh_OneCallAPoint(benchmark::State& state) {
  if (!ready(state)) return;
  ofMesh mesh;
  mesh.setPrimitiveMode(PRIMITIVE_POINTS);
  for (auto _ : state) {
    mesh.clearAll();
    buildOneCallAPoint(mesh, fixture());
    benchmark::DoNotOptimize(mesh.getVerticesPointer());
  }
}
BENCHMARK(BM_ReusedMesh_OneCallAPoint)->Unit(benchmark::kMicrosecond);

// What the viewer does every frame.
void BM_Viewer_ReusedMesh_Batched(benchmark::State& state) {
  if (!ready(state)) return;
  ofPointCloud cloud;
  for (auto _ : state) {
    cloud.build(fixture().depth, fixture().color, fixture().sensor);
    benchmark::DoNotOptimize(cloud.mesh().getVerticesPointer());
  }
  state.counters["points"] = double(cloud.mesh().getNumVertices());
}
BENCHMARK(BM_Viewer_ReusedMesh_Batched)->Unit(benchmark::kMicrosecond);

}  // namespace
