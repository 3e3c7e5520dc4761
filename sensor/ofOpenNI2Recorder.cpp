// OpenNI 2's own recorder on a device's streams: attached lossless, started, and its frames counted
// as OpenNI 2 announces them (OpenNI 2's recorder takes each frame when its stream gets it, whether
// anyone reads it or not).
#include "ofOpenNI2Recorder.h"
#include "ofOpenNI2Streams.h"

using ofOpenNI2Streams::indexOf;
using ofOpenNI2Streams::kStreams;

std::shared_ptr<ofOpenNI2Recorder> ofOpenNI2Recorder::start(openni::VideoStream (&streams)[3], const std::string& file,
                                                            const FrameHook& hook, std::string* why) {
  std::shared_ptr<ofOpenNI2Recorder> r(new ofOpenNI2Recorder);
  if (r->recorder.create(file.c_str()) != openni::STATUS_OK) {
    *why = std::string("OpenNI 2's recorder cannot write '") + file + "': " + openni::OpenNI::getExtendedError();
    return nullptr;
  }
  for (int i = 0; i < 3; ++i) {
    if (!streams[i].isValid()) continue;
    if (r->recorder.attach(streams[i], false) != openni::STATUS_OK) {
      *why = std::string("OpenNI 2's recorder refused the ") + ofStreamWord(kStreams[i]) +
             " stream: " + openni::OpenNI::getExtendedError();
      r->over = true;
      return nullptr;  // the recorder goes with r
    }
    r->attached[i] = &streams[i];
    r->rates[i] = static_cast<uint32_t>(streams[i].getVideoMode().getFps());
  }
  if (r->attached[0] == nullptr && r->attached[1] == nullptr && r->attached[2] == nullptr) {
    *why = "no stream is on";
    r->over = true;
    return nullptr;
  }
  r->hook = hook;
  if (r->recorder.start() != openni::STATUS_OK) {
    *why = std::string("OpenNI 2's recorder did not start: ") + openni::OpenNI::getExtendedError();
    r->over = true;
    return nullptr;
  }
  for (int i = 0; i < 3; ++i) {
    if (r->attached[i] == nullptr) continue;
    r->counters[i].owner = r.get();
    r->counters[i].index = i;
    r->attached[i]->addNewFrameListener(&r->counters[i]);
  }
  return r;
}

ofOpenNI2Recorder::~ofOpenNI2Recorder() {
  end("");
  recorder.destroy();  // one that never started
}

void ofOpenNI2Recorder::noteFrame(int index) {
  std::lock_guard<std::mutex> hold(hookMutex);
  if (over) return;
  const uint64_t n = ++counts[index];
  if (hook) hook(kStreams[index], n);
}

void ofOpenNI2Recorder::end(const std::string& reason) {
  std::lock_guard<std::mutex> one(endMutex);
  if (over) return;
  {
    std::lock_guard<std::mutex> hold(reasonMutex);
    endReason = reason;
  }
  {
    // A frame being told finishes first; none is told after.
    std::lock_guard<std::mutex> hold(hookMutex);
    over = true;
  }
  for (int i = 0; i < 3; ++i) {
    if (attached[i] != nullptr) attached[i]->removeNewFrameListener(&counters[i]);
    attached[i] = nullptr;
  }
  // Destroying OpenNI 2's recorder writes what it still holds and the file's end.
  recorder.stop();
  recorder.destroy();
}

uint64_t ofOpenNI2Recorder::frames(ofxOpenNIStream stream) const {
  return stream == ofxOpenNIStream::None ? 0 : counts[indexOf(stream)].load();
}

bool ofOpenNI2Recorder::holds(ofxOpenNIStream stream) const {
  return stream != ofxOpenNIStream::None && rates[indexOf(stream)] != 0;
}

uint32_t ofOpenNI2Recorder::fps(ofxOpenNIStream stream) const {
  return stream == ofxOpenNIStream::None ? 0 : rates[indexOf(stream)];
}

std::string ofOpenNI2Recorder::endedBy() const {
  std::lock_guard<std::mutex> hold(reasonMutex);
  return endReason;
}
