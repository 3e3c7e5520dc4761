// The software depth sensor as an OpenNI module: a device node, and depth, image and infrared
// generators fed by one device thread per context (see ofSoftDevice.h for what it presents).
#include <XnModuleCppRegistratration.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
#include "ofSyntheticScene.h"
#include "ofThread.h"

namespace {

namespace scene = ofSyntheticScene;
using Clock = std::chrono::steady_clock;

// Listeners of one kind of state change, raised from any thread. A listener is never called after
// its removal returns.
class Handlers {
 public:
  // Frees the entries still registered, so an owner can go without its listeners having been
  // removed first.
  ~Handlers() {
    for (Entry* e : entries) delete e;
  }
  // The handle given out is the address of the new entry, and remove looks it up by that address.
  // A listener added from inside a raise is first called by the next raise.
  XnStatus add(XnModuleStateChangedHandler handler, void* cookie, XnCallbackHandle& out) {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    entries.push_back(new Entry{handler, cookie});
    out = entries.back();
    return XN_STATUS_OK;
  }
  // The handle is looked up before it is used, so null or an already removed handle is ignored.
  // Another thread waits here until a running raise has finished. A listener that removes itself
  // or another does not wait, because it already holds the recursive mutex.
  void remove(XnCallbackHandle handle) {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    auto it = std::find(entries.begin(), entries.end(), static_cast<Entry*>(handle));
    if (it == entries.end()) return;
    delete *it;
    entries.erase(it);
  }
  // Walks a copy of the list, because a listener may add or remove listeners while it runs. Each
  // entry is looked up again just before its call, since an earlier listener may have deleted it.
  // The mutex stays held during the calls; that is what makes remove wait.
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

// Copies text with its closing zero. On entry size is the room in the buffer, on success the bytes
// written. The 12 characters of kSerial need 13 bytes: with a size of 12 nothing is written and
// size keeps its value.
XnStatus copyText(const char* text, XnChar* buffer, XnUInt32& size) {
  const XnUInt32 needed = static_cast<XnUInt32>(std::strlen(text)) + 1;
  if (size < needed) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
  std::memcpy(buffer, text, needed);
  size = needed;
  return XN_STATUS_OK;
}

// Matches on the type, vendor and name that GetDescription of Exported fills in, so the two must
// stay in step.
bool isOurs(xn::ProductionNode& node, XnProductionNodeType type) {
  const XnProductionNodeDescription& d = node.GetInfo().GetDescription();
  return d.Type == type && std::strcmp(d.strVendor, ofSoftDevice::kVendor) == 0 &&
         std::strcmp(d.strName, ofSoftDevice::kDeviceName) == 0;
}

// A node the device tells when it stops delivering.
class ErrorWatcher {
 public:
  virtual ~ErrorWatcher() = default;
  // Called with the device mutex held, so an implementation must not call start, stop, watch or
  // unwatch of the device; errorState takes no lock and may be asked.
  virtual void deviceGone() = 0;
};

// Device only needs pointers to it here. The bodies of start, stop and tick use its members and
// therefore follow its definition.
class MapCore;

// One simulated device per OpenNI context: its clock, its thread and its generators. The clock runs
// on an ofThread: an exception out of it is logged under the thread's name, and the device is gone.
class Device : private ofThread {
 public:
  static std::shared_ptr<Device> of(XnContext* context) {
    static std::mutex registryMutex;
    // Weak pointers, so the registry does not keep a device alive: its nodes do. When the last
    // node of a context goes, the entry expires, and the next node made for that address gets a
    // fresh device.
    static std::map<XnContext*, std::weak_ptr<Device>> registry;
    std::lock_guard<std::mutex> hold(registryMutex);
    std::shared_ptr<Device> device = registry[context].lock();
    if (!device) {
      device = std::make_shared<Device>();
      registry[context] = device;
    }
    return device;
  }

  Device() {
    // Text that is not a number gives 0, which means never. A negative count has the same effect,
    // as tick tests for values above 0.
    if (const char* v = std::getenv(ofSoftDevice::kUnplugAfterEnv)) unplugAfter = std::strtoll(v, nullptr, 10);
    if (const char* v = std::getenv(ofSoftDevice::kJitterEnv)) {
      // 15 ms stays below the tick length of about 16.7 ms, so the due time of a late tick still
      // comes before the nominal time of the next one.
      jitterMs = std::clamp(std::strtod(v, nullptr), 0.0, 15.0);
    }
    if (const char* v = std::getenv(ofSoftDevice::kFirstFrameDelayEnv)) {
      firstDelay = std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(std::clamp(std::strtod(v, nullptr), 0.0, 3600.0)));
    }
    if (const char* v = std::getenv(ofSoftDevice::kThrowAfterEnv)) throwAfter = std::strtoll(v, nullptr, 10);
    // Comes last because the new thread reads the settings above without being told of later
    // changes.
    startThread(true, false);
  }

  // Runs when the last node lets go of the device. quit is set under the mutex so that the thread
  // cannot miss it between testing its condition and going to sleep. The join must come before the
  // members go, as the thread uses them until it ends.
  ~Device() override {
    {
      std::lock_guard<std::mutex> hold(mutex);
      quit = true;
    }
    wake.notify_all();
    waitForThread(true);
  }

  XnStatus start(MapCore* map);
  void stop(MapCore* map);
  XnStatus errorState() const {
    if (unplugged) return XN_STATUS_DEVICE_NOT_CONNECTED;
    return XN_STATUS_OK;
  }
  // A watcher added after the device has gone is not called for it; such a node learns of it from
  // errorState.
  void watch(ErrorWatcher* w) {
    std::lock_guard<std::mutex> hold(mutex);
    watchers.push_back(w);
  }
  // Waits for a running tick, so once this returns no deviceGone call to the watcher is under way
  // or will follow.
  void unwatch(ErrorWatcher* w) {
    std::lock_guard<std::mutex> hold(mutex);
    watchers.erase(std::remove(watchers.begin(), watchers.end(), w), watchers.end());
  }

 private:
  void threadedFunction() override;
  void threadedFunctionFailed(const std::string& what) override;
  void tick(uint64_t k, XnUInt64 timestamp);

  // Guards the flags and the two lists below. The device thread lets go of it only while it waits,
  // so a whole tick runs under it. A map's own mutex is taken inside this one, never the other way
  // round.
  std::mutex mutex;
  std::condition_variable wake;
  bool quit = false;     // under mutex
  bool changed = false;  // under mutex: the generating set changed
  // The generators that are running. The pointers do not own; a map takes itself out through stop
  // before it is destroyed.
  std::vector<MapCore*> active;
  std::vector<ErrorWatcher*> watchers;
  // Goes from false to true and never back. It is atomic so that errorState can read it without
  // the mutex, even from a listener that the device thread calls while holding it.
  std::atomic<bool> unplugged{false};
  long long unplugAfter = 0;  // scene frames; 0 = never
  long long throwAfter = 0;   // scene frames; 0 = never
  long long moments = 0;      // scene frames delivered (device thread)
  double jitterMs = 0;
  Clock::duration firstDelay{0};
};

// What every map generator of the device shares: mode, mirror, cropping, the frame buffers and the
// new-data notification. The device thread draws into the spare buffer and publishes it as the
// pending frame; UpdateData makes the pending frame current.
class MapCore : public ErrorWatcher {
 public:
  enum Kind { kDepth, kImage, kInfra };
  MapCore(std::shared_ptr<Device> d, Kind k) : device(std::move(d)), kind(k) {
    const std::size_t capacity = std::size_t(scene::kWidth) * scene::kHeight * 3;
    // Three bytes a pixel is the largest need of the three kinds. With this room reserved, the
    // resize in draw does not allocate for any supported mode or crop window, and swapping the
    // buffers keeps the room.
    for (auto* b : {&spare, &pending, &current}) b->reserve(capacity);
    mode = {XnUInt32(scene::kWidth), XnUInt32(scene::kHeight), XnUInt32(scene::kFps)};
    // From here on the device thread may call deviceGone, so this comes after the members are set
    // up.
    device->watch(this);
  }
  ~MapCore() override {
    device->stop(this);
    device->unwatch(this);
  }
  Kind getKind() const { return kind; }
  // Called by the device thread with the device mutex held, which fixes the lock order: device
  // first, then map.
  bool isSixty() {
    std::lock_guard<std::mutex> hold(mutex);
    return mode.nFPS == 60;
  }

  // Device thread: draws the frame of this tick and makes it pending.
  void produce(int sceneFrame, XnUInt64 timestamp) {
    Settings s;
    {
      // Takes a copy of the settings so that the drawing itself runs without the lock, and readers
      // can go on using the current frame meanwhile.
      std::lock_guard<std::mutex> hold(mutex);
      s = settings;
      s.mode = mode;
    }
    draw(s, sceneFrame, spare);
    std::lock_guard<std::mutex> hold(mutex);
    // The settings changed while the frame was being drawn, so it shows the old look or size and
    // is dropped. The map delivers again on its next due tick.
    if (s.version != settings.version || s.mode.nXRes != mode.nXRes || s.mode.nFPS != mode.nFPS) return;
    // A pending frame that nobody fetched is replaced here, so a slow reader gets the newest frame
    // and sees a gap in the frame ids.
    std::swap(spare, pending);
    pendingValid = true;
    pendingTimestamp = timestamp;
    // Counted only when a frame is published: a dropped drawing uses up no id, and the first
    // published frame has id 1.
    pendingFrameId = ++frames;
  }
  // The flag is read under the lock but the listeners run without it, since a listener may call
  // UpdateData, which locks the same mutex. The device mutex is still held by the calling tick, so
  // a listener must not start or stop a generator.
  void announce() {
    bool any;
    {
      std::lock_guard<std::mutex> hold(mutex);
      any = pendingValid;
    }
    if (any) newData.raise();
  }
  void deviceGone() override { errorChange.raise(); }

 protected:
  struct Settings {
    XnMapOutputMode mode{};
    bool mirror = false;
    bool registered = false;
    XnCropping crop{};
    uint64_t version = 0;
  };
  // The picture size a frame of these settings has.
  static void frameSize(const Settings& s, int& x0, int& y0, int& w, int& h) {
    x0 = y0 = 0;
    w = int(s.mode.nXRes);
    h = int(s.mode.nYRes);
    // The crop window counts in pixels of the output mode, not of the 640-column scene; draw
    // scales it afterwards.
    if (s.crop.bEnabled) {
      x0 = s.crop.nXOffset;
      y0 = s.crop.nYOffset;
      w = s.crop.nXSize;
      h = s.crop.nYSize;
    }
  }
  static int bytesPerPixel(Kind k) { return k == kImage ? 3 : 2; }

  // Fills out with the crop window alone, its rows packed without gaps, so the buffer size is the
  // data size reported later. Each output pixel is traced back to a scene pixel. At 320 columns
  // scale is 2, so output pixel (10, 5) reads scene pixel (20, 10) for infrared.
  void draw(const Settings& s, int frame, std::vector<uint8_t>& out) const {
    int x0, y0, w, h;
    frameSize(s, x0, y0, w, h);
    const int fullW = int(s.mode.nXRes);
    const int scale = scene::kWidth / fullW;
    out.resize(std::size_t(w) * h * bytesPerPixel(kind));
    auto* out16 = reinterpret_cast<uint16_t*>(out.data());
    uint8_t* out8 = out.data();
    for (int cy = 0; cy < h; ++cy) {
      const int sy = (y0 + cy) * scale;
      for (int cx = 0; cx < w; ++cx) {
        // The crop offset counts in the mirrored picture, so it is added before the flip. At 640
        // columns with offset 100, the first window column reads x = 539 when mirrored and x = 100
        // when not.
        const int x = s.mirror ? fullW - 1 - (x0 + cx) : x0 + cx;
        const std::size_t i = std::size_t(cy) * w + cx;
        if (kind == kDepth) {
          // Unregistered at 640 columns, x = 539 reads scene column 571, while x = 610 would read
          // 642, which is outside the scene and gives 0. At 320 columns x = 200 reads 400 + 32 =
          // 432.
          const int sx = ofSoftDevice::depthSourceColumn(x, fullW, s.registered);
          out16[i] = sx < 0 ? 0 : scene::depthAt(frame, sx, sy);
        } else if (kind == kInfra) {
          out16[i] = scene::infraAt(frame, x * scale, sy);
        } else {
          const scene::Rgb c = scene::colorAt(frame, x * scale, sy);
          out8[3 * i] = c.r;
          out8[3 * i + 1] = c.g;
          out8[3 * i + 2] = c.b;
        }
      }
    }
  }

  // A change of what frames look like: frames drawn before it are dropped. A change of their size
  // also withdraws the current frame (its data no longer matches the mode OpenNI reports with it).
  void changed(bool resized) {
    // The caller holds the mutex. The new version number catches a frame being drawn at this
    // moment, which clearing pendingValid alone would miss: produce compares versions before it
    // publishes.
    ++settings.version;
    pendingValid = false;
    if (resized) currentValid = false;
  }

  std::shared_ptr<Device> device;
  // Fixed at construction, so getKind and the device can read it without a lock.
  const Kind kind;
  std::mutex mutex;  // guards everything below
  Settings settings;
  XnMapOutputMode mode{};
  // The frames rotate through these three. Only the device thread touches spare, and it draws
  // there without the lock; pending and current change hands under it.
  std::vector<uint8_t> spare, pending, current;
  bool pendingValid = false;
  bool currentValid = false;
  XnUInt64 pendingTimestamp = 0, currentTimestamp = 0;
  XnUInt32 pendingFrameId = 0, currentFrameId = 0, frames = 0;
  bool generating = false;
  std::string syncedWith;
  Handlers newData, generationChange, modeChange, mirrorChange, cropChange, syncChange, errorChange;
};

// Succeeds without effect for a map that is already active, so the list holds no duplicates. The
// check for colour against infrared works in both directions, and depth runs beside either of
// them.
XnStatus Device::start(MapCore* map) {
  {
    std::lock_guard<std::mutex> hold(mutex);
    if (unplugged) return XN_STATUS_DEVICE_NOT_CONNECTED;
    if (std::find(active.begin(), active.end(), map) != active.end()) return XN_STATUS_OK;
    // One picture sensor: colour and infrared never generate together.
    for (MapCore* other : active) {
      if ((map->getKind() == MapCore::kImage && other->getKind() == MapCore::kInfra) ||
          (map->getKind() == MapCore::kInfra && other->getKind() == MapCore::kImage)) {
        return XN_STATUS_INVALID_OPERATION;
      }
    }
    active.push_back(map);
    // Wakes the thread even from its wait for the next tick, so that it plans anew with the
    // changed set.
    changed = true;
  }
  wake.notify_all();
  return XN_STATUS_OK;
}

// Takes the mutex that the device thread holds throughout a tick. Once this returns, no produce or
// announce on the map is running and none will start, which the destructors and StopGenerating
// rely on.
void Device::stop(MapCore* map) {
  {
    std::lock_guard<std::mutex> hold(mutex);
    auto it = std::find(active.begin(), active.end(), map);
    if (it == active.end()) return;
    active.erase(it);
    changed = true;
  }
  wake.notify_all();
}

void Device::threadedFunction() {
  using namespace std::chrono;
  const Clock::duration period = duration_cast<Clock::duration>(duration<double>(1.0 / ofSoftDevice::kTickHz));
  // The fixed seed gives the same series of delays in every run.
  std::mt19937 random(20261215u);
  std::uniform_real_distribution<double> late(0.0, jitterMs);
  std::unique_lock<std::mutex> hold(mutex);
  bool clockStarted = false;
  Clock::time_point origin, t0;  // the clock's start (timestamps count from it), its first tick
  uint64_t k = 0;
  while (!quit) {
    if (active.empty() || unplugged) {
      // Sleeps while nothing generates. After an unplug only quit ends this wait, as unplugged is
      // never cleared.
      wake.wait(hold, [&] { return quit || (!active.empty() && !unplugged); });
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (!clockStarted) {
      clockStarted = true;
      // Timestamps count from origin, ticks from t0. With a first-frame delay of 2 s the first
      // timestamp is therefore about 2000000 microseconds, not 0.
      origin = now;
      t0 = now + firstDelay;
      k = 0;
    } else if (now > t0 + period * (k + 1)) {
      // Applies when more than a whole tick was missed. With k = 5 and now at 10.3 ticks, k
      // becomes 11 and the ticks between are skipped. At 5.4 ticks k stays 5, and that tick is
      // delivered at once, late.
      k = uint64_t((now - t0) / period) + 1;  // after a pause: the next tick to come
    }
    const Clock::time_point at =
        t0 + period * k + duration_cast<Clock::duration>(duration<double, std::milli>(late(random)));
    // Cleared under the mutex just before the wait, so only a start or stop that happens during
    // the wait ends it early.
    changed = false;
    // True means woken by quit or a changed set: the loop starts over without delivering, and k
    // stays the same. False means the time of the tick has come.
    if (wake.wait_until(hold, at, [&] { return quit || changed; })) continue;
    // The time really reached, jitter included, and not the nominal time of the tick. It is taken
    // once, so all generators of the tick share it.
    const XnUInt64 stamp = XnUInt64(duration_cast<microseconds>(Clock::now() - origin).count());
    tick(k, stamp);
    ++k;
  }
}

// The exception has already unwound threadedFunction and with it released the mutex, so it can be
// locked again here.
void Device::threadedFunctionFailed(const std::string& /*what*/) {
  // The clock has stopped for good: to its nodes the device is unplugged.
  std::lock_guard<std::mutex> hold(mutex);
  unplugged = true;
  for (ErrorWatcher* w : watchers) w->deviceGone();
}

void Device::tick(uint64_t k, XnUInt64 timestamp) {
  // Tested before anything is drawn. With N = 3 and no skipped ticks, frames 1 to 3 go out on
  // ticks 0, 2 and 4, a 60 fps generator still delivers on tick 5, and tick 6 throws.
  if (k % 2 == 0 && throwAfter > 0 && moments >= throwAfter) {
    throw std::runtime_error("the device clock failed after " + std::to_string(moments) + " scene frames");
  }
  // A new moment of the scene on every second tick; a 60 fps frame between two repeats the last.
  if (k % 2 == 0) ++moments;
  // If the clock skips its very first ticks it can begin on an odd one, with moments still 0;
  // scene frames start at 1.
  const int frame = static_cast<int>(std::max<long long>(moments, 1));
  std::vector<MapCore*> due;
  for (MapCore* map : active) {
    if (k % 2 == 0 || map->isSixty()) due.push_back(map);
  }
  // All frames are made pending before the first listener hears of any. A listener woken by depth
  // that also updates the picture then finds the one of the same moment.
  for (MapCore* map : due) map->produce(frame, timestamp);
  for (MapCore* map : due) map->announce();
  // Tested after delivery, so frame N itself is still announced and can be fetched by UpdateData.
  // With N = 3 and no skipped ticks the device goes at the end of tick 4.
  if (k % 2 == 0 && unplugAfter > 0 && moments >= unplugAfter) {
    unplugged = true;
    for (ErrorWatcher* w : watchers) w->deviceGone();
  }
}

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

  // A name accepted here needs the matching interface getter below, through which OpenNI reaches
  // the capability.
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
      if (generating) return XN_STATUS_OK;
    }
    // Called without the map's mutex. The device thread locks the device first and the map second,
    // so holding the map's mutex here could leave both threads waiting for each other. If the
    // device refuses, generating stays false and no event is raised.
    const XnStatus status = device->start(this);
    if (status != XN_STATUS_OK) return status;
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
    // Comes before the flags are cleared: the device thread is then done with this map and cannot
    // make another frame pending. The current frame stays readable after the stop.
    device->stop(this);
    {
      std::lock_guard<std::mutex> hold(mutex);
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
    // Without a pending frame the caller's timestamp is left as it was.
    if (pendingValid) timestamp = pendingTimestamp;
    return pendingValid;
  }
  XnStatus UpdateData() override {
    std::lock_guard<std::mutex> hold(mutex);
    // Nothing new is no error: the current frame, its timestamp and its id stay as they are.
    if (!pendingValid) return XN_STATUS_OK;
    // The old current buffer takes the place of the pending one and is drawn over by a later tick,
    // so pointers from currentData hold only until the next UpdateData that finds a new frame.
    std::swap(pending, current);
    pendingValid = false;
    currentValid = true;
    currentTimestamp = pendingTimestamp;
    currentFrameId = pendingFrameId;
    return XN_STATUS_OK;
  }
  XnUInt32 GetDataSize() override {
    std::lock_guard<std::mutex> hold(mutex);
    // 0 before the first update and after a change of mode size or cropping, until UpdateData
    // brings in a frame of the new size.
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
  // The lock covers fetching the pointer, not the reading through it.
  const uint8_t* currentData() {
    std::lock_guard<std::mutex> hold(mutex);
    return current.data();
  }

  // Output modes
  XnUInt32 GetSupportedMapOutputModesCount() override { return XnUInt32(supportedModes().size()); }
  XnStatus GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) override {
    const auto& all = supportedModes();
    // On entry count is the room in modes, on success the number written. Depth needs room for 3,
    // the picture streams for 1.
    if (count < all.size()) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
    std::copy(all.begin(), all.end(), modes);
    count = XnUInt32(all.size());
    return XN_STATUS_OK;
  }
  XnStatus SetMapOutputMode(const XnMapOutputMode& m) override {
    const auto& all = supportedModes();
    if (std::none_of(all.begin(), all.end(), [&](const XnMapOutputMode& s) {
          return s.nXRes == m.nXRes && s.nYRes == m.nYRes && s.nFPS == m.nFPS;
        })) {
      return XN_STATUS_BAD_PARAM;
    }
    {
      std::lock_guard<std::mutex> hold(mutex);
      if (mode.nXRes == m.nXRes && mode.nYRes == m.nYRes && mode.nFPS == m.nFPS) return XN_STATUS_OK;
      // The width alone decides, as each supported width comes with one height. Going from 320 x
      // 240 at 30 fps to 60 fps is no resize: the current frame stays valid and only the pending
      // one is dropped.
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
      // The current frame stays readable in its old orientation until the next update, as its size
      // still fits the mode.
      settings.mirror = on;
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
      // Only an enabled window is checked. It must be at least one pixel in each direction and may
      // touch the edge: at 640 columns, offset 600 with size 40 passes and size 41 does not. The
      // 16-bit fields are added as int, so the sum cannot wrap.
      if (crop.bEnabled && (crop.nXSize == 0 || crop.nYSize == 0 || crop.nXOffset + crop.nXSize > mode.nXRes ||
                            crop.nYOffset + crop.nYSize > mode.nYRes)) {
        return XN_STATUS_BAD_PARAM;
      }
      settings.crop = crop;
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
      // One partner is remembered, by its node name; syncing with another node replaces it.
      syncedWith = other.GetName();
    }
    syncChange.raise();
    return XN_STATUS_OK;
  }
  XnStatus StopFrameSyncWith(xn::ProductionNode& other) override {
    {
      std::lock_guard<std::mutex> hold(mutex);
      // Ending a sync that does not exist succeeds without an event.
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
  XnStatus GetErrorState() override { return device->errorState(); }
  XnStatus RegisterToErrorStateChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override {
    return errorChange.add(h, c, out);
  }
  void UnregisterFromErrorStateChange(XnCallbackHandle h) override { errorChange.remove(h); }

 private:
  const std::vector<XnMapOutputMode>& supportedModes() const {
    // Each mode must divide 640 columns evenly, since draw and depthSourceColumn step through the
    // scene by a whole number.
    static const std::vector<XnMapOutputMode> depthModes = {{640, 480, 30}, {320, 240, 30}, {320, 240, 60}};
    static const std::vector<XnMapOutputMode> pictureModes = {{640, 480, 30}};
    return getKind() == kDepth ? depthModes : pictureModes;
  }
};

class SoftDepth : public SoftMap<xn::ModuleDepthGenerator>, public xn::ModuleAlternativeViewPointInterface {
 public:
  explicit SoftDepth(std::shared_ptr<Device> d) : SoftMap(std::move(d), kDepth) {}

  // Adds the viewpoint to what the shared part offers; only depth can be registered onto another
  // camera.
  XnBool IsCapabilitySupported(const XnChar* name) override {
    return SoftMap::IsCapabilitySupported(name) || std::strcmp(name, XN_CAPABILITY_ALTERNATIVE_VIEW_POINT) == 0;
  }
  xn::ModuleAlternativeViewPointInterface* GetAlternativeViewPointInterface() override { return this; }

  // OpenNI's interface asks for a writable pointer, hence the cast. The buffer holds 16-bit
  // values, as draw wrote them.
  XnDepthPixel* GetDepthMap() override { return reinterpret_cast<XnDepthPixel*>(const_cast<uint8_t*>(currentData())); }
  XnDepthPixel GetDeviceMaxDepth() override { return scene::kMaxDepth; }
  void GetFieldOfView(XnFieldOfView& fov) override {
    fov.fHFOV = scene::kHorizontalFov;
    fov.fVFOV = scene::kVerticalFov;
  }
  // Listeners are kept but never called, because the field of view is constant.
  XnStatus RegisterToFieldOfViewChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override {
    return fovChange.add(h, c, out);
  }
  void UnregisterFromFieldOfViewChange(XnCallbackHandle h) override { fovChange.remove(h); }

  // Registration onto the colour camera.
  XnBool IsViewPointSupported(xn::ProductionNode& other) override { return isOurs(other, XN_NODE_TYPE_IMAGE); }
  XnStatus SetViewPoint(xn::ProductionNode& other) override {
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
  // Takes effect through draw, which picks the source column by this flag. The picture keeps its
  // size, so only the pending frame is dropped and the current one keeps the old viewpoint until
  // the next update.
  XnStatus setRegistered(bool on) {
    {
      std::lock_guard<std::mutex> hold(mutex);
      if (settings.registered == on) return XN_STATUS_OK;
      settings.registered = on;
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
  XnBool IsPixelFormatSupported(XnPixelFormat format) override { return format == XN_PIXEL_FORMAT_RGB24; }
  // RGB24 is the one format draw writes, so it is accepted without any change, and formatChange
  // never has anything to report.
  XnStatus SetPixelFormat(XnPixelFormat format) override {
    if (format != XN_PIXEL_FORMAT_RGB24) return XN_STATUS_BAD_PARAM;
    return XN_STATUS_OK;
  }
  XnPixelFormat GetPixelFormat() override { return XN_PIXEL_FORMAT_RGB24; }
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

class SoftDeviceNode : public xn::ModuleDevice,
                       public xn::ModuleDeviceIdentificationInterface,
                       public xn::ModuleErrorStateInterface,
                       public ErrorWatcher {
 public:
  // Making this node alone does not start the clock; the device thread sleeps until a generator
  // starts.
  explicit SoftDeviceNode(std::shared_ptr<Device> d) : device(std::move(d)) { device->watch(this); }
  ~SoftDeviceNode() override { device->unwatch(this); }

  XnBool IsCapabilitySupported(const XnChar* name) override {
    return std::strcmp(name, XN_CAPABILITY_DEVICE_IDENTIFICATION) == 0 ||
           std::strcmp(name, XN_CAPABILITY_ERROR_STATE) == 0;
  }
  xn::ModuleDeviceIdentificationInterface* GetIdentificationInterface() override { return this; }
  xn::ModuleErrorStateInterface* GetErrorStateInterface() override { return this; }

  // The readable product text, which differs from the short name in the node description that
  // isOurs compares.
  XnStatus GetDeviceName(XnChar* buffer, XnUInt32& size) override {
    return copyText(ofSoftDevice::kProductName, buffer, size);
  }
  XnStatus GetVendorSpecificData(XnChar* buffer, XnUInt32& size) override {
    return copyText(ofSoftDevice::kVendor, buffer, size);
  }
  XnStatus GetSerialNumber(XnChar* buffer, XnUInt32& size) override {
    return copyText(ofSoftDevice::kSerial, buffer, size);
  }

  XnStatus GetErrorState() override { return device->errorState(); }
  XnStatus RegisterToErrorStateChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override {
    return errorChange.add(h, c, out);
  }
  void UnregisterFromErrorStateChange(XnCallbackHandle h) override { errorChange.remove(h); }
  void deviceGone() override { errorChange.raise(); }

 private:
  std::shared_ptr<Device> device;
  Handlers errorChange;
};

// Whether the device is the variant without a colour camera.
bool noImage() {
  const char* v = std::getenv(ofSoftDevice::kNoImageEnv);
  // Only the exact text 1 removes the camera; 0, an empty value or any other word leaves it in.
  return v != nullptr && std::strcmp(v, "1") == 0;
}

// What OpenNI enumerates and creates: one device, and one node of each stream type on it.
template <class Node, XnProductionNodeType kType>
class Exported : public xn::ModuleExportedProductionNode {
 public:
  void GetDescription(XnProductionNodeDescription* d) override {
    d->Type = kType;
    // strncpy writes no closing zero when the text fills the field, so the last byte is set by
    // hand, here and for the name below.
    std::strncpy(d->strVendor, ofSoftDevice::kVendor, sizeof(d->strVendor) - 1);
    d->strVendor[sizeof(d->strVendor) - 1] = '\0';
    std::strncpy(d->strName, ofSoftDevice::kDeviceName, sizeof(d->strName) - 1);
    d->strName[sizeof(d->strName) - 1] = '\0';
    d->Version = {1, 0, 0, 0};
  }
  XnStatus EnumerateProductionTrees(xn::Context& /*context*/, xn::NodeInfoList& list,
                                    xn::EnumerationErrors* /*errors*/) override {
    // A device without a colour camera offers no image generator.
    if (kType == XN_NODE_TYPE_IMAGE && noImage()) return XN_STATUS_OK;
    // Starts zeroed, so the unused rest of the text fields holds no stray bytes.
    XnProductionNodeDescription d{};
    GetDescription(&d);
    const std::string where = std::string("softdevice/") + ofSoftDevice::kSerial;
    // The text goes along as creation info, which Create does not need: the context alone decides
    // the device. The null says that the node needs no other nodes below it.
    return list.Add(d, where.c_str(), nullptr);
  }
  // All nodes of one context get the same device, so they share a clock and the rule on colour and
  // infrared. The first one creates it and thereby reads the fault settings. The new node belongs
  // to OpenNI until it is handed to Destroy.
  XnStatus Create(xn::Context& context, const XnChar* /*instanceName*/, const XnChar* /*creationInfo*/,
                  xn::NodeInfoList* /*neededTrees*/, const XnChar* /*configDir*/,
                  xn::ModuleProductionNode** instance) override {
    *instance = new Node(Device::of(context.GetUnderlyingObject()));
    return XN_STATUS_OK;
  }
  // The destructor is virtual, so the node stops and unregisters itself from the device.
  // Destroying the last node of a context also ends the device and joins its thread.
  void Destroy(xn::ModuleProductionNode* instance) override { delete instance; }
};

using SoftExportedDevice = Exported<SoftDeviceNode, XN_NODE_TYPE_DEVICE>;
using SoftExportedDepth = Exported<SoftDepth, XN_NODE_TYPE_DEPTH>;
using SoftExportedImage = Exported<SoftImage, XN_NODE_TYPE_IMAGE>;
using SoftExportedInfra = Exported<SoftInfra, XN_NODE_TYPE_IR>;

}  // namespace

// These stand outside the unnamed namespace because they define the entry points that OpenNI looks
// up by name in the loaded library.
XN_EXPORT_MODULE(xn::Module)
XN_EXPORT_DEVICE(SoftExportedDevice)
XN_EXPORT_DEPTH(SoftExportedDepth)
XN_EXPORT_IMAGE(SoftExportedImage)
XN_EXPORT_IR(SoftExportedInfra)
