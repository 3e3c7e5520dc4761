// ofxOpenNI: set-up and stop (the life cycle), and the helpers its other files share. The other
// sections: ofxOpenNIContext.cpp, ofxOpenNIGenerators.cpp, ofxOpenNIFrameCycle.cpp,
// ofxOpenNIBuffers.cpp, ofxOpenNICoordinates.cpp.
#include "ofxOpenNI.h"

#include "ofLiveDevice.h"
#include "ofOpenNI1Device.h"
#include "ofOpenNI1Playback.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "ofGLEnums.h"
#include "ofUtils.h"
#include "ofxOpenNIInternal.h"
#include "ofxOpenNIRecording.h"

using namespace ofxOpenNIInternal;

namespace ofxOpenNIInternal {

// Starts at -1 so that the constructor's pre-increment gives the first object 0. The static sits
// inside the function, so it is initialised on first use, even by an object built during static
// initialisation.
std::atomic<int>& instanceCounter() {
  static std::atomic<int> counter{-1};
  return counter;
}

// LOG_ERROR has no case of its own: it and any level not listed are written as errors, so nothing
// passed in is dropped.
void logAt(ofLogLevel level, const std::string& module, const std::string& text) {
  switch (level) {
    case LOG_VERBOSE: ofLogVerbose(module) << text; break;
    case LOG_NOTICE: ofLogNotice(module) << text; break;
    case LOG_WARNING: ofLogWarning(module) << text; break;
    default: ofLogError(module) << text; break;
  }
}

std::string statusText(XnStatus status) { return std::string("status:") + xnGetStatusString(status); }

// stat follows symbolic links, so a link to a file counts. A missing path or a directory gives
// false.
bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A plain text search, not an XML parse: it visits each "<Recording" and takes the quoted value of
// its file attribute, in document order and with duplicates kept. A file that cannot be read
// leaves the text empty, and so the list.
std::vector<std::string> recordingsNamedIn(const std::string& xmlFile) {
  std::ifstream in(xmlFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string xml = text.str();
  std::vector<std::string> files;
  for (size_t at = xml.find("<Recording"); at != std::string::npos; at = xml.find("<Recording", at + 1)) {
    const size_t end = xml.find('>', at);
    // The tag text stops short of its '>'; without one it runs to the end of the document.
    const std::string tag = xml.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t attr = tag.find("file");
    while (attr != std::string::npos) {
      // Steps over the four letters of "file". A longer name such as fileType has no '=' here, so
      // the search moves on to the next "file" in the same tag.
      size_t q = attr + 4;
      while (q < tag.size() && std::isspace(static_cast<unsigned char>(tag[q]))) ++q;
      if (q < tag.size() && tag[q] == '=') {
        ++q;
        while (q < tag.size() && std::isspace(static_cast<unsigned char>(tag[q]))) ++q;
        if (q < tag.size() && (tag[q] == '"' || tag[q] == '\'')) {
          // The value ends at the same kind of quote that opened it, so file="it's.oni" keeps its
          // apostrophe.
          const size_t close = tag.find(tag[q], q + 1);
          std::string value = tag.substr(q + 1, close == std::string::npos ? std::string::npos : close - q - 1);
          // &amp; must stay last: "&amp;lt;" then becomes the literal text "&lt;". Decoded first,
          // it would be turned a second time, into "<".
          static const char* const kEntities[][2] = {
              {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
          for (const auto& e : kEntities) {
            // The search resumes after the character just put in, so "&amp;amp;" becomes "&amp;"
            // and is not decoded again.
            for (size_t p = value.find(e[0]); p != std::string::npos; p = value.find(e[0], p + 1)) {
              value.replace(p, std::strlen(e[0]), e[1]);
            }
          }
          files.push_back(value);
          break;
        }
      }
      attr = tag.find("file", attr + 4);
    }
  }
  return files;
}

}  // namespace ofxOpenNIInternal

// ---------------------------------------------------------------------------------------------
// Node references

ofxOpenNINode& ofxOpenNINode::operator=(const ofxOpenNINode& other) {
  if (this != &other) take(other.handle);
  return *this;
}

// A non-null handle stands for one reference owned by this object; the caller keeps its own. The
// new reference is added before the old one is released, so a node that depends on the old one
// cannot vanish in between. Null simply empties the holder.
void ofxOpenNINode::take(XnNodeHandle node) {
  if (node == handle) return;
  if (node != nullptr) xnProductionNodeAddRef(node);
  reset();
  handle = node;
}

// Clearing the handle makes a second call harmless: the reference is given back once.
void ofxOpenNINode::reset() {
  if (handle != nullptr) xnProductionNodeRelease(handle);
  handle = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

ofxOpenNI::ofxOpenNI() {
  instanceID = ++instanceCounter();
  logName = "ofxOpenNIDevice[" + ofIntToText(instanceID) + "]";
  depthPalette();
}

ofxOpenNI::~ofxOpenNI() {
  console(": destructor called");
  if (g_bIsShuttingDown) {
    console(": ...already shut down");
  } else {
    stop();
    g_bIsShuttingDown = true;
  }
  // A worker started without a context is not joined by stop(): make sure nothing runs on this
  // object once its members start to go.
  stopThread();
  wakeWorker();
  waitForThread(true);
  releaseAllNodesQuietly();
  // stop() clears context when it runs to its end, so this is reached when it returned early, for
  // instance with a context that was made but never became ready.
  if (context != nullptr) {
    // Unregistered before the context goes, so that onContextShutdown is not called on an object
    // being destroyed.
    if (shutdownNotice != nullptr) xnContextUnregisterFromShutdown(context, shutdownNotice);
    shutdownNotice = nullptr;
    if (scriptNode != nullptr) xnProductionNodeRelease(scriptNode);
    scriptNode = nullptr;
    if (contextForcedShutdown)
      xnForceShutdown(context);
    else
      xnContextRelease(context);
    context = nullptr;
  }
}

// The line is joined into one string first, so it reaches cout in a single insertion and not piece
// by piece.
void ofxOpenNI::console(const char* text) const { std::cout << (logName + text + "\n") << std::flush; }

void ofxOpenNI::logStatus(ofLogLevel level, const std::string& text, XnStatus status) const {
  logAt(level, logName, text + statusText(status));
}

// One row per picture stream, with pointers to the members that hold its node, flag and allocator,
// so that loops can treat the three alike. Rows are walked in this order, which is also the order
// of release.
const ofxOpenNI::Stream ofxOpenNI::kStreams[3] = {
    {kTypeDepth, &ofxOpenNI::depthGenerator, &ofxOpenNI::g_bIsDepthOn, &ofxOpenNI::allocateDepthBuffers, "depth",
     ": releasing depth generator", "Creating depth generator from ONI/XML"},
    {kTypeImage, &ofxOpenNI::imageGenerator, &ofxOpenNI::g_bIsImageOn, &ofxOpenNI::allocateImageBuffers, "image",
     ": releasing image generator", "Creating image generator from ONI/XML"},
    {kTypeInfra, &ofxOpenNI::infraGenerator, &ofxOpenNI::g_bIsInfraOn, &ofxOpenNI::allocateInfraBuffers, "infra",
     ": releasing infra generator", "Creating ir generator from ONI/XML"},
};

// Null for a node type outside the table, so callers must check. The pointer is into the static
// table and stays valid.
const ofxOpenNI::Stream* ofxOpenNI::findStream(int nodeType) {
  for (const Stream& stream : kStreams) {
    if (stream.nodeType == nodeType) return &stream;
  }
  return nullptr;
}

bool ofxOpenNI::anyStreamOn() const {
  for (const Stream& stream : kStreams) {
    if (this->*stream.flag) return true;
  }
  return false;
}

// Remembers the sensor only if it really locked. The destructor goes by that and not by
// g_bUseThreading, which stop() turns off while holding this lock.
ofxOpenNI::ThreadedLock::ThreadedLock(ofxOpenNI& sensor) {
  if (!sensor.g_bUseThreading) return;
  sensor.mutex.lock();
  sensor_ = &sensor;
}

ofxOpenNI::ThreadedLock::~ThreadedLock() {
  if (sensor_ != nullptr) sensor_->mutex.unlock();
}

bool ofxOpenNI::setup(bool threaded) { return setup("", "", threaded); }

// The context comes first, since the player, the XML nodes and the device depend on it. A
// recording or XML file that fails ends the set-up with false; a missing device does not, so true
// means a ready context, not that a sensor was found.
bool ofxOpenNI::setup(const std::string& oniPathIn, const std::string& xmlPathIn, bool threaded) {
  g_bUseThreading = threaded;
  // The lower of the global threshold and this object's own is used.
  if (ofGetLogThreshold() < logLevel) logLevel = ofGetLogThreshold();
  setLogLevel(logLevel);
  if (!initContext(xmlPathIn)) {
    ofLogError(logName) << "Context could not be initialized";
    return false;
  }
  if (!oniPathIn.empty() && !startPlayer(oniPathIn)) {
    ofLogError(logName) << "ONI Device could not be initialized";
    return false;
  }
  if (!xmlPathIn.empty() && !createNodesFromContext()) {
    ofLogError(logName) << "XML Device could not be initialized";
    return false;
  }
  // A recording brings its own nodes: no device is looked for. With no device at all, initDevice
  // has said so; a device that was found but would not open is the fault worth a warning.
  if (!g_bIsPlaying && !initDevice() && numDevices > 0) {
    ofLogWarning(logName) << "REAL Device could not be initialized - you can still use an ONI";
  }
  if (!xmlPathIn.empty()) adoptXmlNodes();
  return g_bIsContextReady;
}

void ofxOpenNI::setLogLevel(ofLogLevel level) {
  logName = "ofxOpenNIDevice[" + ofIntToText(instanceID) + "]";
  logLevel = level;
  ofSetLogThreshold(logName, level);
}

// Calling it again while the thread runs does nothing. Without threading it only logs.
void ofxOpenNI::start() {
  if (g_bUseThreading) {
    if (!isThreadRunning()) {
      ofLogNotice(logName) << "Starting ofxOpenNI with threading";
      startThread(true, false);
    }
  } else {
    ofLogNotice(logName) << "Starting ofxOpenNI without threading";
  }
}

void ofxOpenNI::stop() {
  console(": stop called");
  if (g_bIsShuttingDown) {
    console(": ...already shut down");
    return;
  }
  g_bIsShuttingDown = true;
  if (!g_bIsContextReady) return;
  if (g_bUseThreading) {
    console(": trying to lock");
    // Held for this block only: the wait below must run without the mutex, or a worker needing it
    // to finish its cycle would never leave.
    ThreadedLock lock(*this);
    console(": trying to stop thread");
    stopThread();
    g_bUseThreading = false;
  }
  wakeWorker();
  // The worker may be inside its wait step on a node; nothing is released before it has left.
  // Its cycle returns at once now that a stop is under way, so this wait is short.
  waitForThread(true);

  console(": releasing all nodes");
  releaseAllNodes();

  console(": releasing context");
  xnStopGeneratingAll(context);
  if (shutdownNotice != nullptr) xnContextUnregisterFromShutdown(context, shutdownNotice);
  shutdownNotice = nullptr;
  if (scriptNode != nullptr) xnProductionNodeRelease(scriptNode);
  scriptNode = nullptr;
  if (contextForcedShutdown) {
    xnForceShutdown(context);
  } else {
    xnContextRelease(context);
  }
  context = nullptr;
  contextForcedShutdown = false;
  g_bIsContextReady = false;

  console(": releasing depth texture & pixels");
  depthTexture.releaseTexture();
  depthPixels.release();
  depthColoursStale = false;
  console(": releasing image texture & pixels");
  imageTexture.releaseTexture();
  imagePixels.release();
  frontWidth = frontHeight = 0;

  // Undoes the constructor's increment; clearing the flag next lets the object be set up and
  // stopped again.
  --instanceCounter();
  g_bIsShuttingDown = false;
  console(": full stopped");
}

// The flag decides, not the handle: a node held while its flag is off is left alone here and falls
// to releaseAllNodesQuietly().
void ofxOpenNI::releaseNode(ofxOpenNINode& node, std::atomic<bool>& flag, const char* line, bool stopFirst) {
  if (!flag) return;
  console(line);
  if (stopFirst && node) xnStopGenerating(node.get());
  node.reset();
  flag = false;
}

void ofxOpenNI::releaseAllNodes() {
  ThreadedLock lock(*this);
  ++nodeGeneration;
  // A recording's player (OpenNI 1's lets go of its player first, then of the played nodes), or a
  // live device: it stops and lets go of its streams (parting frame-synced ones first) and its node.
  if (g_bIsPlaying) console(": releasing player");
  g_bIsPlaying = false;
  // Stream nodes are stopped and released while the live device still exists; it goes afterwards.
  for (const Stream& stream : kStreams) releaseNode(this->*stream.node, this->*stream.flag, stream.releaseLine, true);
  openni1 = nullptr;
  openni1Player = nullptr;
  liveDevice.reset();
  releaseNode(audioGenerator, g_bIsAudioOn, ": releasing audio generator", true);
  releaseNode(device, g_bIsDeviceReady, ": releasing device", false);
  recordingCheck.reset();
  // Nothing may outlive this without its flag: a forced shutdown of the context would destroy it
  // under our reference.
  releaseAllNodesQuietly();
}

// Drops the references whatever the flags say, without stopping generation or printing. Repeated
// calls are harmless, so the destructor runs it even after a full stop().
void ofxOpenNI::releaseAllNodesQuietly() {
  openni1 = nullptr;
  openni1Player = nullptr;
  liveDevice.reset();
  depthGenerator.reset();
  imageGenerator.reset();
  infraGenerator.reset();
  audioGenerator.reset();
  device.reset();
  deviceName.clear();
}

void ofxOpenNI::onContextShutdown(XnContext* /*context*/, void* cookie) {
  // The context destroys every node it holds: whatever we still hold is gone, never to be released.
  auto* self = static_cast<ofxOpenNI*>(cookie);
  if (self->openni1 != nullptr) self->openni1->forgetNodes();
  if (self->openni1Player != nullptr) self->openni1Player->forgetNodes();
  for (const Stream& stream : kStreams) (self->*stream.node).forget();
  self->audioGenerator.forget();
  self->device.forget();
  self->scriptNode = nullptr;
  self->g_bIsPlaying = false;
  // With the flags off, a later releaseAllNodes() passes over these nodes without a call into
  // OpenNI.
  for (const Stream& stream : kStreams) self->*stream.flag = false;
  self->g_bIsAudioOn = self->g_bIsDeviceReady = false;
  // The registration has served its purpose; null keeps stop() and the destructor from
  // unregistering it.
  self->shutdownNotice = nullptr;
}
