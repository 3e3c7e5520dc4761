// Point-cloud export: every pixel of a depth frame that has a reading, as one point of a PLY file
// (binary little-endian; float x, y, z in the sensor's real-world millimetres, uchar red, green,
// blue from the picture at the same pixel).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ofPixels.h"
#include "ofVector3.h"

class ofxOpenNI;

// The points of one frame: projective samples (column, row, depth mm), their real-world positions
// and colours (3 bytes a point), rows top to bottom, each row left to right.
struct ofCloudPoints {
  std::vector<ofVector3> projective;
  std::vector<ofVector3> world;
  std::vector<uint8_t> rgb;
  std::size_t size() const { return world.size(); }
};

// Every pixel of depthRaw (mm, one channel) with a non-zero depth. The colour is the picture's at the
// same pixel (grey for a one-channel picture), white where the picture does not reach. Positions
// through the sensor's projective-to-world conversion.
void ofCollectCloudPoints(const ofPixels16& depthRaw, const ofPixels& color, const ofxOpenNI& sensor,
                          ofCloudPoints& out);
// Writes the points to path as PLY. False with the one-line reason in *why.
bool ofWritePly(const std::string& path, const ofCloudPoints& points, std::string* why);
