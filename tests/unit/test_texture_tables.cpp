// Texture format tables and the quad geometry of region drawing (no GL context needed).
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <string>

#include "TestLogChannel.h"
#include "ofTexture.h"

namespace {

// Runs the format lookups and ofTexture's quad calculation over tables of named rows, with
// SCOPED_TRACE putting the row name into failure messages. The format tests capture the log around
// each lookup, because an unknown value must both return a fallback and report one error. The quad
// test writes a texture's record through the reference from getTextureData(), then sets the
// anchor, then asks quadForRegion() for the corners. That order stands in for allocation, so the
// sums can be checked with plain numbers.
const char* kUnknownInternal =
    "ofGetGlFormatAndType(): glInternalFormat not recognized returning glFormat as glInternalFormat";

// internalFormat is the input; glFormat and glType are the expected answers. Sized formats reduce
// to their base format, and the type follows the storage: 8 bits or unsized gives unsigned byte,
// 16 bits unsigned short, and both 16f and 32f give GL_FLOAT.
struct FormatCase {
  const char* name;
  int internalFormat;
  int glFormat;
  int glType;
};
const FormatCase kInternalFormats[] = {
    {"rgb", GL_RGB, GL_RGB, GL_UNSIGNED_BYTE},
    {"rgb8", GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
    {"rgba", GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
    {"rgba8", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {"luminance", GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE},
    {"luminance8", GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE},
    {"luminance alpha", GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
    {"luminance8 alpha8", GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
    {"luminance16", GL_LUMINANCE16, GL_LUMINANCE, GL_UNSIGNED_SHORT},
    {"rgb16", GL_RGB16, GL_RGB, GL_UNSIGNED_SHORT},
    {"rgba16", GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT},
    {"rgba32f", GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT},
    {"rgba16f", GL_RGBA16F_ARB, GL_RGBA, GL_FLOAT},
    {"rgb32f", GL_RGB32F_ARB, GL_RGB, GL_FLOAT},
    {"rgb16f", GL_RGB16F_ARB, GL_RGB, GL_FLOAT},
    {"luminance32f", GL_LUMINANCE32F_ARB, GL_LUMINANCE, GL_FLOAT},
    {"luminance16f", GL_LUMINANCE16F_ARB, GL_LUMINANCE, GL_FLOAT},
};

TEST(TextureTables, KnownInternalFormats) {
  for (const auto& c : kInternalFormats) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop and before the lookup, so that the lines checked below belong to
    // this row alone.
    ScopedLogCapture log;
    const ofGlFormatAndType ft = ofGetGlFormatAndType(c.internalFormat);
    EXPECT_EQ(ft.glFormat, c.glFormat);
    EXPECT_EQ(ft.glType, c.glType);
    EXPECT_TRUE(log.lines().empty());
  }
}

TEST(TextureTables, UnknownInternalFormatFallsBackToItself) {
  // GL_RGB5 and GL_ALPHA are genuine OpenGL constants, yet the lookup does not know them and
  // treats them like the made-up 12345.
  const int unknown[] = {GL_RGB5, GL_ALPHA, 0, 12345};
  for (int f : unknown) {
    SCOPED_TRACE(f);
    ScopedLogCapture log;
    const ofGlFormatAndType ft = ofGetGlFormatAndType(f);
    EXPECT_EQ(ft.glFormat, f);
    EXPECT_EQ(ft.glType, GL_UNSIGNED_BYTE);
    // ASSERT rather than EXPECT, because the lines below index element 0. A failure here ends the
    // whole test, so later rows are not run.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LOG_ERROR);
    EXPECT_EQ(log.lines()[0].module, "OF");
    EXPECT_EQ(log.lines()[0].message, kUnknownInternal);
  }
}

struct PixelFormatCase {
  const char* name;
  // Held as int so that the table can carry 9 and -1, which are not known formats; the cast to
  // ofPixelFormat happens at the call.
  int pixelFormat;
  int glFormat;
  const char* logged;  // nullptr: nothing logged
};
// RGB565 yields GL_RGB5, a value that ofGetGlFormatAndType() reports as unknown, so the two
// lookups cannot simply be chained for it. In the logged texts the number stands between the words
// without spaces, and the comparison is exact.
const PixelFormatCase kPixelFormats[] = {
    {"mono", PIXEL_FORMAT_MONO, GL_LUMINANCE, nullptr},
    {"rgb", PIXEL_FORMAT_RGB, GL_RGB, nullptr},
    {"rgba", PIXEL_FORMAT_RGBA, GL_RGBA, nullptr},
    {"bgra uploads as rgba", PIXEL_FORMAT_BGRA, GL_RGBA, nullptr},
    {"rgb565", PIXEL_FORMAT_RGB565, GL_RGB5, nullptr},
    {"9 is unknown", 9, GL_LUMINANCE, "Unknown GL type for this ofPixelFormat9returning GL_LUMINANCE"},
    {"negative is unknown", -1, GL_LUMINANCE, "Unknown GL type for this ofPixelFormat-1returning GL_LUMINANCE"},
};

TEST(TextureTables, PixelFormatToGlFormat) {
  for (const auto& c : kPixelFormats) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture log;
    EXPECT_EQ(ofGlFormatForPixelFormat(static_cast<ofPixelFormat>(c.pixelFormat)), c.glFormat);
    if (c.logged == nullptr) {
      EXPECT_TRUE(log.lines().empty());
    } else {
      ASSERT_EQ(log.lines().size(), 1u);
      EXPECT_EQ(log.lines()[0].level, LOG_ERROR);
      EXPECT_EQ(log.lines()[0].module, "ofGLUtils");
      EXPECT_EQ(log.lines()[0].message, c.logged);
    }
  }
}

TEST(TextureTables, FreshTextureRecord) {
  ofTexture t;
  EXPECT_FALSE(t.isAllocated());
  EXPECT_EQ(t.getWidth(), 0);
  EXPECT_EQ(t.getHeight(), 0);
  // Capture starts just before getTextureData(), which logs an error for an unallocated texture
  // but still returns the record, so its defaults can be read below.
  ScopedLogCapture log;
  const ofTextureData& d = t.getTextureData();
  EXPECT_TRUE(log.channel().contains("getTextureData() - texture has not been allocated", LOG_ERROR));
  // 0 is never the name of a generated OpenGL texture, so it can mark a record that has none.
  EXPECT_EQ(d.textureId, 0u);
  EXPECT_EQ(d.textureTarget, GL_TEXTURE_RECTANGLE_ARB);
  EXPECT_EQ(d.glInternalFormat, GL_RGB8);
  EXPECT_EQ(d.glFormat, GL_RGB);
  EXPECT_EQ(d.pixelType, GL_UNSIGNED_BYTE);
  EXPECT_EQ(d.storageWidth, 0);
  EXPECT_FALSE(d.flip);
  EXPECT_EQ(d.compression, 0);
  EXPECT_FALSE(d.externalId);
}

// Region quads. The texture record is set by hand (as allocation would leave it) so that no GL is needed.
struct Record {
  int target;
  // storageW and storageH give the size of the texture's storage; w and h give the picture inside
  // it, which may be smaller.
  float storageW, storageH, w, h;
  bool allocated, flip;
};
// Rectangle textures are addressed in texels, so the expected coordinates run straight to 640 and
// 480.
const Record kRect640{GL_TEXTURE_RECTANGLE_ARB, 640, 480, 640, 480, true, false};
// 2D textures are addressed from 0 to 1 across the storage, so the picture ends at 640 / 1024 =
// 0.625 and 480 / 512 = 0.9375.
const Record k2D640{GL_TEXTURE_2D, 1024, 512, 640, 480, true, false};

// How the anchor is set before the quad is asked for: not at all, in pixels, as a fraction of the
// drawn size, in pixels after a fraction (the last one set counts), or set and then cleared.
enum AnchorKind { NO_ANCHOR, PIXEL_ANCHOR, FRACTION_ANCHOR, PIXELS_AFTER_FRACTION, CLEARED_ANCHOR };

// One call and its expected result. The fields down to sh are inputs: w and h are the drawn size,
// while sx, sy, sw and sh are the source region in texels. The last two lines hold the expected
// corners and texture coordinates.
struct QuadCase {
  const char* name;
  Record rec;
  AnchorKind anchor;
  float ax, ay;
  int rectMode;
  float w, h, sx, sy, sw, sh;
  // top and bottom follow the order of the vertices, not their size: a flipped quad of height 48
  // has top 48 and bottom 0.
  float left, top, right, bottom;
  float s1, t1, s2, t2;
};
// Worked rows: a rectangle region at 10, 20 of size 200 x 100 ends at 210, 120. The 2D half region
// starts at 320 / 1024 = 0.3125 and 240 / 512 = 0.46875, then moves inwards by 1/1024 and 1/512 at
// both ends. A fraction of 0.5 on a 200 x 100 quad shifts it by 100 and 50. Centre mode puts left
// at -100, and a pixel anchor of 10 moves it on to -110 and right from 100 to 90.
const QuadCase kQuads[] = {
    {"rectangle target whole", kRect640, NO_ANCHOR, 0, 0, 0, 320, 240, 0, 0, 640, 480, 0, 0, 320, 240, 0, 0, 640, 480},
    {"rectangle target sub-region in texels",
     kRect640,
     NO_ANCHOR,
     0,
     0,
     0,
     100,
     50,
     10,
     20,
     200,
     100,
     0,
     0,
     100,
     50,
     10,
     20,
     210,
     120},
    {"2d target whole is inset by one storage texel",
     k2D640,
     NO_ANCHOR,
     0,
     0,
     0,
     640,
     480,
     0,
     0,
     640,
     480,
     0,
     0,
     640,
     480,
     1.0f / 1024,
     1.0f / 512,
     0.625f - 1.0f / 1024,
     0.9375f - 1.0f / 512},
    {"2d target half region",
     k2D640,
     NO_ANCHOR,
     0,
     0,
     0,
     640,
     480,
     320,
     240,
     320,
     240,
     0,
     0,
     640,
     480,
     0.3125f + 1.0f / 1024,
     0.46875f + 1.0f / 512,
     0.625f - 1.0f / 1024,
     0.9375f - 1.0f / 512},
    {"centre anchor mode centres the quad",
     kRect640,
     NO_ANCHOR,
     0,
     0,
     1,
     200,
     100,
     0,
     0,
     640,
     480,
     -100,
     -50,
     100,
     50,
     0,
     0,
     640,
     480},
    {"any non-zero anchor mode centres",
     kRect640,
     NO_ANCHOR,
     0,
     0,
     7,
     200,
     100,
     0,
     0,
     640,
     480,
     -100,
     -50,
     100,
     50,
     0,
     0,
     640,
     480},
    {"pixel anchor shifts both corners",
     kRect640,
     PIXEL_ANCHOR,
     30,
     40,
     0,
     200,
     100,
     0,
     0,
     640,
     480,
     -30,
     -40,
     170,
     60,
     0,
     0,
     640,
     480},
    {"fraction anchor scales with the drawn size",
     kRect640,
     FRACTION_ANCHOR,
     0.5f,
     0.5f,
     0,
     200,
     100,
     0,
     0,
     640,
     480,
     -100,
     -50,
     100,
     50,
     0,
     0,
     640,
     480},
    {"anchor adds to centre mode",
     kRect640,
     PIXEL_ANCHOR,
     10,
     0,
     1,
     200,
     100,
     0,
     0,
     640,
     480,
     -110,
     -50,
     90,
     50,
     0,
     0,
     640,
     480},
    {"pixels set after a fraction count as pixels",
     kRect640,
     PIXELS_AFTER_FRACTION,
     30,
     40,
     0,
     200,
     100,
     0,
     0,
     640,
     480,
     -30,
     -40,
     170,
     60,
     0,
     0,
     640,
     480},
    {"a cleared anchor puts the corner back",
     kRect640,
     CLEARED_ANCHOR,
     30,
     40,
     0,
     200,
     100,
     0,
     0,
     640,
     480,
     0,
     0,
     200,
     100,
     0,
     0,
     640,
     480},
    {"flip runs y from h to 0",
     {GL_TEXTURE_RECTANGLE_ARB, 640, 480, 640, 480, true, true},
     NO_ANCHOR,
     0,
     0,
     0,
     64,
     48,
     0,
     0,
     640,
     480,
     0,
     48,
     64,
     0,
     0,
     0,
     640,
     480},
    {"centre mode ignores flip",
     {GL_TEXTURE_RECTANGLE_ARB, 640, 480, 640, 480, true, true},
     NO_ANCHOR,
     0,
     0,
     1,
     64,
     48,
     0,
     0,
     640,
     480,
     -32,
     -24,
     32,
     24,
     0,
     0,
     640,
     480},
    {"unallocated rectangle has zero coordinates",
     {GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 0, false, false},
     NO_ANCHOR,
     0,
     0,
     0,
     64,
     48,
     0,
     0,
     64,
     48,
     0,
     0,
     64,
     48,
     0,
     0,
     0,
     0},
};

TEST(TextureTables, RegionQuads) {
  for (const auto& c : kQuads) {
    SCOPED_TRACE(c.name);
    // A fresh texture for each row, so no anchor or record value carries over from the row before.
    ofTexture t;
    {
      ScopedLogCapture quiet;  // the record of an unallocated texture is reported; not the point here
      // A reference, not a copy: quadForRegion() has to see the values written here.
      ofTextureData& d = t.getTextureData();
      d.textureTarget = c.rec.target;
      d.storageWidth = c.rec.storageW;
      d.storageHeight = c.rec.storageH;
      d.width = c.rec.w;
      d.height = c.rec.h;
      // texT and texU are the far edges of the picture in the target's own units: a fraction of
      // the storage for 2D, pixels otherwise. The unallocated row uses the rectangle target, so
      // its zero storage size is never a divisor.
      d.texT = c.rec.target == GL_TEXTURE_2D ? c.rec.w / c.rec.storageW : c.rec.w;
      d.texU = c.rec.target == GL_TEXTURE_2D ? c.rec.h / c.rec.storageH : c.rec.h;
      d.allocated = c.rec.allocated;
      d.flip = c.rec.flip;
    }
    // The fraction has to be set before the pixels for PIXELS_AFTER_FRACTION to test that the last
    // call counts. Both calls get the same numbers, so 30 wrongly kept as a fraction of width 200
    // would shift the quad by 6000 instead of 30.
    if (c.anchor == FRACTION_ANCHOR || c.anchor == PIXELS_AFTER_FRACTION) t.setAnchorFraction(c.ax, c.ay);
    if (c.anchor == PIXEL_ANCHOR || c.anchor == PIXELS_AFTER_FRACTION || c.anchor == CLEARED_ANCHOR)
      t.setAnchorPixels(c.ax, c.ay);
    // Comes after setAnchorPixels(), so there is a 30, 40 anchor to remove.
    if (c.anchor == CLEARED_ANCHOR) t.clearAnchor();

    const ofTextureQuad q = t.quadForRegion(c.w, c.h, c.sx, c.sy, c.sw, c.sh, c.rectMode);
    // Corners go top left, top right, bottom right, bottom left, as x, y pairs. texCoords uses the
    // same order, so index i names the same corner in both arrays.
    const float vertices[8] = {c.left, c.top, c.right, c.top, c.right, c.bottom, c.left, c.bottom};
    const float texCoords[8] = {c.s1, c.t1, c.s2, c.t1, c.s2, c.t2, c.s1, c.t2};
    for (int i = 0; i < 8; ++i) {
      // Compared with a tolerance of a few float steps, since the 2D coordinates come from
      // divisions and small insets.
      EXPECT_FLOAT_EQ(q.vertices[i], vertices[i]) << "vertex float " << i;
      EXPECT_FLOAT_EQ(q.texCoords[i], texCoords[i]) << "texcoord float " << i;
    }
  }
}

}  // namespace
