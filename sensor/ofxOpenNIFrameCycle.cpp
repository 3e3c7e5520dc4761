// ofxOpenNI: the frame cycle (the worker, waiting for frames, publishing them, update and textures).
#include "ofxOpenNI.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "ofGLEnums.h"
#include "ofLiveDevice.h"
#include "ofOpenNI1Device.h"
#include "ofOpenNI1Playback.h"
#include "ofUtils.h"
#include "ofxOpenNIInternal.h"
#include "ofxOpenNIRecording.h"

using namespace ofxOpenNIInternal;

// ---------------------------------------------------------------------------------------------
// Frame cycle

void ofxOpenNI::threadedFunction() {
  if (g_bIsShuttingDown) return;
  while (isThreadRunning()) {
    if (updateGenerators()) continue;
    if (cycleHadNodes && g_bIsPlaying && !playbackResting) {
      // A recording between records: pause briefly instead of converting the same frame again.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else if (cycleHadNodes && g_bIsPlaying) {
      // Paused, or played to its end: nothing to read until a control asks for something.
      ofScopedLock hold(wakeMutex);
      wake.wait_for(hold, std::chrono::milliseconds(100), [this] { return wakeRequested; });
      wakeRequested = false;
    } else {
      // A live device that gave no frame in its read's time, or nothing to wait on at all (no
      // sensor): sleep until a node comes or the thread is stopped.
      if (cycleHadNodes) noteDeviceGone();
      ofScopedLock hold(wakeMutex);
      wake.wait_for(hold, std::chrono::milliseconds(cycleHadNodes ? 100 : 200), [this] { return wakeRequested; });
      wakeRequested = false;
    }
  }
}

void ofxOpenNI::noteDeviceGone() {
  if (goneWarned) return;
  std::string why;
  {
    ThreadedLock lock(*this);
    if (liveDevice) why = liveDevice->goneReason();
  }
  // Said once: the picture stays as it was, and the viewer goes on drawing it.
  if (!why.empty() && !goneWarned.exchange(true))
    ofLogWarning(logName) << "The device stopped delivering frames: " << why;
}

void ofxOpenNI::wakeWorker() {
  {
    ofScopedLock hold(wakeMutex);
    wakeRequested = true;
  }
  wake.notify_all();
}

bool ofxOpenNI::stopRequested() { return g_bIsShuttingDown || (g_bUseThreading && !isThreadRunning()); }

bool ofxOpenNI::updateLiveDevice() {
  bool raw = false;
  uint64_t generation = 0;
  {
    ThreadedLock lock(*this);
    raw = g_bIsDepthRawOn;
    generation = nodeGeneration;
  }
  cycleHadNodes = g_bIsDepthOn || g_bIsImageOn || g_bIsInfraOn;
  if (!cycleHadNodes || stopRequested()) return false;
  // A recording either runtime's player plays: the controls first.
  ofLivePlayback* playback = liveDevice->playback();
  if (playback != nullptr && !livePlaybackGate(*playback)) return false;
  back.hasDepth = back.hasDepthColours = back.hasDepthRaw = back.hasImage = false;
  back.width = back.height = 0;
  int picture = 0;
  // The device lives as long as the worker: it goes only once the worker has stopped. A read waits a
  // little for frames in threaded mode, none at all in the main thread's cycle.
  const bool read = liveDevice->readFrames(g_bUseThreading ? 100 : 0, [&](const ofLiveFrames& frames) {
    if (frames.hasDepth) ofConvertDepthFrame(frames.depth, maxDepth, depthColours, raw, back, !raw);
    if (frames.hasPicture && frames.pictureStream == ofxOpenNIStream::Image) {
      ofConvertColourFrame(frames.picture, back);
    } else if (frames.hasPicture) {
      ofConvertInfraFrame(frames.picture, back);
    }
    if (frames.hasPicture) picture = nodeTypeOf(frames.pictureStream);
  });
  if (playback != nullptr && !read && !g_bIsShuttingDown) noteMissedRead(*playback);
  if (!read || g_bIsShuttingDown) return false;
  if (playback != nullptr) {
    readFailures = 0;
    backFrameNumber = playback->position();
    const ofxOpenNIStream lead = g_bIsDepthOn   ? ofxOpenNIStream::Depth
                                 : g_bIsImageOn ? ofxOpenNIStream::Image
                                                : ofxOpenNIStream::Infra;
    pacePlayedFrame(playback->stamp(), liveDevice->mode(lead).fps);
  }
  ThreadedLock lock(*this);
  if (generation == nodeGeneration && !g_bIsShuttingDown) {
    back.generation = generation;
    backPicture = back.hasImage ? picture : 0;
    std::swap(back, mid);
    midFrameNumber = playback != nullptr ? backFrameNumber : 0;
    midPicture = backPicture;
    g_bNewData = true;
  }
  return true;
}

bool ofxOpenNI::updateGenerators() {
  if (g_bIsShuttingDown || !g_bIsContextReady) return false;
  if (liveDevice) return updateLiveDevice();
  // Nothing to wait on: no device, and no recording playing.
  cycleHadNodes = false;
  return false;
}

void ofxOpenNI::takePublishedFrame() {
  if (!g_bNewData) return;
  g_bNewData = false;
  // A frame converted before a node was added or removed may hold the stream that just went away.
  if (mid.generation != nodeGeneration) return;
  if (mid.hasDepthColours) std::swap(depthPixels, mid.depth);
  // Depth converted raw alone: its colours come from it when asked for (getDepthPixels).
  const bool colourLater = mid.hasDepth && !mid.hasDepthColours && mid.hasDepthRaw;
  if (mid.hasDepthRaw && (g_bIsDepthRawOn || colourLater)) std::swap(depthRawPixels, mid.depthRaw);
  if (mid.hasDepth) depthColoursStale = colourLater;
  if (mid.hasImage) {
    std::swap(imagePixels, mid.image);
  } else if (g_bIsPlaying && mid.hasDepth) {
    // A recorded moment with depth alone: no picture is held (the last one would be of another moment).
    imagePixels.release();
  }
  if (mid.hasDepth || mid.hasImage) frontPicture = midPicture;
  if (mid.width != 0) {
    frontWidth = mid.width;
    frontHeight = mid.height;
  }
  if (mid.hasDepth) depthTextureStale = true;
  if (mid.hasImage) imageTextureStale = true;
  if (mid.hasDepth || mid.hasImage) {
    ++frontFrames;
    frontFrameNumber = midFrameNumber;
  }
  mid.hasDepth = mid.hasDepthColours = mid.hasDepthRaw = mid.hasImage = false;
}

namespace {
// Fills tex from p, (re)allocating it when the frame's size differs from the texture's.
template <typename Pixels>
void upload(ofTexture& tex, const Pixels& p, int glFormat) {
  if (!p.isAllocated() || p.getWidth() == 0 || p.getHeight() == 0) return;
  if (!tex.isAllocated() || static_cast<int>(tex.getWidth()) != p.getWidth() ||
      static_cast<int>(tex.getHeight()) != p.getHeight()) {
    tex.allocate(p.getWidth(), p.getHeight(), glFormat);
  }
  tex.loadData(p);
}
}  // namespace

void ofxOpenNI::update() {
  if (g_bIsShuttingDown || !g_bIsContextReady) return;
  if (!g_bUseThreading) updateGenerators();
  ThreadedLock lock(*this);
  takePublishedFrame();
}

// The front buffers are the main thread's: textures are filled from them, when asked for, without
// holding the worker up.
// A texture is made at the first call, at the stream's size (the viewer draws images of its own).
ofTexture& ofxOpenNI::getDepthTexture() {
  if (!depthTexture.isAllocated() && g_bIsDepthOn) {
    int w = 0, h = 0;
    bufferSizeOf(kTypeDepth, &w, &h);
    if (w > 0 && h > 0) depthTexture.allocate(w, h, ofGLEnum::kRgba);
  }
  if (depthTextureStale && g_bIsDepthOn) upload(depthTexture, getDepthPixels(), ofGLEnum::kRgba);
  depthTextureStale = false;
  return depthTexture;
}

ofTexture& ofxOpenNI::getImageTexture() {
  if (!imageTexture.isAllocated() && (g_bIsImageOn || g_bIsInfraOn)) {
    int w = 0, h = 0;
    bufferSizeOf(g_bIsImageOn ? kTypeImage : kTypeInfra, &w, &h);
    if (w > 0 && h > 0) imageTexture.allocate(w, h, g_bIsImageOn ? ofGLEnum::kRgb : ofGLEnum::kLuminance);
  }
  if (imageTextureStale && (g_bIsImageOn || g_bIsInfraOn)) {
    upload(imageTexture, imagePixels, imagePixels.channelCount() == 1 ? ofGLEnum::kLuminance : ofGLEnum::kRgb);
  }
  imageTextureStale = false;
  return imageTexture;
}

void ofxOpenNI::setFrameSink(std::shared_ptr<ofxOpenNIFrameSink> sink) {
  ThreadedLock lock(*this);
  // OpenNI 1's device and player hand their frames over while their nodes hold them.
  if (openni1 != nullptr) openni1->setFrameSink(sink);
  if (openni1Player != nullptr) openni1Player->setFrameSink(sink);
  frameSink = std::move(sink);
}

std::shared_ptr<ofLiveRecording> ofxOpenNI::startRuntimeRecording(
    const std::string& file, const std::function<void(ofxOpenNIStream, uint64_t)>& onFrame, std::string* why) {
  ThreadedLock lock(*this);
  if (!liveDevice) {
    *why = "no device OpenNI 2 drives";
    return nullptr;
  }
  return liveDevice->record(file, onFrame, why);
}

float ofxOpenNI::getWidth() const { return anyStreamOn() ? static_cast<float>(frontWidth) : 0.0f; }

float ofxOpenNI::getHeight() const { return anyStreamOn() ? static_cast<float>(frontHeight) : 0.0f; }
