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
#include "ofSyntheticScene.h"
#include "ofThread.h"

namespace {

namespace scene = ofSyntheticScene;
using Clock = std::chrono::steady_clock;

// Listeners of one kind of state change, raised from any thread. A listener is never called after
// its removal returns.
class Handlers {
 public:
  ~Handlers() {
    for (Entry* e : entries) delete e;
  }
  XnStatus add(XnModuleStateChangedHandler handler, void* cookie, XnCallbackHandle& out) {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    entries.push_back(new Entry{handler, cookie});
    out = entries.back();
    return XN_STATUS_OK;
  }
  void remove(XnCallbackHandle handle) {
    std::lock_guard<std::recursive_mutex> hold(mutex);
    auto it = std::find(entries.begin(), entries.end(), static_cast<Entry*>(handle));
    if (it == entries.end()) return;
    delete *it;
    entries.erase(it);
  }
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

XnStatus copyText(const std::string& text, XnChar* buffer, XnUInt32& size) {
  const XnUInt32 needed = static_cast<XnUInt32>(text.size()) + 1;
  if (size < needed) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
  std::memcpy(buffer, text.c_str(), needed);
  size = needed;
  return XN_STATUS_OK;
}

bool isOurs(xn::ProductionNode& node, XnProductionNodeType type) {
  const XnProductionNodeDescription& d = node.GetInfo().GetDescription();
  return d.Type == type && std::strcmp(d.strVendor, ofSoftDevice::kVendor) == 0 &&
         std::strcmp(d.strName, ofSoftDevice::kDeviceName) == 0;
}

std::string envText(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

double envSeconds(const char* name, double otherwise) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return otherwise;
  return std::clamp(std::strtod(v, nullptr), 0.0, 3600.0);
}

Clock::duration seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// How many devices are on the bus.
int deviceCount() { return envText(ofSoftDevice::kDevicesEnv) == "2" ? 2 : 1; }

// Whether the devices are the variant without a colour camera.
bool noImage() { return envText(ofSoftDevice::kNoImageEnv) == "1"; }

// The creation info of device `index`'s nodes, and back.
std::string creationOf(int index) { return "softdevice/" + ofSoftDevice::serialOf(index); }
int indexOf(const XnChar* creation) {
  for (int i = 0; i < ofSoftDevice::kMaxDevices; ++i) {
    if (creation != nullptr && creationOf(i) == creation) return i;
  }
  return -1;
}

// Held while a device thread tells its nodes that the device is gone, and taken before a node
// goes: OpenNI's handler of an error-state change asks every node of the context (another device's
// too) for its state, so no node may go while one runs.
std::mutex& goneLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// A node the device tells when it stops delivering.
class ErrorWatcher {
 public:
  virtual ~ErrorWatcher() = default;
  virtual void deviceGone() = 0;
};

// The fault settings of one device clock, read when it is made.
struct Faults {
  long long unplugAfter = 0;  // scene frames; 0 = never
  double replugAfter = -1;    // seconds after the unplug; < 0 = never
  long long throwAfter = 0;   // scene frames; 0 = never
  double jitterMs = 0;
  Clock::duration firstDelay{0};
  static Faults fromEnvironment() {
    Faults f;
    if (const char* v = std::getenv(ofSoftDevice::kUnplugAfterEnv)) f.unplugAfter = std::strtoll(v, nullptr, 10);
    f.replugAfter = envSeconds(ofSoftDevice::kReplugAfterEnv, -1);
    if (const char* v = std::getenv(ofSoftDevice::kThrowAfterEnv)) f.throwAfter = std::strtoll(v, nullptr, 10);
    if (const char* v = std::getenv(ofSoftDevice::kJitterEnv))
      f.jitterMs = std::clamp(std::strtod(v, nullptr), 0.0, 15.0);
    f.firstDelay = seconds(envSeconds(ofSoftDevice::kFirstFrameDelayEnv, 0));
    return f;
  }
};

class Device;

// What is plugged in, process-wide: one slot per device, the clocks made on it (one per context)
// and whether it is out. A clock dies at an unplug; a clock made later belongs to the device as it
// is then (its epoch).
class Bus {
 public:
  static Bus& get() {
    static Bus* bus = new Bus;  // never destroyed: clocks may outlive static destruction order
    return *bus;
  }
  // Whether device `index` is plugged in now.
  bool plugged(int index) {
    std::lock_guard<std::mutex> hold(mutex);
    Slot& s = slots[index];
    refresh(s);
    return !s.out;
  }
  // The clock of device `index` in a context: the live one of the device's current epoch, or a new
  // one; none while the device is out.
  std::shared_ptr<Device> clockFor(XnContext* context, int index);
  // A clock's fault unplugs its device (once per device and settings); false when it had already
  // been unplugged once or the clock is of an earlier epoch.
  void unplug(int index, uint64_t epoch, double replugAfter);
  // A clock that is going away.
  void forget(Device* clock, int index) {
    std::lock_guard<std::mutex> hold(mutex);
    auto& m = slots[index].members;
    m.erase(std::remove(m.begin(), m.end(), clock), m.end());
  }

 private:
  struct Slot {
    std::string settings;  // the values the state belongs to
    bool out = false;      // unplugged now
    bool spent = false;    // the unplug has happened
    bool comesBack = false;
    Clock::time_point backAt;
    uint64_t epoch = 0;
    std::vector<Device*> members;                           // every clock alive on the device
    std::map<XnContext*, std::weak_ptr<Device>> byContext;  // the clock each context uses
  };
  // Under the mutex: a change of the settings starts afresh; a device that is due back is back.
  void refresh(Slot& s) {
    const std::string now = envText(ofSoftDevice::kSessionEnv) + "|" + envText(ofSoftDevice::kUnplugAfterEnv) + "|" +
                            envText(ofSoftDevice::kReplugAfterEnv);
    if (now != s.settings) {
      s.settings = now;
      s.out = s.spent = s.comesBack = false;
      ++s.epoch;
    }
    if (s.out && s.comesBack && Clock::now() >= s.backAt) {
      s.out = false;
      ++s.epoch;
    }
  }

  std::mutex mutex;
  Slot slots[ofSoftDevice::kMaxDevices];
};

class MapCore;

// The clock of one device in one OpenNI context: its thread and its generators. It runs on an
// ofThread: an exception out of it is logged under the thread's name, and the clock is dead. A dead
// clock's thread ends; its nodes report the device gone.
class Device : private ofThread {
 public:
  Device(int index, uint64_t epoch) : index(index), epoch(epoch), faults(Faults::fromEnvironment()) {
    startThread(true, false);
  }

  ~Device() override {
    Bus::get().forget(this, index);
    {
      std::lock_guard<std::mutex> hold(mutex);
      quit = true;
    }
    wake.notify_all();
    waitForThread(true);
  }

  XnStatus start(MapCore* map);
  void stop(MapCore* map);
  bool isDead() const { return dead; }
  XnStatus errorState() const { return dead ? XnStatus(XN_STATUS_DEVICE_NOT_CONNECTED) : XnStatus(XN_STATUS_OK); }
  // The device was unplugged: the clock stops for good (its thread tells the nodes and ends).
  void kill() {
    {
      std::lock_guard<std::mutex> hold(mutex);
      dead = true;
    }
    wake.notify_all();
  }
  void watch(ErrorWatcher* w) {
    std::lock_guard<std::mutex> hold(mutex);
    watchers.push_back(w);
  }
  void unwatch(ErrorWatcher* w) {
    std::lock_guard<std::mutex> hold(mutex);
    watchers.erase(std::remove(watchers.begin(), watchers.end(), w), watchers.end());
  }

  const int index;       // which device of the bus
  const uint64_t epoch;  // the device's epoch the clock belongs to

 private:
  void threadedFunction() override;
  void threadedFunctionFailed(const std::string& what) override;
  // One tick (under the mutex); true when the device is to be unplugged after it.
  bool tick(uint64_t k, XnUInt64 timestamp);
  void tellGone() {
    std::lock_guard<std::mutex> telling(goneLock());
    for (ErrorWatcher* w : watchers) w->deviceGone();
  }

  const Faults faults;
  std::mutex mutex;
  std::condition_variable wake;
  bool quit = false;     // under mutex
  bool changed = false;  // under mutex: the generating set changed
  std::vector<MapCore*> active;
  std::vector<ErrorWatcher*> watchers;
  std::atomic<bool> dead{false};
  long long moments = 0;  // scene frames delivered (device thread)
};

std::shared_ptr<Device> Bus::clockFor(XnContext* context, int index) {
  std::shared_ptr<Device> found, stale;  // released after the lock (a clock's end takes it)
  std::lock_guard<std::mutex> hold(mutex);
  Slot& s = slots[index];
  refresh(s);
  if (s.out) return nullptr;
  for (auto it = s.byContext.begin(); it != s.byContext.end();) {
    it = it->second.expired() ? s.byContext.erase(it) : std::next(it);
  }
  found = s.byContext[context].lock();
  if (found && (found->isDead() || found->epoch != s.epoch)) stale = std::move(found);
  if (!found) {
    found = std::make_shared<Device>(index, s.epoch);
    s.byContext[context] = found;
    s.members.push_back(found.get());
  }
  return found;
}

void Bus::unplug(int index, uint64_t epoch, double replugAfter) {
  std::lock_guard<std::mutex> hold(mutex);
  Slot& s = slots[index];
  if (s.spent || s.epoch != epoch) return;
  s.spent = s.out = true;
  s.comesBack = replugAfter >= 0;
  s.backAt = Clock::now() + seconds(std::max(replugAfter, 0.0));
  ++s.epoch;
  for (Device* clock : s.members) clock->kill();
}

// What every map generator of the device shares: mode, mirror, cropping, the frame buffers and the
// new-data notification. The device thread draws into the spare buffer and publishes it as the
// pending frame; UpdateData makes the pending frame current.
class MapCore : public ErrorWatcher {
 public:
  enum Kind { kDepth, kImage, kInfra };
  MapCore(std::shared_ptr<Device> d, Kind k) : device(std::move(d)), kind(k) {
    mode = {XnUInt32(scene::kWidth), XnUInt32(scene::kHeight), XnUInt32(scene::kFps)};
    device->watch(this);
  }
  ~MapCore() override {
    device->stop(this);
    device->unwatch(this);
  }
  Kind getKind() const { return kind; }
  // Whether the generator delivers on tick k of the 60 Hz clock.
  bool isDue(uint64_t k) {
    std::lock_guard<std::mutex> hold(mutex);
    const uint64_t every = mode.nFPS > 0 ? std::max<uint64_t>(1, ofSoftDevice::kTickHz / mode.nFPS) : 2;
    return k % every == 0;
  }

  // Device thread: draws the frame of this tick and makes it pending.
  void produce(int sceneFrame, XnUInt64 timestamp) {
    Settings s;
    {
      std::lock_guard<std::mutex> hold(mutex);
      s = settings;
      s.mode = mode;
    }
    draw(s, sceneFrame, spare);
    std::lock_guard<std::mutex> hold(mutex);
    if (s.version != settings.version || s.mode.nXRes != mode.nXRes || s.mode.nFPS != mode.nFPS) return;
    std::swap(spare, pending);
    pendingValid = true;
    pendingTimestamp = timestamp;
    pendingFrameId = ++frames;
  }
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
    XnPixelFormat format = XN_PIXEL_FORMAT_RGB24;  // pictures
    uint64_t version = 0;
  };
  // The picture size a frame of these settings has.
  static void frameSize(const Settings& s, int& x0, int& y0, int& w, int& h) {
    x0 = y0 = 0;
    w = int(s.mode.nXRes);
    h = int(s.mode.nYRes);
    if (s.crop.bEnabled) {
      x0 = s.crop.nXOffset;
      y0 = s.crop.nYOffset;
      w = s.crop.nXSize;
      h = s.crop.nYSize;
    }
  }
  static int bytesPerPixel(Kind k, XnPixelFormat format) {
    if (k != kImage) return 2;
    switch (format) {
      case XN_PIXEL_FORMAT_YUV422: return 2;
      case XN_PIXEL_FORMAT_GRAYSCALE_8_BIT: return 1;
      default: return 3;
    }
  }

  scene::Rgb colourAt(int frame, int sx, int sy) const {
    if (sy >= scene::kHeight) return {0, 0, 0};  // below the scene (1280 x 1024)
    if (device->index == 1 && scene::isBox(frame, sx, sy)) {
      return {ofSoftDevice::kSecondBoxColour.r, ofSoftDevice::kSecondBoxColour.g, ofSoftDevice::kSecondBoxColour.b};
    }
    return scene::colorAt(frame, sx, sy);
  }
  // The infrared sample of picture column x (unmirrored) of a picture fullW wide at scene row sy.
  static uint16_t infraAt(int frame, int x, int fullW, int sy) {
    if (scene::isPictureStamp(ofSoftDevice::pictureToScene(x, fullW), sy)) return static_cast<uint16_t>(frame);
    const int sx = ofSoftDevice::depthSourceColumn(x, fullW, false);
    return sx < 0 || sy >= scene::kHeight ? 0 : scene::infraAt(frame, sx, sy);
  }

  void draw(const Settings& s, int frame, std::vector<uint8_t>& out) const {
    int x0, y0, w, h;
    frameSize(s, x0, y0, w, h);
    const int fullW = int(s.mode.nXRes);
    const int bpp = bytesPerPixel(kind, s.format);
    const std::size_t rowBytes = std::size_t(w) * bpp;
    out.resize(rowBytes * h);
    std::vector<scene::Rgb> rgb(kind == kImage ? w : 0);
    int lastSy = -1;
    for (int cy = 0; cy < h; ++cy) {
      uint8_t* row = out.data() + rowBytes * cy;
      const int sy = ofSoftDevice::pictureToScene(y0 + cy, fullW);
      if (sy == lastSy) {  // a picture larger than the scene repeats its rows
        std::memcpy(row, row - rowBytes, rowBytes);
        continue;
      }
      lastSy = sy;
      auto* row16 = reinterpret_cast<uint16_t*>(row);
      for (int cx = 0; cx < w; ++cx) {
        const int x = s.mirror ? fullW - 1 - (x0 + cx) : x0 + cx;
        if (kind == kDepth) {
          const int sx = ofSoftDevice::depthSourceColumn(x, fullW, s.registered);
          row16[cx] = sx < 0 || sy >= scene::kHeight ? 0 : scene::depthAt(frame, sx, sy);
        } else if (kind == kInfra) {
          row16[cx] = infraAt(frame, x, fullW, sy);
        } else {
          rgb[cx] = colourAt(frame, ofSoftDevice::pictureToScene(x, fullW), sy);
        }
      }
      if (kind == kImage) writePixels(rgb, s.format, row);
    }
  }

  // A row of colours in the pixel format.
  static void writePixels(const std::vector<scene::Rgb>& rgb, XnPixelFormat format, uint8_t* out) {
    const std::size_t w = rgb.size();
    auto luma = [](const scene::Rgb& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; };
    auto byte = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    if (format == XN_PIXEL_FORMAT_GRAYSCALE_8_BIT) {
      for (std::size_t i = 0; i < w; ++i) out[i] = byte(luma(rgb[i]));
    } else if (format == XN_PIXEL_FORMAT_YUV422) {
      // U Y0 V Y1 for each pair of pixels; a last odd pixel pairs with itself.
      for (std::size_t i = 0; i < w; i += 2) {
        const scene::Rgb& a = rgb[i];
        const scene::Rgb& b = rgb[std::min(i + 1, w - 1)];
        const double r = (a.r + b.r) / 2.0, g = (a.g + b.g) / 2.0, bl = (a.b + b.b) / 2.0;
        out[2 * i] = byte(-0.168736 * r - 0.331264 * g + 0.5 * bl + 128);
        out[2 * i + 1] = byte(luma(a));
        if (i + 1 < w) {
          out[2 * i + 2] = byte(0.5 * r - 0.418688 * g - 0.081312 * bl + 128);
          out[2 * i + 3] = byte(luma(b));
        }
      }
    } else {
      for (std::size_t i = 0; i < w; ++i) {
        out[3 * i] = rgb[i].r;
        out[3 * i + 1] = rgb[i].g;
        out[3 * i + 2] = rgb[i].b;
      }
    }
  }

  // A change of what frames look like: frames drawn before it are dropped. A change of their size
  // also withdraws the current frame (its data no longer matches the mode OpenNI reports with it).
  void changed(bool resized) {
    ++settings.version;
    pendingValid = false;
    if (resized) currentValid = false;
  }

  std::shared_ptr<Device> device;
  const Kind kind;
  mutable std::mutex mutex;  // guards everything below
  Settings settings;
  XnMapOutputMode mode{};
  std::vector<uint8_t> spare, pending, current;
  bool pendingValid = false;
  bool currentValid = false;
  XnUInt64 pendingTimestamp = 0, currentTimestamp = 0;
  XnUInt32 pendingFrameId = 0, currentFrameId = 0, frames = 0;
  bool generating = false;
  std::string syncedWith;
  Handlers newData, generationChange, modeChange, mirrorChange, cropChange, syncChange, errorChange;
};

XnStatus Device::start(MapCore* map) {
  {
    std::lock_guard<std::mutex> hold(mutex);
    if (dead) return XN_STATUS_DEVICE_NOT_CONNECTED;
    if (std::find(active.begin(), active.end(), map) != active.end()) return XN_STATUS_OK;
    // One picture sensor: colour and infrared never generate together.
    for (MapCore* other : active) {
      if ((map->getKind() == MapCore::kImage && other->getKind() == MapCore::kInfra) ||
          (map->getKind() == MapCore::kInfra && other->getKind() == MapCore::kImage)) {
        return XN_STATUS_INVALID_OPERATION;
      }
    }
    active.push_back(map);
    changed = true;
  }
  wake.notify_all();
  return XN_STATUS_OK;
}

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
  // Tick k is due at t0 + k / kTickHz seconds, to the nanosecond.
  auto tickTime = [](Clock::time_point t0, uint64_t k) {
    return t0 + duration_cast<Clock::duration>(nanoseconds(k * 1000000000ull / ofSoftDevice::kTickHz));
  };
  std::mt19937 random(20261215u + unsigned(index));
  std::uniform_real_distribution<double> late(0.0, faults.jitterMs);
  const uint64_t delayUs = uint64_t(duration_cast<microseconds>(faults.firstDelay).count());
  std::unique_lock<std::mutex> hold(mutex);
  bool clockStarted = false;
  Clock::time_point t0;  // tick 0: the clock's start and the first-frame delay; ticks count from 1
  uint64_t k = 1;
  while (!quit && !dead) {
    if (active.empty()) {
      wake.wait(hold, [&] { return quit || dead || !active.empty(); });
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (!clockStarted) {
      clockStarted = true;
      t0 = now + faults.firstDelay;
      k = 1;
    } else if (now > tickTime(t0, k + 1)) {
      // Too late for tick k (a pause, or a loaded machine): the next tick to come.
      k = uint64_t(duration_cast<nanoseconds>(now - t0).count()) * ofSoftDevice::kTickHz / 1000000000ull + 1;
    }
    const Clock::time_point at =
        tickTime(t0, k) + duration_cast<Clock::duration>(duration<double, std::milli>(late(random)));
    changed = false;
    if (wake.wait_until(hold, at, [&] { return quit || dead || changed; })) continue;
    const bool unplugNow = tick(k, ofSoftDevice::tickTimestamp(k, delayUs));
    ++k;
    if (unplugNow) {
      hold.unlock();
      Bus::get().unplug(index, epoch, faults.replugAfter);
      hold.lock();
    }
  }
  if (dead) tellGone();
}

void Device::threadedFunctionFailed(const std::string& /*what*/) {
  // The clock has stopped for good: to its nodes the device is gone.
  std::lock_guard<std::mutex> hold(mutex);
  dead = true;
  tellGone();
}

bool Device::tick(uint64_t k, XnUInt64 timestamp) {
  if (k % 2 == 0 && faults.throwAfter > 0 && moments >= faults.throwAfter) {
    throw std::runtime_error("the device clock failed after " + std::to_string(moments) + " scene frames");
  }
  // A new moment of the scene on every second tick; a 60 fps frame between two repeats the last.
  if (k % 2 == 0) ++moments;
  const int frame = static_cast<int>(std::max<long long>(moments, 1));
  std::vector<MapCore*> due;
  for (MapCore* map : active) {
    if (map->isDue(k)) due.push_back(map);
  }
  for (MapCore* map : due) map->produce(frame, timestamp);
  for (MapCore* map : due) map->announce();
  return k % 2 == 0 && faults.unplugAfter > 0 && moments == faults.unplugAfter;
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
    if (pendingValid) timestamp = pendingTimestamp;
    return pendingValid;
  }
  XnStatus UpdateData() override {
    std::lock_guard<std::mutex> hold(mutex);
    if (!pendingValid) return XN_STATUS_OK;
    std::swap(pending, current);
    pendingValid = false;
    currentValid = true;
    currentTimestamp = pendingTimestamp;
    currentFrameId = pendingFrameId;
    return XN_STATUS_OK;
  }
  XnUInt32 GetDataSize() override {
    std::lock_guard<std::mutex> hold(mutex);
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
    std::lock_guard<std::mutex> hold(mutex);
    return current.data();
  }

  // Output modes
  XnUInt32 GetSupportedMapOutputModesCount() override { return XnUInt32(supportedModes().size()); }
  XnStatus GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) override {
    const auto& all = supportedModes();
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
      syncedWith = other.GetName();
    }
    syncChange.raise();
    return XN_STATUS_OK;
  }
  XnStatus StopFrameSyncWith(xn::ProductionNode& other) override {
    {
      std::lock_guard<std::mutex> hold(mutex);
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

  XnDepthPixel* GetDepthMap() override { return reinterpret_cast<XnDepthPixel*>(const_cast<uint8_t*>(currentData())); }
  XnDepthPixel GetDeviceMaxDepth() override { return scene::kMaxDepth; }
  void GetFieldOfView(XnFieldOfView& fov) override {
    fov.fHFOV = scene::kHorizontalFov;
    fov.fVFOV = scene::kVerticalFov;
  }
  XnStatus RegisterToFieldOfViewChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& out) override {
    return fovChange.add(h, c, out);
  }
  void UnregisterFromFieldOfViewChange(XnCallbackHandle h) override { fovChange.remove(h); }

  // What OpenNI 1 programs read to project depth themselves.
  XnStatus GetIntProperty(const XnChar* name, XnUInt64& value) const override {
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

class SoftDeviceNode : public xn::ModuleDevice,
                       public xn::ModuleDeviceIdentificationInterface,
                       public xn::ModuleErrorStateInterface,
                       public ErrorWatcher {
 public:
  explicit SoftDeviceNode(std::shared_ptr<Device> d) : device(std::move(d)) { device->watch(this); }
  ~SoftDeviceNode() override { device->unwatch(this); }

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

// What OpenNI enumerates and creates: the devices on the bus, and one node of each stream type on
// each (with the device's node as its needed node, as sensor modules do).
template <class Node, XnProductionNodeType kType>
class Exported : public xn::ModuleExportedProductionNode {
 public:
  void GetDescription(XnProductionNodeDescription* d) override {
    d->Type = kType;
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
    if (context.EnumerateProductionTrees(XN_NODE_TYPE_DEVICE, &query, devices, nullptr) != XN_STATUS_OK) {
      return XN_STATUS_OK;  // no device: no generator
    }
    for (xn::NodeInfoList::Iterator it = devices.Begin(); it != devices.End(); ++it) {
      const XnChar* creation = (*it).GetCreationInfo();
      if (indexOf(creation) < 0) continue;
      // A device node made before an unplug stays in its context, dead: nothing is made on it.
      xn::ProductionNode made;
      if ((*it).GetInstance(made) == XN_STATUS_OK && made.IsValid() &&
          xnGetNodeErrorState(made.GetHandle()) != XN_STATUS_OK) {
        continue;
      }
      xn::NodeInfoList needed;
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
    std::shared_ptr<Device> clock = Bus::get().clockFor(context.GetUnderlyingObject(), index);
    if (!clock) return XN_STATUS_DEVICE_NOT_CONNECTED;
    *instance = new Node(std::move(clock));
    return XN_STATUS_OK;
  }
  void Destroy(xn::ModuleProductionNode* instance) override {
    // OpenNI no longer lists the node; a handler that may still be asking it has ended.
    { std::lock_guard<std::mutex> untold(goneLock()); }
    delete instance;
  }
};

using SoftExportedDevice = Exported<SoftDeviceNode, XN_NODE_TYPE_DEVICE>;
using SoftExportedDepth = Exported<SoftDepth, XN_NODE_TYPE_DEPTH>;
using SoftExportedImage = Exported<SoftImage, XN_NODE_TYPE_IMAGE>;
using SoftExportedInfra = Exported<SoftInfra, XN_NODE_TYPE_IR>;

}  // namespace

XN_EXPORT_MODULE(xn::Module)
XN_EXPORT_DEVICE(SoftExportedDevice)
XN_EXPORT_DEPTH(SoftExportedDepth)
XN_EXPORT_IMAGE(SoftExportedImage)
XN_EXPORT_IR(SoftExportedInfra)
