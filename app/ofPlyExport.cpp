#include "ofPlyExport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "ofAtomicFile.h"
#include "ofPointCloud.h"
#include "ofxOpenNI.h"

namespace {

// Points go through the sensor's conversion this many at a time, through storage small enough to
// stay in the cache: an export takes no frame-sized memory beyond the points it hands on.
constexpr std::size_t kConvertBlock = 4096;

}  // namespace

void ofCollectCloudPoints(const ofPixels16& depthRaw, const ofPixels& color, const ofxOpenNI& sensor,
                          ofCloudPoints& out) {
  const int w = depthRaw.getWidth();
  const int h = depthRaw.getHeight();
  const uint16_t* depth = depthRaw.getPixels();
  std::size_t count = 0;
  if (depthRaw.isAllocated() && w > 0 && h > 0) {
    const std::size_t pixels = static_cast<std::size_t>(w) * h;
    for (std::size_t i = 0; i < pixels; ++i) count += depth[i] != 0;
  }
  out.world.resize(count);
  out.rgb.resize(3 * count);
  if (count == 0) return;
  const int channels = color.channelCount();
  const bool hasColor = color.isAllocated() && (channels == 1 || channels >= 3);
  const int pw = color.getWidth();
  const int ph = color.getHeight();
  ofVector3 block[kConvertBlock];
  std::size_t inBlock = 0;
  std::size_t done = 0;  // points converted so far
  uint8_t* rgb = out.rgb.data();
  for (int y = 0; y < h; ++y) {
    const uint16_t* row = depth + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      const uint16_t d = row[x];
      if (d == 0) continue;
      block[inBlock++] = ofVector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(d));
      int px = 0, py = 0;
      if (hasColor && ofPicturePixelOf(x, y, w, pw, ph, &px, &py)) {
        const uint8_t* p = color.getPixels() + (static_cast<std::size_t>(py) * pw + px) * channels;
        if (channels == 1) {
          rgb[0] = rgb[1] = rgb[2] = p[0];
        } else {
          rgb[0] = p[0];
          rgb[1] = p[1];
          rgb[2] = p[2];
        }
      } else {
        rgb[0] = rgb[1] = rgb[2] = 255;
      }
      rgb += 3;
      if (inBlock == kConvertBlock) {
        sensor.projectiveToWorld(block, out.world.data() + done, inBlock);
        done += inBlock;
        inBlock = 0;
      }
    }
  }
  if (inBlock > 0) sensor.projectiveToWorld(block, out.world.data() + done, inBlock);
}

namespace {

constexpr std::size_t kPointBytes = 15;  // three little-endian floats and three colour bytes
// Points a write to the file takes at a time (240 KB): the file is written from storage this big,
// whatever the cloud's size.
constexpr std::size_t kWritePoints = 16384;

std::string plyHeader(std::size_t points) {
  return "ply\nformat binary_little_endian 1.0\ncomment depthviewer point cloud, millimetres\n"
         "element vertex " +
         std::to_string(points) +
         "\nproperty float x\nproperty float y\nproperty float z\n"
         "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";
}

// Copies the float's bits, swapped on a big-endian machine since the header promises
// little-endian, and returns the position just after them.
uint8_t* putFloat(uint8_t* at, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof(bits));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  bits = __builtin_bswap32(bits);
#endif
  std::memcpy(at, &bits, sizeof(bits));
  return at + sizeof(bits);
}

// Points first .. first + count - 1 as PLY vertices at `at` (kPointBytes each); white when the
// cloud has no colours for every point. Returns the end.
uint8_t* putPoints(const ofCloudPoints& points, std::size_t first, std::size_t count, uint8_t* at) {
  const bool coloured = points.rgb.size() >= 3 * points.size();
  const ofVector3* world = points.world.data() + first;
  const uint8_t* rgb = points.rgb.data() + 3 * first;
  for (std::size_t i = 0; i < count; ++i) {
    at = putFloat(at, world[i].x);
    at = putFloat(at, world[i].y);
    at = putFloat(at, world[i].z);
    if (coloured) {
      std::memcpy(at, rgb + 3 * i, 3);
    } else {
      std::memset(at, 255, 3);
    }
    at += 3;
  }
  return at;
}

}  // namespace

std::vector<uint8_t> ofPlyBytes(const ofCloudPoints& points) {
  const std::string header = plyHeader(points.size());
  std::vector<uint8_t> bytes(header.size() + points.size() * kPointBytes);
  std::memcpy(bytes.data(), header.data(), header.size());
  putPoints(points, 0, points.size(), bytes.data() + header.size());
  return bytes;
}

bool ofWritePly(const std::string& path, const ofCloudPoints& points, std::string* why) {
  ofAtomicFile file;  // discards what it holds unless committed
  if (!file.open(path, why)) return false;
  const std::size_t n = points.size();
  const std::string header = plyHeader(n);
  if (!file.write(header.data(), header.size(), why)) return false;
  std::vector<uint8_t> chunk(std::min(n, kWritePoints) * kPointBytes);
  for (std::size_t first = 0; first < n; first += kWritePoints) {
    const std::size_t count = std::min(kWritePoints, n - first);
    putPoints(points, first, count, chunk.data());
    if (!file.write(chunk.data(), count * kPointBytes, why)) return false;
  }
  return file.commit(why);
}

ofPlyExportWorker::ofPlyExportWorker(Writer w, Done d) : writer(std::move(w)), done(std::move(d)) {}

// The thread uses the members, so it must be joined before they are destroyed.
ofPlyExportWorker::~ofPlyExportWorker() { wait(); }

bool ofPlyExportWorker::start(const std::string& path, ofCloudPoints points) {
  if (working) return false;
  waitForThread(false);  // the last write has ended: its thread is on its way out
  working = true;
  lastPath = path;
  cloud = std::move(points);
  began = std::chrono::steady_clock::now();
  startThread();
  // A quick write may already have ended here, but then finish has cleared working; only a thread
  // that never ran leaves it set.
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

// Still goes through finish with ok false, since otherwise working would stay set and every later
// start would be refused.
void ofPlyExportWorker::threadedFunctionFailed(const std::string& what) {
  Result r;
  r.why = "the export thread failed" + (what.empty() ? std::string() : ": " + what);
  finish(std::move(r));
}

void ofPlyExportWorker::finish(Result r) {
  r.path = lastPath;
  // Counted before the points are released below.
  r.points = cloud.size();
  r.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
  cloud = ofCloudPoints();  // the points are not kept after their write
  if (done) done(r);
  last = std::move(r);
  // Last, because once this is false start may be called again and overwrite the path and the
  // cloud.
  working = false;
}

ofPlyExportWorker::Result ofPlyExportWorker::wait() {
  // Joining first makes last safe to read; before any export it is a default result, with ok
  // false.
  waitForThread(false);
  return last;
}
