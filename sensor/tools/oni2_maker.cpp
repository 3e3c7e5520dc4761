// oni2-maker: records the first OpenNI 2 device (the software sensor's OpenNI 2 driver, reached
// through LD_LIBRARY_PATH) with OpenNI 2's own recorder, for tests and the corruption campaign.
//
//   oni2-maker [--streams depth|depth+color|depth+ir] [--lossy] [--frames N] FILE
//
// --lossy lets the recorder compress colour lossily (JPEG); without it every stream is written as
// the recorder writes it losslessly. Exit status 0 when FILE holds the frames, 1 with one line on
// standard error when a step fails, 2 on bad arguments.
#include <OpenNI.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "oni2_start.h"

namespace {

const char kUsage[] = "usage: oni2-maker [--streams depth|depth+color|depth+ir] [--lossy] [--frames N] FILE\n";

int failed(const std::string& step) {
  std::fprintf(stderr, "oni2-maker: %s: %s\n", step.c_str(), openni::OpenNI::getExtendedError());
  return 1;
}

// Takes a recording is made again before the maker gives up.
constexpr int kTakes = 8;

// Records the streams into path until stream i has delivered frames[i] frames since the start (a
// device that falls behind leaves moments out, so its frames are counted, not their numbers).
// Frames that came before the start are taken first, so that the count begins with the recorder's.
bool recordTake(const std::vector<openni::VideoStream*>& live, const std::string& path, bool lossy,
                const std::vector<int>& frames, std::string* why) {
  using namespace openni;
  Recorder recorder;
  if (recorder.create(path.c_str()) != STATUS_OK) {
    *why = std::string("create the recorder: ") + OpenNI::getExtendedError();
    return false;
  }
  for (VideoStream* s : live) {
    if (recorder.attach(*s, lossy) != STATUS_OK) {
      *why = std::string("attach a stream: ") + OpenNI::getExtendedError();
      return false;
    }
  }
  for (VideoStream* s : live) {
    if (s->start() != STATUS_OK) {
      *why = std::string("start a stream: ") + OpenNI::getExtendedError();
      return false;
    }
  }
  VideoFrameRef early;
  int ready = -1;
  while (OpenNI::waitForAnyStream(const_cast<VideoStream**>(live.data()), static_cast<int>(live.size()), &ready, 0) ==
             STATUS_OK &&
         ready >= 0) {
    live[static_cast<std::size_t>(ready)]->readFrame(&early);
  }
  if (recorder.start() != STATUS_OK) {
    *why = std::string("start the recorder: ") + OpenNI::getExtendedError();
    return false;
  }
  std::vector<int> taken(live.size(), 0);
  auto done = [&] {
    for (std::size_t i = 0; i < live.size(); ++i) {
      if (taken[i] < frames[i]) return false;
    }
    return true;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done() && std::chrono::steady_clock::now() < until) {
    VideoFrameRef frame;
    if (OpenNI::waitForAnyStream(const_cast<VideoStream**>(live.data()), static_cast<int>(live.size()), &ready, 2000) !=
            STATUS_OK ||
        ready < 0 || live[static_cast<std::size_t>(ready)]->readFrame(&frame) != STATUS_OK) {
      continue;
    }
    ++taken[static_cast<std::size_t>(ready)];
  }
  // The recorder writes on a thread of its own and drops what it has not written when it stops:
  // the streams stop first, and the recorder once the file has stopped growing.
  for (VideoStream* s : live) s->stop();
  struct stat st {};
  off_t size = -1;
  for (int still = 0, polls = 0; still < 5 && polls < 400; ++polls) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const off_t now = ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
    still = now == size ? still + 1 : 0;
    size = now;
  }
  recorder.stop();
  recorder.destroy();
  if (!done()) *why = "the device delivered too few frames";
  return done();
}

// Whether the recording at path holds `frames` frames of each of its `count` streams, every stream
// with the stamps of the others (read back through OpenNI 2's player, a frame each read); the
// frames it holds of each in *held (empty when it does not open or lacks a stream).
bool holdsTake(const std::string& path, std::size_t count, int frames, std::vector<int>* held, std::string* why) {
  using namespace openni;
  Device file;
  if (file.open(path.c_str()) != STATUS_OK) {
    *why = std::string("the take does not open: ") + OpenNI::getExtendedError();
    return false;
  }
  PlaybackControl* control = file.getPlaybackControl();
  // Round again after the last frame (only the recorded ones are read): OpenNI 2's file driver may
  // crash when a device closes after its player ran out of file.
  control->setRepeatEnabled(true);
  control->setSpeed(-1);
  const SensorType types[] = {SENSOR_DEPTH, SENSOR_COLOR, SENSOR_IR};
  std::vector<VideoStream> streams(3);
  std::vector<VideoStream*> open;
  bool counted = true;
  held->clear();
  for (int i = 0; i < 3; ++i) {
    if (!file.hasSensor(types[i]) || streams[i].create(file, types[i]) != STATUS_OK) continue;
    held->push_back(control->getNumberOfFrames(streams[i]));
    counted = counted && held->back() == frames;
    open.push_back(&streams[i]);
  }
  if (open.size() != count) held->clear();
  std::vector<std::vector<uint64_t>> stamps(open.size());
  if (counted && open.size() == count) {
    for (VideoStream* s : open) s->start();
    for (int reads = 0; reads < frames * static_cast<int>(open.size()); ++reads) {
      int ready = -1;
      VideoFrameRef frame;
      if (OpenNI::waitForAnyStream(open.data(), static_cast<int>(open.size()), &ready, 2000) != STATUS_OK ||
          ready < 0 || open[static_cast<std::size_t>(ready)]->readFrame(&frame) != STATUS_OK) {
        break;
      }
      stamps[static_cast<std::size_t>(ready)].push_back(frame.getTimestamp());
    }
  }
  for (VideoStream* s : open) {
    s->stop();
    s->destroy();
  }
  file.close();
  if (!counted || open.size() != count) {
    *why = "the take holds another number of frames or streams";
    return false;
  }
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    if (stamps[i].size() != static_cast<std::size_t>(frames) || stamps[i] != stamps[0]) {
      *why = "the take's streams are not of the same moments";
      return false;
    }
  }
  return true;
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
    if (device.open(ANY_DEVICE) != STATUS_OK) return failed("open the device");
    if (depth.create(device, SENSOR_DEPTH) != STATUS_OK) return failed("depth stream");
    const bool withPicture = streams != "depth";
    if (withPicture && picture.create(device, streams == "depth+ir" ? SENSOR_IR : SENSOR_COLOR) != STATUS_OK) {
      return failed("picture stream");
    }
    if (streams == "depth+color") device.setImageRegistrationMode(IMAGE_REGISTRATION_DEPTH_TO_COLOR);
    if (depth.start() != STATUS_OK) return failed("start depth");
    if (withPicture && picture.start() != STATUS_OK) return failed("start the picture stream");
    std::vector<VideoStream*> live = {&depth};
    if (withPicture) live.push_back(&picture);
    // The recorder takes what comes between its start and its stop, which a busy machine may place a
    // frame early or late; a take that does not hold exactly the frames asked for, of the same moments
    // in every stream, is made again.
    // A slow machine may put the recorder's start a frame after the count's start each time: each
    // stream's count is corrected by what the take before held.
    std::string why = "no take";
    std::vector<int> target(live.size(), frames), held;
    for (int take = 0; take < kTakes && status != 0; ++take) {
      std::remove(path.c_str());
      if (!recordTake(live, path, lossy, target, &why)) continue;
      if (holdsTake(path, live.size(), frames, &held, &why)) status = 0;
      for (std::size_t i = 0; i < held.size() && i < target.size(); ++i) {
        target[i] = std::clamp(target[i] + frames - held[i], std::max(1, frames - 2), frames + 2);
      }
    }
    depth.stop();
    if (withPicture) picture.stop();
    depth.destroy();
    if (withPicture) picture.destroy();
    device.close();
    if (status != 0)
      std::fprintf(stderr, "oni2-maker: no take of %d frames in %d tries: %s\n", frames, kTakes, why.c_str());
  }
  OpenNI::shutdown();
  return status;
}
