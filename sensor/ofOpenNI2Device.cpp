// A live device through OpenNI 2's C++ API: enumeration, streams at listed modes, mirror,
// registration onto colour, depth/colour frame sync, reading frames of one moment, and a device
// that goes away (told by OpenNI 2's device listeners).
#include <OpenNI.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ofLiveDevice.h"
#include "ofOpenNI2Library.h"
#include "ofLog.h"
#include "ofOpenNI2Recorder.h"
#include "ofOpenNI2Streams.h"

namespace {

const char* const kRuntime = "OpenNI 2";
const char* const kLog = "ofxOpenNI2";
const char* const kRecorderTakesNoLateStream = ofOpenNI2Recorder::kTakesNoLateStream;

using ofOpenNI2Streams::formatFits;
using ofOpenNI2Streams::indexOf;
using ofOpenNI2Streams::sensorOf;

class Device;

// The devices open in this process, for OpenNI 2's listeners (its own thread). Never destroyed: a
// sensor may be stopped from an exit handler, after the program's static objects have gone.
std::mutex& openMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::set<Device*>& openDevices() {
  static std::set<Device*>* s = new std::set<Device*>;
  return *s;
}

struct Listener : openni::OpenNI::DeviceConnectedListener,
                  openni::OpenNI::DeviceDisconnectedListener,
                  openni::OpenNI::DeviceStateChangedListener {
  void onDeviceConnected(const openni::DeviceInfo* info) override;
  void onDeviceDisconnected(const openni::DeviceInfo* info) override;
  void onDeviceStateChanged(const openni::DeviceInfo* info, openni::DeviceState state) override;
};

void closeOpenDevices();

// OpenNI 2's error text on one line: its lines joined with "; ", tabs and runs of spaces as one.
std::string oneLine(const std::string& text) {
  std::string out, line;
  auto flush = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) out += (out.empty() ? "" : "; ") + line;
    line.clear();
  };
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      flush();
    } else if (c == ' ' || c == '\t') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  flush();
  return out;
}

std::atomic<bool> started{false};

// What the listeners have been told of each device, by URI, with the name and serial the last
// enumeration read: whether it is there now. A search reads it on its own thread without calling
// into OpenNI 2: OpenNI 2 keeps a record of every thread that ever called it and, on a call from a
// thread it has not seen, checks each recorded one with pthread_kill(id, 0); the id of a thread that
// has ended is dangling, and once its stack has been unmapped that check crashes inside the library.
// So a searching thread never calls OpenNI 2, and a thread that comes and goes has its calls made
// by the callers below. Never destroyed (the listener outlives the static objects).
struct Seen {
  std::string name, serial;
  bool there = true;
};
std::mutex& seenMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::map<std::string, Seen>& seenDevices() {
  static std::map<std::string, Seen>* s = new std::map<std::string, Seen>;
  return *s;
}
// A device the listeners say is there (connected, its state ok) or not (disconnected, in error).
// OpenNI 2 lists the recordings this process played (its file driver's "oni File" devices, by
// their path, also once closed) among its devices, and tells its listeners of them: they are none.
bool isRecording(const char* name, const char* uri) {
  struct stat file {};
  return (name != nullptr && std::strcmp(name, "oni File") == 0) ||
         (uri != nullptr && ::stat(uri, &file) == 0 && S_ISREG(file.st_mode));
}

void noteThere(const openni::DeviceInfo* info, bool there) {
  if (info == nullptr || info->getUri() == nullptr || isRecording(info->getName(), info->getUri())) return;
  std::lock_guard<std::mutex> hold(seenMutex());
  Seen& seen = seenDevices()[info->getUri()];
  if (seen.name.empty() && info->getName() != nullptr) seen.name = info->getName();
  seen.there = there;
}

// Threads that call OpenNI 2 on behalf of threads that come and go (a sensor's frame thread ends
// at every stop): OpenNI 2 must not see a thread end (see seenDevices). Each runs one call at a
// time; one is made when none is free, and none ever ends. Never destroyed. (The other calls come
// from the thread that set the sensor up; one made from a thread that ends goes through here too.)
class Callers {
 public:
  static Callers& get() {
    static Callers* callers = new Callers;
    return *callers;
  }
  // Runs call on one of them and waits for it; what it throws is thrown here.
  void run(const std::function<void()>& call) {
    Worker* w = take();
    std::exception_ptr thrown;
    {
      std::unique_lock<std::mutex> hold(w->mutex);
      w->call = &call;
      w->thrown = &thrown;
      w->wake.notify_all();
      w->wake.wait(hold, [w] { return w->call == nullptr; });
    }
    give(w);
    if (thrown) std::rethrow_exception(thrown);
  }

 private:
  struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    const std::function<void()>* call = nullptr;  // under mutex: the call to make, null when done
    std::exception_ptr* thrown = nullptr;
  };
  Worker* take() {
    {
      std::lock_guard<std::mutex> hold(mutex);
      if (!idle.empty()) {
        Worker* w = idle.back();
        idle.pop_back();
        return w;
      }
    }
    Worker* w = new Worker;
    std::thread([w] {
      std::unique_lock<std::mutex> hold(w->mutex);
      for (;;) {
        w->wake.wait(hold, [w] { return w->call != nullptr; });
        try {
          (*w->call)();
        } catch (...) {
          *w->thrown = std::current_exception();
        }
        w->call = nullptr;
        w->wake.notify_all();
      }
    }).detach();
    return w;
  }
  void give(Worker* w) {
    std::lock_guard<std::mutex> hold(mutex);
    idle.push_back(w);
  }
  std::mutex mutex;
  std::vector<Worker*> idle;  // under mutex
};

bool ready(std::string* failure) {
  static std::once_flag once;
  static bool ok = false;
  static std::string* why = new std::string;
  std::call_once(once, [] {
    if (!ofOpenNI2LibraryLoaded(why)) return;
    if (openni::OpenNI::initialize() != openni::STATUS_OK) {
      *why = "OpenNI 2 could not start: " + oneLine(openni::OpenNI::getExtendedError());
      return;
    }
    // OpenNI 2 stays up for the whole process (a sensor may be stopped from an exit handler), and so
    // does the listener its threads call.
    Listener* listener = new Listener;
    openni::OpenNI::addDeviceConnectedListener(listener);
    openni::OpenNI::addDeviceDisconnectedListener(listener);
    openni::OpenNI::addDeviceStateChangedListener(listener);
    // The library was loaded now, so its own objects are destroyed at exit before anything set up
    // earlier is: devices still open then are closed first, while OpenNI 2 is whole, and a sensor
    // stopped later finds them closed.
    std::atexit(closeOpenDevices);
    ok = true;
    started = true;
  });
  if (!ok && failure != nullptr) *failure = *why;
  return ok;
}

std::vector<ofxOpenNIMode> modesOf(const openni::SensorInfo* info, ofxOpenNIStream stream) {
  std::vector<ofxOpenNIMode> modes;
  if (info == nullptr) return modes;
  const openni::Array<openni::VideoMode>& listed = info->getSupportedVideoModes();
  for (int i = 0; i < listed.getSize(); ++i) {
    if (!formatFits(stream, listed[i].getPixelFormat())) continue;
    const ofxOpenNIMode m{static_cast<uint32_t>(listed[i].getResolutionX()),
                          static_cast<uint32_t>(listed[i].getResolutionY()), static_cast<uint32_t>(listed[i].getFps())};
    if (std::find(modes.begin(), modes.end(), m) == modes.end()) modes.push_back(m);
  }
  return modes;
}

std::string serialOf(openni::Device& device) {
  char serial[256] = {};
  int size = sizeof(serial) - 1;
  if (device.getProperty(openni::DEVICE_PROPERTY_SERIAL_NUMBER, serial, &size) != openni::STATUS_OK) return "";
  return std::string(serial, strnlen(serial, sizeof(serial) - 1));
}

class Device : public ofLiveDevice {
 public:
  Device() = default;
  ~Device() override {
    {
      std::lock_guard<std::mutex> hold(openMutex());
      openDevices().erase(this);
    }
    close();
  }

  // Stops the streams and closes the device; later reads find nothing on. Again: nothing.
  void close() {
    std::lock_guard<std::mutex> hold(readMutex);
    endRecording("the device was closed");
    if (device.isValid()) device.setDepthColorSyncEnabled(false);
    for (int i = 0; i < 3; ++i) release(i);
    device.close();
  }

  bool open(const std::string& uriIn, std::string* why) {
    if (device.open(uriIn.c_str()) != openni::STATUS_OK) {
      *why = std::string("OpenNI 2 could not open ") + uriIn + ": " + openni::OpenNI::getExtendedError();
      return false;
    }
    uri = uriIn;
    const openni::DeviceInfo& info = device.getDeviceInfo();
    deviceName = info.getName();
    deviceSerial = serialOf(device);
    std::lock_guard<std::mutex> hold(openMutex());
    openDevices().insert(this);
    return true;
  }

  const char* runtime() const override { return kRuntime; }
  const std::string& name() const override { return deviceName; }
  const std::string& serial() const override { return deviceSerial; }

  std::vector<ofxOpenNIMode> modes(ofxOpenNIStream stream) const override {
    if (stream == ofxOpenNIStream::None) return {};
    return modesOf(const_cast<openni::Device&>(device).getSensorInfo(sensorOf(stream)), stream);
  }

  bool start(ofxOpenNIStream stream, const ofxOpenNIMode& request, std::string* why) override {
    std::lock_guard<std::mutex> hold(readMutex);
    if (stream == ofxOpenNIStream::None) return false;
    const int i = indexOf(stream);
    if (streams[i].isValid()) return true;
    const openni::SensorInfo* info = device.getSensorInfo(sensorOf(stream));
    if (info == nullptr) {
      *why = std::string("the device has no ") + ofStreamWord(stream) + " stream";
      return false;
    }
    const std::vector<ofxOpenNIMode> has = modesOf(info, stream);
    ofxOpenNIMode chosen;
    if (!ofMatchMode(request, has, &chosen)) {
      *why = std::string("the device has no ") + ofStreamWord(stream) + " mode " + ofModeText(request) + "; it has " +
             ofModesText(has);
      return false;
    }
    openni::VideoMode mode;
    const openni::Array<openni::VideoMode>& listed = info->getSupportedVideoModes();
    for (int k = 0; k < listed.getSize(); ++k) {
      if (formatFits(stream, listed[k].getPixelFormat()) && listed[k].getResolutionX() == int(chosen.width) &&
          listed[k].getResolutionY() == int(chosen.height) && listed[k].getFps() == int(chosen.fps)) {
        mode = listed[k];
        break;
      }
    }
    endRecording(std::string("the ") + ofStreamWord(stream) + " stream started (" + kRecorderTakesNoLateStream + ")");
    openni::VideoStream& s = streams[i];
    openni::Status status = s.create(device, sensorOf(stream));
    if (status == openni::STATUS_OK) status = s.setVideoMode(mode);
    if (status == openni::STATUS_OK && s.isPropertySupported(openni::STREAM_PROPERTY_MIRRORING)) {
      s.setMirroringEnabled(mirror);
    }
    if (status == openni::STATUS_OK) status = s.start();
    if (status != openni::STATUS_OK) {
      *why = std::string("OpenNI 2 refused the ") + ofStreamWord(stream) +
             " stream: " + openni::OpenNI::getExtendedError();
      release(i);
      return false;
    }
    frames[i].release();
    sync();
    return true;
  }

  void stop(ofxOpenNIStream stream) override {
    if (stream == ofxOpenNIStream::None) return;
    std::lock_guard<std::mutex> hold(readMutex);
    const int i = indexOf(stream);
    if (!streams[i].isValid()) return;
    endRecording(std::string("the ") + ofStreamWord(stream) + " stream was turned off (" + kRecorderTakesNoLateStream +
                 ")");
    device.setDepthColorSyncEnabled(false);
    release(i);
    sync();
  }

  bool isOn(ofxOpenNIStream stream) const override {
    return stream != ofxOpenNIStream::None && streams[indexOf(stream)].isValid();
  }

  ofxOpenNIMode mode(ofxOpenNIStream stream) const override {
    if (!isOn(stream)) return {0, 0, 0};
    const openni::VideoMode m = const_cast<openni::VideoStream&>(streams[indexOf(stream)]).getVideoMode();
    return {static_cast<uint32_t>(m.getResolutionX()), static_cast<uint32_t>(m.getResolutionY()),
            static_cast<uint32_t>(m.getFps())};
  }

  bool setMirror(bool on, std::string* why) override {
    std::lock_guard<std::mutex> hold(readMutex);
    for (openni::VideoStream& s : streams) {
      if (s.isValid() && !s.isPropertySupported(openni::STREAM_PROPERTY_MIRRORING)) {
        *why = "a stream of the device cannot mirror";
        return false;
      }
    }
    for (openni::VideoStream& s : streams) {
      if (s.isValid() && s.setMirroringEnabled(on) != openni::STATUS_OK) {
        *why = std::string("OpenNI 2 refused: ") + openni::OpenNI::getExtendedError();
        for (openni::VideoStream& back : streams) {
          if (back.isValid()) back.setMirroringEnabled(mirror);
        }
        return false;
      }
    }
    mirror = on;
    return true;
  }

  bool setRegistration(bool on, std::string* why) override {
    std::lock_guard<std::mutex> hold(readMutex);
    const openni::ImageRegistrationMode want =
        on ? openni::IMAGE_REGISTRATION_DEPTH_TO_COLOR : openni::IMAGE_REGISTRATION_OFF;
    if (device.getImageRegistrationMode() == want) return true;
    if (!device.isImageRegistrationModeSupported(want)) {
      *why = "the device cannot register depth onto colour";
      return false;
    }
    if (device.setImageRegistrationMode(want) != openni::STATUS_OK) {
      *why = std::string("OpenNI 2 refused: ") + openni::OpenNI::getExtendedError();
      return false;
    }
    return true;
  }

  bool isRegistered() const override {
    return const_cast<openni::Device&>(device).getImageRegistrationMode() == openni::IMAGE_REGISTRATION_DEPTH_TO_COLOR;
  }

  // On one of the callers: the thread that asks (a sensor's frame thread) ends at every stop.
  bool readFrames(int timeoutMs, const std::function<void(const ofLiveFrames&)>& take) override {
    bool read = false;
    Callers::get().run([&] { read = readNow(timeoutMs, take); });
    return read;
  }

 private:
  bool readNow(int timeoutMs, const std::function<void(const ofLiveFrames&)>& take) {
    std::lock_guard<std::mutex> hold(readMutex);
    openni::VideoStream* on[3];
    int onIndex[3];
    int count = 0;
    for (int i = 0; i < 3; ++i) {
      if (streams[i].isValid()) {
        on[count] = &streams[i];
        onIndex[count++] = i;
      }
    }
    if (count == 0 || !goneReason().empty()) return false;
    // Frames of one moment lie within half a frame period of each other (timestamps in us).
    int fastest = 30;
    for (int k = 0; k < count; ++k) fastest = std::max(fastest, on[k]->getVideoMode().getFps());
    const uint64_t tolerance = 500000u / static_cast<unsigned>(std::min(fastest, 1000));
    bool fresh[3] = {false, false, false};
    // A few waits at most: each takes what is ready, until every stream has a frame of one moment.
    for (int round = 0; round < 4 * count; ++round) {
      int ready = -1;
      if (openni::OpenNI::waitForAnyStream(on, count, &ready, timeoutMs) != openni::STATUS_OK || ready < 0) {
        return false;
      }
      const int i = onIndex[ready];
      if (streams[i].readFrame(&frames[i]) != openni::STATUS_OK) return false;
      fresh[i] = true;
      bool all = true;
      uint64_t newest = 0, oldest = ~uint64_t(0);
      for (int k = 0; k < count; ++k) {
        const int j = onIndex[k];
        all = all && fresh[j];
        if (!fresh[j]) continue;
        newest = std::max<uint64_t>(newest, frames[j].getTimestamp());
        oldest = std::min<uint64_t>(oldest, frames[j].getTimestamp());
      }
      if (!all) continue;
      if (newest - oldest > tolerance) {
        // The older frames wait for their partner of the newest one's moment.
        for (int k = 0; k < count; ++k) {
          const int j = onIndex[k];
          if (frames[j].getTimestamp() < newest) fresh[j] = false;
        }
        continue;
      }
      ofLiveFrames out;
      if (frames[0].isValid() && streams[0].isValid()) {
        out.depth = mapFrame(frames[0]);
        out.hasDepth = true;
      }
      for (int j : {1, 2}) {
        if (streams[j].isValid() && frames[j].isValid()) {
          out.picture = mapFrame(frames[j]);
          out.hasPicture = true;
          out.pictureStream = j == 1 ? ofxOpenNIStream::Image : ofxOpenNIStream::Infra;
        }
      }
      take(out);
      return true;
    }
    return false;
  }

 public:
  std::string goneReason() const override {
    std::lock_guard<std::mutex> hold(goneMutex);
    return gone;
  }

  int maxDepth() const override {
    return streams[0].isValid() ? const_cast<openni::VideoStream&>(streams[0]).getMaxPixelValue() : 0;
  }

  void depthToWorld(const ofVector3* in, ofVector3* out, std::size_t count) const override {
    const openni::VideoStream& depth = streams[0];
    for (std::size_t i = 0; i < count; ++i) {
      float x = 0, y = 0, z = 0;
      if (!depth.isValid() || openni::CoordinateConverter::convertDepthToWorld(depth, in[i].x, in[i].y, in[i].z, &x, &y,
                                                                               &z) != openni::STATUS_OK) {
        x = y = z = 0;
      }
      out[i] = ofVector3(x, y, z);
    }
  }

  std::shared_ptr<ofLiveRecording> record(const std::string& file, const ofLiveRecording::FrameHook& hook,
                                          std::string* why) override {
    std::lock_guard<std::mutex> hold(readMutex);
    if (recording && !recording->isOver()) {
      *why = "a recording is under way";
      return nullptr;
    }
    recording = ofOpenNI2Recorder::start(streams, file, hook, why);
    return recording;
  }

  // OpenNI 2's listener thread.
  void noteGone(const char* uriGone, const std::string& reason) {
    if (uriGone == nullptr || uri != uriGone) return;
    std::lock_guard<std::mutex> hold(goneMutex);
    if (gone.empty()) gone = reason;
  }

 private:
  static ofMapFrame mapFrame(const openni::VideoFrameRef& f) {
    ofMapFrame m;
    m.width = static_cast<uint32_t>(f.getWidth());
    m.height = static_cast<uint32_t>(f.getHeight());
    m.offsetX = f.getCropOriginX() > 0 && f.getCroppingEnabled() ? static_cast<uint32_t>(f.getCropOriginX()) : 0;
    m.offsetY = f.getCropOriginY() > 0 && f.getCroppingEnabled() ? static_cast<uint32_t>(f.getCropOriginY()) : 0;
    m.fullWidth = static_cast<uint32_t>(f.getVideoMode().getResolutionX());
    m.fullHeight = static_cast<uint32_t>(f.getVideoMode().getResolutionY());
    m.dataBytes = static_cast<uint64_t>(f.getDataSize());
    m.frameId = static_cast<uint32_t>(f.getFrameIndex()) + 1;
    m.data = f.getData();
    return m;
  }

  // Depth and colour delivered together where the device can (both on, at one rate: OpenNI 2 holds
  // a synced frame back until its partner of the same moment comes, which at two rates never does
  // for every other frame of the faster stream; the cycle then pairs them by time itself).
  // OpenNI 2 hands the sync object it makes here to the driver's thread that delivers the frames
  // without a lock in between: the two streams are stopped meanwhile (a stream's stop returns once
  // the driver has let go of it) and started again.
  void sync() {
    if (streams[0].isValid() && streams[1].isValid() &&
        streams[0].getVideoMode().getFps() == streams[1].getVideoMode().getFps()) {
      streams[0].stop();
      streams[1].stop();
      device.setDepthColorSyncEnabled(true);
      streams[0].start();
      streams[1].start();
    }
  }

  // A recording holds the streams that were on when it started: it ends, its file finished, before
  // they change. Under readMutex.
  void endRecording(const std::string& why) {
    if (recording) recording->end(why);
  }

  void release(int i) {
    frames[i].release();
    if (!streams[i].isValid()) return;
    streams[i].stop();
    streams[i].destroy();
  }

  openni::Device device;
  std::string uri, deviceName, deviceSerial;
  std::mutex readMutex;  // the streams and frames: one operation at a time
  openni::VideoStream streams[3];
  openni::VideoFrameRef frames[3];
  bool mirror = false;
  // The last recording of OpenNI 2's recorder on the streams (kept: its frame counters may still be
  // called while it ends).
  std::shared_ptr<ofOpenNI2Recorder> recording;
  mutable std::mutex goneMutex;
  std::string gone;  // under goneMutex
};

// The other holders of OpenNI 2's objects, under openMutex. Never destroyed.
std::map<const void*, std::function<void()>>& exitClosers() {
  static auto* closers = new std::map<const void*, std::function<void()>>;
  return *closers;
}

void closeOpenDevices() {
  std::lock_guard<std::mutex> hold(openMutex());
  for (Device* d : openDevices()) d->close();
  for (auto& held : exitClosers()) held.second();
  exitClosers().clear();
}

void Listener::onDeviceConnected(const openni::DeviceInfo* info) { noteThere(info, true); }

void Listener::onDeviceDisconnected(const openni::DeviceInfo* info) {
  noteThere(info, false);
  std::lock_guard<std::mutex> hold(openMutex());
  for (Device* d : openDevices()) d->noteGone(info->getUri(), "the device was disconnected");
}

void Listener::onDeviceStateChanged(const openni::DeviceInfo* info, openni::DeviceState state) {
  noteThere(info, state == openni::DEVICE_STATE_OK);
  if (state == openni::DEVICE_STATE_OK) return;
  std::lock_guard<std::mutex> hold(openMutex());
  for (Device* d : openDevices()) {
    d->noteGone(info->getUri(),
                state == openni::DEVICE_STATE_ERROR ? "the device reports an error" : "the device is not ready");
  }
}

}  // namespace

std::vector<ofLiveDeviceInfo> ofOpenNI2Devices(bool details, std::string* failure) {
  std::vector<ofLiveDeviceInfo> out;
  if (!ready(failure)) return out;
  openni::Array<openni::DeviceInfo> list;
  openni::OpenNI::enumerateDevices(&list);
  for (int i = 0; i < list.getSize(); ++i) {
    if (isRecording(list[i].getName(), list[i].getUri())) continue;
    ofLiveDeviceInfo d;
    d.runtime = kRuntime;
    d.name = list[i].getName();
    d.uri = list[i].getUri();
    d.line = std::string(list[i].getVendor()) + " " + list[i].getName() + " at " + d.uri;
    // The serial (and modes) come from the device itself: it is opened for a moment.
    openni::Device device;
    if (device.open(d.uri.c_str()) == openni::STATUS_OK) {
      d.serial = serialOf(device);
      if (details) {
        d.depthModes = modesOf(device.getSensorInfo(openni::SENSOR_DEPTH), ofxOpenNIStream::Depth);
        d.colorModes = modesOf(device.getSensorInfo(openni::SENSOR_COLOR), ofxOpenNIStream::Image);
        d.infraModes = modesOf(device.getSensorInfo(openni::SENSOR_IR), ofxOpenNIStream::Infra);
      }
      device.close();
    }
    out.push_back(d);
  }
  // What the list says of a device not heard of before; the listeners alone say whether one is
  // still there (a device in error stays listed until its driver tells of the disconnection).
  std::lock_guard<std::mutex> hold(seenMutex());
  for (const ofLiveDeviceInfo& d : out) {
    const auto known = seenDevices().emplace(d.uri, Seen{d.name, d.serial, true});
    if (!known.second && !d.serial.empty()) known.first->second.serial = d.serial;
    if (!known.second && !d.name.empty()) known.first->second.name = d.name;
  }
  return out;
}

std::vector<ofLiveDeviceInfo> ofOpenNI2Present() {
  std::vector<ofLiveDeviceInfo> out;
  if (!started) return out;
  std::lock_guard<std::mutex> hold(seenMutex());
  for (const auto& [uri, seen] : seenDevices()) {
    if (!seen.there) continue;
    ofLiveDeviceInfo d;
    d.runtime = kRuntime;
    d.uri = uri;
    d.name = seen.name;
    d.serial = seen.serial;
    out.push_back(d);
  }
  return out;
}

bool ofOpenNI2Started() { return started; }

bool ofOpenNI2Ready(std::string* failure) { return ready(failure); }

void ofOpenNI2Call(const std::function<void()>& call) { Callers::get().run(call); }

void ofOpenNI2CloseAtExit(const void* holder, std::function<void()> close) {
  std::lock_guard<std::mutex> hold(openMutex());
  exitClosers()[holder] = std::move(close);
}

void ofOpenNI2ForgetAtExit(const void* holder) {
  std::lock_guard<std::mutex> hold(openMutex());
  exitClosers().erase(holder);
}

std::unique_ptr<ofLiveDevice> ofOpenNI2Open(const std::string& uri, std::string* why) {
  if (!ready(why)) return nullptr;
  auto device = std::make_unique<Device>();
  if (!device->open(uri, why)) return nullptr;
  return device;
}
