// Scene checks for the sensor tests.
#include "SceneChecks.h"

#include <chrono>
#include <sstream>
#include <thread>

namespace sensortest {

namespace sc = ofSyntheticScene;

namespace {

// The colour and infrared stamps' first column.
constexpr int kPictureStampLeft = 0;

// All three must match before a caller reads pixels, because the callers index with the scene's
// width and their own channel count. A smaller buffer would be read past its end.
bool sized(const ofPixels& p, int channels) {
  return p.getWidth() == sc::kWidth && p.getHeight() == sc::kHeight && p.channelCount() == channels;
}

std::string where(int x, int y, long got, long want) {
  // The numbers are long so that one text serves 16-bit depths, single bytes and the packed
  // colours of diffColor.
  std::ostringstream s;
  s << "pixel (" << x << ", " << y << "): got " << got << ", want " << want;
  return s.str();
}

// The row after y when comparing every step-th row; the last row is always compared.
int nextRow(int y, int step) {
  // A step of 1 or less visits each row, and from the last row the result is kHeight, which ends
  // the caller's loop. With 480 rows and a step of 100 the rows are 0, 100, 200, 300, 400, then
  // 479 instead of 500, then 480 and out.
  if (step <= 1 || y == sc::kHeight - 1) return y + 1;
  return y + step < sc::kHeight ? y + step : sc::kHeight - 1;
}

}  // namespace

// Top and bottom row: a buffer filled partly from one frame and partly from the next carries two
// different stamps, and comparing both ends shows it.
constexpr int kStampRows[] = {0, sc::kHeight - 1};

int frameOfRaw(const ofPixels16& raw) {
  if (raw.getWidth() != sc::kWidth || raw.getHeight() != sc::kHeight) return -1;
  int frame = -1;
  for (int y : kStampRows) {
    const uint16_t* row = raw.getPixels() + y * sc::kWidth;
    // The digits are read through a callback, so the scene's decoder needs no knowledge of the
    // buffer; a negative result counts as no valid stamp.
    const int f = sc::frameOfDepthStamp(y, [row](int x) { return row[x]; });
    // Both columns of each pair hold the same digit.
    for (int x = sc::kWidth - sc::kStampColumns; x < sc::kWidth; x += 2) {
      // Reading x + 1 stays inside the row because the columns are walked in pairs, which needs
      // kStampColumns to be even.
      if (row[x] != row[x + 1]) return -1;
    }
    // On the first stamp row frame is still -1, so only the second row is held against an earlier
    // result.
    if (f < 0 || (frame >= 0 && f != frame)) return -1;
    frame = f;
  }
  return frame;
}

int frameOfColor(const ofPixels& image) {
  if (!sized(image, 3)) return -1;
  // The first stamp pixel is the reference for both rows, so a bottom row from another frame fails
  // against the top one.
  const uint8_t* first = image.getPixels() + kPictureStampLeft * 3;
  for (int y : kStampRows) {
    const uint8_t* p = image.getPixels() + (y * sc::kWidth + kPictureStampLeft) * 3;
    for (int i = 0; i < sc::kStampColumns; ++i) {
      // The third byte has to be 77 in each stamp pixel. Without that test an all-black buffer
      // would pass as frame 0.
      if (p[i * 3] != first[0] || p[i * 3 + 1] != first[1] || p[i * 3 + 2] != 77) return -1;
    }
  }
  // Red is the low byte and green the high one: red 44 and green 1 give 44 + 256 = 300.
  return first[0] + 256 * first[1];
}

// Candidates are tried from 1 upwards and the lowest match wins, so frames whose first rows reduce
// to the same bytes can't be told apart.
int frameOfInfra(const ofPixels& image, int frames) {
  if (!sized(image, 1)) return -1;
  for (int f = 1; f <= frames; ++f) {
    bool all = true;
    for (int x = 0; x < sc::kWidth && all; ++x) {
      // The shift drops the two low bits and the cast keeps the next eight: 516 and 519 both
      // become 129.
      all = image.getPixels()[x] == static_cast<uint8_t>(sc::infraAt(f, x, 0) >> 2);
    }
    if (all) return f;
  }
  return -1;
}

std::string diffRaw(const ofPixels16& raw, int frame, int rowStep) {
  if (raw.getWidth() != sc::kWidth || raw.getHeight() != sc::kHeight || raw.channelCount() != 1) {
    return "raw depth buffer is not 640 x 480 x 1";
  }
  for (int y = 0; y < sc::kHeight; y = nextRow(y, rowStep)) {
    for (int x = 0; x < sc::kWidth; ++x) {
      const int got = raw.getPixels()[y * sc::kWidth + x], want = sc::depthAt(frame, x, y);
      if (got != want) return where(x, y, got, want);
    }
  }
  return "";
}

std::string diffColoredDepth(const ofPixels& depth, int frame, int maxDepth, int rowStep) {
  if (!sized(depth, 4)) return "coloured depth buffer is not 640 x 480 x 4";
  const auto& palette = ofxOpenNI::depthPalette();
  for (int y = 0; y < sc::kHeight; y = nextRow(y, rowStep)) {
    for (int x = 0; x < sc::kWidth; ++x) {
      const uint16_t d = sc::depthAt(frame, x, y);
      // The index comes from the scene's depth, not from the buffer. The table is the sensor's
      // own, so the check covers which entry was written, not the colours in the table.
      const uint8_t* want = palette[ofxOpenNI::paletteIndex(d, maxDepth)];
      const uint8_t* got = depth.getPixels() + (y * sc::kWidth + x) * 4;
      for (int c = 0; c < 3; ++c) {
        if (got[c] != want[c]) return where(x, y, got[c], want[c]) + " channel " + std::to_string(c);
      }
      // A pixel without a reading must be fully transparent, any other fully opaque.
      if (got[3] != (d == 0 ? 0 : 255)) return where(x, y, got[3], d == 0 ? 0 : 255) + " alpha";
    }
  }
  return "";
}

std::string diffColor(const ofPixels& image, int frame, int rowStep) {
  if (!sized(image, 3)) return "colour buffer is not 640 x 480 x 3";
  for (int y = 0; y < sc::kHeight; y = nextRow(y, rowStep)) {
    for (int x = 0; x < sc::kWidth; ++x) {
      const sc::Rgb want = sc::colorAt(frame, x, y);
      const uint8_t* got = image.getPixels() + (y * sc::kWidth + x) * 3;
      if (got[0] != want.r || got[1] != want.g || got[2] != want.b) {
        // The three channels are packed into one number for the message: red 1, green 2, blue 3
        // prints as 65536 + 512 + 3 = 66051.
        return where(x, y, got[0] << 16 | got[1] << 8 | got[2], want.r << 16 | want.g << 8 | want.b);
      }
    }
  }
  return "";
}

std::string diffInfra(const ofPixels& image, int frame, int rowStep) {
  if (!sized(image, 1)) return "infrared buffer is not 640 x 480 x 1";
  for (int y = 0; y < sc::kHeight; y = nextRow(y, rowStep)) {
    for (int x = 0; x < sc::kWidth; ++x) {
      const int got = image.getPixels()[y * sc::kWidth + x];
      // The same reduction to one byte as in frameOfInfra; the two have to change together.
      const int want = static_cast<uint8_t>(sc::infraAt(frame, x, y) >> 2);
      if (got != want) return where(x, y, got, want);
    }
  }
  return "";
}

std::vector<std::string> consoleLines(const std::string& captured) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < captured.size()) {
    size_t end = captured.find('\n', start);
    // Text after the last break still counts as a line. Blank lines are kept, but a closing break
    // adds none: "a\n\nb\n" gives "a", "" and "b".
    if (end == std::string::npos) end = captured.size();
    out.push_back(captured.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool updateUntilFrame(ofxOpenNI& sensor, int tries) {
  // Taken before the first update, so a frame that arrives during that very call already counts as
  // new.
  const uint64_t before = sensor.getFrameCount();
  if (!sensor.isThreadRunning()) {
    for (int i = 0; i < tries; ++i) {
      sensor.update();
      if (sensor.getFrameCount() > before) return true;
    }
    return false;
  }
  // A threaded sensor converts on its worker: poll as an application frame would, for as long as a
  // slow (sanitised, loaded) machine may need.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    sensor.update();
    if (sensor.getFrameCount() > before) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}
}  // namespace sensortest
