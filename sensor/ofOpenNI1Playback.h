// Private to the sensor layer: a recording OpenNI 1's player plays in the sensor's context, behind
// the same interface as OpenNI 2's player (ofLiveDevice with ofLivePlayback). It holds the player
// and the played nodes that are on, reads the file a recorded moment at a time (the lead stream's
// next frame, depth else the picture, with the picture frame of its moment, colour or infrared
// whichever has one) and moves in it. A recording checked ahead of its playback (ofRecordingCheck)
// is read no further than the check has passed. The context is the sensor's: it outlives the
// playback, unless it is shut down under it (forgetNodes).
#pragma once

#include <XnOpenNI.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ofLiveDevice.h"
#include "ofxOpenNI.h"
#include "ofxOpenNIFrameSink.h"

class ofRecordingCheck;

class ofOpenNI1Playback : public ofLiveDevice, public ofLivePlayback {
 public:
  // player: the player node the recording opened in context (a reference is taken); the frames it
  // holds of each node are counted here, before anything reads the file. check: null when the file
  // was checked whole before. stopRequested is asked between the records a read goes through.
  // Lines are logged under logName.
  ofOpenNI1Playback(XnContext* context, XnNodeHandle player, std::shared_ptr<ofRecordingCheck> check,
                    std::string logName, std::function<bool()> stopRequested);
  // Lets go of the player, then stops and lets go of the played nodes.
  ~ofOpenNI1Playback() override;
  ofOpenNI1Playback(const ofOpenNI1Playback&) = delete;
  ofOpenNI1Playback& operator=(const ofOpenNI1Playback&) = delete;

  // Takes over a played node that comes on as the recording opens: the stream is on from here.
  void adopt(ofxOpenNIStream stream, XnNodeHandle node);
  // The stream's played node (null while it is off), for direct OpenNI calls.
  XnNodeHandle node(ofxOpenNIStream stream) const;
  // Frames recorded of the node named name, as counted when the recording opened (0 for none).
  uint32_t recordedFrames(const char* name) const;
  // Hands every set of frames readFrames takes to sink (a recorder) while the nodes hold them, before
  // they are given out; null detaches. Once this returns, the sink it replaced gets no more frames.
  void setFrameSink(std::shared_ptr<ofxOpenNIFrameSink> sink);
  // The context shut down and destroyed every node: the handles are forgotten, never released.
  void forgetNodes();

  const char* runtime() const override { return "OpenNI 1"; }
  const std::string& name() const override { return noName; }
  const std::string& serial() const override { return noName; }
  // A played node delivers the mode it was recorded with, whatever is asked.
  std::vector<ofxOpenNIMode> modes(ofxOpenNIStream stream) const override;
  // Turns on the recorded node of the stream. False with an empty reason when OpenNI has no such
  // node (its line says why), with the reason when the recording holds no frame of it.
  bool start(ofxOpenNIStream stream, const ofxOpenNIMode& request, std::string* why) override;
  // Lets go of the stream's node: the player keeps it, so a later start finds it again.
  void stop(ofxOpenNIStream stream) override;
  bool isOn(ofxOpenNIStream stream) const override;
  ofxOpenNIMode mode(ofxOpenNIStream stream) const override;
  bool setMirror(bool mirror, std::string* why) override;
  bool setRegistration(bool registered, std::string* why) override;
  // Whether the played depth node keeps the colour node's viewpoint, as it was recorded.
  bool isRegistered() const override;
  // Reads the file up to the lead stream's next frame (a bounded number of records) and hands it
  // over with the picture of that moment. The frames read on past (the player changes its nodes'
  // frames as it reads) are copies. timeoutMs is not used: the player reads as fast as it can.
  bool readFrames(int timeoutMs, const std::function<void(const ofLiveFrames&)>& take) override;
  std::string goneReason() const override { return ""; }
  int maxDepth() const override { return depthMax; }
  void depthToWorld(const ofVector3* in, ofVector3* out, std::size_t count) const override;
  // A played recording is recorded through the frame sink (setFrameSink): null with the reason.
  std::shared_ptr<ofLiveRecording> record(const std::string& file, const ofLiveRecording::FrameHook& hook,
                                          std::string* why) override;
  ofLivePlayback* playback() override { return this; }

  uint32_t frameCount(ofxOpenNIStream stream) const override;
  uint32_t position() const override { return countedFrame; }
  uint64_t stamp() const override { return countedStamp; }
  bool seek(uint32_t frame, const std::function<bool()>& keepGoing, std::string* why) override;
  Miss missed() const override { return miss; }
  uint32_t checkingFrame() const override { return checking; }
  bool damaged(uint32_t* playable, std::string* line) const override;
  bool repeatsItself() const override { return true; }
  void setRepeat(bool repeat) override;
  bool atEnd() const override;

  // Records in a row the player may fail to read before the recording ends there.
  static constexpr int kReadFailuresInARow = 16;

 private:
  // The node reads count recorded frames by: depth, else the picture that is on; null without one.
  XnNodeHandle countedNode() const;
  XnNodeHandle shownPicture() const;
  // The recorded picture node of the type that is not on, with frames; null otherwise.
  ofxOpenNINode spareOfType(int nodeType) const;
  void findSpare();
  // Before the first read or move: the player paces nothing itself, and the counted stream's length
  // is learnt once (learnPlayedTimes).
  void prepare();
  void learnPlayedTimes();
  void notePictureApart(XnNodeHandle picture, int64_t apart, XnNodeHandle counted);
  int64_t stampShift(XnNodeHandle node) const;
  // The counted node is frame-synced with a recorded picture stream, shown or not (the player then
  // hands their frames over a moment at a time).
  bool framesSynced() const;
  // Waits for the check; false while the player may not read on to frame `frame` of node `name` yet.
  bool checkedUpTo(const char* name, uint32_t frame);
  bool readNow(const std::function<void(const ofLiveFrames&)>& take);
  // The frame a node holds now, as the conversions take it; the picture's in out.picture.
  bool depthFrameOf(XnNodeHandle depth, ofMapFrame& frame);
  void pictureFrameOf(XnNodeHandle picture, ofLiveFrames& out);
  void logStatus(ofLogLevel level, const std::string& text, XnStatus status) const;
  // Keeps the stream's node as it is on (under both locks).
  void keep(int index, const ofxOpenNINode& held);

  XnContext* context;
  std::string logName;
  std::function<bool()> stopRequested;
  const std::string noName;
  std::shared_ptr<ofRecordingCheck> check;
  struct Counted {
    std::string name;
    int type;
    uint32_t frames;
  };
  std::vector<Counted> counts;  // set once by the constructor
  // The player and its nodes, and every read and move: one operation at a time.
  mutable std::mutex lock;
  ofxOpenNINode player;
  ofxOpenNINode nodes[3];                    // depth, image, infrared
  ofxOpenNINode spare;                       // under lock: the picture stream that is not on, read alongside
  std::shared_ptr<ofxOpenNIFrameSink> sink;  // under lock
  // What the main thread asks of the streams without waiting for a read: each stream's node, its
  // mode and frames, set under both locks.
  mutable std::mutex stateMutex;
  XnNodeHandle handles[3] = {nullptr, nullptr, nullptr};
  ofxOpenNIMode modeOf[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  uint32_t framesOf[3] = {0, 0, 0};
  std::atomic<int> depthMax{0};
  XnDepthMetaData* depthMetaData;
  XnImageMetaData* imageMetaData;
  XnIRMetaData* infraMetaData;
  // Under lock: the frames read on past, copied.
  std::vector<uint8_t> depthCopy, pictureCopy;
  // Reads and moves (under lock).
  std::atomic<Miss> miss{Miss::Nothing};
  std::atomic<uint32_t> countedFrame{0};
  std::atomic<uint64_t> countedStamp{0};
  uint32_t playFrom = 0;  // the frame a move asked for, until a frame is taken
  int readFailures = 0;   // records the player failed to read in a row
  bool skipWarned = false;
  std::atomic<bool> formatWarned{false};
  bool timesLearnt = false;
  int64_t countedSpan = 0;                                   // us from the counted stream's first frame to its last
  int64_t lastLeadStamp = 0;                                 // the stamp of the counted node's last frame read
  std::vector<std::pair<std::string, int64_t>> stampShifts;  // picture streams that never meet it
  // The check ahead.
  std::atomic<uint32_t> checking{0};
  std::atomic<bool> damageFound{false};
  std::atomic<uint32_t> playableFrames{0};  // frames before damage found ahead
  mutable std::mutex damageMutex;
  std::string damageLine;                                 // under damageMutex
  mutable std::vector<XnVector3D> scratchIn, scratchOut;  // depthToWorld (main thread)
};
