// sensor-soak: plays a recording threaded for a long time, swapping colour and infrared every few
// seconds and taking frames as the viewer does, and prints the resident memory once a minute, so
// that growth per frame or per swap shows. Needs $DISPLAY (textures).
//
//   sensor-soak [--minutes N] [--swap-seconds S] RECORDING.oni
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ofAppGlutWindow.h"
#include "ofAppRunner.h"
#include "ofxOpenNI.h"
#include "ofxOpenNIRecording.h"

namespace {

// The first two numbers in statm are the total and the resident size, counted in pages. With
// 4096-byte pages each page is 4 KiB, so 2500 resident pages give 10000. If the file can't be read
// the result is 0.
long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A null reason means help was asked for: the text goes to standard output and the status is 0.
// With a reason both lines go to stderr and the status is 2, which main also returns when its
// set-up fails.
int usage(const char* why) {
  if (why) std::fprintf(stderr, "sensor-soak: %s\n", why);
  std::fprintf(why ? stderr : stdout, "usage: sensor-soak [--minutes N] [--swap-seconds S] RECORDING.oni\n");
  return why ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  double minutes = 10, swapSeconds = 3;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") return usage(nullptr);
    // An option given last, without its value, fails this test and is reported below as an
    // unexpected argument.
    if ((a == "--minutes" || a == "--swap-seconds") && i + 1 < argc) {
      char* end = nullptr;
      const double v = std::strtod(argv[++i], &end);
      // Written as !(v > 0) so that "nan", which strtod accepts, is refused along with zero and
      // negatives.
      if (end == argv[i] || *end != '\0' || !(v > 0)) return usage("expected a positive number");
      (a == "--minutes" ? minutes : swapSeconds) = v;
    } else if (!a.empty() && a[0] != '-' && path.empty()) {
      path = a;
    } else {
      return usage(("unexpected argument: " + a).c_str());
    }
  }
  if (path.empty()) return usage("no recording given");
  if (!std::getenv("DISPLAY")) return usage("no DISPLAY; run under Xvfb");

  char dir[] = "/tmp/dv-soak-XXXXXX";
  if (mkdtemp(dir) == nullptr || !ofUseOpenNIModules(dir, false)) return usage("cannot write a module list");
  ofSetLogThreshold(LOG_WARNING);
  // Static, so it is destroyed only after main's locals, the sensor among them.
  static ofAppGlutWindow window;
  ofSetupWindow(&window, 1024, 768, WINDOW_MODE_WINDOW);

  ofxOpenNI sensor;
  if (!sensor.setup(path, "", true)) return usage("the recording could not be played");
  sensor.getDepthRawPixels();
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  auto nextSwap = start + std::chrono::duration<double>(swapSeconds);
  int minute = 0, swaps = 0;
  std::printf("minute 0: resident %ld KiB\n", residentKiB());
  std::fflush(stdout);
  // The ratio makes the unit a minute held as a double, so --minutes 0.5 runs for 30 seconds.
  while (clock::now() - start < std::chrono::duration<double, std::ratio<60>>(minutes)) {
    sensor.update();
    if (clock::now() >= nextSwap) {
      // Asks the sensor which stream is on instead of keeping a flag, and removes the old one
      // before adding the other.
      if (sensor.isImageOn()) {
        sensor.removeImageGenerator();
        sensor.addInfraGenerator();
      } else {
        sensor.removeInfraGenerator();
        sensor.addImageGenerator();
      }
      ++swaps;
      // Counted from the time the swap was due, not from now, so late passes don't add up: a swap
      // due at 3 s but made at 3.01 s is still followed by one at 6 s.
      nextSwap += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(swapSeconds));
    }
    // The cast drops the fraction, so 119 seconds is still minute 1, and a line is printed only
    // when a new whole minute is reached.
    const auto elapsedMinutes = std::chrono::duration_cast<std::chrono::minutes>(clock::now() - start).count();
    if (elapsedMinutes > minute) {
      minute = static_cast<int>(elapsedMinutes);
      std::printf("minute %d: resident %ld KiB, frames %llu, swaps %d\n", minute, residentKiB(),
                  static_cast<unsigned long long>(sensor.getFrameCount()), swaps);
      // Lets each reading show at once when the output goes to a file or pipe, which stdio buffers
      // in blocks.
      std::fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  sensor.stop();
  std::printf("end: resident %ld KiB, frames %llu, swaps %d\n", residentKiB(),
              static_cast<unsigned long long>(sensor.getFrameCount()), swaps);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
