// ofxOpenNI: playback controls for a recording (pause, step, seek, speed). The main thread asks;
// the worker carries a seek out at the start of its next cycle, on its own thread, so the player is
// never read and moved at the same time.
#include "ofxOpenNI.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "ofLiveDevice.h"
#include "ofxOpenNIInternal.h"
#include "ofxOpenNIRecording.h"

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

std::string ofxOpenNI::getPlaybackDamage() const {
  std::string line;
  ofLivePlayback* playback = liveDevice ? liveDevice->playback() : nullptr;
  if (playback != nullptr) playback->damaged(nullptr, &line);
  return line;
}

uint32_t ofxOpenNI::getPlaybackCheckingFrame() const {
  ofLivePlayback* playback = liveDevice ? liveDevice->playback() : nullptr;
  return playback != nullptr ? playback->checkingFrame() : 0;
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
  const int64_t asked = seekRequest.exchange(0);
  if (asked > 0) pendingSeek = asked;
  playbackResting = false;
  if (pendingSeek > 0) {
    int64_t target = pendingSeek;
    // Damage found ahead ends the recording before it: a move goes no further than what plays.
    uint32_t playable = 0;
    if (playback.damaged(&playable, nullptr) && target > static_cast<int64_t>(playable)) target = playable;
    if (target == 0) {
      pendingSeek = 0;
      restPlayback(true);
      return false;
    }
    std::string why;
    if (!playback.seek(
            static_cast<uint32_t>(target), [this] { return !stopRequested(); }, &why)) {
      // A move the check ahead has not reached yet is made once it has.
      if (playback.missed() == ofLivePlayback::Miss::Checking) return false;
      pendingSeek = 0;
      ofLogWarning(logName) << "cannot move the recording to frame " << target << ": " << why;
      return false;
    }
    pendingSeek = 0;
    movedOn();
    return true;
  }
  if (restsWhilePaused()) return false;
  // A player that keeps its own repeat setting stops at the end of the file when told not to repeat;
  // one that goes round whatever is stopped here.
  const bool repeats = !playbackOnce && (playback.repeatsItself() || liveRepeat);
  return !playedToEnd(getPlaybackFrameCount(), repeats, playback.atEnd());
}

void ofxOpenNI::noteMissedRead(ofLivePlayback& playback) {
  uint32_t playable = 0;
  switch (playback.missed()) {
    case ofLivePlayback::Miss::Failed:
      if (++readFailures == 1 && !skipWarned.exchange(true)) {
        ofLogWarning(logName) << "a frame of the recording could not be read";
      }
      break;
    case ofLivePlayback::Miss::PlayedOut:
      // The end of what plays: round again, or the last frame stays.
      playback.damaged(&playable, nullptr);
      if (playbackOnce || playable == 0) {
        restPlayback(true);
      } else {
        pendingSeek = 1;
      }
      break;
    case ofLivePlayback::Miss::Ended: restPlayback(true); break;
    case ofLivePlayback::Miss::Nothing:
    case ofLivePlayback::Miss::Checking: break;
  }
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
