// The software sensor's shared core: faults, the bus, the device clock and the drawing of frames.
#include "ofSoftDeviceCore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

#include "ofSyntheticScene.h"

namespace ofSoftDevice {

namespace scene = ofSyntheticScene;

namespace {

double envSeconds(const char* name, double otherwise) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return otherwise;
  return std::clamp(std::strtod(v, nullptr), 0.0, 3600.0);
}

Clock::duration seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

scene::Rgb colourAt(int deviceIndex, int frame, int sx, int sy) {
  if (sy >= scene::kHeight) return {0, 0, 0};  // below the scene (1280 x 1024)
  if (deviceIndex == 1 && scene::isBox(frame, sx, sy)) {
    return {kSecondBoxColour.r, kSecondBoxColour.g, kSecondBoxColour.b};
  }
  return scene::colorAt(frame, sx, sy);
}

// The infrared sample of picture column x (unmirrored) of a picture fullW wide at scene row sy.
uint16_t infraAt(int frame, int x, int fullW, int sy) {
  if (scene::isPictureStamp(pictureToScene(x, fullW), sy)) return static_cast<uint16_t>(frame);
  const int sx = depthSourceColumn(x, fullW, false);
  return sx < 0 || sy >= scene::kHeight ? 0 : scene::infraAt(frame, sx, sy);
}

// A row of colours in the pixel format.
void writePixels(const std::vector<scene::Rgb>& rgb, PixelFormat format, uint8_t* out) {
  const std::size_t w = rgb.size();
  auto luma = [](const scene::Rgb& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; };
  auto byte = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
  if (format == PixelFormat::kGray8) {
    for (std::size_t i = 0; i < w; ++i) out[i] = byte(luma(rgb[i]));
  } else if (format == PixelFormat::kYuv422) {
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

}  // namespace

int bytesPerPixel(StreamKind kind, PixelFormat format) {
  if (kind != StreamKind::kImage) return 2;
  switch (format) {
    case PixelFormat::kYuv422: return 2;
    case PixelFormat::kGray8: return 1;
    default: return 3;
  }
}

void frameSize(const FrameSettings& s, int& x0, int& y0, int& w, int& h) {
  x0 = y0 = 0;
  w = s.width;
  h = s.height;
  if (s.cropped) {
    x0 = s.cropX;
    y0 = s.cropY;
    w = s.cropWidth;
    h = s.cropHeight;
  }
}

void drawFrame(StreamKind kind, const FrameSettings& s, int deviceIndex, int frame, std::vector<uint8_t>& out) {
  int x0, y0, w, h;
  frameSize(s, x0, y0, w, h);
  const int fullW = s.width;
  const int bpp = bytesPerPixel(kind, s.format);
  const std::size_t rowBytes = std::size_t(w) * bpp;
  out.resize(rowBytes * h);
  std::vector<scene::Rgb> rgb(kind == StreamKind::kImage ? w : 0);
  int lastSy = -1;
  for (int cy = 0; cy < h; ++cy) {
    uint8_t* row = out.data() + rowBytes * cy;
    const int sy = pictureToScene(y0 + cy, fullW);
    if (sy == lastSy) {  // a picture larger than the scene repeats its rows
      std::memcpy(row, row - rowBytes, rowBytes);
      continue;
    }
    lastSy = sy;
    auto* row16 = reinterpret_cast<uint16_t*>(row);
    for (int cx = 0; cx < w; ++cx) {
      const int x = s.mirror ? fullW - 1 - (x0 + cx) : x0 + cx;
      if (kind == StreamKind::kDepth) {
        const int sx = depthSourceColumn(x, fullW, s.registered);
        row16[cx] = sx < 0 || sy >= scene::kHeight ? 0 : scene::depthAt(frame, sx, sy);
      } else if (kind == StreamKind::kInfra) {
        row16[cx] = infraAt(frame, x, fullW, sy);
      } else {
        rgb[cx] = colourAt(deviceIndex, frame, pictureToScene(x, fullW), sy);
      }
    }
    if (kind == StreamKind::kImage) writePixels(rgb, s.format, row);
  }
}

std::string envText(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

int deviceCount() { return envText(kDevicesEnv) == "2" ? 2 : 1; }

bool noImage() { return envText(kNoImageEnv) == "1"; }

Faults Faults::fromEnvironment() {
  Faults f;
  if (const char* v = std::getenv(kUnplugAfterEnv)) f.unplugAfter = std::strtoll(v, nullptr, 10);
  f.replugAfter = envSeconds(kReplugAfterEnv, -1);
  if (const char* v = std::getenv(kThrowAfterEnv)) f.throwAfter = std::strtoll(v, nullptr, 10);
  if (const char* v = std::getenv(kJitterEnv)) f.jitterMs = std::clamp(std::strtod(v, nullptr), 0.0, 15.0);
  f.firstDelay = seconds(envSeconds(kFirstFrameDelayEnv, 0));
  return f;
}

bool dueAt(uint64_t k, int fps) {
  const uint64_t every = fps > 0 ? std::max<uint64_t>(1, uint64_t(kTickHz / fps)) : 2;
  return k % every == 0;
}

std::mutex& goneLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// ---- the bus

Bus& Bus::get() {
  static Bus* bus = new Bus;  // never destroyed: clocks may outlive static destruction order
  return *bus;
}

bool Bus::plugged(int index) {
  std::lock_guard<std::mutex> hold(mutex);
  Slot& s = slots[index];
  refresh(s);
  return !s.out;
}

void Bus::forget(DeviceClock* clock, int index) {
  std::lock_guard<std::mutex> hold(mutex);
  auto& m = slots[index].members;
  m.erase(std::remove(m.begin(), m.end(), clock), m.end());
}

// Under the mutex: a change of the settings starts afresh; a device that is due back is back.
void Bus::refresh(Slot& s) {
  const std::string now = envText(kSessionEnv) + "|" + envText(kUnplugAfterEnv) + "|" + envText(kReplugAfterEnv);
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

std::shared_ptr<DeviceClock> Bus::clockFor(const void* owner, int index) {
  std::shared_ptr<DeviceClock> found, stale;  // released after the lock (a clock's end takes it)
  std::lock_guard<std::mutex> hold(mutex);
  Slot& s = slots[index];
  refresh(s);
  if (s.out) return nullptr;
  for (auto it = s.byOwner.begin(); it != s.byOwner.end();) {
    it = it->second.expired() ? s.byOwner.erase(it) : std::next(it);
  }
  found = s.byOwner[owner].lock();
  if (found && (found->isDead() || found->epoch != s.epoch)) stale = std::move(found);
  if (!found) {
    found = std::make_shared<DeviceClock>(index, s.epoch);
    s.byOwner[owner] = found;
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
  for (DeviceClock* clock : s.members) clock->kill();
}

// ---- the device clock

DeviceClock::DeviceClock(int index, uint64_t epoch) : index(index), epoch(epoch), faults(Faults::fromEnvironment()) {
  startThread(true, false);
}

DeviceClock::~DeviceClock() {
  Bus::get().forget(this, index);
  {
    std::lock_guard<std::mutex> hold(mutex);
    quit = true;
  }
  wake.notify_all();
  waitForThread(true);
}

void DeviceClock::kill() {
  {
    std::lock_guard<std::mutex> hold(mutex);
    dead = true;
  }
  wake.notify_all();
}

void DeviceClock::watch(ClockWatcher* w) {
  std::lock_guard<std::mutex> hold(mutex);
  watchers.push_back(w);
}

void DeviceClock::unwatch(ClockWatcher* w) {
  std::unique_lock<std::mutex> hold(mutex);
  watchers.erase(std::remove(watchers.begin(), watchers.end(), w), watchers.end());
  // A watcher being told goes only once it has been.
  if (self.load() != std::this_thread::get_id()) idle.wait(hold, [&] { return !telling; });
}

void DeviceClock::tellGone(std::unique_lock<std::mutex>& hold) {
  telling = true;
  const std::vector<ClockWatcher*> now = watchers;
  hold.unlock();
  {
    std::lock_guard<std::mutex> told(goneLock());
    for (ClockWatcher* w : now) w->deviceGone();
  }
  hold.lock();
  telling = false;
  idle.notify_all();
}

DeviceClock::Start DeviceClock::start(ClockSink* sink) {
  {
    std::lock_guard<std::mutex> hold(mutex);
    if (dead) return Start::kDead;
    if (std::find(active.begin(), active.end(), sink) != active.end()) return Start::kOk;
    // One picture sensor: colour and infrared never run together.
    for (ClockSink* other : active) {
      const StreamKind a = sink->streamKind(), b = other->streamKind();
      if ((a == StreamKind::kImage && b == StreamKind::kInfra) ||
          (a == StreamKind::kInfra && b == StreamKind::kImage)) {
        return Start::kBusy;
      }
    }
    active.push_back(sink);
    changed = true;
  }
  wake.notify_all();
  return Start::kOk;
}

void DeviceClock::stop(ClockSink* sink) {
  std::unique_lock<std::mutex> hold(mutex);
  auto it = std::find(active.begin(), active.end(), sink);
  if (it != active.end()) {
    active.erase(it);
    changed = true;
    wake.notify_all();
  }
  // A stream the clock is delivering to stops once that frame is out (unless it stops from there).
  if (self.load() != std::this_thread::get_id()) {
    idle.wait(hold, [&] { return std::find(delivering.begin(), delivering.end(), sink) == delivering.end(); });
  }
}

void DeviceClock::threadedFunction() {
  using namespace std::chrono;
  // Tick k is due at t0 + k / kTickHz seconds, to the nanosecond.
  auto tickTime = [](Clock::time_point t0, uint64_t k) {
    return t0 + duration_cast<Clock::duration>(nanoseconds(k * 1000000000ull / kTickHz));
  };
  std::mt19937 random(20261215u + unsigned(index));
  std::uniform_real_distribution<double> late(0.0, faults.jitterMs);
  const uint64_t delayUs = uint64_t(duration_cast<microseconds>(faults.firstDelay).count());
  self = std::this_thread::get_id();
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
      k = uint64_t(duration_cast<nanoseconds>(now - t0).count()) * kTickHz / 1000000000ull + 1;
    }
    const Clock::time_point at =
        tickTime(t0, k) + duration_cast<Clock::duration>(duration<double, std::milli>(late(random)));
    changed = false;
    if (wake.wait_until(hold, at, [&] { return quit || dead || changed; })) continue;
    const bool unplugNow = tick(k, tickTimestamp(k, delayUs), hold);
    ++k;
    if (unplugNow) {
      hold.unlock();
      Bus::get().unplug(index, epoch, faults.replugAfter);
      hold.lock();
    }
  }
  if (dead) tellGone(hold);
}

void DeviceClock::threadedFunctionFailed(const std::string& /*what*/) {
  // The clock has stopped for good: to its streams the device is gone.
  std::unique_lock<std::mutex> hold(mutex);
  dead = true;
  tellGone(hold);
}

bool DeviceClock::tick(uint64_t k, uint64_t timestamp, std::unique_lock<std::mutex>& hold) {
  if (k % 2 == 0 && faults.throwAfter > 0 && moments >= faults.throwAfter) {
    throw std::runtime_error("the device clock failed after " + std::to_string(moments) + " scene frames");
  }
  // A new moment of the scene on every second tick; a 60 fps frame between two repeats the last.
  if (k % 2 == 0) ++moments;
  const int frame = static_cast<int>(std::max<long long>(moments, 1));
  for (ClockSink* sink : active) {
    if (sink->isDue(k)) delivering.push_back(sink);
  }
  // The streams are called without the clock's lock (they call their runtime, which may be
  // calling start or stop meanwhile); one that stops waits for its frame to be out.
  const std::vector<ClockSink*> due = delivering;
  hold.unlock();
  for (ClockSink* sink : due) sink->produce(k, frame, timestamp);
  for (ClockSink* sink : due) sink->announce();
  hold.lock();
  delivering.clear();
  idle.notify_all();
  return k % 2 == 0 && faults.unplugAfter > 0 && moments == faults.unplugAfter;
}

}  // namespace ofSoftDevice
