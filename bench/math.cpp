// Matrix product, both inverse paths and point transformation.
#include <benchmark/benchmark.h>

#include <vector>

#include "ofMat44.h"
#include "ofQuat.h"
#include "ofVector3.h"

namespace {

// Times matrix products, inverses and point transforms on fixed inputs from two helpers, one
// affine matrix and one perspective matrix. Inputs are built before the timed loop, and results
// pass through DoNotOptimize so that the compiler cannot drop the work.
ofMat44 sampleAffine() {
  ofMat44 m;
  m.makeScaling({2.0f, 0.5f, 3.0f});
  m.appendRotation(ofQuat().makeAxisAngle(33.0f, 1.0f, 2.0f, -1.0f));
  // Set after the rotation is appended, so the offset stays 5, 6, -7 instead of being turned with
  // the axes.
  m.setTranslationRow({5.0f, 6.0f, -7.0f});
  return m;
}

ofMat44 sampleProjection() {
  ofMat44 m;
  m.makePerspectiveFov(60.0, 4.0 / 3.0, 6.65, 20000.0);
  return m;
}

void BM_Product(benchmark::State& state) {
  const ofMat44 a = sampleAffine(), b = sampleProjection();
  for (auto _ : state) {
    ofMat44 r = product(a, b);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Product);

void BM_PostMultiplyInPlace(benchmark::State& state) {
  ofMat44 b;  // a pure rotation keeps the repeated product bounded
  b.makeRotation(ofQuat().makeAxisAngle(1.0f, 0.0f, 1.0f, 0.0f));
  ofMat44 a = sampleAffine();
  for (auto _ : state) {
    // Each product is the next one's input, so iterations cannot overlap as they can in
    // BM_Product, whose operands stay fixed.
    a.postMultiplyBy(b);
    benchmark::DoNotOptimize(a);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PostMultiplyInPlace);

void BM_InvertAffine(benchmark::State& state) {
  const ofMat44 m = sampleAffine();
  ofMat44 d;
  for (auto _ : state) {
    benchmark::DoNotOptimize(invertAffine(m, d));
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_InvertAffine);

void BM_InvertGeneral(benchmark::State& state) {
  // A perspective matrix divides by depth and so is not affine, which is why it takes the general
  // inverse.
  const ofMat44 m = sampleProjection();
  ofMat44 d;
  for (auto _ : state) {
    benchmark::DoNotOptimize(invertGeneral(m, d));
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_InvertGeneral);

void BM_TransformPoint(benchmark::State& state) {
  const ofMat44 m = product(sampleAffine(), sampleProjection());
  ofVector3 p(1.0f, 2.0f, -300.0f);
  for (auto _ : state) {
    ofVector3 q = m.transformPoint(p);
    benchmark::DoNotOptimize(q);
    // Moving the point a little each time keeps the transform from being computed once and reused
    // for the whole loop.
    p.x += 1e-3f;
  }
}
BENCHMARK(BM_TransformPoint);

// One point-cloud frame's worth (160 x 120 samples) through one matrix.
void BM_TransformPointCloud(benchmark::State& state) {
  const ofMat44 m = sampleAffine();
  std::vector<ofVector3> pts(160 * 120);
  std::vector<ofVector3> out(pts.size());
  // Lays the samples out row by row with a slightly varying depth: i = 165 gives x 5, y 1 and z
  // 1004.
  for (size_t i = 0; i < pts.size(); ++i) pts[i] = {float(i % 160), float(i / 160), 1000.0f + float(i % 7)};
  // Fresh input every frame: feeding the output back would grow the values to infinity and NaN.
  for (auto _ : state) {
    for (size_t i = 0; i < pts.size(); ++i) out[i] = m.transformPoint(pts[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Counts 19,200 points per iteration, so the reported rate is points, not frames, per second.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
}
BENCHMARK(BM_TransformPointCloud);

}  // namespace
