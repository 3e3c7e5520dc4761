// ofxOpenNI: one depth sensor through OpenNI 1.x or OpenNI 2. Owns the OpenNI 1 context, the live device or the
// recording's player (whichever runtime drives it, through one internal interface), the pixel buffers and textures
// the rest of the program draws, and, in threaded mode, a worker thread that waits for frames and converts them.
//
// Public operations are main thread only; the worker runs threadedFunction().
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ofFrameConversion.h"
#include "ofLog.h"
#include "ofPixels.h"
#include "ofTexture.h"
#include "ofThread.h"
#include "ofVector3.h"
#include "ofxOpenNIFrameSink.h"
#include "ofxOpenNIHandles.h"
#include "ofxOpenNIStream.h"

class ofLiveDevice;
class ofLivePlayback;
class ofOpenNI1Device;
class ofOpenNI1Playback;
class ofLiveRecording;

// A counted reference to an OpenNI production node: takes its own reference, drops it exactly once.
class ofxOpenNINode {
 public:
  ofxOpenNINode() = default;
  ~ofxOpenNINode() { reset(); }
  ofxOpenNINode(const ofxOpenNINode& other) { take(other.handle); }
  ofxOpenNINode& operator=(const ofxOpenNINode& other);

  // Holds node (adding a reference); releases whatever was held before.
  void take(XnNodeHandle node);
  // Drops the reference; null afterwards.
  void reset();
  // Forgets the handle without releasing it: its context has shut down and destroyed the node.
  void forget() { handle = nullptr; }
  XnNodeHandle get() const { return handle; }
  explicit operator bool() const { return handle != nullptr; }

 private:
  XnNodeHandle handle = nullptr;
};

class ofRecordingCheck;

class ofxOpenNI : public ofThread {
 public:
  ofxOpenNI();
  // Stops (if still running) and joins the worker before any member goes.
  ~ofxOpenNI() override;

  // Context, then the recording (oniPath), then the XML nodes (xmlPath), then the device. Paths go
  // through the data-path rule. True when the context is ready, even without a device.
  bool setup(const std::string& oniPath, const std::string& xmlPath, bool threaded);
  bool setup(bool threaded);
  // This instance's module threshold.
  void setLogLevel(ofLogLevel level);
  // Threaded mode: starts the worker (once). Unthreaded: only logs; update() runs the cycle.
  void start();
  // Full stop: worker stopped and joined, nodes, context, buffers and textures released. Writes
  // its progress lines to standard output.
  void stop();

  bool isDepthOn() const { return g_bIsDepthOn; }
  bool isImageOn() const { return g_bIsImageOn; }
  bool isInfraOn() const { return g_bIsInfraOn; }
  bool isPlaying() const { return g_bIsPlaying; }
  // Why the last recording given to setup() or startPlayer() was not played (OpenNI's reason, or
  // why it was not handed to OpenNI); empty when it plays.
  const std::string& getPlayerFailure() const { return playerFailure; }
  // The opened device's name as it gives it (its identification, else its vendor and module name);
  // empty without a device.
  const std::string& getDeviceName() const { return deviceName; }
  // The opened device's serial number as it gives it; empty without a device or when it tells none.
  const std::string& getDeviceSerial() const { return deviceSerial; }
  // The runtime that drives the opened device: "OpenNI 1" or "OpenNI 2"; empty without a device.
  std::string getDeviceRuntime() const;
  // The device setup() opens: "" the first one the runtime finds (or the instance's place), "N" the
  // N-th (1 the first, as ofListDepthDevices lists them: OpenNI 1's devices, then OpenNI 2's),
  // anything else a serial number (OpenNI 1's devices first) or an OpenNI 2 URI. Without a choice,
  // OpenNI 2's first device opens when OpenNI 1 finds none. Set before setup; kept for a later setup.
  void setDeviceChoice(const std::string& choice) { deviceChoice = choice; }
  const std::string& getDeviceChoice() const { return deviceChoice; }
  // Why the chosen device was not opened (no such place or serial: the line names the devices there
  // are); empty when it was, or when no device was chosen.
  const std::string& getDeviceRefusal() const { return deviceRefusal; }
  bool isContextReady() const { return g_bIsContextReady; }
  bool isDeviceReady() const { return g_bIsDeviceReady; }
  // A live device stopped delivering frames (its nodes report an error, as after an unplug); the
  // log said so once.
  bool isDeviceGone() const { return goneWarned; }
  // Devices counted by the last enumeration.
  int getNumDevices() const { return numDevices + numLiveDevices; }
  int getInstanceID() const { return instanceID; }
  const std::string& getLogName() const { return logName; }

  // Size of the frame the main thread holds: depth if on, else colour, else infrared; 0 before
  // the first frame (pixels).
  float getWidth() const;
  float getHeight() const;

  // Node handles for direct OpenNI calls (null when the node does not exist).
  XnNodeHandle getDepthGenerator() const;
  XnNodeHandle getImageGenerator() const;
  XnNodeHandle getInfraGenerator() const;
  // Playback: whether the recording holds frames of the stream, on or not. False when nothing is
  // playing, and for a node recorded without frames.
  bool recordingHas(ofxOpenNIStream stream) const;
  // Registers the depth image onto the colour camera (alternative viewpoint); false (and an error
  // line saying why) when there is no depth or colour node, the depth node cannot, or the runtime
  // refuses (a recording plays as it was recorded).
  bool registerDepthToImage();
  // Puts the depth node back on its own viewpoint (the depth camera's); false with an error line
  // when there is no live depth node or the runtime refuses. True when it already was.
  bool unregisterDepth();
  // Whether depth is registered onto the colour node now (the node's own answer).
  bool isDepthRegistered() const;

  // The output mode each map stream is asked for when it is added (640x480@30 each until set). A
  // live device that lists no such mode gets no node: the stream stays off and getModeRefusal()
  // says which modes it has. A played node keeps its recorded mode whatever is asked.
  void setRequestedMode(ofxOpenNIStream stream, const ofxOpenNIMode& mode);
  ofxOpenNIMode getRequestedMode(ofxOpenNIStream stream) const;
  // The mode the stream's node delivers (its own answer); all zero without the node.
  ofxOpenNIMode getStreamMode(ofxOpenNIStream stream) const;
  // The last mode refused since setup, on one line ("the device has no colour mode 1024x768@30; it
  // has 640x480@30, 320x240@30"); empty when none was.
  const std::string& getModeRefusal() const { return modeRefusal; }

  // Node management. Colour and infrared share the image buffers: remove one before adding the other.
  bool addDepthGenerator();
  bool addImageGenerator();
  bool addInfraGenerator();
  bool removeImageGenerator();
  bool removeInfraGenerator();
  // Creates and starts a node of the type (2 depth, 3 image, 5 infrared); sets flag on success.
  // Colour and infrared are never on together: adding one while the other is on is refused. A node
  // that fails to start is let go, never kept half made.
  void addGenerator(int nodeType, std::atomic<bool>& flag);
  // Stops and releases the node of the type; clears flag on success.
  void removeGenerator(int nodeType, std::atomic<bool>& flag);
  // Output mode of a map node (pixels, frames per second). A played node keeps its recorded mode.
  bool setGeneratorResolution(XnNodeHandle node, uint32_t w, uint32_t h, uint32_t rate);
  // Mirrors every active map node, or none when one of them can't; false (with an error line)
  // then, or when the runtime refuses. Nodes added later take the same setting (live devices).
  bool setMirror(bool mirror);
  // The mirror setting the live nodes have (or are given when they are added).
  bool isMirrored() const { return g_bMirror; }

  // Playback only: speed factor (1 real time, 0 as fast as possible; the frame cycle keeps the pace,
  // counted from the recorded timestamps) and looping. False without a player.
  bool setPlaybackSpeed(double speed);
  bool setPlayerRepeat(bool repeat);

  // Playback controls (ofxOpenNIPlayback.cpp). On a live device they do nothing and return false.
  // The worker carries out a seek at the start of its next cycle and then takes the frames of
  // every stream at that moment, so depth and picture always show the same recorded frame.
  // Paused, the worker reads nothing; the last frame stays.
  bool setPlaybackPaused(bool paused);
  bool isPlaybackPaused() const { return playbackPaused; }
  // Moves delta frames from the frame shown, kept within the recording (1..frames).
  bool stepPlayback(int delta);
  // Moves to the recorded frame (1 is the first), kept within the recording.
  bool seekPlaybackToFrame(uint32_t frame);
  // The speed factor last set (1 real time, 0 as fast as possible).
  double getPlaybackSpeed() const { return playbackSpeed; }
  // The recorded frame the main thread's buffers hold (1 is the first; 0 before the first frame or
  // on a live device), and the number of frames recorded of the stream it counts (depth, else the
  // picture).
  uint32_t getPlaybackFrame() const { return frontFrameNumber; }
  uint32_t getPlaybackFrameCount() const;
  // Plays the recording once: at its last frame the worker stops reading and the frame stays (the
  // player itself keeps repeating, so the keys still move about in it). Off by default.
  bool setPlaybackOnce(bool once);
  // Whether a recording played once (or one that does not repeat) has reached its end.
  bool isPlaybackAtEnd() const { return playbackAtEnd; }
  // A long recording is checked ahead of its playback (ofRecordingCheck): the frame the worker
  // waits to be checked before OpenNI may read on to it (a seek far ahead, or a playback that
  // caught up with the check; 0 when it waits for none), and, once damage was found ahead, one line
  // saying so and up to which frame the recording plays (empty while none was).
  uint32_t getPlaybackCheckingFrame() const;
  std::string getPlaybackDamage() const;
  // The picture stream of the frame the main thread holds: Image, Infra, or None (depth alone;
  // getImagePixels() is then not allocated). On a live device it is the stream that is on.
  // While playing, depth leads: a depth frame whose shown picture stream has no frame of that moment
  // carries the other recorded picture stream's frame when there is one (colour for infrared or the
  // other way round), else none.
  ofxOpenNIStream getFramePicture() const;

  // Main thread, once per application frame: takes the newest converted frame (threaded mode) or
  // runs one frame cycle (unthreaded), then uploads the textures.
  void update();
  // One frame cycle: wait for frames of the same moment from every active node, read and convert
  // them. Returns whether a frame was taken from the nodes. A cycle never waits long: during
  // playback it reads a bounded number of records, on a live device it only takes frames that are
  // there.
  bool updateGenerators();

  // The main thread's buffers: valid until the next update().
  ofPixels& getDepthPixels();       // coloured depth, RGBA; alpha 0 where there is no reading
  ofPixels16& getDepthRawPixels();  // depth in millimetres, 1 channel; switches raw depth on
  // Raw depth filled every frame from the next cycle on. Asked for before setup, it stays on through
  // set-up (which otherwise clears it), so the first frame has it too.
  void setUseDepthRawPixels(bool use);
  ofPixels& getImagePixels();  // colour (RGB) or infrared (grey), whichever is on
  // Textures of the coloured depth and of the picture, filled from the main thread's buffers when
  // asked for (a frame nobody draws is never uploaded).
  ofTexture& getDepthTexture();
  ofTexture& getImageTexture();
  // Hands every frame set the cycle takes from the nodes to sink (a recorder) before converting it;
  // null detaches. A cycle already under way may still hand one set to the sink it had.
  void setFrameSink(std::shared_ptr<ofxOpenNIFrameSink> sink);
  // A device OpenNI 2 drives is recorded by OpenNI 2's own recorder on its streams, not through a
  // frame sink (its frames are no OpenNI 1 nodes').
  bool recordsThroughRuntime() const { return liveDevice != nullptr && openni1 == nullptr && openni1Player == nullptr; }
  // For the recorder: starts OpenNI 2's recorder on the streams that are on, writing file, with
  // onFrame told of each frame it takes (on OpenNI 2's threads: quick, no runtime calls); null with
  // the reason.
  std::shared_ptr<ofLiveRecording> startRuntimeRecording(const std::string& file,
                                                         const std::function<void(ofxOpenNIStream, uint64_t)>& onFrame,
                                                         std::string* why);
  // Number of frames update() has taken in so far (main thread's count): new frames only.
  uint64_t getFrameCount() const { return frontFrames; }

  // Projective (column, row, depth mm) to real-world millimetres through the depth node; the zero
  // vector when there is no depth node or the runtime refuses.
  ofVector3 projectiveToWorld(const ofVector3& point) const;
  // The same for count points in one runtime call; zeros when there is no depth node.
  void projectiveToWorld(const ofVector3* in, ofVector3* out, std::size_t count) const;

  // Node-type name as OpenNI spells it ("XN_NODE_TYPE_DEPTH"); "UNKNOWN_NODE_TYPE" otherwise.
  static std::string nodeTypeName(int type);
  // The 256-entry depth palette (RGB), built by the first instance.
  static const uint8_t (&depthPalette())[256][3];
  // Palette entry of a depth sample for a device max depth (mm); clamps to the last entry.
  static int paletteIndex(uint16_t sample, int maxDepthMm);
  // RGBA (as stored in memory) of every possible depth sample at a max depth: the palette colour,
  // alpha 0 for sample 0 (no reading) and 255 otherwise. 65536 entries.
  static void depthLookupTable(int maxDepthMm, std::vector<uint32_t>& lut);
  // Colours count depth samples into rgba (4 bytes a pixel) through a table of depthLookupTable.
  static void colorDepth(const uint16_t* src, std::size_t count, const uint32_t* lut, uint8_t* rgba);
  // Infrared samples to grey: each byte is the low 8 bits of sample / 4.
  static void infraToGrey(const uint16_t* src, std::size_t count, uint8_t* grey);

  // Set-up steps, in the order setup() runs them.
  bool initContext(const std::string& xmlPath);
  bool startPlayer(const std::string& oniPath);
  bool createNodesFromContext();
  bool initDevice();
  void logEnumerationErrors(XnEnumerationErrors* errors);

  // Buffer allocation at the requested output mode (no change when the size already matches).
  void allocateDepthBuffers();
  void allocateDepthRawBuffers();
  void allocateImageBuffers();
  void allocateInfraBuffers();

 protected:
  void threadedFunction() override;

 private:
  // Buffers. Three sets per stream, each with one owner at a time:
  //  - back*:  the worker's (the main thread's in unthreaded mode). Frames are read and converted
  //            into them without the lock.
  //  - mid*:   the newest converted frame. Only touched under the lock: the worker swaps its back
  //            set in, update() swaps it out.
  //  - front (depthPixels, depthRawPixels, imagePixels): the main thread's alone. The getters hand
  //            them out and the textures are filled from them.
  // Swaps move storage, never bytes; a reader never sees a buffer the worker is writing.
  using FrameSet = ofFrameSet;  // one cycle's converted frames

  // Worker, after the cycle took a recorded frame: waits until the moment the speed gives that
  // frame, recorded at stamp (us) of a stream at fps (0: unknown); the player itself reads as fast
  // as it can.
  void pacePlayedFrame(uint64_t stamp, uint32_t fps);
  bool stopRequested();
  static void onContextShutdown(XnContext* context, void* cookie);
  // Holds the sensor's (recursive) mutex for its scope when the sensor is threaded, nothing when it
  // is not: every path out of the scope lets go of it.
  class ThreadedLock {
   public:
    explicit ThreadedLock(ofxOpenNI& sensor);
    ~ThreadedLock();
    ThreadedLock(const ThreadedLock&) = delete;
    ThreadedLock& operator=(const ThreadedLock&) = delete;
    bool held() const { return sensor_ != nullptr; }

   private:
    ofxOpenNI* sensor_ = nullptr;
  };
  void releaseAllNodes();
  void releaseAllNodesQuietly();
  void releaseNode(ofxOpenNINode& node, std::atomic<bool>& flag, const char* line, bool stopFirst);
  // One of the three streams (depth, image, infrared): what each place that handles the streams
  // alike needs to know of it. kStreams lists them in that order.
  struct Stream {
    int nodeType;
    ofxOpenNINode ofxOpenNI::*node;
    std::atomic<bool> ofxOpenNI::*flag;
    void (ofxOpenNI::*allocate)();
    const char* name;         // in the mirror lines: "depth", "image", "infra"
    const char* releaseLine;  // ": releasing depth generator"
    const char* createLine;   // "Creating depth generator from ONI/XML"
  };
  static const Stream kStreams[3];
  static const Stream* findStream(int nodeType);  // nullptr for a node type that is no stream
  bool anyStreamOn() const;
  ofxOpenNINode* nodeMember(int nodeType);
  // Public add/remove of one stream: the generic operation, then its buffers and mirroring.
  bool addStream(int nodeType);
  bool removeStream(int nodeType);
  // The image buffers colour and infrared share, at the requested size.
  void allocatePictureBuffers(const char* line, int channels);
  void takePublishedFrame();
  void logStatus(ofLogLevel level, const std::string& text, uint32_t status) const;  // OpenNI status
  void console(const char* text) const;

  std::string logName;
  std::atomic<bool> g_bIsDepthOn{false};
  std::atomic<bool> g_bIsImageOn{false};
  std::atomic<bool> g_bIsInfraOn{false};
  std::atomic<bool> g_bIsAudioOn{false};
  std::atomic<bool> g_bIsDepthRawOn{false};
  // Raw depth asked for by setUseDepthRawPixels(true): survives the context's set-up, so that a
  // caller who asks before setup gets raw depth from the very first frame.
  std::atomic<bool> depthRawWanted{false};
  std::atomic<bool> g_bIsPlaying{false};
  std::atomic<bool> g_bUseThreading{false};
  std::atomic<bool> g_bIsContextReady{false};
  std::atomic<bool> g_bIsDeviceReady{false};
  std::atomic<bool> g_bIsShuttingDown{false};
  bool g_bMirror = false;
  bool g_bNewData = false;  // under the lock: a converted frame waits in the mid set
  int numDevices = 0;
  ofxOpenNIMode requestedModes[3];  // depth, image, infrared: what addGenerator asks for
  ofxOpenNIMode& requestedModeOf(int nodeType);
  // The size a stream's buffers are made at: its node's mode, else the mode asked for.
  void bufferSizeOf(int nodeType, int* w, int* h) const;
  std::string modeRefusal;  // main thread
  std::string deviceChoice, deviceRefusal, deviceSerial;
  std::atomic<int> maxDepth{0};  // device max depth, mm

  ofTexture depthTexture;
  ofPixels depthPixels;
  ofPixels16 depthRawPixels;
  ofTexture imageTexture;
  ofPixels imagePixels;
  uint32_t frontWidth = 0, frontHeight = 0;  // size of the frame the front buffers hold
  uint64_t frontFrames = 0;

  bool depthTextureStale = false;  // main thread: the front buffers changed since the last upload
  bool imageTextureStale = false;
  // Main thread: depthPixels is still to be coloured from depthRawPixels (raw depth on: the worker
  // converts only the raw depth), with the table of frontDepthColours.
  bool depthColoursStale = false;
  ofDepthColours frontDepthColours;

  FrameSet back;  // worker's
  // Worker's: the coloured-depth lookup table (RGBA for every sample) with the max depth it was
  // built for.
  ofDepthColours depthColours;
  FrameSet mid;  // under the lock
  // Bumped (under the lock) whenever a node is added, removed or released: a frame converted from
  // nodes that changed meanwhile is dropped instead of published.
  uint64_t nodeGeneration = 0;

  XnContext* context = nullptr;
  bool contextForcedShutdown = false;         // made from XML or a recording was opened on it
  XnCallbackHandle shutdownNotice = nullptr;  // our registration for the context's shutdown
  // The script node of an XML set-up: it holds the only references to the nodes the file made, so
  // it lives as long as the context.
  XnNodeHandle scriptNode = nullptr;
  // The nodes of a set-up XML file, until a live device takes its streams over (the device and audio
  // nodes of a recording OpenNI 1 plays stay here).
  ofxOpenNINode device, depthGenerator, imageGenerator, infraGenerator, audioGenerator;

  std::string xmlPath, oniPath;
  std::string deviceName;     // set when a device is opened (main thread)
  std::string playerFailure;  // see getPlayerFailure() (main thread)
  int instanceID = 0;
  ofLogLevel logLevel = LOG_SILENT;
  // The worker sleeps here while there is no node to wait on; node changes and stop wake it.
  ofMutex wakeMutex;
  std::condition_variable_any wake;
  bool wakeRequested = false;              // under wakeMutex
  std::atomic<bool> cycleHadNodes{false};  // the last cycle had at least one node to wait on
  void wakeWorker();
  std::atomic<bool> goneWarned{false};  // a device that stopped delivering was logged
  void noteDeviceGone();

  // The live device, whichever runtime drives it, or a recording either runtime's player plays (null
  // otherwise): its streams stand for the generators, the flags say which are on, the node members
  // stay null. Set and reset on the main thread while the worker is not running.
  std::unique_ptr<ofLiveDevice> liveDevice;
  // The same device when OpenNI 1 drives it (null otherwise): its nodes answer the node getters, and
  // it hands its frames to the frame sink.
  ofOpenNI1Device* openni1 = nullptr;
  // The same when it is a recording OpenNI 1 plays (null otherwise): its nodes answer the node
  // getters too, and it hands its frames to the frame sink.
  ofOpenNI1Playback* openni1Player = nullptr;
  // A set-up XML file that made live nodes: they go to the OpenNI 1 device (the one initDevice
  // opened, else one made for them).
  void adoptXmlNodes();
  int numLiveDevices = 0;  // OpenNI 2's devices counted by the last enumeration
  // Opens the device the choice names among OpenNI 2's (place after OpenNI 1's numDevices, serial,
  // URI; the first without a choice); adds the serials it saw to serials.
  bool openLiveDevice(bool byPlace, std::vector<std::string>* serials);
  // One frame cycle on the live device or the recording's player: the playback controls first, then
  // a read, converted into the back set and published.
  bool updateLiveDevice();
  // An OpenNI 2 recording (oniPath): played through OpenNI 2's player as a live device with the
  // playback extension; its streams come on as for an OpenNI 1 recording. False with playerFailure.
  bool startOpenNI2Player();
  // The playback controls on it (worker): a seek asked for (once the check ahead lets the player go
  // there), a pause, the end; false when the cycle should read nothing.
  bool livePlaybackGate(ofLivePlayback& playback);
  // Worker: a read that gave no frame, for the reason the player gives.
  void noteMissedRead(ofLivePlayback& playback);
  // Records in a row a player may fail to read before the recording ends there.
  static constexpr int kReadFailuresInARow = 16;
  // The worker rests: nothing to read until a control asks for something; atEnd: at the end of what
  // plays (isPlaybackAtEnd).
  void restPlayback(bool atEnd);
  // Worker, in either player's gate: a move was made; the frames shown, the read failures, the end
  // and the pace count again from the frame moved to.
  void movedOn();
  // Worker, in either player's gate: whether playback is paused, the worker resting then.
  bool restsWhilePaused();
  // Worker, in either player's gate: whether the recording of `frames` (its lead stream's) has played
  // to its end, the last frame shown: played once or not repeating (!repeats), a recording of one
  // frame, the player at its end (playerAtEnd) or unable to read on. Rests the worker then.
  bool playedToEnd(uint32_t frames, bool repeats, bool playerAtEnd);
  std::atomic<bool> liveRepeat{true};  // setPlayerRepeat on an OpenNI 2 recording

  // Under the lock: the recorder the frame cycle hands its frames to, if any.
  std::shared_ptr<ofxOpenNIFrameSink> frameSink;
  mutable std::vector<XnVector3D> projScratchIn, projScratchOut;  // batched conversion, main thread

  // Playback controls.
  std::atomic<bool> playbackPaused{false};
  std::atomic<bool> playbackAtEnd{false};
  std::atomic<bool> playbackOnce{false};
  std::atomic<int64_t> seekRequest{0};   // recorded frame to move to (1 the first); 0 none
  std::atomic<double> playbackSpeed{1};  // set by the main thread, the worker paces by it
  // Worker's: the recorded moment (us) and the clock (us) the pace counts from; no reference when
  // the stamp is 0 and the clock negative.
  uint64_t paceStamp = 0;
  int64_t paceClock = -1;
  double paceSpeed = 0;
  // Worker's: the pace of the frame last played (its stamp, the clock it was due at, the recorded
  // time from the frame before), so that a pass that starts over keeps one frame's time after it.
  uint64_t paceLastStamp = 0;
  int64_t paceLastDue = 0;
  uint64_t paceLastPeriod = 0;
  int readFailures = 0;                      // worker's: frames the player failed to read in a row
  std::atomic<bool> playbackResting{false};  // the worker has nothing to read (paused, at the end)
  // The check of an OpenNI 1 recording, ahead of OpenNI (null when the file was checked whole and
  // probed before, or is no recording): handed to its player when the recording's nodes are made.
  std::shared_ptr<ofRecordingCheck> recordingCheck;
  int64_t pendingSeek = 0;              // worker's: the frame a seek goes to once it is checked
  std::atomic<bool> skipWarned{false};  // a frame the player could not read was logged
  int backPicture = 0;                  // worker's: the picture stream of the back set (0 none)
  int midPicture = 0;                   // under the lock
  int frontPicture = 0;                 // main thread's
  uint32_t backFrameNumber = 0;         // worker's: the frame of the back set
  uint32_t midFrameNumber = 0;          // under the lock
  uint32_t frontFrameNumber = 0;        // main thread's
};

// Same layout as OpenNI's point record (three floats), copied member by member.
static_assert(sizeof(ofVector3) == 3 * sizeof(float), "ofVector3 is three packed floats");
