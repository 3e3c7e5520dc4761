// An OpenNI 2 recording through OpenNI 2's player: the file device it opens, read a recorded moment
// at a time. The player runs in its manual mode (a frame becomes available once the one before was
// read), so no frame is passed over; the sensor's frame cycle keeps the pace. OpenNI 2's own seek
// takes the process down with this system's library (its player thread finds no stream for the
// command), so a seek reads on to the frame asked for, and one that goes back opens the file again.
// OpenNI 2's recorder records the player's streams as they deliver: every frame read (a move forward
// reads the frames it passes over, and they are recorded too); nothing while paused. A move back, a
// stream turned off or on, and the file closing end the recording there, its file finished: the
// recorder holds the streams it started with. So does the end of the file: the player's next pass
// would hand it frames older than the last.
// The manual player reads on in the file as its streams are waited on. Closed after it ran out of
// file with repeat off, OpenNI 2's file driver may crash (its thread still walks its streams while
// they are destroyed), and turning repeat on once it has read the last frames does not save it.
// So it never runs out of file: repeat is on again before it is asked for any stream's last frame,
// a recording ends before it is asked for a frame of the next pass, and it turns round by itself.
#include <OpenNI.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "ofLiveDevice.h"
#include "ofLog.h"
#include "ofOpenNI2Recorder.h"
#include "ofOpenNI2Streams.h"

namespace {

const char* const kLog = "ofxOpenNI2";

// The player's speed in its manual mode: frames only as they are read.
constexpr float kManualSpeed = -1.0f;
// A frame the player has read comes within microseconds; a wait this long means there is none.
constexpr int kFrameWaitMs = 500;
// Why a recording from the player ends when it comes round.
const char* const kNoFrameBack = "OpenNI 2's recorder takes no frame older than the last";

using ofOpenNI2Streams::indexOf;
using ofOpenNI2Streams::kStreams;
using ofOpenNI2Streams::sensorOf;

bool formatFits(int index, openni::PixelFormat f) { return ofOpenNI2Streams::formatFits(kStreams[index], f); }

// What tells a file from another one, or from itself changed: device, inode, size, change times.
struct FileIdentity {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {
  }, changed{};
  static FileIdentity of(const std::string& path) {
    FileIdentity id;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return id;
    id.known = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modified = st.st_mtim;
    id.changed = st.st_ctim;
    return id;
  }
  bool operator==(const FileIdentity& o) const {
    return known && o.known && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

// A frame as the conversions take it: its size, crop and data as the player hands them over. The
// conversions check the sizes against the data before they read it.
ofMapFrame mapFrame(const openni::VideoFrameRef& f) {
  ofMapFrame m;
  m.width = f.getWidth() > 0 ? static_cast<uint32_t>(f.getWidth()) : 0;
  m.height = f.getHeight() > 0 ? static_cast<uint32_t>(f.getHeight()) : 0;
  m.offsetX = f.getCroppingEnabled() && f.getCropOriginX() > 0 ? static_cast<uint32_t>(f.getCropOriginX()) : 0;
  m.offsetY = f.getCroppingEnabled() && f.getCropOriginY() > 0 ? static_cast<uint32_t>(f.getCropOriginY()) : 0;
  const openni::VideoMode mode = f.getVideoMode();
  m.fullWidth = mode.getResolutionX() > 0 ? static_cast<uint32_t>(mode.getResolutionX()) : 0;
  m.fullHeight = mode.getResolutionY() > 0 ? static_cast<uint32_t>(mode.getResolutionY()) : 0;
  m.dataBytes = f.getDataSize() > 0 ? static_cast<uint64_t>(f.getDataSize()) : 0;
  m.frameId = f.getFrameIndex() > 0 ? static_cast<uint32_t>(f.getFrameIndex()) : 1;
  m.data = f.getData();
  return m;
}

class Recording : public ofLiveDevice, public ofLivePlayback {
 public:
  ~Recording() override {
    ofOpenNI2ForgetAtExit(this);
    std::lock_guard<std::mutex> hold(readMutex);
    close();
  }

  bool open(const std::string& file, std::string* why) {
    path = file;
    identity = FileIdentity::of(path);
    if (!openFile(why)) return false;
    // At exit the player closes while OpenNI 2 is whole, and a seek after that opens nothing.
    ofOpenNI2CloseAtExit(this, [this] {
      std::lock_guard<std::mutex> hold(readMutex);
      exiting = true;
      close();
    });
    // The frames of every stream, counted once (the main thread asks for them while the worker reads).
    for (int i = 0; i < 3; ++i) {
      if (!device.hasSensor(sensorOf(kStreams[i]))) continue;
      openni::VideoStream probe;
      if (probe.create(device, sensorOf(kStreams[i])) != openni::STATUS_OK) continue;
      const int frames = device.getPlaybackControl()->getNumberOfFrames(probe);
      counts[i] = frames > 0 ? static_cast<uint32_t>(frames) : 0;
      const openni::VideoMode m = probe.getVideoMode();
      recordedModes[i] = {static_cast<uint32_t>(std::max(0, m.getResolutionX())),
                          static_cast<uint32_t>(std::max(0, m.getResolutionY())),
                          static_cast<uint32_t>(std::max(0, m.getFps()))};
      formats[i] = m.getPixelFormat();
      if (i == 0) {
        depthMax = probe.getMaxPixelValue();
        halfTanH = std::tan(probe.getHorizontalFieldOfView() / 2);
        halfTanV = std::tan(probe.getVerticalFieldOfView() / 2);
      }
      probe.destroy();
    }
    return true;
  }

  const char* runtime() const override { return "OpenNI 2"; }
  const std::string& name() const override { return noName; }
  const std::string& serial() const override { return noName; }

  std::vector<ofxOpenNIMode> modes(ofxOpenNIStream stream) const override {
    if (stream == ofxOpenNIStream::None || counts[indexOf(stream)] == 0) return {};
    return {recordedModes[indexOf(stream)]};
  }

  bool start(ofxOpenNIStream stream, const ofxOpenNIMode& /*request*/, std::string* why) override {
    if (stream == ofxOpenNIStream::None) return false;
    std::lock_guard<std::mutex> hold(readMutex);
    const int i = indexOf(stream);
    if (streams[i].isValid()) return true;
    if (counts[i] == 0) {
      *why = "the recording holds no frame of it";
      return false;
    }
    // The conversions take one pixel format per stream; a recording in another one shows nothing
    // of that stream rather than the wrong bytes.
    if (!formatFits(i, formats[i])) {
      *why = std::string("the recording's ") + ofStreamWord(stream) + " frames are in OpenNI 2 pixel format " +
             std::to_string(static_cast<int>(formats[i])) + ", which this viewer cannot show";
      return false;
    }
    endRecording(std::string("the ") + ofStreamWord(stream) + " stream started (" +
                 ofOpenNI2Recorder::kTakesNoLateStream + ")");
    if (!startStream(i)) {
      *why = std::string("OpenNI 2 refused the ") + ofStreamWord(stream) +
             " stream: " + openni::OpenNI::getExtendedError();
      return false;
    }
    return true;
  }

  void stop(ofxOpenNIStream stream) override {
    if (stream == ofxOpenNIStream::None) return;
    std::lock_guard<std::mutex> hold(readMutex);
    const int i = indexOf(stream);
    if (streams[i].isValid()) {
      endRecording(std::string("the ") + ofStreamWord(stream) + " stream was turned off (" +
                   ofOpenNI2Recorder::kTakesNoLateStream + ")");
    }
    release(i);
  }

  bool isOn(ofxOpenNIStream stream) const override { return stream != ofxOpenNIStream::None && on[indexOf(stream)]; }

  ofxOpenNIMode mode(ofxOpenNIStream stream) const override {
    if (!isOn(stream)) return {0, 0, 0};
    return recordedModes[indexOf(stream)];
  }

  bool setMirror(bool /*mirror*/, std::string* why) override {
    *why = "a recording plays as it was recorded";
    return false;
  }
  bool setRegistration(bool /*registered*/, std::string* why) override {
    *why = "a recording plays as it was recorded";
    return false;
  }
  bool isRegistered() const override { return false; }

  // Reads and seeks come from the sensor's frame thread, which ends at every stop: they are made on
  // OpenNI 2's callers.
  bool readFrames(int /*timeoutMs*/, const std::function<void(const ofLiveFrames&)>& take) override {
    bool read = false;
    ofOpenNI2Call([&] { read = readNow(take); });
    return read;
  }

  bool seek(uint32_t frame, const std::function<bool()>& keepGoing, std::string* why) override {
    bool done = false;
    ofOpenNI2Call([&] { done = seekNow(frame, keepGoing, why); });
    return done;
  }

  bool readNow(const std::function<void(const ofLiveFrames&)>& take) {
    std::lock_guard<std::mutex> hold(readMutex);
    const int lead = leadIndex();
    if (lead < 0 || !comeRound(lead)) return false;
    const int picture = lead == 0 ? (streams[1].isValid() ? 1 : streams[2].isValid() ? 2 : -1) : -1;
    if (!readMoment(lead, picture)) return false;
    ofLiveFrames out;
    // A frame is handed over only in the pixel format its stream's conversion takes (the recording
    // may say another one part of the way through).
    auto fits = [this](int i) { return formatFits(i, frames[i].getVideoMode().getPixelFormat()); };
    const ofMapFrame leadFrame = mapFrame(frames[lead]);
    if (lead == 0 && fits(lead)) {
      out.depth = leadFrame;
      out.hasDepth = true;
    } else if (fits(lead)) {
      out.picture = leadFrame;
      out.hasPicture = true;
      out.pictureStream = kStreams[lead];
    }
    if (picture >= 0 && matched && fits(picture)) {
      out.picture = mapFrame(frames[picture]);
      out.hasPicture = true;
      out.pictureStream = kStreams[picture];
    }
    take(out);
    return true;
  }

  std::string goneReason() const override { return ""; }

  int maxDepth() const override { return on[0] ? depthMax : 0; }

  // OpenNI 2's conversion (CoordinateConverter) through the recorded field of view and mode, taken
  // once: the worker may open the file again while the main thread converts.
  void depthToWorld(const ofVector3* in, ofVector3* out, std::size_t count) const override {
    const float w = static_cast<float>(recordedModes[0].width), h = static_cast<float>(recordedModes[0].height);
    const bool can = on[0] && w > 0 && h > 0 && std::isfinite(halfTanH) && std::isfinite(halfTanV);
    for (std::size_t i = 0; i < count; ++i) {
      const float z = in[i].z;
      out[i] = can ? ofVector3((in[i].x / w - 0.5f) * z * 2 * halfTanH, (0.5f - in[i].y / h) * z * 2 * halfTanV, z)
                   : ofVector3(0, 0, 0);
    }
  }

  // OpenNI 2's recorder on the player's streams that are on (lossless), from the next frame read.
  std::shared_ptr<ofLiveRecording> record(const std::string& file, const ofLiveRecording::FrameHook& hook,
                                          std::string* why) override {
    std::lock_guard<std::mutex> hold(readMutex);
    if (recording && !recording->isOver()) {
      *why = "a recording is under way";
      return nullptr;
    }
    if (exiting) {
      *why = "the program is ending";
      return nullptr;
    }
    const int lead = leadIndex();
    if (lead < 0) {
      *why = "no stream is on";
      return nullptr;
    }
    // The player turns no more round while it records until it comes near the end (the next pass
    // would go back in time): a recording that starts on the last frames, where it may be turning
    // already, starts on the first frame.
    if (counts[lead] > 1 && at + 1 >= counts[lead] && !reopen("", why)) return nullptr;
    device.getPlaybackControl()->setRepeatEnabled(false);
    repeating = false;
    recording = ofOpenNI2Recorder::start(streams, file, hook, why);
    if (!recording) comeRound(lead);
    return recording;
  }

  ofLivePlayback* playback() override { return this; }

  uint32_t frameCount(ofxOpenNIStream stream) const override {
    return stream == ofxOpenNIStream::None ? 0 : counts[indexOf(stream)];
  }

  uint32_t position() const override { return at; }
  uint64_t stamp() const override { return atStamp; }

  bool seekNow(uint32_t frame, const std::function<bool()>& keepGoing, std::string* why) {
    std::lock_guard<std::mutex> hold(readMutex);
    const int lead = leadIndex();
    if (lead < 0) {
      *why = "no stream is on";
      return false;
    }
    const uint32_t target = std::clamp<uint32_t>(frame, 1, std::max<uint32_t>(counts[lead], 1));
    // Back (or to the same frame again): the file from its start, as it was when it was opened.
    if (target <= at && !reopen("a move back to frame " + std::to_string(target) +
                                    " opens the played recording again (" + ofOpenNI2Recorder::kTakesNoLateStream + ")",
                                why)) {
      return false;
    }
    // Then on to the frame before it: the next read gives that frame with its picture.
    const int picture = lead == 0 ? (streams[1].isValid() ? 1 : streams[2].isValid() ? 2 : -1) : -1;
    for (uint32_t reads = 0; at + 1 < target; ++reads) {
      if (reads > counts[lead] + 1 || !keepGoing() || !readMoment(lead, picture)) {
        *why = "the recording could not be read on to frame " + std::to_string(target);
        return false;
      }
    }
    return true;
  }

 private:
  bool openFile(std::string* why) {
    if (exiting) {
      *why = "the program is ending";
      return false;
    }
    if (device.open(path.c_str()) != openni::STATUS_OK) {
      *why = std::string("OpenNI 2 could not open it: ") + openni::OpenNI::getExtendedError();
      return false;
    }
    openni::PlaybackControl* control = device.getPlaybackControl();
    if (!device.isFile() || control == nullptr) {
      *why = "OpenNI 2 opened it as no recording";
      device.close();
      return false;
    }
    // Round to the first frame after the last; the sensor decides where playing ends.
    control->setRepeatEnabled(true);
    repeating = true;
    control->setSpeed(kManualSpeed);
    at = 0;
    atStamp = 0;
    for (uint32_t& r : readTo) r = 0;
    return true;
  }

  bool startStream(int i) {
    openni::VideoStream& s = streams[i];
    readTo[i] = 0;
    if (s.create(device, sensorOf(kStreams[i])) == openni::STATUS_OK && s.start() == openni::STATUS_OK) {
      on[i] = true;
      return true;
    }
    release(i);
    return false;
  }

  void release(int i, bool keepOn = false) {
    frames[i].release();
    pending[i].release();
    if (!keepOn) on[i] = false;
    if (!streams[i].isValid()) return;
    streams[i].stop();
    streams[i].destroy();
  }

  // keepOn: the streams that are on stay so for the others' sake (the file opens again at once).
  bool exiting = false;  // under readMutex: closed for the program's end
  void close(bool keepOn = false) {
    endRecording("the played recording was closed");
    for (int i = 0; i < 3; ++i) release(i, keepOn);
    device.close();
  }

  // A recording holds the streams that were on when it started: it ends, its file finished, before
  // they go. Under readMutex.
  void endRecording(const std::string& why) {
    if (recording) recording->end(why);
  }

  // The file from its start, as it was when it was opened, with the streams that were on; a
  // recording under way ends first for endWhy. False with the reason.
  bool reopen(const std::string& endWhy, std::string* why) {
    if (!(FileIdentity::of(path) == identity)) {
      *why = "the file changed since it was checked";
      return false;
    }
    bool wasOn[3];
    for (int i = 0; i < 3; ++i) wasOn[i] = streams[i].isValid();
    endRecording(endWhy);
    close(true);
    if (!openFile(why)) {
      for (std::atomic<bool>& o : on) o = false;
      return false;
    }
    for (int i = 0; i < 3; ++i) {
      if (wasOn[i] && !startStream(i)) {
        *why = std::string("OpenNI 2 refused the ") + ofStreamWord(kStreams[i]) +
               " stream again: " + openni::OpenNI::getExtendedError();
        return false;
      }
    }
    return true;
  }

  // While a recording runs the player does not turn round until it comes near the end (nearEnd()).
  // Once the recording has ended it turns round by itself again. Past its last frame with repeat off
  // (only where the file's frame numbers do not match its counts) it does so opened anew. False when the
  // file cannot be opened again. Under readMutex.
  bool comeRound(int lead) {
    if (repeating) return true;
    const bool recordingOn = recording && !recording->isOver();
    const bool atEnd = at >= counts[lead];
    if (recordingOn && !atEnd) return true;
    if (!atEnd) {
      device.getPlaybackControl()->setRepeatEnabled(true);
      repeating = true;
      return true;
    }
    std::string why;
    if (reopen(std::string("the played recording came round to its first frame (") + kNoFrameBack + ")", &why)) {
      return true;
    }
    if (!reopenWarned) ofLogWarning(kLog) << "cannot start the recording over: " << why;
    reopenWarned = true;
    return false;
  }

  // The stream that counts the recording's frames: depth, else the picture that is on.
  int leadIndex() const {
    for (int i = 0; i < 3; ++i) {
      if (streams[i].isValid()) return i;
    }
    return -1;
  }

  // Before the player is waited on (it reads on in the file as it is): once a stream of the moment
  // has read the frame before its last, the player turns round by itself again, before it can be
  // asked for a last frame (it never runs out of file with repeat off); once every stream of the
  // moment has read its last frame, a recording under way ends, before the player is asked for a
  // frame of the next pass. Under readMutex.
  void nearEnd(int lead, int picture) {
    bool last = false, allRead = true;
    for (int i : {lead, picture}) {
      if (i < 0) continue;
      if (readTo[i] + 1 >= counts[i]) last = true;
      if (readTo[i] < counts[i]) allRead = false;
    }
    if (allRead && recording && !recording->isOver()) {
      endRecording(std::string("the played recording came round to its first frame (") + kNoFrameBack + ")");
    }
    if (last && !repeating) {
      device.getPlaybackControl()->setRepeatEnabled(true);
      repeating = true;
    }
  }

  // Waits for the next frame of any stream of the moment; its index in *which.
  bool nextFrame(int lead, int picture, int* which, openni::VideoFrameRef* frame) {
    nearEnd(lead, picture);
    openni::VideoStream* wait[2] = {&streams[lead], picture >= 0 ? &streams[picture] : nullptr};
    const int index[2] = {lead, picture};
    int ready = -1;
    if (openni::OpenNI::waitForAnyStream(wait, picture >= 0 ? 2 : 1, &ready, kFrameWaitMs) != openni::STATUS_OK ||
        ready < 0 || ready > 1) {
      return false;
    }
    *which = index[ready];
    if (streams[*which].readFrame(frame) != openni::STATUS_OK || !frame->isValid()) return false;
    // Where the stream is in the file: the frame's number, or one on when it tells none.
    const int number = frame->getFrameIndex();
    uint32_t& to = readTo[*which];
    to = number >= 1 && static_cast<uint32_t>(number) <= counts[*which] ? static_cast<uint32_t>(number)
                                                                        : std::min(to + 1, counts[*which]);
    return true;
  }

  // The lead stream's next frame, and the picture frame of its moment (within half a frame period of
  // the slower stream): frames[lead], frames[picture] and matched. A picture frame of a later moment
  // waits for its own; a lead frame that comes while the picture is awaited waits for the next read.
  bool readMoment(int lead, int picture) {
    matched = false;
    if (pending[lead].isValid()) {
      frames[lead] = pending[lead];
      pending[lead].release();
    } else {
      int which = -1;
      openni::VideoFrameRef f;
      for (int reads = 0;; ++reads) {
        if (reads > 64 || !nextFrame(lead, picture, &which, &f)) return false;
        if (which == lead) break;
        frames[which] = f;  // a picture ahead of its depth
      }
      frames[lead] = f;
    }
    const uint64_t leadStamp = frames[lead].getTimestamp();
    // Round again: a picture of the last pass belongs to no moment of this one.
    if (leadStamp < atStamp && picture >= 0) frames[picture].release();
    const int leadFrame = frames[lead].getFrameIndex();
    at = leadFrame >= 1 && static_cast<uint32_t>(leadFrame) <= counts[lead] ? static_cast<uint32_t>(leadFrame)
                                                                            : std::min(at + 1, counts[lead]);
    atStamp = leadStamp;
    if (picture < 0) return true;
    int slowest = 1000;
    for (int i : {lead, picture}) {
      if (recordedModes[i].fps > 0) slowest = std::min<int>(slowest, static_cast<int>(recordedModes[i].fps));
    }
    const int64_t tolerance = 500000 / slowest;
    auto apart = [&] { return static_cast<int64_t>(frames[picture].getTimestamp()) - static_cast<int64_t>(leadStamp); };
    for (int reads = 0; reads <= 64; ++reads) {
      if (frames[picture].isValid() && apart() >= -tolerance) {
        matched = apart() <= tolerance;
        return true;
      }
      int which = -1;
      openni::VideoFrameRef f;
      if (!nextFrame(lead, picture, &which, &f)) return true;  // depth alone
      if (which == lead) {
        pending[lead] = f;
        return true;
      }
      frames[picture] = f;
    }
    return true;
  }

  std::string path;
  FileIdentity identity;  // of the file when it was opened
  const std::string noName;
  std::mutex readMutex;  // the device, its streams and frames: one operation at a time
  openni::Device device;
  openni::VideoStream streams[3];
  openni::VideoFrameRef frames[3];   // the last frame read of each stream
  openni::VideoFrameRef pending[3];  // a lead frame read ahead, for the next moment
  bool matched = false;              // frames[picture] is of the lead frame's moment
  // Set once by open(): what the recording holds.
  uint32_t counts[3] = {0, 0, 0};
  ofxOpenNIMode recordedModes[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  openni::PixelFormat formats[3] = {};
  int depthMax = 0;                                 // the depth stream's deepest reading, mm
  float halfTanH = 0, halfTanV = 0;                 // tan of half its fields of view
  std::atomic<bool> on[3] = {false, false, false};  // which streams are on (read by any thread)
  uint32_t at = 0;                                  // the lead frame last read (1 the first)
  uint64_t atStamp = 0;                             // its recorded moment, us
  uint32_t readTo[3] = {0, 0, 0};                   // each stream's frame last read (1 the first)
  // The last recording of OpenNI 2's recorder on the streams (kept: its frame counters may still be
  // called while it ends).
  std::shared_ptr<ofOpenNI2Recorder> recording;
  bool repeating = true;      // the player turns round at the end by itself (under readMutex)
  bool reopenWarned = false;  // a failed start over was said
};

}  // namespace

std::unique_ptr<ofLiveDevice> ofOpenNI2OpenRecording(const std::string& path, std::string* why) {
  if (!ofOpenNI2Ready(why)) return nullptr;
  auto recording = std::make_unique<Recording>();
  if (!recording->open(path, why)) return nullptr;
  ofLogVerbose(kLog) << "Playing " << path << " through OpenNI 2's player";
  return recording;
}
