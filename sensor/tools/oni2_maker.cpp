// oni2-maker: records the first OpenNI 2 device (the software sensor's OpenNI 2 driver, reached
// through LD_LIBRARY_PATH) with OpenNI 2's own recorder, for tests and the corruption campaign.
//
//   oni2-maker [--streams depth|depth+color|depth+ir] [--lossy] [--frames N] FILE
//
// --lossy lets the recorder compress colour lossily (JPEG); without it every stream is written as
// the recorder writes it losslessly. Exit status 0 when FILE holds the frames, 1 with one line on
// standard error when a step fails, 2 on bad arguments.
#include <OpenNI.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "oni2_start.h"

namespace {

const char kUsage[] = "usage: oni2-maker [--streams depth|depth+color|depth+ir] [--lossy] [--frames N] FILE\n";

int failed(const std::string& step) {
  std::fprintf(stderr, "oni2-maker: %s: %s\n", step.c_str(), openni::OpenNI::getExtendedError());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace openni;
  std::string streams = "depth+color", path;
  bool lossy = false;
  int frames = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--streams" && i + 1 < argc) {
      streams = argv[++i];
    } else if (a == "--lossy") {
      lossy = true;
    } else if (a == "--frames" && i + 1 < argc) {
      frames = std::atoi(argv[++i]);
    } else if (path.empty() && !a.empty() && a[0] != '-') {
      path = a;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (path.empty() || frames < 1 || (streams != "depth" && streams != "depth+color" && streams != "depth+ir")) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!oni2start::start()) return failed("initialize");
  int status = 1;
  {
    Device device;
    VideoStream depth, picture;
    Recorder recorder;
    if (device.open(ANY_DEVICE) != STATUS_OK) return failed("open the device");
    if (depth.create(device, SENSOR_DEPTH) != STATUS_OK) return failed("depth stream");
    const bool withPicture = streams != "depth";
    if (withPicture && picture.create(device, streams == "depth+ir" ? SENSOR_IR : SENSOR_COLOR) != STATUS_OK) {
      return failed("picture stream");
    }
    if (streams == "depth+color") device.setImageRegistrationMode(IMAGE_REGISTRATION_DEPTH_TO_COLOR);
    if (depth.start() != STATUS_OK) return failed("start depth");
    if (withPicture && picture.start() != STATUS_OK) return failed("start the picture stream");
    if (recorder.create(path.c_str()) != STATUS_OK) return failed("create the recorder");
    if (recorder.attach(depth, lossy) != STATUS_OK) return failed("attach depth");
    if (withPicture && recorder.attach(picture, lossy) != STATUS_OK) return failed("attach the picture stream");
    if (recorder.start() != STATUS_OK) return failed("start the recorder");
    VideoFrameRef frame;
    int read = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (read < frames && std::chrono::steady_clock::now() < until) {
      VideoStream* s = &depth;
      int ready = -1;
      if (OpenNI::waitForAnyStream(&s, 1, &ready, 2000) == STATUS_OK && depth.readFrame(&frame) == STATUS_OK) ++read;
    }
    recorder.stop();
    recorder.destroy();
    depth.stop();
    if (withPicture) picture.stop();
    depth.destroy();
    if (withPicture) picture.destroy();
    device.close();
    status = read == frames ? 0 : 1;
    if (status != 0) std::fprintf(stderr, "oni2-maker: %d of %d frames read\n", read, frames);
  }
  OpenNI::shutdown();
  return status;
}
