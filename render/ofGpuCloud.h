// A point set made on the GPU from a depth picture: each depth frame (16-bit millimetres) and the
// picture its points take their colours from are uploaded once, as textures, and a vertex shader
// turns every sample of the grid into its point (unprojected, within the limits, coloured as the
// style says) as GL draws it, so that nothing of the set is built on the CPU. It draws the points
// of ofPointCloud::build, through ofPointRenderer's sprites. Needs GLSL 1.30 (GL 3.0). Main thread,
// with the window's GL context current.
#pragma once

#include <string>
#include <vector>

#include "ofColor.h"
#include "ofPixels.h"
#include "ofShader.h"

// A depth pixel's place in the world: x = (column * sx + ox) * depth, y = (row * sy + oy) * depth,
// z = depth (mm), the pinhole model of the sensor's projective-to-world conversion.
struct ofDepthUnprojection {
  float sx = 0, ox = 0, sy = 0, oy = 0;
};

// What the GPU's points look like; the values of the viewer's cloud style.
struct ofGpuCloudLook {
  int step = 4;           // pixels between samples, both directions
  int colours = 0;        // 0 the picture (or the coloured depth), 1 a depth map, 2 a height map, 3 one colour
  int nearMm = 0;         // depths below are hidden
  int farMm = 0;          // depths above are hidden; 0: no far limit
  float mapNearMm = 0;    // the depth map spans these depths (the points' own range)
  float mapFarMm = 0;     //
  float heightLowMm = 0;  // the height map starts at this world y
  float heightRangeMm = 1;
  ofRgbaFloat single;  // colours 3
};

class ofGpuCloud {
 public:
  ofGpuCloud() = default;
  ofGpuCloud(const ofGpuCloud&) = delete;
  ofGpuCloud& operator=(const ofGpuCloud&) = delete;

  // Whether the current context can (GL 3.0 with GLSL programs).
  static bool available();
  // Compiles the program; false with the reason in *why.
  bool setup(std::string* why);
  bool isReady() const { return program.isLoaded(); }
  // Uploads a frame: the raw depth (the first channel of up to 640 x 480 is sampled) and the
  // picture the points take their colours from, 1, 3 or 4 channels: the colour picture (read where
  // each depth pixel sees, ofPicturePixelOf; samples outside it are left out) or, when
  // `isPicture` is false, the coloured depth (read at the sample, white where it does not reach;
  // points opaque). An empty depth draws nothing.
  void upload(const ofPixels16& depth, const ofPixels& colours, bool isPicture);
  // Draws the samples as points (vertex colours, GL's current point state and transform) under the
  // current model-view and projection.
  void draw(const ofGpuCloudLook& look, const ofDepthUnprojection& unprojection);

 private:
  void ensureGrid(int step, int width, int height);

  ofShaderProgram program;
  unsigned depthTexture = 0, colourTexture = 0, gridBuffer = 0;
  int depthWidth = 0, depthHeight = 0;  // of the last upload (0: none)
  int colourWidth = 0, colourHeight = 0;
  bool picture = true;
  int gridStep = 0, gridWidth = 0, gridHeight = 0, gridCount = 0;
  std::vector<float> gridScratch;
};
