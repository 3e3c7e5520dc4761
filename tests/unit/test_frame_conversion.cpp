// The frame cycle's conversions on hand-made map frames: crops placed in the full map, and the
// frames whose size, crop or data does not fit skipped without a write.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ofFrameConversion.h"
#include "ofxOpenNI.h"

namespace {

// Builds map frames by hand from tables of cases, runs the depth, colour and infrared converters
// on them and compares the frame set with values worked out separately. Each row gives a frame's
// size, crop, byte count and id, and the frame only points at a local vector, which has to live
// until the conversion returns. Depth buffers are filled with a stale pattern first, so both a
// missed clear and an unwanted write show. The depth colour table lives in an object the caller
// keeps, and one test checks when it is rebuilt.
constexpr int kMaxDepth = 4000;
constexpr uint8_t kStale = 0xAB;  // every byte of a buffer left from an earlier frame
// Two kStale bytes side by side, so a 16-bit buffer filled by memset with kStale reads back as
// this value in either byte order.
constexpr uint16_t kStaleRaw = 0xABAB;

// Samples that differ at every position (never 0, so every converted pixel is opaque).
std::vector<uint16_t> samples(std::size_t count) {
  std::vector<uint16_t> out(count);
  // The longest run the depth cases need is 20 samples, ending at 100 + 37 * 19 = 803, well under
  // kMaxDepth and far from 16-bit wrap-around.
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<uint16_t>(100 + 37 * i);
  return out;
}

struct DepthCase {
  const char* name;
  uint32_t width, height, offsetX, offsetY, fullWidth, fullHeight;
  int64_t dataBytesDelta;  // bytes beyond (or short of) width * height samples
  uint32_t frameId;
  bool converted;
  uint32_t outWidth, outHeight;  // expected frame size when converted
};

// A crop fits when offset plus size stays within the full size: 2 + 3 = 5 columns fit in 5, 3 + 3
// = 6 do not. The last row has 8193 * 8192 = 67117056 pixels, 8192 more than 2^26.
const DepthCase kDepthCases[] = {
    {"whole map", 4, 3, 0, 0, 4, 3, 0, 1, true, 4, 3},
    {"full size 0 stands for the data's size", 4, 3, 0, 0, 0, 0, 0, 1, true, 4, 3},
    {"crop in the middle", 2, 2, 1, 1, 5, 4, 0, 7, true, 5, 4},
    {"crop in the far corner", 3, 1, 2, 3, 5, 4, 0, 7, true, 5, 4},
    {"more data than the crop", 2, 2, 0, 0, 3, 3, 6, 1, true, 3, 3},
    {"crop past the right edge", 3, 2, 3, 0, 5, 4, 0, 1, false, 0, 0},
    {"crop past the bottom edge", 2, 3, 0, 2, 5, 4, 0, 1, false, 0, 0},
    {"one sample short", 4, 3, 0, 0, 4, 3, -2, 1, false, 0, 0},
    {"no width", 0, 3, 0, 0, 4, 3, 0, 1, false, 0, 0},
    {"no height", 4, 0, 0, 0, 4, 3, 0, 1, false, 0, 0},
    {"no frame delivered yet", 4, 3, 0, 0, 4, 3, 0, 0, false, 0, 0},
    {"full map beyond 2^26 pixels", 4, 3, 0, 0, 8193, 8192, 0, 1, false, 0, 0},
};

TEST(FrameConversion, DepthCropsArePlacedInTheFullMapAndFramesThatDoNotFitAreSkipped) {
  std::vector<uint32_t> lut;
  // Expected colours come from the library's own table, so the test checks where pixels land and
  // not how the colours are chosen.
  ofxOpenNI::depthLookupTable(kMaxDepth, lut);
  for (const DepthCase& c : kDepthCases) {
    for (const bool raw : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (raw ? ", raw" : ""));
      const std::size_t count = static_cast<std::size_t>(c.width) * c.height;
      // Eight spare samples back the row that claims 6 extra bytes, and keep the data pointer
      // non-null when width or height is 0, so the size alone has to cause the skip.
      std::vector<uint16_t> data = samples(count + 8);
      ofMapFrame frame;
      frame.width = c.width;
      frame.height = c.height;
      frame.offsetX = c.offsetX;
      frame.offsetY = c.offsetY;
      frame.fullWidth = c.fullWidth;
      frame.fullHeight = c.fullHeight;
      // The sum is signed so that a negative delta subtracts: 4 * 3 samples are 24 bytes, and a
      // delta of -2 gives 22.
      frame.dataBytes = static_cast<uint64_t>(static_cast<int64_t>(count * 2) + c.dataBytesDelta);
      frame.frameId = c.frameId;
      frame.data = data.data();
      ofDepthColours colours;
      // Buffers left from an earlier frame of the full size: a crop must clear what it does not cover,
      // a skipped frame must leave them as they are.
      ofFrameSet set;
      // The larger of the two stands in for a full size of 0, where the data's own size counts.
      const int fullW = static_cast<int>(std::max(c.fullWidth, c.width));
      const int fullH = static_cast<int>(std::max(c.fullHeight, c.height));
      // Keeps the row beyond 2^26 pixels from allocating hundreds of megabytes here; the other
      // maps have at most 20 pixels.
      const bool reusable = static_cast<uint64_t>(fullW) * fullH <= 64;
      if (reusable) {
        set.depth.allocate(fullW, fullH, 4);
        set.depthRaw.allocate(fullW, fullH, 1);
        std::memset(set.depth.getPixels(), kStale, set.depth.valueCount());
        // valueCount counts values, not bytes, hence the factor 2 for 16-bit samples.
        std::memset(set.depthRaw.getPixels(), kStale, set.depthRaw.valueCount() * 2);
      }
      ofConvertDepthFrame(frame, kMaxDepth, colours, raw, set);

      EXPECT_EQ(set.hasDepth, c.converted);
      EXPECT_EQ(set.hasDepthRaw, c.converted && raw);
      EXPECT_EQ(set.width, c.outWidth);
      EXPECT_EQ(set.height, c.outHeight);
      // A skipped frame must leave every stale value in place; the ASSERT ends the test at the
      // first one that changed.
      if (!c.converted) {
        for (std::size_t i = 0; i < set.depth.valueCount(); ++i) ASSERT_EQ(set.depth.getPixels()[i], kStale);
        for (std::size_t i = 0; i < set.depthRaw.valueCount(); ++i) ASSERT_EQ(set.depthRaw.getPixels()[i], kStaleRaw);
        continue;
      }
      ASSERT_EQ(set.depth.getWidth(), static_cast<int>(c.outWidth));
      ASSERT_EQ(set.depth.getHeight(), static_cast<int>(c.outHeight));
      ASSERT_EQ(set.depth.channelCount(), 4);
      EXPECT_EQ(colours.maxDepthMm, kMaxDepth);
      for (uint32_t y = 0; y < c.outHeight; ++y) {
        for (uint32_t x = 0; x < c.outWidth; ++x) {
          const bool inside = x >= c.offsetX && x < c.offsetX + c.width && y >= c.offsetY && y < c.offsetY + c.height;
          // For the 2 x 2 crop at (1,1) in a 5 x 4 map, pixel (2,1) takes data[0 * 2 + 1], which
          // is 137. Outside the crop the raw value is 0.
          const uint16_t sample = inside ? data[(y - c.offsetY) * c.width + (x - c.offsetX)] : 0;
          uint8_t want[4] = {0, 0, 0, 0};
          // Copies the table entry as it lies in memory, so the bytes are compared in buffer
          // order. Pixels outside the crop keep four zero bytes and are therefore transparent.
          if (inside) std::memcpy(want, &lut[sample], 4);
          const uint8_t* got = set.depth.getPixels() + (static_cast<std::size_t>(y) * c.outWidth + x) * 4;
          for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], want[k]) << "pixel " << x << "," << y << " byte " << k;
          if (raw) {
            EXPECT_EQ(set.depthRaw.getPixels()[static_cast<std::size_t>(y) * c.outWidth + x], sample)
                << "raw pixel " << x << "," << y;
          }
        }
      }
    }
  }
}

// Raw depth alone (the sensor's way when raw depth is on): the coloured buffer is left as it was,
// and colouring the raw depth later gives what the coloured conversion of the frame gives.
TEST(FrameConversion, RawDepthAloneIsColouredLaterAsTheFrameWouldHaveBeen) {
  for (const DepthCase& c : kDepthCases) {
    SCOPED_TRACE(c.name);
    const std::size_t count = static_cast<std::size_t>(c.width) * c.height;
    std::vector<uint16_t> data = samples(count + 8);
    ofMapFrame frame;
    frame.width = c.width;
    frame.height = c.height;
    frame.offsetX = c.offsetX;
    frame.offsetY = c.offsetY;
    frame.fullWidth = c.fullWidth;
    frame.fullHeight = c.fullHeight;
    frame.dataBytes = static_cast<uint64_t>(static_cast<int64_t>(count * 2) + c.dataBytesDelta);
    frame.frameId = c.frameId;
    frame.data = data.data();
    // A second, empty colour state makes the later colouring build its own table instead of
    // borrowing the one the frame conversions filled.
    ofDepthColours colours, later;
    ofFrameSet rawOnly, both;
    // No case has a 2 x 2 full map, so a reallocation by the raw-only conversion would show in the
    // width checked below.
    rawOnly.depth.allocate(2, 2, 4);
    std::memset(rawOnly.depth.getPixels(), kStale, rawOnly.depth.valueCount());
    ofConvertDepthFrame(frame, kMaxDepth, colours, true, rawOnly, false);
    ofConvertDepthFrame(frame, kMaxDepth, colours, true, both, true);

    // hasDepth is set even when only raw depth was written; hasDepthColours tells whether the
    // coloured buffer belongs to this frame.
    EXPECT_EQ(rawOnly.hasDepth, c.converted);
    EXPECT_EQ(rawOnly.hasDepthRaw, c.converted);
    EXPECT_FALSE(rawOnly.hasDepthColours);
    EXPECT_EQ(both.hasDepthColours, c.converted);
    EXPECT_EQ(rawOnly.width, both.width);
    EXPECT_EQ(rawOnly.height, both.height);
    ASSERT_EQ(rawOnly.depth.getWidth(), 2);
    for (std::size_t i = 0; i < rawOnly.depth.valueCount(); ++i) ASSERT_EQ(rawOnly.depth.getPixels()[i], kStale);
    if (!c.converted) continue;

    ofPixels coloured;
    ofColourDepthPixels(rawOnly.depthRaw, kMaxDepth, later, coloured);
    ASSERT_EQ(coloured.getWidth(), both.depth.getWidth());
    ASSERT_EQ(coloured.getHeight(), both.depth.getHeight());
    ASSERT_EQ(coloured.channelCount(), 4);
    // Equality over the whole map also means that a raw 0, as left around a crop, is coloured just
    // like the uncovered pixels of the direct conversion.
    EXPECT_EQ(std::memcmp(coloured.getPixels(), both.depth.getPixels(), both.depth.valueCount()), 0);
  }
  // No raw depth yet: nothing to colour, the buffer stays.
  ofPixels16 none;
  ofPixels kept;
  kept.allocate(3, 1, 4);
  std::memset(kept.getPixels(), kStale, kept.valueCount());
  ofDepthColours colours;
  ofColourDepthPixels(none, kMaxDepth, colours, kept);
  ASSERT_EQ(kept.getWidth(), 3);
  for (std::size_t i = 0; i < kept.valueCount(); ++i) EXPECT_EQ(kept.getPixels()[i], kStale);
}

TEST(FrameConversion, DepthTableIsMadeAgainOnlyWhenTheMaxDepthChanges) {
  std::vector<uint16_t> data = samples(4);
  ofMapFrame frame;
  frame.width = frame.height = 2;
  // 2 * 2 samples of two bytes each.
  frame.dataBytes = 8;
  frame.frameId = 1;
  frame.data = data.data();
  ofDepthColours colours;
  ofFrameSet set;
  ofConvertDepthFrame(frame, kMaxDepth, colours, false, set);
  // Taken once the first conversion has made the table; the same address after the second shows
  // that the vector was not replaced.
  const uint32_t* first = colours.lut.data();
  ofConvertDepthFrame(frame, kMaxDepth, colours, false, set);
  EXPECT_EQ(colours.lut.data(), first);
  // The same colour state with another maximum must end up equal to a table made from scratch for
  // 1000, with no entries left from 4000.
  ofConvertDepthFrame(frame, 1000, colours, false, set);
  std::vector<uint32_t> want;
  ofxOpenNI::depthLookupTable(1000, want);
  EXPECT_EQ(colours.maxDepthMm, 1000);
  EXPECT_EQ(colours.lut, want);
}

struct PictureCase {
  const char* name;
  bool infra;
  uint32_t width, height;
  int64_t dataBytesDelta;
  uint32_t frameId;
  bool depthBefore;  // the set already holds depth: it keeps the frame size
  bool converted;
};

// A full 3 x 2 picture is 18 bytes in colour and 12 in infrared, so the short rows offer 17 and
// 11.
const PictureCase kPictureCases[] = {
    {"colour", false, 3, 2, 0, 1, false, true},
    {"colour beside depth", false, 3, 2, 0, 1, true, true},
    {"colour one byte short", false, 3, 2, -1, 1, false, false},
    {"colour without width", false, 0, 2, 0, 1, false, false},
    {"colour not delivered yet", false, 3, 2, 0, 0, false, false},
    {"infrared", true, 3, 2, 0, 1, false, true},
    {"infrared beside depth", true, 3, 2, 0, 1, true, true},
    {"infrared one byte short", true, 3, 2, -1, 1, false, false},
    {"infrared without height", true, 3, 0, 0, 1, false, false},
    {"infrared not delivered yet", true, 3, 2, 0, 0, false, false},
};

TEST(FrameConversion, PicturesAreCopiedOrGreyedAndFramesThatDoNotFitAreSkipped) {
  for (const PictureCase& c : kPictureCases) {
    SCOPED_TRACE(c.name);
    const std::size_t count = static_cast<std::size_t>(c.width) * c.height;
    const std::size_t bytesPerPixel = c.infra ? 2 : 3;
    // The spare bytes keep the pointer non-null for the rows without width or height.
    std::vector<uint8_t> rgb(count * 3 + 8);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 11 + 5);
    std::vector<uint16_t> ir = samples(count + 4);
    ofMapFrame frame;
    frame.width = c.width;
    frame.height = c.height;
    frame.fullWidth = c.width;
    frame.fullHeight = c.height;
    frame.dataBytes = static_cast<uint64_t>(static_cast<int64_t>(count * bytesPerPixel) + c.dataBytesDelta);
    frame.frameId = c.frameId;
    // The cast gives both branches a common type; the two element pointers have none by
    // themselves.
    frame.data = c.infra ? static_cast<const void*>(ir.data()) : rgb.data();
    ofFrameSet set;
    if (c.depthBefore) {
      set.hasDepth = true;
      // 40 x 30 differs from the picture's 3 x 2, so a converter that overwrote the frame size
      // would be caught.
      set.width = 40;
      set.height = 30;
    }
    if (c.infra) {
      ofConvertInfraFrame(frame, set);
    } else {
      ofConvertColourFrame(frame, set);
    }

    EXPECT_EQ(set.hasImage, c.converted);
    // Depth decides the frame size when present. Otherwise a converted picture sets it, and a
    // skipped one leaves the 0 of a fresh set.
    const uint32_t wantWidth = c.depthBefore ? 40 : c.converted ? c.width : 0;
    const uint32_t wantHeight = c.depthBefore ? 30 : c.converted ? c.height : 0;
    EXPECT_EQ(set.width, wantWidth);
    EXPECT_EQ(set.height, wantHeight);
    if (!c.converted) {
      // The set starts without an image, so a skipped frame must not even allocate one.
      EXPECT_FALSE(set.image.isAllocated());
      continue;
    }
    ASSERT_EQ(set.image.getWidth(), static_cast<int>(c.width));
    ASSERT_EQ(set.image.getHeight(), static_cast<int>(c.height));
    ASSERT_EQ(set.image.channelCount(), c.infra ? 1 : 3);
    for (std::size_t i = 0; i < set.image.valueCount(); ++i) {
      // Infrared drops its two lowest bits to fit a byte: 100 becomes 25 and 137 becomes 34.
      // Colour bytes are copied unchanged.
      const uint8_t want = c.infra ? static_cast<uint8_t>(ir[i] >> 2) : rgb[i];
      EXPECT_EQ(set.image.getPixels()[i], want) << "value " << i;
    }
  }
}

}  // namespace
