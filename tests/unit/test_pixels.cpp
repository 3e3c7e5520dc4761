// Pixel buffers (8- and 16-bit) and the rectangle's point-inside test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestLogChannel.h"
#include "ofPixels.h"
#include "ofRectangle.h"

namespace {

// Checks the geometry, storage and refusal rules of the 8- and 16-bit pixel buffers, then the
// strict containment and x/y aliasing of the rectangle. Much of it is table-driven: a loop takes
// one named row, builds a fresh buffer, makes the call and compares size, storage address and
// values with what the row expects. An unchanged address from getPixels() is the evidence that a
// call kept its storage. The log capture is created anew for each case, so its line counts belong
// to that case. Helper templates run one body for both uint8_t and uint16_t.
const char* kKindRefused = "ofPixels: image type not supported";
const char* kFormatRefused = "ofPixels: format not supported, not allocating";

// Width, height and channels stand in the order allocate() takes them, so a brace list in a table
// reads like the call it describes.
struct Geometry {
  int w, h, c;
};

// Allocation is checked apart from the three sizes because they do not imply it: a 0 x 480 x 3
// buffer is allocated and yet has no values. The checks are EXPECTs, so one mismatch does not hide
// the others.
void expectGeometry(const ofPixels& p, Geometry g, bool allocated) {
  EXPECT_EQ(p.getWidth(), g.w);
  EXPECT_EQ(p.getHeight(), g.h);
  EXPECT_EQ(p.channelCount(), g.c);
  EXPECT_EQ(p.isAllocated(), allocated);
}

// Fills every value with its index (mod 256) so copies and extraction can be checked.
void fillRamp(ofPixels& p) {
  // Value i is i * 7 + 1 cut to a byte: 1, 8, 15 and so on. As 7 is odd, any 256 neighbouring
  // values differ, so a shifted copy shows. The first value is 1, not 0, which the copy test
  // relies on.
  for (std::size_t i = 0; i < p.valueCount(); ++i) p.getPixels()[i] = static_cast<uint8_t>(i * 7 + 1);
}

TEST(Pixels, DefaultIsEmpty) {
  ofPixels p;
  expectGeometry(p, {0, 0, 0}, false);
  EXPECT_EQ(p.getPixels(), nullptr);
  EXPECT_EQ(p.valueCount(), 0u);
  ofPixels16 q;
  EXPECT_FALSE(q.isAllocated());
  EXPECT_EQ(q.getPixels(), nullptr);
}

// allocate(w, h, channels) on a buffer that already holds 640 x 480 x 3 ramp values.
struct ReallocCase {
  const char* name;
  Geometry request;
  Geometry expect;
  // True demands the same address and the same values. False demands nothing about the address,
  // since an allocator may hand back the block that was just freed.
  bool sameStorageAndContents;
};
// Negative sizes are refused, while zero is a valid size: 0 x 480 x 3 replaces the old storage and
// leaves an allocated buffer with a value count of 0.
const ReallocCase kRealloc[] = {
    {"same geometry keeps storage and contents", {640, 480, 3}, {640, 480, 3}, true},
    {"other channel count replaces storage", {640, 480, 4}, {640, 480, 4}, false},
    {"other width replaces storage", {320, 480, 3}, {320, 480, 3}, false},
    {"negative width changes nothing", {-1, 10, 3}, {640, 480, 3}, true},
    {"negative height changes nothing", {10, -5, 3}, {640, 480, 3}, true},
    {"negative channels change nothing", {10, 10, -3}, {640, 480, 3}, true},
    {"zero width gives an allocated, empty buffer", {0, 480, 3}, {0, 480, 3}, false},
};

TEST(Pixels, ReallocationRules) {
  for (const auto& c : kRealloc) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture log;
    ofPixels p;
    p.allocate(640, 480, 3);
    fillRamp(p);
    // The values are copied out before the second allocate(), because afterwards the old storage
    // may no longer exist to compare with.
    const std::vector<uint8_t> before(p.getPixels(), p.getPixels() + p.valueCount());
    const uint8_t* storage = p.getPixels();
    p.allocate(c.request.w, c.request.h, c.request.c);
    expectGeometry(p, c.expect, true);
    // This holds for the zero-width row too: allocated means a non-null pointer even when there
    // are no values behind it.
    ASSERT_NE(p.getPixels(), nullptr);
    // The cast on the first factor makes the whole product a size_t. For the four-channel row it
    // is 640 * 480 * 4 = 1228800.
    EXPECT_EQ(p.valueCount(), static_cast<std::size_t>(c.expect.w) * c.expect.h * c.expect.c);
    if (c.sameStorageAndContents) {
      EXPECT_EQ(p.getPixels(), storage);
      EXPECT_EQ(std::vector<uint8_t>(p.getPixels(), p.getPixels() + p.valueCount()), before);
    }
    // Negative sizes are refused without a word, unlike an unsupported kind or format, which logs
    // an error.
    EXPECT_TRUE(log.lines().empty());
  }
}

TEST(Pixels, NegativeSizeOnEmptyBufferStaysEmpty) {
  ofPixels p;
  p.allocate(-1, 10, 3);
  expectGeometry(p, {0, 0, 0}, false);
  EXPECT_EQ(p.getPixels(), nullptr);
}

TEST(Pixels, HugeRequestIsRefusedAndKeepsTheBuffer) {
  ScopedLogCapture log;
  ofPixels p;
  p.allocate(4, 4, 3);
  fillRamp(p);
  const uint8_t* storage = p.getPixels();
  // The product is 8e27, while 64 bits end near 1.8e19. A size computed without an overflow check
  // would wrap to some smaller number and could be mistaken for a request that fits.
  p.allocate(2000000000, 2000000000, 2000000000);  // does not fit in any address space
  expectGeometry(p, {4, 4, 3}, true);
  EXPECT_EQ(p.getPixels(), storage);
  EXPECT_EQ(log.channel().count(LOG_ERROR), 1);
}

// The value count fits in memory's address range, but not once counted in 16-bit bytes.
TEST(Pixels, Huge16BitRequestIsRefusedAndKeepsTheBuffer) {
  ScopedLogCapture log;
  ofPixels16 p;
  p.allocate(4, 4, 1);
  const uint16_t* storage = p.getPixels();
  // The count is 2^63 - 2^33 + 2, just under the largest signed 64-bit number, but at two bytes a
  // value the size is nearly 2^64. A limit checked on the count alone would let this through.
  p.allocate(2147483647, 2147483647, 2);
  EXPECT_EQ(p.getWidth(), 4);
  EXPECT_EQ(p.getHeight(), 4);
  EXPECT_EQ(p.channelCount(), 1);
  EXPECT_EQ(p.getPixels(), storage);
  EXPECT_EQ(log.channel().count(LOG_ERROR), 1);
}

// allocate(w, h, kind) and allocate(w, h, format) on a buffer holding 8 x 6 x 3 values: the same
// rules, each with its own refusal message.
struct AllocateCase {
  const char* name;
  bool byFormat;  // allocate(w, h, ofPixelFormat) rather than allocate(w, h, ofImageKind)
  // A plain int, so that one table can hold both enumerations as well as numbers such as 9 or -1
  // that name no kind. It is cast at the call.
  int value;
  int expectChannels;  // 0: refused, buffer unchanged
};
const AllocateCase kAllocations[] = {
    {"kind grayscale", false, IMAGE_KIND_GRAYSCALE, 1},
    {"kind colour", false, IMAGE_KIND_COLOR, 3},
    {"kind colour with alpha", false, IMAGE_KIND_COLOR_ALPHA, 4},
    {"kind undefined is refused", false, IMAGE_KIND_UNDEFINED, 0},
    {"kind out of range is refused", false, 9, 0},
    {"negative kind is refused", false, -1, 0},
    {"format mono", true, PIXEL_FORMAT_MONO, 1},
    {"format rgb", true, PIXEL_FORMAT_RGB, 3},
    {"format rgba", true, PIXEL_FORMAT_RGBA, 4},
    {"format bgra counts as four channels", true, PIXEL_FORMAT_BGRA, 4},
    {"format rgb565 is refused", true, PIXEL_FORMAT_RGB565, 0},
    {"negative format is refused", true, -2, 0},
};

TEST(Pixels, AllocateByImageKindOrPixelFormat) {
  for (const auto& c : kAllocations) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture log;
    ofPixels p;
    p.allocate(8, 6, 3);
    // The request below is 20 x 10, different from the 8 x 6 held here, so a refusal that had
    // already changed the size or the storage would show.
    const uint8_t* storage = p.getPixels();
    if (c.byFormat) {
      p.allocate(20, 10, static_cast<ofPixelFormat>(c.value));
    } else {
      p.allocate(20, 10, static_cast<ofImageKind>(c.value));
    }
    if (c.expectChannels == 0) {
      expectGeometry(p, {8, 6, 3}, true);
      EXPECT_EQ(p.getPixels(), storage);
      // An ASSERT, because lines()[0] is read below and must not be reached with an empty log.
      ASSERT_EQ(log.lines().size(), 1u);
      EXPECT_TRUE(log.channel().contains(c.byFormat ? kFormatRefused : kKindRefused, LOG_ERROR));
      EXPECT_EQ(log.lines()[0].module, "OF");
    } else {
      expectGeometry(p, {20, 10, c.expectChannels}, true);
      EXPECT_TRUE(log.lines().empty());
    }
  }
}

TEST(Pixels, AllocateByFormatWithNegativeSizeIsSilent) {
  ScopedLogCapture log;
  ofPixels p;
  p.allocate(-3, 10, static_cast<ofPixelFormat>(9));  // the size check comes first
  EXPECT_FALSE(p.isAllocated());
  EXPECT_TRUE(log.lines().empty());
}

// assignPixels copies every value, and on a second call with the same geometry keeps the storage
// and takes the new values; the same for 8-bit colour and 16-bit depth (millimetres).
template <typename T>
void checkAssignCopies(const std::vector<T>& first, const std::vector<T>& second, int w, int h, ofImageKind kind) {
  // The first assignPixels meets an empty buffer and so has to allocate as well as copy. Both
  // vectors must hold w * h * channels values, since the call gets a bare pointer and no length: 2
  // * 2 * 3 = 12 for the colour case, 3 * 2 * 1 = 6 for the grey one.
  ofPixels_<T> p;
  p.assignPixels(first.data(), w, h, kind);
  EXPECT_EQ(p.getWidth(), w);
  EXPECT_EQ(p.getHeight(), h);
  EXPECT_EQ(p.channelCount(), ofChannelsForImageKind(kind));
  ASSERT_TRUE(p.isAllocated());
  EXPECT_EQ(std::vector<T>(p.getPixels(), p.getPixels() + p.valueCount()), first);
  const T* storage = p.getPixels();
  p.assignPixels(second.data(), w, h, kind);
  EXPECT_EQ(p.getPixels(), storage);
  EXPECT_EQ(std::vector<T>(p.getPixels(), p.getPixels() + p.valueCount()), second);
}

TEST(Pixels, AssignPixelsCopiesAllValues) {
  {
    SCOPED_TRACE("8-bit, 2 x 2 colour");
    checkAssignCopies<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, std::vector<uint8_t>(12, 42), 2, 2,
                               IMAGE_KIND_COLOR);
  }
  {
    SCOPED_TRACE("16-bit, 3 x 2 grey");
    const std::vector<uint16_t> depth = {0, 1000, 65535, 4000, 12, 9000};
    checkAssignCopies<uint16_t>(depth, {9, 8, 7, 6, 5, 4}, 3, 2, IMAGE_KIND_GRAYSCALE);
    ofPixels16 p;
    p.assignPixels(depth.data(), 3, 2, IMAGE_KIND_GRAYSCALE);
    // With one channel the index is y * 3 + x: (2, 0) is value 2, which is 65535, and (1, 1) is
    // value 4, which is 12. Red and green both read that single value.
    EXPECT_EQ(p.colorAt(2, 0).r, 65535);
    EXPECT_EQ(p.colorAt(1, 1).g, 12);
  }
}

// assignPixels that must not touch the buffer (which holds 2 x 2 x 1 values of 9).
struct RefusedAssignCase {
  const char* name;
  int w, h, kind;
  bool nullSource;
  // Only a bad kind is reported. Negative sizes and a null source leave the buffer alone silently.
  bool logsKindError;
};
const RefusedAssignCase kRefusedAssign[] = {
    {"undefined kind", 2, 2, IMAGE_KIND_UNDEFINED, false, true},
    {"unknown kind", 2, 2, 12, false, true},
    {"negative width", -2, 2, IMAGE_KIND_GRAYSCALE, false, false},
    {"negative height", 2, -1, IMAGE_KIND_GRAYSCALE, false, false},
    {"null source keeps the values", 2, 2, IMAGE_KIND_GRAYSCALE, true, false},
};

TEST(Pixels, RefusedAssignPixelsChangesNothing) {
  // 64 values are more than a 2 x 2 image needs in any kind, and 200 differs from the 9s in the
  // buffer, so a single copied value would be noticed.
  const std::vector<uint8_t> src(64, 200);
  for (const auto& c : kRefusedAssign) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture log;
    ofPixels p;
    p.allocate(2, 2, 1);
    for (int i = 0; i < 4; ++i) p.getPixels()[i] = 9;
    p.assignPixels(c.nullSource ? nullptr : src.data(), c.w, c.h, static_cast<ofImageKind>(c.kind));
    expectGeometry(p, {2, 2, 1}, true);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.getPixels()[i], 9);
    EXPECT_EQ(log.channel().contains(kKindRefused, LOG_ERROR), c.logsKindError);
    // The exact count catches a refusal that logs its message twice, which contains() alone would
    // not.
    EXPECT_EQ(log.lines().size(), c.logsKindError ? 1u : 0u);
  }
}

// assignPixels from a buffer's own values, on an 8 x 8 colour buffer holding 0, 1, 2, ... (mod the
// channel type): the source is read before the storage is replaced, and a span that would run past
// the buffer's own values is refused with one error line.
struct OwnSourceCase {
  const char* name;
  std::size_t offset;  // values from the start of the storage
  int w, h;
  ofImageKind kind;
  bool copied;  // false: refused, the buffer keeps its geometry and values
};
// The buffer owns 8 * 8 * 3 = 192 values, and a row is copied when offset + w * h * channels is at
// most 192. The grey row ends exactly there, 176 + 16 = 192. The same size from offset 3 would
// need 195 and is refused, as is 16 x 16 colour with 768.
const OwnSourceCase kOwnSources[] = {
    {"whole buffer onto itself", 0, 8, 8, IMAGE_KIND_COLOR, true},
    {"first values at a smaller size", 0, 4, 4, IMAGE_KIND_COLOR, true},
    {"later values at a smaller size", 48, 4, 4, IMAGE_KIND_COLOR, true},
    {"the last values as grey", 192 - 16, 4, 4, IMAGE_KIND_GRAYSCALE, true},
    {"as many values in another shape", 0, 16, 4, IMAGE_KIND_COLOR, true},
    {"same size from an offset runs past the end", 3, 8, 8, IMAGE_KIND_COLOR, false},
    {"larger than the buffer", 0, 16, 16, IMAGE_KIND_COLOR, false},
};

template <typename T>
void checkOwnSource(const OwnSourceCase& c) {
  ScopedLogCapture log;
  ofPixels_<T> p;
  p.allocate(8, 8, 3);
  // The largest index is 191, which fits in a byte, so each value names its own position in both
  // channel types.
  for (std::size_t i = 0; i < p.valueCount(); ++i) p.getPixels()[i] = static_cast<T>(i);
  // The source points into the storage that this very call may replace. Freeing or zeroing that
  // storage before reading it would lose the values.
  p.assignPixels(p.getPixels() + c.offset, c.w, c.h, c.kind);
  if (c.copied) {
    EXPECT_EQ(p.getWidth(), c.w);
    EXPECT_EQ(p.getHeight(), c.h);
    EXPECT_EQ(p.channelCount(), ofChannelsForImageKind(c.kind));
    // valueCount() is the new count here. For the row with offset 48 and size 4 x 4 colour, the 48
    // values must be 48 to 95.
    for (std::size_t i = 0; i < p.valueCount(); ++i) ASSERT_EQ(p.getPixels()[i], static_cast<T>(c.offset + i)) << i;
    EXPECT_TRUE(log.lines().empty());
  } else {
    EXPECT_EQ(p.getWidth(), 8);
    EXPECT_EQ(p.getHeight(), 8);
    EXPECT_EQ(p.channelCount(), 3);
    for (std::size_t i = 0; i < p.valueCount(); ++i) ASSERT_EQ(p.getPixels()[i], static_cast<T>(i)) << i;
    EXPECT_TRUE(log.channel().contains("ofPixels: source runs past the buffer's own values, not copying", LOG_ERROR));
    EXPECT_EQ(log.lines().size(), 1u);
  }
}

TEST(Pixels, AssignFromItsOwnValues) {
  for (const auto& c : kOwnSources) {
    SCOPED_TRACE(c.name);
    {
      SCOPED_TRACE("8-bit");
      checkOwnSource<uint8_t>(c);
    }
    {
      SCOPED_TRACE("16-bit");
      checkOwnSource<uint16_t>(c);
    }
  }
}

// New storage is zeroed, also when it reuses memory that held other values a moment ago.
template <typename T>
void checkNewStorageIsZero() {
  // The cast gives 0xAB for 8 bits and 0xABAB for 16, so no byte of the mark is zero and leftovers
  // are visible in either type.
  const T mark = static_cast<T>(0xABAB);
  {
    // The inner scope ends this buffer's life before the next one allocates the same 12288 values,
    // which gives the allocator the chance to return the same block. Reuse is likely rather than
    // certain.
    ofPixels_<T> used;
    used.allocate(64, 64, 3);
    for (std::size_t i = 0; i < used.valueCount(); ++i) used.getPixels()[i] = mark;
  }
  ofPixels_<T> fresh;
  fresh.allocate(64, 64, 3);
  std::size_t nonZero = 0;
  // Counting first and checking once gives a single failure line instead of up to 12288.
  for (std::size_t i = 0; i < fresh.valueCount(); ++i) nonZero += fresh.getPixels()[i] != 0;
  EXPECT_EQ(nonZero, 0u);

  // A new geometry gets new, zeroed storage too.
  for (std::size_t i = 0; i < fresh.valueCount(); ++i) fresh.getPixels()[i] = mark;
  // The mark was written again just above. Without that, the old storage would still be all zeros
  // and the check below would pass even if nothing new had been zeroed.
  fresh.allocate(32, 64, 3);
  nonZero = 0;
  for (std::size_t i = 0; i < fresh.valueCount(); ++i) nonZero += fresh.getPixels()[i] != 0;
  EXPECT_EQ(nonZero, 0u);
}

TEST(Pixels, NewStorageStartsZeroed) {
  {
    SCOPED_TRACE("8-bit");
    checkNewStorageIsZero<uint8_t>();
  }
  {
    SCOPED_TRACE("16-bit");
    checkNewStorageIsZero<uint16_t>();
  }
}

TEST(Pixels, CopyAssignment) {
  ofPixels src;
  src.allocate(3, 2, 4);
  fillRamp(src);

  ofPixels dst;
  dst = src;
  expectGeometry(dst, {3, 2, 4}, true);
  // Equal values at different addresses: assignment copies the values and does not share the
  // storage.
  EXPECT_NE(dst.getPixels(), src.getPixels());
  EXPECT_EQ(std::vector<uint8_t>(dst.getPixels(), dst.getPixels() + dst.valueCount()),
            std::vector<uint8_t>(src.getPixels(), src.getPixels() + src.valueCount()));

  // From an unallocated buffer nothing changes.
  const uint8_t* storage = dst.getPixels();
  ofPixels empty;
  // Assigning an unallocated buffer does not empty the target, so release() is the call to use for
  // that.
  dst = empty;
  expectGeometry(dst, {3, 2, 4}, true);
  EXPECT_EQ(dst.getPixels(), storage);

  // Self-assignment keeps everything.
  ofPixels& same = dst;
  // Both sides are the same object. An assignment that dropped its storage before copying would
  // read freed memory here.
  dst = same;
  EXPECT_EQ(dst.getPixels(), storage);
  EXPECT_EQ(dst.getPixels()[5], src.getPixels()[5]);

  // A copy survives the original.
  ofPixels copy(src);
  // If the copy shared the original's storage, releasing the original would leave it with a
  // dangling pointer. The 1 expected below is the first value of the ramp.
  src.release();
  ASSERT_TRUE(copy.isAllocated());
  EXPECT_EQ(copy.getPixels()[0], 1);
}

TEST(Pixels, ReleaseEmptiesTheBuffer) {
  ofPixels p;
  p.allocate(5, 5, 3);
  p.release();
  expectGeometry(p, {0, 0, 0}, false);
  EXPECT_EQ(p.getPixels(), nullptr);
  p.release();  // twice is harmless
  EXPECT_FALSE(p.isAllocated());
  p.allocate(5, 5, 3);  // usable again
  EXPECT_TRUE(p.isAllocated());
}

struct ChannelsCase {
  const char* name;
  int channels;
  int kind;
  int bits8;
  int bits16;
};
// Only one, three and four channels have an image kind. Other counts are still allocated and
// report undefined, and bits per pixel stays channels times 8 or 16, so five channels give 40 and
// 80.
const ChannelsCase kChannels[] = {
    {"one channel", 1, IMAGE_KIND_GRAYSCALE, 8, 16},    {"two channels", 2, IMAGE_KIND_UNDEFINED, 16, 32},
    {"three channels", 3, IMAGE_KIND_COLOR, 24, 48},    {"four channels", 4, IMAGE_KIND_COLOR_ALPHA, 32, 64},
    {"five channels", 5, IMAGE_KIND_UNDEFINED, 40, 80}, {"no channels", 0, IMAGE_KIND_UNDEFINED, 0, 0},
};

TEST(Pixels, KindAndBitsPerPixel) {
  for (const auto& c : kChannels) {
    SCOPED_TRACE(c.name);
    ofPixels p;
    p.allocate(2, 2, c.channels);
    ofPixels16 q;
    q.allocate(2, 2, c.channels);
    EXPECT_EQ(p.getImageKind(), c.kind);
    EXPECT_EQ(q.getImageKind(), c.kind);
    EXPECT_EQ(p.bitsPerPixel(), c.bits8);
    EXPECT_EQ(q.bitsPerPixel(), c.bits16);
  }
}

// colorAt on a 3 x 2 buffer whose values are 10, 20, 30, ... in order.
struct ColorCase {
  const char* name;
  int channels;
  int x, y;
  int r, g, b, a;
};
// The first value of a pixel is at (y * 3 + x) * channels. For rgb at (2, 1) that is 15, and
// counting from 10 in tens gives 160, 170, 180. The column needs its own bounds check: (3, 0)
// would give index 9, which is inside the 18 values but belongs to pixel (0, 1).
const ColorCase kColors[] = {
    {"grey level fills rgb, alpha opaque", 1, 2, 1, 60, 60, 60, 255},
    {"rgb gets opaque alpha", 3, 1, 0, 40, 50, 60, 255},
    {"rgb last pixel", 3, 2, 1, 160, 170, 180, 255},
    {"rgba takes all four", 4, 0, 1, 130, 140, 150, 160},
    {"two channels give opaque white", 2, 1, 1, 255, 255, 255, 255},
    {"x past the row gives white", 3, 3, 0, 255, 255, 255, 255},
    {"y past the last row gives white", 3, 0, 2, 255, 255, 255, 255},
    {"negative x gives white", 3, -1, 1, 255, 255, 255, 255},
    {"negative y gives white", 1, 0, -1, 255, 255, 255, 255},
};

TEST(Pixels, ColorAt8Bit) {
  for (const auto& c : kColors) {
    SCOPED_TRACE(c.name);
    ofPixels p;
    p.allocate(3, 2, c.channels);
    // The largest buffer in the table has 3 * 2 * 4 = 24 values, so the last is 240 and still fits
    // in a byte. A row with five channels would wrap.
    for (std::size_t i = 0; i < p.valueCount(); ++i) p.getPixels()[i] = static_cast<uint8_t>(10 * (i + 1));
    EXPECT_EQ(p.colorAt(c.x, c.y), ofRgbaByte(c.r, c.g, c.b, c.a));
  }
}

TEST(Pixels, ColorAt16BitUsesFullRangeWhite) {
  ofPixels16 p;
  p.allocate(2, 1, 3);
  const uint16_t v[] = {1, 2, 3, 40000, 50000, 60000};
  for (int i = 0; i < 6; ++i) p.getPixels()[i] = v[i];
  // The second pixel starts at value 3. Its missing alpha is filled with 65535, the 16-bit
  // maximum, and not with 255.
  EXPECT_EQ(p.colorAt(1, 0), ofRgbaShort(40000, 50000, 60000, 65535));
  EXPECT_EQ(p.colorAt(5, 0), ofRgbaShort());  // outside: opaque white at 16 bits
  EXPECT_EQ(p.colorAt(5, 0).a, 65535);
}

TEST(Pixels, ColorAtOnEmptyBuffersIsWhite) {
  ofPixels unallocated;
  EXPECT_EQ(unallocated.colorAt(0, 0), ofRgbaByte());
  ofPixels noValues;
  // This buffer is allocated but has zero width, so a check of isAllocated() alone would not keep
  // colorAt from reading past its end.
  noValues.allocate(0, 4, 3);
  EXPECT_EQ(noValues.colorAt(0, 0), ofRgbaByte());
}

// extractChannel on a 4 x 3 buffer; value of channel k of pixel i is i * 10 + k.
struct ExtractCase {
  const char* name;
  int channels;
  int request;
  int expectChannel;
};
const ExtractCase kExtract[] = {
    {"first channel", 3, 0, 0},
    {"middle channel", 3, 1, 1},
    {"above range clamps to the last", 3, 7, 2},
    {"negative clamps to the first", 3, -1, 0},
    {"rgba alpha", 4, 3, 3},
    {"single channel copies it", 1, 5, 0},
};

TEST(Pixels, ExtractChannel) {
  for (const auto& c : kExtract) {
    SCOPED_TRACE(c.name);
    ofPixels p;
    p.allocate(4, 3, c.channels);
    // The tens name the pixel and the last digit the channel, so a wrong stride and a wrong
    // channel fail differently. The largest value is 11 * 10 + 3 = 113, which fits in a byte.
    for (int i = 0; i < 12; ++i)
      for (int k = 0; k < c.channels; ++k) p.getPixels()[i * c.channels + k] = static_cast<uint8_t>(i * 10 + k);
    const ofPixels out = p.extractChannel(c.request);
    expectGeometry(out, {4, 3, 1}, true);
    // A request outside the range is clamped: channel 7 of 3 becomes channel 2, so pixel 4 must
    // read 42.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out.getPixels()[i], i * 10 + c.expectChannel) << "pixel " << i;
  }
}

TEST(Pixels, ExtractChannelOfEmptyBufferIsEmpty) {
  ofPixels unallocated;
  const ofPixels out = unallocated.extractChannel(0);
  EXPECT_EQ(out.getWidth(), 0);
  EXPECT_EQ(out.getHeight(), 0);
  EXPECT_EQ(out.valueCount(), 0u);
  ofPixels noChannels;
  // Unlike the unallocated buffer above, this one has a size but no channels. The result keeps the
  // 3 x 3 size with one channel, so it holds 9 values that have no source.
  noChannels.allocate(3, 3, 0);
  const ofPixels out2 = noChannels.extractChannel(2);
  EXPECT_EQ(out2.channelCount(), 1);
  EXPECT_EQ(out2.getWidth(), 3);
  // Nothing to pick from: the pixels come out black, not as whatever the storage held.
  ASSERT_EQ(out2.valueCount(), 9u);
  for (std::size_t i = 0; i < out2.valueCount(); ++i) EXPECT_EQ(out2.getPixels()[i], 0) << "value " << i;
}

// Writing through pixelAt at ((y * width + x) * channels + k) changes channel k of pixel (x, y) and
// nothing else.
TEST(Pixels, PixelAccessCountsValues) {
  // The offset counts values, not pixels. Green of pixel (2, 1) is (1 * 4 + 2) * 3 + 1 = 19, and
  // blue of the last pixel is 23, the final value of the 24.
  const struct {
    const char* name;
    std::size_t offset;
    int x, y;
    int channel;
  } cases[] = {
      {"first value", 0, 0, 0, 0},
      {"green of pixel (2, 1)", (1 * 4 + 2) * 3 + 1, 2, 1, 1},
      {"blue of the last pixel", 4 * 2 * 3 - 1, 3, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ofPixels p;
    // Nothing clears the buffer here: the zeros expected everywhere else depend on allocate()
    // zeroing new storage.
    p.allocate(4, 2, 3);
    *p.pixelAt(c.offset) = 200;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        const ofRgbaByte got = p.colorAt(x, y);
        const bool here = x == c.x && y == c.y;
        EXPECT_EQ(got.r, here && c.channel == 0 ? 200 : 0) << x << "," << y;
        EXPECT_EQ(got.g, here && c.channel == 1 ? 200 : 0) << x << "," << y;
        EXPECT_EQ(got.b, here && c.channel == 2 ? 200 : 0) << x << "," << y;
      }
  }
}

// Rectangle containment: strict on every edge.
struct InsideCase {
  const char* name;
  float x, y, w, h;
  float px, py;
  bool inside;
};
// A negative size makes the rectangle extend backwards from its corner: x = 10 with width -10
// spans 0 to 10. The last row spans x 100 to 300 and y 50 to 150, so 299.5, 149.5 is just inside.
const InsideCase kInside[] = {
    {"centre", 0, 0, 10, 10, 5, 5, true},
    {"left edge is outside", 0, 0, 10, 10, 0, 5, false},
    {"right edge is outside", 0, 0, 10, 10, 10, 5, false},
    {"top edge is outside", 0, 0, 10, 10, 5, 0, false},
    {"bottom edge is outside", 0, 0, 10, 10, 5, 10, false},
    {"beyond the right", 0, 0, 10, 10, 11, 5, false},
    {"negative width spans left of x", 10, 0, -10, 10, 5, 5, true},
    {"negative width, right of x is outside", 10, 0, -10, 10, 12, 5, false},
    {"negative height spans above y", 0, 10, 10, -10, 5, 5, true},
    {"negative height, below y is outside", 0, 10, 10, -10, 5, 12, false},
    {"empty rectangle holds nothing", 0, 0, 0, 0, 0, 0, false},
    {"offset viewport", 100, 50, 200, 100, 299.5f, 149.5f, true},
};

TEST(Rectangle, ContainsPointStrictly) {
  for (const auto& c : kInside) {
    SCOPED_TRACE(c.name);
    const ofRectangle r(c.x, c.y, c.w, c.h);
    EXPECT_EQ(r.containsPoint(c.px, c.py), c.inside);
    // The vector overload must agree with the two-float one for every row, edges included.
    EXPECT_EQ(r.containsPoint(ofVector2(c.px, c.py)), c.inside);
  }
}

TEST(Rectangle, LargestY) {
  EXPECT_FLOAT_EQ(ofRectangle(0, 10, 5, 20).largestY(), 30);
  // With a negative height the far edge is 10 - 20 = -10, so the larger y is the position itself.
  EXPECT_FLOAT_EQ(ofRectangle(0, 10, 5, -20).largestY(), 10);
}

TEST(Rectangle, XAndYAliasThePosition) {
  ofRectangle r;
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.width, 0);
  r.x = 3;
  r.y = 4;
  EXPECT_EQ(r.position, ofVector3(3, 4, 0));
  r.position.x = 7;
  EXPECT_EQ(r.x, 7);

  // Were the copy's x still tied to r.position, the write of 100 below would change r and leave
  // the copy's own position at 7.
  ofRectangle copy(r);
  copy.x = 100;  // the copy's alias points at the copy, not at r
  EXPECT_EQ(r.x, 7);
  EXPECT_EQ(copy.position.x, 100);

  ofRectangle assigned;
  // The right-hand side is a temporary that is gone after this statement, so the target's x and y
  // must stay tied to its own position. The later read of assigned.y depends on that.
  assigned = ofRectangle(1, 2, 3, 4);
  EXPECT_EQ(assigned.position, ofVector3(1, 2, 0));
  EXPECT_EQ(assigned.width, 3);
  EXPECT_EQ(assigned.height, 4);

  assigned.set(ofVector3(5, 6, 9), 7, 8);
  EXPECT_EQ(assigned.position, ofVector3(5, 6, 0));  // z stays 0
  EXPECT_EQ(assigned.y, 6);
  EXPECT_EQ(assigned.height, 8);
}

}  // namespace
