// Textures in a real GL context: storage, the id registry, uploads (8- and 16-bit), refused uploads,
// and quads read back from the window.
#include <GL/glew.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "GlTestWindow.h"
#include "TestLogChannel.h"
#include "ofBaseRenderer.h"
#include "ofGraphics.h"
#include "ofTexture.h"

namespace {

using gltest::Rgb;

// Storage size GL reports for the texture's level 0.
void glStorageSize(ofTexture& t, int& w, int& h) {
  const GLenum target = static_cast<GLenum>(t.getTextureData().textureTarget);
  t.bind();
  GLint gw = 0, gh = 0;
  // The query answers for whatever texture is bound to the target, so it has to sit between bind
  // and unbind. If GL rejects it, gw and gh keep their zeros and the caller's size check fails.
  glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &gw);
  glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &gh);
  t.unbind();
  w = gw;
  h = gh;
}

// w x h RGB buffer: red ramps along x, green along y, blue fixed.
ofPixels rgbRamp(int w, int h, uint8_t blue) {
  ofPixels p;
  p.allocate(w, h, 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // pixelAt is given a value index here, not a pixel index, hence the factor 3. The cast
      // widens y before the multiplication, so the index is not computed in int.
      uint8_t* v = p.pixelAt((static_cast<std::size_t>(y) * w + x) * 3);
      // The ramp runs from exactly 0 to exactly 255: with w = 64, column 1 gives 255 / 63 = 4 and
      // column 63 gives 255. A width of 1 divides by 1 instead of 0.
      v[0] = static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
      v[1] = static_cast<uint8_t>(y * 255 / (h > 1 ? h - 1 : 1));
      v[2] = blue;
    }
  return p;
}

// Solid-colour w x h buffer with 3 or 4 channels.
ofPixels solid(int w, int h, int channels, uint8_t r, uint8_t g, uint8_t b) {
  ofPixels p;
  p.allocate(w, h, channels);
  // One step per pixel. With 1 or 2 channels the write at i + 2 would run past the end of the
  // buffer at the last pixel, so callers must pass 3 or 4.
  for (std::size_t i = 0; i < p.valueCount(); i += channels) {
    p.getPixels()[i] = r;
    p.getPixels()[i + 1] = g;
    p.getPixels()[i + 2] = b;
    if (channels == 4) p.getPixels()[i + 3] = 255;
  }
  return p;
}

// Level-0 contents of a rectangle texture as bytes of the given layout.
std::vector<uint8_t> readTexture(ofTexture& t, GLenum format, int channels) {
  // The target comes from the texture's own record, so this reads 2D textures as well as rectangle
  // ones.
  const ofTextureData& d = t.getTextureData();
  // GL returns the whole level, so the buffer is sized from the storage and not from the used
  // area: 1024 x 512 RGB takes 1572864 bytes. channels must match format, or GL writes past the
  // end.
  std::vector<uint8_t> out(static_cast<std::size_t>(d.storageWidth) * static_cast<std::size_t>(d.storageHeight) *
                           channels);
  t.bind();
  // GL's default alignment of 4 pads rows whose byte length is not a multiple of 4, and the vector
  // has no room for padding.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(static_cast<GLenum>(d.textureTarget), 0, format, GL_UNSIGNED_BYTE, out.data());
  t.unbind();
  return out;
}

// Adds nothing to GlTest; it gives these tests a suite name of their own.
class TextureGl : public GlTest {};

// One allocation: the arguments passed to allocate (size, internal format, rectangle flag),
// followed by what the texture's record must hold afterwards.
struct AllocCase {
  const char* name;
  int w, h, internalFormat;
  bool rectangle;
  // Rectangle textures keep the requested size; 2D ones round each side up to a power of two, so
  // 640 x 480 becomes 1024 x 512.
  int target, storageW, storageH;
  // Far corner of the used area in texture coordinates. Rectangle textures count in texels (640,
  // 480), 2D textures in fractions of the storage: 640 / 1024 = 0.625 and 480 / 512 = 0.9375.
  float texT, texU;
  int glFormat, pixelType;
};
// clang-format off
const AllocCase kAllocs[] = {
    {"sensor frame, rectangle", 640, 480, GL_RGB, true, GL_TEXTURE_RECTANGLE_ARB, 640, 480, 640, 480, GL_RGB, GL_UNSIGNED_BYTE},
    {"sensor frame, 2d power of two", 640, 480, GL_RGB, false, GL_TEXTURE_2D, 1024, 512, 0.625f, 0.9375f, GL_RGB, GL_UNSIGNED_BYTE},
    {"odd size rgba, 2d", 300, 17, GL_RGBA, false, GL_TEXTURE_2D, 512, 32, 300.0f / 512, 17.0f / 32, GL_RGBA, GL_UNSIGNED_BYTE},
    {"16-bit luminance", 64, 48, GL_LUMINANCE16, true, GL_TEXTURE_RECTANGLE_ARB, 64, 48, 64, 48, GL_LUMINANCE, GL_UNSIGNED_SHORT},
    {"rgba16", 8, 8, GL_RGBA16, true, GL_TEXTURE_RECTANGLE_ARB, 8, 8, 8, 8, GL_RGBA, GL_UNSIGNED_SHORT},
};
// clang-format on

TEST_F(TextureGl, AllocationSizesStorage) {
  for (const auto& c : kAllocs) {
    SCOPED_TRACE(c.name);
    ofTexture t;
    t.allocate(c.w, c.h, c.internalFormat, c.rectangle);
    ASSERT_TRUE(t.isAllocated());
    const ofTextureData& d = t.getTextureData();
    EXPECT_NE(d.textureId, 0u);
    EXPECT_EQ(d.textureTarget, c.target);
    EXPECT_EQ(d.glInternalFormat, c.internalFormat);
    EXPECT_EQ(d.glFormat, c.glFormat);
    EXPECT_EQ(d.pixelType, c.pixelType);
    EXPECT_EQ(d.storageWidth, c.storageW);
    EXPECT_EQ(d.storageHeight, c.storageH);
    EXPECT_FLOAT_EQ(d.texT, c.texT);
    EXPECT_FLOAT_EQ(d.texU, c.texU);
    EXPECT_EQ(t.getWidth(), c.w);
    EXPECT_EQ(t.getHeight(), c.h);
    int gw = 0, gh = 0;
    // Asks GL itself, so a record that merely claims the right storage size does not pass.
    glStorageSize(t, gw, gh);
    EXPECT_EQ(gw, c.storageW);
    EXPECT_EQ(gh, c.storageH);
  }
}

TEST_F(TextureGl, AllocateFromPixelsPicksFormatByChannels) {
  // Two channels have no format of their own and are expected to end up as GL_LUMINANCE, the same
  // as one channel.
  const struct {
    int channels;
    int format;
  } cases[] = {{1, GL_LUMINANCE}, {3, GL_RGB}, {4, GL_RGBA}, {2, GL_LUMINANCE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channels);
    ofPixels p;
    p.allocate(40, 30, c.channels);
    ofTexture t;
    t.allocate(p);
    EXPECT_EQ(t.getTextureData().glInternalFormat, c.format);
    EXPECT_EQ(t.getTextureData().textureTarget, GL_TEXTURE_RECTANGLE_ARB);
    EXPECT_EQ(t.getWidth(), 40);
  }
}

TEST_F(TextureGl, NegativeSizeIsRefused) {
  // The capture has to exist before the call that logs, otherwise the error is not counted.
  ScopedLogCapture log;
  ofTexture t;
  t.allocate(-4, 10, GL_RGB);
  EXPECT_FALSE(t.isAllocated());
  EXPECT_EQ(log.channel().count(LOG_ERROR), 1);
}

TEST_F(TextureGl, AllocateFromRecord) {
  ScopedLogCapture log;
  // Size, formats and target are filled in by hand, while storage size, texture coordinates and id
  // are left for allocate to work out: 100 x 60 must become 128 x 64.
  ofTextureData d;
  d.width = 100;
  d.height = 60;
  d.glInternalFormat = GL_RGBA;
  d.glFormat = GL_RGBA;
  d.textureTarget = GL_TEXTURE_2D;
  ofTexture t;
  t.allocate(d);
  ASSERT_TRUE(t.isAllocated());
  EXPECT_EQ(t.getTextureData().storageWidth, 128);
  EXPECT_EQ(t.getTextureData().storageHeight, 64);
  EXPECT_FLOAT_EQ(t.getTextureData().texT, 100.0f / 128);
  EXPECT_NE(t.getTextureData().textureId, 0u);
  EXPECT_EQ(ofTextureIdOwnerCount(t.getTextureData().textureId), 1);

  ofTextureData empty;
  ofTexture u;
  u.allocate(empty);
  EXPECT_FALSE(u.isAllocated());
  EXPECT_TRUE(log.channel().contains(
      "ofTexture::allocate - the ofTextureData structure passed must be set with a width and height.", LOG_ERROR));
}

TEST_F(TextureGl, RegistryCountsSharedOwners) {
  // Declared outside the block so that the name can still be checked once the textures sharing it
  // are gone.
  GLuint id = 0;
  {
    // Held by pointer so that the first owner can be destroyed while the copy is still in scope.
    auto source = std::make_unique<ofTexture>();
    source->allocate(16, 16, GL_RGB);
    id = source->getTextureData().textureId;
    EXPECT_EQ(ofTextureIdOwnerCount(id), 1);
    EXPECT_TRUE(glIsTexture(id));

    // Default-constructed first, so the next line goes through assignment; copy construction is
    // checked separately below.
    ofTexture copy;
    copy = *source;
    EXPECT_EQ(copy.getTextureData().textureId, id);
    EXPECT_EQ(ofTextureIdOwnerCount(id), 2);

    {
      ofTexture third(copy);  // copy construction shares too
      EXPECT_EQ(ofTextureIdOwnerCount(id), 3);
    }
    // The destructor of the inner copy gave back one share without deleting the GL texture.
    EXPECT_EQ(ofTextureIdOwnerCount(id), 2);

    ofTexture& same = copy;
    copy = same;  // self-assignment keeps the texture alive
    EXPECT_EQ(ofTextureIdOwnerCount(id), 2);
    EXPECT_TRUE(glIsTexture(id));

    source.reset();  // the copy keeps the GL texture alive
    EXPECT_EQ(ofTextureIdOwnerCount(id), 1);
    EXPECT_TRUE(glIsTexture(id));
  }
  EXPECT_EQ(ofTextureIdOwnerCount(id), 0);  // the last owner deleted it
  EXPECT_FALSE(glIsTexture(id));
}

TEST_F(TextureGl, ReallocationAndReleaseLetGoOfTheOldId) {
  ofTexture t;
  t.allocate(8, 8, GL_RGB);
  const GLuint first = t.getTextureData().textureId;
  t.allocate(8, 8, GL_RGB);  // same size: still a new GL texture
  const GLuint second = t.getTextureData().textureId;
  EXPECT_NE(first, 0u);
  // If the name was reused, first is the live texture with one owner, and the two checks below
  // would fail without anything being wrong.
  if (second != first) {  // GL may hand the freed name out again
    EXPECT_EQ(ofTextureIdOwnerCount(first), 0);
    EXPECT_FALSE(glIsTexture(first));
  }
  EXPECT_EQ(ofTextureIdOwnerCount(second), 1);

  t.releaseTexture();
  EXPECT_FALSE(t.isAllocated());
  ScopedLogCapture log;
  // After the release the getter logs an error and yields id 0, so the checks on the old id rely
  // on the value saved in second.
  EXPECT_EQ(t.getTextureData().textureId, 0u);
  EXPECT_TRUE(log.channel().contains("getTextureData() - texture has not been allocated", LOG_ERROR));
  EXPECT_EQ(ofTextureIdOwnerCount(second), 0);
  EXPECT_FALSE(glIsTexture(second));
}

TEST_F(TextureGl, ReleasingIdsOutsideTheRegistry) {
  ScopedLogCapture log;
  // 0 is GL's name for no texture, so releasing it must be silent.
  ofReleaseTextureId(0);
  EXPECT_TRUE(log.lines().empty());

  GLuint stray = 0;
  glGenTextures(1, &stray);
  // glGenTextures just reserves a name; glIsTexture reports true once the name has been bound for
  // the first time.
  glBindTexture(GL_TEXTURE_2D, stray);
  glBindTexture(GL_TEXTURE_2D, 0);
  ASSERT_TRUE(glIsTexture(stray));
  ofReleaseTextureId(stray);
  EXPECT_TRUE(log.channel().contains(
      "trying to delete a non indexed texture, something weird is happening. Deleting anyway", LOG_ERROR));
  EXPECT_FALSE(glIsTexture(stray));

  // Retaining 0 must not create a registry entry either.
  ofRetainTextureId(0);
  EXPECT_EQ(ofTextureIdOwnerCount(0), 0);
}

TEST_F(TextureGl, UploadFillsTheStorageAndNarrowsTheUsedArea) {
  ofTexture t;
  t.allocate(64, 32, GL_RGB, false);  // 2D, storage 64 x 32
  const ofPixels p = solid(32, 16, 3, 10, 20, 30);
  t.loadData(p);
  const ofTextureData& d = t.getTextureData();
  EXPECT_EQ(t.getWidth(), 32);
  EXPECT_EQ(t.getHeight(), 16);
  // 32 used columns out of 64 stored give 0.5, and so do 16 rows out of 32.
  EXPECT_FLOAT_EQ(d.texT, 0.5f);
  EXPECT_FLOAT_EQ(d.texU, 0.5f);
  EXPECT_EQ(d.storageWidth, 64);  // storage untouched
  const std::vector<uint8_t> texels = readTexture(t, GL_RGB, 3);
  EXPECT_EQ(texels[0], 10);
  EXPECT_EQ(texels[1], 20);
  EXPECT_EQ(texels[2], 30);
  // Rows in the readback are as long as the storage, so the stride is 64 and not the uploaded
  // width of 32: (15 * 64 + 31) * 3 = 2973, where this texel's red value sits.
  const std::size_t lastUsed = ((15 * 64) + 31) * 3;  // row 15, column 31
  EXPECT_EQ(texels[lastUsed + 2], 30);
}

TEST_F(TextureGl, OversizeUploadIsRefusedAndChangesNothing) {
  ofTexture t;
  t.allocate(640, 480, GL_RGB, false);  // storage 1024 x 512
  t.loadData(solid(640, 480, 3, 1, 2, 3));
  // Copied by value, so that the refused upload cannot change it along with the texture's own
  // record.
  const ofTextureData before = t.getTextureData();
  const std::vector<uint8_t> texelsBefore = readTexture(t, GL_RGB, 3);

  // Started after the valid upload, so the single line expected below can come just from the
  // refused one.
  ScopedLogCapture log;
  const ofPixels big = solid(800, 600, 4, 200, 200, 200);
  // The width of 800 would fit into 1024, but the height of 600 exceeds 512, and one side too
  // large is enough for a refusal. GL_RGBA differs from the texture's GL_RGB, so a format kept by
  // mistake would show.
  t.loadData(big.getPixels(), 800, 600, GL_RGBA);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].level, LOG_ERROR);
  EXPECT_EQ(log.lines()[0].module, "OF");
  EXPECT_EQ(log.lines()[0].message, "ofTexture::loadData() failed to upload 800x600 data to 1024x512 texture");

  const ofTextureData& after = t.getTextureData();
  EXPECT_EQ(after.glFormat, before.glFormat);  // the refused upload's format is not kept either
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);
  EXPECT_EQ(after.texT, before.texT);
  EXPECT_EQ(after.texU, before.texU);
  EXPECT_EQ(after.storageWidth, before.storageWidth);
  EXPECT_EQ(after.textureId, before.textureId);
  // Compares the full storage, including texels outside the 640 x 480 used area.
  EXPECT_EQ(readTexture(t, GL_RGB, 3), texelsBefore);
}

TEST_F(TextureGl, UploadToAnUnallocatedTextureIsRefused) {
  ScopedLogCapture log;
  ofTexture t;
  t.loadData(solid(4, 4, 3, 1, 1, 1));
  EXPECT_TRUE(log.channel().contains("ofTexture::loadData() failed to upload 4x4 data to 0x0 texture", LOG_ERROR));
  EXPECT_EQ(t.getWidth(), 0);
}

TEST_F(TextureGl, EightBitPixelsIntoA16BitTextureAreRefused) {
  ofTexture t;
  t.allocate(16, 16, GL_LUMINANCE16);
  ScopedLogCapture log;
  ofPixels bytes;
  // This holds 256 one-byte values; read as unsigned shorts, the same picture would take 512
  // bytes.
  bytes.allocate(16, 16, 1);
  t.loadData(bytes);  // GL would read two bytes per value: past the buffer's end
  EXPECT_EQ(log.channel().count(LOG_ERROR), 1);
}

// A buffer with a size but no channels holds no values: GL would read a grey value per pixel
// past its end, so the upload is refused and the texture keeps its used area.
TEST_F(TextureGl, PixelsWithoutChannelsAreNotUploaded) {
  struct Case {
    const char* name;
    int internalFormat;
    // Picks the buffer type that matches the texture, so a type mismatch cannot be the reason for
    // the refusal.
    bool sixteenBit;
  };
  const Case cases[] = {{"8-bit", GL_LUMINANCE, false}, {"16-bit", GL_LUMINANCE16, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ofTexture t;
    t.allocate(16, 16, c.internalFormat);
    ScopedLogCapture log;
    if (c.sixteenBit) {
      ofPixels16 none;
      // 8 x 8 fits into the 16 x 16 storage, so size is not the reason for the refusal, and a
      // wrongly accepted upload would narrow the used area to 8.
      none.allocate(8, 8, 0);
      t.loadData(none);
    } else {
      ofPixels none;
      none.allocate(8, 8, 0);
      t.loadData(none);
    }
    EXPECT_EQ(log.channel().count(LOG_ERROR), 1);
    EXPECT_TRUE(log.channel().contains(
        "ofTexture::loadData() failed to upload 8x8 data: the pixel buffer has no channels", LOG_ERROR));
    EXPECT_EQ(t.getWidth(), 16);
    EXPECT_EQ(t.getHeight(), 16);
  }
}

TEST_F(TextureGl, SixteenBitLuminanceUploadsUnsignedShorts) {
  const int w = 16, h = 8;
  ofPixels16 depth;
  depth.allocate(w, h, 1);
  // The last of the 128 values is 127 * 500 = 63500, below 65535, so nothing wraps and no two
  // values are equal.
  for (int i = 0; i < w * h; ++i) depth.getPixels()[i] = static_cast<uint16_t>(i * 500);  // up to 63500
  ofTexture t;
  t.allocate(w, h, GL_LUMINANCE16);
  EXPECT_EQ(t.getTextureData().pixelType, GL_UNSIGNED_SHORT);
  t.loadData(depth);
  EXPECT_EQ(t.getTextureData().glFormat, GL_LUMINANCE);

  std::vector<uint16_t> back(static_cast<std::size_t>(w) * h);
  t.bind();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_LUMINANCE, GL_UNSIGNED_SHORT, back.data());
  t.unbind();
  // Compared exactly, because 16-bit storage must not lose low bits. ASSERT stops at the first
  // mismatch instead of reporting up to 128 of them.
  for (int i = 0; i < w * h; ++i) ASSERT_EQ(back[i], depth.getPixels()[i]) << "value " << i;

  // Drawn, the 16-bit values show as grey levels of their high byte.
  t.draw(0, 0, w * 4, h * 4);
  // Texels are drawn as 4 x 4 pixels, so (62, 30) lies inside the last one, which covers 60 to 63
  // across and 28 to 31 down.
  const Rgb last = gltest::readPixel(w * 4 - 2, h * 4 - 2);  // value 63500 -> about 247
  // 65535 / 255 = 257 converts a 16-bit value to 8 bits; the tolerance of 2 leaves room for
  // rounding and filtering.
  EXPECT_NEAR(last.r, 63500 / 257, 2);
  EXPECT_EQ(last.r, last.g);
  EXPECT_EQ(last.r, last.b);
}

TEST_F(TextureGl, DrawShowsTheTextureWhereAsked) {
  ofTexture t;
  t.allocate(64, 32, GL_RGB);
  t.loadData(rgbRamp(64, 32, 77));
  t.draw(100, 200);                                        // natural size, top-left at (100, 200)
  EXPECT_EQ(gltest::countLit(100, 200, 64, 32), 64 * 32);  // every texel has blue 77
  EXPECT_EQ(gltest::countLit(0, 0, 100, 768), 0);
  EXPECT_EQ(gltest::countLit(164, 200, 50, 32), 0);
  // The ramps also reveal a flipped picture: upside down, this pixel would read green 255 instead
  // of 0.
  EXPECT_EQ(gltest::readPixel(100, 200), (Rgb{0, 0, 77}));      // first texel at the top-left
  EXPECT_EQ(gltest::readPixel(163, 231), (Rgb{255, 255, 77}));  // last texel at the bottom-right
}

struct PlacementCase {
  const char* name;
  int rectMode;
  bool fractionAnchor;
  // Pixels, or fractions of the drawn size when fractionAnchor is set.
  float ax, ay;
  int left, top;  // where the 40 x 20 quad drawn at (300, 300) starts
};
// The anchor is subtracted from (300, 300). Centre mode takes off half the size, giving 280 and
// 290; pixel anchor (10, 5) gives 290 and 295; fraction (1, 1) takes off the full 40 x 20, giving
// 260 and 280.
const PlacementCase kPlacements[] = {
    {"corner mode", 0, false, 0, 0, 300, 300},
    {"centre mode centres on (x, y)", 1, false, 0, 0, 280, 290},
    {"pixel anchor", 0, false, 10, 5, 290, 295},
    {"fraction anchor", 0, true, 1, 1, 260, 280},
};

TEST_F(TextureGl, AnchorsAndRectangleModePlaceTheQuad) {
  ofTexture t;
  t.allocate(4, 4, GL_RGB);
  t.loadData(solid(4, 4, 3, 0, 255, 0));
  for (const auto& c : kPlacements) {
    SCOPED_TRACE(c.name);
    // Wipes the previous row's quad, which would otherwise be counted in the lit pixels below.
    gltest::resetFrame();
    ofActiveRenderer()->setRectAnchorMode(c.rectMode);
    // The texture is shared by the rows, so the anchor set here must replace the one from the row
    // before, not add to it.
    if (c.fractionAnchor)
      t.setAnchorFraction(c.ax, c.ay);
    else
      t.setAnchorPixels(c.ax, c.ay);
    t.draw(300, 300, 40, 20);
    // The mode belongs to the renderer and outlives this texture, so it goes back to corner mode
    // straight after the draw.
    ofActiveRenderer()->setRectAnchorMode(0);
    EXPECT_EQ(gltest::countLit(c.left, c.top, 40, 20), 40 * 20);
    // The 200 x 200 block contains the quad in each of the four placements. An equal count here
    // and in the expected rectangle means no lit pixel lies elsewhere in the block.
    EXPECT_EQ(gltest::countLit(200, 200, 200, 200), 40 * 20);  // nothing else lit
    EXPECT_EQ(gltest::readPixel(c.left + 20, c.top + 10), (Rgb{0, 255, 0}));
  }
  t.clearAnchor();
}

TEST_F(TextureGl, TwoDimensionalTextureDrawsItsUsedAreaOnly) {
  ofTexture t;
  t.allocate(64, 32, GL_RGB, false);  // storage 64 x 32
  // Red fills the storage first, so sampling beyond the blue corner would show up as red.
  ofPixels fill = solid(64, 32, 3, 255, 0, 0);
  t.loadData(fill);
  t.loadData(solid(16, 8, 3, 0, 0, 255));  // used area narrows to the blue 16 x 8 corner
  t.draw(50, 50, 64, 32);
  // Every drawn pixel samples the blue corner (the one-texel inset keeps red neighbours out).
  for (const Rgb& px : gltest::readBlock(50, 50, 64, 32)) {
    // Red must be exactly 0, since even a slight blend with a neighbouring red texel would raise
    // it.
    ASSERT_EQ(px.r, 0);
    ASSERT_GT(px.b, 200);
  }
}

TEST_F(TextureGl, DrawRegionShowsTheSourceRectangle) {
  ofTexture t;
  t.allocate(4, 2, GL_RGB);
  ofPixels p;
  p.allocate(4, 2, 3);
  // left half red, right half blue
  for (int i = 0; i < 8; ++i) {
    // i % 4 is the column in the 4-texel-wide picture; columns 0 and 1 are the left half.
    const bool left = (i % 4) < 2;
    p.getPixels()[i * 3] = left ? 255 : 0;
    p.getPixels()[i * 3 + 1] = 0;
    p.getPixels()[i * 3 + 2] = left ? 0 : 255;
  }
  t.loadData(p);
  // A 40 x 40 quad at (10, 10), taking the 2 x 2 source texels that start at column 2. Half a
  // texel is 10 pixels wide here, which is why the colour check below starts at x = 20.
  t.drawRegion(10, 10, 0, 40, 40, 2, 0, 2, 2);  // the blue half only
  // Linear filtering blends the red neighbour into the first half texel; from the texel centre on
  // (20 pixels per texel) the quad is pure blue.
  for (const Rgb& px : gltest::readBlock(20, 10, 30, 40)) ASSERT_EQ(px, (Rgb{0, 0, 255}));
  // Blended pixels count as lit too, so this covers the full quad, including the 10 columns the
  // colour check leaves out.
  EXPECT_EQ(gltest::countLit(10, 10, 40, 40), 40 * 40);
  EXPECT_EQ(gltest::countLit(50, 10, 20, 40), 0);
}

}  // namespace
