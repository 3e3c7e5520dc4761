// Draws a point set (the viewer's cloud): vertices with their colours as round points of one size,
// depth-tested and mirrored along z (ofPointMirror), under the transform the caller has set up.
// Where GL rasterises in software the points are stamped on the CPU over a kept copy of what GL
// drew under them (ofCloudSplat); keeping that copy, and falling back to GL when the copy is
// refused, is this module's business. Main thread, with the window's GL context current.
#pragma once

#include "ofCloudSplat.h"
#include "ofMesh.h"
#include "ofPointView.h"

class ofPointRenderer {
 public:
  ofPointRenderer() = default;
  ofPointRenderer(const ofPointRenderer&) = delete;
  ofPointRenderer& operator=(const ofPointRenderer&) = delete;

  // Round sprites (each point a textured disc) or, without them, GL's point smoothing (turned on
  // here); stamping on the CPU asked for, used where GL is software (ofCloudSplat::suits) and with
  // sprites only. Call once the window's context is current.
  void setup(bool roundSprites, bool cpuStamping);
  // Whether points are stamped on the CPU (until a refusal turns it off for good).
  bool stamps() const { return stamping; }
  bool usesRoundSprites() const { return roundSprites; }

  // Starts a frame whose points will be drawn in `view` (the transform the caller sets up for them,
  // before the mirror). True when what lies under the points is kept from an earlier frame of the
  // same view: then the caller draws nothing under them. The first frames after a window resize
  // (ofWindowBuffersSettled) are drawn by GL alone.
  bool beginFrame(const ofPointView& view);
  // Draws `points`' vertices in their colours, size pixels across, in the frame's view. Leaves the
  // depth test off, the point size `size`, and GL's colour the style's draw colour. A stamping
  // refusal draws with GL from this frame on; a frame that relied on the kept background then asks
  // for another at once.
  void draw(const ofMesh& points, float size);
  // The frame's view (for picking what lies under the pointer).
  const ofPointView& frameView() const { return view; }

  // Tests: the stamping refuses as `refusal` says (the fallback then runs).
  void forceRefusal(ofSplatRefusal refusal) { splat.forceRefusal(refusal); }

 private:
  void drawWithGl(const ofMesh& points, float size);

  ofCloudSplat splat;
  bool roundSprites = true;
  bool stamping = false;
  ofPointView view;
  bool stampFrame = false;  // this frame is stamped
  bool keptFrame = false;   // and starts from the kept background
};
