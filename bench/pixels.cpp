// Pixel paths of one sensor frame: texture uploads of 640 x 480 RGB and RGBA, and channel extraction
// from 640 x 480 RGBA, each beside a plain memcpy of the same bytes. The upload cases need a GL
// context: they run in a small GLUT window when $DISPLAY is set and are left out otherwise.
#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ofPixels.h"
#include "ofTexture.h"

namespace {

constexpr int kW = 640;
constexpr int kH = 480;

ofPixels rampPixels(int channels) {
  ofPixels p;
  p.allocate(kW, kH, channels);
  for (std::size_t i = 0; i < p.valueCount(); ++i) p.getPixels()[i] = static_cast<uint8_t>(i * 31);
  return p;
}

void memcpyOf(benchmark::State& state, std::size_t bytes) {
  std::vector<uint8_t> src(bytes, 7), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_Memcpy_RGB(benchmark::State& state) { memcpyOf(state, std::size_t(kW) * kH * 3); }
void BM_Memcpy_RGBA(benchmark::State& state) { memcpyOf(state, std::size_t(kW) * kH * 4); }

void BM_ExtractChannel_RGBA(benchmark::State& state) {
  const ofPixels p = rampPixels(4);
  for (auto _ : state) {
    ofPixels out = p.extractChannel(0);
    benchmark::DoNotOptimize(out.getPixels());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 4);
}

// Uploads one frame per iteration into a rectangle texture; glFinish makes each upload complete.
void uploadOf(benchmark::State& state, int channels, int internalFormat) {
  const ofPixels p = rampPixels(channels);
  ofTexture tex;
  tex.allocate(kW, kH, internalFormat);
  for (auto _ : state) {
    tex.loadData(p);
    glFinish();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * channels);
}

void BM_Upload_RGB(benchmark::State& state) { uploadOf(state, 3, GL_RGB); }
void BM_Upload_RGBA(benchmark::State& state) { uploadOf(state, 4, GL_RGBA); }

// A small GLUT window with a current context and loaded extensions; false without a display.
bool openGlContext(int* argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') return false;
  glutInit(argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
  glutInitWindowSize(64, 64);
  glutCreateWindow("bench_pixels");
  return glewInit() == GLEW_OK;
}

}  // namespace

BENCHMARK(BM_Memcpy_RGB);
BENCHMARK(BM_Memcpy_RGBA);
BENCHMARK(BM_ExtractChannel_RGBA);

int main(int argc, char** argv) {
  if (openGlContext(&argc, argv)) {
    benchmark::RegisterBenchmark("BM_Upload_RGB", BM_Upload_RGB);
    benchmark::RegisterBenchmark("BM_Upload_RGBA", BM_Upload_RGBA);
  } else {
    std::fprintf(stderr, "no GL context ($DISPLAY unset): texture upload cases left out\n");
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
