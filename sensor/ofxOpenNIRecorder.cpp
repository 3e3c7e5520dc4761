#include "ofxOpenNIRecorder.h"

#include <XnCodecIDs.h>
#include <XnOpenNI.h>
#include <XnPropNames.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "ofLiveDevice.h"
#include "ofxOpenNI.h"
#include "ofxOpenNIRecording.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNiceness = 10;  // of the recorder thread (0 normal, 19 lowest)
constexpr int kNodeTypes[3] = {XN_NODE_TYPE_DEPTH, XN_NODE_TYPE_IMAGE, XN_NODE_TYPE_IR};
constexpr const char* kStreamNames[3] = {"depth", "image", "infrared"};

// A recording's private context is kept for the next recording once its nodes are gone: OpenNI's
// initialisation keeps some 30 kB for good every time, which a process recording again and again
// would pile up. One is kept; a recording that starts while another runs makes one of its own.
std::mutex spareMutex;
XnContext* spareContext = nullptr;

XnStatus takeContext(XnContext** context) {
  {
    std::lock_guard<std::mutex> hold(spareMutex);
    if (spareContext != nullptr) {
      *context = spareContext;
      spareContext = nullptr;
      return XN_STATUS_OK;
    }
  }
  return xnInit(context);
}

void giveBackContext(XnContext* context) {
  {
    std::lock_guard<std::mutex> hold(spareMutex);
    if (spareContext == nullptr) {
      spareContext = context;
      return;
    }
  }
  xnContextRelease(context);
}

std::string statusLine(const std::string& step, XnStatus status) {
  return step + ": status: " + xnGetStatusString(status);
}

// Bytes free for this user on the disk that holds folder; max when it can't be told.
uint64_t freeBytes(const std::string& folder) {
  struct statvfs st;
  if (statvfs(folder.c_str(), &st) != 0) return UINT64_MAX;
  return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

ofxOpenNIRecorder::StreamInfo describe(int nodeType, XnNodeHandle node) {
  ofxOpenNIRecorder::StreamInfo info;
  info.nodeType = nodeType;
  XnMapOutputMode mode{};
  xnGetMapOutputMode(node, &mode);
  info.xRes = mode.nXRes;
  info.yRes = mode.nYRes;
  info.fps = mode.nFPS;
  info.bytesPerPixel = xnGetBytesPerPixel(node);
  if (nodeType == XN_NODE_TYPE_IMAGE) info.format = xnGetPixelFormat(node);
  if (nodeType == XN_NODE_TYPE_DEPTH) {
    XnFieldOfView fov{};
    xnGetDepthFieldOfView(node, &fov);
    info.hFov = fov.fHFOV;
    info.vFov = fov.fVFOV;
    info.maxDepth = xnGetDeviceMaxDepth(node);
  }
  info.mirrorCapability = xnIsCapabilitySupported(node, XN_CAPABILITY_MIRROR);
  info.mirrored = info.mirrorCapability && xnIsMirrored(node);
  return info;
}

}  // namespace

ofxOpenNIRecorder::~ofxOpenNIRecorder() {
  if (running || context != nullptr || live) stop(nullptr);
}

bool ofxOpenNIRecorder::openOutput(const std::string& path, std::string* why) {
  if (running || context != nullptr || live) {
    *why = "already recording to " + outPath;
    return false;
  }
  keptFile = false;
  if (path.empty()) {
    *why = "no file to record to";
    return false;
  }
  if (!ofCheckOutputFile(path, why)) return false;
  const fs::path out(path);
  folder = out.has_parent_path() ? out.parent_path().string() : std::string(".");
  if (freeBytes(folder) < kDiskReserve) {
    *why = "the disk holding '" + folder + "' is full";
    return false;
  }
  // OpenNI's player goes by the extension: the temporary file has the recording's.
  if (!output.open(path, why, ".oni")) return false;
  outPath = path;
  {
    ofScopedLock hold(producerMutex);
    for (auto& n : describedNode) n = nullptr;
    haveLast = false;
    nextId = 1;
  }
  {
    ofScopedLock hold(queueMutex);
    queue.clear();
    accepting = true;
    stopping = false;
    failure.clear();
  }
  written = 0;
  dropped = 0;
  limitHit = false;
  firstWrittenStamp = 0;
  lastWrittenStamp = 0;
  mockCount = 0;
  failedFlag = false;
  liveCounted = ofxOpenNIStream::None;
  liveFps = 0;
  return true;
}

bool ofxOpenNIRecorder::start(const std::string& path, bool losslessColour, std::string* why) {
  std::string reason;
  auto fail = [&](const std::string& text) {
    if (why) *why = text;
    releaseAll();
    output.discard();
    return false;
  };
  if (!openOutput(path, &reason)) {
    if (why) *why = reason;
    return false;
  }
  lossless = losslessColour;
  XnStatus status = takeContext(&context);
  if (status != XN_STATUS_OK) {
    context = nullptr;
    return fail(statusLine("recording context", status));
  }
  status = xnCreateRecorder(context, nullptr, &recorder);
  if (status != XN_STATUS_OK) {
    recorder = nullptr;
    return fail(statusLine("OpenNI recorder", status));
  }
  status = xnSetRecorderDestination(recorder, XN_RECORD_MEDIUM_FILE, output.temporary().c_str());
  if (status != XN_STATUS_OK) return fail(statusLine("cannot write '" + path + "'", status));
  startThread(true, false);
  if (!thread.joinable()) return fail("cannot start the recorder thread");  // logged by startThread
  running = true;
  return true;
}

bool ofxOpenNIRecorder::start(ofxOpenNI& source, const std::string& path, bool losslessColour, std::string* why) {
  if (!source.recordsThroughRuntime()) return start(path, losslessColour, why);
  std::string reason;
  if (!openOutput(path, &reason)) {
    if (why) *why = reason;
    return false;
  }
  lossless = true;
  liveCounted = source.isDepthOn()   ? ofxOpenNIStream::Depth
                : source.isImageOn() ? ofxOpenNIStream::Image
                                     : ofxOpenNIStream::Infra;
  liveFps = source.getStreamMode(liveCounted).fps;
  live = source.startRuntimeRecording(
      output.temporary(), [this](ofxOpenNIStream stream, uint64_t frames) { liveFrame(stream, frames); }, &reason);
  if (!live) {
    if (why) *why = reason;
    output.discard();
    return false;
  }
  running = true;
  return true;
}

void ofxOpenNIRecorder::noteFailure(const std::string& why) {
  ofScopedLock hold(queueMutex);
  if (failedFlag) return;
  failure = why;
  accepting = false;
  failedFlag = true;
}

void ofxOpenNIRecorder::liveFrame(ofxOpenNIStream stream, uint64_t frames) {
  if (stream == liveCounted) {
    written = frames;
    // The frame that completes the seconds asked for is the last one wanted: the owner stops the
    // recording when it sees the limit (a frame or so may follow meanwhile; the file's own count is
    // what is told).
    const uint64_t limit = limitUs;
    if (limit != 0 && liveFps != 0 && (frames - 1) * 1000000u / liveFps >= limit) limitHit = true;
  }
  if (freeBytes(folder) < kDiskReserve) noteFailure("the disk holding '" + folder + "' is nearly full");
}

bool ofxOpenNIRecorder::failed() const { return failedFlag || (live && !live->endedBy().empty()); }

bool ofxOpenNIRecorder::stop(std::string* why) {
  {
    ofScopedLock hold(queueMutex);
    accepting = false;
    stopping = true;
  }
  queueWake.notify_all();
  waitForThread(false);  // the loop ends once the queue is written
  releaseAll();          // releasing OpenNI's recorder finishes the file
  if (live) finishLive();
  running = false;
  ofScopedLock hold(queueMutex);
  if (output.isOpen()) {
    // A file without a frame would not open: it is dropped, and what was at the path stays.
    std::string reason;
    if (written == 0) {
      output.discard();
    } else if (output.commit(&reason)) {
      keptFile = true;
    } else if (failure.empty()) {
      failure = reason;
    } else {
      failure += "; " + reason;
    }
  }
  if (why) *why = failure;
  return failure.empty();
}

void ofxOpenNIRecorder::finishLive() {
  live->finish();  // OpenNI 2's recorder writes the file's end
  const std::string ended = live->endedBy();
  const uint64_t counted = written;
  live.reset();
  if (!ended.empty()) noteFailure(ended);
  // What the file holds, as its records count them. A file that does not hold together (OpenNI 2's
  // recorder says nothing of a write that failed) is not kept.
  ofRecordingContents contents;
  std::string bad;
  if (ofCheckRecordingFile(output.temporary(), &bad, &contents)) {
    written = liveCounted == ofxOpenNIStream::Depth ? contents.depthFrames : contents.pictureFrames;
  } else {
    written = 0;
    if (counted > 0) {
      ofScopedLock hold(queueMutex);
      const std::string text = "the file OpenNI 2's recorder wrote does not hold together: " + bad;
      failure = failure.empty() ? text : failure + "; " + text;
      failedFlag = true;
    }
  }
}

void ofxOpenNIRecorder::releaseAll() {
  if (recorder) xnProductionNodeRelease(recorder);
  recorder = nullptr;
  for (int i = 0; i < 3; ++i) {
    if (mocks[i]) xnProductionNodeRelease(mocks[i]);
    mocks[i] = nullptr;
    mockInfo[i] = StreamInfo();
  }
  // Its nodes released, the context is empty again: kept for the next recording.
  if (context) giveBackContext(context);
  context = nullptr;
}

void ofxOpenNIRecorder::onFrames(XnNodeHandle depth, XnNodeHandle image, XnNodeHandle infra) {
  {
    ofScopedLock hold(queueMutex);
    if (!accepting) return;
    if (queue.size() >= kMaxQueued) {
      ++dropped;
      return;
    }
  }
  const XnNodeHandle nodes[3] = {depth, image, infra};
  XnNodeHandle first = depth ? depth : image ? image : infra;
  if (first == nullptr) return;
  auto set = std::make_unique<FrameSet>();
  {
    ofScopedLock hold(producerMutex);
    // Source frames the cycle never took (it was busy) are lost to the recording too.
    const XnUInt32 sourceId = xnGetFrameID(first);
    if (haveLast && sourceId > lastSourceId + 1) dropped += sourceId - lastSourceId - 1;
    lastSourceId = sourceId;
    // Timestamps must advance or OpenNI's recorder drops the frame: a recording that loops starts
    // again from its first timestamp, so shift it to follow on one frame period later.
    XnMapOutputMode mode{};
    xnGetMapOutputMode(first, &mode);
    const int64_t period = 1000000 / (mode.nFPS == 0 ? 30 : mode.nFPS);
    const int64_t source = static_cast<int64_t>(xnGetTimestamp(first));
    if (!haveLast) {
      timeShift = period - source;
    } else if (source + timeShift <= static_cast<int64_t>(lastTimestamp)) {
      timeShift = static_cast<int64_t>(lastTimestamp) + period - source;
    }
    const auto stamp = static_cast<XnUInt64>(source + timeShift);
    if (!haveLast) firstTimestamp = stamp;
    // Past the source time asked for, nothing more is taken.
    const uint64_t limit = limitUs;
    if (limit != 0 && stamp - firstTimestamp > limit) {
      limitHit = true;
      ofScopedLock holdQueue(queueMutex);
      accepting = false;
      return;
    }
    haveLast = true;
    lastTimestamp = stamp;
    set->timestamp = lastTimestamp;
    set->frameId = nextId++;
    for (int i = 0; i < 3; ++i) {
      if (nodes[i] == nullptr) continue;
      if (describedNode[i] != nodes[i]) {
        described[i] = describe(kNodeTypes[i], nodes[i]);
        describedNode[i] = nodes[i];
      }
      StreamFrame& f = set->streams[i];
      f.present = true;
      f.info = described[i];
      const auto* data = static_cast<const uint8_t*>(xnGetData(nodes[i]));
      const XnUInt32 size = xnGetDataSize(nodes[i]);
      if (data != nullptr) f.bytes.assign(data, data + size);
    }
  }
  {
    ofScopedLock hold(queueMutex);
    if (!accepting) return;
    queue.push_back(std::move(set));
  }
  queueWake.notify_one();
}

void ofxOpenNIRecorder::threadedFunction() {
  // Compression yields to the display and the sensor's worker when the processor is short: this
  // thread runs at a lower priority (Linux sets it per thread); what it cannot keep up with waits
  // in the queue, and past that is dropped and counted.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kNiceness);
  for (;;) {
    std::unique_ptr<FrameSet> set;
    {
      ofScopedLock hold(queueMutex);
      queueWake.wait(hold, [this] { return stopping || !queue.empty(); });
      if (queue.empty()) return;  // stopping, and everything is written
      set = std::move(queue.front());
      queue.pop_front();
      if (failedFlag) continue;  // what comes after a failed write is not written
    }
    std::string why;
    bool ok = writeSet(*set, &why);
    if (ok && freeBytes(folder) < kDiskReserve) {
      ok = false;
      why = "the disk holding '" + folder + "' is nearly full";
    }
    if (ok) {
      if (written == 0) firstWrittenStamp = set->timestamp;
      lastWrittenStamp = set->timestamp;
      ++written;
    } else {
      ofScopedLock hold(queueMutex);
      failure = why;
      accepting = false;
      queue.clear();
      failedFlag = true;
    }
  }
}

void ofxOpenNIRecorder::threadedFunctionFailed(const std::string& what) {
  // The loop is gone: nothing more is written, and stop() finishes the file with what was.
  ofScopedLock hold(queueMutex);
  failure = what.empty() ? "the recorder thread failed" : "the recorder thread failed: " + what;
  accepting = false;
  queue.clear();
  failedFlag = true;
}

bool ofxOpenNIRecorder::makeMock(int i, const StreamInfo& info, std::string* why) {
  const std::string who = kStreamNames[i];
  if (mockCount >= kMaxNodes) {
    *why = "a recording holds at most " + std::to_string(kMaxNodes) +
           " stream nodes, and the streams changed form that often";
    return false;
  }
  const std::string name = std::string(i == 0 ? "Depth" : i == 1 ? "Image" : "IR") + std::to_string(++mockCount);
  XnNodeHandle node = nullptr;
  XnStatus status = xnCreateMockNode(context, static_cast<XnProductionNodeType>(info.nodeType), name.c_str(), &node);
  if (status != XN_STATUS_OK) {
    *why = statusLine(who + " stand-in", status);
    return false;
  }
  mocks[i] = node;
  mockInfo[i] = info;
  XnMapOutputMode mode{info.xRes, info.yRes, info.fps};
  struct Step {
    const char* what;
    XnStatus status;
  };
  // The count of the supported modes must come before the list it sizes; the node is marked ready
  // last (an unready mock node cannot be recorded).
  std::vector<Step> steps;
  steps.push_back({"modes count", xnSetIntProperty(node, XN_PROP_SUPPORTED_MAP_OUTPUT_MODES_COUNT, 1)});
  steps.push_back(
      {"supported modes", xnSetGeneralProperty(node, XN_PROP_SUPPORTED_MAP_OUTPUT_MODES, sizeof(mode), &mode)});
  steps.push_back({"output mode", xnSetMapOutputMode(node, &mode)});
  steps.push_back({"bytes per pixel", xnSetIntProperty(node, XN_PROP_BYTES_PER_PIXEL, info.bytesPerPixel)});
  if (info.mirrorCapability) {
    steps.push_back({"mirror capability", xnSetIntProperty(node, XN_CAPABILITY_MIRROR, 1)});
    steps.push_back({"mirror", xnSetIntProperty(node, XN_PROP_MIRROR, info.mirrored ? 1 : 0)});
  }
  if (info.nodeType == XN_NODE_TYPE_DEPTH) {
    XnFieldOfView fov{info.hFov, info.vFov};
    steps.push_back({"field of view", xnSetGeneralProperty(node, XN_PROP_FIELD_OF_VIEW, sizeof(fov), &fov)});
    steps.push_back({"max depth", xnSetIntProperty(node, XN_PROP_DEVICE_MAX_DEPTH, info.maxDepth)});
  } else if (info.nodeType == XN_NODE_TYPE_IMAGE) {
    XnSupportedPixelFormats formats;
    std::memset(&formats, 0, sizeof(formats));
    formats.m_bRGB24 = info.format == XN_PIXEL_FORMAT_RGB24;
    formats.m_bYUV422 = info.format == XN_PIXEL_FORMAT_YUV422;
    formats.m_bGrayscale8Bit = info.format == XN_PIXEL_FORMAT_GRAYSCALE_8_BIT;
    formats.m_bGrayscale16Bit = info.format == XN_PIXEL_FORMAT_GRAYSCALE_16_BIT;
    formats.m_bMJPEG = info.format == XN_PIXEL_FORMAT_MJPEG;
    steps.push_back(
        {"pixel formats", xnSetGeneralProperty(node, XN_PROP_SUPPORTED_PIXEL_FORMATS, sizeof(formats), &formats)});
    steps.push_back({"pixel format", xnSetIntProperty(node, XN_PROP_PIXEL_FORMAT, info.format)});
  }
  steps.push_back({"ready", xnSetIntProperty(node, XN_PROP_STATE_READY, 1)});
  for (const Step& s : steps) {
    if (s.status != XN_STATUS_OK) {
      *why = statusLine(who + " stand-in " + s.what, s.status);
      return false;
    }
  }
  // Depth and infrared by 16Z (exact); RGB24 colour by JPEG unless lossless; other pixel formats
  // (YUV422, grey, MJPEG) raw, as they come: JPEG takes RGB24 only, and a refused codec would
  // already have put the node in the file, where it stays without frames and stalls players.
  XnCodecID codec = XN_CODEC_16Z;
  if (info.nodeType == XN_NODE_TYPE_IMAGE) {
    codec = lossless || info.format != XN_PIXEL_FORMAT_RGB24 ? XN_CODEC_UNCOMPRESSED : XN_CODEC_JPEG;
  }
  status = xnAddNodeToRecording(recorder, node, codec);
  if (status != XN_STATUS_OK) {
    *why = statusLine("recording the " + who + " stream", status);
    return false;
  }
  return true;
}

bool ofxOpenNIRecorder::sameForm(const StreamInfo& a, const StreamInfo& b) {
  return a.nodeType == b.nodeType && a.xRes == b.xRes && a.yRes == b.yRes && a.fps == b.fps &&
         a.bytesPerPixel == b.bytesPerPixel && a.format == b.format && a.hFov == b.hFov && a.vFov == b.vFov &&
         a.maxDepth == b.maxDepth && a.mirrorCapability == b.mirrorCapability && a.mirrored == b.mirrored;
}

double ofxOpenNIRecorder::sourceSecondsWritten() const {
  if (written == 0) return 0;
  if (liveFps != 0) return static_cast<double>(written - 1) / liveFps;
  return static_cast<double>(lastWrittenStamp - firstWrittenStamp) / 1e6;
}

bool ofxOpenNIRecorder::writeSet(const FrameSet& set, std::string* why) {
  // A stream that leaves (the picture swapped for the other one) keeps its node in the file, which
  // then gets no frames; when it comes back in the same form it goes on in that node. A stream that
  // comes back in another form (another output mode) ends its old node and starts a new one.
  for (int i = 0; i < 3; ++i) {
    const StreamFrame& f = set.streams[i];
    if (!f.present) continue;
    if (mocks[i] != nullptr && !sameForm(mockInfo[i], f.info)) {
      xnRemoveNodeFromRecording(recorder, mocks[i]);
      xnProductionNodeRelease(mocks[i]);
      mocks[i] = nullptr;
    }
    if (mocks[i] == nullptr && !makeMock(i, f.info, why)) return false;
  }
  for (int i = 0; i < 3; ++i) {
    const StreamFrame& f = set.streams[i];
    if (!f.present) continue;
    const auto size = static_cast<XnUInt32>(f.bytes.size());
    XnStatus status = XN_STATUS_OK;
    if (i == 0) {
      status = xnMockDepthSetData(mocks[i], set.frameId, set.timestamp, size,
                                  reinterpret_cast<const XnDepthPixel*>(f.bytes.data()));
    } else if (i == 1) {
      status = xnMockImageSetData(mocks[i], set.frameId, set.timestamp, size, f.bytes.data());
    } else {
      status = xnMockIRSetData(mocks[i], set.frameId, set.timestamp, size,
                               reinterpret_cast<const XnIRPixel*>(f.bytes.data()));
    }
    if (status != XN_STATUS_OK) {
      *why = statusLine(std::string(kStreamNames[i]) + " frame", status);
      return false;
    }
  }
  const XnStatus status = xnRecord(recorder);
  if (status != XN_STATUS_OK) {
    *why = statusLine("writing '" + outPath + "'", status);
    return false;
  }
  return true;
}
