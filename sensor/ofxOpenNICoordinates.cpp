// ofxOpenNI: coordinates (projective and world points).
#include "ofxOpenNI.h"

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
  bool ok = node != nullptr && count <= 0xFFFFFFFFu;
  if (ok) {
    if (projScratchIn.size() < count) {
      projScratchIn.resize(count);
      projScratchOut.resize(count);
    }
    for (std::size_t i = 0; i < count; ++i) projScratchIn[i] = XnPoint3D{in[i].x, in[i].y, in[i].z};
    ok = xnConvertProjectiveToRealWorld(node, static_cast<XnUInt32>(count), projScratchIn.data(),
                                        projScratchOut.data()) == XN_STATUS_OK;
  }
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = ok ? ofVector3(projScratchOut[i].X, projScratchOut[i].Y, projScratchOut[i].Z) : ofVector3();
  }
}
