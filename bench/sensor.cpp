// Sensor costs: depth colouring and infrared conversion beside a memcpy of the same bytes, one 3D
// conversion call a point against one call a frame, and the CPU share of a threaded sensor with
// no device, while it plays a 30 fps recording, and on a live 30 fps device (the software sensor). Needs $DISPLAY
// (textures need a GL context).
#include <XnOpenNI.h>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ofAppGlutWindow.h"
#include "ofAppRunner.h"
#include "ofDeviceSearch.h"
#include "ofSyntheticScene.h"
#include "ofxOpenNI.h"
#include "ofxOpenNIRecording.h"

namespace {

namespace sc = ofSyntheticScene;
constexpr std::size_t kPixels = sc::kWidth * sc::kHeight;

std::string gDir;
std::string gRecording;  // 2 s of depth and colour, uncompressed

std::vector<uint16_t> sceneDepth() {
  std::vector<uint16_t> d(kPixels);
  for (int y = 0; y < sc::kHeight; ++y)
    for (int x = 0; x < sc::kWidth; ++x) d[y * sc::kWidth + x] = sc::depthAt(5, x, y);
  return d;
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Depth frame conversion as the worker does it: palette colours through the table plus the raw copy.
void BM_DepthConversion(benchmark::State& state) {
  const std::vector<uint16_t> src = sceneDepth();
  std::vector<uint32_t> lut;
  ofxOpenNI::depthLookupTable(sc::kMaxDepth, lut);
  std::vector<uint8_t> rgba(kPixels * 4);
  std::vector<uint16_t> raw(kPixels);
  for (auto _ : state) {
    ofxOpenNI::colorDepth(src.data(), kPixels, lut.data(), rgba.data());
    std::memcpy(raw.data(), src.data(), kPixels * 2);
    benchmark::DoNotOptimize(rgba.data());
    benchmark::DoNotOptimize(raw.data());
  }
  state.SetBytesProcessed(state.iterations() * kPixels * 6);
}
BENCHMARK(BM_DepthConversion);

// The same bytes written (RGBA + raw) by plain memcpy.
void BM_MemcpyDepthBytes(benchmark::State& state) {
  std::vector<uint8_t> from(kPixels * 6, 7), to(kPixels * 6);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(state.iterations() * kPixels * 6);
}
BENCHMARK(BM_MemcpyDepthBytes);

void BM_InfraConversion(benchmark::State& state) {
  std::vector<uint16_t> src(kPixels);
  for (std::size_t i = 0; i < kPixels; ++i) src[i] = sc::infraAt(3, int(i % 640), int(i / 640));
  std::vector<uint8_t> grey(kPixels);
  for (auto _ : state) {
    ofxOpenNI::infraToGrey(src.data(), kPixels, grey.data());
    benchmark::DoNotOptimize(grey.data());
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_InfraConversion);

// A memcpy of the infrared output's bytes, for scale.
void BM_MemcpyInfraBytes(benchmark::State& state) {
  std::vector<uint8_t> from(kPixels, 7), to(kPixels);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_MemcpyInfraBytes);

// The viewer's sampling grid: 160 x 120 points.
std::vector<ofVector3> gridPoints() {
  std::vector<ofVector3> in;
  for (int y = 0; y < 480; y += 4)
    for (int x = 0; x < 640; x += 4) in.emplace_back(float(x), float(y), float(sc::depthAt(1, x, y)));
  return in;
}

// Converts the grid through a sensor playing the recording, batched or one call a point.
void projectGrid(benchmark::State& state, bool batched) {
  ofxOpenNI sensor;
  if (gRecording.empty() || !sensor.setup(gRecording, "", false)) {
    state.SkipWithError("no recording");
    return;
  }
  const std::vector<ofVector3> in = gridPoints();
  std::vector<ofVector3> out(in.size());
  for (auto _ : state) {
    if (batched) {
      sensor.projectiveToWorld(in.data(), out.data(), in.size());
    } else {
      for (std::size_t i = 0; i < in.size(); ++i) out[i] = sensor.projectiveToWorld(in[i]);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * in.size());
}

void BM_ProjectiveToWorldOneCallAPoint(benchmark::State& state) { projectGrid(state, false); }
BENCHMARK(BM_ProjectiveToWorldOneCallAPoint)->Unit(benchmark::kMillisecond);

void BM_ProjectiveToWorldOneCallAFrame(benchmark::State& state) { projectGrid(state, true); }
BENCHMARK(BM_ProjectiveToWorldOneCallAFrame)->Unit(benchmark::kMillisecond);

// Share of one core the process uses over two seconds while a threaded sensor runs; the main
// thread only calls update() 30 times a second, as the viewer would.
void measureCpuShare(benchmark::State& state, const std::string& recording) {
  for (auto _ : state) {
    ofxOpenNI sensor;
    sensor.setup(recording, "", true);
    sensor.start();
    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(2)) {
      sensor.update();
      std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["cpu_share_of_one_core"] = (cpuSeconds() - cpu0) / wall;
    state.counters["frames_taken"] = static_cast<double>(sensor.getFrameCount());
    sensor.stop();
  }
}

void BM_ThreadedSensorNoDeviceCpu(benchmark::State& state) { measureCpuShare(state, ""); }
BENCHMARK(BM_ThreadedSensorNoDeviceCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ThreadedSensorPlaying30FpsCpu(benchmark::State& state) {
  if (gRecording.empty()) {
    state.SkipWithError("no recording");
    return;
  }
  measureCpuShare(state, gRecording);
}
BENCHMARK(BM_ThreadedSensorPlaying30FpsCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

#ifdef DV_SOFTDEVICE_DIR
// A live 30 fps device (the software sensor) with depth and colour, as the viewer opens it. The
// device's own thread draws the frames (what a real device's hardware does): its share, measured
// with the nodes generating and nobody reading, is given apart, and the sensor's share is the rest.
void BM_ThreadedSensorLive30FpsCpu(benchmark::State& state) {
  const char* was = std::getenv("OPEN_NI_INSTALL_PATH");
  const std::string previous = was ? was : "";
  setenv("OPEN_NI_INSTALL_PATH", DV_SOFTDEVICE_DIR, 1);
  auto share = [](const std::function<void()>& tick) {
    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(2)) {
      tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    return (cpuSeconds() - cpu0) / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  for (auto _ : state) {
    double device = 0;
    {
      XnContext* context = nullptr;
      XnNodeHandle depth = nullptr, image = nullptr;
      if (xnInit(&context) != XN_STATUS_OK ||
          xnCreateDepthGenerator(context, &depth, nullptr, nullptr) != XN_STATUS_OK ||
          xnCreateImageGenerator(context, &image, nullptr, nullptr) != XN_STATUS_OK) {
        state.SkipWithError("the software sensor did not open");
        break;
      }
      xnStartGenerating(depth);
      xnStartGenerating(image);
      device = share([] {});
      xnProductionNodeRelease(image);
      xnProductionNodeRelease(depth);
      xnContextRelease(context);
    }
    ofxOpenNI sensor;
    sensor.setup(true);
    sensor.addDepthGenerator();
    sensor.addImageGenerator();
    sensor.start();
    sensor.registerDepthToImage();
    const double all = share([&] { sensor.update(); });
    state.counters["cpu_share_of_one_core"] = all;
    state.counters["device_thread_share"] = device;
    state.counters["sensor_share"] = all - device;
    state.counters["frames_taken"] = static_cast<double>(sensor.getFrameCount());
    sensor.stop();
  }
  setenv("OPEN_NI_INSTALL_PATH", previous.c_str(), 1);
}
BENCHMARK(BM_ThreadedSensorLive30FpsCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

// A device back after an unplug: what the viewer's main thread does to open it again (the sensor
// stopped, set up on the device, its streams started and registered as the viewer opens it).
void BM_ReopenLiveDevice(benchmark::State& state) {
  const char* was = std::getenv("OPEN_NI_INSTALL_PATH");
  const std::string previous = was ? was : "";
  setenv("OPEN_NI_INSTALL_PATH", DV_SOFTDEVICE_DIR, 1);
  ofxOpenNI sensor;
  auto open = [&sensor] {
    sensor.setup(true);
    sensor.addDepthGenerator();
    sensor.addImageGenerator();
    sensor.start();
    sensor.registerDepthToImage();
  };
  open();
  for (auto _ : state) {
    sensor.stop();
    open();
    if (!sensor.isDepthOn() || !sensor.isImageOn()) state.SkipWithError("the device was not opened again");
  }
  sensor.stop();
  setenv("OPEN_NI_INSTALL_PATH", previous.c_str(), 1);
}
BENCHMARK(BM_ReopenLiveDevice)->Unit(benchmark::kMillisecond);

// One search for devices in a context of its own (on the viewer's searching thread, once a second).
void BM_SearchDevices(benchmark::State& state) {
  const char* was = std::getenv("OPEN_NI_INSTALL_PATH");
  const std::string previous = was ? was : "";
  setenv("OPEN_NI_INSTALL_PATH", DV_SOFTDEVICE_DIR, 1);
  for (auto _ : state) {
    if (ofSearchDevices().devices.size() != 1) state.SkipWithError("the software sensor was not found");
  }
  setenv("OPEN_NI_INSTALL_PATH", previous.c_str(), 1);
}
BENCHMARK(BM_SearchDevices)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "bench_sensor: no DISPLAY; run under Xvfb (scripts/xvfb-env.sh)\n");
    return 1;
  }
  char pattern[] = "/tmp/dv-bench-sensor-XXXXXX";
  if (mkdtemp(pattern) != nullptr && ofUseOpenNIModules(pattern, false)) {
    gDir = pattern;
    ofRecordingOptions options;
    options.frames = 60;
    std::string error;
    if (ofMakeRecording(gDir + "/bench.oni", options, &error))
      gRecording = gDir + "/bench.oni";
    else
      std::fprintf(stderr, "bench_sensor: %s\n", error.c_str());
  }
  ofSetLogThreshold(LOG_WARNING);
  static ofAppGlutWindow window;
  ofSetupWindow(&window, 1024, 768, WINDOW_MODE_WINDOW);
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ignored;
  if (!gDir.empty()) std::filesystem::remove_all(gDir, ignored);
  return 0;
}
