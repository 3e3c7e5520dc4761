// ofxOpenNI: the context and devices (initialising, playing a recording, creating the nodes it holds).
#include "ofxOpenNI.h"

#include <cstring>
#include <string>
#include <vector>

#include "ofDeviceList.h"
#include "ofGLEnums.h"
#include "ofUtils.h"
#include "ofLiveDevice.h"
#include "ofOpenNI1Device.h"
#include "ofOpenNI1Playback.h"
#include "ofxOpenNIInternal.h"
#include "ofxOpenNIRecording.h"

using namespace ofxOpenNIInternal;

// ---------------------------------------------------------------------------------------------
// Context and devices

bool ofxOpenNI::initContext(const std::string& xmlPathIn) {
  if (g_bIsContextReady) return true;
  ofLogNotice(logName) << "Init context...";
  for (const Stream& stream : kStreams) this->*stream.flag = false;
  g_bIsAudioOn = false;
  g_bIsDepthRawOn = depthRawWanted.load();
  g_bIsPlaying = false;
  goneWarned = false;
  modeRefusal.clear();
  xmlPath = ofResolveDataPath(xmlPathIn);

  XnStatus status;
  XnContext* made = nullptr;
  if (xmlPathIn.empty()) {
    status = xnInit(&made);
    // "initilized" (sic): the log text is kept as it is on purpose; logs and tests match it.
    logStatus(LOG_VERBOSE, "Context initilized", status);
    contextForcedShutdown = false;
  } else {
    XnNodeHandle script = nullptr;
    // A recording the XML opens is checked as one given directly would be (OpenNI opens relative
    // names from the current folder).
    status = XN_STATUS_OK;
    for (const std::string& file : recordingsNamedIn(xmlPath)) {
      std::string why;
      if (isRegularFile(file) && (!ofCheckRecordingFile(file, &why) ||
                                  !ofProbeRecording(file, kProbeReadSeconds, kProbeDeadlineSeconds, &why))) {
        ofLogWarning(logName) << "Refusing " << file << ": " << why;
        status = XN_STATUS_CORRUPT_FILE;
        break;
      }
    }
    if (status == XN_STATUS_OK) status = xnInitFromXmlFileEx(xmlPath.c_str(), &made, nullptr, &script);
    // The script node holds the nodes the file made: it is released with the context, not before.
    if (status == XN_STATUS_OK) {
      scriptNode = script;
    } else if (script != nullptr) {
      xnProductionNodeRelease(script);
    }
    contextForcedShutdown = true;
    // "initilized" (sic) kept on purpose, as above.
    logStatus(LOG_VERBOSE, "Context initilized from XML: " + xmlPath, status);
  }
  if (status == XN_STATUS_OK) {
    context = made;
    xnContextRegisterForShutdown(context, &ofxOpenNI::onContextShutdown, this, &shutdownNotice);
  } else if (made != nullptr) {
    xnContextRelease(made);
  }
  g_bIsContextReady = status == XN_STATUS_OK;
  if (g_bIsContextReady) {
    XnVersion v{};
    xnGetVersion(&v);
    ofLogNotice(logName) << "openni driver version: " << int(v.nMajor) << "." << int(v.nMinor) << "." << v.nMaintenance
                         << "." << v.nBuild;
  }
  return g_bIsContextReady;
}

namespace {
// The check a recording gets before OpenNI opens it: the one the program started for this same
// unchanged file (its command-line check), else one of its own; null with the reason when the
// file is refused, or when the helper could not open it first.
std::shared_ptr<ofRecordingCheck> checkedAhead(const std::string& path, std::string* why) {
  std::shared_ptr<ofRecordingCheck> check = ofTakeRecordingCheck(path);
  ofRecordingVerdict verdict = ofRecordingVerdict::Accepted;
  if (!check) check = ofRecordingCheck::start(path, &verdict, why);
  if (check && !check->waitOpened(kProbeDeadlineSeconds, why)) check.reset();
  return check;
}
}  // namespace

bool ofxOpenNI::startPlayer(const std::string& oniPathIn) {
  if (g_bIsPlaying) {
    stop();
    initContext("");
  } else {
    if (g_bUseThreading) {
      stopThread();
      wakeWorker();
      waitForThread(true);
    }
    releaseAllNodes();
  }
  playerFailure.clear();
  if (!g_bIsContextReady) {
    playerFailure = "no OpenNI context";
    return false;
  }
  oniPath = ofResolveDataPath(oniPathIn);
  ofLogNotice(logName) << "Starting ONI player:" << oniPathIn;
  contextForcedShutdown = true;

  // OpenNI reads a recording's records without checking them, and some damaged files crash it:
  // the framing is checked and the file tried in a separate process first, unless that was done
  // for this same unchanged file already (ofVetRecording). Files that are not regular files are
  // left to OpenNI, which refuses them cleanly.
  XnStatus status = XN_STATUS_OK;
  std::string why;
  XnNodeHandle playerHandle = nullptr;
  std::shared_ptr<ofRecordingCheck> check;
  pendingSeek = 0;
  // OpenNI 1's player would read an OpenNI 2 recording's records as its own: OpenNI 2's plays it,
  // once the whole file is checked and tried in a separate process. An OpenNI 1 recording is
  // checked ahead of its playback.
  ofRecordingRuntime runtime = ofRecordingRuntime::OpenNI1;
  const bool openni2 =
      isRegularFile(oniPath) && ofRecordingRuntimeOf(oniPath, &runtime) && runtime == ofRecordingRuntime::OpenNI2;
  if (openni2 && !ofRecordingVetted(oniPath) &&
      (!ofCheckRecordingFile(oniPath, &why) ||
       !ofProbeRecording(oniPath, kProbeReadSeconds, kProbeDeadlineSeconds, &why))) {
    ofLogWarning(logName) << "Refusing " << oniPath << ": " << why;
    status = XN_STATUS_CORRUPT_FILE;
    playerFailure = why;
  } else if (!openni2 && isRegularFile(oniPath) && !ofRecordingVetted(oniPath) &&
             !(check = checkedAhead(oniPath, &why))) {
    ofLogWarning(logName) << "Refusing " << oniPath << ": " << why;
    status = XN_STATUS_CORRUPT_FILE;
    playerFailure = why;
  } else if (openni2) {
    status = startOpenNI2Player() ? XnStatus(XN_STATUS_OK) : XnStatus(XN_STATUS_CORRUPT_FILE);
    logStatus(LOG_VERBOSE, "Loading ONI through OpenNI 2: " + oniPath, status);
    if (g_bIsPlaying) start();
    return g_bIsPlaying;
  } else {
    status = xnContextOpenFileRecordingEx(context, oniPath.c_str(), &playerHandle);
    if (status != XN_STATUS_OK) playerFailure = std::string("OpenNI refused it: ") + xnGetStatusString(status);
  }
  logStatus(LOG_VERBOSE, "Loading ONI: " + oniPath, status);
  if (status == XN_STATUS_OK) {
    {
      ThreadedLock lock(*this);
      recordingCheck = check;
    }
    g_bIsPlaying = createNodesFromContext();
    if (playerHandle != nullptr) xnProductionNodeRelease(playerHandle);
    if (!g_bIsPlaying) playerFailure = "OpenNI found no stream in it";
    start();
  }
  return g_bIsPlaying;
}

bool ofxOpenNI::startOpenNI2Player() {
  std::string why;
  std::unique_ptr<ofLiveDevice> opened = ofOpenNI2OpenRecording(oniPath, &why);
  if (!opened) {
    playerFailure = "OpenNI 2 refused it: " + why;
    ofLogWarning(logName) << "Refusing " << oniPath << ": " << playerFailure;
    return false;
  }
  ThreadedLock lock(*this);
  ++nodeGeneration;
  liveDevice = std::move(opened);
  ofLivePlayback* playback = liveDevice->playback();
  // The streams come on as the recording was made: depth, and colour where it holds colour frames,
  // else infrared (which stays available for a swap when there is colour). A stream without frames
  // stays off.
  auto turnOn = [&](int nodeType) {
    const Stream& stream = *findStream(nodeType);
    const ofxOpenNIStream which = streamOfNodeType(nodeType);
    if (playback->frameCount(which) == 0) return false;
    std::string refused;
    this->*stream.flag = liveDevice->start(which, requestedModeOf(nodeType), &refused);
    if (!(this->*stream.flag)) {
      ofLogWarning(logName) << "Leaving " << nodeTypeName(nodeType) << " off: " << refused;
      return false;
    }
    ofLogVerbose(logName) << stream.createLine << " (OpenNI 2)";
    (this->*stream.allocate)();
    return true;
  };
  if (turnOn(kTypeDepth)) maxDepth = liveDevice->maxDepth();
  if (!turnOn(kTypeImage)) turnOn(kTypeInfra);
  g_bIsPlaying = g_bIsDepthOn || g_bIsImageOn || g_bIsInfraOn;
  if (!g_bIsPlaying) {
    playerFailure = "OpenNI 2 found no stream in it that can be shown";
    liveDevice.reset();
  }
  return g_bIsPlaying;
}

bool ofxOpenNI::createNodesFromContext() {
  XnNodeInfoList* list = nullptr;
  if (xnEnumerateExistingNodes(context, &list) != XN_STATUS_OK || list == nullptr) return false;
  if (!xnNodeInfoListIteratorIsValid(xnNodeInfoListGetFirst(list))) {
    xnNodeInfoListFree(list);
    return false;
  }
  {
    ThreadedLock lock(*this);
    ++nodeGeneration;
    auto each = [&](auto&& visit) {
      for (XnNodeInfoListIterator it = xnNodeInfoListGetFirst(list); xnNodeInfoListIteratorIsValid(it);
           it = xnNodeInfoListGetNext(it)) {
        XnNodeInfo* info = xnNodeInfoListGetCurrent(it);
        visit(info, xnNodeInfoGetDescription(info)->Type);
      }
    };
    auto takeNode = [&](XnNodeInfo* info, ofxOpenNINode& member) {
      XnNodeHandle h = xnNodeInfoGetRefHandle(info);
      member.take(h);
      if (h != nullptr) xnProductionNodeRelease(h);
    };
    // The player first: it tells which recorded streams hold frames, and plays them as the live
    // device. A played stream without frames is never turned on, since waiting on it would read the
    // file for ever.
    ofOpenNI1Playback* played = nullptr;
    each([&](XnNodeInfo* info, int type) {
      if (type != kTypePlayer || played != nullptr) return;
      ofLogVerbose(logName) << "Creating player from ONI/XML";
      g_bIsPlaying = true;
      ofxOpenNINode node;
      takeNode(info, node);
      auto made = std::make_unique<ofOpenNI1Playback>(context, node.get(), std::move(recordingCheck), logName,
                                                      [this] { return stopRequested(); });
      played = openni1Player = made.get();
      if (frameSink) played->setFrameSink(frameSink);
      liveDevice = std::move(made);
    });
    recordingCheck.reset();
    auto hasFrames = [&](XnNodeInfo* info) {
      return played == nullptr || played->recordedFrames(xnNodeInfoGetInstanceName(info)) > 0;
    };
    // Colour and infrared share the image buffers: with both present, colour comes on and infrared
    // stays available for a swap.
    bool imageComes = false;
    each([&](XnNodeInfo* info, int type) { imageComes = imageComes || (type == kTypeImage && hasFrames(info)); });
    each([&](XnNodeInfo* info, int type) {
      const Stream* stream = findStream(type);
      if (stream != nullptr && !hasFrames(info)) {
        ofLogVerbose(logName) << "Leaving " << nodeTypeName(type)
                              << " from ONI/XML off: the recording holds no frame of it";
        return;
      }
      if (stream != nullptr) {
        if (type == kTypeInfra && imageComes) {
          ofLogVerbose(logName) << "Keeping ir generator from ONI/XML off: the image generator is on";
          return;
        }
        ofLogVerbose(logName) << stream->createLine;
        this->*stream->flag = true;
        if (played != nullptr) {
          XnNodeHandle h = xnNodeInfoGetRefHandle(info);
          played->adopt(streamOfNodeType(type), h);
          if (h != nullptr) xnProductionNodeRelease(h);
          if (type == kTypeDepth) maxDepth = played->maxDepth();
        } else {
          takeNode(info, this->*stream->node);
        }
        (this->*stream->allocate)();
        return;
      }
      switch (type) {
        case kTypeDevice:
          ofLogVerbose(logName) << "Creating device from ONI/XML";
          takeNode(info, device);
          ++numDevices;
          g_bIsDeviceReady = true;
          break;
        case kTypeAudio:
          ofLogVerbose(logName) << "Creating audio generator from ONI/XML";
          g_bIsAudioOn = true;
          takeNode(info, audioGenerator);
          break;
        default: break;
      }
    });
  }
  xnNodeInfoListFree(list);
  // An XML set-up's script node alone is no set-up.
  return g_bIsPlaying || g_bIsDeviceReady || g_bIsDepthOn || g_bIsImageOn || g_bIsInfraOn || g_bIsAudioOn;
}

namespace {

// A device's own name where it can tell it, else its vendor and the module's name for it.
std::string nameOfDevice(XnNodeHandle node, const XnProductionNodeDescription& description) {
  if (xnIsCapabilitySupported(node, XN_CAPABILITY_DEVICE_IDENTIFICATION)) {
    XnChar name[256] = {};
    XnUInt32 size = sizeof(name);
    if (xnGetDeviceName(node, name, &size) == XN_STATUS_OK && name[0] != '\0') {
      return std::string(name, strnlen(name, sizeof(name)));
    }
  }
  return std::string(description.strVendor) + " " + description.strName;
}

// What the sensor modules answered when none found a device, on one line.
std::string whyNoDevice(XnEnumerationErrors* errors) {
  std::string why;
  for (XnEnumerationErrorsIterator it = xnEnumerationErrorsGetFirst(errors); xnEnumerationErrorsIteratorIsValid(it);
       it = xnEnumerationErrorsGetNext(it)) {
    const XnProductionNodeDescription* d = xnEnumerationErrorsGetCurrentDescription(it);
    if (!why.empty()) why += "; ";
    why +=
        std::string(d->strVendor) + "/" + d->strName + ": " + xnGetStatusString(xnEnumerationErrorsGetCurrentError(it));
  }
  if (!why.empty()) return why;
  const std::string modules = ofModuleListProblem();
  return modules.empty() ? "no sensor module is installed" : modules;
}

}  // namespace

bool ofxOpenNI::initDevice() {
  if (!g_bIsContextReady) initContext("");
  if (!g_bIsContextReady) {
    g_bIsDeviceReady = false;
    return false;
  }
  if (g_bIsDeviceReady) return true;
  ofLogNotice(logName) << "Init device...";
  XnNodeInfoList* list = nullptr;
  XnEnumerationErrors* errors = nullptr;
  xnNodeInfoListAllocate(&list);
  xnEnumerationErrorsAllocate(&errors);
  XnNodeInfoList* found = nullptr;
  XnStatus status = xnEnumerateProductionTrees(context, kTypeDevice, nullptr, &found, errors);
  logStatus(LOG_VERBOSE, "Enumerate devices", status);
  // No device is no fault of the runtime: said once, below, with what the modules answered.
  const bool noDevice = status == XN_STATUS_NO_NODE_PRESENT;
  if (status != XN_STATUS_OK && !noDevice) logEnumerationErrors(errors);

  numDevices = 0;
  deviceRefusal.clear();
  deviceSerial.clear();
  std::vector<XnNodeInfo*> infos;
  if (found != nullptr) {
    for (XnNodeInfoListIterator it = xnNodeInfoListGetFirst(found); xnNodeInfoListIteratorIsValid(it);
         it = xnNodeInfoListGetNext(it)) {
      infos.push_back(xnNodeInfoListGetCurrent(it));
      ++numDevices;
    }
  }
  // No spaces around the count ("Found0devices connected") on purpose; logs and tests match it.
  ofLogNotice(logName) << "Found" << numDevices << "devices connected";
  if (noDevice) ofLogNotice(logName) << "No depth sensor connected (" << whyNoDevice(errors) << ")";
  // The device asked for: by its place (1 the first), by its serial, or the instance's place (the
  // first where there is no such place).
  int place = -1;
  const bool byPlace = !deviceChoice.empty() && deviceChoice.find_first_not_of("0123456789") == std::string::npos &&
                       deviceChoice.size() < 6;
  if (deviceChoice.empty()) {
    place = infos.empty() ? -1 : (instanceID >= 0 && instanceID < numDevices ? instanceID : 0);
  } else if (byPlace) {
    const int n = std::stoi(deviceChoice);
    if (n >= 1 && n <= numDevices) place = n - 1;
  }
  std::vector<std::string> serials;
  status = numDevices > 0 ? XN_STATUS_OK : status;
  for (int i = 0; i < numDevices && status == XN_STATUS_OK && (place >= 0 || !byPlace); ++i) {
    // By serial, each device is opened until the one with that serial is found.
    if (place >= 0 && i != place) continue;
    XnNodeHandle made = nullptr;
    status = xnCreateProductionTree(context, infos[i], &made);
    logStatus(LOG_VERBOSE, "Creating production tree for device " + ofIntToText(place >= 0 ? instanceID : i), status);
    if (status != XN_STATUS_OK) break;
    const std::string serial = deviceSerialOf(made);
    if (place < 0 && serial != deviceChoice) {
      serials.push_back(serial.empty() ? "(no serial)" : serial);
      xnProductionNodeRelease(made);
      continue;
    }
    deviceName = nameOfDevice(made, *xnNodeInfoGetDescription(infos[i]));
    deviceSerial = serial;
    {
      ThreadedLock lock(*this);
      auto opened = std::make_unique<ofOpenNI1Device>(context, made, numDevices, deviceName, deviceSerial, logName);
      openni1 = opened.get();
      if (frameSink) openni1->setFrameSink(frameSink);
      liveDevice = std::move(opened);
    }
    xnProductionNodeRelease(made);
    break;
  }
  // OpenNI 2's devices come after OpenNI 1's: looked at when OpenNI 1 has not the one asked for.
  numLiveDevices = 0;
  bool live = false;
  if (!liveDevice && scriptNode == nullptr && (status == XN_STATUS_OK || noDevice)) {
    live = openLiveDevice(byPlace, &serials);
    if (live || numLiveDevices > 0) status = XN_STATUS_OK;
  }
  const int allDevices = numDevices + numLiveDevices;
  if (status == XN_STATUS_OK && !liveDevice && !deviceChoice.empty()) {
    if (byPlace) {
      deviceRefusal =
          "there is no device " + deviceChoice + ": " +
          (allDevices == 0 ? std::string("no device was found") : "the devices are 1 to " + std::to_string(allDevices));
    } else {
      std::string list;
      for (const std::string& s : serials) list += (list.empty() ? "" : ", ") + s;
      deviceRefusal = "there is no device with serial '" + deviceChoice +
                      "': " + (serials.empty() ? std::string("no device was found") : "the serials are " + list);
    }
    ofLogError(logName) << "Can't open the chosen device - " << deviceRefusal;
  }
  g_bIsDeviceReady = status == XN_STATUS_OK && liveDevice != nullptr;
  if (found != nullptr) xnNodeInfoListFree(found);
  xnNodeInfoListFree(list);
  xnEnumerationErrorsFree(errors);
  return g_bIsDeviceReady;
}

void ofxOpenNI::logEnumerationErrors(XnEnumerationErrors* errors) {
  if (errors == nullptr) return;
  for (XnEnumerationErrorsIterator it = xnEnumerationErrorsGetFirst(errors); xnEnumerationErrorsIteratorIsValid(it);
       it = xnEnumerationErrorsGetNext(it)) {
    char text[512] = {0};
    xnProductionNodeDescriptionToString(xnEnumerationErrorsGetCurrentDescription(it), text, sizeof(text));
    ofLogWarning(logName) << text << "failed:" << xnGetStatusString(xnEnumerationErrorsGetCurrentError(it));
  }
}

std::string ofxOpenNI::nodeTypeName(int type) {
  switch (type) {
    case -1: return "XN_NODE_TYPE_INVALID";
    case 1: return "XN_NODE_TYPE_DEVICE";
    case 2: return "XN_NODE_TYPE_DEPTH";
    case 3: return "XN_NODE_TYPE_IMAGE";
    case 4: return "XN_NODE_TYPE_AUDIO";
    case 5: return "XN_NODE_TYPE_IR";
    case 6: return "XN_NODE_TYPE_USER";
    case 7: return "XN_NODE_TYPE_RECORDER";
    case 8: return "XN_NODE_TYPE_PLAYER";
    case 9: return "XN_NODE_TYPE_GESTURE";
    case 10: return "XN_NODE_TYPE_SCENE";
    case 11: return "XN_NODE_TYPE_HANDS";
    case 12: return "XN_NODE_TYPE_CODEC";
    case 13: return "XN_NODE_TYPE_PRODUCTION_NODE";
    case 14: return "XN_NODE_TYPE_GENERATOR";
    case 15: return "XN_NODE_TYPE_MAP_GENERATOR";
    case 16: return "XN_NODE_TYPE_SCRIPT";
    case 17: return "XN_NODE_TYPE_FIRST_EXTENSION";
    default: return "UNKNOWN_NODE_TYPE";
  }
}

bool ofxOpenNI::recordingHas(ofxOpenNIStream stream) const {
  return g_bIsPlaying && liveDevice && liveDevice->playback() != nullptr &&
         liveDevice->playback()->frameCount(stream) > 0;
}

ofxOpenNIStream ofxOpenNI::getFramePicture() const { return streamOfNodeType(frontPicture); }

bool ofxOpenNI::openLiveDevice(bool byPlace, std::vector<std::string>* serials) {
  std::string failure;
  const std::vector<ofLiveDeviceInfo> found = ofOpenNI2Devices(false, &failure);
  // A runtime that is missing or does not start is left out with one line.
  if (!failure.empty()) ofLogWarning(logName) << failure;
  numLiveDevices = static_cast<int>(found.size());
  if (!found.empty()) ofLogNotice(logName) << "Found" << found.size() << "OpenNI 2 devices connected";
  int pick = -1;
  if (deviceChoice.empty()) {
    pick = found.empty() ? -1 : 0;
  } else if (byPlace) {
    const int n = std::stoi(deviceChoice) - numDevices;
    if (n >= 1 && n <= numLiveDevices) pick = n - 1;
  } else {
    for (int i = 0; i < numLiveDevices && pick < 0; ++i) {
      if (found[i].serial == deviceChoice || found[i].uri == deviceChoice) pick = i;
    }
    if (pick < 0) {
      for (const ofLiveDeviceInfo& d : found) serials->push_back(d.serial.empty() ? "(no serial)" : d.serial);
    }
  }
  if (pick < 0) return false;
  std::string why;
  std::unique_ptr<ofLiveDevice> opened = ofOpenNI2Open(found[pick].uri, &why);
  if (!opened) {
    ofLogError(logName) << "Can't open the device - " << why;
    return false;
  }
  ofLogNotice(logName) << "Opened " << found[pick].line << " through OpenNI 2";
  ThreadedLock lock(*this);
  liveDevice = std::move(opened);
  deviceName = liveDevice->name();
  deviceSerial = liveDevice->serial();
  return true;
}

void ofxOpenNI::adoptXmlNodes() {
  if (g_bIsPlaying || !g_bIsContextReady || !(depthGenerator || imageGenerator || infraGenerator)) return;
  ThreadedLock lock(*this);
  ++nodeGeneration;
  if (openni1 == nullptr) {
    auto made = std::make_unique<ofOpenNI1Device>(context, device.get(), numDevices, deviceName, deviceSerial, logName);
    openni1 = made.get();
    liveDevice = std::move(made);
  }
  for (const Stream& stream : kStreams) {
    ofxOpenNINode& node = this->*stream.node;
    if (node) openni1->adopt(streamOfNodeType(stream.nodeType), node.get());
    node.reset();
  }
  if (g_bIsDepthOn) maxDepth = liveDevice->maxDepth();
}

std::string ofxOpenNI::getDeviceRuntime() const {
  // A recording OpenNI 1 plays tells the runtime when it holds a device node.
  if (liveDevice && openni1Player == nullptr) return liveDevice->runtime();
  return device ? "OpenNI 1" : "";
}
