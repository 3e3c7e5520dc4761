// Private to the sensor layer: a live device as the runtime that drives it sees it, OpenNI 1 (through
// the sensor's context, ofOpenNI1Device.h) or OpenNI 2. ofxOpenNI opens one for the device chosen
// and hands it its streams, modes, mirror, registration and frame reading; nothing outside sensor/
// includes this header. A recording is played the same way, with the playback extension below: an
// OpenNI 2 recording as the file device OpenNI 2's player makes of it, an OpenNI 1 recording through
// OpenNI 1's player in the sensor's context (ofOpenNI1Playback.h).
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
  std::string runtime;  // "OpenNI 1" or "OpenNI 2"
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

class ofLivePlayback;

// A recording the runtime's own recorder writes from a device's streams: every frame the streams
// that were on at its start deliver, as they come, until it is finished. OpenNI 2's ends by itself,
// the file finished, when one of its streams is turned off or another one starts (its recorder
// takes no stream that starts later); OpenNI 1's goes on through such changes. Any thread.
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
  // Why it ended by itself (a stream turned off or started) or failed; empty while it goes on or
  // when finish() ended it well.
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
  // The playback extension of a recording; null on a live device.
  virtual ofLivePlayback* playback() { return nullptr; }
};

// A recording played a recorded moment at a time: each readFrames gives the lead stream's next
// frame (depth, else the picture) with the picture frame of that moment, when there is one, as
// fast as the player reads; the caller keeps the pace. It goes round to the first frame after the
// last (unless a player that keeps its own repeat setting was told not to: repeatsItself).
class ofLivePlayback {
 public:
  virtual ~ofLivePlayback() = default;
  // Frames recorded of the stream (0 when the recording holds none).
  virtual uint32_t frameCount(ofxOpenNIStream stream) const = 0;
  // The lead stream's frame the last readFrames gave (1 the first; 0 before the first).
  virtual uint32_t position() const = 0;
  // That frame's recorded moment (us).
  virtual uint64_t stamp() const = 0;
  // Makes the next readFrames give the lead stream's frame (1 the first, kept within the recording)
  // and the picture of its moment. Reads up to it; going back starts the file over (refused when
  // the file changed since it was checked). keepGoing is asked between reads (false: give up). False
  // with the reason.
  virtual bool seek(uint32_t frame, const std::function<bool()>& keepGoing, std::string* why) = 0;

  // Why the last readFrames or seek that gave nothing gave nothing.
  enum class Miss {
    Failed,     // a frame could not be read, or the move could not be made
    Nothing,    // no fault: the records read this time held no frame of the lead stream, or the file ended
    Checking,   // the check ahead has not reached the frames needed yet; a later call goes on
    PlayedOut,  // damage found ahead ends what plays: the frames before it were all played
    Ended       // the player cannot read on at all: what was played is all there is
  };
  virtual Miss missed() const { return Miss::Failed; }
  // A recording checked ahead of its playback: the frame the check is waiting for before the player
  // may read on to it (0 when it waits for none), and, once damage was found ahead, one line saying
  // so with *playable the lead stream's frames that play before it. False while none was found.
  virtual uint32_t checkingFrame() const { return 0; }
  virtual bool damaged(uint32_t* /*playable*/, std::string* /*line*/) const { return false; }
  // Whether the player itself keeps a repeat setting (setRepeat): told not to repeat, it stops at
  // the end of the file, and atEnd() says so. A player without one goes round whatever it is told:
  // the caller decides where playing ends.
  virtual bool repeatsItself() const { return false; }
  virtual void setRepeat(bool /*repeat*/) {}
  virtual bool atEnd() const { return false; }
};

// OpenNI 2 (initialised once per process; a library or drivers that fail are said once and leave
// it out: no device, *failure set).
std::vector<ofLiveDeviceInfo> ofOpenNI2Devices(bool details, std::string* failure = nullptr);
std::unique_ptr<ofLiveDevice> ofOpenNI2Open(const std::string& uri, std::string* why);
// Whether this process has started OpenNI 2 (a sensor looked for its devices) and it runs.
bool ofOpenNI2Started();
// The devices OpenNI 2's listeners say are there now (connected and not in error since), with the
// name and serial an enumeration last read for each (empty for one never listed); none before
// OpenNI 2 has started. Calls nothing in OpenNI 2: any thread.
std::vector<ofLiveDeviceInfo> ofOpenNI2Present();
// Runs call on a thread that never ends and waits for it (what it throws is thrown here). A thread
// that comes and goes (a sensor's frame thread) makes its OpenNI 2 calls through this: OpenNI 2
// crashes on a call from a new thread once a thread that called it before has ended.
void ofOpenNI2Call(const std::function<void()>& call);
// Something other than a device holding OpenNI 2's objects (a recording's player, a recorder):
// close runs at exit before OpenNI 2's own objects go, as open devices are closed then (a sensor may
// be stopped later, from an exit handler set up before OpenNI 2 was loaded). The holder forgets
// itself before it is destroyed; close may run on another thread.
void ofOpenNI2CloseAtExit(const void* holder, std::function<void()> close);
void ofOpenNI2ForgetAtExit(const void* holder);
// Whether OpenNI 2 is up (started once, as for the devices); false with the reason.
bool ofOpenNI2Ready(std::string* failure);
// An OpenNI 2 recording through OpenNI 2's player (ofOpenNI2Playback.cpp): null with the reason
// when OpenNI 2 cannot open it. The caller checks the file first.
std::unique_ptr<ofLiveDevice> ofOpenNI2OpenRecording(const std::string& path, std::string* why);
