/*
 * Makes test recordings whose pixels can be worked out from frame number and position alone, so a
 * played-back buffer can be checked without a reference file. write() creates one mock node per
 * stream, links and readies them, attaches a recorder, then for each frame fills the nodes with
 * setFrame() and records once. A Session owns the handles, and its destructor finishes the file.
 * The frameOf functions invert the patterns at the first pixel to tell which frame a buffer holds,
 * and parseStream() builds a stream description from text.
 */
#include "MockRecording.h"

#include <XnCodecIDs.h>
#include <XnOpenNI.h>
#include <XnPropNames.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mockrec {

// The largest value in frame f is at (639, 479): 500 + 1278 + 1437 + f = 3215 + f, so short
// recordings stay well under kMaxDepth.
uint16_t depthAt(int frame, int x, int y) { return static_cast<uint16_t>(500 + 2 * x + 3 * y + frame); }

// Red and green repeat every 256 pixels, so blue carries the 256-pixel block in its low four bits
// (0 to 6) and the frame in the high four. Pixel (600, 300) of frame 3 is red 88, green 44, blue 2
// + 4 + 48 = 54. The cast drops higher bits, so blue repeats every 16 frames.
Rgb colorAt(int frame, int x, int y) {
  return {static_cast<uint8_t>(x & 255), static_cast<uint8_t>(y & 255),
          static_cast<uint8_t>((x >> 8) + 4 * (y >> 8) + 16 * frame)};
}

// The mask keeps samples between 0 and 1020, and the pattern repeats every 256 frames.
uint16_t infraAt(int frame, int x, int y) { return static_cast<uint16_t>(4 * ((x + 2 * y + frame) & 255)); }

namespace {

// Puts the failed step in front of OpenNI's status text. On success *error is left untouched, and
// a null error is allowed.
bool ok(XnStatus status, const std::string& step, std::string* error) {
  if (status == XN_STATUS_OK) return true;
  if (error) *error = step + ": " + xnGetStatusString(status);
  return false;
}

// Runs its destructor on each way out of write(), early failures included. The recorder goes
// first, while the nodes it records and the context still exist.
struct Session {
  XnContext* context = nullptr;
  XnNodeHandle recorder = nullptr;
  std::vector<XnNodeHandle> nodes;
  ~Session() {
    if (recorder) xnProductionNodeRelease(recorder);  // finalises the file
    for (XnNodeHandle n : nodes) xnProductionNodeRelease(n);
    if (context) xnContextRelease(context);
  }
};

// Depth and infrared samples are 16 bits wide; an image format other than RGB24 or YUV422 counts
// as one byte.
int bytesPerPixel(const Stream& s) {
  if (s.type == XN_NODE_TYPE_IMAGE) {
    return s.format == XN_PIXEL_FORMAT_RGB24 ? 3 : s.format == XN_PIXEL_FORMAT_YUV422 ? 2 : 1;
  }
  return 2;
}

// Creates and configures one node. When a later step is refused, *node is already set, and the
// caller has to release it. The index in the name keeps two streams of one type apart: a depth
// stream at index 0 is "Depth1", an image at index 1 "Image2".
bool makeNode(XnContext* context, const Stream& s, int index, XnNodeHandle* node, std::string* error) {
  const char* kind = s.type == XN_NODE_TYPE_DEPTH ? "Depth" : s.type == XN_NODE_TYPE_IMAGE ? "Image" : "IR";
  const std::string name = kind + std::to_string(index + 1);
  if (!ok(xnCreateMockNode(context, s.type, name.c_str(), node), name + ": create", error)) return false;
  XnMapOutputMode mode;
  mode.nXRes = kWidth;
  mode.nYRes = kHeight;
  // Must agree with the 1/30 s spacing of the timestamps in setFrame().
  mode.nFPS = 30;
  if (!ok(xnSetIntProperty(*node, XN_PROP_SUPPORTED_MAP_OUTPUT_MODES_COUNT, 1), name + ": modes", error) ||
      !ok(xnSetGeneralProperty(*node, XN_PROP_SUPPORTED_MAP_OUTPUT_MODES, sizeof(mode), &mode), name + ": modes",
          error) ||
      !ok(xnSetMapOutputMode(*node, &mode), name + ": output mode", error) ||
      !ok(xnSetIntProperty(*node, XN_PROP_BYTES_PER_PIXEL, static_cast<XnUInt64>(bytesPerPixel(s))),
          name + ": bytes per pixel", error)) {
    return false;
  }
  if (s.type == XN_NODE_TYPE_DEPTH) {
    XnFieldOfView fov;
    fov.fHFOV = 1.0;
    fov.fVFOV = 0.78;
    if (!ok(xnSetGeneralProperty(*node, XN_PROP_FIELD_OF_VIEW, sizeof(fov), &fov), name + ": field of view", error) ||
        !ok(xnSetIntProperty(*node, XN_PROP_DEVICE_MAX_DEPTH, kMaxDepth), name + ": max depth", error)) {
      return false;
    }
  }
  if (s.type == XN_NODE_TYPE_IMAGE) {
    XnSupportedPixelFormats formats;
    // Zeroing first leaves the stream's own format as the only one the node reports as supported.
    std::memset(&formats, 0, sizeof(formats));
    formats.m_bRGB24 = s.format == XN_PIXEL_FORMAT_RGB24;
    formats.m_bGrayscale8Bit = s.format == XN_PIXEL_FORMAT_GRAYSCALE_8_BIT;
    formats.m_bYUV422 = s.format == XN_PIXEL_FORMAT_YUV422;
    if (!ok(xnSetGeneralProperty(*node, XN_PROP_SUPPORTED_PIXEL_FORMATS, sizeof(formats), &formats),
            name + ": pixel formats", error) ||
        !ok(xnSetIntProperty(*node, XN_PROP_PIXEL_FORMAT, s.format), name + ": pixel format", error)) {
      return false;
    }
  }
  if (s.cropWidth > 0) {
    XnCropping crop;
    crop.bEnabled = TRUE;
    crop.nXOffset = static_cast<XnUInt16>(s.cropX);
    crop.nYOffset = static_cast<XnUInt16>(s.cropY);
    crop.nXSize = static_cast<XnUInt16>(s.cropWidth);
    crop.nYSize = static_cast<XnUInt16>(s.cropHeight);
    if (!ok(xnSetIntProperty(*node, XN_CAPABILITY_CROPPING, 1), name + ": cropping capability", error) ||
        !ok(xnSetGeneralProperty(*node, XN_PROP_CROPPING, sizeof(crop), &crop), name + ": cropping", error)) {
      return false;
    }
  }
  return true;
}

// Frame sync between two mock nodes is recorded as the capability and the name of the other node.
bool syncNodes(XnNodeHandle node, XnNodeHandle other, std::string* error) {
  return ok(xnSetIntProperty(node, XN_CAPABILITY_FRAME_SYNC, 1), "frame sync capability", error) &&
         ok(xnSetStringProperty(node, "xnFrameSyncedWith", xnGetNodeName(other)), "frame synced with", error);
}

// Pixel values are taken at full-frame coordinates while the buffer holds only the window, its
// rows packed without gaps. A depth window at (100, 50) therefore starts with depthAt(frame, 100,
// 50).
bool setFrame(XnNodeHandle node, const Stream& s, int frame, std::string* error) {
  const bool cropped = s.cropWidth > 0;
  const int x0 = cropped ? s.cropX : 0, y0 = cropped ? s.cropY : 0;
  const int w = cropped ? s.cropWidth : kWidth, h = cropped ? s.cropHeight : kHeight;
  const XnUInt32 id = static_cast<XnUInt32>(frame);
  // Multiplying before dividing keeps the rounding from adding up: frame 1 is at 33333 us, frame 3
  // at exactly 100000 us.
  const XnUInt64 timestamp = static_cast<XnUInt64>(frame) * 1000000u / 30 + s.stampOffsetUs;
  const std::string step = "frame " + std::to_string(frame);
  if (s.type == XN_NODE_TYPE_IMAGE) {
    const int bpp = bytesPerPixel(s);
    std::vector<XnUInt8> bytes(static_cast<size_t>(w) * h * bpp);
    for (int y = 0, i = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x, i += bpp) {
        const Rgb c = colorAt(frame, x0 + x, y0 + y);
        bytes[i] = c.r;
        // The red just stored at i is overwritten by U or V and moves to i + 1 as Y. Parity counts
        // from the window's left edge, so a row starts with U even when cropX is odd.
        if (bpp == 2) {
          // UYVY: a pixel pair shares its U (even pixel) and V (odd pixel); Y is each one's own.
          bytes[i] = (x % 2 == 0) ? c.g : c.b;
          bytes[i + 1] = c.r;
        } else if (bpp == 3) {
          bytes[i + 1] = c.g;
          bytes[i + 2] = c.b;
        }
      }
    }
    return ok(xnMockImageSetData(node, id, timestamp, static_cast<XnUInt32>(bytes.size()), bytes.data()), step, error);
  }
  std::vector<uint16_t> samples(static_cast<size_t>(w) * h);
  for (int y = 0, i = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x, ++i) {
      samples[i] = s.type == XN_NODE_TYPE_DEPTH ? depthAt(frame, x0 + x, y0 + y) : infraAt(frame, x0 + x, y0 + y);
    }
  }
  // The size is in bytes, not samples: a full frame is 640 x 480 x 2 = 614400.
  const XnUInt32 size = static_cast<XnUInt32>(samples.size() * sizeof(uint16_t));
  return ok(s.type == XN_NODE_TYPE_DEPTH ? xnMockDepthSetData(node, id, timestamp, size, samples.data())
                                         : xnMockIRSetData(node, id, timestamp, size, samples.data()),
            step, error);
}

}  // namespace

// s.nodes[i] belongs to streams[i] throughout, which the sync, add and frame steps rely on.
bool write(const std::string& path, const std::vector<Stream>& streams, int frames, std::string* error) {
  Session s;
  if (!ok(xnInit(&s.context), "context", error)) return false;
  for (size_t i = 0; i < streams.size(); ++i) {
    XnNodeHandle node = nullptr;
    if (!makeNode(s.context, streams[i], static_cast<int>(i), &node, error)) {
      // The node is not in s.nodes yet, so the Session would not release it.
      if (node) xnProductionNodeRelease(node);
      return false;
    }
    s.nodes.push_back(node);
  }
  // A separate pass, because a stream may name one that comes later in the list. The range check
  // comes before the index is used, and has no OpenNI status, so its message is written here.
  for (size_t i = 0; i < streams.size(); ++i) {
    const int other = streams[i].syncWith;
    if (other >= 0 && (other >= static_cast<int>(streams.size()) || !syncNodes(s.nodes[i], s.nodes[other], error))) {
      if (error && other >= static_cast<int>(streams.size())) *error = "frame sync with a stream that is not there";
      return false;
    }
  }
  // Comes after all properties, frame sync included, have been set.
  for (XnNodeHandle node : s.nodes) {
    if (!ok(xnSetIntProperty(node, XN_PROP_STATE_READY, 1), std::string(xnGetNodeName(node)) + ": ready", error)) {
      return false;
    }
  }
  if (!ok(xnCreateRecorder(s.context, nullptr, &s.recorder), "recorder", error) ||
      !ok(xnSetRecorderDestination(s.recorder, XN_RECORD_MEDIUM_FILE, path.c_str()), "destination " + path, error)) {
    return false;
  }
  auto add = [&](size_t i) {
    const XnCodecID codec = streams[i].jpeg ? XN_CODEC_JPEG : XN_CODEC_UNCOMPRESSED;
    return ok(xnAddNodeToRecording(s.recorder, s.nodes[i], codec), "add node", error);
  };
  for (size_t i = 0; i < streams.size(); ++i) {
    if (!streams[i].joinLate && !add(i)) return false;
  }
  for (int f = 1; f <= frames; ++f) {
    for (size_t i = 0; i < streams.size(); ++i) {
      // With 6 frames, first 3 and last 0, the stream has frames 3 to 6.
      const int last = streams[i].last > 0 ? streams[i].last : frames;
      if (f < streams[i].first || f > last) continue;
      // A late node is added just before its first frame is set; if first lies beyond the
      // recording's end, it never joins.
      if (streams[i].joinLate && f == streams[i].first && !add(i)) return false;
      if (!setFrame(s.nodes[i], streams[i], f, error)) return false;
    }
    if (!ok(xnRecord(s.recorder), "record", error)) return false;
  }
  // The Session is destroyed on return, so the recorder is released before the caller opens the
  // file.
  return true;
}

// Needs a buffer starting at full-frame pixel (0, 0), where depth is 500 + frame: a sample of 507
// is frame 7.
int frameOfDepth(const uint16_t* raw) { return raw == nullptr ? -1 : raw[0] - depthAt(0, 0, 0); }

// Blue at the first pixel is 16 frame (mod 256); JPEG moves it by a few levels at most.
int frameOfColor(const uint8_t* rgb) { return rgb == nullptr ? -1 : ((rgb[2] + 8) / 16) % 16; }

// Grey is sample / 4, which at pixel (0, 0) is the frame modulo 256: frame 300 reads as 44.
int frameOfInfraGrey(const uint8_t* grey) { return grey == nullptr ? -1 : grey[0]; }

// Cuts the suffixes off from the right, so "ir@10,20,64x48:2-5+0.5" loses "+0.5", then ":2-5", and
// leaves the kind and window. *out is written only on success. The jpeg, joinLate and syncWith
// fields have no text form and keep their defaults.
bool parseStream(const std::string& text, Stream* out) {
  Stream s;
  std::string head = text;
  const size_t plus = head.find('+');
  if (plus != std::string::npos) {
    char* end = nullptr;
    const double seconds = std::strtod(head.c_str() + plus + 1, &end);
    // Refuses a missing number, trailing text and negatives; the negated comparison also catches
    // NaN.
    if (end == head.c_str() + plus + 1 || *end != '\0' || !(seconds >= 0)) return false;
    s.stampOffsetUs = static_cast<uint64_t>(seconds * 1e6);
    head.resize(plus);
  }
  const size_t colon = head.find(':');
  if (colon != std::string::npos) {
    char tail = 0;
    // The extra %c catches text after a range: "3-5x" converts three items and is refused. "3"
    // converts one, leaving last at 0, the recording's end.
    const int n = std::sscanf(head.c_str() + colon + 1, "%d-%d%c", &s.first, &s.last, &tail);
    if (n < 1 || n > 2 || s.first < 1 || (n == 2 && s.last < s.first)) return false;
    head.resize(colon);
  }
  const size_t at = head.find('@');
  const std::string kind = head.substr(0, at);
  if (kind == "depth") {
    s.type = XN_NODE_TYPE_DEPTH;
  } else if (kind == "image") {
    s.type = XN_NODE_TYPE_IMAGE;
  } else if (kind == "image-gray") {
    s.type = XN_NODE_TYPE_IMAGE;
    s.format = XN_PIXEL_FORMAT_GRAYSCALE_8_BIT;
  } else if (kind == "image-yuv422") {
    s.type = XN_NODE_TYPE_IMAGE;
    s.format = XN_PIXEL_FORMAT_YUV422;
  } else if (kind == "ir") {
    s.type = XN_NODE_TYPE_IR;
  } else {
    return false;
  }
  if (at != std::string::npos) {
    char tail = 0;
    // Exactly four conversions are wanted; a fifth means text follows the height.
    if (std::sscanf(head.c_str() + at + 1, "%d,%d,%dx%d%c", &s.cropX, &s.cropY, &s.cropWidth, &s.cropHeight, &tail) !=
            4 ||
        s.cropX < 0 || s.cropY < 0 || s.cropWidth < 1 || s.cropHeight < 1) {
      return false;
    }
  }
  *out = s;
  return true;
}

}  // namespace mockrec
