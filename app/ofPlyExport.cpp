#include "ofPlyExport.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "ofAtomicFile.h"
#include "ofPointCloud.h"
#include "ofxOpenNI.h"

void ofCollectCloudPoints(const ofPixels16& depthRaw, const ofPixels& color, const ofxOpenNI& sensor,
                          ofCloudPoints& out) {
  out.projective.clear();
  out.rgb.clear();
  const int w = depthRaw.getWidth();
  const int h = depthRaw.getHeight();
  const int channels = color.channelCount();
  const bool hasColor = color.isAllocated() && (channels == 1 || channels >= 3);
  if (depthRaw.isAllocated() && w > 0 && h > 0) {
    const std::size_t pixels = static_cast<std::size_t>(w) * h;
    out.projective.reserve(pixels);
    out.rgb.reserve(pixels * 3);
    const uint16_t* depth = depthRaw.getPixels();
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint16_t d = depth[static_cast<std::size_t>(y) * w + x];
        if (d == 0) continue;
        out.projective.push_back(ofVector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(d)));
        uint8_t rgb[3] = {255, 255, 255};
        int px = 0, py = 0;
        if (hasColor && ofPicturePixelOf(x, y, w, color.getWidth(), color.getHeight(), &px, &py)) {
          const uint8_t* p = color.getPixels() + (static_cast<std::size_t>(py) * color.getWidth() + px) * channels;
          if (channels == 1) {
            rgb[0] = rgb[1] = rgb[2] = p[0];
          } else {
            rgb[0] = p[0];
            rgb[1] = p[1];
            rgb[2] = p[2];
          }
        }
        out.rgb.insert(out.rgb.end(), rgb, rgb + 3);
      }
    }
  }
  out.world.resize(out.projective.size());
  if (!out.projective.empty()) sensor.projectiveToWorld(out.projective.data(), out.world.data(), out.projective.size());
}

namespace {

constexpr std::size_t kPointBytes = 15;  // three little-endian floats and three colour bytes

uint8_t* putFloat(uint8_t* at, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof(bits));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  bits = __builtin_bswap32(bits);
#endif
  std::memcpy(at, &bits, sizeof(bits));
  return at + sizeof(bits);
}

}  // namespace

std::vector<uint8_t> ofPlyBytes(const ofCloudPoints& points) {
  const std::string header =
      "ply\nformat binary_little_endian 1.0\ncomment depthviewer point cloud, millimetres\n"
      "element vertex " +
      std::to_string(points.size()) +
      "\nproperty float x\nproperty float y\nproperty float z\n"
      "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";
  const std::size_t n = points.size();
  std::vector<uint8_t> bytes(header.size() + n * kPointBytes);
  std::memcpy(bytes.data(), header.data(), header.size());
  uint8_t* at = bytes.data() + header.size();
  const uint8_t* rgb = points.rgb.data();
  const bool coloured = points.rgb.size() >= 3 * n;
  for (std::size_t i = 0; i < n; ++i) {
    at = putFloat(at, points.world[i].x);
    at = putFloat(at, points.world[i].y);
    at = putFloat(at, points.world[i].z);
    if (coloured) {
      std::memcpy(at, rgb + 3 * i, 3);
    } else {
      std::memset(at, 255, 3);
    }
    at += 3;
  }
  return bytes;
}

bool ofWritePly(const std::string& path, const ofCloudPoints& points, std::string* why) {
  ofAtomicFile file;
  if (!file.open(path, why)) return false;
  const std::vector<uint8_t> bytes = ofPlyBytes(points);
  return file.write(bytes.data(), bytes.size(), why) && file.commit(why);
}

ofPlyExportWorker::ofPlyExportWorker(Writer w, Done d) : writer(std::move(w)), done(std::move(d)) {}

ofPlyExportWorker::~ofPlyExportWorker() { wait(); }

bool ofPlyExportWorker::start(const std::string& path, ofCloudPoints points) {
  if (working) return false;
  waitForThread(false);  // the last write has ended: its thread is on its way out
  working = true;
  lastPath = path;
  cloud = std::move(points);
  began = std::chrono::steady_clock::now();
  startThread();
  if (!isThreadRunning() && working) {
    // No thread could be made (logged): nothing was written.
    working = false;
    return false;
  }
  return true;
}

void ofPlyExportWorker::threadedFunction() {
  Result r;
  r.ok = writer(lastPath, cloud, &r.why);
  finish(std::move(r));
}

void ofPlyExportWorker::threadedFunctionFailed(const std::string& what) {
  Result r;
  r.why = "the export thread failed" + (what.empty() ? std::string() : ": " + what);
  finish(std::move(r));
}

void ofPlyExportWorker::finish(Result r) {
  r.path = lastPath;
  r.points = cloud.size();
  r.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
  cloud = ofCloudPoints();  // the points are not kept after their write
  if (done) done(r);
  last = std::move(r);
  working = false;
}

ofPlyExportWorker::Result ofPlyExportWorker::wait() {
  waitForThread(false);
  return last;
}
