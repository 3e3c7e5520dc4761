// One 640 x 480 frame of the synthetic scene for the benchmarks: its raw depth and colour, and a
// sensor playing a one-frame depth recording of it (the real OpenNI projective-to-world conversion).
// The recording lives in a temporary folder under base, removed with the fixture.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "ofLog.h"
#include "ofPixels.h"
#include "ofSyntheticScene.h"
#include "ofxOpenNI.h"
#include "ofxOpenNIRecording.h"

struct SceneFrameFixture {
  ofxOpenNI sensor;
  ofPixels16 depth;
  ofPixels color;
  std::string dir;
  bool ready = false;  // the recording was made and plays

  // name: the temporary folder's name before its random part.
  SceneFrameFixture(const std::string& base, const std::string& name) {
    namespace scene = ofSyntheticScene;
    std::string pattern = (std::filesystem::path(base) / (name + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return;
    dir = pattern;
    ofSetLogThreshold(LOG_ERROR);
    ofRecordingOptions options;
    options.frames = 1;
    options.image = false;
    const std::string path = dir + "/scene.oni";
    if (!ofUseOpenNIModules(dir, false) || !ofMakeRecording(path, options, nullptr)) return;
    if (!sensor.setup(path, "", false) || !sensor.addDepthGenerator()) return;
    depth.allocate(scene::kWidth, scene::kHeight, 1);
    color.allocate(scene::kWidth, scene::kHeight, 3);
    for (int y = 0; y < scene::kHeight; ++y)
      for (int x = 0; x < scene::kWidth; ++x) {
        const std::size_t i = std::size_t(y) * scene::kWidth + x;
        *depth.pixelAt(i) = scene::depthAt(1, x, y);
        const scene::Rgb c = scene::colorAt(1, x, y);
        color.pixelAt(i * 3)[0] = c.r;
        color.pixelAt(i * 3)[1] = c.g;
        color.pixelAt(i * 3)[2] = c.b;
      }
    ready = true;
  }
  ~SceneFrameFixture() {
    sensor.stop();
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
  SceneFrameFixture(const SceneFrameFixture&) = delete;
  SceneFrameFixture& operator=(const SceneFrameFixture&) = delete;
};
