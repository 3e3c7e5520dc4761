// One point-cloud export of a full 640 x 480 frame of the synthetic scene (303,360 points, about
// 4.5 MB of PLY): the whole export as 'p' runs it (BM_ExportFrame: the points gathered into fresh
// storage, then the file written and flushed to the disk; its median over nine runs is the figure
// to hold under 30 ms), the points alone, into fresh storage (what the window's thread pays on
// 'p') and into storage kept from the last time, the file alone, and, for scale, the same number of
// bytes written with one call (with and without flushing them to the disk, as the export does). The files go to
// $DV_BENCH_DIR (default: the system's temporary folder, which may be memory). The sensor is a played-back recording's
// depth node.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ofPixels.h"
#include "ofPlyExport.h"
#include "ofxOpenNI.h"
#include "ofxOpenNIRecording.h"
#include "SceneFrameFixture.h"

namespace {

// The points of the frame, gathered once.
struct Fixture : SceneFrameFixture {
  ofCloudPoints points;

  Fixture()
      : SceneFrameFixture(
            std::getenv("DV_BENCH_DIR") ? std::getenv("DV_BENCH_DIR") : std::filesystem::temp_directory_path().string(),
            "dv-bench-ply") {
    if (!ready) return;
    ofCollectCloudPoints(depth, color, sensor, points);
    ready = !points.world.empty();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

bool ready(benchmark::State& state) {
  if (!fixture().ready) state.SkipWithError("no recording could be made or played (OpenNI modules?)");
  return fixture().ready;
}

// The PLY's size: its header (under 300 bytes) and 15 bytes a point.
std::size_t plyBytes() { return fixture().points.size() * 15 + 250; }

void BM_CollectPoints(benchmark::State& state) {
  if (!ready(state)) return;
  ofCloudPoints points;
  for (auto _ : state) {
    ofCollectCloudPoints(fixture().depth, fixture().color, fixture().sensor, points);
    benchmark::DoNotOptimize(points.world.data());
  }
  state.counters["points"] = double(points.size());
}
BENCHMARK(BM_CollectPoints)->Unit(benchmark::kMillisecond);

// The window's share of a 'p': each export gathers into storage of its own, handed to the writer.
void BM_CollectPointsFresh(benchmark::State& state) {
  if (!ready(state)) return;
  std::size_t size = 0;
  for (auto _ : state) {
    ofCloudPoints points;
    ofCollectCloudPoints(fixture().depth, fixture().color, fixture().sensor, points);
    benchmark::DoNotOptimize(points.world.data());
    size = points.size();
  }
  state.counters["points"] = double(size);
}
BENCHMARK(BM_CollectPointsFresh)->Unit(benchmark::kMillisecond);

// A whole export, from the frame to the file on the disk, as 'p' and --export-ply run it.
void BM_ExportFrame(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string path = fixture().dir + "/frame.ply";
  for (auto _ : state) {
    ofCloudPoints points;
    ofCollectCloudPoints(fixture().depth, fixture().color, fixture().sensor, points);
    std::string why;
    if (!ofWritePly(path, points, &why)) state.SkipWithError(why.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plyBytes()));
}
BENCHMARK(BM_ExportFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

void BM_WritePly(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string path = fixture().dir + "/cloud.ply";
  for (auto _ : state) {
    std::string why;
    if (!ofWritePly(path, fixture().points, &why)) state.SkipWithError(why.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plyBytes()));
}
BENCHMARK(BM_WritePly)->Unit(benchmark::kMillisecond);

// The same number of bytes from one buffer in one call; flushed to the disk when state.range(0) is 1.
void BM_WriteSameBytes(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string path = fixture().dir + "/bytes.bin";
  const std::vector<char> bytes(plyBytes(), 'x');
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) ||
        (state.range(0) == 1 && fsync(fd) != 0)) {
      state.SkipWithError("cannot write the bytes");
    }
    if (fd >= 0) close(fd);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_WriteSameBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
