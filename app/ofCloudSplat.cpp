/*
 * Draws the point cloud on the CPU and gives it to GL as one picture, for software renderers.
 * keepBackground comes first: it reads the window's back buffer, colour and depth, into two arrays
 * turned top row first. drawCloud then stamps the points into those arrays as depth-tested discs,
 * uploads them to a texture pair, takes the points out again and blits the pair to the window.
 * When GL refuses a step, giveUp frees the targets, and both methods return false while failed is
 * set.
 */
#include "ofCloudSplat.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "ofLog.h"
#include "ofPointCloud.h"  // the point size

namespace {

const char* const kLog = "depthviewer";
constexpr int kDiscTexels = 32;  // the sprite texture's size, as the GL path draws it

// The sprite texture's disc: texel (s, t) is lit when its centre lies within half the texture of
// the middle.
const std::array<bool, kDiscTexels * kDiscTexels>& disc() {
  // Built once, on the first call. Texel (0, 0) has dx = dy = -0.484, whose squares add up to
  // 0.469, so the corner is dark; texel (16, 0) gives 0.235 and is lit.
  static const std::array<bool, kDiscTexels* kDiscTexels> table = [] {
    std::array<bool, kDiscTexels * kDiscTexels> t{};
    for (int y = 0; y < kDiscTexels; ++y) {
      for (int x = 0; x < kDiscTexels; ++x) {
        const float dx = (x + 0.5f) / kDiscTexels - 0.5f;
        const float dy = (y + 0.5f) / kDiscTexels - 0.5f;
        t[y * kDiscTexels + x] = dx * dx + dy * dy <= 0.25f;
      }
    }
    return t;
  }();
  return table;
}

// Packs 0xAARRGGBB, which a little-endian machine stores as the bytes B, G, R, A that GL_BGRA with
// GL_UNSIGNED_BYTE names. (1, 0.5, 0) becomes 0xFFFF8000, as 127.5 rounds to 128.
uint32_t toBgra(float r, float g, float b) {
  auto byte = [](float c) {
    const float v = std::round(std::clamp(c, 0.0f, 1.0f) * 255.0f);
    return static_cast<uint32_t>(v);
  };
  return 0xFF000000u | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

bool softwareRenderer() {
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (renderer == nullptr) return false;
  for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    if (std::strstr(renderer, name) != nullptr) return true;
  }
  return false;
}

// Keeps the bindings the splat changes and puts them back.
struct SavedBindings {
  GLint read = 0, draw = 0, texture = 0, unpackAlignment = 4, unpackRowLength = 0, packAlignment = 4, packRowLength = 0;
  // Built before the first bind of a method, so that the destructor restores the caller's state on
  // each later return, the failing ones included.
  SavedBindings() {
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRowLength);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &packRowLength);
  }
  ~SavedBindings() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRowLength);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glPixelStorei(GL_PACK_ROW_LENGTH, packRowLength);
  }
};

}  // namespace

// Needs a current context with GLEW set up: it reads the renderer's name and GLEW's flags and
// function pointers.
bool ofCloudSplat::suits() {
  return softwareRenderer() && (GLEW_VERSION_3_0 || GLEW_ARB_framebuffer_object) && glBlitFramebuffer != nullptr &&
         glGenFramebuffers != nullptr;
}

// Stamps a cloud over copies of a background, without GL. A background of the wrong size is
// replaced by opaque black at depthMask, the farthest depth a masked value can have, so that
// points nearer than that still show.
void ofCloudSplat::stamp(const std::vector<ofVector3>& points, const std::vector<ofRgbaFloat>& colours,
                         const float mvp[16], const int viewport[4], int width, int height,
                         const std::vector<uint32_t>& backgroundColour, const std::vector<uint32_t>& backgroundDepth,
                         std::vector<uint32_t>& colour, std::vector<uint32_t>& depth, uint32_t depthMask) {
  const std::size_t pixels =
      static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
  if (backgroundColour.size() == pixels) {
    colour = backgroundColour;
  } else {
    colour.assign(pixels, 0xFF000000u);
  }
  if (backgroundDepth.size() == pixels) {
    depth = backgroundDepth;
  } else {
    depth.assign(pixels, depthMask);
  }
  stampInPlace(points, colours, mvp, viewport, width, height, colour, depth, depthMask, nullptr);
}

// Does by hand what GL does for a point sprite: transform, clip by the centre, map to the window,
// then test depth for each lit pixel. Both arrays must already hold width x height pixels, top row
// first, or nothing is drawn. With undo given, overwritten pixels are appended in write order.
void ofCloudSplat::stampInPlace(const std::vector<ofVector3>& points, const std::vector<ofRgbaFloat>& colours,
                                const float mvp[16], const int viewport[4], int width, int height,
                                std::vector<uint32_t>& colour, std::vector<uint32_t>& depth, uint32_t depthMask,
                                std::vector<Overwritten>* undo) {
  const std::size_t pixels =
      static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
  if (pixels == 0 || colour.size() != pixels || depth.size() != pixels) return;
  const std::vector<ofVector3>& vertices = points;
  const std::size_t count = std::min(vertices.size(), colours.size());
  const auto& lit = disc();
  const float halfWidth = viewport[2] * 0.5f, halfHeight = viewport[3] * 0.5f;
  const float half = ofPointCloud::kPointSize * 0.5f;
  const float texelsPerPixel = kDiscTexels / ofPointCloud::kPointSize;
  for (std::size_t i = 0; i < count; ++i) {
    const ofVector3& v = vertices[i];
    const float cx = mvp[0] * v.x + mvp[4] * v.y + mvp[8] * v.z + mvp[12];
    const float cy = mvp[1] * v.x + mvp[5] * v.y + mvp[9] * v.z + mvp[13];
    const float cz = mvp[2] * v.x + mvp[6] * v.y + mvp[10] * v.z + mvp[14];
    const float cw = mvp[3] * v.x + mvp[7] * v.y + mvp[11] * v.z + mvp[15];
    // A point whose centre leaves the view volume is not drawn at all (NaN positions neither).
    if (!(cw > 0.0f) || !(std::fabs(cx) <= cw) || !(std::fabs(cy) <= cw) || !(std::fabs(cz) <= cw)) continue;
    // Window position, y up from the bottom row as GL counts it.
    const float x = viewport[0] + (cx / cw + 1.0f) * halfWidth;
    const float y = viewport[1] + (cy / cw + 1.0f) * halfHeight;
    // Double, because a float's 24-bit significand cannot hold a 32-bit depth. Near is 0 and far
    // is 1: 0.5 gives 0x80000000, and 1 gives 0xFFFFFFFF before the mask.
    const double z = std::min((static_cast<double>(cz) / cw + 1.0) * 0.5, 1.0);
    const uint32_t word = static_cast<uint32_t>(z * 4294967295.0 + 0.5) & depthMask;
    const ofRgbaFloat& c = colours[i];
    const uint32_t bgra = toBgra(c.r, c.g, c.b);
    // Pixels whose centres lie in [x - 2, x + 2) x [y - 2, y + 2).
    const int x0 = std::max(0, static_cast<int>(std::ceil(x - half - 0.5f)));
    // With a point size of 4 and x = 10, x0 is ceil(7.5) = 8 and x1 is ceil(11.5) - 1 = 11. Both
    // ends are cut to the image, so a disc across the edge is drawn in part.
    const int x1 = std::min(width - 1, static_cast<int>(std::ceil(x + half - 0.5f)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::ceil(y - half - 0.5f)));
    const int y1 = std::min(height - 1, static_cast<int>(std::ceil(y + half - 0.5f)) - 1);
    for (int py = y0; py <= y1; ++py) {
      // Height of the pixel's centre above the disc's lower edge. With y = 10 and a point size of
      // 4, rows 8 to 11 give t = 0.5 to 3.5 and texel rows 4, 12, 20 and 28. Columns work alike,
      // and at x = 10 the disc leaves out the four corners: 12 of 16 pixels are lit.
      const float t = py + 0.5f - (y - half);
      const int row = std::clamp(static_cast<int>(t * texelsPerPixel), 0, kDiscTexels - 1);
      // Rows are stored top first.
      const std::size_t base = static_cast<std::size_t>(height - 1 - py) * static_cast<std::size_t>(width);
      for (int px = x0; px <= x1; ++px) {
        const float s = px + 0.5f - (x - half);
        const int column = std::clamp(static_cast<int>(s * texelsPerPixel), 0, kDiscTexels - 1);
        if (!lit[row * kDiscTexels + column]) continue;
        const std::size_t at = base + static_cast<std::size_t>(px);
        uint32_t& d = depth[at];
        // Strictly less: of two points at equal depth the first in the list stays, and a point at
        // the far plane does not cover a background cleared to it.
        if (word < d) {
          if (undo != nullptr) undo->push_back({static_cast<uint32_t>(at), colour[at], d});
          d = word;
          colour[at] = bgra;
        }
      }
    }
  }
}

// Keeps the targets it has if the size is the same, else builds new ones. A build leaves them
// bound, so the caller must hold a SavedBindings; after a failure giveUp frees what was half made.
bool ofCloudSplat::ensureTargets(int width, int height) {
  if (framebuffer != 0 && width == targetWidth && height == targetHeight) return true;
  release();
  GLint depthBits = 0, stencilBits = 0;
  // These describe the framebuffer bound now, so they are asked before the new one is bound below.
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  // Depth is copied only between buffers of one format: 24 bits with 8 of stencil, or 24 or 32 bits
  // alone.
  const bool packed = depthBits == 24 && stencilBits == 8;
  if (!packed && (stencilBits != 0 || (depthBits != 24 && depthBits != 32))) {
    ofLogVerbose(kLog) << "drawing the point cloud with GL: the window's depth buffer has " << depthBits
                       << " depth and " << stencilBits << " stencil bits";
    return false;
  }
  stencil = packed;
  // GL_UNSIGNED_INT_24_8 keeps depth in the upper 24 bits and stencil in the lower 8, so the mask
  // drops the stencil: 0xABCDEF12 becomes 0xABCDEF00.
  depthMask = packed ? 0xFFFFFF00u : 0xFFFFFFFFu;
  glGenTextures(1, &colourTexture);
  glBindTexture(GL_TEXTURE_2D, colourTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Unsized, filled with BGRA: the driver keeps the window's own byte order, so that neither the
  // upload nor the blit converts a pixel.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glGenTextures(1, &depthTexture);
  glBindTexture(GL_TEXTURE_2D, depthTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  if (packed) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, width, height, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                 nullptr);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, depthBits == 32 ? GL_DEPTH_COMPONENT32 : GL_DEPTH_COMPONENT24, width, height, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  }
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, packed ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D,
                         depthTexture, 0);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    ofLogVerbose(kLog) << "drawing the point cloud with GL: its framebuffer is incomplete (" << status << ")";
    return false;
  }
  // Set only once the framebuffer is complete, so that the early return above does not accept a
  // half-made one.
  targetWidth = width;
  targetHeight = height;
  return true;
}

// Makes no GL call when nothing was made. The zeroed names and sizes make the next ensureTargets
// build afresh.
void ofCloudSplat::release() {
  if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
  if (colourTexture != 0) glDeleteTextures(1, &colourTexture);
  if (depthTexture != 0) glDeleteTextures(1, &depthTexture);
  framebuffer = colourTexture = depthTexture = 0;
  targetWidth = targetHeight = 0;
}

bool ofCloudSplat::giveUp() {
  release();
  failed = true;
  return false;
}

namespace {

// Turns a width x height image stored bottom row first (as GL reads it) top row first.
void turnOver(std::vector<uint32_t>& image, std::size_t width, std::size_t height) {
  // Row r changes places with row height - 1 - r: of 5 rows, 0 and 4 swap, 1 and 3 swap, and 2
  // stays.
  for (std::size_t r = 0; r < height / 2; ++r) {
    std::swap_ranges(image.begin() + static_cast<std::ptrdiff_t>(r * width),
                     image.begin() + static_cast<std::ptrdiff_t>((r + 1) * width),
                     image.begin() + static_cast<std::ptrdiff_t>((height - 1 - r) * width));
  }
}

}  // namespace

ofCloudSplatView ofCloudSplatView::current(int width, int height) {
  ofCloudSplatView v;
  v.width = width;
  v.height = height;
  glGetFloatv(GL_MODELVIEW_MATRIX, v.modelView);
  glGetFloatv(GL_PROJECTION_MATRIX, v.projection);
  glGetIntegerv(GL_VIEWPORT, v.viewport);
  return v;
}

// Compares bits, not values: 0 and -0 differ, so two views that are equal in numbers may count as
// different.
bool ofCloudSplatView::operator==(const ofCloudSplatView& o) const {
  return width == o.width && height == o.height && std::memcmp(modelView, o.modelView, sizeof modelView) == 0 &&
         std::memcmp(projection, o.projection, sizeof projection) == 0 &&
         std::memcmp(viewport, o.viewport, sizeof viewport) == 0;
}

bool ofCloudSplat::keepBackground(const ofCloudSplatView& view) {
  if (failed || view.width <= 0 || view.height <= 0) return false;
  SavedBindings saved;
  // Empties the errors left by earlier GL calls, so that the check after the reads reports only
  // this method's own.
  while (glGetError() != GL_NO_ERROR) {
  }
  if (!ensureTargets(view.width, view.height)) {
    return giveUp();
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  // The arrays hold 4-byte pixels without gaps between rows; a row length left over from other
  // code would make GL write the rows elsewhere.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  const std::size_t w = static_cast<std::size_t>(view.width), h = static_cast<std::size_t>(view.height);
  backgroundColour.resize(w * h);
  backgroundDepth.resize(w * h);
  glReadPixels(0, 0, view.width, view.height, GL_BGRA, GL_UNSIGNED_BYTE, backgroundColour.data());
  if (stencil) {
    glReadPixels(0, 0, view.width, view.height, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, backgroundDepth.data());
  } else {
    glReadPixels(0, 0, view.width, view.height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, backgroundDepth.data());
  }
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    ofLogVerbose(kLog) << "drawing the point cloud with GL: the window could not be read (" << error << ")";
    return giveUp();
  }
  // Only the depth bits count; the stencil below them stays 0.
  if (stencil) {
    for (uint32_t& d : backgroundDepth) d &= depthMask;
  }
  turnOver(backgroundColour, w, h);
  turnOver(backgroundDepth, w, h);
  // Worked out before keptView is replaced: true when the background kept before this one had the
  // same size, false for the first one and after a resize.
  settled = kept && keptView.width == view.width && keptView.height == view.height;
  keptView = view;
  kept = true;
  return true;
}

// Works at the size of the kept background, not the window's present one, so keepBackground must
// have succeeded first. The arrays hold the bare background again before the blit, whether GL then
// takes the picture or not, so other points can be drawn over it later.
bool ofCloudSplat::drawCloud(const std::vector<ofVector3>& points, const std::vector<ofRgbaFloat>& colours,
                             const float mvp[16], const int viewport[4]) {
  if (failed || !kept) return false;
  const int width = keptView.width, height = keptView.height;
  SavedBindings saved;
  while (glGetError() != GL_NO_ERROR) {
  }
  if (!ensureTargets(width, height)) {
    return giveUp();
  }
  // The points go into the kept background itself, and come out again once it is copied.
  overwritten.clear();
  stampInPlace(points, colours, mvp, viewport, width, height, backgroundColour, backgroundDepth, depthMask,
               &overwritten);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, colourTexture);
  // GL has read the array by the time this returns, so the points can be taken out of it before
  // the blit.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, backgroundColour.data());
  glBindTexture(GL_TEXTURE_2D, depthTexture);
  if (stencil) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                    backgroundDepth.data());
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, backgroundDepth.data());
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  GLbitfield mask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
  // The stencil bits uploaded are 0, so the copy also sets the window's stencil to 0.
  if (stencil) mask |= GL_STENCIL_BUFFER_BIT;
  // Last write first, so a pixel two points covered gets its background back.
  for (auto o = overwritten.rbegin(); o != overwritten.rend(); ++o) {
    backgroundColour[o->at] = o->colour;
    backgroundDepth[o->at] = o->depth;
  }
  // The textures hold the top row first, so the copy turns them over; a software rasteriser keeps
  // the window top row first too, and copies such a blit row by row.
  glBlitFramebuffer(0, height, width, 0, 0, 0, width, height, mask, GL_NEAREST);
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    ofLogVerbose(kLog) << "drawing the point cloud with GL: the blit was refused (" << error << ")";
    return giveUp();
  }
  return true;
}
