// Looking for a live device again: the search in a context of its own, the choice of the device
// that came back, the searching thread, and a live sensor's set-up read and restored.
#include "ofDeviceSearch.h"

#include <XnOpenNI.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "ofLog.h"
#include "ofxOpenNI.h"

namespace {

const char* const kLog = "ofDeviceSearch";

// Text an identification call fills in; empty when the call fails.
template <class Call>
std::string identification(Call call) {
  XnChar text[256] = {};
  XnUInt32 size = sizeof(text);
  if (call(text, &size) != XN_STATUS_OK) return "";
  return std::string(text, strnlen(text, sizeof(text)));
}

std::string describe(const ofFoundDevice& d) { return d.serial.empty() ? d.name : d.name + " (" + d.serial + ")"; }

}  // namespace

ofDeviceSearchResult ofSearchDevices() {
  ofDeviceSearchResult out;
  XnContext* context = nullptr;
  const XnStatus status = xnInit(&context);
  if (status != XN_STATUS_OK) {
    out.failure = std::string("the OpenNI runtime did not start: ") + xnGetStatusString(status);
    return out;
  }
  XnNodeInfoList* list = nullptr;
  // No device is no failure: the list stays empty.
  if (xnEnumerateProductionTrees(context, XN_NODE_TYPE_DEVICE, nullptr, &list, nullptr) == XN_STATUS_OK &&
      list != nullptr) {
    for (XnNodeInfoListIterator it = xnNodeInfoListGetFirst(list); xnNodeInfoListIteratorIsValid(it);
         it = xnNodeInfoListGetNext(it)) {
      XnNodeInfo* info = xnNodeInfoListGetCurrent(it);
      const XnProductionNodeDescription* d = xnNodeInfoGetDescription(info);
      ofFoundDevice found;
      found.name = std::string(d->strVendor) + " " + d->strName;
      XnNodeHandle node = nullptr;
      // The serial is the device's to tell: it is opened for that, and let go at once.
      if (xnCreateProductionTree(context, info, &node) == XN_STATUS_OK && node != nullptr) {
        if (xnIsCapabilitySupported(node, XN_CAPABILITY_DEVICE_IDENTIFICATION)) {
          const std::string name =
              identification([node](XnChar* t, XnUInt32* size) { return xnGetDeviceName(node, t, size); });
          if (!name.empty()) found.name = name;
          found.serial = identification([node](XnChar* t, XnUInt32* size) { return xnGetSerialNumber(node, t, size); });
        }
        xnProductionNodeRelease(node);
      }
      out.devices.push_back(found);
    }
  }
  if (list != nullptr) xnNodeInfoListFree(list);
  xnContextRelease(context);
  return out;
}

int ofChooseReturnedDevice(const std::string& goneSerial, const std::vector<ofFoundDevice>& found) {
  if (!goneSerial.empty()) {
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (found[i].serial == goneSerial) return static_cast<int>(i);
    }
  }
  // Without serials to compare, only a device found alone can be taken for the one gone.
  if (found.size() == 1 && (goneSerial.empty() || found[0].serial.empty())) return 0;
  return -1;
}

std::string ofOpenDeviceSerial(const ofxOpenNI& sensor) {
  if (sensor.isPlaying() || !sensor.isDeviceReady()) return "";
  XnNodeHandle any = sensor.getDepthGenerator();
  if (any == nullptr) any = sensor.getImageGenerator();
  if (any == nullptr) any = sensor.getInfraGenerator();
  if (any == nullptr) return "";
  XnContext* context = xnGetRefContextFromNodeHandle(any);
  if (context == nullptr) return "";
  std::string serial;
  XnNodeInfoList* list = nullptr;
  if (xnEnumerateExistingNodesByType(context, XN_NODE_TYPE_DEVICE, &list) == XN_STATUS_OK && list != nullptr) {
    XnNodeInfoListIterator it = xnNodeInfoListGetFirst(list);
    if (xnNodeInfoListIteratorIsValid(it)) {
      XnNodeHandle device = xnNodeInfoGetRefHandle(xnNodeInfoListGetCurrent(it));
      if (device != nullptr) {
        if (xnIsCapabilitySupported(device, XN_CAPABILITY_DEVICE_IDENTIFICATION)) {
          serial = identification([device](XnChar* t, XnUInt32* size) { return xnGetSerialNumber(device, t, size); });
        }
        xnProductionNodeRelease(device);
      }
    }
    xnNodeInfoListFree(list);
  }
  xnContextRelease(context);
  return serial;
}

namespace {

ofLiveSetup::Mode modeOf(XnNodeHandle node) {
  ofLiveSetup::Mode m;
  XnMapOutputMode mode{};
  if (node != nullptr && xnGetMapOutputMode(node, &mode) == XN_STATUS_OK) m = {mode.nXRes, mode.nYRes, mode.nFPS};
  return m;
}

bool sameMode(const ofLiveSetup::Mode& a, const ofLiveSetup::Mode& b) {
  return a.width == b.width && a.height == b.height && a.fps == b.fps;
}

XnNodeHandle pictureNode(const ofxOpenNI& sensor) {
  return sensor.isImageOn() ? sensor.getImageGenerator() : sensor.isInfraOn() ? sensor.getInfraGenerator() : nullptr;
}

bool isMirrored(const ofxOpenNI& sensor) {
  for (XnNodeHandle node : {sensor.getDepthGenerator(), pictureNode(sensor)}) {
    if (node != nullptr && xnIsCapabilitySupported(node, XN_CAPABILITY_MIRROR)) return xnIsMirrored(node) != 0;
  }
  return false;
}

bool isRegistered(const ofxOpenNI& sensor) {
  XnNodeHandle depth = sensor.isDepthOn() ? sensor.getDepthGenerator() : nullptr;
  XnNodeHandle image = sensor.isImageOn() ? sensor.getImageGenerator() : nullptr;
  return depth != nullptr && image != nullptr && xnIsCapabilitySupported(depth, XN_CAPABILITY_ALTERNATIVE_VIEW_POINT) &&
         xnIsViewPointAs(depth, image) != 0;
}

// Sets the node's mode when it differs from the one wanted (nothing when that is not known).
bool restoreMode(ofxOpenNI& sensor, XnNodeHandle node, const ofLiveSetup::Mode& want, const char* what) {
  if (node == nullptr || want.width == 0 || sameMode(modeOf(node), want)) return true;
  if (sensor.setGeneratorResolution(node, want.width, want.height, want.fps)) return true;
  ofLogWarning(kLog) << "the " << what << " mode " << want.width << "x" << want.height << " at " << want.fps
                     << " fps could not be set again";
  return false;
}

}  // namespace

ofLiveSetup ofReadLiveSetup(const ofxOpenNI& sensor) {
  ofLiveSetup s;
  s.depth = sensor.isDepthOn();
  s.image = sensor.isImageOn();
  s.infra = sensor.isInfraOn();
  if (s.depth) s.depthMode = modeOf(sensor.getDepthGenerator());
  s.pictureMode = modeOf(pictureNode(sensor));
  s.mirrored = isMirrored(sensor);
  s.registered = isRegistered(sensor);
  return s;
}

bool ofRestoreLiveSetup(ofxOpenNI& sensor, const ofLiveSetup& setup) {
  bool ok = true;
  // The picture stream: colour and infrared are never on together.
  if (setup.infra && !sensor.isInfraOn()) {
    const bool hadImage = sensor.isImageOn();
    if (hadImage) sensor.removeImageGenerator();
    if (!sensor.addInfraGenerator()) {
      ofLogWarning(kLog) << "the infrared stream could not be started again";
      if (hadImage) sensor.addImageGenerator();
      ok = false;
    }
  } else if (setup.image && !sensor.isImageOn()) {
    const bool hadInfra = sensor.isInfraOn();
    if (hadInfra) sensor.removeInfraGenerator();
    if (!sensor.addImageGenerator()) {
      ofLogWarning(kLog) << "the colour stream could not be started again";
      if (hadInfra) sensor.addInfraGenerator();
      ok = false;
    }
  } else if (!setup.image && !setup.infra) {
    if (sensor.isImageOn()) sensor.removeImageGenerator();
    if (sensor.isInfraOn()) sensor.removeInfraGenerator();
  }
  if (setup.depth && !sensor.isDepthOn() && !sensor.addDepthGenerator()) {
    ofLogWarning(kLog) << "the depth stream could not be started again";
    ok = false;
  }
  // Modes before the viewpoint: a device may set its viewpoint back when its mode changes.
  if (sensor.isDepthOn()) ok = restoreMode(sensor, sensor.getDepthGenerator(), setup.depthMode, "depth") && ok;
  ok = restoreMode(sensor, pictureNode(sensor), setup.pictureMode, sensor.isImageOn() ? "colour" : "infrared") && ok;
  if (isMirrored(sensor) != setup.mirrored) {
    sensor.setMirror(setup.mirrored);
    if (isMirrored(sensor) != setup.mirrored) {
      ofLogWarning(kLog) << "mirroring could not be turned " << (setup.mirrored ? "on" : "off") << " again";
      ok = false;
    }
  }
  // Off is set whatever the viewpoint reads: depth may still be seen from a colour camera whose
  // node has been swapped for infrared, and only the image node can be asked about.
  XnNodeHandle depth = sensor.isDepthOn() ? sensor.getDepthGenerator() : nullptr;
  if (setup.registered && !isRegistered(sensor)) sensor.registerDepthToImage();
  if (!setup.registered && depth != nullptr && xnIsCapabilitySupported(depth, XN_CAPABILITY_ALTERNATIVE_VIEW_POINT)) {
    xnResetViewPoint(depth);
  }
  if (isRegistered(sensor) != setup.registered) {
    ofLogWarning(kLog) << "registration could not be turned " << (setup.registered ? "on" : "off") << " again";
    ok = false;
  }
  return ok;
}

// ---------------------------------------------------------------------------------------------
// The searching thread

ofDeviceSearcher::~ofDeviceSearcher() { end(); }

void ofDeviceSearcher::begin(const std::string& wantedSerial, const std::string& wantedName, int period) {
  end();
  serial = wantedSerial;
  name = wantedName;
  periodMs = std::max(1, period);
  {
    std::lock_guard<std::mutex> hold(wakeMutex);
    stopAsked = false;
  }
  {
    std::lock_guard<std::mutex> hold(resultMutex);
    foundIt = false;
    result = ofFoundDevice();
  }
  searchCount = 0;
  othersLogged.clear();
  startThread(true, false);
}

void ofDeviceSearcher::end() {
  {
    std::lock_guard<std::mutex> hold(wakeMutex);
    stopAsked = true;
  }
  wake.notify_all();
  if (thread.joinable()) waitForThread(true);
}

bool ofDeviceSearcher::found(ofFoundDevice* device) {
  std::lock_guard<std::mutex> hold(resultMutex);
  if (foundIt && device != nullptr) *device = result;
  return foundIt;
}

void ofDeviceSearcher::threadedFunction() {
  while (isThreadRunning()) {
    const ofDeviceSearchResult search = ofSearchDevices();
    ++searchCount;
    const int chosen = search.failure.empty() ? ofChooseReturnedDevice(serial, search.devices) : -1;
    if (chosen >= 0) {
      std::lock_guard<std::mutex> hold(resultMutex);
      result = search.devices[static_cast<std::size_t>(chosen)];
      foundIt = true;
      return;
    }
    for (const ofFoundDevice& other : search.devices) {
      const std::string text = describe(other);
      if (std::find(othersLogged.begin(), othersLogged.end(), text) != othersLogged.end()) continue;
      othersLogged.push_back(text);
      ofLogNotice(kLog) << "found " << text << ", not " << describe({name, serial}) << ": still looking";
    }
    std::unique_lock<std::mutex> hold(wakeMutex);
    if (wake.wait_for(hold, std::chrono::milliseconds(periodMs), [this] { return stopAsked; })) return;
  }
}
