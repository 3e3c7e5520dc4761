// The software sensor as an OpenNI 2 driver (libdvsoftdevice2.so.0): the same devices, scene,
// modes, registration, mirror, cropping, clock and faults as the OpenNI 1 module, through
// OpenNI 2's driver interface. See ofSoftDevice.h for what a device presents; here, in OpenNI 2's
// terms:
//   devices  URI "dvsoft://<serial>", vendor kVendor, name kDeviceName; the serial in
//            ONI_DEVICE_PROPERTY_SERIAL_NUMBER; ONI_DEVICE_PROPERTY_IMAGE_REGISTRATION OFF or
//            DEPTH_TO_COLOR (depth of every depth stream of the device lines up with colour).
//   depth    DEPTH_1_MM at 640 x 480 and 320 x 240, 30 and 60 fps.
//   colour   RGB888, YUV422 (U Y0 V Y1) and GRAY8 at 320 x 240 @ 30 and 60, 640 x 480 @ 30,
//            1280 x 1024 @ 15 and 30. Not on a device of DV_SOFTDEVICE_NO_IMAGE=1.
//   infrared GRAY16 at 640 x 480 and 320 x 240, 30 fps. Colour and infrared of one device never
//            run together: starting one while the other runs fails (ONI_STATUS_ERROR).
//   Every stream: mirroring, cropping, the field of view, min and max value, stride.
// Frames: the timestamp is the clock's scheduled time of the tick (us), frameIndex the tick's
// number in the stream's own frame rate (k * fps / 60), so depth and colour of one moment at the
// same rate have the same index and OpenNI 2's frame sync pairs them.
// The bus is watched every 20 ms: a device that goes (DV_SOFTDEVICE_UNPLUG_AFTER) is reported
// with OpenNI 2's device-state (error) and device-disconnected events, its streams deliver no more;
// a device that comes back (DV_SOFTDEVICE_REPLUG_AFTER) is reported connected and opens again.
#define XN_NEW(type, arg) new type(arg)
#define XN_DELETE(p) delete (p)
#include <Driver/OniDriverAPI.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ofSoftDevice.h"
#include "ofSoftDeviceCore.h"
#include "ofSyntheticScene.h"
#include "ofThread.h"

namespace {

namespace sd = ofSoftDevice;
namespace scene = ofSyntheticScene;

constexpr const char* kUriPrefix = "dvsoft://";

std::string uriOf(int index) { return kUriPrefix + sd::serialOf(index); }

int indexOfUri(const char* uri) {
  for (int i = 0; i < sd::kMaxDevices; ++i) {
    if (uri != nullptr && uriOf(i) == uri) return i;
  }
  return -1;
}

OniDeviceInfo infoOf(int index) {
  OniDeviceInfo info{};
  std::strncpy(info.uri, uriOf(index).c_str(), sizeof(info.uri) - 1);
  std::strncpy(info.vendor, sd::kVendor, sizeof(info.vendor) - 1);
  std::strncpy(info.name, sd::kDeviceName, sizeof(info.name) - 1);
  return info;
}

std::vector<OniVideoMode> modesOf(OniSensorType type) {
  std::vector<OniVideoMode> out;
  if (type == ONI_SENSOR_DEPTH) {
    for (auto m : {std::array<int, 3>{640, 480, 30}, {320, 240, 30}, {320, 240, 60}, {640, 480, 60}})
      out.push_back({ONI_PIXEL_FORMAT_DEPTH_1_MM, m[0], m[1], m[2]});
  } else if (type == ONI_SENSOR_COLOR) {
    for (OniPixelFormat f : {ONI_PIXEL_FORMAT_RGB888, ONI_PIXEL_FORMAT_YUV422, ONI_PIXEL_FORMAT_GRAY8}) {
      for (auto m :
           {std::array<int, 3>{640, 480, 30}, {320, 240, 30}, {320, 240, 60}, {1280, 1024, 15}, {1280, 1024, 30}})
        out.push_back({f, m[0], m[1], m[2]});
    }
  } else {
    for (auto m : {std::array<int, 3>{640, 480, 30}, {320, 240, 30}})
      out.push_back({ONI_PIXEL_FORMAT_GRAY16, m[0], m[1], m[2]});
  }
  return out;
}

sd::StreamKind kindOf(OniSensorType type) {
  return type == ONI_SENSOR_DEPTH   ? sd::StreamKind::kDepth
         : type == ONI_SENSOR_COLOR ? sd::StreamKind::kImage
                                    : sd::StreamKind::kInfra;
}

sd::PixelFormat formatOf(OniPixelFormat f) {
  return f == ONI_PIXEL_FORMAT_YUV422  ? sd::PixelFormat::kYuv422
         : f == ONI_PIXEL_FORMAT_GRAY8 ? sd::PixelFormat::kGray8
                                       : sd::PixelFormat::kRgb24;
}

template <class T>
OniStatus getValue(const T& value, void* data, int* size) {
  if (data == nullptr || size == nullptr || *size < int(sizeof(T))) return ONI_STATUS_BAD_PARAMETER;
  std::memcpy(data, &value, sizeof(T));
  *size = sizeof(T);
  return ONI_STATUS_OK;
}

template <class T>
bool readValue(const void* data, int size, T& out) {
  if (data == nullptr || size != int(sizeof(T))) return false;
  std::memcpy(&out, data, sizeof(T));
  return true;
}

class SoftDevice2;

class SoftStream2 : public oni::driver::StreamBase, public sd::ClockSink {
 public:
  SoftStream2(SoftDevice2& device, std::shared_ptr<sd::DeviceClock> clock, OniSensorType type)
      : device(device), clock(std::move(clock)), type(type), modes(modesOf(type)) {
    mode = modes.front();
  }
  ~SoftStream2() override {
    detach();
    std::lock_guard<std::mutex> hold(mutex);
    dropPending();  // a frame drawn and never announced goes back to OpenNI 2
  }

  void detach() { clock->stop(this); }

  OniStatus start() override {
    switch (clock->start(this)) {
      case sd::DeviceClock::Start::kOk: return ONI_STATUS_OK;
      case sd::DeviceClock::Start::kDead:
      case sd::DeviceClock::Start::kBusy: break;
    }
    return ONI_STATUS_ERROR;
  }
  void stop() override {
    clock->stop(this);
    std::lock_guard<std::mutex> hold(mutex);
    dropPending();
  }

  // The largest frame of any mode: OpenNI 2 allocates frames of this size.
  int getRequiredFrameSize() override {
    int most = 0;
    for (const OniVideoMode& m : modes) {
      most = std::max(most, m.resolutionX * m.resolutionY * sd::bytesPerPixel(kindOf(type), formatOf(m.pixelFormat)));
    }
    return most;
  }

  OniBool isPropertySupported(int id) override {
    switch (id) {
      case ONI_STREAM_PROPERTY_VIDEO_MODE:
      case ONI_STREAM_PROPERTY_MIRRORING:
      case ONI_STREAM_PROPERTY_CROPPING:
      case ONI_STREAM_PROPERTY_HORIZONTAL_FOV:
      case ONI_STREAM_PROPERTY_VERTICAL_FOV:
      case ONI_STREAM_PROPERTY_MAX_VALUE:
      case ONI_STREAM_PROPERTY_MIN_VALUE:
      case ONI_STREAM_PROPERTY_STRIDE: return TRUE;
      default: return FALSE;
    }
  }

  OniStatus getProperty(int id, void* data, int* size) override {
    std::lock_guard<std::mutex> hold(mutex);
    switch (id) {
      case ONI_STREAM_PROPERTY_VIDEO_MODE: return getValue(mode, data, size);
      case ONI_STREAM_PROPERTY_MIRRORING: return getValue(OniBool(mirror), data, size);
      case ONI_STREAM_PROPERTY_CROPPING: return getValue(crop, data, size);
      case ONI_STREAM_PROPERTY_HORIZONTAL_FOV: return getValue(float(scene::kHorizontalFov), data, size);
      case ONI_STREAM_PROPERTY_VERTICAL_FOV: return getValue(float(scene::kVerticalFov), data, size);
      case ONI_STREAM_PROPERTY_MAX_VALUE:
        return getValue(int(type == ONI_SENSOR_DEPTH ? scene::kMaxDepth
                            : type == ONI_SENSOR_IR  ? 2047
                                                     : 255),
                        data, size);
      case ONI_STREAM_PROPERTY_MIN_VALUE: return getValue(int(0), data, size);
      case ONI_STREAM_PROPERTY_STRIDE: {
        const int w = crop.enabled ? crop.width : mode.resolutionX;
        return getValue(int(w * sd::bytesPerPixel(kindOf(type), formatOf(mode.pixelFormat))), data, size);
      }
      default: return ONI_STATUS_NOT_SUPPORTED;
    }
  }

  OniStatus setProperty(int id, const void* data, int size) override {
    if (id == ONI_STREAM_PROPERTY_VIDEO_MODE) {
      OniVideoMode m;
      if (!readValue(data, size, m)) return ONI_STATUS_BAD_PARAMETER;
      if (std::none_of(modes.begin(), modes.end(), [&](const OniVideoMode& s) {
            return s.pixelFormat == m.pixelFormat && s.resolutionX == m.resolutionX && s.resolutionY == m.resolutionY &&
                   s.fps == m.fps;
          })) {
        return ONI_STATUS_NOT_SUPPORTED;
      }
      std::lock_guard<std::mutex> hold(mutex);
      if (m.resolutionX != mode.resolutionX) crop.enabled = FALSE;  // a window of the old size means nothing now
      mode = m;
      changed();
      return ONI_STATUS_OK;
    }
    if (id == ONI_STREAM_PROPERTY_MIRRORING) {
      OniBool on;
      if (!readValue(data, size, on)) return ONI_STATUS_BAD_PARAMETER;
      std::lock_guard<std::mutex> hold(mutex);
      mirror = on != FALSE;
      changed();
      return ONI_STATUS_OK;
    }
    if (id == ONI_STREAM_PROPERTY_CROPPING) {
      OniCropping c;
      if (!readValue(data, size, c)) return ONI_STATUS_BAD_PARAMETER;
      std::lock_guard<std::mutex> hold(mutex);
      if (c.enabled && (c.width <= 0 || c.height <= 0 || c.originX < 0 || c.originY < 0 ||
                        c.originX + c.width > mode.resolutionX || c.originY + c.height > mode.resolutionY)) {
        return ONI_STATUS_BAD_PARAMETER;
      }
      crop = c;
      changed();
      return ONI_STATUS_OK;
    }
    return ONI_STATUS_NOT_SUPPORTED;
  }

  OniStatus convertDepthToColorCoordinates(StreamBase* colorStream, int depthX, int depthY, OniDepthPixel /*z*/,
                                           int* colorX, int* colorY) override;

  // ClockSink
  sd::StreamKind streamKind() const override { return kindOf(type); }
  bool isDue(uint64_t k) override {
    std::lock_guard<std::mutex> hold(mutex);
    return sd::dueAt(k, mode.fps);
  }
  void produce(uint64_t k, int sceneFrame, uint64_t timestamp) override;
  void announce() override {
    OniFrame* frame;
    {
      std::lock_guard<std::mutex> hold(mutex);
      frame = pending;
      pending = nullptr;
    }
    if (frame == nullptr) return;
    raiseNewFrame(frame);
    getServices().releaseFrame(frame);
  }

  int width() {
    std::lock_guard<std::mutex> hold(mutex);
    return mode.resolutionX;
  }

 private:
  // Under the mutex: frames drawn before a change are dropped.
  void changed() {
    ++version;
    dropPending();
  }
  void dropPending() {
    if (pending != nullptr) getServices().releaseFrame(pending);
    pending = nullptr;
  }

  SoftDevice2& device;
  const std::shared_ptr<sd::DeviceClock> clock;
  const OniSensorType type;
  const std::vector<OniVideoMode> modes;
  std::mutex mutex;  // guards everything below
  OniVideoMode mode{};
  bool mirror = false;
  OniCropping crop{};
  uint64_t version = 0;
  OniFrame* pending = nullptr;
  std::vector<uint8_t> picture;  // device thread
};

class SoftDriver2;

class SoftDevice2 : public oni::driver::DeviceBase, public sd::ClockWatcher {
 public:
  SoftDevice2(SoftDriver2& driver, int index) : index(index), driver(driver) {
    for (OniSensorType t : {ONI_SENSOR_DEPTH, ONI_SENSOR_COLOR, ONI_SENSOR_IR}) {
      if (t == ONI_SENSOR_COLOR && sd::noImage()) continue;
      modes.push_back(modesOf(t));
      sensors.push_back({t, int(modes.back().size()), nullptr});
    }
    for (std::size_t i = 0; i < sensors.size(); ++i) sensors[i].pSupportedVideoModes = modes[i].data();
  }
  ~SoftDevice2() override {
    if (clock) clock->unwatch(this);
  }
  // False when the device is not on the bus.
  bool connect() {
    clock = sd::Bus::get().clockFor(this, index);
    if (!clock) return false;
    clock->watch(this);
    return true;
  }

  OniStatus getSensorInfoList(OniSensorInfo** out, int* count) override {
    *out = sensors.data();
    *count = int(sensors.size());
    return ONI_STATUS_OK;
  }
  oni::driver::StreamBase* createStream(OniSensorType type) override {
    if (std::none_of(sensors.begin(), sensors.end(), [&](const OniSensorInfo& s) { return s.sensorType == type; })) {
      return nullptr;
    }
    return new SoftStream2(*this, clock, type);
  }
  void destroyStream(oni::driver::StreamBase* stream) override {
    static_cast<SoftStream2*>(stream)->detach();  // the clock calls it no more before any part of it goes
    delete stream;
  }

  OniBool isPropertySupported(int id) override {
    return id == ONI_DEVICE_PROPERTY_SERIAL_NUMBER || id == ONI_DEVICE_PROPERTY_IMAGE_REGISTRATION ||
           id == ONI_DEVICE_PROPERTY_FIRMWARE_VERSION || id == ONI_DEVICE_PROPERTY_HARDWARE_VERSION ||
           id == ONI_DEVICE_PROPERTY_DRIVER_VERSION;
  }
  OniStatus getProperty(int id, void* data, int* size) override {
    switch (id) {
      case ONI_DEVICE_PROPERTY_SERIAL_NUMBER: return text(sd::serialOf(index), data, size);
      case ONI_DEVICE_PROPERTY_FIRMWARE_VERSION: return text("1.0", data, size);
      case ONI_DEVICE_PROPERTY_HARDWARE_VERSION: return getValue(int(1), data, size);
      case ONI_DEVICE_PROPERTY_DRIVER_VERSION: return getValue(OniVersion{1, 0, 0, 0}, data, size);
      case ONI_DEVICE_PROPERTY_IMAGE_REGISTRATION:
        return getValue(registered ? ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR : ONI_IMAGE_REGISTRATION_OFF, data, size);
      default: return ONI_STATUS_NOT_SUPPORTED;
    }
  }
  OniStatus setProperty(int id, const void* data, int size) override {
    if (id != ONI_DEVICE_PROPERTY_IMAGE_REGISTRATION) return ONI_STATUS_NOT_SUPPORTED;
    OniImageRegistrationMode m;
    if (!readValue(data, size, m) || !isImageRegistrationModeSupported(m)) return ONI_STATUS_BAD_PARAMETER;
    registered = m == ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR;
    return ONI_STATUS_OK;
  }
  OniBool isImageRegistrationModeSupported(OniImageRegistrationMode m) override {
    return m == ONI_IMAGE_REGISTRATION_OFF || (m == ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR && !sd::noImage());
  }

  void deviceGone() override;

  bool isRegistered() const { return registered; }
  const int index;

 private:
  static OniStatus text(const std::string& s, void* data, int* size) {
    if (data == nullptr || size == nullptr || *size < int(s.size()) + 1) return ONI_STATUS_BAD_PARAMETER;
    std::memcpy(data, s.c_str(), s.size() + 1);
    *size = int(s.size()) + 1;
    return ONI_STATUS_OK;
  }

  SoftDriver2& driver;
  std::shared_ptr<sd::DeviceClock> clock;
  std::vector<std::vector<OniVideoMode>> modes;
  std::vector<OniSensorInfo> sensors;
  std::atomic<bool> registered{false};
};

void SoftStream2::produce(uint64_t k, int sceneFrame, uint64_t timestamp) {
  sd::FrameSettings s;
  OniVideoMode m;
  OniCropping c;
  uint64_t drawn;
  {
    std::lock_guard<std::mutex> hold(mutex);
    m = mode;
    c = crop;
    drawn = version;
    s.width = m.resolutionX;
    s.height = m.resolutionY;
    s.fps = m.fps;
    s.mirror = mirror;
    s.cropped = c.enabled != FALSE;
    s.cropX = c.originX;
    s.cropY = c.originY;
    s.cropWidth = c.width;
    s.cropHeight = c.height;
    s.format = formatOf(m.pixelFormat);
  }
  s.registered = type == ONI_SENSOR_DEPTH && device.isRegistered();
  sd::drawFrame(kindOf(type), s, device.index, sceneFrame, picture);
  int x0, y0, w, h;
  sd::frameSize(s, x0, y0, w, h);
  OniFrame* frame = getServices().acquireFrame();
  if (frame == nullptr) return;
  if (frame->dataSize < int(picture.size())) {
    getServices().releaseFrame(frame);
    return;
  }
  std::memcpy(frame->data, picture.data(), picture.size());
  frame->dataSize = int(picture.size());
  frame->sensorType = type;
  frame->timestamp = timestamp;
  frame->frameIndex = int(k * uint64_t(m.fps) / sd::kTickHz);
  frame->width = w;
  frame->height = h;
  frame->videoMode = m;
  frame->croppingEnabled = s.cropped;
  frame->cropOriginX = x0;
  frame->cropOriginY = y0;
  frame->stride = w * sd::bytesPerPixel(kindOf(type), s.format);
  std::lock_guard<std::mutex> hold(mutex);
  if (drawn != version) {
    getServices().releaseFrame(frame);
    return;
  }
  dropPending();
  pending = frame;
}

OniStatus SoftStream2::convertDepthToColorCoordinates(StreamBase* colorStream, int depthX, int depthY,
                                                      OniDepthPixel /*z*/, int* colorX, int* colorY) {
  auto* colour = dynamic_cast<SoftStream2*>(colorStream);
  if (type != ONI_SENSOR_DEPTH || colour == nullptr || colour->type != ONI_SENSOR_COLOR)
    return ONI_STATUS_BAD_PARAMETER;
  const int w = width(), cw = colour->width();
  const int sx = sd::pictureToScene(depthX, w) + (device.isRegistered() ? 0 : sd::kViewpointOffset);
  *colorX = sx * cw / scene::kWidth;
  *colorY = sd::pictureToScene(depthY, w) * cw / scene::kWidth;
  return ONI_STATUS_OK;
}

// The driver: the devices on the bus, watched by a thread that tells OpenNI 2 what comes and goes.
class SoftDriver2 : public oni::driver::DriverBase, private ofThread {
 public:
  explicit SoftDriver2(OniDriverServices* services) : DriverBase(services) {}
  ~SoftDriver2() override { shutdown(); }

  OniStatus initialize(oni::driver::DeviceConnectedCallback connected, oni::driver::DeviceDisconnectedCallback gone,
                       oni::driver::DeviceStateChangedCallback state, void* cookie) override {
    const OniStatus status = DriverBase::initialize(connected, gone, state, cookie);
    if (status != ONI_STATUS_OK) return status;
    look();  // the devices there now are enumerated at once
    startThread(true, false);
    return ONI_STATUS_OK;
  }
  oni::driver::DeviceBase* deviceOpen(const char* uri, const char* /*mode*/) override {
    const int index = indexOfUri(uri);
    if (index < 0 || index >= sd::deviceCount()) return nullptr;
    auto* device = new SoftDevice2(*this, index);
    if (!device->connect()) {
      delete device;
      return nullptr;
    }
    return device;
  }
  void deviceClose(oni::driver::DeviceBase* device) override { delete device; }
  OniStatus tryDevice(const char* uri) override {
    const int index = indexOfUri(uri);
    return index >= 0 && index < sd::deviceCount() && sd::Bus::get().plugged(index) ? ONI_STATUS_OK : ONI_STATUS_ERROR;
  }
  void shutdown() override {
    {
      std::lock_guard<std::mutex> hold(mutex);
      quit = true;
    }
    wake.notify_all();
    waitForThread(true);
  }
  // Every stream of the device runs on one clock: frames of one moment share their index, which
  // OpenNI 2 pairs.
  void* enableFrameSync(oni::driver::StreamBase** streams, int count) override {
    if (count < 2) return nullptr;
    for (int i = 0; i < count; ++i) {
      if (dynamic_cast<SoftStream2*>(streams[i]) == nullptr) return nullptr;
    }
    return new int(count);
  }
  void disableFrameSync(void* group) override { delete static_cast<int*>(group); }

  // A device's clock stopped (an unplug or a fault): its state is an error.
  void clockGone(int index) {
    const OniDeviceInfo info = infoOf(index);
    deviceStateChanged(&info, ONI_DEVICE_STATE_ERROR);
  }

 private:
  void threadedFunction() override {
    std::unique_lock<std::mutex> hold(mutex);
    while (!quit) {
      if (wake.wait_for(hold, std::chrono::milliseconds(20), [&] { return quit; })) break;
      hold.unlock();
      look();
      hold.lock();
    }
  }
  // Tells OpenNI 2 of every device that came or went since the last look.
  void look() {
    std::lock_guard<std::mutex> hold(lookMutex);
    for (int i = 0; i < sd::kMaxDevices; ++i) {
      const bool now = i < sd::deviceCount() && sd::Bus::get().plugged(i);
      if (now == present[i]) continue;
      present[i] = now;
      const OniDeviceInfo info = infoOf(i);
      if (now) {
        deviceConnected(&info);
      } else {
        deviceDisconnected(&info);
      }
    }
  }

  std::mutex mutex, lookMutex;
  std::condition_variable wake;
  bool quit = false;
  bool present[sd::kMaxDevices] = {};
};

void SoftDevice2::deviceGone() { driver.clockGone(index); }

}  // namespace

ONI_EXPORT_DRIVER(SoftDriver2)
