// Recordings without a sensor: the maker (mock nodes of the synthetic scene + OpenNI's recorder).
#include "ofxOpenNIRecording.h"

#include <XnCodecIDs.h>
#include <XnOpenNI.h>
#include <XnPropNames.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "ofSyntheticScene.h"

namespace {

namespace scene = ofSyntheticScene;

// ---------------------------------------------------------------------------------------------
// Maker

// Every handle one making session holds; released in reverse order of creation, the recorder
// first (releasing it is what finalises the file).
struct MakerSession {
  XnContext* context = nullptr;
  XnNodeHandle depth = nullptr;
  XnNodeHandle image = nullptr;
  XnNodeHandle infra = nullptr;
  XnNodeHandle recorder = nullptr;

  MakerSession() = default;
  MakerSession(const MakerSession&) = delete;
  MakerSession& operator=(const MakerSession&) = delete;
  ~MakerSession() {
    releaseRecorder();
    for (XnNodeHandle* node : {&infra, &image, &depth}) {
      if (*node) xnProductionNodeRelease(*node);
      *node = nullptr;
    }
    if (context) xnContextRelease(context);
  }
  void releaseRecorder() {
    if (recorder) xnProductionNodeRelease(recorder);
    recorder = nullptr;
  }
};

// Fills *error with the step and OpenNI's message when status is a failure; true when it is not.
bool stepOk(XnStatus status, const std::string& step, std::string* error) {
  if (status == XN_STATUS_OK) return true;
  if (error) *error = step + ": " + xnGetStatusString(status);
  return false;
}

// Makes a mock map node of the type at 640 x 480, 30 fps, bytesPerPixel wide (not yet ready).
bool makeMapNode(XnContext* context, XnProductionNodeType type, const char* name, int bytesPerPixel, XnNodeHandle* node,
                 std::string* error) {
  const std::string who = std::string("mock node ") + name;
  if (!stepOk(xnCreateMockNode(context, type, name, node), who + ": create", error)) return false;
  XnMapOutputMode mode;
  mode.nXRes = scene::kWidth;
  mode.nYRes = scene::kHeight;
  mode.nFPS = scene::kFps;
  // The count must be set before the list it sizes.
  return stepOk(xnSetIntProperty(*node, XN_PROP_SUPPORTED_MAP_OUTPUT_MODES_COUNT, 1), who + ": modes count", error) &&
         stepOk(xnSetGeneralProperty(*node, XN_PROP_SUPPORTED_MAP_OUTPUT_MODES, sizeof(mode), &mode),
                who + ": supported modes", error) &&
         stepOk(xnSetMapOutputMode(*node, &mode), who + ": output mode", error) &&
         stepOk(xnSetIntProperty(*node, XN_PROP_BYTES_PER_PIXEL, static_cast<XnUInt64>(bytesPerPixel)),
                who + ": bytes per pixel", error) &&
         // Recorded like a sensor's nodes: with the mirror capability, unmirrored.
         stepOk(xnSetIntProperty(*node, XN_CAPABILITY_MIRROR, 1), who + ": mirror capability", error) &&
         stepOk(xnSetIntProperty(*node, XN_PROP_MIRROR, 0), who + ": mirror off", error);
}

// Creates and describes the mock nodes the options ask for; each is marked ready last (an unready
// mock node cannot be added to a recording).
bool makeNodes(MakerSession& s, const ofRecordingOptions& options, std::string* error) {
  if (!makeMapNode(s.context, XN_NODE_TYPE_DEPTH, "Depth1", 2, &s.depth, error)) return false;
  XnFieldOfView fov;
  fov.fHFOV = scene::kHorizontalFov;
  fov.fVFOV = scene::kVerticalFov;
  if (!stepOk(xnSetGeneralProperty(s.depth, XN_PROP_FIELD_OF_VIEW, sizeof(fov), &fov), "depth: field of view", error) ||
      !stepOk(xnSetIntProperty(s.depth, XN_PROP_DEVICE_MAX_DEPTH, scene::kMaxDepth), "depth: max depth", error) ||
      !stepOk(xnSetIntProperty(s.depth, XN_PROP_STATE_READY, 1), "depth: ready", error)) {
    return false;
  }
  if (options.image) {
    if (!makeMapNode(s.context, XN_NODE_TYPE_IMAGE, "Image1", 3, &s.image, error)) return false;
    XnSupportedPixelFormats formats;
    std::memset(&formats, 0, sizeof(formats));
    formats.m_bRGB24 = TRUE;
    if (!stepOk(xnSetGeneralProperty(s.image, XN_PROP_SUPPORTED_PIXEL_FORMATS, sizeof(formats), &formats),
                "image: supported pixel formats", error) ||
        !stepOk(xnSetIntProperty(s.image, XN_PROP_PIXEL_FORMAT, XN_PIXEL_FORMAT_RGB24), "image: pixel format", error) ||
        !stepOk(xnSetIntProperty(s.image, XN_PROP_STATE_READY, 1), "image: ready", error)) {
      return false;
    }
  }
  if (options.infra) {
    if (!makeMapNode(s.context, XN_NODE_TYPE_IR, "IR1", 2, &s.infra, error) ||
        !stepOk(xnSetIntProperty(s.infra, XN_PROP_STATE_READY, 1), "infrared: ready", error)) {
      return false;
    }
  }
  return true;
}

// Writes every frame: scene pixels into each mock node, then one record call.
bool recordFrames(MakerSession& s, const ofRecordingOptions& options, std::string* error) {
  const size_t pixels = static_cast<size_t>(scene::kWidth) * scene::kHeight;
  std::vector<XnDepthPixel> depth(pixels);
  std::vector<XnUInt8> rgb(options.image ? pixels * 3 : 0);
  std::vector<XnIRPixel> infra(options.infra ? pixels : 0);
  for (int frame = 1; frame <= options.frames; ++frame) {
    const XnUInt32 id = static_cast<XnUInt32>(frame);
    // Microseconds; must advance every frame or the recorder drops the frame.
    const XnUInt64 timestamp = static_cast<XnUInt64>(frame) * 1000000u / scene::kFps;
    size_t i = 0;
    for (int y = 0; y < scene::kHeight; ++y) {
      for (int x = 0; x < scene::kWidth; ++x, ++i) {
        depth[i] = scene::depthAt(frame, x, y);
        if (options.image) {
          const scene::Rgb c = scene::colorAt(frame, x, y);
          rgb[3 * i] = c.r;
          rgb[3 * i + 1] = c.g;
          rgb[3 * i + 2] = c.b;
        }
        if (options.infra) infra[i] = scene::infraAt(frame, x, y);
      }
    }
    const std::string at = " (frame " + std::to_string(frame) + ")";
    if (!stepOk(xnMockDepthSetData(s.depth, id, timestamp, static_cast<XnUInt32>(pixels * sizeof(XnDepthPixel)),
                                   depth.data()),
                "depth data" + at, error)) {
      return false;
    }
    if (options.image && !options.imageWithoutFrames &&
        !stepOk(xnMockImageSetData(s.image, id, timestamp, static_cast<XnUInt32>(rgb.size()), rgb.data()),
                "image data" + at, error)) {
      return false;
    }
    if (options.infra && !options.infraWithoutFrames &&
        !stepOk(
            xnMockIRSetData(s.infra, id, timestamp, static_cast<XnUInt32>(pixels * sizeof(XnIRPixel)), infra.data()),
            "infrared data" + at, error)) {
      return false;
    }
    if (!stepOk(xnRecord(s.recorder), "record" + at, error)) return false;
  }
  return true;
}

}  // namespace

bool ofMakeRecording(const std::string& path, const ofRecordingOptions& options, std::string* error) {
  if (options.frames < 1) {
    if (error) *error = "frames must be at least 1 (got " + std::to_string(options.frames) + ")";
    return false;
  }
  if (path.empty()) {
    if (error) *error = "no output path";
    return false;
  }
  bool ok = false;
  {
    MakerSession s;
    ok = stepOk(xnInit(&s.context), "context", error) && makeNodes(s, options, error) &&
         stepOk(xnCreateRecorder(s.context, nullptr, &s.recorder), "recorder", error) &&
         stepOk(xnSetRecorderDestination(s.recorder, XN_RECORD_MEDIUM_FILE, path.c_str()),
                "recorder destination " + path, error);
    // 16Z keeps every depth up to 32767 exact, whatever the recorded max depth; JPEG colour is lossy.
    const XnCodecID depthCodec = options.compressed ? XN_CODEC_16Z : XN_CODEC_UNCOMPRESSED;
    const XnCodecID imageCodec = options.compressed ? XN_CODEC_JPEG : XN_CODEC_UNCOMPRESSED;
    const XnCodecID infraCodec = options.compressed ? XN_CODEC_16Z : XN_CODEC_UNCOMPRESSED;
    ok = ok && stepOk(xnAddNodeToRecording(s.recorder, s.depth, depthCodec), "record depth", error);
    if (ok && options.image) ok = stepOk(xnAddNodeToRecording(s.recorder, s.image, imageCodec), "record image", error);
    if (ok && options.infra) {
      ok = stepOk(xnAddNodeToRecording(s.recorder, s.infra, infraCodec), "record infrared", error);
    }
    ok = ok && recordFrames(s, options, error);
    s.releaseRecorder();  // finalises the file
  }
  if (!ok) {
    // A partial file would not open anyway; leave nothing behind that looks like a recording.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  return ok;
}
