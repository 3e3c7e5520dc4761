// ofxOpenNI: coordinates (projective and world points).
#include "ofxOpenNI.h"

#include <algorithm>

#include "ofLiveDevice.h"

#include "ofGLEnums.h"
#include "ofUtils.h"
#include "ofxOpenNIInternal.h"
#include "ofxOpenNIRecording.h"

using namespace ofxOpenNIInternal;

// ---------------------------------------------------------------------------------------------
// Coordinates

ofVector3 ofxOpenNI::projectiveToWorld(const ofVector3& point) const {
  if (liveDevice) {
    ofVector3 out;
    liveDevice->depthToWorld(&point, &out, 1);
    return out;
  }
  XnNodeHandle node = depthGenerator.get();
  if (node == nullptr) return ofVector3();
  XnPoint3D in{point.x, point.y, point.z};
  XnPoint3D out{0, 0, 0};
  if (xnConvertProjectiveToRealWorld(node, 1, &in, &out) != XN_STATUS_OK) return ofVector3();
  return ofVector3(out.X, out.Y, out.Z);
}

void ofxOpenNI::projectiveToWorld(const ofVector3* in, ofVector3* out, std::size_t count) const {
  if (count == 0 || in == nullptr || out == nullptr) return;
  if (liveDevice) {
    liveDevice->depthToWorld(in, out, count);
    return;
  }
  XnNodeHandle node = depthGenerator.get();
  // In batches of a bounded size: the scratch stays small however many points come (an export
  // converts a whole frame's, and would otherwise leave megabytes of scratch behind for good).
  constexpr std::size_t kBatch = 8192;
  if (projScratchIn.size() < std::min(count, kBatch)) {
    projScratchIn.resize(std::min(count, kBatch));
    projScratchOut.resize(std::min(count, kBatch));
  }
  for (std::size_t first = 0; first < count; first += kBatch) {
    const std::size_t n = std::min(kBatch, count - first);
    for (std::size_t i = 0; i < n; ++i) {
      projScratchIn[i] = XnPoint3D{in[first + i].x, in[first + i].y, in[first + i].z};
    }
    const bool ok =
        node != nullptr && xnConvertProjectiveToRealWorld(node, static_cast<XnUInt32>(n), projScratchIn.data(),
                                                          projScratchOut.data()) == XN_STATUS_OK;
    for (std::size_t i = 0; i < n; ++i) {
      out[first + i] = ok ? ofVector3(projScratchOut[i].X, projScratchOut[i].Y, projScratchOut[i].Z) : ofVector3();
    }
  }
}
