// ofxOpenNIRecorder: records the streams a sensor takes in to an ONI file through OpenNI's own
// recorder. From OpenNI 1 nodes, the sensor's frame cycle only copies each frame set into a short
// queue; a thread of the recorder's own feeds the copies to mock nodes in a private OpenNI context
// and has OpenNI's recorder compress and write them there (16Z depth and infrared, JPEG colour, or
// raw colour when lossless), so neither the sensor's worker nor the main thread pays for the
// compression. From a device OpenNI 2 drives, OpenNI 2's own recorder writes an OpenNI 2 recording
// of the device's streams (every stream lossless) on OpenNI 2's threads, taking every frame the
// device delivers; it ends by itself, the file finished, when the streams change (OpenNI 2's
// recorder takes no stream that starts later).
//
// start, stop and the getters are for the thread that owns the recorder (the main thread);
// onFrames for the sensor's frame cycle. The recorder's thread is an ofThread: an exception out of
// its loop is logged under the thread's name and fails the recording like a failed write (the file
// keeps what was written before it).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ofAtomicFile.h"
#include "ofThread.h"
#include "ofxOpenNIFrameSink.h"
#include "ofxOpenNIHandles.h"
#include "ofxOpenNIStream.h"

class ofxOpenNI;
class ofLiveRecording;

class ofxOpenNIRecorder : public ofxOpenNIFrameSink, private ofThread {
 public:
  // Frame sets waiting for the recorder thread at most; a set that finds the queue full is dropped.
  static constexpr std::size_t kMaxQueued = 30;
  // Free space the recording leaves on its disk (bytes): below it, recording stops and the file is
  // finished while there is still room to finish it.
  static constexpr uint64_t kDiskReserve = 8u << 20;
  // Stand-in nodes one recording may make at most: a stream that comes back with the same form
  // takes up its old node again, so only streams whose form changes use new ones. Past this the
  // recording ends (players refuse files with node numbers beyond 1,024).
  static constexpr int kMaxNodes = 1000;

  ofxOpenNIRecorder() = default;
  // Stops (finishing the file) if still recording.
  ~ofxOpenNIRecorder() override;
  ofxOpenNIRecorder(const ofxOpenNIRecorder&) = delete;
  ofxOpenNIRecorder& operator=(const ofxOpenNIRecorder&) = delete;

  // Starts the recorder thread, recording to a temporary file beside path (path must be nothing or a
  // regular file, in a writable folder with room to spare; what is at path stays as it is until
  // stop). lossless: colour uncompressed. False with the one-line reason in *why.
  bool start(const std::string& path, bool lossless, std::string* why);
  // Records what source takes in, as it records: OpenNI 1 nodes as start(path, ...) does (the caller
  // then hands the recorder to source.setFrameSink), a device OpenNI 2 drives through OpenNI 2's own
  // recorder on the streams that are on (lossless whatever is asked). False with the one-line reason.
  bool start(ofxOpenNI& source, const std::string& path, bool lossless, std::string* why);
  // Writes what is queued, releases OpenNI's recorder (which finishes the file) and ends the
  // thread; a file holding frames then takes path's name (replacing what was there), one without
  // is removed and path stays as it was. False, with the reason in *why (may be null), when a write
  // failed while recording (the file then holds the frames written before it, and still opens) or
  // the file could not be put in place. An OpenNI 2 recording is checked record by record before it
  // takes the name (one that does not hold together is not kept), and counted from its records.
  bool stop(std::string* why);

  bool isRecording() const { return running; }
  // A write failed (or the disk is nearly full, or an OpenNI 2 recording ended as its streams
  // changed): no more frames are taken; stop() finishes the file.
  bool failed() const;
  const std::string& path() const { return outPath; }
  // The last stop put a recording at path().
  bool kept() const { return keptFile; }
  // Frame sets written so far, and those lost: dropped by a full queue, or missed between two sets
  // the sensor took (gaps in the source's frame numbers). An OpenNI 2 recording counts the frames of
  // its depth stream (else its picture's) and loses none.
  uint64_t framesWritten() const { return written; }
  uint64_t framesDropped() const { return dropped; }
  // Ends the recording after this many seconds of the source's own time (its frame timestamps),
  // counted from the first frame taken: a frame set stamped later is not taken, and limitReached()
  // turns true. 0 (the default): no limit. Call before start.
  void setSourceSecondsLimit(double seconds) { limitUs = seconds > 0 ? static_cast<uint64_t>(seconds * 1e6) : 0; }
  bool limitReached() const { return limitHit; }
  // Seconds of the source's time between the first and the last frame set written so far (an
  // OpenNI 2 recording's: its counted frames at the stream's rate).
  double sourceSecondsWritten() const;

  void onFrames(XnNodeHandle depth, XnNodeHandle image, XnNodeHandle infra) override;

  // What a mock node needs to stand in for a recorded stream.
  struct StreamInfo {
    int nodeType = 0;  // OpenNI's node type: depth, image or infrared
    uint32_t xRes = 0, yRes = 0, fps = 0;
    uint32_t bytesPerPixel = 0;
    int format = 0;             // OpenNI's pixel format, image only
    double hFov = 0, vFov = 0;  // depth only, radians
    uint64_t maxDepth = 0;      // depth only, mm
    bool mirrorCapability = false;
    bool mirrored = false;
  };
  struct StreamFrame {
    bool present = false;
    StreamInfo info;
    std::vector<uint8_t> bytes;
  };
  // One moment: depth, image, infrared (in that order), with the recording's frame id and timestamp.
  struct FrameSet {
    StreamFrame streams[3];
    uint32_t frameId = 0;
    uint64_t timestamp = 0;  // microseconds, always advancing
  };

 protected:
  // Writes one frame set through OpenNI's recorder; false with the reason in *why. Runs on the
  // recorder's thread (virtual so that a test can make a write throw there).
  virtual bool writeSet(const FrameSet& set, std::string* why);

 private:
  void threadedFunction() override;
  void threadedFunctionFailed(const std::string& what) override;
  bool makeMock(int index, const StreamInfo& info, std::string* why);
  // What both kinds of start do first: the checks of path and its disk, the temporary file, the
  // counts. False with the reason.
  bool openOutput(const std::string& path, std::string* why);
  // OpenNI 2's thread of a stream, after each frame the recording took.
  void liveFrame(ofxOpenNIStream stream, uint64_t frames);
  void noteFailure(const std::string& why);
  // stop's for a recording OpenNI 2's recorder writes: finishes it and counts the file's frames.
  void finishLive();
  static bool sameForm(const StreamInfo& a, const StreamInfo& b);
  void releaseAll();

  std::string outPath;
  ofAtomicFile output;  // OpenNI's recorder writes its temporary file
  bool keptFile = false;
  bool lossless = false;
  std::atomic<bool> running{false};
  std::atomic<bool> failedFlag{false};
  std::atomic<uint64_t> written{0};
  std::atomic<uint64_t> dropped{0};
  std::atomic<uint64_t> limitUs{0};
  std::atomic<bool> limitHit{false};
  std::atomic<uint64_t> firstWrittenStamp{0};  // us, the recorder thread's; read once written > 0
  std::atomic<uint64_t> lastWrittenStamp{0};

  // Producer side (the sensor's frame cycle): last stream descriptions and the timing of the source.
  ofMutex producerMutex;
  XnNodeHandle describedNode[3] = {nullptr, nullptr, nullptr};
  StreamInfo described[3];
  bool haveLast = false;
  int64_t timeShift = 0;  // added to the source's timestamps so they always advance (a looping recording)
  uint64_t lastTimestamp = 0;
  uint64_t firstTimestamp = 0;  // of the first set taken
  uint32_t lastSourceId = 0;
  uint32_t nextId = 1;

  // Queue between the frame cycle and the recorder thread.
  ofMutex queueMutex;
  std::condition_variable_any queueWake;
  std::deque<std::unique_ptr<FrameSet>> queue;  // under queueMutex
  bool accepting = false;                       // under queueMutex
  bool stopping = false;                        // under queueMutex
  std::string failure;                          // under queueMutex

  // The recorder thread's (and start/stop's while it is not running): the private context.
  XnContext* context = nullptr;
  XnNodeHandle recorder = nullptr;
  // One stand-in per stream, kept in the recording while its stream is off (it gets no frames
  // then) and taken up again when the stream comes back in the same form.
  XnNodeHandle mocks[3] = {nullptr, nullptr, nullptr};
  StreamInfo mockInfo[3];
  int mockCount = 0;  // names mock nodes uniquely
  std::string folder;

  // A recording OpenNI 2's recorder writes from the device's streams (null otherwise), the stream its
  // frames are counted by (depth, else the picture) and that stream's rate.
  std::shared_ptr<ofLiveRecording> live;
  ofxOpenNIStream liveCounted = ofxOpenNIStream::None;
  uint32_t liveFps = 0;
};
