// ofxOpenNI: generators (adding and removing streams, output modes, mirroring, registration, playback).
#include "ofxOpenNI.h"

#include <cmath>
#include <vector>

#include "ofGLEnums.h"
#include "ofLiveDevice.h"
#include "ofOpenNI1Device.h"
#include "ofOpenNI1Playback.h"
#include "ofUtils.h"
#include "ofxOpenNIInternal.h"
#include "ofxOpenNIRecording.h"

using namespace ofxOpenNIInternal;

// ---------------------------------------------------------------------------------------------
// Generators

ofxOpenNINode* ofxOpenNI::nodeMember(int nodeType) {
  // findStream gives null for a type that is not one of the streams, and that null is passed on:
  // addGenerator and removeGenerator turn it into an error message.
  const Stream* stream = findStream(nodeType);
  return stream != nullptr ? &(this->*stream->node) : nullptr;
}

bool ofxOpenNI::addStream(int nodeType) {
  // The result is used unchecked, so only the three stream types may be passed in.
  const Stream& stream = *findStream(nodeType);
  std::atomic<bool>& flag = this->*stream.flag;
  bool on = false;
  {
    // addGenerator and setMirror take ThreadedLock again on this thread, so the lock has to allow
    // nesting. The block ends it before the worker is woken.
    ThreadedLock lock(*this);
    addGenerator(nodeType, flag);
    // addGenerator reports through the flag alone. The buffers are allocated only for a stream
    // that is on.
    if (flag) (this->*stream.allocate)();
    // A played node mirrors as it was recorded: it can't be changed.
    if (!g_bIsPlaying) setMirror(g_bMirror);
    // Copied while the lock is held, so the answer belongs to this call even if another thread
    // removes the stream straight after.
    on = flag;
  }
  wakeWorker();
  return on;
}

// The three getters look in the same order: the OpenNI 1 player, then the OpenNI 1 device, then
// the node held here. The result may be null and stays owned by whichever holds it.
XnNodeHandle ofxOpenNI::getDepthGenerator() const {
  if (openni1Player != nullptr) return openni1Player->node(ofxOpenNIStream::Depth);
  return openni1 != nullptr ? openni1->node(ofxOpenNIStream::Depth) : depthGenerator.get();
}

XnNodeHandle ofxOpenNI::getImageGenerator() const {
  if (openni1Player != nullptr) return openni1Player->node(ofxOpenNIStream::Image);
  return openni1 != nullptr ? openni1->node(ofxOpenNIStream::Image) : imageGenerator.get();
}

XnNodeHandle ofxOpenNI::getInfraGenerator() const {
  if (openni1Player != nullptr) return openni1Player->node(ofxOpenNIStream::Infra);
  return openni1 != nullptr ? openni1->node(ofxOpenNIStream::Infra) : infraGenerator.get();
}

bool ofxOpenNI::addDepthGenerator() { return addStream(kTypeDepth); }

bool ofxOpenNI::addImageGenerator() { return addStream(kTypeImage); }

bool ofxOpenNI::addInfraGenerator() { return addStream(kTypeInfra); }

// True means the stream is off afterwards, so removing one that was never on also returns true,
// with a warning in the log.
bool ofxOpenNI::removeStream(int nodeType) {
  std::atomic<bool>& flag = this->*findStream(nodeType)->flag;
  ThreadedLock lock(*this);
  removeGenerator(nodeType, flag);
  const bool off = !flag;
  return off;
}

bool ofxOpenNI::removeImageGenerator() { return removeStream(kTypeImage); }

bool ofxOpenNI::removeInfraGenerator() { return removeStream(kTypeInfra); }

// Slots are depth 0, image 1 and 2 for any other type, so callers have to rule out types that are
// no stream.
ofxOpenNIMode& ofxOpenNI::requestedModeOf(int nodeType) {
  return requestedModes[nodeType == kTypeDepth ? 0 : nodeType == kTypeImage ? 1 : 2];
}

void ofxOpenNI::setRequestedMode(ofxOpenNIStream stream, const ofxOpenNIMode& mode) {
  // None has node type 0, which requestedModeOf would place in slot 2 and so overwrite the
  // infrared request.
  if (stream == ofxOpenNIStream::None) return;
  ThreadedLock lock(*this);
  // Only stored here: addGenerator reads it when the stream is next added, and a running stream
  // keeps its mode.
  requestedModeOf(nodeTypeOf(stream)) = mode;
}

ofxOpenNIMode ofxOpenNI::getRequestedMode(ofxOpenNIStream stream) const {
  const int type = nodeTypeOf(stream);
  // requestedModeOf is not const, so this const getter works out the index itself. The two
  // mappings must stay the same.
  return requestedModes[type == kTypeDepth ? 0 : type == kTypeImage ? 1 : 2];
}

// Tells the mode in use, not the requested one. Without a live device, all zeros stand for no
// node, no such stream or a mode that could not be read.
ofxOpenNIMode ofxOpenNI::getStreamMode(ofxOpenNIStream stream) const {
  if (liveDevice) return liveDevice->mode(stream);
  const int type = nodeTypeOf(stream);
  const XnNodeHandle node = type == kTypeDepth   ? depthGenerator.get()
                            : type == kTypeImage ? imageGenerator.get()
                            : type == kTypeInfra ? infraGenerator.get()
                                                 : nullptr;
  XnMapOutputMode mode{};
  if (node == nullptr || xnGetMapOutputMode(node, &mode) != XN_STATUS_OK) return {0, 0, 0};
  return {mode.nXRes, mode.nYRes, mode.nFPS};
}

// The outcome is left in the flag. The checks run in order and the first that applies decides, so
// a stream that is already on keeps running and its flag stays true.
void ofxOpenNI::addGenerator(int nodeType, std::atomic<bool>& flag) {
  ThreadedLock lock(*this);
  const std::string name = nodeTypeName(nodeType);
  ofLogNotice(logName) << "Adding generator type" << name;
  ofxOpenNINode* member = nodeMember(nodeType);
  // Colour and infrared share one picture buffer and texture, and most sensors cannot stream both.
  const bool pictureTaken = (nodeType == kTypeImage && g_bIsInfraOn) || (nodeType == kTypeInfra && g_bIsImageOn);
  if (!g_bIsContextReady) {
    ofLogError(logName) << "Context is not setup - please call ofxOpenNI::setup() first";
  } else if (flag) {
    ofLogWarning(logName) << "Can't add" << name
                          << " - there is already a generator of this type and you can only have one";
  } else if (member == nullptr) {
    ofLogError(logName) << "Don't know how to add this type of generator/node";
    flag = false;
  } else if (pictureTaken) {
    ofLogError(logName) << "Can't add" << name << " while the " << (nodeType == kTypeImage ? "infrared" : "image")
                        << " generator is on: colour and infrared share one picture - remove the other first";
  } else if (liveDevice) {
    // Goes up before the start is tried, so a refused start changes it too.
    ++nodeGeneration;
    std::string why;
    flag = liveDevice->start(streamOfNodeType(nodeType), requestedModeOf(nodeType), &why);
    // Read only once depth has started; a refused start leaves the previous limit in place.
    if (flag && nodeType == kTypeDepth) maxDepth = liveDevice->maxDepth();
    if (openni1Player != nullptr) {
      // The player's lines tell of its nodes (a node OpenNI does not have is told there alone).
      if (!flag && !why.empty()) ofLogError(logName) << "Can't add" << name << " - " << why;
    } else {
      // A refusal over the mode is recognised by its wording alone, so the device's messages
      // matter here. The spaces count: "modes" does not match.
      if (!flag && why.find(" mode ") != std::string::npos) modeRefusal = why;
      if (!flag) ofLogError(logName) << "Can't add" << name << " - " << why;
      ofLogVerbose(logName) << "Starting " << name << " stream through " << liveDevice->runtime() << ": "
                            << (flag ? "OK" : "refused");
    }
  } else {
    // No live device and no recording: OpenNI is asked for a node all the same (it has none).
    flag = false;
    ++nodeGeneration;
    XnNodeHandle made = nullptr;
    XnStatus status = XN_STATUS_OK;
    if (nodeType == kTypeDepth) {
      status = xnCreateDepthGenerator(context, &made, nullptr, nullptr);
    } else if (nodeType == kTypeImage) {
      status = xnCreateImageGenerator(context, &made, nullptr, nullptr);
    } else {
      // Types other than the three streams were turned away above, so what is left here is
      // infrared.
      status = xnCreateIRGenerator(context, &made, nullptr, nullptr);
    }
    const ofxOpenNIMode mode = requestedModeOf(nodeType);
    if (status == XN_STATUS_OK) {
      // The member must hold a reference of its own, because the one that came with the creation
      // is released on the next line.
      member->take(made);
      xnProductionNodeRelease(made);
    }
    logStatus(LOG_VERBOSE, "Creating " + name + " generator", status);
    if (status != XN_STATUS_OK) {
      // No node: nothing to set up or start.
    } else if (setGeneratorResolution(member->get(), mode.width, mode.height, mode.fps)) {
      if (*member) status = xnStartGenerating(member->get());
      logStatus(LOG_VERBOSE, "Starting " + name + " generator", status);
    } else {
      // setGeneratorResolution has already logged the real status and returns only a bool; any
      // status but OK makes the flag false below.
      status = XN_STATUS_ERROR;
    }
    flag = status == XN_STATUS_OK;
    // A node that did not come on is let go at once: nothing is held that the flags don't show.
    if (!flag) member->reset();
  }
}

void ofxOpenNI::removeGenerator(int nodeType, std::atomic<bool>& flag) {
  ThreadedLock lock(*this);
  const std::string name = nodeTypeName(nodeType);
  ofLogNotice(logName) << "Removing generator type" << name;
  ofxOpenNINode* member = nodeMember(nodeType);
  if (!g_bIsContextReady) {
    ofLogError(logName) << "Context is not setup - please call ofxOpenNI::setup() first";
    // With no context nothing can be running, so the flag is put right even though the call is an
    // error.
    flag = false;
  } else if (!flag) {
    ofLogWarning(logName) << "Can't remove" << name << " as it's not on!";
  } else if (member == nullptr) {
    flag = false;
    ofLogError(logName) << "Don't know how to remove this type of generator/node";
  } else if (liveDevice) {
    // The flag goes off before the stream is stopped, so whoever reads it without the lock no
    // longer counts on a node that is going away.
    flag = false;
    ++nodeGeneration;
    liveDevice->stop(streamOfNodeType(nodeType));
  } else {
    flag = false;
    ++nodeGeneration;
    const XnStatus status = xnStopGenerating(member->get());
    const bool released = status == XN_STATUS_OK;
    // The node is let go only after it has stopped. If stopping fails it is kept and the flag goes
    // back on, so that flag and node still agree.
    if (released) member->reset();
    logStatus(LOG_VERBOSE, "Stopping " + name + " generator", status);
    flag = !released;
  }
}

bool ofxOpenNI::setGeneratorResolution(XnNodeHandle node, uint32_t w, uint32_t h, uint32_t rate) {
  ThreadedLock lock(*this);
  bool ok = false;
  if (node == nullptr) {
    ofLogError(logName) << "setGeneratorResolution() called on invalid generator!";
  } else {
    // The name may be null, and building a std::string from null is undefined, hence the fallback
    // to an empty one.
    const char* nodeName = xnGetNodeName(node);
    std::string text = "Setting " + std::string(nodeName ? nodeName : "") + " resolution: " + std::to_string(w) +
                       " x " + std::to_string(h) + " at " + std::to_string(rate) + "fps";
    XnMapOutputMode mode{w, h, rate};
    // A played node is locked in the mode it was recorded with: that mode is what it delivers.
    const XnStatus status = g_bIsPlaying ? XN_STATUS_OK : xnSetMapOutputMode(node, &mode);
    if (g_bIsPlaying) {
      // Zeroed first, so that a failed read logs 0 x 0 rather than stray values.
      XnMapOutputMode recorded{};
      xnGetMapOutputMode(node, &recorded);
      text += " - played node keeps its recorded " + std::to_string(recorded.nXRes) + " x " +
              std::to_string(recorded.nYRes) + " at " + std::to_string(recorded.nFPS) + "fps";
      ofLogVerbose(logName) << text;
      ok = true;
    } else if (status == XN_STATUS_OK) {
      logStatus(LOG_VERBOSE, text, status);
      ok = true;
    } else {
      logStatus(LOG_ERROR, text, status);
    }
  }
  return ok;
}

bool ofxOpenNI::setMirror(bool mirror) {
  ThreadedLock lock(*this);
  if (liveDevice && openni1Player == nullptr) {
    std::string why;
    // The device decides first; g_bMirror changes only once it has agreed, so a refusal leaves the
    // old setting standing.
    if (!liveDevice->setMirror(mirror, &why)) {
      ofLogError(logName) << "Can't set mirror: " << why;
      return false;
    }
    g_bMirror = mirror;
    return true;
  }
  // The nodes a recording OpenNI 1 plays (changed only from outside: played nodes mirror as they
  // were recorded), or none.
  struct Active {
    bool on;
    XnNodeHandle node;
    std::string unsupported;
    std::string setText;
  };
  // Holds all three streams, off ones included; each loop below skips those that are not on.
  std::vector<Active> nodes;
  for (const Stream& stream : kStreams) {
    const std::string name = stream.name;
    const XnNodeHandle node =
        openni1Player != nullptr ? openni1Player->node(streamOfNodeType(stream.nodeType)) : (this->*stream.node).get();
    nodes.push_back(
        {this->*stream.flag, node, "Mirror " + name + " capability not supported", "Set mirror " + name + " "});
  }
  bool anyMissing = false;
  // All running nodes are checked before any is changed. With none on, both loops pass and the
  // setting is simply remembered for streams added later.
  for (const Active& a : nodes) {
    if (!a.on) continue;
    if (a.node == nullptr || !xnIsCapabilitySupported(a.node, XN_CAPABILITY_MIRROR)) {
      ofLogVerbose(logName) << a.unsupported;
      anyMissing = true;
    }
  }
  // One running node without the capability is enough to refuse the whole call, and the remembered
  // setting falls back to false.
  if (anyMissing) {
    ofLogError(logName) << "Either there are no generators or none of them support mirroring";
    g_bMirror = false;
    return false;
  }
  const bool was = g_bMirror;
  g_bMirror = mirror;
  for (const Active& a : nodes) {
    if (!a.on) continue;
    // Nodes that already agree are left alone. If depth switches from off to on and image then
    // fails, depth is switched off again and g_bMirror returns to false.
    if (static_cast<bool>(xnIsMirrored(a.node)) != g_bMirror) {
      XnStatus status = xnSetMirror(a.node, g_bMirror);
      logStatus(status == XN_STATUS_OK ? LOG_VERBOSE : LOG_ERROR, std::string(a.setText) + (mirror ? "ON" : "OFF"),
                status);
      if (status != XN_STATUS_OK) {
        // The nodes already changed go back, so that all of them agree.
        for (const Active& b : nodes) {
          if (b.on && static_cast<bool>(xnIsMirrored(b.node)) != was) xnSetMirror(b.node, was);
        }
        g_bMirror = was;
        return false;
      }
    }
  }
  return true;
}

bool ofxOpenNI::registerDepthToImage() {
  ThreadedLock lock(*this);
  std::string why;
  if (g_bIsPlaying) {
    why = "a recording plays as it was recorded";
  } else if (liveDevice) {
    if (!g_bIsDepthOn) {
      why = "there is no depth generator";
    } else if (!g_bIsImageOn) {
      // Registration fits depth to the colour view, so both streams must be on before the device
      // is asked. A refusal by the device fills in the reason logged below.
      why = "there is no image generator";
    } else if (liveDevice->setRegistration(true, &why)) {
      return true;
    }
  } else {
    why = "there is no depth generator";
  }
  ofLogError(logName) << "Can't register depth to image: " << why;
  return false;
}

// Needs only the depth stream, unlike registerDepthToImage, so it still works after the image
// stream was removed.
bool ofxOpenNI::unregisterDepth() {
  ThreadedLock lock(*this);
  std::string why;
  if (g_bIsPlaying) {
    why = "a recording plays as it was recorded";
  } else if (liveDevice) {
    if (!g_bIsDepthOn) {
      why = "there is no depth generator";
    } else if (liveDevice->setRegistration(false, &why)) {
      return true;
    }
  } else {
    why = "there is no depth generator";
  }
  ofLogError(logName) << "Can't reset the depth viewpoint: " << why;
  return false;
}

bool ofxOpenNI::isDepthRegistered() const {
  if (liveDevice) return g_bIsDepthOn && g_bIsImageOn && liveDevice->isRegistered();
  // A played depth node keeps the viewpoint it was recorded with.
  return depthGenerator && imageGenerator &&
         xnIsCapabilitySupported(depthGenerator.get(), XN_CAPABILITY_ALTERNATIVE_VIEW_POINT) &&
         xnIsViewPointAs(depthGenerator.get(), imageGenerator.get());
}

bool ofxOpenNI::setPlaybackSpeed(double speed) {
  ThreadedLock lock(*this);
  // The player reads as fast as it can; the frame cycle keeps the pace (see pacePlayedFrame).
  if (g_bIsPlaying && liveDevice && speed >= 0 && std::isfinite(speed)) {
    playbackSpeed = speed;
    return true;
  }
  return false;
}

bool ofxOpenNI::setPlayerRepeat(bool repeat) {
  ThreadedLock lock(*this);
  // Null when no recording plays or the device has no playback; nothing is changed then.
  ofLivePlayback* playback = g_bIsPlaying && liveDevice ? liveDevice->playback() : nullptr;
  if (playback == nullptr) return false;
  // A player with a repeat setting of its own keeps it; for one without, the frame cycle does.
  if (playback->repeatsItself()) {
    playback->setRepeat(repeat);
  } else {
    liveRepeat = repeat;
  }
  // livePlaybackGate looks at the repeat setting when a cycle begins, so the worker is woken to
  // act on the change.
  wakeWorker();
  return true;
}
