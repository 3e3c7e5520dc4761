// The cloud's style and what the keys do to it, the colour maps, the thumbnails' layout and grey
// ramp, the picture thumbnail's reading, the depth legend's texts, and the results told to the user
// reaching the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ofCloudStyle.h"
#include "ofDepthLegend.h"
#include "ofScreenMessages.h"
#include "ofThumbnails.h"
#include "ofUserResults.h"
#include "ofViewerKeys.h"
#include "ofViewerOptions.h"

namespace {

// Exercises the viewer's cloud controls and overlays through plain function calls, with no window
// opened. Key codes are turned into actions that edit a cloud style and return the sentence shown
// to the user; the same style then decides which depths are drawn and whether the legend appears.
// Most tests walk a table of cases, building a fresh style or state for each row so that rows stay
// independent. The colour cycle and the legend drag are sequences instead, where each call depends
// on the one before. The queue of told results is shared by the whole process, so its test empties
// it first.
ofCloudStyle styleWith(float size, int step, int nearMm, int farMm) {
  ofCloudStyle s;
  s.pointSize = size;
  s.step = step;
  s.nearMm = nearMm;
  s.farMm = farMm;
  return s;
}

// Compares each channel with a tolerance of 1e-6, because the maps compute their colours in
// floating point. A NaN in any channel makes the result false, since every comparison with NaN
// fails.
bool sameColour(const ofRgbaFloat& a, const ofRgbaFloat& b) {
  return std::abs(a.r - b.r) < 1e-6f && std::abs(a.g - b.g) < 1e-6f && std::abs(a.b - b.b) < 1e-6f &&
         std::abs(a.a - b.a) < 1e-6f;
}

}  // namespace

// With a limit off, the first press starts from the cloud itself and goes to the next multiple of
// 250 mm strictly inside it: nearest 1500 gives 1750, farthest 3008 gives 3000, and farthest 3000
// gives 2750. With a limit set, a press moves it by 250. A move that would make the limits meet is
// refused: near 2250 with far 2500 stays at 2250, and the text still reports the value in force.
TEST(CloudStyle, KeysChangeTheStyleWithinItsBounds) {
  // The far limit at this value means no far limit, just as a near limit of 0 means no near limit.
  constexpr int kOff = ofCloudStyle::kMaxLimitMm;
  struct Case {
    const char* name;
    ofCloudStyle before;
    int key;
    // Both are 0 when the cloud has no points; the near limit then starts from 0 and the far limit
    // from the top of its range.
    float nearestMm, farthestMm;  // the cloud's depths when the key is pressed
    float size;
    int step, nearMm, farMm;
    // Empty when the key does not act on the cloud; the style must then be unchanged too.
    const char* said;
  };
  // clang-format off
  const Case cases[] = {
      {"bigger",                 styleWith(4, 4, 0, kOff),    '+', 0, 0,       5, 4, 0, kOff,       "point size 5 px"},
      {"= is bigger too",        styleWith(4, 4, 0, kOff),    '=', 0, 0,       5, 4, 0, kOff,       "point size 5 px"},
      {"no bigger than 16",      styleWith(16, 4, 0, kOff),   '+', 0, 0,       16, 4, 0, kOff,      "point size 16 px"},
      {"smaller",                styleWith(4, 4, 0, kOff),    '-', 0, 0,       3, 4, 0, kOff,       "point size 3 px"},
      {"no smaller than 1",      styleWith(1, 4, 0, kOff),    '-', 0, 0,       1, 4, 0, kOff,       "point size 1 px"},
      {"step 4 to 2",            styleWith(4, 4, 0, kOff),    'n', 0, 0,       4, 2, 0, kOff,       "points: every 2nd pixel"},
      {"step 2 to 1",            styleWith(4, 2, 0, kOff),    'n', 0, 0,       4, 1, 0, kOff,       "points: every pixel"},
      {"step 1 to 8",            styleWith(4, 1, 0, kOff),    'n', 0, 0,       4, 8, 0, kOff,       "points: every 8th pixel"},
      {"step 8 to 4",            styleWith(4, 8, 0, kOff),    'n', 0, 0,       4, 4, 0, kOff,       "points: every 4th pixel"},
      {"near limit from the nearest point", styleWith(4, 4, 0, kOff), '8', 1500, 3008, 4, 4, 1750, kOff, "near limit 1750 mm"},
      {"near limit without points", styleWith(4, 4, 0, kOff), '8', 0, 0,       4, 4, 250, kOff,     "near limit 250 mm"},
      {"near limit farther",     styleWith(4, 4, 1750, kOff), '8', 1750, 3008, 4, 4, 2000, kOff,    "near limit 2000 mm"},
      {"near limit nearer",      styleWith(4, 4, 500, kOff),  '7', 1500, 3008, 4, 4, 250, kOff,     "near limit 250 mm"},
      {"near limit off at 0",    styleWith(4, 4, 0, kOff),    '7', 1500, 3008, 4, 4, 0, kOff,       "near limit off"},
      {"near stays below far",   styleWith(4, 4, 2250, 2500), '8', 2250, 2500, 4, 4, 2250, 2500,    "near limit 2250 mm"},
      {"far limit below the farthest point", styleWith(4, 4, 0, kOff), '9', 1500, 3008, 4, 4, 0, 3000, "far limit 3000 mm"},
      {"far limit exactly on a step", styleWith(4, 4, 0, kOff), '9', 1500, 3000, 4, 4, 0, 2750,    "far limit 2750 mm"},
      {"far limit without points", styleWith(4, 4, 0, kOff), '9', 0, 0,        4, 4, 0, 9750,       "far limit 9750 mm"},
      {"far limit farther, off at the top", styleWith(4, 4, 0, 9750), '0', 0, 0, 4, 4, 0, kOff,   "far limit off"},
      {"far stays above near",   styleWith(4, 4, 2000, 2250), '9', 2000, 2250, 4, 4, 2000, 2250,    "far limit 2250 mm"},
      {"not a cloud key",        styleWith(4, 4, 0, kOff),    'h', 0, 0,       4, 4, 0, kOff,       ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The action edits the style in place, so it gets a copy of the row's starting style.
    ofCloudStyle s = c.before;
    // Going through the key code checks the key binding and the action together, which is how '+'
    // and '=' are shown to do the same.
    EXPECT_EQ(ofActOnCloud(ofViewerKeyAction(c.key), s, c.nearestMm, c.farthestMm), c.said);
    EXPECT_EQ(s.pointSize, c.size);
    EXPECT_EQ(s.step, c.step);
    EXPECT_EQ(s.nearMm, c.nearMm);
    EXPECT_EQ(s.farMm, c.farMm);
  }
}

// One style is carried through the whole cycle, so the rows must stay in this order; the last step
// checks the wrap back to the picture colours a new style starts with.
TEST(CloudStyle, ColourModesCycleAndHaveNames) {
  ofCloudStyle s;
  EXPECT_EQ(s.colours, CLOUD_COLOUR_PICTURE);
  const std::vector<std::pair<ofCloudColourMode, std::string>> cycle = {
      {CLOUD_COLOUR_DEPTH, "colours: depth map"},
      {CLOUD_COLOUR_HEIGHT, "colours: height above the floor"},
      {CLOUD_COLOUR_SINGLE, "colours: one colour"},
      {CLOUD_COLOUR_PICTURE, "colours: the picture"}};
  for (const auto& step : cycle) {
    // The cloud's depths are left to their defaults, as changing colours does not need them.
    EXPECT_EQ(ofActOnCloud(ACTION_NEXT_COLOURS, s), step.second);
    EXPECT_EQ(s.colours, step.first);
  }
  // Each mode must survive the trip to its name and back, so a mode added before
  // CLOUD_COLOUR_MODES needs a name of its own that the lookup knows.
  for (int m = 0; m < CLOUD_COLOUR_MODES; ++m) {
    const auto mode = static_cast<ofCloudColourMode>(m);
    EXPECT_EQ(ofCloudColourByName(ofCloudColourName(mode)), mode);
  }
  // The number of modes doubles as the answer for an unknown name. Capital letters matter: "Depth"
  // is not "depth".
  EXPECT_EQ(ofCloudColourByName("Depth"), CLOUD_COLOUR_MODES);
  EXPECT_EQ(ofCloudColourByName(""), CLOUD_COLOUR_MODES);
}

// Both limits are inclusive: 1750 passes a near limit of 1750 and 2750 passes a far limit of 2750,
// while 2751 does not. With the far limit off, even 65535, the largest reading a uint16_t can
// hold, is shown.
TEST(CloudStyle, LimitsLetThroughWhatLiesBetweenThem) {
  struct Case {
    int nearMm, farMm;
    uint16_t d;
    bool shown;
  };
  constexpr int kOff = ofCloudStyle::kMaxLimitMm;
  const Case cases[] = {
      {0, kOff, 1, true},       {0, kOff, 65535, true}, {1750, kOff, 1500, false}, {1750, kOff, 1750, true},
      {0, 2750, 2750, true},    {0, 2750, 2751, false}, {0, 2750, 3000, false},    {1000, 2000, 999, false},
      {1000, 2000, 1500, true}, {0, 9750, 9751, false},
  };
  for (const Case& c : cases) {
    ofCloudStyle s;
    s.nearMm = c.nearMm;
    s.farMm = c.farMm;
    EXPECT_EQ(s.shows(c.d), c.shown) << c.nearMm << ".." << c.farMm << " at " << c.d;
  }
}

TEST(CloudColours, MapsRunFromNearToFarAndLowToHigh) {
  struct Case {
    const char* name;
    ofRgbaFloat got, want;
  };
  // The map's two ends and its middle. Positions outside 0 to 1 take the colour of the nearer end,
  // and NaN takes the start.
  const ofRgbaFloat darkBlue{0.0f, 0.0f, 0.6f, 1}, red{0.9f, 0.0f, 0.0f, 1}, green{0.0f, 0.8f, 0.0f, 1};
  // The depth map runs against the colour map, with near depths at the red end and far ones at the
  // blue end. A range of no width would divide by zero, so it has an answer of its own, red. The
  // height map starts kHeightBelowMm under the floor and spans kHeightRangeMm, so half that range
  // above its start is green.
  const Case cases[] = {
      {"map start", ofCloudColourMap(0), darkBlue},
      {"map end", ofCloudColourMap(1), red},
      {"map middle", ofCloudColourMap(0.5f), green},
      {"below the map", ofCloudColourMap(-3), darkBlue},
      {"above the map", ofCloudColourMap(7), red},
      {"NaN", ofCloudColourMap(std::nanf("")), darkBlue},
      {"depth: near end red", ofDepthMapColour(1500, 1500, 3000), red},
      {"depth: far end blue", ofDepthMapColour(3000, 1500, 3000), darkBlue},
      {"depth: beyond the far end", ofDepthMapColour(5000, 1500, 3000), darkBlue},
      {"depth: a range of no width", ofDepthMapColour(2000, 2000, 2000), red},
      {"height: well below the floor", ofHeightMapColour(-2000), darkBlue},
      {"height: the map's middle",
       ofHeightMapColour(ofCloudStyle::kFloorY - ofCloudStyle::kHeightBelowMm + ofCloudStyle::kHeightRangeMm / 2),
       green},
      {"height: far above", ofHeightMapColour(5000), red},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(sameColour(c.got, c.want))
        << c.name << ": " << c.got.r << " " << c.got.g << " " << c.got.b << " " << c.got.a;
  }
  // Every step along the map changes the colour: neighbouring depths are told apart.
  for (int i = 0; i < 100; ++i) {
    EXPECT_FALSE(sameColour(ofCloudColourMap(i / 100.0f), ofCloudColourMap((i + 1) / 100.0f))) << i;
  }
  // The floor's rows in the scene (1.8 to 3 m deep, 600 to 800 mm below the sensor) differ from
  // the wall's rows above them.
  EXPECT_FALSE(sameColour(ofHeightMapColour(-700), ofHeightMapColour(500)));
  // Heights only 100 mm apart within the floor's own band must differ as well, so that the floor
  // does not become one flat patch of colour.
  EXPECT_FALSE(sameColour(ofHeightMapColour(-700), ofHeightMapColour(-600)));
  // 2250 lies 750 into a range of 1500, exactly half, which a float holds without rounding, so
  // plain equality works. The middle is the same from either end, so this does not check the
  // direction.
  EXPECT_EQ(ofDepthMapPosition(2250, 1500, 3000), 0.5f);
}

// The width is 160 times the smaller of w / 1024 and h / 768. For 640 x 420 these are 0.625 and
// 0.546875, so the height decides and the width is 87.5; for 2048 x 768 the extra width changes
// nothing.
TEST(Thumbnails, ScaleWithTheWindow) {
  struct Case {
    int w, h;
    float width;  // of each thumbnail on screen; the height is 3/4 of it
  };
  const Case cases[] = {{1024, 768, 160}, {2048, 1536, 320}, {640, 480, 100}, {640, 420, 87.5f},
                        {2048, 768, 160}, {512, 768, 80},    {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    // The depth picture sits in the window's corner, the raw depth directly below it and the
    // picture directly to its right, so the positions of the other two follow from its size.
    const ofRectangle depth = ofThumbnailOnScreen(ofViewerLayout::DEPTH_PICTURE, c.w, c.h);
    const ofRectangle raw = ofThumbnailOnScreen(ofViewerLayout::RAW_DEPTH, c.w, c.h);
    const ofRectangle picture = ofThumbnailOnScreen(ofViewerLayout::PICTURE, c.w, c.h);
    EXPECT_FLOAT_EQ(depth.width, c.width);
    EXPECT_FLOAT_EQ(depth.height, c.width * 3 / 4);
    EXPECT_EQ(depth.x, 0);
    EXPECT_EQ(depth.y, 0);
    EXPECT_EQ(raw.x, 0);
    EXPECT_FLOAT_EQ(raw.y, depth.height);
    EXPECT_FLOAT_EQ(picture.x, depth.width);
    EXPECT_EQ(picture.y, 0);
    EXPECT_FLOAT_EQ(raw.width, c.width);
    EXPECT_FLOAT_EQ(picture.width, c.width);
    // A window of no size would make the share 0 / 0, a NaN that fails any comparison, so that row
    // skips this check.
    if (c.w > 0) {
      // Together they cover a fixed share of the window's smaller side's square at most: under a
      // tenth of a 640 x 420 window, as of the 1024 x 768 one.
      const float covered = 3 * depth.width * depth.height / (static_cast<float>(c.w) * c.h);
      EXPECT_LT(covered, 0.1f);
    }
  }
  // In the window the viewer opens they are where they always were.
  for (auto t : {ofViewerLayout::DEPTH_PICTURE, ofViewerLayout::RAW_DEPTH, ofViewerLayout::PICTURE}) {
    // At this size the scale is exactly 1, so the floats can be compared for equality.
    const ofRectangle a = ofThumbnailOnScreen(t, 1024, 768), b = ofViewerLayout::thumbnailOnScreen(t);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
  }
  // The flag says that the picture is infrared. It changes the picture's label but not that of the
  // raw depth.
  EXPECT_STREQ(ofThumbnailLabel(ofViewerLayout::DEPTH_PICTURE, false), "depth");
  EXPECT_STREQ(ofThumbnailLabel(ofViewerLayout::RAW_DEPTH, true), "raw depth");
  EXPECT_STREQ(ofThumbnailLabel(ofViewerLayout::PICTURE, false), "colour");
  EXPECT_STREQ(ofThumbnailLabel(ofViewerLayout::PICTURE, true), "infrared");
}

// A depth of 0 means no reading and is black whatever the range. Readings outside the range take
// the level of the nearer end, and a range of no width gives the near level.
TEST(Thumbnails, DepthGreyRampSpansTheReadings) {
  struct Case {
    int d, nearMm, farMm, level;
  };
  const Case cases[] = {
      {0, 1500, 3000, 0},
      {1500, 1500, 3000, kRampNear},
      {3000, 1500, 3000, kRampFar},
      {2250, 1500, 3000, (kRampNear + kRampFar) / 2},
      {2000, 2000, 2000, kRampNear},
      {900, 1000, 2000, kRampNear},
      {9000, 1000, 2000, kRampFar},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ofDepthGreyLevel(c.d, c.nearMm, c.farMm), c.level) << c.d << " in " << c.nearMm << ".." << c.farMm;
  }
  // A picture: no reading black, the nearest reading light, the farthest dark; the buffer is kept.
  ofPixels16 raw;
  raw.allocate(4, 1, 1);
  // The ramp takes its ends from the readings themselves, here 1500 and 3000. The 0 must not count
  // as the nearest, or 1500 would no longer get kRampNear.
  const uint16_t depths[] = {0, 1500, 3000, 2250};
  for (int i = 0; i < 4; ++i) *raw.pixelAt(i) = depths[i];
  ofPixels grey;
  ofDepthGreyRamp(raw, grey);
  ASSERT_EQ(grey.getWidth(), 4);
  ASSERT_EQ(grey.channelCount(), 1);
  EXPECT_EQ(grey.getPixels()[0], 0);
  EXPECT_EQ(grey.getPixels()[1], kRampNear);
  EXPECT_EQ(grey.getPixels()[2], kRampFar);
  EXPECT_EQ(grey.getPixels()[3], (kRampNear + kRampFar) / 2);
  // The same pointer after a second call of the same size shows that the buffer was reused rather
  // than allocated again.
  const uint8_t* kept = grey.getPixels();
  ofDepthGreyRamp(raw, grey);
  EXPECT_EQ(grey.getPixels(), kept);
  // An empty raw picture must also empty the output, so that no old thumbnail stays behind.
  ofDepthGreyRamp(ofPixels16(), grey);
  EXPECT_FALSE(grey.isAllocated());
}

// Each window pixel covers 4 x 4 picture pixels, and the one at its centre is read: (310 - 160) *
// 4 + 2 = 602 across and 20 * 4 + 2 = 82 down. The thumbnail's right and bottom edges are outside
// it, so x = 320 and y = 120 read nothing.
TEST(Thumbnails, PictureThumbnailReadsThePixelUnderThePointer) {
  ofPixels colour;
  // The case at (160, 0) reads picture pixel 2, 2, which is not written here, and expects 0 0 0,
  // so it relies on allocate clearing the buffer.
  colour.allocate(640, 480, 3);
  // The index counts channel values, not pixels, hence the factor 3; the infrared picture below
  // has one channel and needs none.
  uint8_t* p = colour.pixelAt((82 * 640 + 602) * 3);
  p[0] = 200, p[1] = 40, p[2] = 30;
  ofPixels infrared;
  infrared.allocate(640, 480, 1);
  *infrared.pixelAt(82 * 640 + 602) = 123;
  const ofRectangle thumb(
      160, 0, 160,
      120);  // window pixel (310, 20) covers picture pixels 600..603 x 80..83; its centre lies on (602, 82)
  struct Case {
    int mx, my;
    const ofPixels* picture;
    bool infrared;
    std::string text;
  };
  const Case cases[] = {
      {310, 20, &colour, false, "colour 200 40 30 at 602, 82"},
      {310, 20, &infrared, true, "infrared 123 at 602, 82"},
      {160, 0, &colour, false, "colour 0 0 0 at 2, 2"},
      {159, 20, &colour, false, ""},
      {320, 20, &colour, false, ""},
      {310, 120, &colour, false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ofReadThumbnailPicture(c.mx, c.my, thumb, *c.picture, c.infrared), c.text) << c.mx << ", " << c.my;
  }
  // The pointer is inside the thumbnail, but an empty picture has no pixel to read and gives no
  // text.
  EXPECT_EQ(ofReadThumbnailPicture(310, 20, thumb, ofPixels(), false), "");
}

// Either reason is enough alone: depth colours without limits, or a near or far limit with other
// colours.
TEST(DepthLegend, ShowsWithDepthColoursOrALimit) {
  struct Case {
    bool depthColours;
    int nearMm, farMm;
    bool shown;
  };
  const Case cases[] = {{false, 0, ofCloudStyle::kMaxLimitMm, false},
                        {true, 0, ofCloudStyle::kMaxLimitMm, true},
                        {false, 500, ofCloudStyle::kMaxLimitMm, true},
                        {false, 0, 4000, true}};
  for (const Case& c : cases) {
    ofDepthLegendState s;
    s.depthColours = c.depthColours;
    ofCloudStyle style;
    style.nearMm = c.nearMm;
    style.farMm = c.farMm;
    EXPECT_EQ(ofDepthLegendShown(s, style), c.shown);
  }
  // The depth is rounded to whole millimetres, so 3004.6 reads 3005.
  EXPECT_EQ(ofDepthLegendEndText(3004.6f, true), "3005 mm");
  EXPECT_EQ(ofDepthLegendEndText(3000, false), "");
  const ofRectangle bar = ofDepthLegendBar(1024, 768);
  EXPECT_GT(bar.height, 500);
  EXPECT_LE(bar.x + bar.width, 1024);
  EXPECT_GT(bar.x, 900);
}

TEST(UserResults, ToldResultsReachTheWindowOnceInOrder) {
  ofTakeToldResults();  // nothing left from elsewhere
  // Silencing the log must not stop results from reaching the user: both are still expected in the
  // window below.
  ofSetLogThreshold(LOG_SILENT);
  ofTellUser(LOG_NOTICE, "window saved: a.png");
  ofTellUser(LOG_ERROR, "cannot record: no stream is on");
  ofSetLogThreshold(LOG_NOTICE);
  ofScreenMessages messages;
  EXPECT_TRUE(ofShowToldResults(messages, 1000));
  // update returns true when the lines change: here as they appear, later as they go, and false in
  // between.
  EXPECT_TRUE(messages.update(1000));
  EXPECT_EQ(messages.lines(), (std::vector<std::string>{"window saved: a.png", "cannot record: no stream is on"}));
  // Told once: a second call shows nothing new, and the messages go after their time.
  EXPECT_FALSE(ofShowToldResults(messages, 1001));
  // The time runs from 1000, when the messages were shown: they are still there one millisecond
  // before kDefaultMs has passed and gone exactly when it has.
  EXPECT_FALSE(messages.update(1000 + ofScreenMessages::kDefaultMs - 1));
  EXPECT_TRUE(messages.update(1000 + ofScreenMessages::kDefaultMs));
  EXPECT_TRUE(messages.lines().empty());
}

// Options left out keep the defaults of step 4, size 4 and picture colours. Point sizes run from 1
// to 16, so 0 and 17 are refused, as are a step of 3, an option without its value and an unknown
// colour name.
TEST(CloudOptions, StartTheCloudAsGiven) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    int step;
    float size;
    ofCloudColourMode colours;
  };
  const Case cases[] = {
      {{}, true, 4, 4, CLOUD_COLOUR_PICTURE},
      {{"--step", "1", "--point-size", "2", "--colours", "depth"}, true, 1, 2, CLOUD_COLOUR_DEPTH},
      {{"--step", "8", "--colours", "single"}, true, 8, 4, CLOUD_COLOUR_SINGLE},
      {{"--point-size", "16", "--colours", "height"}, true, 4, 16, CLOUD_COLOUR_HEIGHT},
      {{"--step", "3"}, false, 0, 0, CLOUD_COLOUR_PICTURE},
      {{"--step"}, false, 0, 0, CLOUD_COLOUR_PICTURE},
      {{"--point-size", "0"}, false, 0, 0, CLOUD_COLOUR_PICTURE},
      {{"--point-size", "17"}, false, 0, 0, CLOUD_COLOUR_PICTURE},
      {{"--colours", "rainbow"}, false, 0, 0, CLOUD_COLOUR_PICTURE},
  };
  for (const Case& c : cases) {
    const ofViewerOptions o = ofParseViewerCommandLine(c.args);
    EXPECT_EQ(o.action == ofViewerOptions::RUN, c.ok) << o.error;
    if (!c.ok) {
      EXPECT_FALSE(o.error.empty());
      // A refused command line promises only an error text, so the step, size and colours in those
      // rows are fillers that are not compared.
      continue;
    }
    EXPECT_EQ(o.cloud.step, c.step);
    EXPECT_EQ(o.cloud.pointSize, c.size);
    EXPECT_EQ(o.cloud.colours, c.colours);
  }
}

// A row maps linearly to a depth, which is then rounded to 250 mm. Row 386 is 322 of 644 down,
// half way, giving 2250. Row 225 is a quarter down, giving 2625, which rounds up to 2750. Dragging
// an end back to or past its own end of the bar turns its limit off.
TEST(DepthLegend, DraggingAnEndMovesItsLimit) {
  // In the 1024 x 768 window the bar runs from row 64 (far, 3000 mm here) to row 708 (near, 1500 mm).
  ofDepthLegendState shown;
  shown.depthColours = true;
  shown.nearestMm = 1500;
  shown.farthestMm = 3000;
  const ofRectangle bar = ofDepthLegendBar(1024, 768);
  // The rows in the cases are worked out from this top and height, so the test stops here if the
  // bar is laid out differently.
  ASSERT_EQ(bar.y, 64);
  ASSERT_EQ(bar.height, 644);
  const int x = static_cast<int>(bar.x + bar.width / 2);
  constexpr int kOff = ofCloudStyle::kMaxLimitMm;
  struct Case {
    const char* name;
    bool depthColours;
    // A press need not hit an end exactly: row 60, just above the bar, still takes the far end,
    // and row 700 takes the near one.
    int pressX, pressY, dragY;
    ofDepthLegendDrag::End end;
    int nearMm, farMm;  // after the drag (from no limits)
  };
  const Case cases[] = {
      {"far end to the middle", true, x, 70, 386, ofDepthLegendDrag::FAR_END, 0, 2250},
      {"far end to a quarter", true, x, 60, 64 + 161, ofDepthLegendDrag::FAR_END, 0, 2750},
      {"far end back to the top: off", true, x, 70, 40, ofDepthLegendDrag::FAR_END, 0, kOff},
      {"near end to the middle", true, x, 700, 386, ofDepthLegendDrag::NEAR_END, 2250, kOff},
      {"near end past the bottom: off", true, x, 700, 760, ofDepthLegendDrag::NEAR_END, 0, kOff},
      {"beside the bar", true, static_cast<int>(bar.x) - 40, 70, 386, ofDepthLegendDrag::NONE, 0, kOff},
      {"without the depth colours no bar", false, x, 70, 386, ofDepthLegendDrag::NONE, 0, kOff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ofDepthLegendState s = shown;
    s.depthColours = c.depthColours;
    ofDepthLegendDrag drag;
    // press returns true only when it takes hold of an end, so a press beside the bar or with no
    // bar shown is left unclaimed.
    EXPECT_EQ(drag.press(c.pressX, c.pressY, s, 1024, 768), c.end != ofDepthLegendDrag::NONE);
    EXPECT_EQ(drag.end(), c.end);
    ofCloudStyle style;
    // drag is not given the legend's state, so it works with the depth range kept from press. When
    // press took no end, the style must stay as it was.
    drag.drag(c.dragY, style, 1024, 768);
    EXPECT_EQ(style.nearMm, c.nearMm);
    EXPECT_EQ(style.farMm, c.farMm);
    // release reports which end was held and lets go of it, so the drag that follows has nothing
    // to move and returns false.
    EXPECT_EQ(drag.release(), c.end);
    EXPECT_EQ(drag.end(), ofDepthLegendDrag::NONE);
    EXPECT_FALSE(drag.drag(100, style, 1024, 768));
  }
}
