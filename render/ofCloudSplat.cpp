#include "ofCloudSplat.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

#include "ofLog.h"

namespace {

const char* const kLog = "depthviewer";

uint32_t toBgra(float r, float g, float b) {
  auto byte = [](float c) {
    // Clamping comes before scaling so that a channel above 1 cannot spill into the bits of its
    // neighbour.
    const float v = std::round(std::clamp(c, 0.0f, 1.0f) * 255.0f);
    return static_cast<uint32_t>(v);
  };
  return 0xFF000000u | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

// Searches for substrings because drivers add details such as versions to the name. glGetString
// returns null when no context is current, which counts as not software.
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
  // The initial values are GL's own defaults, so a query that fails and writes nothing still
  // leaves something sensible to restore.
  GLint read = 0, draw = 0, texture = 0, unpackAlignment = 4, unpackRowLength = 0, packAlignment = 4, packRowLength = 0;
  SavedBindings() {
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRowLength);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &packRowLength);
  }
  // Runs on every way out of the calling method, including the early returns through giveUp.
  ~SavedBindings() {
    // The read and draw bindings are restored separately because they may differ, while binding
    // GL_FRAMEBUFFER in ensureTargets replaces both.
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

// The table is built on the first call and lives until the program ends, so callers may keep the
// pointer.
const bool* ofSpriteDisc() {
  static const std::array<bool, kSpriteDiscTexels* kSpriteDiscTexels> table = [] {
    std::array<bool, kSpriteDiscTexels * kSpriteDiscTexels> t{};
    for (int y = 0; y < kSpriteDiscTexels; ++y) {
      for (int x = 0; x < kSpriteDiscTexels; ++x) {
        // The half texel moves the test to the texel's centre. Texel (0, 0) has dx = dy = -0.484,
        // whose squares sum to 0.469, so it is dark; texel (0, 15) sums to 0.235 and is lit.
        const float dx = (x + 0.5f) / kSpriteDiscTexels - 0.5f;
        const float dy = (y + 0.5f) / kSpriteDiscTexels - 0.5f;
        t[y * kSpriteDiscTexels + x] = dx * dx + dy * dy <= 0.25f;
      }
    }
    return t;
  }();
  return table.data();
}

// GLEW's function pointers stay null until it has loaded them, hence the pointer checks next to
// the version and extension flags. Needs the context to be current.
bool ofCloudSplat::suits() {
  return softwareRenderer() && (GLEW_VERSION_3_0 || GLEW_ARB_framebuffer_object) && glBlitFramebuffer != nullptr &&
         glGenFramebuffers != nullptr;
}

void ofCloudSplat::stamp(const std::vector<ofVector3>& points, const std::vector<ofRgbaFloat>& colours,
                         const float mvp[16], const int viewport[4], float size, int width, int height,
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
  stampInPlace(points, colours, mvp, viewport, size, width, height, colour, depth, depthMask, nullptr, nullptr);
}

void ofCloudSplat::stampInPlace(const std::vector<ofVector3>& points, const std::vector<ofRgbaFloat>& colours,
                                const float mvp[16], const int viewport[4], float size, int width, int height,
                                std::vector<uint32_t>& colour, std::vector<uint32_t>& depth, uint32_t depthMask,
                                Overwritten* undo, std::vector<uint64_t>* logged, uint32_t bias) {
  const std::size_t pixels =
      static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
  if (pixels == 0 || colour.size() != pixels || depth.size() != pixels || !(size > 0)) return;
  // A pixel several points cover is logged at its first write only: the log holds a pixel at most
  // once, whatever the number of points.
  if (undo != nullptr && logged != nullptr && logged->size() != (pixels + 63) / 64)
    logged->assign((pixels + 63) / 64, 0);
  const std::size_t count = std::min(points.size(), colours.size());
  const bool* lit = ofSpriteDisc();
  const float half = size * 0.5f;
  const float texelsPerPixel = kSpriteDiscTexels / size;
  // A point's square is at most size + 1 pixels across.
  std::vector<int> columns(static_cast<std::size_t>(std::ceil(size)) + 2);
  for (std::size_t i = 0; i < count; ++i) {
    const ofWindowPoint p = ofProjectToWindow(mvp, viewport, points[i]);
    // A point whose centre leaves the view volume is not drawn at all (NaN positions neither).
    if (!p.insideView()) continue;
    // Window position, y up from the bottom row as GL counts it.
    const float x = p.x, y = p.y;
    uint32_t word = static_cast<uint32_t>(p.depth() * 4294967295.0 + 0.5) & depthMask;
    if (bias != 0) {
      // At the far plane a point hides nothing.
      if (word > depthMask - bias) continue;
      word += bias;
    }
    const ofRgbaFloat& c = colours[i];
    const uint32_t bgra = toBgra(c.r, c.g, c.b);
    // Pixels whose centres lie in [x - half, x + half) x [y - half, y + half).
    const int x0 = std::max(0, static_cast<int>(std::ceil(x - half - 0.5f)));
    const int x1 = std::min(width - 1, static_cast<int>(std::ceil(x + half - 0.5f)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::ceil(y - half - 0.5f)));
    const int y1 = std::min(height - 1, static_cast<int>(std::ceil(y + half - 0.5f)) - 1);
    if (x1 < x0 || y1 < y0) continue;
    // The disc's column under each pixel of the point's square, the same for every row.
    for (int px = x0; px <= x1; ++px) {
      const float s = px + 0.5f - (x - half);
      columns[px - x0] = std::clamp(static_cast<int>(s * texelsPerPixel), 0, kSpriteDiscTexels - 1);
    }
    for (int py = y0; py <= y1; ++py) {
      const float t = py + 0.5f - (y - half);
      const int row = std::clamp(static_cast<int>(t * texelsPerPixel), 0, kSpriteDiscTexels - 1);
      const bool* litRow = lit + row * kSpriteDiscTexels;
      // Rows are stored top first.
      const std::size_t base = static_cast<std::size_t>(height - 1 - py) * static_cast<std::size_t>(width);
      for (int px = x0; px <= x1; ++px) {
        if (!litRow[columns[px - x0]]) continue;
        const std::size_t at = base + static_cast<std::size_t>(px);
        uint32_t& d = depth[at];
        if (word < d) {
          if (undo != nullptr) {
            uint64_t* bits = logged != nullptr ? &(*logged)[at / 64] : nullptr;
            const uint64_t bit = uint64_t{1} << (at % 64);
            if (bits == nullptr || (*bits & bit) == 0) undo->log(static_cast<uint32_t>(at), colour[at], d, depthMask);
            if (bits != nullptr) *bits |= bit;
          }
          d = word;
          colour[at] = bgra;
        }
      }
    }
  }
}

bool ofCloudSplat::ensureTargets(int width, int height, bool withDepth) {
  const bool same = framebuffer != 0 && width == targetWidth && height == targetHeight;
  if (same && forced != SPLAT_REFUSE_DEPTH_LAYOUT && withDepth == (depthTexture != 0)) return true;
  if (!same || forced == SPLAT_REFUSE_DEPTH_LAYOUT) {
    release();
    GLint depthBits = 0, stencilBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    if (forced == SPLAT_REFUSE_DEPTH_LAYOUT) depthBits = 16, stencilBits = 0;
    // Depth is read and copied only between buffers of one format: 24 bits with 8 of stencil, or 24
    // or 32 bits alone.
    const bool packed = depthBits == 24 && stencilBits == 8;
    if (!packed && (stencilBits != 0 || (depthBits != 24 && depthBits != 32))) {
      ofLogVerbose(kLog) << "drawing the point cloud with GL: the window's depth buffer has " << depthBits
                         << " depth and " << stencilBits << " stencil bits";
      return false;
    }
    stencil = packed;
    depthMask = packed ? 0xFFFFFF00u : 0xFFFFFFFFu;
    depthStep = depthBits == 32 ? 1u : 0x100u;
    glGenTextures(1, &colourTexture);
    glBindTexture(GL_TEXTURE_2D, colourTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Unsized, filled with BGRA: the driver keeps the window's own byte order, so that neither the
    // upload nor the blit converts a pixel.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture, 0);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  const GLenum attachment = stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
  if (withDepth && depthTexture == 0) {
    // A moving view's depth goes to the window too (the floor is drawn over its points): its texture
    // lives while the view moves.
    glGenTextures(1, &depthTexture);
    glBindTexture(GL_TEXTURE_2D, depthTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (stencil) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, width, height, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                   nullptr);
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, depthStep == 1u ? GL_DEPTH_COMPONENT32 : GL_DEPTH_COMPONENT24, width, height, 0,
                   GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    }
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, depthTexture, 0);
  } else if (!withDepth && depthTexture != 0) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
    glDeleteTextures(1, &depthTexture);
    depthTexture = 0;
  }
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    ofLogVerbose(kLog) << "drawing the point cloud with GL: its framebuffer is incomplete (" << status << ")";
    return false;
  }
  targetWidth = width;
  targetHeight = height;
  return true;
}

bool ofCloudSplat::blitToWindow(int width, int height, bool withDepth) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  GLbitfield mask = GL_COLOR_BUFFER_BIT;
  if (withDepth) mask |= GL_DEPTH_BUFFER_BIT;
  if (withDepth && stencil) mask |= GL_STENCIL_BUFFER_BIT;
  // The textures hold the top row first, so the copy turns them over; a software rasteriser keeps
  // the window top row first too, and copies such a blit row by row.
  if (forced != SPLAT_REFUSE_BLIT) glBlitFramebuffer(0, height, width, 0, 0, 0, width, height, mask, GL_NEAREST);
  GLenum error = glGetError();
  if (forced == SPLAT_REFUSE_BLIT) error = GL_INVALID_OPERATION;
  if (error != GL_NO_ERROR) {
    ofLogVerbose(kLog) << "drawing the point cloud with GL: the blit was refused (" << error << ")";
    return giveUp();
  }
  return true;
}

void ofCloudSplat::Overwritten::restore(std::vector<uint32_t>& colour, std::vector<uint32_t>& depth, uint32_t far,
                                        std::vector<uint64_t>& logged) const {
  auto nearDepth = depths.rbegin();
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
    const uint32_t at = e->at & ~kNear;
    colour[at] = e->colour;
    depth[at] = (e->at & kNear) != 0 ? *nearDepth++ : far;
    logged[at / 64] &= ~(uint64_t{1} << (at % 64));
  }
}

// Can be called repeatedly, because the names are zeroed after deletion. The kept background
// arrays are not touched.
void ofCloudSplat::release() {
  if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
  if (colourTexture != 0) glDeleteTextures(1, &colourTexture);
  if (depthTexture != 0) glDeleteTextures(1, &depthTexture);
  framebuffer = colourTexture = depthTexture = 0;
  targetWidth = targetHeight = 0;
}

namespace {

// Turns a width x height image stored bottom row first (as GL reads it) top row first.
void turnOver(std::vector<uint32_t>& image, std::size_t width, std::size_t height) {
  // Stops halfway, as going on would swap the rows back. With five rows, 0 trades with 4 and 1
  // with 3, and row 2 stays.
  for (std::size_t r = 0; r < height / 2; ++r) {
    std::swap_ranges(image.begin() + static_cast<std::ptrdiff_t>(r * width),
                     image.begin() + static_cast<std::ptrdiff_t>((r + 1) * width),
                     image.begin() + static_cast<std::ptrdiff_t>((height - 1 - r) * width));
  }
}

}  // namespace

bool ofCloudSplat::keepGradient(const ofPointView& view, const std::function<void()>& drawGradient) {
  if (failed || view.windowWidth <= 0 || view.windowHeight <= 0) return false;
  const int width = view.windowWidth, height = view.windowHeight;
  if (width == gradientWidth && height == gradientHeight) return true;
  SavedBindings saved;
  while (glGetError() != GL_NO_ERROR) {
  }
  if (!ensureTargets(width, height, true)) return giveUp();
  // Drawn into the window as it is at the start of every frame (cleared) and read once: the CPU
  // copy that goes under each moving frame's points.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  drawGradient();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  movingColour.resize(w * h);
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, movingColour.data());
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    ofLogVerbose(kLog) << "a moving view's background is read back: the gradient could not be kept (" << error << ")";
    moving = -1;
    return false;
  }
  turnOver(movingColour, w, h);
  movingDepth.assign(w * h, depthMask);
  gradientWidth = width;
  gradientHeight = height;
  return true;
}

bool ofCloudSplat::beginMoving(const ofPointView& view, const std::function<void()>& drawGradient) {
  if (failed || moving < 0 || !drawGradient || !keepGradient(view, drawGradient)) return false;
  movingView = view;
  return true;
}

bool ofCloudSplat::drawMoving(const std::vector<ofVector3>& points, const std::vector<ofRgbaFloat>& colours,
                              float size) {
  const int width = movingView.windowWidth, height = movingView.windowHeight;
  if (failed || moving < 0 || width != gradientWidth || height != gradientHeight) return false;
  SavedBindings saved;
  while (glGetError() != GL_NO_ERROR) {
  }
  if (!ensureTargets(width, height, true)) return giveUp();
  overwritten.clear();
  const ofMat44 mvp = movingView.pointTransform();
  // One step farther than they are: the grid and axes, drawn after them with GL_LESS, then win a
  // tie, as they do when drawn before them.
  stampInPlace(points, colours, mvp.data(), movingView.viewport, size, width, height, movingColour, movingDepth,
               depthMask, &overwritten, &movingLogged, depthStep);
  // The whole window goes in one copy: the gradient and the points on it.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, colourTexture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, movingColour.data());
  glBindTexture(GL_TEXTURE_2D, depthTexture);
  if (stencil) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, movingDepth.data());
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, movingDepth.data());
  }
  overwritten.restore(movingColour, movingDepth, depthMask, movingLogged);
  return blitToWindow(width, height, true);
}

// Returning false lets callers clean up and report failure in one statement. Calling forceRefusal
// with SPLAT_REFUSE_NONE afterwards does not bring the object back.
bool ofCloudSplat::giveUp() {
  release();
  failed = true;
  return false;
}

bool ofCloudSplat::keepBackground(const ofPointView& view) {
  if (failed || view.windowWidth <= 0 || view.windowHeight <= 0) return false;
  SavedBindings saved;
  while (glGetError() != GL_NO_ERROR) {
  }
  if (!ensureTargets(view.windowWidth, view.windowHeight, false)) {
    return giveUp();
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  const std::size_t w = static_cast<std::size_t>(view.windowWidth), h = static_cast<std::size_t>(view.windowHeight);
  backgroundColour.resize(w * h);
  backgroundDepth.resize(w * h);
  glReadPixels(0, 0, view.windowWidth, view.windowHeight, GL_BGRA, GL_UNSIGNED_BYTE, backgroundColour.data());
  if (stencil) {
    glReadPixels(0, 0, view.windowWidth, view.windowHeight, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                 backgroundDepth.data());
  } else {
    glReadPixels(0, 0, view.windowWidth, view.windowHeight, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 backgroundDepth.data());
  }
  GLenum error = glGetError();
  if (forced == SPLAT_REFUSE_READ) error = GL_INVALID_OPERATION;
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
  keptView = view;
  kept = true;
  return true;
}

bool ofCloudSplat::drawCloud(const std::vector<ofVector3>& points, const std::vector<ofRgbaFloat>& colours,
                             float size) {
  if (failed || !kept) return false;
  const int width = keptView.windowWidth, height = keptView.windowHeight;
  SavedBindings saved;
  while (glGetError() != GL_NO_ERROR) {
  }
  if (!ensureTargets(width, height, false)) {
    return giveUp();
  }
  // The points go into the kept background itself, and come out again once it is copied. Their
  // depth stays here: nothing after them is tested against it.
  overwritten.clear();
  const ofMat44 mvp = keptView.pointTransform();
  stampInPlace(points, colours, mvp.data(), keptView.viewport, size, width, height, backgroundColour, backgroundDepth,
               depthMask, &overwritten, &loggedPixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, colourTexture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, backgroundColour.data());
  // Each pixel logged holds its background from before the first point covered it.
  overwritten.restore(backgroundColour, backgroundDepth, depthMask, loggedPixels);
  return blitToWindow(width, height, false);
}
