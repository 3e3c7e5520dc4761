// Program entry: reads the command line, then opens the 1024 x 768 window and runs the viewer until
// Esc or window close; --record and --export-ply run without a window. A bad command line ends the
// program with status 2 before any window opens. Ctrl-C, SIGTERM and SIGHUP end it in order (a
// recording under way is finished) with the status a shell gives for the signal.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ofAppGlutWindow.h"
#include "ofAppRunner.h"
#include "ofDeviceList.h"
#include "ofEndSignal.h"
#include "ofHeadlessRun.h"
#include "ofUtils.h"
#include "ofViewerLayout.h"
#include "ofViewerOptions.h"
#include "ofViewerSensor.h"
#include "testApp.h"

namespace {

// The software sensor's OpenNI 2 device: OpenNI 2 loads the drivers beside the libOpenNI2 the
// program runs with, so the program starts over (same process) with the private OpenNI 2 folder
// (a link to the system's library, the software driver beside it) first in LD_LIBRARY_PATH. Nothing
// happens when it is there already, or when the folder is missing (OpenNI 1's software sensor alone).
void useSoftwareOpenNI2(char** argv) {
  const std::string dir = ofPackageLibFile(".", "openni2");
  if (!std::filesystem::exists(dir + "/OpenNI2/Drivers/libdvsoftdevice2.so.0")) return;
  const char* old = std::getenv("LD_LIBRARY_PATH");
  const std::string was = old != nullptr ? old : "";
  if (was == dir || was.rfind(dir + ":", 0) == 0) return;
  setenv("LD_LIBRARY_PATH", (was.empty() ? dir : dir + ":" + was).c_str(), 1);
  execv("/proc/self/exe", argv);
  std::fprintf(stderr, "depthviewer: the software OpenNI 2 device is left out (the program could not start again)\n");
}

int listDevices() {
  const ofDeviceListing found = ofListDepthDevices(true);
  if (!found.failure.empty()) {
    std::printf("no depth device found: %s\n", found.failure.c_str());
    return 0;
  }
  // Each device with its place (what --device takes), its serial and the modes of its streams.
  for (std::size_t i = 0; i < found.devices.size(); ++i) {
    const ofDeviceEntry& e = found.entries[i];
    std::printf("%s (device %zu, serial %s)\n", found.devices[i].c_str(), i + 1,
                e.serial.empty() ? "unknown" : e.serial.c_str());
    std::printf("  runtime: %s\n", e.runtime.c_str());
    for (ofxOpenNIStream s : {ofxOpenNIStream::Depth, ofxOpenNIStream::Image, ofxOpenNIStream::Infra}) {
      std::printf("  %s: %s\n", ofStreamWord(s), ofModesText(e.modesOf(s)).c_str());
    }
  }
  if (!found.devices.empty()) {
    for (const std::string& why : found.leftOut) std::printf("%s\n", why.c_str());
  }
  // A module list that names no module finds nothing whatever is plugged in: that is the cause.
  const std::string modules = found.devices.empty() ? ofModuleListProblem() : std::string();
  if (!modules.empty()) {
    std::printf("no depth device found: %s\n", modules.c_str());
  } else if (found.devices.empty()) {
    std::printf(
        "no depth device found: check that the sensor is plugged in (lsusb), that this user may use "
        "it (see README, Using a sensor) and that a sensor module is installed "
        "(libopenni-sensor-pointclouds0)\n");
    for (const std::string& p : found.problems) std::printf("  %s\n", p.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Memory the program frees goes back to the system. A buffer of 64 KiB or more gets pages of its
  // own, returned when it is freed (glibc would otherwise raise that bound to the largest buffer
  // freed, and keep the pixel buffers' memory in its heap once they are gone); and two heaps serve
  // every thread (glibc makes one for each thread that allocates, a dozen of GL's among them, each
  // keeping what it held at its fullest).
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  mallopt(M_ARENA_MAX, 2);
  const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "depthviewer";
  ofViewerOptions options = ofParseViewerCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  // The software sensor: OpenNI reads the module list beside it (build folder or installed).
  if (options.softwareSensor) setenv("OPEN_NI_INSTALL_PATH", ofPackageLibFile(".", "softdevice").c_str(), 1);
  if (options.softwareSensor && argc > 0) useSoftwareOpenNI2(argv);
  switch (options.action) {
    case ofViewerOptions::HELP: std::fputs(ofViewerUsage(program).c_str(), stdout); return 0;
    case ofViewerOptions::VERSION: std::printf("depthviewer %s\n", DV_VERSION); return 0;
    case ofViewerOptions::LIST_DEVICES: return listDevices();
    case ofViewerOptions::BAD:
      std::fprintf(stderr, "%s: %s (try --help)\n", program.c_str(), options.error.c_str());
      return 2;
    case ofViewerOptions::RUN: break;
  }
  std::string error;
  if (!ofCheckViewerFiles(options, &error)) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return 2;
  }
  // The device and the modes asked for are there, before any window opens.
  if (!ofCheckViewerDevice(options, &error)) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return 2;
  }
  ofCatchEndSignals();
  // Neither draws: they need no display.
  if (!options.record.empty() || !options.exportPly.empty()) return ofRunWithoutWindow(options);

  // A recording opens while the window is made.
  testApp* app = new testApp(options);
  app->prepareSource();
  ofAppGlutWindow window;
  ofSetupWindow(&window, ofViewerLayout::kWindowWidth, ofViewerLayout::kWindowHeight, WINDOW_MODE_WINDOW);
  // Esc and closing the window end the process from inside the loop with status 0; a snapshot, a
  // recording refused or an ending signal end the loop, and its status comes back here.
  return ofRunApplication(app);
}
