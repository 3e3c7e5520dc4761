// The viewer's playback keys and information line without a window: speed steps and their text,
// the line's text for live and played sources, the received-frames meter, and --no-loop parsing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ofInfoLine.h"
#include "ofPlaybackKeys.h"
#include "ofViewerOptions.h"

// A speed of 0 is shown as "max" and steps as 1 does: faster gives 2, slower 0.5. The ends hold,
// so 8 stays 8 and 0.125 stays 0.125. These speeds are powers of two, which a double stores
// exactly, so plain equality is enough.
TEST(PlaybackKeys, SpeedHalvesAndDoublesBetweenOneEighthAndEight) {
  struct Step {
    double from;
    bool faster;
    double to;
  };
  // clang-format off
  const std::vector<Step> steps = {
      {1, true, 2},
      {2, true, 4},
      {4, true, 8},
      {8, true, 8},
      {1, false, 0.5},
      {0.25, false, 0.125},
      {0.125, false, 0.125},
      {0.125, true, 0.25},
      {0, true, 2},
      {0, false, 0.5},
  };
  // clang-format on
  for (const Step& s : steps) {
    EXPECT_EQ(ofPlaybackKeys::nextSpeed(s.from, s.faster), s.to) << s.from << (s.faster ? " ]" : " [");
  }
  // clang-format off
  const std::vector<std::pair<double, std::string>> texts = {
      {0.125, "1/8x"},
      {0.25, "1/4x"},
      {0.5, "1/2x"},
      {1, "1x"},
      {2, "2x"},
      {8, "8x"},
      {0, "max"},
  };
  // clang-format on
  for (const auto& t : texts) EXPECT_EQ(ofPlaybackKeys::speedText(t.first), t.second);
}

TEST(PlaybackKeys, OnlyThePlaybackKeysAreClaimed) {
  for (int key : std::vector<int>{' ', ',', '.', '[', ']', ofPlaybackKeys::kHomeKey})
    EXPECT_TRUE(ofPlaybackKeys::isPlaybackKey(key));
  for (int key : std::vector<int>{'f', 'i', 'o', 'd', 'h', 'l', 27, 0x100 | 107})
    EXPECT_FALSE(ofPlaybackKeys::isPlaybackKey(key));
}

TEST(InfoLine, TextNamesSourceStreamRatesFrameAndPointer) {
  ofInfoLineState live;
  live.source = "sensor";
  live.stream = "infrared";
  live.width = 640;
  live.height = 480;
  // Rates are rounded to whole numbers in the text: 59.6 reads 60 and 30.2 reads 30.
  live.drawFps = 59.6f;
  live.sensorFps = 30.2f;
  EXPECT_EQ(ofInfoLine::compose(live), "sensor | infrared 640x480 | draw 60 fps, sensor 30 fps");
  // A picture of the depth's size says it once; of another size, both sizes show.
  ofInfoLineState modes = live;
  modes.pictureWidth = 640;
  modes.pictureHeight = 480;
  EXPECT_EQ(ofInfoLine::compose(modes), "sensor | infrared 640x480 | draw 60 fps, sensor 30 fps");
  // The stream's name goes with the picture's size, while width and height are the depth's and
  // follow as "depth 320x240".
  modes.stream = "colour";
  modes.width = 320;
  modes.height = 240;
  modes.pictureWidth = 1280;
  modes.pictureHeight = 1024;
  EXPECT_EQ(ofInfoLine::compose(modes), "sensor | colour 1280x1024, depth 320x240 | draw 60 fps, sensor 30 fps");

  // Copied from live and not from modes, so no picture size is set and 640x480 appears once.
  ofInfoLineState played = live;
  played.source = "demo.oni";
  played.stream = "colour";
  played.recording = true;
  played.frame = 17;
  played.frames = 120;
  played.speed = 0.5;
  played.paused = true;
  played.pointer.valid = true;
  played.pointer.depthMm = 3000;
  // Coordinates are rounded to the nearest millimetre, also below zero: -412.4 gives -412 and
  // 230.6 gives 231.
  played.pointer.world = ofVector3(-412.4f, 230.6f, 3000);
  EXPECT_EQ(ofInfoLine::compose(played),
            "demo.oni | colour 640x480 | draw 60 fps, sensor 30 fps | frame 17 of 120 1/2x paused | depth 3000 mm "
            "at x -412 y 231 z 3000");
  played.paused = false;
  played.atEnd = true;
  // An invalid pointer drops the whole depth part, although depthMm and world still hold their
  // earlier values.
  played.pointer.valid = false;
  played.speed = 2;
  EXPECT_EQ(ofInfoLine::compose(played),
            "demo.oni | colour 640x480 | draw 60 fps, sensor 30 fps | frame 17 of 120 2x end");
}

TEST(InfoLine, UpdateSaysWhenTheTextChanged) {
  ofInfoLine line;
  ofInfoLineState s;
  s.source = "sensor";
  s.stream = "colour";
  EXPECT_TRUE(line.update(s));
  // The same state composes the same text, so there is nothing to redraw and update returns false.
  EXPECT_FALSE(line.update(s));
  s.drawFps = 30;
  EXPECT_TRUE(line.update(s));
  EXPECT_EQ(line.text(), ofInfoLine::compose(s));
  EXPECT_TRUE(line.isVisible());
  line.toggle();
  EXPECT_FALSE(line.isVisible());
}

// The arguments are a running frame count and a time in milliseconds. A rate is worked out once at
// least a second has passed since the last measuring point; until then the previous rate is
// returned. From (100, 0) to (130, 1000) that is 30 frames in 1 s, and (130, 1000) becomes the
// next starting point.
TEST(InfoLine, RatesCountOverWholeSeconds) {
  ofInfoLine line;
  EXPECT_EQ(line.sensorFps(100, 0), 0.0f);
  EXPECT_EQ(line.sensorFps(115, 500), 0.0f);  // half a second: not measured yet
  EXPECT_FLOAT_EQ(line.sensorFps(130, 1000), 30.0f);
  EXPECT_FLOAT_EQ(line.sensorFps(145, 1600), 30.0f);
  EXPECT_FLOAT_EQ(line.sensorFps(175, 2500), 30.0f);  // 45 frames in 1.5 s
  // The count fell from 175 to 5, so (5, 3000) becomes the new starting point while the old rate
  // stays up. The next call then gives 60 frames in 2 s, not a negative rate.
  EXPECT_FLOAT_EQ(line.sensorFps(5, 3000), 30.0f);    // a new sensor: counting starts again
  EXPECT_FLOAT_EQ(line.sensorFps(65, 5000), 30.0f);
  // Frames drawn are counted apart.
  EXPECT_EQ(line.drawFps(0, 5000), 0.0f);
  EXPECT_FLOAT_EQ(line.drawFps(60, 6000), 60.0f);
  // 95 - 65 frames since 5000 ms; the drawFps calls in between must not move this meter's starting
  // point.
  EXPECT_FLOAT_EQ(line.sensorFps(95, 6000), 30.0f);
}

TEST(ViewerOptions, NoLoopGoesWithARecordingOnly) {
  const ofViewerOptions ok = ofParseViewerCommandLine({"--no-loop", "a.oni"});
  EXPECT_EQ(ok.action, ofViewerOptions::RUN);
  EXPECT_TRUE(ok.noLoop);
  EXPECT_EQ(ok.recording, "a.oni");
  EXPECT_FALSE(ofParseViewerCommandLine({"a.oni"}).noLoop);
  // Neither command line names a recording, so there is nothing that could loop and both are
  // turned down.
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"--no-loop"}, {"--list-devices", "--no-loop"}}) {
    EXPECT_EQ(ofParseViewerCommandLine(bad).action, ofViewerOptions::BAD) << bad.back();
  }
  EXPECT_NE(ofViewerUsage("depthviewer").find("--no-loop"), std::string::npos);
}
