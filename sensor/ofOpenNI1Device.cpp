// A live device opened through an OpenNI 1 context (see ofOpenNI1Device.h).
#include "ofOpenNI1Device.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "ofxOpenNIInternal.h"
#include "ofxOpenNIRecorder.h"

using namespace ofxOpenNIInternal;

namespace {

constexpr ofxOpenNIStream kOrder[3] = {ofxOpenNIStream::Depth, ofxOpenNIStream::Image, ofxOpenNIStream::Infra};

// The output modes a map node lists, in its order.
std::vector<ofxOpenNIMode> listedModes(XnNodeHandle node) {
  std::vector<ofxOpenNIMode> modes;
  const XnUInt32 count = xnGetSupportedMapOutputModesCount(node);
  if (count == 0) return modes;
  std::vector<XnMapOutputMode> listed(count);
  XnUInt32 got = count;
  if (xnGetSupportedMapOutputModes(node, listed.data(), &got) != XN_STATUS_OK) return modes;
  for (XnUInt32 i = 0; i < got && i < count; ++i) modes.push_back({listed[i].nXRes, listed[i].nYRes, listed[i].nFPS});
  return modes;
}

// The recording record() starts: the sensor's OpenNI 1 recorder fed with the device's frames, and
// told of them per stream.
class Recording : public ofLiveRecording, public ofxOpenNIFrameSink {
 public:
  Recording(std::shared_ptr<ofxOpenNIRecorder> made, const bool on[3], const uint32_t rates[3],
            ofLiveRecording::FrameHook frameHook)
      : recorder(std::move(made)), hook(std::move(frameHook)) {
    for (int i = 0; i < 3; ++i) {
      held[i] = on[i];
      rate[i] = rates[i];
    }
  }
  // Once finish() has run (or before a detach), the device hands no more frames here.
  std::function<void()> detach;

  void onFrames(XnNodeHandle depth, XnNodeHandle image, XnNodeHandle infra) override {
    if (done) return;
    recorder->onFrames(depth, image, infra);
    const XnNodeHandle given[3] = {depth, image, infra};
    for (int i = 0; i < 3; ++i) {
      if (given[i] == nullptr || !held[i]) continue;
      const uint64_t n = ++counted[i];
      if (hook) hook(kOrder[i], n);
    }
  }
  uint64_t frames(ofxOpenNIStream stream) const override {
    const int i = index(stream);
    return i >= 0 && held[i] ? counted[i].load() : 0;
  }
  bool holds(ofxOpenNIStream stream) const override {
    const int i = index(stream);
    return i >= 0 && held[i];
  }
  uint32_t fps(ofxOpenNIStream stream) const override {
    const int i = index(stream);
    return i >= 0 && held[i] ? rate[i] : 0;
  }
  void finish() override {
    if (done.exchange(true)) return;
    if (detach) detach();
    std::string why;
    if (!recorder->stop(&why)) {
      std::lock_guard<std::mutex> hold(failureMutex);
      failure = why;
    }
  }
  std::string endedBy() const override {
    // The recorder takes no more frames after a failed write or once the disk is nearly full; its
    // stop (finish) tells which.
    if (!done && recorder->failed()) return "a write failed or the disk is nearly full";
    std::lock_guard<std::mutex> hold(failureMutex);
    return failure;
  }

 private:
  static int index(ofxOpenNIStream stream) {
    return stream == ofxOpenNIStream::Depth   ? 0
           : stream == ofxOpenNIStream::Image ? 1
           : stream == ofxOpenNIStream::Infra ? 2
                                              : -1;
  }
  std::shared_ptr<ofxOpenNIRecorder> recorder;
  ofLiveRecording::FrameHook hook;
  bool held[3] = {false, false, false};
  uint32_t rate[3] = {0, 0, 0};
  std::atomic<uint64_t> counted[3] = {{0}, {0}, {0}};
  std::atomic<bool> done{false};
  mutable std::mutex failureMutex;
  std::string failure;
};

}  // namespace

ofOpenNI1Device::ofOpenNI1Device(XnContext* ctx, XnNodeHandle deviceNode, int found, std::string name,
                                 std::string serialNumber, std::string log)
    : context(ctx),
      devicesFound(found),
      deviceName(std::move(name)),
      deviceSerial(std::move(serialNumber)),
      logName(std::move(log)) {
  device.take(deviceNode);
  link->device = this;
  depthMetaData = xnAllocateDepthMetaData();
  imageMetaData = xnAllocateImageMetaData();
  infraMetaData = xnAllocateIRMetaData();
}

ofOpenNI1Device::~ofOpenNI1Device() {
  {
    std::lock_guard<std::mutex> hold(link->mutex);
    link->device = nullptr;
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    sink.reset();
    // OpenNI keeps a frame-synced node in its partner's sync group after the node is gone (and then
    // crashes on the partner's next update): the pair is parted before either is released.
    unsyncFrames();
    for (int i = 0; i < 3; ++i) {
      if (!nodes[i]) continue;
      unwatch(i);
      xnStopGenerating(nodes[i].get());
      nodes[i].reset();
    }
    device.reset();
  }
  xnFreeDepthMetaData(depthMetaData);
  xnFreeImageMetaData(imageMetaData);
  xnFreeIRMetaData(infraMetaData);
}

void ofOpenNI1Device::logStatus(ofLogLevel level, const std::string& text, XnStatus status) const {
  logAt(level, logName, text + statusText(status));
}

void ofOpenNI1Device::adopt(ofxOpenNIStream stream, XnNodeHandle node) {
  const int i = ofStreamIndex(stream);
  if (i < 0 || node == nullptr) return;
  std::lock_guard<std::mutex> hold(lock);
  nodes[i].take(node);
  watch(i);
}

XnNodeHandle ofOpenNI1Device::node(ofxOpenNIStream stream) const {
  const int i = ofStreamIndex(stream);
  std::lock_guard<std::mutex> hold(lock);
  return i >= 0 ? nodes[i].get() : nullptr;
}

void ofOpenNI1Device::setFrameSink(std::shared_ptr<ofxOpenNIFrameSink> given) {
  std::shared_ptr<ofxOpenNIFrameSink> was;
  std::lock_guard<std::mutex> hold(lock);
  was = std::move(sink);
  sink = std::move(given);
}

void ofOpenNI1Device::forgetNodes() {
  std::lock_guard<std::mutex> hold(lock);
  for (int i = 0; i < 3; ++i) {
    nodes[i].forget();
    watches[i] = nullptr;
  }
  device.forget();
}

std::vector<ofxOpenNIMode> ofOpenNI1Device::modes(ofxOpenNIStream stream) const {
  const int i = ofStreamIndex(stream);
  if (i < 0) return {};
  std::lock_guard<std::mutex> hold(lock);
  if (nodes[i]) return listedModes(nodes[i].get());
  // A stream that is off lists its modes through a generator made for the asking.
  XnNodeQuery* query = nullptr;
  if (device && xnNodeQueryAllocate(&query) == XN_STATUS_OK)
    xnNodeQueryAddNeededNode(query, xnGetNodeName(device.get()));
  XnNodeHandle made = nullptr;
  const XnStatus status = stream == ofxOpenNIStream::Depth   ? xnCreateDepthGenerator(context, &made, query, nullptr)
                          : stream == ofxOpenNIStream::Image ? xnCreateImageGenerator(context, &made, query, nullptr)
                                                             : xnCreateIRGenerator(context, &made, query, nullptr);
  if (query != nullptr) xnNodeQueryFree(query);
  if (status != XN_STATUS_OK || made == nullptr) return {};
  std::vector<ofxOpenNIMode> listed = listedModes(made);
  xnProductionNodeRelease(made);
  return listed;
}

bool ofOpenNI1Device::matchMode(XnNodeHandle node, ofxOpenNIStream stream, ofxOpenNIMode* mode,
                                std::string* why) const {
  const std::vector<ofxOpenNIMode> listed = listedModes(node);
  // A node that lists nothing is asked for the mode as it is.
  if (listed.empty() || ofMatchMode(*mode, listed, mode)) return true;
  *why = std::string("the device has no ") + ofStreamWord(stream) + " mode " + ofModeText(*mode) + "; it has " +
         ofModesText(listed);
  return false;
}

bool ofOpenNI1Device::start(ofxOpenNIStream stream, const ofxOpenNIMode& request, std::string* why) {
  const int i = ofStreamIndex(stream);
  std::string ignored;
  if (why == nullptr) why = &ignored;
  if (i < 0) {
    *why = "no such stream";
    return false;
  }
  std::lock_guard<std::mutex> hold(lock);
  if (nodes[i]) return true;
  const std::string name = ofxOpenNI::nodeTypeName(nodeTypeOf(stream));
  // A live stream comes from the device that was opened, never from another one the runtime also
  // finds: the query needs the device node.
  XnNodeQuery* query = nullptr;
  if (device && xnNodeQueryAllocate(&query) == XN_STATUS_OK)
    xnNodeQueryAddNeededNode(query, xnGetNodeName(device.get()));
  XnNodeHandle made = nullptr;
  auto create = [&](XnNodeQuery* q) {
    if (stream == ofxOpenNIStream::Depth) return xnCreateDepthGenerator(context, &made, q, nullptr);
    if (stream == ofxOpenNIStream::Image) return xnCreateImageGenerator(context, &made, q, nullptr);
    return xnCreateIRGenerator(context, &made, q, nullptr);
  };
  XnStatus status = create(query);
  // A module that names no device under its generators: with one device there is no other they
  // could come from.
  if (query != nullptr && status != XN_STATUS_OK && devicesFound <= 1) status = create(nullptr);
  if (query != nullptr) xnNodeQueryFree(query);
  logStatus(LOG_VERBOSE, "Creating " + name + " generator", status);
  if (status != XN_STATUS_OK) {
    // The device has no such stream (a sensor without a colour camera).
    *why = std::string("the device has no ") + ofStreamWord(stream) + " stream (" + xnGetStatusString(status) + ")";
    return false;
  }
  ofxOpenNINode held;
  held.take(made);
  xnProductionNodeRelease(made);
  ofxOpenNIMode chosen = request;
  if (!matchMode(held.get(), stream, &chosen, why)) return false;
  const char* nodeName = xnGetNodeName(held.get());
  XnMapOutputMode mode{chosen.width, chosen.height, chosen.fps};
  status = xnSetMapOutputMode(held.get(), &mode);
  logStatus(status == XN_STATUS_OK ? LOG_VERBOSE : LOG_ERROR,
            "Setting " + std::string(nodeName ? nodeName : "") + " resolution: " + std::to_string(chosen.width) +
                " x " + std::to_string(chosen.height) + " at " + std::to_string(chosen.fps) + "fps",
            status);
  if (status != XN_STATUS_OK) {
    *why = std::string("OpenNI refused the mode: ") + xnGetStatusString(status);
    return false;
  }
  // The picture conversion shows RGB24: ask for it where the node lets us choose.
  if (stream == ofxOpenNIStream::Image && xnGetPixelFormat(held.get()) != XN_PIXEL_FORMAT_RGB24 &&
      xnIsPixelFormatSupported(held.get(), XN_PIXEL_FORMAT_RGB24)) {
    logStatus(LOG_VERBOSE, "Setting " + name + " pixel format RGB24",
              xnSetPixelFormat(held.get(), XN_PIXEL_FORMAT_RGB24));
  }
  status = xnStartGenerating(held.get());
  logStatus(LOG_VERBOSE, "Starting " + name + " generator", status);
  if (status != XN_STATUS_OK) {
    *why = std::string("OpenNI refused to start it: ") + xnGetStatusString(status);
    return false;
  }
  nodes[i] = held;
  watch(i);
  syncFrames();
  return true;
}

void ofOpenNI1Device::stop(ofxOpenNIStream stream) {
  const int i = ofStreamIndex(stream);
  if (i < 0) return;
  std::lock_guard<std::mutex> hold(lock);
  if (!nodes[i]) return;
  unsyncFrames();
  unwatch(i);
  logStatus(LOG_VERBOSE, "Stopping " + ofxOpenNI::nodeTypeName(nodeTypeOf(stream)) + " generator",
            xnStopGenerating(nodes[i].get()));
  nodes[i].reset();
}

bool ofOpenNI1Device::isOn(ofxOpenNIStream stream) const { return node(stream) != nullptr; }

ofxOpenNIMode ofOpenNI1Device::mode(ofxOpenNIStream stream) const {
  const XnNodeHandle on = node(stream);
  XnMapOutputMode mode{};
  if (on == nullptr || xnGetMapOutputMode(on, &mode) != XN_STATUS_OK) return {0, 0, 0};
  return {mode.nXRes, mode.nYRes, mode.nFPS};
}

void ofOpenNI1Device::syncFrames() {
  // Depth and the picture from one moment: where the device can, it delivers them together.
  XnNodeHandle depth = nodes[0].get();
  XnNodeHandle picture = nodes[1] ? nodes[1].get() : nodes[2].get();
  if (depth == nullptr || picture == nullptr || !xnIsCapabilitySupported(depth, XN_CAPABILITY_FRAME_SYNC) ||
      xnIsFrameSyncedWith(depth, picture) || !xnCanFrameSyncWith(depth, picture)) {
    return;
  }
  logStatus(LOG_VERBOSE, "Frame sync depth with " + std::string(picture == nodes[1].get() ? "image " : "infra "),
            xnFrameSyncWith(depth, picture));
}

void ofOpenNI1Device::unsyncFrames() {
  XnNodeHandle depth = nodes[0].get();
  if (depth == nullptr || !xnIsCapabilitySupported(depth, XN_CAPABILITY_FRAME_SYNC)) return;
  for (int i : {1, 2}) {
    if (nodes[i] && xnIsFrameSyncedWith(depth, nodes[i].get())) xnStopFrameSyncWith(depth, nodes[i].get());
  }
}

void XN_CALLBACK_TYPE ofOpenNI1Device::onNewData(XnNodeHandle /*node*/, void* cookie) {
  auto* self = static_cast<ofOpenNI1Device*>(cookie);
  {
    std::lock_guard<std::mutex> hold(self->wakeMutex);
    self->woken = true;
  }
  self->wake.notify_all();
}

void ofOpenNI1Device::watch(int index) {
  if (watches[index] != nullptr || !nodes[index]) return;
  XnCallbackHandle callback = nullptr;
  if (xnRegisterToNewDataAvailable(nodes[index].get(), &ofOpenNI1Device::onNewData, this, &callback) == XN_STATUS_OK) {
    watches[index] = callback;
  }
}

void ofOpenNI1Device::unwatch(int index) {
  if (watches[index] == nullptr) return;
  if (nodes[index]) xnUnregisterFromNewDataAvailable(nodes[index].get(), watches[index]);
  watches[index] = nullptr;
}

bool ofOpenNI1Device::setMirror(bool mirror, std::string* why) {
  std::lock_guard<std::mutex> hold(lock);
  static const char* const kNames[3] = {"depth", "image", "infra"};
  bool anyMissing = false;
  for (int i = 0; i < 3; ++i) {
    if (nodes[i] && !xnIsCapabilitySupported(nodes[i].get(), XN_CAPABILITY_MIRROR)) {
      ofLogVerbose(logName) << "Mirror " << kNames[i] << " capability not supported";
      anyMissing = true;
    }
  }
  if (anyMissing) {
    *why = "Either there are no generators or none of them support mirroring";
    return false;
  }
  bool was[3] = {false, false, false};
  for (int i = 0; i < 3; ++i) was[i] = nodes[i] && xnIsMirrored(nodes[i].get());
  for (int i = 0; i < 3; ++i) {
    if (!nodes[i] || static_cast<bool>(xnIsMirrored(nodes[i].get())) == mirror) continue;
    const XnStatus status = xnSetMirror(nodes[i].get(), mirror);
    logStatus(status == XN_STATUS_OK ? LOG_VERBOSE : LOG_ERROR,
              std::string("Set mirror ") + kNames[i] + " " + (mirror ? "ON" : "OFF"), status);
    if (status != XN_STATUS_OK) {
      // The nodes already changed go back, so that all of them agree.
      for (int j = 0; j < 3; ++j) {
        if (nodes[j] && static_cast<bool>(xnIsMirrored(nodes[j].get())) != was[j]) xnSetMirror(nodes[j].get(), was[j]);
      }
      *why = xnGetStatusString(status);
      return false;
    }
  }
  return true;
}

bool ofOpenNI1Device::setRegistration(bool registered, std::string* why) {
  std::lock_guard<std::mutex> hold(lock);
  XnNodeHandle depth = nodes[0].get();
  XnNodeHandle image = nodes[1].get();
  if (depth == nullptr) {
    *why = "there is no depth generator";
    return false;
  }
  const bool capable = xnIsCapabilitySupported(depth, XN_CAPABILITY_ALTERNATIVE_VIEW_POINT);
  if (!registered) {
    // Already on its own viewpoint.
    if (!capable || image == nullptr || !xnIsViewPointAs(depth, image)) return true;
    const XnStatus status = xnResetViewPoint(depth);
    if (status != XN_STATUS_OK) {
      *why = xnGetStatusString(status);
      return false;
    }
    logStatus(LOG_VERBOSE, "Reset depth viewpoint", status);
    return true;
  }
  if (image == nullptr) {
    *why = "there is no image generator";
    return false;
  }
  if (!capable || !xnIsViewPointSupported(depth, image)) {
    *why = "the depth generator cannot take the image generator's viewpoint";
    return false;
  }
  if (xnIsViewPointAs(depth, image)) return true;
  const XnStatus status = xnSetViewPoint(depth, image);
  if (status != XN_STATUS_OK) {
    *why = xnGetStatusString(status);
    return false;
  }
  logStatus(LOG_VERBOSE, "Register depth to image", status);
  return true;
}

bool ofOpenNI1Device::isRegistered() const {
  std::lock_guard<std::mutex> hold(lock);
  XnNodeHandle depth = nodes[0].get();
  XnNodeHandle image = nodes[1].get();
  return depth != nullptr && image != nullptr && xnIsCapabilitySupported(depth, XN_CAPABILITY_ALTERNATIVE_VIEW_POINT) &&
         xnIsViewPointAs(depth, image);
}

bool ofOpenNI1Device::readFrames(int timeoutMs, const std::function<void(const ofLiveFrames&)>& take) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(lock);
      if (!nodes[0] && !nodes[1] && !nodes[2]) return false;
      if (readNow(take)) return true;
    }
    // Until a node tells of a new frame (or the time is up), then a look again.
    std::unique_lock<std::mutex> hold(wakeMutex);
    if (!wake.wait_until(hold, until, [this] { return woken; })) return false;
    woken = false;
  }
}

bool ofOpenNI1Device::readNow(const std::function<void(const ofLiveFrames&)>& take) {
  XnNodeHandle on[3];
  int count = 0;
  for (const ofxOpenNINode& n : nodes) {
    if (n) on[count++] = n.get();
  }
  // Frames of one moment lie within half a frame period of each other (timestamps in us).
  XnUInt32 fastest = 0;
  for (int i = 0; i < count; ++i) {
    XnMapOutputMode mode{};
    if (xnGetMapOutputMode(on[i], &mode) == XN_STATUS_OK) fastest = std::max(fastest, mode.nFPS);
  }
  const XnUInt64 tolerance = 500000u / (fastest == 0 ? 30u : std::min<XnUInt32>(fastest, 1000u));
  bool all = true;
  XnUInt64 newest = 0, oldest = ~XnUInt64(0);
  for (int i = 0; i < count; ++i) {
    XnUInt64 stamp = 0;
    const bool waiting = xnIsNewDataAvailable(on[i], &stamp);
    all = all && waiting;
    if (waiting) {
      newest = std::max(newest, stamp);
      oldest = std::min(oldest, stamp);
    }
  }
  // The device keeps only its newest frame per node: when not every node has a frame of the same
  // moment waiting, the next look decides.
  if (!all || newest - oldest > tolerance) return false;
  // Every node has a frame of the same moment waiting: take them together (no wait: the data is
  // there). The nodes may be frame-synced, and OpenNI then takes the frames of one moment only all
  // at once: one node's update on its own would leave the others waiting for the next moment.
  if (xnWaitOneUpdateAll(context, on[0]) != XN_STATUS_OK) return false;
  if (sink) sink->onFrames(nodes[0].get(), nodes[1].get(), nodes[2].get());
  ofLiveFrames frames;
  if (nodes[0]) {
    xnGetDepthMetaData(nodes[0].get(), depthMetaData);
    frames.hasDepth = mapFrameOf(depthMetaData->pMap, depthMetaData->pData, frames.depth);
  }
  if (nodes[1]) {
    xnGetImageMetaData(nodes[1].get(), imageMetaData);
    const XnPixelFormat format = imageMetaData->pMap->PixelFormat;
    if (format != XN_PIXEL_FORMAT_RGB24 && !formatWarned.exchange(true)) {
      ofLogWarning(logName) << "colour frames in pixel format " << format
                            << " cannot be shown (only RGB24 can): the picture stays as it is";
    }
    frames.hasPicture =
        format == XN_PIXEL_FORMAT_RGB24 && mapFrameOf(imageMetaData->pMap, imageMetaData->pData, frames.picture);
    frames.pictureStream = ofxOpenNIStream::Image;
  } else if (nodes[2]) {
    xnGetIRMetaData(nodes[2].get(), infraMetaData);
    frames.hasPicture = mapFrameOf(infraMetaData->pMap, infraMetaData->pData, frames.picture);
    frames.pictureStream = ofxOpenNIStream::Infra;
  }
  take(frames);
  return true;
}

std::string ofOpenNI1Device::goneReason() const {
  std::lock_guard<std::mutex> hold(lock);
  for (const ofxOpenNINode& n : nodes) {
    if (!n) continue;
    const XnStatus state = xnGetNodeErrorState(n.get());
    if (state != XN_STATUS_OK) return xnGetStatusString(state);
  }
  return "";
}

int ofOpenNI1Device::maxDepth() const {
  const XnNodeHandle depth = node(ofxOpenNIStream::Depth);
  return depth != nullptr ? static_cast<int>(xnGetDeviceMaxDepth(depth)) : 0;
}

void ofOpenNI1Device::depthToWorld(const ofVector3* in, ofVector3* out, std::size_t count) const {
  projectiveToWorldThrough(node(ofxOpenNIStream::Depth), in, out, count, scratchIn, scratchOut);
}

std::shared_ptr<ofLiveRecording> ofOpenNI1Device::record(const std::string& file,
                                                         const ofLiveRecording::FrameHook& hook, std::string* why) {
  bool on[3];
  uint32_t rates[3];
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!nodes[0] && !nodes[1] && !nodes[2]) {
      *why = "no stream is on";
      return nullptr;
    }
    if (sink) {
      *why = "a recording is under way";
      return nullptr;
    }
    for (int i = 0; i < 3; ++i) {
      on[i] = static_cast<bool>(nodes[i]);
      XnMapOutputMode mode{};
      rates[i] = on[i] && xnGetMapOutputMode(nodes[i].get(), &mode) == XN_STATUS_OK ? mode.nFPS : 0;
    }
  }
  auto recorder = std::make_shared<ofxOpenNIRecorder>();
  if (!recorder->start(file, true, why)) return nullptr;
  auto made = std::make_shared<Recording>(recorder, on, rates, hook);
  // The recording may outlive the device: the device tells the link when it goes, and finish()
  // detaches the recording from a device that is still there.
  const ofxOpenNIFrameSink* me = made.get();
  std::shared_ptr<Link> to = link;
  made->detach = [to, me] {
    std::lock_guard<std::mutex> hold(to->mutex);
    if (to->device == nullptr) return;
    std::lock_guard<std::mutex> own(to->device->lock);
    if (to->device->sink.get() == me) to->device->sink.reset();
  };
  setFrameSink(made);
  return made;
}
