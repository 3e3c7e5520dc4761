// Private to the sensor layer: OpenNI 2's own recorder on a device's streams, as the ofLiveRecording
// an OpenNI 2 device hands out (ofOpenNI2Device.cpp). Only the OpenNI 2 files include it.
#pragma once

#include <OpenNI.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "ofLiveDevice.h"

class ofOpenNI2Recorder : public ofLiveRecording {
 public:
  // Why a change of the streams (or streams opened anew) ends a recording, said after what changed.
  static constexpr const char* kTakesNoLateStream = "OpenNI 2's recorder takes no stream that starts later";

  // Attaches every valid stream of streams (depth, colour, infrared), lossless, and starts; null with
  // the reason. The streams must stay valid until the recording has ended: their device ends it
  // before it stops or lets one go. Called with the device's streams held still (its read lock).
  static std::shared_ptr<ofOpenNI2Recorder> start(openni::VideoStream (&streams)[3], const std::string& file,
                                                  const FrameHook& hook, std::string* why);
  ~ofOpenNI2Recorder() override;
  ofOpenNI2Recorder(const ofOpenNI2Recorder&) = delete;
  ofOpenNI2Recorder& operator=(const ofOpenNI2Recorder&) = delete;

  uint64_t frames(ofxOpenNIStream stream) const override;
  bool holds(ofxOpenNIStream stream) const override;
  uint32_t fps(ofxOpenNIStream stream) const override;
  void finish() override { end(""); }
  std::string endedBy() const override;

  // Ends the recording (the file finished) for reason, said by endedBy(); empty: finished as asked.
  // The first end counts; later ones do nothing.
  void end(const std::string& reason);
  // Whether it has ended.
  bool isOver() const { return over; }

 private:
  ofOpenNI2Recorder() = default;
  // Counts the frames of one stream as OpenNI 2 announces them (on its thread for that stream).
  struct Counter : openni::VideoStream::NewFrameListener {
    ofOpenNI2Recorder* owner = nullptr;
    int index = 0;
    void onNewFrame(openni::VideoStream& /*stream*/) override { owner->noteFrame(index); }
  };
  void noteFrame(int index);

  openni::Recorder recorder;
  openni::VideoStream* attached[3] = {nullptr, nullptr, nullptr};  // depth, colour, infrared
  uint32_t rates[3] = {0, 0, 0};
  Counter counters[3];
  std::atomic<uint64_t> counts[3] = {{0}, {0}, {0}};
  FrameHook hook;
  std::mutex hookMutex;            // a frame being told against the end
  std::atomic<bool> over{false};   // no frame is told once set (under hookMutex)
  std::mutex endMutex;             // one end at a time
  mutable std::mutex reasonMutex;  // endReason
  std::string endReason;
};
