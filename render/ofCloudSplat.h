// Point sets drawn on the CPU, for software GL.
//
// A software rasteriser (Mesa's llvmpipe, say) spends most of a frame on the cloud's 19,200 round
// 4-pixel points and on the background, grid and axes under them: every point costs a primitive set
// up and shaded, every background pixel an interpolated colour, every long thin grid line a row of
// partly covered blocks. Here what GL draws before the points (gradient, grid, axes) is read back
// once per view, colour and depth, and kept; each frame starts from that copy, the points are
// stamped into it, depth-tested against it and each other, and the colour goes to the back buffer
// with one framebuffer blit, which a software rasteriser does as a plain copy (the depth stays on
// the CPU: nothing drawn after a still view's points is depth-tested). While the view stays (the
// camera still, the window the same size) GL draws nothing under the points. While the view
// moves, nothing is read back: the points are stamped over a CPU copy of the gradient (read once),
// that goes to the window the same way with its depth, and GL draws the grid and axes after them,
// depth-tested against them.
//
// Each point lights the pixels GL's round sprite does: the pixels whose centres fall inside the
// size x size square about the point's window position and, in the sprite's disc (ofSpriteDisc),
// on a texel inside the disc. Points whose centre lies outside the view volume are dropped, nearer
// points hide farther ones and the background's nearer pixels (the first drawn wins a tie), and
// colours are the points' own.
//
// On a GPU the sprites cost next to nothing and this would only add copies: `suits` says whether
// the current context is one where it pays. Used by ofPointRenderer. Main thread, with the window's
// GL context current.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ofColor.h"
#include "ofPointView.h"
#include "ofVector3.h"

// The round sprite's disc, kSpriteDiscTexels x kSpriteDiscTexels, row by row: texel (s, t) is lit
// when its centre lies within half the texture of the middle. GL's sprite texture and the CPU
// stamp are both made from it.
constexpr int kSpriteDiscTexels = 32;
const bool* ofSpriteDisc();

// A refusal forced for tests: the fallback runs as if the window's depth buffer had a layout the
// copy cannot match, the read of the window were refused, or the blit were refused.
enum ofSplatRefusal { SPLAT_REFUSE_NONE, SPLAT_REFUSE_DEPTH_LAYOUT, SPLAT_REFUSE_READ, SPLAT_REFUSE_BLIT };

class ofCloudSplat {
 public:
  // Its textures and framebuffer belong to the window's context and go with it.
  ofCloudSplat() = default;
  ofCloudSplat(const ofCloudSplat&) = delete;
  ofCloudSplat& operator=(const ofCloudSplat&) = delete;

  // True when the current context rasterises in software and can blit colour and depth between
  // framebuffers (GL 3.0 or ARB_framebuffer_object).
  static bool suits();

  // Whether the kept background was read with this view: then nothing needs drawing under the
  // points.
  bool hasBackground(const ofPointView& view) const { return !failed && kept && view == keptView; }
  // Reads the back buffer (what GL has drawn so far, colour and depth) as the background of `view`.
  // False when the splat cannot be used (a depth buffer it cannot match, a refused read; one verbose
  // line says which): the caller then draws the points with GL, and every later frame should too.
  bool keepBackground(const ofPointView& view);
  // Stamps the points (size pixels across) with the kept background's view into it and copies
  // the colour to the back buffer (its depth is left as it was: what is drawn after a still view's
  // points is not depth-tested against them). False when there is no background or the copy is
  // refused (then as keepBackground).
  bool drawCloud(const std::vector<ofVector3>& points, const std::vector<ofRgbaFloat>& colours, float size);
  // A view that moves every frame: nothing is read back. beginMoving makes sure a CPU copy of the
  // gradient is kept (drawGradient draws it into the window once per window size, in the screen
  // view of a frame's start, and it is read once); drawMoving stamps the points over that copy and
  // copies it, colour and depth, to the back buffer, each point one depth step farther than it is.
  // What GL draws after them (the grid and axes, depth-tested with GL_LESS) then wins a tie with a
  // point, as when the grid is drawn first and the points after it. False when this cannot be used
  // (then the caller draws as for a still view).
  bool beginMoving(const ofPointView& view, const std::function<void()>& drawGradient);
  bool drawMoving(const std::vector<ofVector3>& points, const std::vector<ofRgbaFloat>& colours, float size);
  // Tests: the next reads, blits or depth-buffer checks are refused as `refusal` says.
  void forceRefusal(ofSplatRefusal refusal) { forced = refusal; }

  // The CPU side, without GL, on width x height images stored top row first: starts `colour` (BGRA
  // words) and `depth` from the background's (black and the far plane where those are not
  // width x height), then stamps the points (model-view-projection `mvp` as GL stores it, the
  // viewport, size pixels across). Depth words hold the depth scaled to 32 bits, cut to
  // `depthMask`: 0xFFFFFF00 keeps the 24 bits of a 24/8 depth-stencil buffer and leaves its stencil
  // 0. Exposed for tests.
  static void stamp(const std::vector<ofVector3>& points, const std::vector<ofRgbaFloat>& colours, const float mvp[16],
                    const int viewport[4], float size, int width, int height,
                    const std::vector<uint32_t>& backgroundColour, const std::vector<uint32_t>& backgroundDepth,
                    std::vector<uint32_t>& colour, std::vector<uint32_t>& depth, uint32_t depthMask = 0xFFFFFFFFu);

 private:
  // The pixels the points overwrote, with what they held before. A pixel's entry is its index and
  // colour; the depth beside them only where it is not the far plane's (most of a background is
  // far: its depth is then not kept), in `depths`, in the order of the entries that have one.
  class Overwritten {
   public:
    void clear() {
      entries.clear();
      depths.clear();
    }
    void log(uint32_t at, uint32_t colour, uint32_t depth, uint32_t far) {
      const bool near = depth != far;
      entries.push_back({at | (near ? kNear : 0u), colour});
      if (near) depths.push_back(depth);
    }
    // Puts every pixel back, the last logged first, and clears its bit in `logged`.
    void restore(std::vector<uint32_t>& colour, std::vector<uint32_t>& depth, uint32_t far,
                 std::vector<uint64_t>& logged) const;

   private:
    static constexpr uint32_t kNear = 0x80000000u;  // on an entry's index: its depth is in `depths`
    struct Entry {
      uint32_t at;  // pixel index, with kNear
      uint32_t colour;
    };
    std::vector<Entry> entries;
    std::vector<uint32_t> depths;
  };
  // Stamps into colour and depth as they are; each pixel written is logged to `undo` (when given)
  // with what it held before the first write, once (`logged`, one bit per pixel, marks the pixels
  // logged; the caller clears the bits again as it puts the pixels back). A bias is added to every
  // point's depth word (points at the far plane are left out then).
  static void stampInPlace(const std::vector<ofVector3>& points, const std::vector<ofRgbaFloat>& colours,
                           const float mvp[16], const int viewport[4], float size, int width, int height,
                           std::vector<uint32_t>& colour, std::vector<uint32_t>& depth, uint32_t depthMask,
                           Overwritten* undo, std::vector<uint64_t>* logged, uint32_t bias = 0);
  // The colour texture (and, withDepth, a depth texture) at the window's size in a framebuffer.
  // A still view copies colour alone: nothing drawn after its points is depth-tested against them.
  bool ensureTargets(int width, int height, bool withDepth);
  // Copies the framebuffer's colour (and, withDepth, depth) to the window's back buffer, turned
  // over; false (and gives up) when the copy is refused.
  bool blitToWindow(int width, int height, bool withDepth);
  bool keepGradient(const ofPointView& view, const std::function<void()>& drawGradient);
  void release();
  // Frees the targets and refuses from now on (GL draws the points); returns false.
  bool giveUp();

  bool failed = false;
  bool kept = false;
  ofSplatRefusal forced = SPLAT_REFUSE_NONE;
  ofPointView keptView;
  int targetWidth = 0, targetHeight = 0;
  bool stencil = false;  // the window's depth buffer carries 8 stencil bits
  uint32_t depthMask = 0xFFFFFFFFu;
  uint32_t depthStep = 0x100u;  // one step of the window's depth buffer in a depth word
  unsigned framebuffer = 0, colourTexture = 0, depthTexture = 0;
  // The kept background (top row first), which holds this frame's points only while they are copied.
  std::vector<uint32_t> backgroundColour, backgroundDepth;
  Overwritten overwritten;
  // A moving view: the gradient's CPU copy (top row first) with far depth beside it, which hold a
  // frame's points only while they are copied.
  int moving = 0;  // -1: refused for good
  ofPointView movingView;
  int gradientWidth = 0, gradientHeight = 0;
  std::vector<uint32_t> movingColour, movingDepth;
  std::vector<uint64_t> movingLogged;  // a bit per pixel of the moving copy: in `overwritten`
  std::vector<uint64_t> loggedPixels;  // a bit per pixel of the background: in `overwritten`
};
