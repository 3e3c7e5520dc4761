// Private to the sensor layer: a live device as a runtime other than the OpenNI 1 context drives it
// (OpenNI 2). ofxOpenNI opens one when the device chosen is found there and hands it its streams,
// modes, mirror, registration and frame reading; nothing outside sensor/ includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ofFrameConversion.h"
#include "ofVector3.h"
#include "ofxOpenNIStream.h"

// A device the runtime finds, with the modes its streams list when asked for details.
struct ofLiveDeviceInfo {
  std::string runtime;  // "OpenNI 2"
  std::string line;     // vendor, name, URI
  std::string name;     // as the device gives it
  std::string serial;   // empty when it tells none
  std::string uri;
  std::vector<ofxOpenNIMode> depthModes, colorModes, infraModes;
};

// One cycle's frames: depth and the picture stream that is on, of one moment.
struct ofLiveFrames {
  ofMapFrame depth, picture;
  bool hasDepth = false, hasPicture = false;
  ofxOpenNIStream pictureStream = ofxOpenNIStream::None;
};

// A recording the runtime's own recorder writes from a device's streams (OpenNI 2's): every frame
// the streams that were on at its start deliver, as they come, until it is finished. It ends by
// itself, the file finished, when one of its streams is turned off or another one starts (the
// recorder takes no stream that starts later). Any thread.
class ofLiveRecording {
 public:
  virtual ~ofLiveRecording() = default;
  // Frames the stream delivered to the recording so far (0 for a stream it does not hold).
  virtual uint64_t frames(ofxOpenNIStream stream) const = 0;
  // Whether it holds the stream, and the stream's frame rate then (fps).
  virtual bool holds(ofxOpenNIStream stream) const = 0;
  virtual uint32_t fps(ofxOpenNIStream stream) const = 0;
  // Called after each frame the recording takes, on the runtime's thread of that stream: quick, no
  // runtime calls. Set before the first frame can come (the device's record() takes it).
  using FrameHook = std::function<void(ofxOpenNIStream stream, uint64_t frames)>;
  // Finishes the file (the recorder writes its end); nothing is taken afterwards. Once; later calls
  // do nothing.
  virtual void finish() = 0;
  // Why it ended by itself (a stream turned off or started); empty while it goes on or when finish()
  // ended it.
  virtual std::string endedBy() const = 0;
};

class ofLiveDevice {
 public:
  virtual ~ofLiveDevice() = default;
  virtual const char* runtime() const = 0;
  virtual const std::string& name() const = 0;
  virtual const std::string& serial() const = 0;
  // The modes the stream lists (empty when the device has no such stream).
  virtual std::vector<ofxOpenNIMode> modes(ofxOpenNIStream stream) const = 0;
  // Creates and starts the stream at the listed mode request stands for; false with the reason
  // (no such stream, no such mode: "the device has no colour mode ...; it has ...", a refusal).
  virtual bool start(ofxOpenNIStream stream, const ofxOpenNIMode& request, std::string* why) = 0;
  virtual void stop(ofxOpenNIStream stream) = 0;
  virtual bool isOn(ofxOpenNIStream stream) const = 0;
  // The mode the stream delivers; all zero when it is off.
  virtual ofxOpenNIMode mode(ofxOpenNIStream stream) const = 0;
  // Every stream that is on (and those started later) mirrored or not; false with the reason.
  virtual bool setMirror(bool mirror, std::string* why) = 0;
  // Depth onto the colour camera's viewpoint, or back; false with the reason.
  virtual bool setRegistration(bool registered, std::string* why) = 0;
  virtual bool isRegistered() const = 0;
  // Waits up to timeoutMs for a frame of every stream that is on, of one moment, and hands them
  // to take (valid during the call only). False when none came in time or nothing is on. Any one
  // thread at a time; the other operations wait for a read under way.
  virtual bool readFrames(int timeoutMs, const std::function<void(const ofLiveFrames&)>& take) = 0;
  // Why the device stopped delivering (unplugged, a fault); empty while it is there.
  virtual std::string goneReason() const = 0;
  // Deepest reading the depth stream gives (mm); 0 without depth.
  virtual int maxDepth() const = 0;
  // Projective (column, row, mm) to real-world mm through the depth stream; zeros without one.
  virtual void depthToWorld(const ofVector3* in, ofVector3* out, std::size_t count) const = 0;
  // Starts the runtime's own recorder on the streams that are on, writing file (every stream
  // lossless), with hook told of each frame; null with the reason (no stream on, a recording under
  // way, the runtime refused).
  virtual std::shared_ptr<ofLiveRecording> record(const std::string& file, const ofLiveRecording::FrameHook& hook,
                                                  std::string* why) = 0;
};

// OpenNI 2 (initialised once per process; a library or drivers that fail are said once and leave
// it out: no device, *failure set).
std::vector<ofLiveDeviceInfo> ofOpenNI2Devices(bool details, std::string* failure = nullptr);
std::unique_ptr<ofLiveDevice> ofOpenNI2Open(const std::string& uri, std::string* why);
