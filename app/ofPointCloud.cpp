#include "ofPointCloud.h"

#include <algorithm>
#include <vector>

#include "ofColor.h"
#include "ofxOpenNI.h"

namespace {
// Every pixel of the grid, the most a step of 1 takes.
constexpr std::size_t kMaxPoints =
    static_cast<std::size_t>(ofPointCloud::kGridWidth) * static_cast<std::size_t>(ofPointCloud::kGridHeight);
// The storage kept from the start: the default step's points.
constexpr std::size_t kDefaultPoints = kMaxPoints / (ofPointCloud::kStep * ofPointCloud::kStep);

// What colorAt gives (opaque white outside the picture or for a layout it does not read), read
// straight from the stored bytes.
inline ofRgbaByte pixelColour(const uint8_t* data, int width, int height, int channels, int x, int y) {
  ofRgbaByte c;
  if (data == nullptr || x >= width || y >= height) return c;
  const uint8_t* p =
      data + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                 static_cast<std::size_t>(channels);
  switch (channels) {
    case 1: c.r = c.g = c.b = p[0]; break;
    case 3:
      c.r = p[0];
      c.g = p[1];
      c.b = p[2];
      break;
    case 4:
      c.r = p[0];
      c.g = p[1];
      c.b = p[2];
      c.a = p[3];
      break;
    default: break;
  }
  return c;
}

}  // namespace

ofPointCloud::ofPointCloud() {
  points.setPrimitiveMode(PRIMITIVE_POINTS);
  points.getVertices().reserve(kDefaultPoints);
  points.getColors().reserve(kDefaultPoints);
  samples.reserve(kDefaultPoints);
}

void ofPointCloud::build(const ofPixels16& depthRaw, const ofPixels& color, const ofxOpenNI& sensor,
                         const ofPixels& depthColours, const ofCloudStyle& style) {
  points.clearAll();
  samples.clear();
  nearest = farthest = 0;
  std::vector<ofRgbaFloat>& colors = points.getColors();
  const float f = static_cast<float>(1.0 / 255.0);
  // Depth alone is a whole picture: without colour the points are coloured by their depth.
  const bool hasPicture = color.isAllocated() && color.getWidth() > 0 && color.getHeight() > 0;
  const ofPixels& palette = hasPicture ? color : depthColours;
  const bool fromPicture = style.colours == CLOUD_COLOUR_PICTURE;
  // Only the part of the grid that lies inside the depth (and a colour picture) is read; the
  // coloured depth is read only where it covers the sample (white elsewhere). A picture of another
  // size is read where the depth pixel sees (ofPicturePixelOf); a sample it does not reach has no
  // colour and is left out when the points take the picture's colours.
  const int depthWidth = depthRaw.getWidth();
  int w = std::min(kGridWidth, depthWidth);
  int h = std::min(kGridHeight, depthRaw.getHeight());
  if (!depthRaw.isAllocated() || depthRaw.getPixels() == nullptr || depthRaw.channelCount() < 1) w = h = 0;
  const int step = std::clamp(style.step, 1, 8);
  const std::size_t most = static_cast<std::size_t>((std::max(w, 0) + step - 1) / step) *
                           static_cast<std::size_t>((std::max(h, 0) + step - 1) / step);
  if (samples.capacity() < most) {
    samples.reserve(most);
    colors.reserve(most);
    points.getVertices().reserve(most);
  }
  const uint16_t* depth = depthRaw.getPixels();
  const std::size_t depthChannels = static_cast<std::size_t>(std::max(depthRaw.channelCount(), 1));
  const std::size_t depthRow = static_cast<std::size_t>(depthRaw.getWidth()) * depthChannels;
  const uint8_t* paletteData = palette.isAllocated() ? palette.getPixels() : nullptr;
  const int pw = palette.getWidth(), ph = palette.getHeight(), pc = palette.channelCount();
  uint16_t lo = 0xFFFF, hi = 0;
  for (int y = 0; y < h; y += step) {
    const uint16_t* row = depth + static_cast<std::size_t>(y) * depthRow;
    for (int x = 0; x < w; x += step) {
      const uint16_t d = row[static_cast<std::size_t>(x) * depthChannels];  // the first channel
      if (d == 0 || !style.shows(d)) continue;
      int px = x, py = y;
      if (fromPicture && hasPicture && !ofPicturePixelOf(x, y, depthWidth, pw, ph, &px, &py)) continue;
      lo = std::min(lo, d);
      hi = std::max(hi, d);
      if (fromPicture) {
        const ofRgbaByte c = pixelColour(paletteData, pw, ph, pc, px, py);
        ofRgbaFloat cf;
        cf.r = static_cast<float>(c.r * f);
        cf.g = static_cast<float>(c.g * f);
        cf.b = static_cast<float>(c.b * f);
        // A drawn point is opaque (the coloured depth's alpha only marks where a reading is).
        cf.a = hasPicture ? static_cast<float>(c.a * f) : 1.0f;
        colors.push_back(cf);
      }
      samples.push_back(ofVector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(d)));
    }
  }
  std::vector<ofVector3>& vertices = points.getVertices();
  vertices.resize(samples.size());
  if (samples.empty()) return;
  nearest = lo;
  farthest = hi;
  sensor.projectiveToWorld(samples.data(), vertices.data(), samples.size());
  switch (style.colours) {
    case CLOUD_COLOUR_DEPTH:
      for (const ofVector3& s : samples) colors.push_back(ofDepthMapColour(s.z, nearest, farthest));
      break;
    case CLOUD_COLOUR_HEIGHT:
      for (const ofVector3& v : vertices) colors.push_back(ofHeightMapColour(v.y));
      break;
    case CLOUD_COLOUR_SINGLE: colors.assign(samples.size(), ofCloudStyle::kSingleColour); break;
    default: break;
  }
}

void ofPointCloud::measure(const ofPixels16& depthRaw, const ofPixels& color, const ofCloudStyle& style) {
  nearest = farthest = 0;
  const bool hasPicture = color.isAllocated() && color.getWidth() > 0 && color.getHeight() > 0;
  const bool fromPicture = style.colours == CLOUD_COLOUR_PICTURE;
  const int depthWidth = depthRaw.getWidth();
  int w = std::min(kGridWidth, depthWidth);
  int h = std::min(kGridHeight, depthRaw.getHeight());
  if (!depthRaw.isAllocated() || depthRaw.getPixels() == nullptr || depthRaw.channelCount() < 1) w = h = 0;
  const int step = std::clamp(style.step, 1, 8);
  const uint16_t* depth = depthRaw.getPixels();
  const std::size_t depthChannels = static_cast<std::size_t>(std::max(depthRaw.channelCount(), 1));
  const std::size_t depthRow = static_cast<std::size_t>(depthRaw.getWidth()) * depthChannels;
  const int pw = color.getWidth(), ph = color.getHeight();
  uint16_t lo = 0xFFFF, hi = 0;
  for (int y = 0; y < h; y += step) {
    const uint16_t* row = depth + static_cast<std::size_t>(y) * depthRow;
    for (int x = 0; x < w; x += step) {
      const uint16_t d = row[static_cast<std::size_t>(x) * depthChannels];
      if (d == 0 || !style.shows(d)) continue;
      int px = x, py = y;
      if (fromPicture && hasPicture && !ofPicturePixelOf(x, y, depthWidth, pw, ph, &px, &py)) continue;
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
  }
  if (hi == 0) return;
  nearest = lo;
  farthest = hi;
}
