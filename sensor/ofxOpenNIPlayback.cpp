// ofxOpenNI: playback controls for a recording (pause, step, seek, speed). The main thread asks;
// the worker carries a seek out at the start of its next cycle, on its own thread, so the player is
// never read and moved at the same time.
#include "ofxOpenNI.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "ofxOpenNIInternal.h"

using namespace ofxOpenNIInternal;

bool ofxOpenNI::setPlaybackOnce(bool once) {
  if (!g_bIsPlaying) return false;
  playbackOnce = once;
  wakeWorker();
  return true;
}

bool ofxOpenNI::setPlaybackPaused(bool paused) {
  if (!g_bIsPlaying) return false;
  playbackPaused = paused;
  return true;
}

uint32_t ofxOpenNI::getPlaybackFrameCount() const {
  if (!g_bIsPlaying) return 0;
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

bool ofxOpenNI::playbackGate(Snapshot& s) {
  const int64_t target = seekRequest.exchange(0);
  XnNodeHandle counted = countedNode(s);
  if (counted == nullptr) return true;
  // The player paces nothing itself: it reads as fast as it can, and notePlayedFrame keeps the pace.
  if (xnGetPlaybackSpeed(s.player.get()) != 0) xnSetPlaybackSpeed(s.player.get(), 0);
  if (target > 0) {
    // The player leaves the node it seeks by at that frame (new) and every other node at a frame
    // recorded before it (new too), and reads on after the sought record. Frames recorded next to
    // the sought one may lie before that point and would be lost, so for frame k it seeks to k - 1,
    // lets everything go, and the cycle reads frame k of every stream and matches them by their
    // timestamps as in play. The first frame has nothing before it: the seek goes to it directly.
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
    for (const ofxOpenNINode* node : {&s.depth, &s.image, &s.infra}) {
      XnUInt64 stamp = 0;
      if (*node && xnIsNewDataAvailable(node->get(), &stamp) && (target > 1 || stamp > countedStamp + kBeyond)) {
        xnWaitAndUpdateData(node->get());
      }
    }
    backFrameNumber = 0;
    playbackAtEnd = false;
    paceClock = -1;  // the pace counts again from the frame moved to
    return true;
  }
  if (playbackPaused) {
    paceClock = -1;
    return false;
  }
  // Played once: the last frame stays.
  if (playbackOnce && backFrameNumber != 0) {
    XnUInt32 frames = 0;
    if (xnGetPlayerNumFrames(s.player.get(), xnGetNodeName(counted), &frames) == XN_STATUS_OK &&
        backFrameNumber >= frames) {
      playbackAtEnd = true;
      return false;
    }
  }
  if (xnIsPlayerAtEOF(s.player.get())) {
    playbackAtEnd = true;
    return false;
  }
  return true;
}

void ofxOpenNI::notePlayedFrame(Snapshot& s) {
  XnUInt32 frame = 0;
  XnNodeHandle counted = countedNode(s);
  if (counted != nullptr && xnTellPlayerFrame(s.player.get(), xnGetNodeName(counted), &frame) == XN_STATUS_OK) {
    backFrameNumber = frame;
  }
  if (counted == nullptr) return;

  // Pace: the frame recorded at stamp t is due at clock c0 + (t - t0) / speed, counted from a
  // reference frame (t0, c0). The reference starts again after a seek or a pause, when the speed
  // changes, when the recording starts over (the stamp goes back), and when the cycle has fallen
  // far behind (a slow machine catches up by showing later frames, never by rushing through).
  using Clock = std::chrono::steady_clock;
  auto nowUs = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
  };
  const uint64_t stamp = xnGetTimestamp(counted);
  const double speed = playbackSpeed;
  const int64_t now = nowUs();
  constexpr int64_t kFarBehindUs = 500000;
  if (!(speed > 0) || paceClock < 0 || speed != paceSpeed || stamp < paceStamp) {
    paceStamp = stamp;
    paceClock = now;
    paceSpeed = speed;
    return;
  }
  const int64_t due = paceClock + static_cast<int64_t>(static_cast<double>(stamp - paceStamp) / speed);
  // A gap of more than a second between two frames (a pause in the recording, or a damaged stamp) is
  // not waited out: the pace starts again from this frame.
  constexpr int64_t kLongestWaitUs = 1000000;
  if (now > due + kFarBehindUs || due - now > kLongestWaitUs) {
    paceStamp = stamp;
    paceClock = now;
    return;
  }
  // Waits in short slices, so that a stop, a seek or a pause is never held up for long.
  while (!stopRequested() && seekRequest == 0 && !playbackPaused && playbackSpeed == speed) {
    const int64_t left = due - nowUs();
    if (left <= 0) break;
    std::this_thread::sleep_for(std::chrono::microseconds(std::min<int64_t>(left, 10000)));
  }
}
