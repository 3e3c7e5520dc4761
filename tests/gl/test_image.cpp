// Images in a real GL context: allocation and texture formats, taking pixels, texture reuse,
// drawing through the renderer (read back from the window), and images without a texture.
#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "GlTestWindow.h"
#include "TestLogChannel.h"
#include "ofImage.h"

namespace {

using gltest::Rgb;

// 640 x 480 RGB frame in four quadrants: red, green (top), blue, white (bottom).
ofPixels quadrantFrame() {
  // The pixels are filled by value and returned by value, so each test owns its copy. Any pixel's
  // expected colour follows from its half: columns 0 to 319 are left, rows 0 to 239 are top.
  ofPixels p;
  p.allocate(640, 480, 3);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      // The offset counts channel values, not pixels, hence the factor 3: pixel (320, 0) starts at
      // value 960.
      uint8_t* v = p.pixelAt((static_cast<std::size_t>(y) * 640 + x) * 3);
      const bool right = x >= 320, bottom = y >= 240;
      // The quadrants meet between 319 and 320 across and between 239 and 240 down, so (319, 239)
      // is the last red pixel and (320, 240) the first white one. None of the four colours is
      // black, so a drawn pixel can be told from the cleared window.
      const Rgb c = !bottom ? (right ? Rgb{0, 255, 0} : Rgb{255, 0, 0}) : (right ? Rgb{255, 255, 255} : Rgb{0, 0, 255});
      v[0] = c.r;
      v[1] = c.g;
      v[2] = c.b;
    }
  return p;
}

class ImageGl : public GlTest {};

TEST_F(ImageGl, FreshImage) {
  ofImage8 img;
  EXPECT_TRUE(ofImageLibraryGuard());
  EXPECT_EQ(img.getWidth(), 0);
  EXPECT_EQ(img.getHeight(), 0);
  EXPECT_EQ(img.getBitsPerPixel(), 0);
  EXPECT_EQ(img.getImageKind(), IMAGE_KIND_UNDEFINED);
  // Wanting a texture and having one are separate states: the flag is on from construction, but
  // the texture exists only once the image is given a size or pixels.
  EXPECT_TRUE(img.isUsingTexture());
  EXPECT_FALSE(img.textureRef().isAllocated());
}

// One row of the allocation table. The bits are per pixel, channels times channel depth: 16-bit
// colour is 3 x 16 = 48.
struct AllocCase {
  const char* name;
  bool sixteenBit;
  ofImageKind kind;
  int internalFormat, pixelType, bits;
};
const AllocCase kAllocs[] = {
    {"8-bit colour", false, IMAGE_KIND_COLOR, GL_RGB, GL_UNSIGNED_BYTE, 24},
    {"8-bit colour with alpha", false, IMAGE_KIND_COLOR_ALPHA, GL_RGBA, GL_UNSIGNED_BYTE, 32},
    {"8-bit grey", false, IMAGE_KIND_GRAYSCALE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8},
    {"16-bit colour", true, IMAGE_KIND_COLOR, GL_RGB16, GL_UNSIGNED_SHORT, 48},
    {"16-bit colour with alpha", true, IMAGE_KIND_COLOR_ALPHA, GL_RGBA16, GL_UNSIGNED_SHORT, 64},
    {"16-bit grey", true, IMAGE_KIND_GRAYSCALE, GL_LUMINANCE16, GL_UNSIGNED_SHORT, 16},
};

// A template because the 8-bit and 16-bit images are different types. The ASSERT below leaves only
// this helper, so the caller's loop still goes on to its next row.
template <typename Image>
void checkAllocation(Image& img, const AllocCase& c) {
  img.allocate(640, 480, c.kind);
  EXPECT_EQ(img.getWidth(), 640);
  EXPECT_EQ(img.getHeight(), 480);
  EXPECT_EQ(img.getBitsPerPixel(), c.bits);
  EXPECT_EQ(img.getImageKind(), c.kind);
  ofTexture& tex = img.textureRef();
  ASSERT_TRUE(tex.isAllocated());
  // A rectangle texture takes any size, so the texture must report exactly 640 x 480, not a size
  // rounded up to powers of two.
  EXPECT_EQ(tex.getTextureData().textureTarget, GL_TEXTURE_RECTANGLE_ARB);
  EXPECT_EQ(tex.getTextureData().glInternalFormat, c.internalFormat);
  EXPECT_EQ(tex.getTextureData().pixelType, c.pixelType);
  EXPECT_EQ(tex.getWidth(), 640);
  EXPECT_EQ(tex.getHeight(), 480);

  // The same arguments again create no new GL texture.
  const unsigned id = tex.getTextureData().textureId;
  img.allocate(640, 480, c.kind);
  EXPECT_EQ(img.textureRef().getTextureData().textureId, id);
  EXPECT_EQ(ofTextureIdOwnerCount(id), 1);
}

TEST_F(ImageGl, AllocationPicksTheTextureFormat) {
  for (const auto& c : kAllocs) {
    // The rows share the helper's lines, so the trace is what tells which row failed. Each row
    // also gets a fresh image, so no texture carries over.
    SCOPED_TRACE(c.name);
    if (c.sixteenBit) {
      ofImage16 img;
      checkAllocation(img, c);
    } else {
      ofImage8 img;
      checkAllocation(img, c);
    }
  }
}

TEST_F(ImageGl, UnsupportedKindLeavesTheImageAsItWas) {
  ofImage8 img;
  img.allocate(32, 16, IMAGE_KIND_COLOR);
  const unsigned id = img.textureRef().getTextureData().textureId;
  ScopedLogCapture log;
  // A refused kind must change neither pixels nor texture: if only one of them took 64 x 64, the
  // two would disagree at the next upload or draw.
  img.allocate(64, 64, IMAGE_KIND_UNDEFINED);
  EXPECT_TRUE(log.channel().contains("ofPixels: image type not supported", LOG_ERROR));
  EXPECT_EQ(img.getWidth(), 32);
  EXPECT_EQ(img.getHeight(), 16);
  EXPECT_EQ(img.getImageKind(), IMAGE_KIND_COLOR);
  EXPECT_EQ(img.textureRef().getTextureData().textureId, id);
  EXPECT_EQ(img.textureRef().getWidth(), 32);

  // Drops the error logged just above; otherwise the check for an empty log could not speak for
  // the negative size alone.
  log.channel().clear();
  img.allocate(-1, 16, IMAGE_KIND_COLOR);  // negative size: silently nothing
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(img.getWidth(), 32);
  EXPECT_EQ(img.textureRef().getTextureData().textureId, id);
}

// Taking a new frame of the same geometry every frame (as the viewer does with the sensor's colour
// and depth pictures) uploads into the same GL texture, for 8-bit and 16-bit images alike.
template <typename Image, typename Pixels>
void checkReuploadKeepsTheTexture(const Pixels& first, const Pixels& second) {
  Image img;
  img.assignPixels(first);
  const unsigned id = img.textureRef().getTextureData().textureId;
  // Id 0 means no texture in GL. Without this check the comparison of ids below would also pass
  // for an image that never got one.
  ASSERT_NE(id, 0u);
  EXPECT_EQ(img.colorAt(10, 10), first.colorAt(10, 10));
  // The uploads alternate and end with the second picture, so the last checks fail if the image
  // still holds the first.
  img.assignPixels(second);
  img.assignPixels(first);
  img.assignPixels(second);
  EXPECT_EQ(img.textureRef().getTextureData().textureId, id);
  EXPECT_EQ(ofTextureIdOwnerCount(id), 1);
  EXPECT_EQ(img.colorAt(10, 10), second.colorAt(10, 10));
  EXPECT_EQ(img.colorAt(639, 479), second.colorAt(639, 479));
  // Column 640 is one past the right edge. Computed as y * 640 + x it would land on pixel (0, 1),
  // which is inside the storage, so a missing range check would give a wrong colour rather than a
  // crash.
  EXPECT_EQ(img.colorAt(640, 0), typename Pixels::Color());  // outside: opaque white, nothing read
}

TEST_F(ImageGl, PerFrameReuploadKeepsTheTexture) {
  {
    SCOPED_TRACE("8-bit colour");
    ofPixels black;
    black.allocate(640, 480, 3);
    const ofPixels frame = quadrantFrame();
    checkReuploadKeepsTheTexture<ofImage8>(black, frame);
    EXPECT_EQ(frame.colorAt(10, 10), ofRgbaByte(255, 0, 0, 255));
    EXPECT_EQ(frame.colorAt(639, 479), ofRgbaByte(255, 255, 255, 255));
  }
  {
    SCOPED_TRACE("16-bit depth");
    ofPixels16 near, far;
    near.allocate(640, 480, 1);
    far.allocate(640, 480, 1);
    for (std::size_t i = 0; i < far.valueCount(); ++i) {
      // The near picture varies by column (500 to 1139) and the far one by row (4000 to 4479). The
      // ranges do not overlap, so a value left from the other picture cannot pass.
      near.getPixels()[i] = static_cast<uint16_t>(500 + i % 640);
      far.getPixels()[i] = static_cast<uint16_t>(4000 + i / 640);
    }
    checkReuploadKeepsTheTexture<ofImage16>(near, far);
    EXPECT_EQ(far.colorAt(10, 10).r, 4010);
  }
}

TEST_F(ImageGl, AssignPixelsWithMoreChannelsReallocatesAsRgba) {
  ofImage8 img;
  img.allocate(64, 32, IMAGE_KIND_COLOR);
  const unsigned oldId = img.textureRef().getTextureData().textureId;
  ofPixels rgba;
  rgba.allocate(64, 32, 4);
  // Gives every pixel the channels 0, 60, 120, 180: all different, so swapped or dropped channels
  // would show.
  for (std::size_t i = 0; i < rgba.valueCount(); ++i) rgba.getPixels()[i] = static_cast<uint8_t>(i % 4 * 60);
  img.assignPixels(rgba);
  EXPECT_EQ(img.pixelsRef().channelCount(), 4);
  EXPECT_EQ(img.getBitsPerPixel(), 32);
  EXPECT_EQ(img.getImageKind(), IMAGE_KIND_COLOR_ALPHA);
  EXPECT_EQ(img.textureRef().getTextureData().glInternalFormat, GL_RGBA);
  EXPECT_NE(img.textureRef().getTextureData().textureId, 0u);
  // GL may hand a freed id out again. If the new texture got the old id it has one owner;
  // otherwise the old id must have none left.
  EXPECT_EQ(ofTextureIdOwnerCount(oldId), oldId == img.textureRef().getTextureData().textureId ? 1 : 0);
  EXPECT_EQ(img.colorAt(3, 3), ofRgbaByte(0, 60, 120, 180));
}

TEST_F(ImageGl, HalfSizeDrawLandsWhereExpectedWithItsColours) {
  ofImage8 img;
  img.assignPixels(quadrantFrame());
  img.draw(100, 50, 320, 240);  // half size: quadrants of 160 x 120 on screen

  // The quadrant samples are centres, e.g. 100 + 80 = 180 and 50 + 60 = 110. The last drawn pixel
  // is 100 + 320 - 1 = 419 across and 50 + 240 - 1 = 289 down; the final four lie one pixel
  // outside an edge.
  const struct {
    const char* name;
    int x, y;
    Rgb colour;
  } samples[] = {
      {"top-left quadrant", 180, 110, {255, 0, 0}},    {"top-right quadrant", 340, 110, {0, 255, 0}},
      {"bottom-left quadrant", 180, 230, {0, 0, 255}}, {"bottom-right quadrant", 340, 230, {255, 255, 255}},
      {"first drawn pixel", 100, 50, {255, 0, 0}},     {"last drawn pixel", 419, 289, {255, 255, 255}},
      {"left of the image", 99, 100, {0, 0, 0}},       {"above the image", 200, 49, {0, 0, 0}},
      {"right of the image", 420, 100, {0, 0, 0}},     {"below the image", 200, 290, {0, 0, 0}},
  };
  for (const auto& s : samples) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(gltest::readPixel(s.x, s.y), s.colour);
  }
  // The first count shows the rectangle has no holes; the same count over the larger area shows
  // nothing was drawn elsewhere.
  EXPECT_EQ(gltest::countLit(100, 50, 320, 240), 320 * 240);
  EXPECT_EQ(gltest::countLit(0, 0, 1024, 768), 320 * 240);
}

TEST_F(ImageGl, NaturalSizeDraw) {
  ofImage8 img;
  img.assignPixels(quadrantFrame());
  img.draw(0, 0);
  // At one texel per pixel the colours must change exactly between neighbouring pixels, with no
  // blending across the seam.
  EXPECT_EQ(gltest::readPixel(319, 239), (Rgb{255, 0, 0}));
  EXPECT_EQ(gltest::readPixel(320, 239), (Rgb{0, 255, 0}));
  EXPECT_EQ(gltest::readPixel(320, 240), (Rgb{255, 255, 255}));
  EXPECT_EQ(gltest::countLit(0, 0, 1024, 768), 640 * 480);
}

TEST_F(ImageGl, SixteenBitGreyImage) {
  ofPixels16 depth;
  depth.allocate(40, 30, 1);
  // 255 * 257 is 65535, so 128 * 257 is exactly the 16-bit form of 128, and the window should read
  // back 128. The tolerance of 1 below allows for rounding on the way.
  for (std::size_t i = 0; i < depth.valueCount(); ++i) depth.getPixels()[i] = 32896;  // 128 * 257
  ofImage16 img;
  img.assignPixels(depth);
  EXPECT_EQ(img.getBitsPerPixel(), 16);
  EXPECT_EQ(img.textureRef().getTextureData().glInternalFormat, GL_LUMINANCE16);
  EXPECT_EQ(img.textureRef().getTextureData().pixelType, GL_UNSIGNED_SHORT);
  EXPECT_EQ(img.colorAt(5, 5).r, 32896);
  img.draw(10, 10);
  const Rgb px = gltest::readPixel(20, 20);
  EXPECT_NEAR(px.r, 128, 1);
  EXPECT_EQ(px.r, px.g);
  EXPECT_EQ(gltest::countLit(10, 10, 40, 30), 40 * 30);
}

TEST_F(ImageGl, WithoutTextureNothingIsUploadedOrDrawn) {
  ofImage8 img;
  // Set before any pixels arrive, so that no texture is ever created.
  img.setKeepTexture(false);
  ScopedLogCapture log;
  img.assignPixels(quadrantFrame());
  EXPECT_FALSE(img.isUsingTexture());
  EXPECT_EQ(img.getWidth(), 640);
  EXPECT_EQ(img.colorAt(400, 10), ofRgbaByte(0, 255, 0, 255));
  EXPECT_FALSE(img.textureRef().isAllocated());
  img.draw(0, 0);
  EXPECT_EQ(gltest::countLit(0, 0, 1024, 768), 0);
  // Drawing is silent here because the image was told to do without a texture. In the next test
  // one is wanted but was never allocated, and that warns.
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ImageGl, DrawingWithoutAnAllocatedTextureWarns) {
  ofImage8 img;
  ScopedLogCapture log;
  img.draw(0, 0, 10, 10);
  EXPECT_TRUE(log.channel().contains("ofGLRenderer::draw(): texture is not allocated", LOG_WARNING));
  EXPECT_EQ(gltest::countLit(0, 0, 64, 64), 0);
}

TEST_F(ImageGl, AnchorIsForwardedToTheTexture) {
  ofImage8 img;
  img.allocate(8, 8, IMAGE_KIND_COLOR);
  img.setAnchorPixels(4, 2);
  EXPECT_EQ(img.textureRef().anchor(), ofVector3(4, 2, 0));
  img.setAnchorFraction(0.5f, 0.5f);
  EXPECT_TRUE(img.textureRef().anchorIsFraction());
  img.clearAnchor();
  EXPECT_EQ(img.textureRef().anchor(), ofVector3(0, 0, 0));

  // With no texture kept, the anchor is not passed on and the texture's own stays at zero.
  ofImage8 noTexture;
  noTexture.setKeepTexture(false);
  noTexture.setAnchorPixels(4, 2);
  EXPECT_EQ(noTexture.textureRef().anchor(), ofVector3(0, 0, 0));
}

TEST_F(ImageGl, DestructionReleasesTheTexture) {
  // Declared outside the block so that the id can still be asked about after the image is gone.
  unsigned id = 0;
  {
    ofImage8 img;
    img.allocate(16, 16, IMAGE_KIND_GRAYSCALE);
    id = img.textureRef().getTextureData().textureId;
    EXPECT_EQ(ofTextureIdOwnerCount(id), 1);
  }
  EXPECT_EQ(ofTextureIdOwnerCount(id), 0);
  // The owner count is only the library's bookkeeping; this asks GL itself whether the texture was
  // deleted.
  EXPECT_FALSE(glIsTexture(id));
}

}  // namespace
