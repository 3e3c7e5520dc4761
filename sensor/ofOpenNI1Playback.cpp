// A recording OpenNI 1's player plays (see ofOpenNI1Playback.h).
#include "ofOpenNI1Playback.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ofxOpenNIInternal.h"
#include "ofxOpenNIRecording.h"

using namespace ofxOpenNIInternal;

namespace {
int nodeType(XnNodeHandle node) { return xnNodeInfoGetDescription(xnGetNodeInfo(node))->Type; }

// A frame the player is about to change, copied into buf.
void copyInto(const ofMapFrame& from, std::vector<uint8_t>& buf, ofMapFrame& to) {
  const auto* bytes = static_cast<const uint8_t*>(from.data);
  buf.assign(bytes, bytes + from.dataBytes);
  to = from;
  to.data = buf.data();
}
}  // namespace

ofOpenNI1Playback::ofOpenNI1Playback(XnContext* ctx, XnNodeHandle playerNode, std::shared_ptr<ofRecordingCheck> ahead,
                                     std::string log, std::function<bool()> stop)
    : context(ctx), logName(std::move(log)), stopRequested(std::move(stop)), check(std::move(ahead)) {
  player.take(playerNode);
  depthMetaData = xnAllocateDepthMetaData();
  imageMetaData = xnAllocateImageMetaData();
  infraMetaData = xnAllocateIRMetaData();
  // Counted once, before anything reads the file: the player answers nothing reliably while it reads.
  XnNodeInfoList* list = nullptr;
  if (playerNode == nullptr || xnEnumerateExistingNodes(context, &list) != XN_STATUS_OK || list == nullptr) return;
  for (XnNodeInfoListIterator it = xnNodeInfoListGetFirst(list); xnNodeInfoListIteratorIsValid(it);
       it = xnNodeInfoListGetNext(it)) {
    XnNodeInfo* info = xnNodeInfoListGetCurrent(it);
    XnUInt32 frames = 0;
    const char* name = xnNodeInfoGetInstanceName(info);
    if (name != nullptr && xnGetPlayerNumFrames(playerNode, name, &frames) == XN_STATUS_OK) {
      counts.push_back({name, xnNodeInfoGetDescription(info)->Type, frames});
    }
  }
  xnNodeInfoListFree(list);
}

ofOpenNI1Playback::~ofOpenNI1Playback() {
  {
    std::lock_guard<std::mutex> hold(lock);
    sink.reset();
    spare.reset();
    player.reset();
    for (ofxOpenNINode& n : nodes) {
      if (n) xnStopGenerating(n.get());
      n.reset();
    }
  }
  xnFreeDepthMetaData(depthMetaData);
  xnFreeImageMetaData(imageMetaData);
  xnFreeIRMetaData(infraMetaData);
}

void ofOpenNI1Playback::logStatus(ofLogLevel level, const std::string& text, XnStatus status) const {
  logAt(level, logName, text + statusText(status));
}

uint32_t ofOpenNI1Playback::recordedFrames(const char* name) const {
  if (name == nullptr) return 0;
  for (const Counted& c : counts) {
    if (c.name == name) return c.frames;
  }
  return 0;
}

void ofOpenNI1Playback::keep(int i, const ofxOpenNINode& held) {
  nodes[i] = held;
  std::lock_guard<std::mutex> hold(stateMutex);
  handles[i] = held.get();
  XnMapOutputMode m{};
  modeOf[i] = held && xnGetMapOutputMode(held.get(), &m) == XN_STATUS_OK ? ofxOpenNIMode{m.nXRes, m.nYRes, m.nFPS}
                                                                         : ofxOpenNIMode{0, 0, 0};
  framesOf[i] = held ? recordedFrames(xnGetNodeName(held.get())) : 0;
  if (i == 0) depthMax = held ? static_cast<int>(xnGetDeviceMaxDepth(held.get())) : 0;
}

void ofOpenNI1Playback::adopt(ofxOpenNIStream stream, XnNodeHandle node) {
  const int i = ofStreamIndex(stream);
  if (i < 0 || node == nullptr) return;
  std::lock_guard<std::mutex> hold(lock);
  ofxOpenNINode held;
  held.take(node);
  keep(i, held);
}

XnNodeHandle ofOpenNI1Playback::node(ofxOpenNIStream stream) const {
  const int i = ofStreamIndex(stream);
  std::lock_guard<std::mutex> hold(stateMutex);
  return i >= 0 ? handles[i] : nullptr;
}

void ofOpenNI1Playback::setFrameSink(std::shared_ptr<ofxOpenNIFrameSink> given) {
  std::shared_ptr<ofxOpenNIFrameSink> was;
  std::lock_guard<std::mutex> hold(lock);
  was = std::move(sink);
  sink = std::move(given);
}

void ofOpenNI1Playback::forgetNodes() {
  std::lock_guard<std::mutex> hold(lock);
  player.forget();
  spare.forget();
  for (ofxOpenNINode& n : nodes) n.forget();
  std::lock_guard<std::mutex> state(stateMutex);
  for (XnNodeHandle& h : handles) h = nullptr;
}

std::vector<ofxOpenNIMode> ofOpenNI1Playback::modes(ofxOpenNIStream stream) const {
  const int i = ofStreamIndex(stream);
  if (i < 0) return {};
  std::lock_guard<std::mutex> hold(stateMutex);
  if (handles[i] == nullptr) return {};
  return {modeOf[i]};
}

bool ofOpenNI1Playback::start(ofxOpenNIStream stream, const ofxOpenNIMode& request, std::string* why) {
  const int i = ofStreamIndex(stream);
  std::string ignored;
  if (why == nullptr) why = &ignored;
  why->clear();
  if (i < 0) {
    *why = "no such stream";
    return false;
  }
  std::lock_guard<std::mutex> hold(lock);
  if (nodes[i]) return true;
  const std::string name = ofxOpenNI::nodeTypeName(nodeTypeOf(stream));
  // OpenNI hands over the node the recording holds of the type.
  XnNodeHandle made = nullptr;
  XnStatus status = stream == ofxOpenNIStream::Depth   ? xnCreateDepthGenerator(context, &made, nullptr, nullptr)
                    : stream == ofxOpenNIStream::Image ? xnCreateImageGenerator(context, &made, nullptr, nullptr)
                                                       : xnCreateIRGenerator(context, &made, nullptr, nullptr);
  ofxOpenNINode held;
  if (status == XN_STATUS_OK) {
    held.take(made);
    xnProductionNodeRelease(made);
  }
  logStatus(LOG_VERBOSE, "Creating " + name + " generator", status);
  if (status != XN_STATUS_OK) return false;
  // Waiting on a played node that never gets a frame would read the file for ever.
  if (recordedFrames(xnGetNodeName(held.get())) == 0) {
    *why = "the recording holds no frame of it";
    return false;
  }
  // A played node is locked in the mode it was recorded with: that mode is what it delivers.
  const char* nodeName = xnGetNodeName(held.get());
  XnMapOutputMode recorded{};
  xnGetMapOutputMode(held.get(), &recorded);
  ofLogVerbose(logName) << "Setting " + std::string(nodeName ? nodeName : "") +
                               " resolution: " + std::to_string(request.width) + " x " +
                               std::to_string(request.height) + " at " + std::to_string(request.fps) + "fps" +
                               " - played node keeps its recorded " + std::to_string(recorded.nXRes) + " x " +
                               std::to_string(recorded.nYRes) + " at " + std::to_string(recorded.nFPS) + "fps";
  status = xnStartGenerating(held.get());
  logStatus(LOG_VERBOSE, "Starting " + name + " generator", status);
  if (status != XN_STATUS_OK) return false;
  keep(i, held);
  return true;
}

void ofOpenNI1Playback::stop(ofxOpenNIStream stream) {
  const int i = ofStreamIndex(stream);
  if (i < 0) return;
  std::lock_guard<std::mutex> hold(lock);
  if (!nodes[i]) return;
  // A played node can't be stopped (the recording drives it, and it is locked for changes): letting
  // go of it is what removes it.
  logStatus(LOG_VERBOSE, "Stopping " + ofxOpenNI::nodeTypeName(nodeTypeOf(stream)) + " generator", XN_STATUS_OK);
  keep(i, ofxOpenNINode());
}

bool ofOpenNI1Playback::isOn(ofxOpenNIStream stream) const {
  const int i = ofStreamIndex(stream);
  std::lock_guard<std::mutex> hold(stateMutex);
  return i >= 0 && handles[i] != nullptr;
}

ofxOpenNIMode ofOpenNI1Playback::mode(ofxOpenNIStream stream) const {
  const int i = ofStreamIndex(stream);
  std::lock_guard<std::mutex> hold(stateMutex);
  return i >= 0 && handles[i] != nullptr ? modeOf[i] : ofxOpenNIMode{0, 0, 0};
}

bool ofOpenNI1Playback::setMirror(bool /*mirror*/, std::string* why) {
  *why = "a recording plays as it was recorded";
  return false;
}

bool ofOpenNI1Playback::setRegistration(bool /*registered*/, std::string* why) {
  *why = "a recording plays as it was recorded";
  return false;
}

bool ofOpenNI1Playback::isRegistered() const {
  std::lock_guard<std::mutex> hold(stateMutex);
  XnNodeHandle depth = handles[0], image = handles[1];
  return depth != nullptr && image != nullptr && xnIsCapabilitySupported(depth, XN_CAPABILITY_ALTERNATIVE_VIEW_POINT) &&
         xnIsViewPointAs(depth, image);
}

void ofOpenNI1Playback::depthToWorld(const ofVector3* in, ofVector3* out, std::size_t count) const {
  projectiveToWorldThrough(node(ofxOpenNIStream::Depth), in, out, count, scratchIn, scratchOut);
}

std::shared_ptr<ofLiveRecording> ofOpenNI1Playback::record(const std::string& /*file*/,
                                                           const ofLiveRecording::FrameHook& /*hook*/,
                                                           std::string* why) {
  *why = "a recording OpenNI 1 plays is recorded through the sensor's frame sink";
  return nullptr;
}

uint32_t ofOpenNI1Playback::frameCount(ofxOpenNIStream stream) const {
  const int i = ofStreamIndex(stream);
  if (i < 0) return 0;
  {
    std::lock_guard<std::mutex> hold(stateMutex);
    if (handles[i] != nullptr) return framesOf[i];
  }
  // A stream that is off: the recorded node of its type that holds frames.
  for (const Counted& c : counts) {
    if (c.type == nodeTypeOf(stream) && c.frames > 0) return c.frames;
  }
  return 0;
}

bool ofOpenNI1Playback::damaged(uint32_t* playable, std::string* line) const {
  if (!damageFound) return false;
  if (playable != nullptr) *playable = playableFrames;
  if (line != nullptr) {
    std::lock_guard<std::mutex> hold(damageMutex);
    *line = damageLine;
  }
  return true;
}

void ofOpenNI1Playback::setRepeat(bool repeat) {
  std::lock_guard<std::mutex> hold(lock);
  if (player) xnSetPlayerRepeat(player.get(), repeat);
}

bool ofOpenNI1Playback::atEnd() const {
  std::lock_guard<std::mutex> hold(lock);
  // The end of the file, or a player that cannot read on at all.
  return (player && xnIsPlayerAtEOF(player.get())) || readFailures >= kReadFailuresInARow;
}

XnNodeHandle ofOpenNI1Playback::countedNode() const {
  for (const ofxOpenNINode& n : nodes) {
    if (n) return n.get();
  }
  return nullptr;
}

XnNodeHandle ofOpenNI1Playback::shownPicture() const {
  return nodes[1] ? nodes[1].get() : nodes[2] ? nodes[2].get() : nullptr;
}

ofxOpenNINode ofOpenNI1Playback::spareOfType(int type) const {
  ofxOpenNINode found;
  XnNodeInfoList* list = nullptr;
  if (context == nullptr || xnEnumerateExistingNodesByType(context, type, &list) != XN_STATUS_OK || list == nullptr) {
    return found;
  }
  for (XnNodeInfoListIterator it = xnNodeInfoListGetFirst(list); xnNodeInfoListIteratorIsValid(it) && !found;
       it = xnNodeInfoListGetNext(it)) {
    XnNodeInfo* info = xnNodeInfoListGetCurrent(it);
    // A node that joined the recording after its start (a swap while recording) was not there to be
    // counted when the recording was opened: the player counts it now.
    const char* name = xnNodeInfoGetInstanceName(info);
    XnUInt32 frames = recordedFrames(name);
    if (frames == 0 && player) xnGetPlayerNumFrames(player.get(), name, &frames);
    if (frames == 0) continue;
    XnNodeHandle handle = xnNodeInfoGetRefHandle(info);
    if (handle == nullptr) continue;
    found.take(handle);
    xnProductionNodeRelease(handle);
  }
  xnNodeInfoListFree(list);
  return found;
}

void ofOpenNI1Playback::findSpare() {
  spare.reset();
  if (nodes[1] || nodes[2]) spare = spareOfType(nodes[1] ? kTypeInfra : kTypeImage);
}

void ofOpenNI1Playback::prepare() {
  // The player paces nothing itself: it reads as fast as it can, and the sensor keeps the pace.
  if (xnGetPlaybackSpeed(player.get()) != 0) xnSetPlaybackSpeed(player.get(), 0);
  // A recording not read before: learn its streams' times. The player has read nothing yet and
  // starts at its first frame by itself: no seek. (A seek has the player fill each node with a blank
  // frame of the largest size the format allows, megabytes the process would keep for good.)
  if (!timesLearnt) learnPlayedTimes();
}

void ofOpenNI1Playback::learnPlayedTimes() {
  timesLearnt = true;
  stampShifts.clear();
  // How long the counted stream lasts, from its frames and frame rate. (The player is not sent to
  // its last frame to read the stamp there: after a seek to the end of a recording whose nodes
  // joined it at different records, it may be unable to read on.)
  XnNodeHandle counted = countedNode();
  const uint32_t frames = recordedFrames(xnGetNodeName(counted));
  XnMapOutputMode mode{};
  const uint32_t fps = xnGetMapOutputMode(counted, &mode) == XN_STATUS_OK && mode.nFPS > 0 ? mode.nFPS : 30;
  countedSpan = frames > 1 ? static_cast<int64_t>(frames - 1) * 1000000 / fps : 0;
}

void ofOpenNI1Playback::notePictureApart(XnNodeHandle picture, int64_t apart, XnNodeHandle counted) {
  // A picture frame further from the counted frame than the whole counted stream lasts (and a second
  // more) belongs to a stream whose times never meet the counted one's: it is matched by its place
  // from here on, as if it started with the counted frame it came with.
  constexpr int64_t kMeet = 1000000;  // us
  if (std::llabs(apart) <= countedSpan + kMeet || stampShift(picture) != 0) return;
  stampShifts.emplace_back(xnGetNodeName(picture), apart);
  ofLogWarning(logName) << "the " << (nodeType(picture) == kTypeImage ? "colour" : "infrared")
                        << " frames of the recording never meet its "
                        << (nodeType(counted) == kTypeDepth ? "depth" : "picture") << " frames in time ("
                        << static_cast<double>(apart) / 1e6
                        << " s apart): each frame is shown with the one nearest its place in the recording";
}

int64_t ofOpenNI1Playback::stampShift(XnNodeHandle node) const {
  const char* name = xnGetNodeName(node);
  for (const auto& shift : stampShifts) {
    if (name != nullptr && shift.first == name) return shift.second;
  }
  return 0;
}

bool ofOpenNI1Playback::framesSynced() const {
  XnNodeHandle counted = countedNode();
  XnNodeHandle shown = shownPicture();
  auto syncs = [](XnNodeHandle a, XnNodeHandle b) {
    return xnIsCapabilitySupported(a, XN_CAPABILITY_FRAME_SYNC) && xnIsFrameSyncedWith(a, b);
  };
  if (counted == nullptr || shown == counted) return false;
  for (XnNodeHandle picture : {shown, spare.get()}) {
    if (picture != nullptr && (syncs(counted, picture) || syncs(picture, counted))) return true;
  }
  return false;
}

bool ofOpenNI1Playback::checkedUpTo(const char* name, uint32_t frame) {
  if (!check || name == nullptr) return true;
  const ofRecordingCheck::Frame state = check->waitFrame(name, frame, 50);
  if (state == ofRecordingCheck::Frame::Ready) return true;
  if (state != ofRecordingCheck::Frame::Damaged) return false;
  // OpenNI reads on past a frame to the next one of its stream: the last frame before the damage
  // is one too many. (The helper may yet fail before what the walk found.)
  const uint32_t good = check->framesBefore(name);
  const uint32_t playable = good > 1 ? good - 1 : 0;
  if (!damageFound || playable < playableFrames) {
    playableFrames = playable;
    const std::string line = playable > 0 ? "the recording is damaged after frame " + std::to_string(playable) + " (" +
                                                check->damage() + "): it plays frames 1 to " + std::to_string(playable)
                                          : "the recording is damaged from its first frame on (" + check->damage() +
                                                "): it cannot be played";
    ofLogWarning(logName) << line;
    {
      std::lock_guard<std::mutex> hold(damageMutex);
      damageLine = line;
    }
    damageFound = true;
  }
  return false;
}

bool ofOpenNI1Playback::seek(uint32_t frame, const std::function<bool()>& /*keepGoing*/, std::string* why) {
  std::lock_guard<std::mutex> hold(lock);
  miss = Miss::Failed;
  XnNodeHandle counted = countedNode();
  if (counted == nullptr) {
    *why = "no stream is on";
    return false;
  }
  prepare();
  findSpare();
  const char* countedName = xnGetNodeName(counted);
  // A recording checked ahead: the player goes there once the records up to there (and up to the
  // frame after, which it reads on to) are checked.
  if (check && !checkedUpTo(countedName, frame + 1)) {
    checking = damageFound ? 0 : frame;
    miss = Miss::Checking;
    return false;
  }
  checking = 0;
  // The player leaves the node it seeks by at that frame (new) and every other node at a frame
  // recorded before it (new too), and reads on after the sought record. Frames recorded next to the
  // sought one may lie before that point and would be lost, so for frame k it seeks to k - 1, lets
  // everything go, and the next read takes frame k of every stream and matches them by their
  // timestamps as in play. The first frame has nothing before it: the seek goes to it directly.
  // Frame-synced nodes are read a moment at a time: the frames the seek leaves are that moment's,
  // and the next read takes frame k of both.
  const bool synced = framesSynced();
  const XnInt32 to = static_cast<XnInt32>(frame > 1 ? frame - 1 : 1);
  const XnStatus status = xnSeekPlayerToFrame(player.get(), countedName, to, XN_PLAYER_SEEK_SET);
  if (status != XN_STATUS_OK) {
    *why = statusText(status);
    return false;
  }
  XnUInt64 countedAt = 0;
  xnIsNewDataAvailable(counted, &countedAt);
  // A node with no frame recorded before that point still reports new data, stamped far beyond
  // every real frame: it is let go too (it would push the counted node's frame out as too old).
  constexpr XnUInt64 kBeyond = 10000000;  // us: ten seconds past the counted frame
  for (const ofxOpenNINode* n : {&nodes[0], &nodes[1], &nodes[2], &spare}) {
    XnUInt64 at = 0;
    if (*n && !synced && xnIsNewDataAvailable(n->get(), &at) && (frame > 1 || at > countedAt + kBeyond)) {
      xnWaitAndUpdateData(n->get());
    }
  }
  readFailures = 0;
  playFrom = frame;
  miss = Miss::Nothing;
  return true;
}

bool ofOpenNI1Playback::readFrames(int /*timeoutMs*/, const std::function<void(const ofLiveFrames&)>& take) {
  std::lock_guard<std::mutex> hold(lock);
  miss = Miss::Nothing;
  XnNodeHandle counted = countedNode();
  if (counted == nullptr || !player) return false;
  prepare();
  findSpare();
  if (check) {
    // Reading on takes the next frame and may read on to the one after it.
    const char* countedName = xnGetNodeName(counted);
    XnUInt32 told = 0;
    xnTellPlayerFrame(player.get(), countedName, &told);
    if (damageFound && told + 1 > playableFrames) {
      miss = Miss::PlayedOut;
      return false;
    }
    if (!checkedUpTo(countedName, told + 2)) {
      checking = damageFound ? 0 : told + 1;
      miss = Miss::Checking;
      return false;
    }
    checking = 0;
  }
  const bool read = readNow(take);
  spare.reset();
  return read;
}

bool ofOpenNI1Playback::depthFrameOf(XnNodeHandle depth, ofMapFrame& frame) {
  xnGetDepthMetaData(depth, depthMetaData);
  return mapFrameOf(depthMetaData->pMap, depthMetaData->pData, frame);
}

void ofOpenNI1Playback::pictureFrameOf(XnNodeHandle picture, ofLiveFrames& out) {
  out.hasPicture = false;
  if (nodeType(picture) == kTypeImage) {
    out.pictureStream = ofxOpenNIStream::Image;
    xnGetImageMetaData(picture, imageMetaData);
    if (!mapFrameOf(imageMetaData->pMap, imageMetaData->pData, out.picture)) return;
    const XnPixelFormat format = imageMetaData->pMap->PixelFormat;
    if (format != XN_PIXEL_FORMAT_RGB24 && !formatWarned.exchange(true)) {
      ofLogWarning(logName) << "colour frames in pixel format " << format
                            << " cannot be shown (only RGB24 can): the picture stays as it is";
    }
    out.hasPicture = format == XN_PIXEL_FORMAT_RGB24;
  } else {
    out.pictureStream = ofxOpenNIStream::Infra;
    xnGetIRMetaData(picture, infraMetaData);
    out.hasPicture = mapFrameOf(infraMetaData->pMap, infraMetaData->pData, out.picture);
  }
}

bool ofOpenNI1Playback::readNow(const std::function<void(const ofLiveFrames&)>& take) {
  XnNodeHandle lead = countedNode();
  XnNodeHandle playerNode = player.get();
  XnNodeHandle shown = shownPicture();
  ofLiveFrames out;
  // The picture node whose frame goes with the lead frame (the shown one, the spare one, or none
  // for depth alone), and whether the frames were taken (copied) as they were read.
  XnNodeHandle picture = nullptr;
  bool depthTaken = false, pictureTaken = false;
  // Without depth the picture leads, and is its own picture.
  if (shown == lead) picture = shown;
  XnNodeHandle pictures[2] = {shown == lead ? nullptr : shown, shown == lead ? nullptr : spare.get()};
  auto takePicture = [&](XnNodeHandle node) {
    picture = node;
    pictureFrameOf(node, out);
    if (out.hasPicture) copyInto(out.picture, pictureCopy, out.picture);
    pictureTaken = true;
  };

  // Frames of one moment lie within half a frame period of the slowest stream (stamps in us).
  XnUInt32 slowest = 1000;
  for (XnNodeHandle n : {lead, pictures[0], pictures[1]}) {
    XnMapOutputMode mode{};
    if (n != nullptr && xnGetMapOutputMode(n, &mode) == XN_STATUS_OK && mode.nFPS > 0) {
      slowest = std::min(slowest, mode.nFPS);
    }
  }
  const int64_t tolerance = 500000 / static_cast<int64_t>(slowest);

  // Frame-synced nodes are delivered by the player a moment at a time, all together: reading one
  // node on its own would pass over the other's frames. The whole context is updated once the
  // counted node has its frame.
  const bool synced = framesSynced();
  int read = 0;
  constexpr int kRecordsPerCycle = 64;
  bool matched[2] = {false, false};
  if (synced) {
    // After a seek the player may hand over the moment before the one asked for: read on to it.
    for (int moments = 0;; ++moments) {
      if (stopRequested() || xnWaitOneUpdateAll(context, lead) != XN_STATUS_OK) return false;
      if (xnGetFrameID(lead) >= playFrom || moments >= kRecordsPerCycle) break;
    }
    playFrom = 0;
    countedFrame = xnGetFrameID(lead);
    countedStamp = xnGetTimestamp(lead);
  } else {
    // One record at a time. A record the player cannot read (a frame that does not decode) is
    // passed over; the end of the file ends the read.
    auto readNext = [&] {
      const XnStatus status = xnPlayerReadNext(playerNode);
      if (status == XN_STATUS_OK) {
        readFailures = 0;
        return true;
      }
      if (status == XN_STATUS_EOF || xnIsPlayerAtEOF(playerNode)) return false;
      if (!skipWarned) {
        skipWarned = true;
        logStatus(LOG_WARNING, "a record of the recording could not be read and is passed over: ", status);
      }
      // A player that cannot read on at all: what was played is all there is (no reading in circles).
      if (++readFailures >= kReadFailuresInARow) {
        logStatus(LOG_WARNING, "the recording cannot be read on, it ends here: ", status);
        miss = Miss::Ended;
        return false;
      }
      return true;
    };
    // Up to the counted node's next frame.
    XnUInt64 stamp = 0;
    while (!xnIsNewDataAvailable(lead, &stamp)) {
      if (stopRequested() || ++read > kRecordsPerCycle || !readNext()) return false;
    }
    if (xnWaitAndUpdateData(lead) != XN_STATUS_OK) return false;
    // Copied at once: reading on for its picture may bring the player to the end of the file, and
    // starting over takes the node's frame away.
    if (lead == nodes[0].get()) {
      ofMapFrame frame;
      out.hasDepth = depthFrameOf(lead, frame);
      if (out.hasDepth) copyInto(frame, depthCopy, out.depth);
      depthTaken = true;
    }
    const int64_t leadStamp = static_cast<int64_t>(xnGetTimestamp(lead));
    countedFrame = xnGetFrameID(lead);
    countedStamp = static_cast<uint64_t>(leadStamp);
    if (leadStamp < lastLeadStamp) {
      // The recording came round: a picture still waiting from the end of the last pass is let go.
      for (XnNodeHandle p : pictures) {
        XnUInt64 at = 0;
        if (p != nullptr && xnIsNewDataAvailable(p, &at) &&
            static_cast<int64_t>(at) - stampShift(p) > leadStamp + tolerance) {
          xnWaitAndUpdateData(p);
        }
      }
    }
    lastLeadStamp = leadStamp;
    // Past the counted node's last frame the player starts over, and that takes the frame just read
    // away: the last frame looks no further.
    bool last = xnGetFrameID(lead) >= recordedFrames(xnGetNodeName(lead));
    for (XnNodeHandle p : pictures) {
      // ... unless a picture frame is still to come: the end is not the next record then.
      XnUInt32 told = 0;
      const char* name = p != nullptr ? xnGetNodeName(p) : nullptr;
      XnUInt32 frames = 0;
      if (name != nullptr && xnTellPlayerFrame(playerNode, name, &told) == XN_STATUS_OK &&
          xnGetPlayerNumFrames(playerNode, name, &frames) == XN_STATUS_OK && told < frames) {
        last = false;
      }
    }
    // Then the pictures of that moment: one recorded just after the counted frame is read too, up
    // to the counted node's next frame. A picture of an earlier moment is let go; one of a later
    // moment waits for its own.
    for (;;) {
      bool open = false;  // a picture that may still come
      for (int i = 0; i < 2; ++i) {
        if (pictures[i] == nullptr || matched[i]) continue;
        XnUInt64 at = 0;
        if (!xnIsNewDataAvailable(pictures[i], &at)) {
          open = true;
          continue;
        }
        notePictureApart(pictures[i], static_cast<int64_t>(at) - leadStamp, lead);
        const int64_t apart = static_cast<int64_t>(at) - stampShift(pictures[i]) - leadStamp;
        if (apart > tolerance) continue;
        xnWaitAndUpdateData(pictures[i]);
        matched[i] = apart >= -tolerance;
        open = open || !matched[i];
        // Copied at once too (the shown one wins over the other).
        if (matched[i] && (i == 0 || !matched[0])) takePicture(pictures[i]);
      }
      if (matched[0] || !open || last || xnIsNewDataAvailable(lead, &stamp) || stopRequested() ||
          ++read > kRecordsPerCycle || !readNext()) {
        break;
      }
    }
  }
  if (picture == nullptr && !synced && !spare && pictures[0] != nullptr) {
    // The other picture stream may have joined the recording with this very moment (a swap while
    // recording adds its node): it is looked for again.
    findSpare();
    XnUInt64 at = 0;
    pictures[1] = spare.get();
    if (pictures[1] != nullptr && xnIsNewDataAvailable(pictures[1], &at)) {
      const int64_t apart = static_cast<int64_t>(at) - static_cast<int64_t>(countedStamp.load());
      if (apart >= -tolerance && apart <= tolerance) {
        xnWaitAndUpdateData(pictures[1]);
        takePicture(pictures[1]);
      }
    }
  }
  // The shown picture when it has a frame of that moment, else the spare one, else depth alone. A
  // picture taken before (a slower stream, or frame-synced nodes) counts when it is of that moment.
  const int64_t leadStamp = static_cast<int64_t>(countedStamp.load());
  for (int i = 0; i < 2 && picture == nullptr; ++i) {
    if (pictures[i] == nullptr) continue;
    const int64_t apart = static_cast<int64_t>(xnGetTimestamp(pictures[i])) - stampShift(pictures[i]) - leadStamp;
    if (xnGetFrameID(pictures[i]) != 0 && apart >= -tolerance && apart <= tolerance) picture = pictures[i];
  }
  // A recorder copies the frames as the nodes hold them (it compresses on a thread of its own).
  if (sink) sink->onFrames(nodes[0].get(), nodes[1].get(), nodes[2].get());
  // The frames not taken as they were read are the nodes' own, valid until the next read.
  if (nodes[0] && !depthTaken) out.hasDepth = depthFrameOf(nodes[0].get(), out.depth);
  if (picture != nullptr && !pictureTaken) pictureFrameOf(picture, out);
  take(out);
  return true;
}
