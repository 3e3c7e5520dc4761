// The tests that damage one frame of an OpenNI 1 recording: walking its records, and a check ahead
// of playback from its first megabyte on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ofxOpenNIRecording.h"

namespace sensortest {

using Bytes = std::vector<uint8_t>;

inline uint32_t u32At(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(b[at + 3]) << 24;
}

// Where the frame-th frame record (1 the first) of the depth or the colour stream starts, and where
// its payload does (colour frames are JPEG pictures); all zero when there is none.
struct FrameRecord {
  size_t offset = 0, payload = 0, payloadSize = 0;
};
inline FrameRecord frameRecord(const Bytes& b, bool colour, int frame) {
  std::vector<int> seen(64, 0);
  for (size_t at = 24; at + 28 <= b.size();) {
    const uint32_t type = u32At(b, at + 4), node = u32At(b, at + 8), fields = u32At(b, at + 12),
                   payload = u32At(b, at + 16);
    if (fields < 28) break;
    const size_t data = at + fields;
    const bool jpeg = payload > 2 && b[data] == 0xFF && b[data + 1] == 0xD8;
    if (type == 10 && node < seen.size() && jpeg == colour && ++seen[node] == frame) return {at, data, payload};
    at += static_cast<size_t>(fields) + payload;
  }
  return {};
}

// Makes a recording checked ahead past its first megabyte, as one past 64 MB is.
struct CheckedAheadPastAMegabyte {
  const uint64_t was = ofRecordingWholeCheckBytes();
  CheckedAheadPastAMegabyte() { ofSetRecordingWholeCheckBytes(1u << 20); }
  ~CheckedAheadPastAMegabyte() { ofSetRecordingWholeCheckBytes(was); }
};

}  // namespace sensortest
