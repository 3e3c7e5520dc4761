// What the software sensor's OpenNI 1 module and OpenNI 2 driver share, free of either runtime's
// types: the fault settings, the process-wide plug state (the bus), the device clock (a thread that
// ticks at kTickHz and has the streams due on a tick draw the same scene frame with the same
// timestamp), and the drawing of a frame at a mode with registration, mirror and cropping. What the
// device presents and how it behaves is described in ofSoftDevice.h; each runtime's face lives in
// its own file (ofSoftDeviceModule.cpp, ofSoftDevice2Driver.cpp).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ofSoftDevice.h"
#include "ofThread.h"

namespace ofSoftDevice {

using Clock = std::chrono::steady_clock;

enum class StreamKind { kDepth, kImage, kInfra };
enum class PixelFormat { kRgb24, kYuv422, kGray8 };

// How a frame looks: its mode, mirror, registration of depth onto colour, a window of it, and the
// pixel format of colour pictures.
struct FrameSettings {
  int width = 640, height = 480, fps = 30;
  bool mirror = false;
  bool registered = false;  // depth only
  bool cropped = false;
  int cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
  PixelFormat format = PixelFormat::kRgb24;  // colour only
};

// Bytes per pixel of a frame of this kind (depth and infrared: 16 bits).
int bytesPerPixel(StreamKind kind, PixelFormat format);
// The size of a frame of these settings: the cropping window when there is one.
void frameSize(const FrameSettings& s, int& x0, int& y0, int& w, int& h);
// Draws scene frame `frame` of device `deviceIndex` as a stream of this kind sees it.
void drawFrame(StreamKind kind, const FrameSettings& s, int deviceIndex, int frame, std::vector<uint8_t>& out);

// Environment.
std::string envText(const char* name);
int deviceCount();  // DV_SOFTDEVICE_DEVICES: 1 or 2
bool noImage();     // DV_SOFTDEVICE_NO_IMAGE=1

// The fault settings of one device clock, read when it is made.
struct Faults {
  long long unplugAfter = 0;  // scene frames; 0 = never
  double replugAfter = -1;    // seconds after the unplug; < 0 = never
  long long throwAfter = 0;   // scene frames; 0 = never
  double jitterMs = 0;
  Clock::duration firstDelay{0};
  static Faults fromEnvironment();
};

// A stream fed by a device clock. The clock calls isDue and produce for every stream due on a
// tick, then announce for each: every frame of one tick is drawn before any is announced.
class ClockSink {
 public:
  virtual ~ClockSink() = default;
  virtual StreamKind streamKind() const = 0;
  // Whether the stream delivers on tick k of the kTickHz clock.
  virtual bool isDue(uint64_t k) = 0;
  // Draws scene frame `sceneFrame` of tick k, stamped `timestamp` (us).
  virtual void produce(uint64_t k, int sceneFrame, uint64_t timestamp) = 0;
  virtual void announce() = 0;
};

// Told (from the clock's thread) when the clock stops for good: an unplug or a driver fault.
class ClockWatcher {
 public:
  virtual ~ClockWatcher() = default;
  virtual void deviceGone() = 0;
};

// Held while a clock tells its watchers that the device is gone, and taken before an OpenNI 1 node
// goes: OpenNI's handler of an error-state change asks every node of the context (another device's
// too) for its state, so no node may go while one runs.
std::mutex& goneLock();

// Whether a stream delivers on tick k at fps frames per second.
bool dueAt(uint64_t k, int fps);

// The clock of one device for one owner (an OpenNI 1 context, an opened OpenNI 2 device): its thread
// and its streams. It runs on an ofThread: an exception out of it is logged under the thread's name,
// and the clock is dead. A dead clock's thread ends; its watchers are told.
class DeviceClock : private ofThread {
 public:
  enum class Start { kOk, kDead, kBusy };
  DeviceClock(int index, uint64_t epoch);
  ~DeviceClock() override;

  // kBusy: colour and infrared never run together on one device.
  Start start(ClockSink* sink);
  void stop(ClockSink* sink);
  bool isDead() const { return dead; }
  // The device was unplugged: the clock stops for good (its thread tells the watchers and ends).
  void kill();
  void watch(ClockWatcher* w);
  void unwatch(ClockWatcher* w);

  const int index;       // which device of the bus
  const uint64_t epoch;  // the device's epoch the clock belongs to

 private:
  void threadedFunction() override;
  void threadedFunctionFailed(const std::string& what) override;
  // One tick (called and returning under the mutex, which it lets go while the streams draw and
  // announce); true when the device is to be unplugged after it.
  bool tick(uint64_t k, uint64_t timestamp, std::unique_lock<std::mutex>& hold);
  // Tells the watchers (under the mutex, which it lets go while they are told).
  void tellGone(std::unique_lock<std::mutex>& hold);

  const Faults faults;
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;         // a tick's delivery or a telling of the watchers has ended
  std::atomic<std::thread::id> self{};  // the clock's thread
  bool quit = false;                    // under mutex
  bool changed = false;                 // under mutex: the running set changed
  std::vector<ClockSink*> active;
  std::vector<ClockWatcher*> watchers;
  std::vector<ClockSink*> delivering;  // the streams of the tick being delivered
  bool telling = false;                // the watchers are being told
  std::atomic<bool> dead{false};
  long long moments = 0;  // scene frames delivered (device thread)
};

// What is plugged in, process-wide: one slot per device, the clocks made on it (one per owner) and
// whether it is out. A clock dies at an unplug; a clock made later belongs to the device as it is
// then (its epoch).
class Bus {
 public:
  static Bus& get();
  // Whether device `index` is plugged in now.
  bool plugged(int index);
  // The clock of device `index` for an owner: the live one of the device's current epoch, or a new
  // one; none while the device is out.
  std::shared_ptr<DeviceClock> clockFor(const void* owner, int index);
  // A clock's fault unplugs its device (once per device and settings); nothing when it had already
  // been unplugged once or the clock is of an earlier epoch.
  void unplug(int index, uint64_t epoch, double replugAfter);
  // A clock that is going away.
  void forget(DeviceClock* clock, int index);

 private:
  struct Slot {
    std::string settings;  // the values the state belongs to
    bool out = false;      // unplugged now
    bool spent = false;    // the unplug has happened
    bool comesBack = false;
    Clock::time_point backAt;
    uint64_t epoch = 0;
    std::vector<DeviceClock*> members;                          // every clock alive on the device
    std::map<const void*, std::weak_ptr<DeviceClock>> byOwner;  // the clock each owner uses
  };
  void refresh(Slot& s);

  std::mutex mutex;
  Slot slots[kMaxDevices];
};

}  // namespace ofSoftDevice
