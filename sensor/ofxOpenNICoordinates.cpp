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
  // The live device converts when there is one; the depth node below serves only when there is
  // none. Without a node, or if its conversion fails, the result is a default-built vector, so a
  // caller can't tell failure from the value alone.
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
  // The scratch vectors are members this const method still writes to, so two threads must not
  // call it on one object at once.
  projectiveToWorldThrough(depthGenerator.get(), in, out, count, projScratchIn, projScratchOut);
}

void ofxOpenNIInternal::projectiveToWorldThrough(XnNodeHandle depth, const ofVector3* in, ofVector3* out,
                                                 std::size_t count, std::vector<XnPoint3D>& scratchIn,
                                                 std::vector<XnPoint3D>& scratchOut) {
  if (count == 0 || in == nullptr || out == nullptr) return;
  constexpr std::size_t kBatch = 8192;
  // Only scratchIn's size is tested, so the two vectors must be passed as a pair. They grow to at
  // most 8192 points and are kept for later calls.
  if (scratchIn.size() < std::min(count, kBatch)) {
    scratchIn.resize(std::min(count, kBatch));
    scratchOut.resize(std::min(count, kBatch));
  }
  for (std::size_t first = 0; first < count; first += kBatch) {
    // The last batch takes the remainder: 20000 points go as 8192, 8192 and 3616.
    const std::size_t n = std::min(kBatch, count - first);
    for (std::size_t i = 0; i < n; ++i) scratchIn[i] = XnPoint3D{in[first + i].x, in[first + i].y, in[first + i].z};
    const bool ok =
        depth != nullptr && xnConvertProjectiveToRealWorld(depth, static_cast<XnUInt32>(n), scratchIn.data(),
                                                           scratchOut.data()) == XN_STATUS_OK;
    // A failed batch, or a null node, still fills its part of out, and later batches are tried
    // regardless.
    for (std::size_t i = 0; i < n; ++i) {
      out[first + i] = ok ? ofVector3(scratchOut[i].X, scratchOut[i].Y, scratchOut[i].Z) : ofVector3();
    }
  }
}
