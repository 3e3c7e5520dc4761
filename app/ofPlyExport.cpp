#include "ofPlyExport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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
    const uint16_t* depth = depthRaw.getPixels();
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint16_t d = depth[static_cast<std::size_t>(y) * w + x];
        if (d == 0) continue;
        out.projective.push_back(ofVector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(d)));
        uint8_t rgb[3] = {255, 255, 255};
        if (hasColor && x < color.getWidth() && y < color.getHeight()) {
          const uint8_t* p = color.getPixels() + (static_cast<std::size_t>(y) * color.getWidth() + x) * channels;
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

void putFloat(std::vector<uint8_t>& buf, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof(bits));
  for (int i = 0; i < 4; ++i) buf.push_back(static_cast<uint8_t>(bits >> (8 * i)));  // little-endian
}

}  // namespace

bool ofWritePly(const std::string& path, const ofCloudPoints& points, std::string* why) {
  const std::string header =
      "ply\nformat binary_little_endian 1.0\ncomment depthviewer point cloud, millimetres\n"
      "element vertex " +
      std::to_string(points.size()) +
      "\nproperty float x\nproperty float y\nproperty float z\n"
      "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";
  std::vector<uint8_t> body;
  body.reserve(points.size() * 15);
  for (std::size_t i = 0; i < points.size(); ++i) {
    putFloat(body, points.world[i].x);
    putFloat(body, points.world[i].y);
    putFloat(body, points.world[i].z);
    body.insert(body.end(), points.rgb.begin() + 3 * i, points.rgb.begin() + 3 * i + 3);
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    *why = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size() &&
            std::fwrite(body.data(), 1, body.size(), f) == body.size();
  const int err = ok ? 0 : errno;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    *why = "cannot finish '" + path + "': " + std::strerror(errno);
  } else if (!ok) {
    *why = "cannot write '" + path + "': " + std::strerror(err);
  }
  if (!ok) std::remove(path.c_str());
  return ok;
}
