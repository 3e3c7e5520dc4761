// The viewer's per-frame point cloud: every 4th pixel (by default; ofCloudStyle's step) of the
// depth picture (up to 640 x 480) that has a depth reading within the style's limits becomes one
// point in the sensor's real-world millimetres, coloured from the colour (or infrared) picture where
// that pixel sees (ofPicturePixelOf: pictures of any size), or, without a picture, from the coloured
// depth, or as the style's colour mode says, drawn by the render layer's ofPointRenderer as round
// points (4 pixels across by default) mirrored along z. Main thread only.
#pragma once

#include <cstddef>
#include <vector>

#include "ofCloudStyle.h"
#include "ofMesh.h"
#include "ofPixels.h"
#include "ofVector3.h"

class ofxOpenNI;

// The picture pixel that depth pixel (x, y) sees, for a depth picture depthWidth wide and a picture
// pictureWidth x pictureHeight of the same view: scaled by the ratio of the widths (a 1280 x 1024
// picture covers a 640 x 480 depth's view at twice the size, with rows to spare below). False where
// it falls outside the picture.
inline bool ofPicturePixelOf(int x, int y, int depthWidth, int pictureWidth, int pictureHeight, int* px, int* py) {
  if (depthWidth <= 0) return false;
  *px = static_cast<int>(static_cast<long long>(x) * pictureWidth / depthWidth);
  *py = static_cast<int>(static_cast<long long>(y) * pictureWidth / depthWidth);
  return *px >= 0 && *py >= 0 && *px < pictureWidth && *py < pictureHeight;
}

class ofPointCloud {
 public:
  static constexpr int kStep = 4;          // pixels between samples, both directions
  static constexpr int kGridWidth = 640;   // pixels sampled across
  static constexpr int kGridHeight = 480;  // pixels sampled down
  static constexpr float kPointSize = 4;   // pixels

  ofPointCloud();

  // Refills the mesh from this frame's raw depth (mm, one channel) and colour picture: one colour
  // and one vertex per sample with a non-zero depth, rows top to bottom, each row left to right.
  // Samples outside the depth picture, or (when the points take the picture's colours) whose picture
  // pixel (ofPicturePixelOf) lies outside the colour picture, are skipped.
  // Without a colour picture (0 x 0: a depth-only source, or a frame with no picture) the points
  // take their colours from `depthColours` (the coloured depth, RGBA, read where it covers the
  // sample; white where it does not). All points go through the sensor's projective-to-world
  // conversion in one call. The mesh's arrays keep their storage from frame to frame; no point
  // survives a rebuild.
  // With a style: samples `style.step` pixels apart, only depths the limits let through, coloured
  // as its mode says (the depth map spans the range of the depths taken).
  void build(const ofPixels16& depthRaw, const ofPixels& color, const ofxOpenNI& sensor,
             const ofPixels& depthColours = ofPixels(), const ofCloudStyle& style = ofCloudStyle());
  // The nearest and farthest depth of the points build would take from the same frame and style,
  // without building them (for a cloud drawn from the depth frame on the GPU); the mesh is left
  // as it was.
  void measure(const ofPixels16& depthRaw, const ofPixels& color, const ofCloudStyle& style = ofCloudStyle());
  const ofMesh& mesh() const { return points; }
  // Sample coordinates (column, row, depth mm) of the last build, parallel to the mesh's vertices.
  const std::vector<ofVector3>& projective() const { return samples; }
  // The nearest and farthest depth of the last build's (or measure's) points (mm); 0, 0 without points.
  float nearestMm() const { return nearest; }
  float farthestMm() const { return farthest; }

 private:
  ofMesh points;
  std::vector<ofVector3> samples;
  float nearest = 0, farthest = 0;
};
