// Draws a point set (the viewer's cloud): vertices with their colours as round points of one size,
// depth-tested and mirrored along z (ofPointMirror), under the transform the caller has set up.
// Where GL rasterises in software the points are stamped on the CPU over a kept copy of what GL
// drew under them (ofCloudSplat); keeping that copy, and falling back to GL when the copy is
// refused, is this module's business. Main thread, with the window's GL context current.
#pragma once

#include <functional>

#include "ofCloudSplat.h"
#include "ofGpuCloud.h"
#include "ofMesh.h"
#include "ofPointView.h"

class ofPointRenderer {
 public:
  ofPointRenderer() = default;
  ofPointRenderer(const ofPointRenderer&) = delete;
  ofPointRenderer& operator=(const ofPointRenderer&) = delete;

  // Round sprites (each point a textured disc) or, without them, GL's point smoothing (turned on
  // here); stamping on the CPU asked for, used where GL is software (ofCloudSplat::suits) and with
  // sprites only; while the view moves, nothing read back (movingUnread: the gradient is kept and
  // the grid and axes are drawn after the points). Call once the window's context is current.
  void setup(bool roundSprites, bool cpuStamping, bool movingUnread = true);
  // What draws the window's background gradient (in the screen view), for a moving view's kept
  // copy of it; without one, a moving view is read back as a still one.
  void setGradient(std::function<void()> draw) { gradient = std::move(draw); }
  // Whether points are stamped on the CPU (until a refusal turns it off for good).
  bool stamps() const { return stamping; }
  bool usesRoundSprites() const { return roundSprites; }

  // What the caller draws of the background in a frame, and when.
  enum Under {
    UNDER_FIRST,  // the gradient, then the grid and axes, then the points
    UNDER_KEPT,   // nothing: it is kept from an earlier frame of the same view
    UNDER_AFTER,  // the gradient is there already; the points, then the grid and axes between
                  // beginOverPoints and endOverPoints
  };
  // Starts a frame whose points will be drawn in `view` (the transform the caller sets up for them,
  // before the mirror), in the screen view (before the camera begins). The first frames after a
  // window resize (ofWindowBuffersSettled) are drawn by GL alone. The background is read back and
  // kept on the second frame in a row of one view; a view that changes every frame is never read
  // back.
  Under beginFrame(const ofPointView& view);
  // Around what an UNDER_AFTER frame draws after the points: depth-tested against them, a tie to
  // what is drawn now (as to what is drawn before them); the depth test is off again after.
  void beginOverPoints();
  void endOverPoints();
  // Draws `points`' vertices in their colours, size pixels across, in the frame's view. Leaves the
  // depth test off, the point size `size`, and GL's colour the style's draw colour. A stamping
  // refusal draws with GL from this frame on; a frame that relied on the kept background then asks
  // for another at once (so does a moving frame, whose gradient is the kept copy's).
  void draw(const ofMesh& points, float size);
  // Draws a point set made on the GPU from its depth frame (ofGpuCloud) as `draw` draws a mesh's:
  // the same sprites, size, mirror and state left; GL draws them in this frame whatever the
  // renderer would otherwise do (the caller drew what lies under them).
  void drawOnGpu(ofGpuCloud& cloud, const ofGpuCloudLook& look, const ofDepthUnprojection& unprojection, float size);
  // The frame's view (for picking what lies under the pointer).
  const ofPointView& frameView() const { return view; }

  // Tests: the stamping refuses as `refusal` says (the fallback then runs).
  void forceRefusal(ofSplatRefusal refusal) { splat.forceRefusal(refusal); }

 private:
  void drawWithGl(const ofMesh& points, float size);
  // GL's point state about drawPoints: size, mirror, depth test, sprites or smoothing.
  void withPointState(float size, const std::function<void()>& drawPoints);

  ofCloudSplat splat;
  bool roundSprites = true;
  bool stamping = false;
  ofPointView view;
  bool stampFrame = false;   // this frame is stamped
  bool keptFrame = false;    // and starts from the kept background
  bool movingFrame = false;  // and has the gradient under it, the grid and axes after it
  bool unread = true;        // a moving view is never read back
  std::function<void()> gradient;
};
