// ofxOpenNI: playback controls for a recording (pause, step, seek, speed). The main thread asks;
// the worker carries a seek out at the start of its next cycle, on its own thread, so the player is
// never read and moved at the same time.
#include "ofxOpenNI.h"

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <thread>

#include "ofLiveDevice.h"
#include "ofxOpenNIInternal.h"
#include "ofxOpenNIRecording.h"

using namespace ofxOpenNIInternal;

namespace {
int nodeType(XnNodeHandle node) { return xnNodeInfoGetDescription(xnGetNodeInfo(node))->Type; }
}  // namespace

bool ofxOpenNI::setPlaybackOnce(bool once) {
  if (!g_bIsPlaying) return false;
  playbackOnce = once;
  wakeWorker();
  return true;
}

bool ofxOpenNI::setPlaybackPaused(bool paused) {
  if (!g_bIsPlaying) return false;
  playbackPaused = paused;
  wakeWorker();
  return true;
}

uint32_t ofxOpenNI::getPlaybackFrameCount() const {
  if (!g_bIsPlaying) return 0;
  if (liveDevice && liveDevice->playback() != nullptr) {
    // Counted by the lead stream: depth, else the picture that is on.
    for (ofxOpenNIStream stream : {ofxOpenNIStream::Depth, ofxOpenNIStream::Image, ofxOpenNIStream::Infra}) {
      if (liveDevice->isOn(stream)) return liveDevice->playback()->frameCount(stream);
    }
    return 0;
  }
  for (const ofxOpenNINode* node : {&depthGenerator, &imageGenerator, &infraGenerator}) {
    if (*node) {
      const uint32_t frames = recordedFrames(xnGetNodeName(node->get()));
      if (frames > 0) return frames;
    }
  }
  return 0;
}

bool ofxOpenNI::seekPlaybackToFrame(uint32_t frame) {
  const uint32_t frames = getPlaybackFrameCount();
  if (!g_bIsPlaying || frames == 0) return false;
  const uint32_t target = std::clamp<uint32_t>(frame, 1, frames);
  // The frame on screen, with nothing else on its way: there is nowhere to go.
  if (target == frontFrameNumber && seekRequest == 0 && (playbackPaused || playbackAtEnd)) return true;
  seekRequest = static_cast<int64_t>(target);
  wakeWorker();
  return true;
}

bool ofxOpenNI::stepPlayback(int delta) {
  if (!g_bIsPlaying) return false;
  // From the frame on screen, or from the one already asked for when a step is still on its way.
  const int64_t pending = seekRequest;
  const int64_t from = pending > 0 ? pending : static_cast<int64_t>(frontFrameNumber);
  const int64_t target = std::max<int64_t>(1, from + delta);
  return seekPlaybackToFrame(static_cast<uint32_t>(std::min<int64_t>(target, UINT32_MAX)));
}

XnNodeHandle ofxOpenNI::countedNode(const Snapshot& s) {
  for (const ofxOpenNINode* node : {&s.depth, &s.image, &s.infra}) {
    if (*node) return node->get();
  }
  return nullptr;
}

std::string ofxOpenNI::getPlaybackDamage() const {
  std::lock_guard<std::mutex> hold(damageMutex);
  return playbackDamage;
}

bool ofxOpenNI::checkedUpTo(Snapshot& s, const char* name, uint32_t frame) {
  if (!s.check || name == nullptr) return true;
  const ofRecordingCheck::Frame state = s.check->waitFrame(name, frame, 50);
  if (state == ofRecordingCheck::Frame::Ready) return true;
  if (state != ofRecordingCheck::Frame::Damaged) return false;
  // OpenNI reads on past a frame to the next one of its stream: the last frame before the damage
  // is one too many. (The helper may yet fail before what the walk found.)
  const uint32_t good = s.check->framesBefore(name);
  const uint32_t playable = good > 1 ? good - 1 : 0;
  if (!damageFound || playable < playableFrames) {
    damageFound = true;
    playableFrames = playable;
    const std::string line =
        playableFrames > 0
            ? "the recording is damaged after frame " + std::to_string(playableFrames) + " (" + s.check->damage() +
                  "): it plays frames 1 to " + std::to_string(playableFrames)
            : "the recording is damaged from its first frame on (" + s.check->damage() + "): it cannot be played";
    ofLogWarning(logName) << line;
    std::lock_guard<std::mutex> hold(damageMutex);
    playbackDamage = line;
  }
  return false;
}

bool ofxOpenNI::playbackGate(Snapshot& s) {
  const int64_t asked = seekRequest.exchange(0);
  if (asked > 0) pendingSeek = asked;
  XnNodeHandle counted = countedNode(s);
  playbackResting = false;
  if (counted == nullptr) return true;
  // The player paces nothing itself: it reads as fast as it can, and notePlayedFrame keeps the pace.
  if (xnGetPlaybackSpeed(s.player.get()) != 0) xnSetPlaybackSpeed(s.player.get(), 0);
  if (playedTimesOf != s.player.get()) {
    // A recording not read before: learn its streams' times. The player has read nothing yet and
    // starts at its first frame by itself: no seek. (A seek has the player fill each node with a
    // blank frame of the largest size the format allows, megabytes the process would keep for
    // good.)
    learnPlayedTimes(s);
  }
  const char* countedName = xnGetNodeName(counted);
  int64_t target = pendingSeek;
  if (target > 0 && s.check) {
    // A recording checked ahead: OpenNI goes there once the records up to there (and up to the
    // frame after, which it reads on to) are checked. Damage found on the way ends it before.
    if (damageFound && target > static_cast<int64_t>(playableFrames)) target = playableFrames;
    if (target == 0) {
      pendingSeek = 0;
      checkingFrame = 0;
      restPlayback(true);
      return false;
    }
    if (!checkedUpTo(s, countedName, static_cast<uint32_t>(target) + 1)) {
      checkingFrame = damageFound ? 0 : static_cast<uint32_t>(target);
      return false;
    }
  }
  pendingSeek = 0;
  checkingFrame = 0;
  if (target > 0) {
    // The player leaves the node it seeks by at that frame (new) and every other node at a frame
    // recorded before it (new too), and reads on after the sought record. Frames recorded next to
    // the sought one may lie before that point and would be lost, so for frame k it seeks to k - 1,
    // lets everything go, and the cycle reads frame k of every stream and matches them by their
    // timestamps as in play. The first frame has nothing before it: the seek goes to it directly.
    // Frame-synced nodes are read a moment at a time: the frames the seek leaves are that moment's,
    // and the next read takes frame k of both.
    const bool synced = framesSynced(s);
    const XnInt32 to = static_cast<XnInt32>(target > 1 ? target - 1 : 1);
    const XnStatus status = xnSeekPlayerToFrame(s.player.get(), xnGetNodeName(counted), to, XN_PLAYER_SEEK_SET);
    if (status != XN_STATUS_OK) {
      logStatus(LOG_WARNING, "cannot move the recording to frame " + std::to_string(target) + ": ", status);
      return false;
    }
    XnUInt64 countedStamp = 0;
    xnIsNewDataAvailable(counted, &countedStamp);
    // A node with no frame recorded before that point still reports new data, stamped far beyond
    // every real frame: it is let go too (it would push the counted node's frame out as too old).
    constexpr XnUInt64 kBeyond = 10000000;  // us: ten seconds past the counted frame
    for (const ofxOpenNINode* node : {&s.depth, &s.image, &s.infra, &s.spare}) {
      XnUInt64 stamp = 0;
      if (*node && !synced && xnIsNewDataAvailable(node->get(), &stamp) &&
          (target > 1 || stamp > countedStamp + kBeyond)) {
        xnWaitAndUpdateData(node->get());
      }
    }
    movedOn();
    playFrom = static_cast<uint32_t>(target);
    return true;
  }
  if (restsWhilePaused()) return false;
  // The player repeats by itself (unless told not to, when it stops at the end of the file).
  if (playedToEnd(recordedFrames(xnGetNodeName(counted)), !playbackOnce, xnIsPlayerAtEOF(s.player.get()))) {
    return false;
  }
  if (s.check) {
    // Reading on takes the next frame and may read on to the one after it.
    XnUInt32 told = 0;
    xnTellPlayerFrame(s.player.get(), countedName, &told);
    if (damageFound && told + 1 > playableFrames) {
      // The end of what plays: round again, or the last frame stays.
      if (playbackOnce || playableFrames == 0) {
        restPlayback(true);
      } else {
        pendingSeek = 1;
      }
      return false;
    }
    if (!checkedUpTo(s, countedName, told + 2)) {
      checkingFrame = damageFound ? 0 : told + 1;
      return false;
    }
    checkingFrame = 0;
  }
  return true;
}

ofxOpenNINode ofxOpenNI::spareOfType(int nodeType) const {
  ofxOpenNINode spare;
  XnNodeInfoList* list = nullptr;
  if (context == nullptr || xnEnumerateExistingNodesByType(context, nodeType, &list) != XN_STATUS_OK ||
      list == nullptr) {
    return spare;
  }
  for (XnNodeInfoListIterator it = xnNodeInfoListGetFirst(list); xnNodeInfoListIteratorIsValid(it) && !spare;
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
    spare.take(handle);
    xnProductionNodeRelease(handle);
  }
  xnNodeInfoListFree(list);
  return spare;
}

void ofxOpenNI::learnPlayedTimes(Snapshot& s) {
  playedTimesOf = s.player.get();
  stampShifts.clear();
  // How long the counted stream lasts, from its frames and frame rate. (The player is not sent to
  // its last frame to read the stamp there: after a seek to the end of a recording whose nodes
  // joined it at different records, it may be unable to read on.)
  XnNodeHandle counted = countedNode(s);
  const uint32_t frames = recordedFrames(xnGetNodeName(counted));
  XnMapOutputMode mode{};
  const uint32_t fps = xnGetMapOutputMode(counted, &mode) == XN_STATUS_OK && mode.nFPS > 0 ? mode.nFPS : 30;
  countedSpan = frames > 1 ? static_cast<int64_t>(frames - 1) * 1000000 / fps : 0;
}

void ofxOpenNI::notePictureApart(XnNodeHandle picture, int64_t apart, XnNodeHandle counted) {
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

bool ofxOpenNI::framesSynced(const Snapshot& s) {
  XnNodeHandle counted = countedNode(s);
  XnNodeHandle shown = s.image ? s.image.get() : s.infra ? s.infra.get() : nullptr;
  auto syncs = [](XnNodeHandle a, XnNodeHandle b) {
    return xnIsCapabilitySupported(a, XN_CAPABILITY_FRAME_SYNC) && xnIsFrameSyncedWith(a, b);
  };
  if (counted == nullptr || shown == counted) return false;
  for (XnNodeHandle picture : {shown, s.spare.get()}) {
    if (picture != nullptr && (syncs(counted, picture) || syncs(picture, counted))) return true;
  }
  return false;
}

int64_t ofxOpenNI::stampShift(XnNodeHandle node) const {
  const char* name = xnGetNodeName(node);
  for (const auto& shift : stampShifts) {
    if (name != nullptr && shift.first == name) return shift.second;
  }
  return 0;
}

bool ofxOpenNI::readPlayedFrames(Snapshot& s) {
  XnNodeHandle lead = countedNode(s);
  if (lead == nullptr) return false;
  XnNodeHandle player = s.player.get();
  XnNodeHandle shown = s.image ? s.image.get() : s.infra ? s.infra.get() : nullptr;
  // Without depth the picture leads, and is its own picture.
  if (shown == lead) {
    s.picture = shown;
    s.pictureType = s.image ? kTypeImage : kTypeInfra;
  }
  XnNodeHandle pictures[2] = {shown == lead ? nullptr : shown, shown == lead ? nullptr : s.spare.get()};

  // Frames of one moment lie within half a frame period of the slowest stream (stamps in us).
  XnUInt32 slowest = 1000;
  for (XnNodeHandle node : {lead, pictures[0], pictures[1]}) {
    XnMapOutputMode mode{};
    if (node != nullptr && xnGetMapOutputMode(node, &mode) == XN_STATUS_OK && mode.nFPS > 0) {
      slowest = std::min(slowest, mode.nFPS);
    }
  }
  const int64_t tolerance = 500000 / static_cast<int64_t>(slowest);

  // Frame-synced nodes are delivered by the player a moment at a time, all together: reading one
  // node on its own would pass over the other's frames. The whole context is updated once the
  // counted node has its frame (it walks the node list, which the main thread changes under the lock).
  const bool synced = framesSynced(s);
  int read = 0;
  constexpr int kRecordsPerCycle = 64;
  bool matched[2] = {false, false};
  if (synced) {
    ThreadedLock lock(*this);
    if (s.generation != nodeGeneration || g_bIsShuttingDown) return false;
    // After a seek the player may hand over the moment before the one asked for: read on to it.
    for (int moments = 0;; ++moments) {
      if (xnWaitOneUpdateAll(context, lead) != XN_STATUS_OK) return false;
      if (xnGetFrameID(lead) >= playFrom || moments >= kRecordsPerCycle) break;
    }
    playFrom = 0;
    s.countedFrame = xnGetFrameID(lead);
    s.countedStamp = xnGetTimestamp(lead);
  } else {
    // One record at a time. A record the player cannot read (a frame that does not decode) is
    // passed over; the end of the file ends the cycle.
    auto readNext = [&] {
      const XnStatus status = xnPlayerReadNext(player);
      if (status == XN_STATUS_OK) {
        readFailures = 0;
        return true;
      }
      if (status == XN_STATUS_EOF || xnIsPlayerAtEOF(player)) return false;
      if (!skipWarned.exchange(true)) {
        logStatus(LOG_WARNING, "a record of the recording could not be read and is passed over: ", status);
      }
      // A player that cannot read on at all: what was played is all there is (no reading in circles).
      if (++readFailures >= kReadFailuresInARow) {
        logStatus(LOG_WARNING, "the recording cannot be read on, it ends here: ", status);
        restPlayback(true);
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
    // Converted at once: reading on for its picture may bring the player to the end of the file, and
    // starting over takes the node's frame away.
    if (lead == s.depth.get()) {
      xnGetDepthMetaData(lead, depthMetaData);
      convertDepth(depthMetaData, back, s.raw);
      s.depthTaken = true;
    }
    const int64_t leadStamp = static_cast<int64_t>(xnGetTimestamp(lead));
    s.countedFrame = xnGetFrameID(lead);
    s.countedStamp = static_cast<uint64_t>(leadStamp);
    if (leadStamp < lastLeadStamp) {
      // The recording came round: a picture still waiting from the end of the last pass is let go.
      for (XnNodeHandle picture : pictures) {
        XnUInt64 at = 0;
        if (picture != nullptr && xnIsNewDataAvailable(picture, &at) &&
            static_cast<int64_t>(at) - stampShift(picture) > leadStamp + tolerance) {
          xnWaitAndUpdateData(picture);
        }
      }
    }
    lastLeadStamp = leadStamp;
    // Past the counted node's last frame the player starts over, and that takes the frame just read
    // away: the last frame looks no further.
    bool last = xnGetFrameID(lead) >= recordedFrames(xnGetNodeName(lead));
    for (XnNodeHandle picture : pictures) {
      // ... unless a picture frame is still to come: the end is not the next record then.
      XnUInt32 told = 0;
      const char* name = picture != nullptr ? xnGetNodeName(picture) : nullptr;
      XnUInt32 frames = 0;
      if (name != nullptr && xnTellPlayerFrame(player, name, &told) == XN_STATUS_OK &&
          xnGetPlayerNumFrames(player, name, &frames) == XN_STATUS_OK && told < frames) {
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
        // Converted at once too (the shown one wins over the other).
        if (matched[i] && (i == 0 || !matched[0])) takePicture(s, pictures[i]);
      }
      if (matched[0] || !open || last || xnIsNewDataAvailable(lead, &stamp) || stopRequested() ||
          ++read > kRecordsPerCycle || !readNext()) {
        break;
      }
    }
  }
  if (s.picture != nullptr) return true;  // taken as it was read, or the picture leads
  if (!synced && !s.spare && pictures[0] != nullptr) {
    // The other picture stream may have joined the recording with this very moment (a swap while
    // recording adds its node): it is looked for again.
    {
      ThreadedLock lock(*this);
      if (s.generation == nodeGeneration) s.spare = spareOfType(s.image ? kTypeInfra : kTypeImage);
    }
    XnUInt64 at = 0;
    pictures[1] = s.spare.get();
    if (pictures[1] != nullptr && xnIsNewDataAvailable(pictures[1], &at)) {
      const int64_t apart = static_cast<int64_t>(at) - static_cast<int64_t>(s.countedStamp);
      if (apart >= -tolerance && apart <= tolerance) {
        xnWaitAndUpdateData(pictures[1]);
        takePicture(s, pictures[1]);
        return true;
      }
    }
  }
  // The shown picture when it has a frame of that moment, else the spare one, else depth alone. A
  // picture taken before (a slower stream, or frame-synced nodes) counts when it is of that moment.
  const int64_t leadStamp = static_cast<int64_t>(s.countedStamp);
  for (int i = 0; i < 2 && s.picture == nullptr; ++i) {
    if (pictures[i] == nullptr) continue;
    const int64_t apart = static_cast<int64_t>(xnGetTimestamp(pictures[i])) - stampShift(pictures[i]) - leadStamp;
    if (xnGetFrameID(pictures[i]) != 0 && apart >= -tolerance && apart <= tolerance) {
      s.picture = pictures[i];
      s.pictureType = nodeType(pictures[i]) == kTypeImage ? kTypeImage : kTypeInfra;
    }
  }
  return true;
}

void ofxOpenNI::takePicture(Snapshot& s, XnNodeHandle picture) {
  s.picture = picture;
  s.pictureType = nodeType(picture) == kTypeImage ? kTypeImage : kTypeInfra;
  back.hasImage = false;
  if (s.pictureType == kTypeImage) {
    xnGetImageMetaData(picture, imageMetaData);
    convertImage(imageMetaData, back);
  } else {
    xnGetIRMetaData(picture, infraMetaData);
    convertInfra(infraMetaData, back);
  }
  s.pictureTaken = true;
}

void ofxOpenNI::notePlayedFrame(Snapshot& s) {
  XnNodeHandle counted = countedNode(s);
  if (counted == nullptr) return;
  // Played frames are numbered 1..frames in the order they were recorded.
  backFrameNumber = s.countedFrame;
  XnMapOutputMode mode{};
  pacePlayedFrame(s.countedStamp, xnGetMapOutputMode(counted, &mode) == XN_STATUS_OK ? mode.nFPS : 0);
}

void ofxOpenNI::pacePlayedFrame(uint64_t stamp, uint32_t fps) {
  // Pace: the frame recorded at stamp t is due at clock c0 + (t - t0) / speed, counted from a
  // reference frame (t0, c0). The reference starts again after a seek or a pause, when the speed
  // changes, when the recording starts over (the stamp goes back), and when the cycle has fallen
  // far behind (a slow machine catches up by showing later frames, never by rushing through).
  using Clock = std::chrono::steady_clock;
  auto nowUs = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
  };
  const double speed = playbackSpeed;
  const int64_t now = nowUs();
  constexpr int64_t kFarBehindUs = 500000;
  // The reference starts here, with this frame due now.
  auto startHere = [&] {
    paceStamp = paceLastStamp = stamp;
    paceClock = paceLastDue = now;
    paceSpeed = speed;
  };
  if (!(speed > 0) || paceClock < 0 || speed != paceSpeed) {
    paceLastPeriod = 0;
    startHere();
    return;
  }
  if (stamp <= paceLastStamp) {
    // The recording came round again: its first frame is due one frame's time after the last one
    // (the time between the last two frames, else that of the counted node's frame rate).
    const uint64_t period = paceLastPeriod > 0 ? paceLastPeriod : fps > 0 ? 1000000u / fps : 33333u;
    paceStamp = stamp;
    paceClock = paceLastDue + static_cast<int64_t>(static_cast<double>(period) / speed);
  } else {
    paceLastPeriod = stamp - paceLastStamp;
  }
  paceLastStamp = stamp;
  const int64_t due = paceClock + static_cast<int64_t>(static_cast<double>(stamp - paceStamp) / speed);
  // A gap of more than a second between two frames (a pause in the recording, or a damaged stamp) is
  // not waited out: the pace starts again from this frame.
  constexpr int64_t kLongestWaitUs = 1000000;
  if (now > due + kFarBehindUs || due - now > kLongestWaitUs) {
    startHere();
    return;
  }
  paceLastDue = due;
  // Waits in short slices, so that a stop, a seek or a pause is never held up for long.
  while (!stopRequested() && seekRequest == 0 && !playbackPaused && playbackSpeed == speed) {
    const int64_t left = due - nowUs();
    if (left <= 0) break;
    std::this_thread::sleep_for(std::chrono::microseconds(std::min<int64_t>(left, 10000)));
  }
}

bool ofxOpenNI::livePlaybackGate(ofLivePlayback& playback) {
  const int64_t target = seekRequest.exchange(0);
  playbackResting = false;
  if (target > 0) {
    std::string why;
    if (!playback.seek(
            static_cast<uint32_t>(target), [this] { return !stopRequested(); }, &why)) {
      ofLogWarning(logName) << "cannot move the recording to frame " << target << ": " << why;
      return false;
    }
    movedOn();
    return true;
  }
  if (restsWhilePaused()) return false;
  // OpenNI 2's player is read round by the cycle: it has no end of its own.
  return !playedToEnd(getPlaybackFrameCount(), !playbackOnce && liveRepeat, false);
}

void ofxOpenNI::movedOn() {
  backFrameNumber = 0;
  readFailures = 0;
  playbackAtEnd = false;
  paceClock = -1;  // the pace counts again from the frame moved to
}

bool ofxOpenNI::restsWhilePaused() {
  if (!playbackPaused) return false;
  paceClock = -1;
  playbackResting = true;
  return true;
}

void ofxOpenNI::restPlayback(bool atEnd) {
  if (atEnd) playbackAtEnd = true;
  playbackResting = true;
}

bool ofxOpenNI::playedToEnd(uint32_t frames, bool repeats, bool playerAtEnd) {
  // Played once (or not repeating): the last frame stays.
  if (!repeats && backFrameNumber != 0 && backFrameNumber >= frames) {
    restPlayback(true);
    return true;
  }
  // A recording of one frame shows it once: going round again would only bring the same frame back.
  if (frames == 1 && backFrameNumber == 1) {
    restPlayback(false);
    return true;
  }
  // The end of the file, or a player that cannot read on at all: what was played is all there is.
  if (playerAtEnd || readFailures >= kReadFailuresInARow) {
    restPlayback(true);
    return true;
  }
  return false;
}
