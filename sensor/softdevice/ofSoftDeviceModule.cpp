// The software depth sensor as an OpenNI module: device nodes, and depth, image and infrared
// generators fed by one device clock (a thread) per device and context, with the plug state of
// every device kept process-wide (see ofSoftDevice.h for what it presents).
#include <XnModuleCppRegistratration.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ofSoftDevice.h"
#include "ofSoftDeviceCore.h"
#include "ofSyntheticScene.h"
#include "ofThread.h"

namespace {

namespace scene = ofSyntheticScene;
using Clock = std::chrono::steady_clock;

// Listeners of one kind of state change, raised from any thread. A listener is never called after
// its removal returns.
class Handlers {
 public:
  // Frees the entries whose owners never unregistered. It takes no lock, so no thread may still be
  // raising this list; for the node classes detach sees to that before their members go.
  ~Handlers() {
    for (Entry* e : entries) delete e;
  }
  // The handle given out is the address of the entry itself. Entries are allocated one by one so
  // that this address stays the same when the vector grows or another entry is erased.
  XnStatus add(XnModuleStateChangedHandler handler, void* cookie, XnCallbackHandle& out) {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    entries.push_back(new Entry{handler, cookie});
    out = entries.back();
    return XN_STATUS_OK;
  }
  // The handle is looked up by address before it is dereferenced, so one that is unknown or
  // already removed is ignored. From another thread this call waits while raise is running
  // handlers, because raise keeps the mutex throughout.
  void remove(XnCallbackHandle handle) {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    auto it = std::find(entries.begin(), entries.end(), static_cast<Entry*>(handle));
    if (it == entries.end()) return;
    delete *it;
    entries.erase(it);
  }
  // The mutex is recursive because a handler may add or remove listeners from inside its own call.
  // Such a call alters entries, so the loop walks a copy and checks that each entry is still
  // listed before using it: if the first handler removes the second, the second is already deleted
  // and must be skipped. A handler added during the loop waits for the next raise.
  void raise() {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    const std::vector<Entry*> now = entries;
    for (Entry* e : now) {
      if (std::find(entries.begin(), entries.end(), e) != entries.end()) e->handler(e->cookie);
    }
  }

 private:
  struct Entry {
    XnModuleStateChangedHandler handler;
    void* cookie;
  };
  std::recursive_mutex mutex;
  std::vector<Entry*> entries;
};

// On entry size is the room in the buffer, on success the bytes written with the closing zero. A
// text of 5 characters needs 6 bytes: with size 5 nothing is written, size stays 5 and the
// overflow status is returned.
XnStatus copyText(const std::string& text, XnChar* buffer, XnUInt32& size) {
  const XnUInt32 needed = static_cast<XnUInt32>(text.size()) + 1;
  if (size < needed) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
  std::memcpy(buffer, text.c_str(), needed);
  size = needed;
  return XN_STATUS_OK;
}

// Type, vendor and name must all match. The two texts are the ones GetDescription writes into each
// exported node, so the two places have to stay in step.
bool isOurs(xn::ProductionNode& node, XnProductionNodeType type) {
  const XnProductionNodeDescription& d = node.GetInfo().GetDescription();
  return d.Type == type && std::strcmp(d.strVendor, ofSoftDevice::kVendor) == 0 &&
         std::strcmp(d.strName, ofSoftDevice::kDeviceName) == 0;
}

using ofSoftDevice::deviceCount;
using ofSoftDevice::noImage;
using Device = ofSoftDevice::DeviceClock;
using ofSoftDevice::Bus;

// Reads an atomic flag, so it can be asked from any thread without a lock. A clock that has died
// does not revive, hence a node that reports "not connected" does so until it is destroyed.
XnStatus errorStateOf(const Device& d) {
  return d.isDead() ? XnStatus(XN_STATUS_DEVICE_NOT_CONNECTED) : XnStatus(XN_STATUS_OK);
}

// The creation info of device `index`'s nodes, and back.
std::string creationOf(int index) { return "softdevice/" + ofSoftDevice::serialOf(index); }
// Inverts creationOf by building the string of each possible device and comparing. A null pointer
// or a string of another form gives -1, which callers must test before using the result as an
// index.
int indexOf(const XnChar* creation) {
  for (int i = 0; i < ofSoftDevice::kMaxDevices; ++i) {
    if (creation != nullptr && creationOf(i) == creation) return i;
  }
  return -1;
}

// What every map generator of the device shares: mode, mirror, cropping, the frame buffers and the
// new-data notification. The device thread draws into the spare buffer and publishes it as the
// pending frame; UpdateData makes the pending frame current.
class MapCore : public ofSoftDevice::ClockSink, public ofSoftDevice::ClockWatcher {
 public:
  enum Kind { kDepth, kImage, kInfra };
  // Registers with the clock in the body, when all members exist, because deviceGone may arrive
  // from the clock's thread from then on. Only watching begins here; frames come after
  // StartGenerating.
  MapCore(std::shared_ptr<Device> d, Kind k) : device(std::move(d)), kind(k) {
    mode = {XnUInt32(scene::kWidth), XnUInt32(scene::kHeight), XnUInt32(scene::kFps)};
    device->watch(this);
  }
  ~MapCore() override { detach(); }
  // The clock calls the node no more (and is done with any call it was making): before any part
  // of the node goes.
  void detach() {
    // Call this without holding mutex: the clock's thread takes it in isDue, produce and announce,
    // so waiting here for such a call to end would deadlock. A node that goes through Destroy is
    // stopped and unwatched again by the destructors, so both calls must accept an object that is
    // no longer registered.
    device->stop(this);
    device->unwatch(this);
  }
  Kind getKind() const { return kind; }
  ofSoftDevice::StreamKind streamKind() const override {
    return kind == kDepth   ? ofSoftDevice::StreamKind::kDepth
           : kind == kImage ? ofSoftDevice::StreamKind::kImage
                            : ofSoftDevice::StreamKind::kInfra;
  }
  // Whether the generator delivers on tick k of the 60 Hz clock.
  bool isDue(uint64_t k) override {
    // The rate is read under the mutex because SetMapOutputMode may change it from an application
    // thread. A new rate counts from the next tick that asks.
    std::lock_guard<std::mutex> hold(mutex);
    return ofSoftDevice::dueAt(k, int(mode.nFPS));
  }

  // Device thread: draws the frame of this tick and makes it pending.
  void produce(uint64_t /*k*/, int sceneFrame, uint64_t timestamp) override {
    // Works on a copy of the settings so that the drawing, the slow part, runs without the mutex
    // and the getters and setters do not wait for it. Drawing into spare unlocked is sound because
    // only the clock's thread uses that buffer.
    Settings s;
    {
      std::lock_guard<std::mutex> hold(mutex);
      s = settings;
      s.mode = mode;
    }
    draw(s, sceneFrame, spare);
    std::lock_guard<std::mutex> hold(mutex);
    // The look may have changed while the frame was drawn. If the copy has version 4 and SetMirror
    // has since made it 5, the frame is dropped, no frame number is used up and spare is simply
    // drawn over on the next due tick.
    if (s.version != settings.version || s.mode.nXRes != mode.nXRes || s.mode.nFPS != mode.nFPS) return;
    // The newest frame wins: a pending frame nobody fetched goes back to spare and is lost. Its
    // number is lost with it, so if frame 7 was never fetched the reader sees 6 and then 8.
    std::swap(spare, pending);
    pendingValid = true;
    pendingTimestamp = timestamp;
    pendingFrameId = ++frames;
  }
  // The flag is read under the mutex but the handlers run outside it, since a handler may well
  // call IsNewDataAvailable or UpdateData, which lock the same non-recursive mutex. Nothing is
  // raised if the frame was dropped, or fetched between produce and this call.
  void announce() override {
    bool any;
    {
      std::lock_guard<std::mutex> hold(mutex);
      any = pendingValid;
    }
    if (any) newData.raise();
  }
  // Handlers learn only that the state changed; they get the new state by asking GetErrorState,
  // which looks at the clock.
  void deviceGone() override { errorChange.raise(); }

 protected:
  struct Settings {
    // Filled only in the copy that produce makes. The mode in force is the member of MapCore with
    // the same name, so do not read this one from the live settings.
    XnMapOutputMode mode{};
    bool mirror = false;
    bool registered = false;
    XnCropping crop{};
    XnPixelFormat format = XN_PIXEL_FORMAT_RGB24;  // pictures
    // Raised by one on each change of what frames look like; produce compares it to find out
    // whether its copy is out of date.
    uint64_t version = 0;
  };
  // Runs without the mutex, so it may use only the settings passed in and the members that never
  // change, device and kind. It must not read the live settings or mode.
  void draw(const Settings& s, int frame, std::vector<uint8_t>& out) const {
    ofSoftDevice::FrameSettings f;
    f.width = int(s.mode.nXRes);
    f.height = int(s.mode.nYRes);
    f.fps = int(s.mode.nFPS);
    f.mirror = s.mirror;
    f.registered = s.registered;
    f.cropped = s.crop.bEnabled;
    f.cropX = s.crop.nXOffset;
    f.cropY = s.crop.nYOffset;
    f.cropWidth = s.crop.nXSize;
    f.cropHeight = s.crop.nYSize;
    // Whatever is not YUV422 or 8-bit grey is drawn as RGB24. SetPixelFormat admits just these
    // three, and depth and infrared keep the default.
    f.format = s.format == XN_PIXEL_FORMAT_YUV422            ? ofSoftDevice::PixelFormat::kYuv422
               : s.format == XN_PIXEL_FORMAT_GRAYSCALE_8_BIT ? ofSoftDevice::PixelFormat::kGray8
                                                             : ofSoftDevice::PixelFormat::kRgb24;
    ofSoftDevice::drawFrame(streamKind(), f, device->index, frame, out);
  }
  // A change of what frames look like: frames drawn before it are dropped. A change of their size
  // also withdraws the current frame (its data no longer matches the mode OpenNI reports with it).
  void changed(bool resized) {
    // The caller must hold mutex. Two frames can be out of date at this point: the new version
    // number makes produce drop the one being drawn, and clearing pendingValid withdraws the one
    // already finished.
    ++settings.version;
    pendingValid = false;
    if (resized) currentValid = false;
  }

  // Shared with the other nodes on the same clock, so the clock lives at least as long as the last
  // node that uses it.
  std::shared_ptr<Device> device;
  const Kind kind;
  mutable std::mutex mutex;  // guards everything below
  Settings settings;
  XnMapOutputMode mode{};
  // The three buffers rotate by swapping and pixels are never copied: produce draws in spare and
  // swaps it with pending, UpdateData swaps pending with current. The valid flags say whether
  // pending and current hold a usable frame, as the vectors keep their old bytes.
  std::vector<uint8_t> spare, pending, current;
  bool pendingValid = false;
  bool currentValid = false;
  XnUInt64 pendingTimestamp = 0, currentTimestamp = 0;
  // frames counts the frames published since the node was made and is not reset by stopping, so
  // the first frame has number 1 and numbers do not repeat after a restart, short of wrapping
  // round at 32 bits.
  XnUInt32 pendingFrameId = 0, currentFrameId = 0, frames = 0;
  bool generating = false;
  std::string syncedWith;
  // Each list has its own lock. Raise them with mutex released, because handlers may call getters
  // of this node that take it.
  Handlers newData, generationChange, modeChange, mirrorChange, cropChange, syncChange, errorChange;
};

// The OpenNI face of a map generator: Base is the module interface of its node type.
template <class Base>
class SoftMap : public Base,
                public MapCore,
                public xn::ModuleMirrorInterface,
                public xn::ModuleCroppingInterface,
                public xn::ModuleFrameSyncInterface,
                public xn::ModuleErrorStateInterface {
 public:
  SoftMap(std::shared_ptr<Device> d, Kind k) : MapCore(std::move(d), k) {}
  // The device thread lets go of it before any part of it goes.
  ~SoftMap() override { device->stop(this); }

  // A capability takes two steps: its name here and the matching interface getter below. Derived
  // classes add theirs by asking this version first, as SoftDepth does.
  XnBool IsCapabilitySupported(const XnChar* name) override {
    return std::strcmp(name, XN_CAPABILITY_MIRROR) == 0 || std::strcmp(name, XN_CAPABILITY_CROPPING) == 0 ||
           std::strcmp(name, XN_CAPABILITY_FRAME_SYNC) == 0 || std::strcmp(name, XN_CAPABILITY_ERROR_STATE) == 0;
  }
  xn::ModuleMirrorInterface* GetMirrorInterface() override { return this; }
  xn::ModuleCroppingInterface* GetCroppingInterface() override { return this; }
  xn::ModuleFrameSyncInterface* GetFrameSyncInterface() override { return this; }
  xn::ModuleErrorStateInterface* GetErrorStateInterface() override { return this; }

  // Generation
  XnStatus StartGenerating() override {
    {
      std::lock_guard<std::mutex> hold(mutex);
      // Starting a running generator succeeds without touching the clock or telling the listeners
      // again.
      if (generating) return XN_STATUS_OK;
    }
    // The clock is asked before generating is set, so a refusal leaves the node stopped and raises
    // nothing. The mutex is free during the call, as the clock's thread takes it in the stream
    // calls. Busy arises when colour is asked for while infrared runs on the device, or the
    // reverse.
    switch (device->start(this)) {
      case ofSoftDevice::DeviceClock::Start::kOk: break;
      case ofSoftDevice::DeviceClock::Start::kDead: return XN_STATUS_DEVICE_NOT_CONNECTED;
      case ofSoftDevice::DeviceClock::Start::kBusy: return XN_STATUS_INVALID_OPERATION;
    }
    {
      std::lock_guard<std::mutex> hold(mutex);
      generating = true;
    }
    generationChange.raise();
    return XN_STATUS_OK;
  }
  XnBool IsGenerating() override {
    std::lock_guard<std::mutex> hold(mutex);
    return generating;
  }
  void StopGenerating() override {
    // Done before the mutex is taken, for the reason given in detach. Once it returns no new frame
    // can arrive, so clearing pendingValid below is final until the next start.
    device->stop(this);
    {
      std::lock_guard<std::mutex> hold(mutex);
      // A second stop raises nothing. In a real stop just the pending frame is discarded; the
      // current one stays readable.
      if (!generating) return;
      generating = false;
      pendingValid = false;
    }
    generationChange.raise();
  }
  XnStatus RegisterToGenerationRunningChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override {
    return generationChange.add(h, c, out);
  }
  void UnregisterFromGenerationRunningChange(XnCallbackHandle h) override { generationChange.remove(h); }
  XnStatus RegisterToNewDataAvailable(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override {
    return newData.add(h, c, out);
  }
  void UnregisterFromNewDataAvailable(XnCallbackHandle h) override { newData.remove(h); }
  XnBool IsNewDataAvailable(XnUInt64& timestamp) override {
    std::lock_guard<std::mutex> hold(mutex);
    // The caller's timestamp is left as it was when no frame is waiting.
    if (pendingValid) timestamp = pendingTimestamp;
    return pendingValid;
  }
  XnStatus UpdateData() override {
    std::lock_guard<std::mutex> hold(mutex);
    // With nothing new this is a success and the current frame, its timestamp and its number stay,
    // so a reader tells a new frame by its number and not by the status.
    if (!pendingValid) return XN_STATUS_OK;
    // The old current buffer goes back into the rotation here and will be drawn over by the
    // clock's thread. Pointers from currentData are therefore good only until the next UpdateData
    // that finds a pending frame.
    std::swap(pending, current);
    pendingValid = false;
    currentValid = true;
    currentTimestamp = pendingTimestamp;
    currentFrameId = pendingFrameId;
    return XN_STATUS_OK;
  }
  XnUInt32 GetDataSize() override {
    std::lock_guard<std::mutex> hold(mutex);
    // A 640x480 depth frame at 16 bits gives 614400. After a change of size it is 0 until
    // UpdateData brings a frame of the new size, although the buffer still holds the old bytes.
    return currentValid ? XnUInt32(current.size()) : 0;
  }
  XnUInt64 GetTimestamp() override {
    std::lock_guard<std::mutex> hold(mutex);
    return currentTimestamp;
  }
  XnUInt32 GetFrameID() override {
    std::lock_guard<std::mutex> hold(mutex);
    return currentFrameId;
  }
  const uint8_t* currentData() {
    // The lock covers the reading of the pointer, not the use of the pixels afterwards. Publishing
    // a new frame does not disturb them, since produce swaps only spare and pending.
    std::lock_guard<std::mutex> hold(mutex);
    return current.data();
  }

  // Output modes
  XnUInt32 GetSupportedMapOutputModesCount() override { return XnUInt32(supportedModes().size()); }
  XnStatus GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) override {
    const auto& all = supportedModes();
    // On entry count is the room in the array, on success the number of modes written. The image
    // generator has five modes, so room for four is refused whole and not filled in part.
    if (count < all.size()) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
    std::copy(all.begin(), all.end(), modes);
    count = XnUInt32(all.size());
    return XN_STATUS_OK;
  }
  XnStatus SetMapOutputMode(const XnMapOutputMode& m) override {
    const auto& all = supportedModes();
    // Width, height and rate must match one listed mode together: 1280x1024 at 30 is accepted for
    // pictures but refused for depth.
    if (std::none_of(all.begin(), all.end(), [&](const XnMapOutputMode& s) {
          return s.nXRes == m.nXRes && s.nYRes == m.nYRes && s.nFPS == m.nFPS;
        })) {
      return XN_STATUS_BAD_PARAM;
    }
    {
      std::lock_guard<std::mutex> hold(mutex);
      if (mode.nXRes == m.nXRes && mode.nYRes == m.nYRes && mode.nFPS == m.nFPS) return XN_STATUS_OK;
      // Comparing widths is enough because in the mode lists each width goes with one height. From
      // 640x480 at 30 to 640x480 at 60 the cropping and the current frame survive; going to
      // 320x240 switches the cropping off and withdraws the frame.
      const bool resized = mode.nXRes != m.nXRes;
      mode = m;
      if (resized) settings.crop.bEnabled = FALSE;  // a window of the old size means nothing in the new one
      changed(resized);
    }
    modeChange.raise();
    return XN_STATUS_OK;
  }
  XnStatus GetMapOutputMode(XnMapOutputMode& m) override {
    std::lock_guard<std::mutex> hold(mutex);
    m = mode;
    return XN_STATUS_OK;
  }
  XnStatus RegisterToMapOutputModeChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override {
    return modeChange.add(h, c, out);
  }
  void UnregisterFromMapOutputModeChange(XnCallbackHandle h) override { modeChange.remove(h); }

  // Mirror
  XnStatus SetMirror(XnBool on) override {
    {
      std::lock_guard<std::mutex> hold(mutex);
      if (settings.mirror == bool(on)) return XN_STATUS_OK;
      settings.mirror = on;
      // A mirrored frame has the same size, so the current one stays readable, in its old
      // orientation, until the next UpdateData.
      changed(false);
    }
    mirrorChange.raise();
    return XN_STATUS_OK;
  }
  XnBool IsMirrored() override {
    std::lock_guard<std::mutex> hold(mutex);
    return settings.mirror;
  }
  XnStatus RegisterToMirrorChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override {
    return mirrorChange.add(h, c, out);
  }
  void UnregisterFromMirrorChange(XnCallbackHandle h) override { mirrorChange.remove(h); }

  // Cropping
  XnStatus SetCropping(const XnCropping& crop) override {
    {
      std::lock_guard<std::mutex> hold(mutex);
      // The window must have an area and lie inside the current mode. At a width of 640, offset
      // 400 with size 240 ends at 640 and is accepted; offset 401 ends at 641 and is refused. With
      // bEnabled off the numbers are not checked, merely stored.
      if (crop.bEnabled && (crop.nXSize == 0 || crop.nYSize == 0 || crop.nXOffset + crop.nXSize > mode.nXRes ||
                            crop.nYOffset + crop.nYSize > mode.nYRes)) {
        return XN_STATUS_BAD_PARAM;
      }
      settings.crop = crop;
      // Counts as a change of size even for a window equal to the last one: there is no early
      // return for equal values here, so each accepted call withdraws the current frame and tells
      // the listeners.
      changed(true);
    }
    cropChange.raise();
    return XN_STATUS_OK;
  }
  XnStatus GetCropping(XnCropping& crop) override {
    std::lock_guard<std::mutex> hold(mutex);
    crop = settings.crop;
    return XN_STATUS_OK;
  }
  XnStatus RegisterToCroppingChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override {
    return cropChange.add(h, c, out);
  }
  void UnregisterFromCroppingChange(XnCallbackHandle h) override { cropChange.remove(h); }

  // Frame sync: every generator of the device delivers on the same clock, so depth and a picture
  // stream are always of the same moment; the state is kept for OpenNI.
  XnBool CanFrameSyncWith(xn::ProductionNode& other) override {
    return (getKind() == kDepth) != (isOurs(other, XN_NODE_TYPE_DEPTH));
  }
  XnStatus FrameSyncWith(xn::ProductionNode& other) override {
    if (!CanFrameSyncWith(other)) return XN_STATUS_BAD_PARAM;
    {
      std::lock_guard<std::mutex> hold(mutex);
      // One partner is remembered, by its name; syncing with a second node replaces the first.
      // Drawing and timing do not depend on it.
      syncedWith = other.GetName();
    }
    syncChange.raise();
    return XN_STATUS_OK;
  }
  XnStatus StopFrameSyncWith(xn::ProductionNode& other) override {
    {
      std::lock_guard<std::mutex> hold(mutex);
      // Stopping with a node that is not the partner succeeds and changes nothing, so no listener
      // is told.
      if (syncedWith != other.GetName()) return XN_STATUS_OK;
      syncedWith.clear();
    }
    syncChange.raise();
    return XN_STATUS_OK;
  }
  XnBool IsFrameSyncedWith(xn::ProductionNode& other) override {
    std::lock_guard<std::mutex> hold(mutex);
    return !syncedWith.empty() && syncedWith == other.GetName();
  }
  XnStatus RegisterToFrameSyncChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override {
    return syncChange.add(h, c, out);
  }
  void UnregisterFromFrameSyncChange(XnCallbackHandle h) override { syncChange.remove(h); }

  // Error state: the device's.
  XnStatus GetErrorState() override { return errorStateOf(*device); }
  XnStatus RegisterToErrorStateChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override {
    return errorChange.add(h, c, out);
  }
  void UnregisterFromErrorStateChange(XnCallbackHandle h) override { errorChange.remove(h); }

 private:
  // A mode added here must keep one height per width within its list, as SetMapOutputMode detects
  // a new size by the width alone.
  const std::vector<XnMapOutputMode>& supportedModes() const {
    static const std::vector<XnMapOutputMode> depthModes = {
        {640, 480, 30}, {320, 240, 30}, {320, 240, 60}, {640, 480, 60}};
    static const std::vector<XnMapOutputMode> imageModes = {
        {640, 480, 30}, {320, 240, 30}, {320, 240, 60}, {1280, 1024, 15}, {1280, 1024, 30}};
    static const std::vector<XnMapOutputMode> infraModes = {{640, 480, 30}, {320, 240, 30}};
    return getKind() == kDepth ? depthModes : getKind() == kImage ? imageModes : infraModes;
  }
};

class SoftDepth : public SoftMap<xn::ModuleDepthGenerator>, public xn::ModuleAlternativeViewPointInterface {
 public:
  explicit SoftDepth(std::shared_ptr<Device> d) : SoftMap(std::move(d), kDepth) {}

  XnBool IsCapabilitySupported(const XnChar* name) override {
    return SoftMap::IsCapabilitySupported(name) || std::strcmp(name, XN_CAPABILITY_ALTERNATIVE_VIEW_POINT) == 0;
  }
  xn::ModuleAlternativeViewPointInterface* GetAlternativeViewPointInterface() override { return this; }

  // The bytes of the current frame are read as 16-bit samples, the size drawFrame uses for depth.
  // OpenNI's signature wants a non-const pointer, hence the cast.
  XnDepthPixel* GetDepthMap() override { return reinterpret_cast<XnDepthPixel*>(const_cast<uint8_t*>(currentData())); }
  XnDepthPixel GetDeviceMaxDepth() override { return scene::kMaxDepth; }
  void GetFieldOfView(XnFieldOfView& fov) override {
    fov.fHFOV = scene::kHorizontalFov;
    fov.fVFOV = scene::kVerticalFov;
  }
  XnStatus RegisterToFieldOfViewChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override {
    // The field of view is the same in every mode, so these handlers are registered but never
    // raised.
    return fovChange.add(h, c, out);
  }
  void UnregisterFromFieldOfViewChange(XnCallbackHandle h) override { fovChange.remove(h); }

  // What OpenNI 1 programs read to project depth themselves.
  XnStatus GetIntProperty(const XnChar* name, XnUInt64& value) const override {
    // Properties are split by type: whole numbers are answered here, fractional ones in
    // GetRealProperty, and asking the wrong one gives "no such property". On that status value is
    // left untouched.
    if (std::strcmp(name, "ZPD") == 0) {
      value = ofSoftDevice::kZeroPlaneDistance;
    } else if (std::strcmp(name, "ShadowValue") == 0 || std::strcmp(name, "NoSampleValue") == 0) {
      value = 0;
    } else if (std::strcmp(name, "MaxShift") == 0) {
      value = ofSoftDevice::kMaxShift;
    } else {
      return XN_STATUS_NO_SUCH_PROPERTY;
    }
    return XN_STATUS_OK;
  }
  XnStatus GetRealProperty(const XnChar* name, XnDouble& value) const override {
    if (std::strcmp(name, "ZPPS") == 0) {
      value = ofSoftDevice::kZeroPlanePixelSize;
    } else if (std::strcmp(name, "LDDIS") == 0) {
      value = ofSoftDevice::kEmitterDistance;
    } else {
      return XN_STATUS_NO_SUCH_PROPERTY;
    }
    return XN_STATUS_OK;
  }

  // Registration onto the colour camera.
  XnBool IsViewPointSupported(xn::ProductionNode& other) override { return isOurs(other, XN_NODE_TYPE_IMAGE); }
  XnStatus SetViewPoint(xn::ProductionNode& other) override {
    // The colour camera is the single other viewpoint offered, so the state is one flag,
    // registered, rather than a reference to the node passed in.
    if (!IsViewPointSupported(other)) return XN_STATUS_BAD_PARAM;
    return setRegistered(true);
  }
  XnBool IsViewPointAs(xn::ProductionNode& other) override {
    std::lock_guard<std::mutex> hold(mutex);
    return settings.registered && isOurs(other, XN_NODE_TYPE_IMAGE);
  }
  XnStatus ResetViewPoint() override { return setRegistered(false); }
  XnStatus RegisterToViewPointChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override {
    return viewPointChange.add(h, c, out);
  }
  void UnregisterFromViewPointChange(XnCallbackHandle h) override { viewPointChange.remove(h); }

 private:
  XnStatus setRegistered(bool on) {
    {
      std::lock_guard<std::mutex> hold(mutex);
      if (settings.registered == on) return XN_STATUS_OK;
      settings.registered = on;
      // Registration moves depth samples within the frame but keeps its size, so the current frame
      // stays and just the frames not yet fetched are dropped.
      changed(false);
    }
    viewPointChange.raise();
    return XN_STATUS_OK;
  }
  Handlers fovChange, viewPointChange;
};

class SoftImage : public SoftMap<xn::ModuleImageGenerator> {
 public:
  explicit SoftImage(std::shared_ptr<Device> d) : SoftMap(std::move(d), kImage) {}
  XnUInt8* GetImageMap() override { return const_cast<uint8_t*>(currentData()); }
  XnBool IsPixelFormatSupported(XnPixelFormat format) override {
    return format == XN_PIXEL_FORMAT_RGB24 || format == XN_PIXEL_FORMAT_YUV422 ||
           format == XN_PIXEL_FORMAT_GRAYSCALE_8_BIT;
  }
  XnStatus SetPixelFormat(XnPixelFormat format) override {
    if (!IsPixelFormatSupported(format)) return XN_STATUS_BAD_PARAM;
    {
      std::lock_guard<std::mutex> hold(mutex);
      if (settings.format == format) return XN_STATUS_OK;
      settings.format = format;
      // The format sets the bytes per pixel and so counts as a change of size: 640x480 takes
      // 921600 bytes in RGB24 but 307200 in 8-bit grey. The current frame is withdrawn so that it
      // is not read in the wrong format.
      changed(true);
    }
    formatChange.raise();
    return XN_STATUS_OK;
  }
  XnPixelFormat GetPixelFormat() override {
    std::lock_guard<std::mutex> hold(mutex);
    return settings.format;
  }
  XnStatus RegisterToPixelFormatChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override {
    return formatChange.add(h, c, out);
  }
  void UnregisterFromPixelFormatChange(XnCallbackHandle h) override { formatChange.remove(h); }

 private:
  Handlers formatChange;
};

class SoftInfra : public SoftMap<xn::ModuleIRGenerator> {
 public:
  explicit SoftInfra(std::shared_ptr<Device> d) : SoftMap(std::move(d), kInfra) {}
  XnIRPixel* GetIRMap() override { return reinterpret_cast<XnIRPixel*>(const_cast<uint8_t*>(currentData())); }
};

// The device's own node draws nothing. It holds the clock its generators use in the same context,
// in order to report its death, and is a watcher of it but not a stream.
class SoftDeviceNode : public xn::ModuleDevice,
                       public xn::ModuleDeviceIdentificationInterface,
                       public xn::ModuleErrorStateInterface,
                       public ofSoftDevice::ClockWatcher {
 public:
  explicit SoftDeviceNode(std::shared_ptr<Device> d) : device(std::move(d)) { device->watch(this); }
  ~SoftDeviceNode() override { detach(); }
  // Exported::Destroy calls this by name on whatever node class it is made with, so each node
  // class needs a detach; the generators inherit theirs from MapCore.
  void detach() { device->unwatch(this); }

  XnBool IsCapabilitySupported(const XnChar* name) override {
    return std::strcmp(name, XN_CAPABILITY_DEVICE_IDENTIFICATION) == 0 ||
           std::strcmp(name, XN_CAPABILITY_ERROR_STATE) == 0;
  }
  xn::ModuleDeviceIdentificationInterface* GetIdentificationInterface() override { return this; }
  xn::ModuleErrorStateInterface* GetErrorStateInterface() override { return this; }

  XnStatus GetDeviceName(XnChar* buffer, XnUInt32& size) override {
    return copyText(ofSoftDevice::kProductName, buffer, size);
  }
  XnStatus GetVendorSpecificData(XnChar* buffer, XnUInt32& size) override {
    return copyText(ofSoftDevice::kVendor, buffer, size);
  }
  XnStatus GetSerialNumber(XnChar* buffer, XnUInt32& size) override {
    return copyText(ofSoftDevice::serialOf(device->index), buffer, size);
  }

  XnStatus GetErrorState() override { return errorStateOf(*device); }
  XnStatus RegisterToErrorStateChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override {
    return errorChange.add(h, c, out);
  }
  void UnregisterFromErrorStateChange(XnCallbackHandle h) override { errorChange.remove(h); }
  void deviceGone() override { errorChange.raise(); }

 private:
  std::shared_ptr<Device> device;
  Handlers errorChange;
};

// What OpenNI enumerates and creates: the devices on the bus, and one node of each stream type on
// each (with the device's node as its needed node, as sensor modules do).
template <class Node, XnProductionNodeType kType>
class Exported : public xn::ModuleExportedProductionNode {
 public:
  void GetDescription(XnProductionNodeDescription* d) override {
    d->Type = kType;
    // strncpy writes no closing zero when the text fills the room it is given, so the last byte is
    // set by hand after each copy.
    std::strncpy(d->strVendor, ofSoftDevice::kVendor, sizeof(d->strVendor) - 1);
    d->strVendor[sizeof(d->strVendor) - 1] = '\0';
    std::strncpy(d->strName, ofSoftDevice::kDeviceName, sizeof(d->strName) - 1);
    d->strName[sizeof(d->strName) - 1] = '\0';
    d->Version = {1, 0, 0, 0};
  }
  XnStatus EnumerateProductionTrees(xn::Context& context, xn::NodeInfoList& list,
                                    xn::EnumerationErrors* /*errors*/) override {
    XnProductionNodeDescription d{};
    GetDescription(&d);
    if (kType == XN_NODE_TYPE_DEVICE) {
      for (int i = 0; i < deviceCount(); ++i) {
        // A device that is out is not listed. Its generators vanish with it, as their enumeration
        // below starts from the devices listed here.
        if (!Bus::get().plugged(i)) continue;
        const XnStatus status = list.Add(d, creationOf(i).c_str(), nullptr);
        if (status != XN_STATUS_OK) return status;
      }
      return XN_STATUS_OK;
    }
    // A device without a colour camera offers no image generator.
    if (kType == XN_NODE_TYPE_IMAGE && noImage()) return XN_STATUS_OK;
    xn::Query query;
    query.SetVendor(ofSoftDevice::kVendor);
    query.SetName(ofSoftDevice::kDeviceName);
    xn::NodeInfoList devices;
    // Generators find their devices by asking the context, which comes back to the device branch
    // above, so that each tree can name a listed device node as the one it needs.
    if (context.EnumerateProductionTrees(XN_NODE_TYPE_DEVICE, &query, devices, nullptr) != XN_STATUS_OK) {
      return XN_STATUS_OK;  // no device: no generator
    }
    for (xn::NodeInfoList::Iterator it = devices.Begin(); it != devices.End(); ++it) {
      const XnChar* creation = (*it).GetCreationInfo();
      if (indexOf(creation) < 0) continue;
      // A device node made before an unplug stays in its context, dead: nothing is made on it.
      xn::ProductionNode made;
      // GetInstance fails when the device node has not been created yet, and that device is
      // offered. Only an existing node with an error state is passed over.
      if ((*it).GetInstance(made) == XN_STATUS_OK && made.IsValid() &&
          xnGetNodeErrorState(made.GetHandle()) != XN_STATUS_OK) {
        continue;
      }
      xn::NodeInfoList needed;
      // The device goes into the needed list before the generator is added, so that the tree
      // handed to OpenNI already names it. The creation string is the device's own, which lets
      // Create find the same index for either.
      XnStatus status = needed.AddNodeFromAnotherList(it);
      if (status == XN_STATUS_OK) status = list.Add(d, creation, &needed);
      if (status != XN_STATUS_OK) return status;
    }
    return XN_STATUS_OK;
  }
  XnStatus Create(xn::Context& context, const XnChar* /*instanceName*/, const XnChar* creationInfo,
                  xn::NodeInfoList* /*neededTrees*/, const XnChar* /*configDir*/,
                  xn::ModuleProductionNode** instance) override {
    const int index = indexOf(creationInfo);
    if (index < 0) return XN_STATUS_BAD_PARAM;
    // The context is the owner, so all nodes made in it for one device share a clock and get the
    // same scene frame and timestamp on a tick, while another context has its own. The bus keeps a
    // weak reference by owner; the nodes are what keeps the clock alive. An empty result means the
    // device is out.
    std::shared_ptr<Device> clock = Bus::get().clockFor(context.GetUnderlyingObject(), index);
    if (!clock) return XN_STATUS_DEVICE_NOT_CONNECTED;
    *instance = new Node(std::move(clock));
    return XN_STATUS_OK;
  }
  // The lock is taken and let go at once: it only waits for a telling in progress. It is not kept
  // during detach, since the clock's thread needs it to tell its watchers and detach waits for
  // that thread.
  void Destroy(xn::ModuleProductionNode* instance) override {
    // OpenNI no longer lists the node; a handler that may still be asking it has ended.
    { std::lock_guard<std::mutex> untold(ofSoftDevice::goneLock()); }
    // Detaching comes before the delete because the clock's thread calls virtual methods of the
    // node, which must be whole until the last such call has ended.
    if (auto* node = dynamic_cast<Node*>(instance)) node->detach();
    delete instance;
  }
};

using SoftExportedDevice = Exported<SoftDeviceNode, XN_NODE_TYPE_DEVICE>;
using SoftExportedDepth = Exported<SoftDepth, XN_NODE_TYPE_DEPTH>;
using SoftExportedImage = Exported<SoftImage, XN_NODE_TYPE_IMAGE>;
using SoftExportedInfra = Exported<SoftInfra, XN_NODE_TYPE_IR>;

}  // namespace

// Registers the exported types with OpenNI. A further node type needs both an alias of Exported
// above and a line here.
XN_EXPORT_MODULE(xn::Module)
XN_EXPORT_DEVICE(SoftExportedDevice)
XN_EXPORT_DEPTH(SoftExportedDepth)
XN_EXPORT_IMAGE(SoftExportedImage)
XN_EXPORT_IR(SoftExportedInfra)
