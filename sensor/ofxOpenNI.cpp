// ofxOpenNI: life cycle, context and device discovery, generators, the frame cycle and conversions.
#include "ofxOpenNI.h"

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
#include "ofxOpenNIRecording.h"

namespace {

constexpr int kTypeDevice = XN_NODE_TYPE_DEVICE;  // 1
constexpr int kTypeDepth = XN_NODE_TYPE_DEPTH;    // 2
constexpr int kTypeImage = XN_NODE_TYPE_IMAGE;    // 3
constexpr int kTypeAudio = XN_NODE_TYPE_AUDIO;    // 4
constexpr int kTypeInfra = XN_NODE_TYPE_IR;       // 5
constexpr int kTypePlayer = XN_NODE_TYPE_PLAYER;  // 8

// A recording is first played in a separate process (damaged frames take down or stall only that
// one): it reads for at most this long, and is given up on after the deadline.
constexpr double kProbeReadSeconds = 2;
constexpr double kProbeDeadlineSeconds = 10;

// Process-wide instance counter: the first construction takes 0.
std::atomic<int>& instanceCounter() {
  static std::atomic<int> counter{-1};
  return counter;
}

void logAt(ofLogLevel level, const std::string& module, const std::string& text) {
  switch (level) {
    case LOG_VERBOSE: ofLogVerbose(module) << text; break;
    case LOG_NOTICE: ofLogNotice(module) << text; break;
    case LOG_WARNING: ofLogWarning(module) << text; break;
    default: ofLogError(module) << text; break;
  }
}

std::string statusText(XnStatus status) { return std::string("status:") + xnGetStatusString(status); }

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The recordings a set-up XML file opens: the file attribute of every Recording element, with the
// five predefined entities decoded. OpenNI opens them itself while it reads the XML.
std::vector<std::string> recordingsNamedIn(const std::string& xmlFile) {
  std::ifstream in(xmlFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string xml = text.str();
  std::vector<std::string> files;
  for (size_t at = xml.find("<Recording"); at != std::string::npos; at = xml.find("<Recording", at + 1)) {
    const size_t end = xml.find('>', at);
    const std::string tag = xml.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t attr = tag.find("file");
    while (attr != std::string::npos) {
      size_t q = attr + 4;
      while (q < tag.size() && std::isspace(static_cast<unsigned char>(tag[q]))) ++q;
      if (q < tag.size() && tag[q] == '=') {
        ++q;
        while (q < tag.size() && std::isspace(static_cast<unsigned char>(tag[q]))) ++q;
        if (q < tag.size() && (tag[q] == '"' || tag[q] == '\'')) {
          const size_t close = tag.find(tag[q], q + 1);
          std::string value = tag.substr(q + 1, close == std::string::npos ? std::string::npos : close - q - 1);
          static const char* const kEntities[][2] = {
              {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
          for (const auto& e : kEntities) {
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

}  // namespace

// ---------------------------------------------------------------------------------------------
// Node references

ofxOpenNINode& ofxOpenNINode::operator=(const ofxOpenNINode& other) {
  if (this != &other) take(other.handle);
  return *this;
}

void ofxOpenNINode::take(XnNodeHandle node) {
  if (node == handle) return;
  if (node != nullptr) xnProductionNodeAddRef(node);
  reset();
  handle = node;
}

void ofxOpenNINode::reset() {
  if (handle != nullptr) xnProductionNodeRelease(handle);
  handle = nullptr;
}

// What one frame cycle works with: its own references on the active nodes, taken under the lock,
// so that a node the main thread removes meanwhile stays valid until the cycle lets go.
struct ofxOpenNI::Snapshot {
  ofxOpenNINode depth, image, infra;
  ofxOpenNINode player;  // null on a live device
  bool playing = false;
  bool raw = false;
  bool threaded = false;
  uint64_t generation = 0;
};

// ---------------------------------------------------------------------------------------------
// Palette

const uint8_t (&ofxOpenNI::depthPalette())[256][3] {
  struct Table {
    uint8_t rgb[256][3];
    Table() {
      std::memset(rgb, 0, sizeof(rgb));
      for (int n = 1; n <= 254; ++n) {
        double r = 0, g = 0, b = 0;
        if (n <= 29) {
          r = 129.36 - 4.36 * n; b = 255;
        } else if (n <= 86) {
          g = 4.52 * n - 133.54; b = 255;
        } else if (n <= 141) {
          g = 255; b = 665.83 - 4.72 * n;
        } else if (n <= 199) {
          r = 4.47 * n - 635.26; g = 255;
        } else {
          r = 255; g = 1166.81 - 4.57 * n;
        }
        rgb[n][0] = static_cast<uint8_t>(r);
        rgb[n][1] = static_cast<uint8_t>(g);
        rgb[n][2] = static_cast<uint8_t>(b);
      }
    }
  };
  static const Table table;
  return table.rgb;
}

int ofxOpenNI::paletteIndex(uint16_t sample, int maxDepthMm) {
  // A max depth under 256 would make the divisor 0: every millimetre is then a step of its own.
  const int divisor = std::max(1, maxDepthMm / 256);
  return std::min(255, sample / divisor);  // depths beyond the palette take its last entry
}

void ofxOpenNI::depthLookupTable(int maxDepthMm, std::vector<uint32_t>& lut) {
  lut.resize(65536);
  const auto& palette = depthPalette();
  for (uint32_t d = 0; d < 65536; ++d) {
    const uint8_t* rgb = palette[paletteIndex(static_cast<uint16_t>(d), maxDepthMm)];
    const uint8_t px[4] = {rgb[0], rgb[1], rgb[2], static_cast<uint8_t>(d == 0 ? 0 : 255)};
    std::memcpy(&lut[d], px, 4);
  }
}

void ofxOpenNI::colorDepth(const uint16_t* src, std::size_t count, const uint32_t* lut, uint8_t* rgba) {
  // Source, table and output never overlap: telling the compiler so keeps the loop to one load of
  // the sample, one of the table and one store.
  const uint16_t* __restrict in = src;
  const uint32_t* __restrict table = lut;
  uint8_t* __restrict out = rgba;
  for (std::size_t i = 0; i < count; ++i) {
    const uint32_t px = table[in[i]];
    std::memcpy(out + i * 4, &px, 4);
  }
}

void ofxOpenNI::infraToGrey(const uint16_t* src, std::size_t count, uint8_t* grey) {
  const uint16_t* __restrict in = src;
  uint8_t* __restrict out = grey;
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(in[i] >> 2);
}

// ---------------------------------------------------------------------------------------------
// Life cycle

ofxOpenNI::ofxOpenNI() {
  instanceID = ++instanceCounter();
  logName = "ofxOpenNIDevice[" + ofIntToText(instanceID) + "]";
  depthPalette();
  depthMetaData = xnAllocateDepthMetaData();
  imageMetaData = xnAllocateImageMetaData();
  infraMetaData = xnAllocateIRMetaData();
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
  if (context != nullptr) {
    if (shutdownNotice != nullptr) xnContextUnregisterFromShutdown(context, shutdownNotice);
    shutdownNotice = nullptr;
    if (scriptNode != nullptr) xnProductionNodeRelease(scriptNode);
    scriptNode = nullptr;
    if (contextForcedShutdown) xnForceShutdown(context); else xnContextRelease(context);
    context = nullptr;
  }
  xnFreeDepthMetaData(depthMetaData);
  xnFreeImageMetaData(imageMetaData);
  xnFreeIRMetaData(infraMetaData);
}

void ofxOpenNI::console(const char* text) const {
  std::cout << (logName + text + "\n") << std::flush;
}

void ofxOpenNI::logStatus(ofLogLevel level, const std::string& text, XnStatus status) const {
  logAt(level, logName, text + statusText(status));
}

const ofxOpenNI::Stream ofxOpenNI::kStreams[3] = {
    {kTypeDepth, &ofxOpenNI::depthGenerator, &ofxOpenNI::g_bIsDepthOn, &ofxOpenNI::allocateDepthBuffers, "depth",
     ": releasing depth generator", "Creating depth generator from ONI/XML"},
    {kTypeImage, &ofxOpenNI::imageGenerator, &ofxOpenNI::g_bIsImageOn, &ofxOpenNI::allocateImageBuffers, "image",
     ": releasing image generator", "Creating image generator from ONI/XML"},
    {kTypeInfra, &ofxOpenNI::infraGenerator, &ofxOpenNI::g_bIsInfraOn, &ofxOpenNI::allocateInfraBuffers, "infra",
     ": releasing infra generator", "Creating ir generator from ONI/XML"},
};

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

ofxOpenNI::ThreadedLock::ThreadedLock(ofxOpenNI& sensor) {
  if (!sensor.g_bUseThreading) return;
  sensor.mutex.lock();
  sensor_ = &sensor;
}

ofxOpenNI::ThreadedLock::~ThreadedLock() {
  if (sensor_ != nullptr) sensor_->mutex.unlock();
}

bool ofxOpenNI::setup(bool threaded) { return setup("", "", threaded); }

bool ofxOpenNI::setup(const std::string& oniPathIn, const std::string& xmlPathIn, bool threaded) {
  g_bUseThreading = threaded;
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
  if (!initDevice()) {
    ofLogWarning(logName) << "REAL Device could not be initialized - you can still use an ONI";
  }
  return g_bIsContextReady;
}

void ofxOpenNI::setLogLevel(ofLogLevel level) {
  logName = "ofxOpenNIDevice[" + ofIntToText(instanceID) + "]";
  logLevel = level;
  ofSetLogThreshold(logName, level);
}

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
    mutex.lock();
    console(": trying to stop thread");
    stopThread();
    g_bUseThreading = false;
    mutex.unlock();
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
  console(": releasing image texture & pixels");
  imageTexture.releaseTexture();
  imagePixels.release();
  frontWidth = frontHeight = 0;

  --instanceCounter();
  g_bIsShuttingDown = false;
  console(": full stopped");
}

void ofxOpenNI::releaseNode(ofxOpenNINode& node, std::atomic<bool>& flag, const char* line,
                            bool stopFirst) {
  if (!flag) return;
  console(line);
  if (stopFirst && node) xnStopGenerating(node.get());
  node.reset();
  flag = false;
}

void ofxOpenNI::releaseAllNodes() {
  ThreadedLock lock(*this);
  ++nodeGeneration;
  releaseNode(player, g_bIsPlaying, ": releasing player", false);
  for (const Stream& stream : kStreams) releaseNode(this->*stream.node, this->*stream.flag, stream.releaseLine, true);
  releaseNode(audioGenerator, g_bIsAudioOn, ": releasing audio generator", true);
  releaseNode(device, g_bIsDeviceReady, ": releasing device", false);
  // Nothing may outlive this without its flag: a forced shutdown of the context would destroy it
  // under our reference.
  releaseAllNodesQuietly();
}

void ofxOpenNI::releaseAllNodesQuietly() {
  player.reset();
  depthGenerator.reset();
  imageGenerator.reset();
  infraGenerator.reset();
  audioGenerator.reset();
  device.reset();
}

void ofxOpenNI::onContextShutdown(XnContext* /*context*/, void* cookie) {
  // The context destroys every node it holds: whatever we still hold is gone, never to be released.
  auto* self = static_cast<ofxOpenNI*>(cookie);
  self->player.forget();
  for (const Stream& stream : kStreams) (self->*stream.node).forget();
  self->audioGenerator.forget();
  self->device.forget();
  self->scriptNode = nullptr;
  self->g_bIsPlaying = false;
  for (const Stream& stream : kStreams) self->*stream.flag = false;
  self->g_bIsAudioOn = self->g_bIsDeviceReady = false;
  self->shutdownNotice = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Context and devices

bool ofxOpenNI::initContext(const std::string& xmlPathIn) {
  if (g_bIsContextReady) return true;
  ofLogNotice(logName) << "Init context...";
  for (const Stream& stream : kStreams) this->*stream.flag = false;
  g_bIsAudioOn = false;
  g_bIsDepthRawOn = depthRawWanted.load();
  g_bIsPlaying = false;
  xmlPath = ofResolveDataPath(xmlPathIn);

  XnStatus status;
  XnContext* made = nullptr;
  if (xmlPathIn.empty()) {
    status = xnInit(&made);
    // "initilized" (sic): the log text is kept as it is on purpose; logs and tests match it.
    logStatus(LOG_VERBOSE, "Context initilized", status);
    contextForcedShutdown = false;
  } else {
    XnNodeHandle script = nullptr;
    // A recording the XML opens is checked as one given directly would be (OpenNI opens relative
    // names from the current folder).
    status = XN_STATUS_OK;
    for (const std::string& file : recordingsNamedIn(xmlPath)) {
      std::string why;
      if (isRegularFile(file) &&
          (!ofCheckRecordingFile(file, &why) || !ofProbeRecording(file, kProbeReadSeconds, kProbeDeadlineSeconds, &why))) {
        ofLogWarning(logName) << "Refusing " << file << ": " << why;
        status = XN_STATUS_CORRUPT_FILE;
        break;
      }
    }
    if (status == XN_STATUS_OK) status = xnInitFromXmlFileEx(xmlPath.c_str(), &made, nullptr, &script);
    // The script node holds the nodes the file made: it is released with the context, not before.
    if (status == XN_STATUS_OK) {
      scriptNode = script;
    } else if (script != nullptr) {
      xnProductionNodeRelease(script);
    }
    contextForcedShutdown = true;
    // "initilized" (sic) kept on purpose, as above.
    logStatus(LOG_VERBOSE, "Context initilized from XML: " + xmlPath, status);
  }
  if (status == XN_STATUS_OK) {
    context = made;
    xnContextRegisterForShutdown(context, &ofxOpenNI::onContextShutdown, this, &shutdownNotice);
  } else if (made != nullptr) {
    xnContextRelease(made);
  }
  g_bIsContextReady = status == XN_STATUS_OK;
  if (g_bIsContextReady) {
    XnVersion v{};
    xnGetVersion(&v);
    ofLogNotice(logName) << "openni driver version: " << int(v.nMajor) << "." << int(v.nMinor) << "."
                         << v.nMaintenance << "." << v.nBuild;
  }
  return g_bIsContextReady;
}

bool ofxOpenNI::startPlayer(const std::string& oniPathIn) {
  if (g_bIsPlaying) {
    stop();
    initContext("");
  } else {
    if (g_bUseThreading) {
      stopThread();
      wakeWorker();
      waitForThread(true);
    }
    releaseAllNodes();
  }
  if (!g_bIsContextReady) return false;
  oniPath = ofResolveDataPath(oniPathIn);
  ofLogNotice(logName) << "Starting ONI player:" << oniPathIn;
  contextForcedShutdown = true;

  // OpenNI reads a recording's records without checking them, and some damaged files crash it:
  // the framing is checked first. Files that are not regular files are left to OpenNI, which
  // refuses them cleanly.
  XnStatus status = XN_STATUS_OK;
  std::string why;
  XnNodeHandle playerHandle = nullptr;
  if (isRegularFile(oniPath) &&
      (!ofCheckRecordingFile(oniPath, &why) || !ofProbeRecording(oniPath, kProbeReadSeconds, kProbeDeadlineSeconds, &why))) {
    ofLogWarning(logName) << "Refusing " << oniPath << ": " << why;
    status = XN_STATUS_CORRUPT_FILE;
  } else {
    status = xnContextOpenFileRecordingEx(context, oniPath.c_str(), &playerHandle);
  }
  logStatus(LOG_VERBOSE, "Loading ONI: " + oniPath, status);
  if (status == XN_STATUS_OK) {
    g_bIsPlaying = createNodesFromContext();
    if (playerHandle != nullptr) xnProductionNodeRelease(playerHandle);
    start();
  }
  return g_bIsPlaying;
}

bool ofxOpenNI::createNodesFromContext() {
  XnNodeInfoList* list = nullptr;
  if (xnEnumerateExistingNodes(context, &list) != XN_STATUS_OK || list == nullptr) return false;
  if (!xnNodeInfoListIteratorIsValid(xnNodeInfoListGetFirst(list))) {
    xnNodeInfoListFree(list);
    return false;
  }
  {
    ThreadedLock lock(*this);
    ++nodeGeneration;
    auto each = [&](auto&& visit) {
      for (XnNodeInfoListIterator it = xnNodeInfoListGetFirst(list); xnNodeInfoListIteratorIsValid(it);
           it = xnNodeInfoListGetNext(it)) {
        XnNodeInfo* info = xnNodeInfoListGetCurrent(it);
        visit(info, xnNodeInfoGetDescription(info)->Type);
      }
    };
    auto takeNode = [&](XnNodeInfo* info, ofxOpenNINode& member) {
      XnNodeHandle h = xnNodeInfoGetRefHandle(info);
      member.take(h);
      if (h != nullptr) xnProductionNodeRelease(h);
    };
    // The player first: it tells which recorded streams hold frames. A played stream without frames is
    // never turned on, since waiting on it would read the file for ever.
    each([&](XnNodeInfo* info, int type) {
      if (type != kTypePlayer) return;
      ofLogVerbose(logName) << "Creating player from ONI/XML";
      g_bIsPlaying = true;
      takeNode(info, player);
    });
    // Counted once, before the worker reads the file: the player answers nothing reliably while it reads.
    recordedFrameCounts.clear();
    if (player) {
      each([&](XnNodeInfo* info, int) {
        XnUInt32 frames = 0;
        const char* name = xnNodeInfoGetInstanceName(info);
        if (name != nullptr && xnGetPlayerNumFrames(player.get(), name, &frames) == XN_STATUS_OK) {
          recordedFrameCounts.emplace_back(name, frames);
        }
      });
    }
    auto hasFrames = [&](XnNodeInfo* info) {
      return !player || recordedFrames(xnNodeInfoGetInstanceName(info)) > 0;
    };
    // Colour and infrared share the image buffers: with both present, colour comes on and infrared
    // stays available for a swap.
    bool imageComes = false;
    each([&](XnNodeInfo* info, int type) { imageComes = imageComes || (type == kTypeImage && hasFrames(info)); });
    each([&](XnNodeInfo* info, int type) {
      const Stream* stream = findStream(type);
      if (stream != nullptr && !hasFrames(info)) {
        ofLogVerbose(logName) << "Leaving " << nodeTypeName(type) << " from ONI/XML off: the recording holds no frame of it";
        return;
      }
      if (stream != nullptr) {
        if (type == kTypeInfra && imageComes) {
          ofLogVerbose(logName) << "Keeping ir generator from ONI/XML off: the image generator is on";
          return;
        }
        ofLogVerbose(logName) << stream->createLine;
        this->*stream->flag = true;
        takeNode(info, this->*stream->node);
        (this->*stream->allocate)();
        return;
      }
      switch (type) {
        case kTypeDevice:
          ofLogVerbose(logName) << "Creating device from ONI/XML";
          takeNode(info, device);
          ++numDevices;
          g_bIsDeviceReady = true;
          break;
        case kTypeAudio:
          ofLogVerbose(logName) << "Creating audio generator from ONI/XML";
          g_bIsAudioOn = true;
          takeNode(info, audioGenerator);
          break;
        default:
          break;
      }
    });
  }
  xnNodeInfoListFree(list);
  // An XML set-up's script node alone is no set-up.
  return g_bIsPlaying || g_bIsDeviceReady || g_bIsDepthOn || g_bIsImageOn || g_bIsInfraOn || g_bIsAudioOn;
}

uint32_t ofxOpenNI::recordedFrames(const char* name) const {
  if (!player || name == nullptr) return 0;
  for (const auto& counted : recordedFrameCounts) {
    if (counted.first == name) return counted.second;
  }
  return 0;
}

bool ofxOpenNI::initDevice() {
  if (!g_bIsContextReady) initContext("");
  if (!g_bIsContextReady) {
    g_bIsDeviceReady = false;
    return false;
  }
  if (g_bIsDeviceReady) return true;
  ofLogNotice(logName) << "Init device...";
  XnNodeInfoList* list = nullptr;
  XnEnumerationErrors* errors = nullptr;
  xnNodeInfoListAllocate(&list);
  xnEnumerationErrorsAllocate(&errors);
  XnNodeInfoList* found = nullptr;
  XnStatus status = xnEnumerateProductionTrees(context, kTypeDevice, nullptr, &found, errors);
  logStatus(LOG_VERBOSE, "Enumerate devices", status);
  if (status != XN_STATUS_OK) logEnumerationErrors(errors);

  numDevices = 0;
  XnNodeInfo* chosen = nullptr;
  if (found != nullptr) {
    for (XnNodeInfoListIterator it = xnNodeInfoListGetFirst(found); xnNodeInfoListIteratorIsValid(it);
         it = xnNodeInfoListGetNext(it)) {
      XnNodeInfo* info = xnNodeInfoListGetCurrent(it);
      if (chosen == nullptr || numDevices == instanceID) chosen = info;
      ++numDevices;
    }
  }
  // No spaces around the count ("Found0devices connected") on purpose; logs and tests match it.
  ofLogNotice(logName) << "Found" << numDevices << "devices connected";
  if (numDevices > 0 && chosen != nullptr) {
    XnNodeHandle made = nullptr;
    status = xnCreateProductionTree(context, chosen, &made);
    if (status == XN_STATUS_OK) {
      device.take(made);
      xnProductionNodeRelease(made);
    }
    logStatus(LOG_VERBOSE, "Creating production tree for device " + ofIntToText(instanceID), status);
  }
  g_bIsDeviceReady = status == XN_STATUS_OK && device;
  if (found != nullptr) xnNodeInfoListFree(found);
  xnNodeInfoListFree(list);
  xnEnumerationErrorsFree(errors);
  return g_bIsDeviceReady;
}

void ofxOpenNI::logEnumerationErrors(XnEnumerationErrors* errors) {
  if (errors == nullptr) return;
  for (XnEnumerationErrorsIterator it = xnEnumerationErrorsGetFirst(errors);
       xnEnumerationErrorsIteratorIsValid(it); it = xnEnumerationErrorsGetNext(it)) {
    char text[512] = {0};
    xnProductionNodeDescriptionToString(xnEnumerationErrorsGetCurrentDescription(it), text, sizeof(text));
    ofLogWarning(logName) << text << "failed:" << xnGetStatusString(xnEnumerationErrorsGetCurrentError(it));
  }
}

std::string ofxOpenNI::nodeTypeName(int type) {
  switch (type) {
    case -1: return "XN_NODE_TYPE_INVALID";
    case 1: return "XN_NODE_TYPE_DEVICE";
    case 2: return "XN_NODE_TYPE_DEPTH";
    case 3: return "XN_NODE_TYPE_IMAGE";
    case 4: return "XN_NODE_TYPE_AUDIO";
    case 5: return "XN_NODE_TYPE_IR";
    case 6: return "XN_NODE_TYPE_USER";
    case 7: return "XN_NODE_TYPE_RECORDER";
    case 8: return "XN_NODE_TYPE_PLAYER";
    case 9: return "XN_NODE_TYPE_GESTURE";
    case 10: return "XN_NODE_TYPE_SCENE";
    case 11: return "XN_NODE_TYPE_HANDS";
    case 12: return "XN_NODE_TYPE_CODEC";
    case 13: return "XN_NODE_TYPE_PRODUCTION_NODE";
    case 14: return "XN_NODE_TYPE_GENERATOR";
    case 15: return "XN_NODE_TYPE_MAP_GENERATOR";
    case 16: return "XN_NODE_TYPE_SCRIPT";
    case 17: return "XN_NODE_TYPE_FIRST_EXTENSION";
    default: return "UNKNOWN_NODE_TYPE";
  }
}

bool ofxOpenNI::recordingHas(int nodeType) const {
  if (!g_bIsPlaying || context == nullptr) return false;
  XnNodeInfoList* list = nullptr;
  if (xnEnumerateExistingNodesByType(context, nodeType, &list) != XN_STATUS_OK || list == nullptr) {
    return false;
  }
  bool any = false;
  for (XnNodeInfoListIterator it = xnNodeInfoListGetFirst(list); xnNodeInfoListIteratorIsValid(it);
       it = xnNodeInfoListGetNext(it)) {
    any = any || recordedFrames(xnNodeInfoGetInstanceName(xnNodeInfoListGetCurrent(it))) > 0;
  }
  xnNodeInfoListFree(list);
  return any;
}

// ---------------------------------------------------------------------------------------------
// Generators

ofxOpenNINode* ofxOpenNI::nodeMember(int nodeType) {
  const Stream* stream = findStream(nodeType);
  return stream != nullptr ? &(this->*stream->node) : nullptr;
}

bool ofxOpenNI::addStream(int nodeType) {
  const Stream& stream = *findStream(nodeType);
  std::atomic<bool>& flag = this->*stream.flag;
  bool on = false;
  {
    ThreadedLock lock(*this);
    addGenerator(nodeType, flag);
    if (flag) (this->*stream.allocate)();
    setMirror(g_bMirror);
    on = flag;
  }
  wakeWorker();
  return on;
}

bool ofxOpenNI::addDepthGenerator() { return addStream(kTypeDepth); }

bool ofxOpenNI::addImageGenerator() { return addStream(kTypeImage); }

bool ofxOpenNI::addInfraGenerator() { return addStream(kTypeInfra); }

bool ofxOpenNI::removeStream(int nodeType) {
  std::atomic<bool>& flag = this->*findStream(nodeType)->flag;
  ThreadedLock lock(*this);
  removeGenerator(nodeType, flag);
  const bool off = !flag;
  return off;
}

bool ofxOpenNI::removeImageGenerator() { return removeStream(kTypeImage); }

bool ofxOpenNI::removeInfraGenerator() { return removeStream(kTypeInfra); }

void ofxOpenNI::addGenerator(int nodeType, std::atomic<bool>& flag) {
  ThreadedLock lock(*this);
  const std::string name = nodeTypeName(nodeType);
  ofLogNotice(logName) << "Adding generator type" << name;
  ofxOpenNINode* member = nodeMember(nodeType);
  // Colour and infrared share one picture buffer and texture, and most sensors cannot stream both.
  const bool pictureTaken = (nodeType == kTypeImage && g_bIsInfraOn) || (nodeType == kTypeInfra && g_bIsImageOn);
  if (!g_bIsContextReady) {
    ofLogError(logName) << "Context is not setup - please call ofxOpenNI::setup() first";
  } else if (flag) {
    ofLogWarning(logName) << "Can't add" << name
                          << " - there is already a generator of this type and you can only have one";
  } else if (member == nullptr) {
    ofLogError(logName) << "Don't know how to add this type of generator/node";
    flag = false;
  } else if (pictureTaken) {
    ofLogError(logName) << "Can't add" << name << " while the "
                        << (nodeType == kTypeImage ? "infrared" : "image")
                        << " generator is on: colour and infrared share one picture - remove the other first";
  } else {
    flag = false;
    ++nodeGeneration;
    XnNodeHandle made = nullptr;
    XnStatus status = XN_STATUS_OK;
    if (nodeType == kTypeDepth) {
      status = xnCreateDepthGenerator(context, &made, nullptr, nullptr);
    } else if (nodeType == kTypeImage) {
      status = xnCreateImageGenerator(context, &made, nullptr, nullptr);
    } else {
      status = xnCreateIRGenerator(context, &made, nullptr, nullptr);
    }
    if (status == XN_STATUS_OK) {
      member->take(made);
      xnProductionNodeRelease(made);
    }
    logStatus(LOG_VERBOSE, "Creating " + name + " generator", status);
    if (status == XN_STATUS_OK && g_bIsPlaying && recordedFrames(xnGetNodeName(member->get())) == 0) {
      // Waiting on a played node that never gets a frame would read the file for ever.
      ofLogError(logName) << "Can't add" << name << " - the recording holds no frame of it";
      status = XN_STATUS_NO_MATCH;
    } else if (setGeneratorResolution(member->get(), width, height, fps)) {
      // The picture conversion shows RGB24: ask for it where the node lets us choose.
      if (nodeType == kTypeImage && !g_bIsPlaying && xnGetPixelFormat(member->get()) != XN_PIXEL_FORMAT_RGB24 &&
          xnIsPixelFormatSupported(member->get(), XN_PIXEL_FORMAT_RGB24)) {
        logStatus(LOG_VERBOSE, "Setting " + name + " pixel format RGB24",
                  xnSetPixelFormat(member->get(), XN_PIXEL_FORMAT_RGB24));
      }
      if (*member) status = xnStartGenerating(member->get());
      logStatus(LOG_VERBOSE, "Starting " + name + " generator", status);
    } else {
      status = XN_STATUS_ERROR;
    }
    flag = status == XN_STATUS_OK;
    // A node that did not come on is let go at once: nothing is held that the flags don't show.
    if (!flag) member->reset();
    if (flag && !g_bIsPlaying) syncFrames();
  }
}

void ofxOpenNI::syncFrames() {
  // Depth and the picture from one moment: where the device can, it delivers them together.
  XnNodeHandle depth = g_bIsDepthOn ? depthGenerator.get() : nullptr;
  XnNodeHandle picture = g_bIsImageOn ? imageGenerator.get() : g_bIsInfraOn ? infraGenerator.get() : nullptr;
  if (depth == nullptr || picture == nullptr || !xnIsCapabilitySupported(depth, XN_CAPABILITY_FRAME_SYNC) ||
      xnIsFrameSyncedWith(depth, picture) || !xnCanFrameSyncWith(depth, picture)) {
    return;
  }
  logStatus(LOG_VERBOSE, "Frame sync depth with " + std::string(picture == imageGenerator.get() ? "image " : "infra "),
            xnFrameSyncWith(depth, picture));
}

void ofxOpenNI::removeGenerator(int nodeType, std::atomic<bool>& flag) {
  ThreadedLock lock(*this);
  const std::string name = nodeTypeName(nodeType);
  ofLogNotice(logName) << "Removing generator type" << name;
  ofxOpenNINode* member = nodeMember(nodeType);
  if (!g_bIsContextReady) {
    ofLogError(logName) << "Context is not setup - please call ofxOpenNI::setup() first";
    flag = false;
  } else if (!flag) {
    ofLogWarning(logName) << "Can't remove" << name << " as it's not on!";
  } else if (member == nullptr) {
    flag = false;
    ofLogError(logName) << "Don't know how to remove this type of generator/node";
  } else {
    flag = false;
    ++nodeGeneration;
    XnStatus status = xnStopGenerating(member->get());
    // A played node can't be stopped (the recording drives it): letting go of it is what removes
    // it here; the player keeps it, so a later add finds it again.
    const bool released = status == XN_STATUS_OK || (g_bIsPlaying && status == XN_STATUS_NODE_IS_LOCKED);
    if (released) member->reset();
    logStatus(LOG_VERBOSE, "Stopping " + name + " generator", status);
    flag = !released;
  }
}

bool ofxOpenNI::setGeneratorResolution(XnNodeHandle node, uint32_t w, uint32_t h, uint32_t rate) {
  ThreadedLock lock(*this);
  bool ok = false;
  if (node == nullptr) {
    ofLogError(logName) << "setGeneratorResolution() called on invalid generator!";
  } else {
    XnMapOutputMode mode{w, h, rate};
    XnStatus status = xnSetMapOutputMode(node, &mode);
    const char* nodeName = xnGetNodeName(node);
    std::string text = "Setting " + std::string(nodeName ? nodeName : "") + " resolution: " +
                       std::to_string(w) + " x " + std::to_string(h) + " at " + std::to_string(rate) + "fps";
    if (status == XN_STATUS_NODE_IS_LOCKED && g_bIsPlaying) {
      // A played node is locked in the mode it was recorded with: that mode is what it delivers.
      XnMapOutputMode recorded{};
      xnGetMapOutputMode(node, &recorded);
      text += " - played node keeps its recorded " + std::to_string(recorded.nXRes) + " x " +
              std::to_string(recorded.nYRes) + " at " + std::to_string(recorded.nFPS) + "fps";
      logStatus(LOG_VERBOSE, text, status);
      ok = true;
    } else if (status == XN_STATUS_OK) {
      logStatus(LOG_VERBOSE, text, status);
      ok = true;
    } else {
      logStatus(LOG_ERROR, text, status);
    }
  }
  return ok;
}

void ofxOpenNI::setMirror(bool mirror) {
  struct Active {
    bool on;
    XnNodeHandle node;
    std::string unsupported;
    std::string setText;
  };
  std::vector<Active> nodes;
  for (const Stream& stream : kStreams) {
    const std::string name = stream.name;
    nodes.push_back({this->*stream.flag, (this->*stream.node).get(), "Mirror " + name + " capability not supported",
                     "Set mirror " + name + " "});
  }
  bool anyMissing = false;
  for (const Active& a : nodes) {
    if (!a.on) continue;
    if (a.node == nullptr || !xnIsCapabilitySupported(a.node, XN_CAPABILITY_MIRROR)) {
      ofLogVerbose(logName) << a.unsupported;
      anyMissing = true;
    }
  }
  if (anyMissing) {
    ofLogError(logName) << "Either there are no generators or none of them support mirroring";
    g_bMirror = false;
    return;
  }
  g_bMirror = mirror;
  for (const Active& a : nodes) {
    if (!a.on) continue;
    if (static_cast<bool>(xnIsMirrored(a.node)) != g_bMirror) {
      XnStatus status = xnSetMirror(a.node, g_bMirror);
      logStatus(LOG_VERBOSE, std::string(a.setText) + (mirror ? "ON" : "OFF"), status);
      if (status != XN_STATUS_OK) {
        g_bMirror = !g_bMirror;
        return;
      }
    }
  }
}

bool ofxOpenNI::registerDepthToImage() {
  ThreadedLock lock(*this);
  bool ok = false;
  if (depthGenerator && imageGenerator &&
      xnIsCapabilitySupported(depthGenerator.get(), XN_CAPABILITY_ALTERNATIVE_VIEW_POINT)) {
    ok = xnSetViewPoint(depthGenerator.get(), imageGenerator.get()) == XN_STATUS_OK;
  }
  return ok;
}

bool ofxOpenNI::setPlaybackSpeed(double speed) {
  ThreadedLock lock(*this);
  const bool ok = player && xnSetPlaybackSpeed(player.get(), speed) == XN_STATUS_OK;
  return ok;
}

bool ofxOpenNI::setPlayerRepeat(bool repeat) {
  ThreadedLock lock(*this);
  const bool ok = player && xnSetPlayerRepeat(player.get(), repeat) == XN_STATUS_OK;
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Frame cycle

void ofxOpenNI::threadedFunction() {
  if (g_bIsShuttingDown) return;
  while (isThreadRunning()) {
    if (updateGenerators()) continue;
    if (cycleHadNodes) {
      // No new frame yet (a sensor between frames, a recording at its end): pause briefly instead
      // of converting the same frame again.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      // Nothing to wait on at all (no sensor): sleep until a node comes or the thread is stopped.
      std::unique_lock<std::mutex> hold(wakeMutex);
      wake.wait_for(hold, std::chrono::milliseconds(200), [this] { return wakeRequested; });
      wakeRequested = false;
    }
  }
}

void ofxOpenNI::wakeWorker() {
  {
    std::lock_guard<std::mutex> hold(wakeMutex);
    wakeRequested = true;
  }
  wake.notify_all();
}

bool ofxOpenNI::stopRequested() {
  return g_bIsShuttingDown || (g_bUseThreading && !isThreadRunning());
}

bool ofxOpenNI::waitForFrames(Snapshot& s) {
  XnNodeHandle nodes[3];
  int count = 0;
  for (ofxOpenNINode* node : {&s.depth, &s.image, &s.infra}) {
    if (*node) nodes[count++] = node->get();
  }
  if (count == 0) return false;
  // Frames of one moment lie within half a frame period of each other (timestamps in us).
  XnUInt32 fastest = 0;
  for (int i = 0; i < count; ++i) {
    XnMapOutputMode mode{};
    if (xnGetMapOutputMode(nodes[i], &mode) == XN_STATUS_OK) fastest = std::max(fastest, mode.nFPS);
  }
  const XnUInt64 tolerance = 500000u / (fastest == 0 ? 30u : std::min<XnUInt32>(fastest, 1000u));

  // Playback reads the file one record at a time, and at most this many per cycle: a stream whose
  // frames never come (or never decode) costs a bounded read, never a wait for ever.
  constexpr int kRecordsPerCycle = 64;
  for (int read = 0; read <= kRecordsPerCycle; ++read) {
    if (stopRequested()) return false;
    XnUInt64 stamp[3] = {0, 0, 0};
    bool waiting[3] = {false, false, false};
    bool all = true;
    XnUInt64 newest = 0, oldest = ~XnUInt64(0);
    for (int i = 0; i < count; ++i) {
      waiting[i] = xnIsNewDataAvailable(nodes[i], &stamp[i]);
      all = all && waiting[i];
      if (waiting[i]) {
        newest = std::max(newest, stamp[i]);
        oldest = std::min(oldest, stamp[i]);
      }
    }
    if (all && newest - oldest <= tolerance) {
      // Every node has a frame of the same moment waiting: take them together (no wait: the data is there).
      bool ok = true;
      for (int i = 0; i < count; ++i) ok = xnWaitAndUpdateData(nodes[i]) == XN_STATUS_OK && ok;
      return ok;
    }
    // A waiting frame older than another node's can never be matched: let it go.
    for (int i = 0; i < count; ++i) {
      if (waiting[i] && stamp[i] + tolerance < newest) xnWaitAndUpdateData(nodes[i]);
    }
    if (!s.player) return false;  // a live device: the next cycle looks again
    if (xnPlayerReadNext(s.player.get()) != XN_STATUS_OK) return false;  // the end, or a record it can't read
  }
  if (!starvedWarned.exchange(true)) {
    ofLogWarning(logName) << "no frame of the same moment from every stream in " << kRecordsPerCycle
                          << " records of the recording: still trying";
  }
  return false;
}

bool ofxOpenNI::updateGenerators() {
  if (g_bIsShuttingDown || !g_bIsContextReady) return false;

  Snapshot s;
  {
    ThreadedLock lock(*this);
    s.threaded = lock.held();
    if (g_bIsDepthOn) s.depth = depthGenerator;
    if (g_bIsImageOn) s.image = imageGenerator;
    if (g_bIsInfraOn) s.infra = infraGenerator;
    s.playing = g_bIsPlaying;
    if (g_bIsPlaying) s.player = player;
    s.raw = g_bIsDepthRawOn;
    s.generation = nodeGeneration;
  }

  cycleHadNodes = s.depth || s.image || s.infra;
  // Wait step, outside the lock, on the cycle's own node references.
  const bool updated = waitForFrames(s);
  // The cycle's references are dropped under the lock, so a node's last release never overlaps a
  // node operation of the main thread.
  auto letGo = [&] {
    s.depth.reset();
    s.image.reset();
    s.infra.reset();
    s.player.reset();
  };
  if (g_bIsShuttingDown || !updated) {
    ThreadedLock lock(*this);
    letGo();
    return false;
  }

  // Read and convert into the back set: it belongs to this cycle alone.
  back.hasDepth = back.hasDepthRaw = back.hasImage = false;
  back.width = back.height = 0;
  if (s.depth) {
    xnGetDepthMetaData(s.depth.get(), depthMetaData);
    convertDepth(depthMetaData, back, s.raw);
  }
  if (s.image) {
    xnGetImageMetaData(s.image.get(), imageMetaData);
    convertImage(imageMetaData, back);
  } else if (s.infra) {
    xnGetIRMetaData(s.infra.get(), infraMetaData);
    convertInfra(infraMetaData, back);
  }

  // Publish: swap the back set in as the newest frame, unless the nodes changed meanwhile.
  ThreadedLock lock(*this);
  if (s.generation == nodeGeneration && !g_bIsShuttingDown) {
    back.generation = s.generation;
    std::swap(back, mid);
    g_bNewData = true;
  }
  letGo();
  return true;
}

namespace {

// The map frame a node's meta data describes; false when the node has delivered none.
bool mapFrame(const XnMapMetaData* map, const void* data, ofMapFrame& frame) {
  if (map == nullptr || data == nullptr || map->pOutput == nullptr || map->pOutput->nFrameID == 0) return false;
  frame.width = map->Res.X;
  frame.height = map->Res.Y;
  frame.offsetX = map->Offset.X;
  frame.offsetY = map->Offset.Y;
  frame.fullWidth = map->FullRes.X;
  frame.fullHeight = map->FullRes.Y;
  frame.dataBytes = map->pOutput->nDataSize;
  frame.frameId = map->pOutput->nFrameID;
  frame.data = data;
  return true;
}

}  // namespace

void ofxOpenNI::convertDepth(const XnDepthMetaData* md, FrameSet& set, bool raw) {
  ofMapFrame frame;
  if (!mapFrame(md->pMap, md->pData, frame)) return;
  ofConvertDepthFrame(frame, maxDepth, depthColours, raw, set);
}

void ofxOpenNI::convertImage(const XnImageMetaData* md, FrameSet& set) {
  ofMapFrame frame;
  if (!mapFrame(md->pMap, md->pData, frame)) return;
  const XnPixelFormat format = md->pMap->PixelFormat;
  if (format != XN_PIXEL_FORMAT_RGB24 && !formatWarned.exchange(true)) {
    ofLogWarning(logName) << "colour frames in pixel format " << format
                          << " cannot be shown (only RGB24 can): the picture stays as it is";
  }
  if (format != XN_PIXEL_FORMAT_RGB24) return;
  ofConvertColourFrame(frame, set);
}

void ofxOpenNI::convertInfra(const XnIRMetaData* md, FrameSet& set) {
  ofMapFrame frame;
  if (!mapFrame(md->pMap, md->pData, frame)) return;
  ofConvertInfraFrame(frame, set);
}

void ofxOpenNI::takePublishedFrame() {
  if (!g_bNewData) return;
  g_bNewData = false;
  // A frame converted before a node was added or removed may hold the stream that just went away.
  if (mid.generation != nodeGeneration) return;
  if (mid.hasDepth) std::swap(depthPixels, mid.depth);
  if (mid.hasDepthRaw && g_bIsDepthRawOn) std::swap(depthRawPixels, mid.depthRaw);
  if (mid.hasImage) std::swap(imagePixels, mid.image);
  if (mid.width != 0) {
    frontWidth = mid.width;
    frontHeight = mid.height;
  }
  if (mid.hasDepth) depthTextureStale = true;
  if (mid.hasImage) imageTextureStale = true;
  if (mid.hasDepth || mid.hasImage) ++frontFrames;
  mid.hasDepth = mid.hasDepthRaw = mid.hasImage = false;
}

namespace {
// Fills tex from p, (re)allocating it when the frame's size differs from the texture's.
template <typename Pixels>
void upload(ofTexture& tex, const Pixels& p, int glFormat) {
  if (!p.isAllocated() || p.getWidth() == 0 || p.getHeight() == 0) return;
  if (!tex.isAllocated() || static_cast<int>(tex.getWidth()) != p.getWidth() ||
      static_cast<int>(tex.getHeight()) != p.getHeight()) {
    tex.allocate(p.getWidth(), p.getHeight(), glFormat);
  }
  tex.loadData(p);
}
}  // namespace

void ofxOpenNI::update() {
  if (g_bIsShuttingDown || !g_bIsContextReady) return;
  if (!g_bUseThreading) updateGenerators();
  ThreadedLock lock(*this);
  takePublishedFrame();
}

// The front buffers are the main thread's: textures are filled from them, when asked for, without
// holding the worker up.
ofTexture& ofxOpenNI::getDepthTexture() {
  if (depthTextureStale && g_bIsDepthOn) upload(depthTexture, depthPixels, ofGLEnum::kRgba);
  depthTextureStale = false;
  return depthTexture;
}

ofTexture& ofxOpenNI::getImageTexture() {
  if (imageTextureStale && (g_bIsImageOn || g_bIsInfraOn)) {
    upload(imageTexture, imagePixels, imagePixels.channelCount() == 1 ? ofGLEnum::kLuminance : ofGLEnum::kRgb);
  }
  imageTextureStale = false;
  return imageTexture;
}

float ofxOpenNI::getWidth() const {
  return anyStreamOn() ? static_cast<float>(frontWidth) : 0.0f;
}

float ofxOpenNI::getHeight() const {
  return anyStreamOn() ? static_cast<float>(frontHeight) : 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Buffers

void ofxOpenNI::allocateDepthBuffers() {
  ThreadedLock lock(*this);
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (depthPixels.getWidth() != w || depthPixels.getHeight() != h) {
    ofLogVerbose(logName) << "Allocating depth";
    if (depthGenerator) maxDepth = xnGetDeviceMaxDepth(depthGenerator.get());
    depthPixels.allocate(w, h, 4);
    depthTexture.allocate(w, h, ofGLEnum::kRgba);
  } else if (depthGenerator) {
    maxDepth = xnGetDeviceMaxDepth(depthGenerator.get());
  }
}

void ofxOpenNI::allocateDepthRawBuffers() {
  ThreadedLock lock(*this);
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (depthRawPixels.getWidth() != w || depthRawPixels.getHeight() != h) {
    ofLogVerbose(logName) << "Allocating depth raw";
    if (depthGenerator) maxDepth = xnGetDeviceMaxDepth(depthGenerator.get());
    depthRawPixels.allocate(w, h, 1);
  }
}

void ofxOpenNI::allocateImageBuffers() { allocatePictureBuffers("Allocating image", 3, ofGLEnum::kRgb); }

void ofxOpenNI::allocateInfraBuffers() { allocatePictureBuffers("Allocating infra", 1, ofGLEnum::kLuminance); }

void ofxOpenNI::allocatePictureBuffers(const char* line, int channels, int glFormat) {
  ThreadedLock lock(*this);
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  // Colour and infrared share these: only the size decides, so a swap keeps them as they are.
  if (imagePixels.getWidth() != w || imagePixels.getHeight() != h) {
    ofLogVerbose(logName) << line;
    imagePixels.allocate(w, h, channels);
    imageTexture.allocate(w, h, glFormat);
  }
}

ofPixels& ofxOpenNI::getDepthPixels() { return depthPixels; }

ofPixels16& ofxOpenNI::getDepthRawPixels() {
  if (!g_bIsDepthRawOn) {
    ofLogWarning(logName) << "g_bIsDepthRawOn was disabled, enabling raw pixels. Should really call "
                             "setUseDepthRawPixels(true) first?";
    allocateDepthRawBuffers();
    g_bIsDepthRawOn = true;
  }
  return depthRawPixels;
}

void ofxOpenNI::setUseDepthRawPixels(bool use) {
  ThreadedLock lock(*this);
  if (use && !g_bIsDepthRawOn) allocateDepthRawBuffers();
  g_bIsDepthRawOn = use;
  depthRawWanted = use;
}

ofPixels& ofxOpenNI::getImagePixels() { return imagePixels; }

// ---------------------------------------------------------------------------------------------
// Coordinates

ofVector3 ofxOpenNI::projectiveToWorld(const ofVector3& point) const {
  XnNodeHandle node = depthGenerator.get();
  if (node == nullptr) return ofVector3();
  XnPoint3D in{point.x, point.y, point.z};
  XnPoint3D out{0, 0, 0};
  if (xnConvertProjectiveToRealWorld(node, 1, &in, &out) != XN_STATUS_OK) return ofVector3();
  return ofVector3(out.X, out.Y, out.Z);
}

void ofxOpenNI::projectiveToWorld(const ofVector3* in, ofVector3* out, std::size_t count) const {
  if (count == 0 || in == nullptr || out == nullptr) return;
  XnNodeHandle node = depthGenerator.get();
  bool ok = node != nullptr && count <= 0xFFFFFFFFu;
  if (ok) {
    if (projScratchIn.size() < count) {
      projScratchIn.resize(count);
      projScratchOut.resize(count);
    }
    for (std::size_t i = 0; i < count; ++i) projScratchIn[i] = XnPoint3D{in[i].x, in[i].y, in[i].z};
    ok = xnConvertProjectiveToRealWorld(node, static_cast<XnUInt32>(count), projScratchIn.data(),
                                        projScratchOut.data()) == XN_STATUS_OK;
  }
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = ok ? ofVector3(projScratchOut[i].X, projScratchOut[i].Y, projScratchOut[i].Z) : ofVector3();
  }
}
