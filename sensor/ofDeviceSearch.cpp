// Looking for a live device again: the search in a context of its own, the choice of the device
// that came back, and the searching thread.
#include "ofDeviceSearch.h"

#include <XnOpenNI.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "ofLiveDevice.h"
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
  // Then OpenNI 2's devices, as the sensor looks for them after OpenNI 1's: those its listeners say
  // are there, without a call into OpenNI 2 from this thread (see ofOpenNI2Present). Where no
  // sensor has started OpenNI 2, the device gone was OpenNI 1's, and OpenNI 2 is left unstarted.
  for (const ofLiveDeviceInfo& d : ofOpenNI2Present()) out.devices.push_back({d.name, d.serial});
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
