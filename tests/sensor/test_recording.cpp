// Recordings: the maker's files play back the synthetic scene through OpenNI's own player; the
// guard accepts every kind of file the maker writes and refuses broken ones, as OpenNI itself does;
// and no corrupted copy of a recording that the guard lets through takes the process down.
#include <gtest/gtest.h>

#include <XnCodecIDs.h>
#include <XnOpenNI.h>
#include <XnPropNames.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "SensorTestEnv.h"
#include "ofSyntheticScene.h"
#include "ofxOpenNIRecording.h"

namespace {

namespace scene = ofSyntheticScene;
using Bytes = std::vector<uint8_t>;

// A context with one recording opened on it (as fast as it plays, no looping) and its depth,
// colour and infrared nodes (null when not recorded). Releases all of it.
struct Playback {
  XnContext* context = nullptr;
  XnNodeHandle player = nullptr;
  XnNodeHandle depth = nullptr, image = nullptr, infra = nullptr;
  XnStatus status = XN_STATUS_OK;  // of the open (or of the first step that failed)

  explicit Playback(const std::string& path) {
    status = xnInit(&context);
    if (status != XN_STATUS_OK) return;
    status = xnContextOpenFileRecordingEx(context, path.c_str(), &player);
    if (status != XN_STATUS_OK) return;
    xnSetPlaybackSpeed(player, XN_PLAYBACK_SPEED_FASTEST);
    xnSetPlayerRepeat(player, FALSE);
    xnFindExistingRefNodeByType(context, XN_NODE_TYPE_DEPTH, &depth);
    xnFindExistingRefNodeByType(context, XN_NODE_TYPE_IMAGE, &image);
    xnFindExistingRefNodeByType(context, XN_NODE_TYPE_IR, &infra);
    status = xnStartGeneratingAll(context);
  }
  ~Playback() {
    for (XnNodeHandle node : {infra, image, depth, player}) {
      if (node) xnProductionNodeRelease(node);
    }
    if (context) xnContextRelease(context);
  }
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  bool opened() const { return status == XN_STATUS_OK; }
  std::string message() const { return xnGetStatusString(status); }
};

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Pixels of one played frame that differ from the scene: count and the first one, described.
struct Mismatch {
  int count = 0;
  std::string first;
  void add(int x, int y, const std::string& what) {
    if (count++ == 0) first = "(" + std::to_string(x) + "," + std::to_string(y) + ") " + what;
  }
};

// ---------------------------------------------------------------------------------------------
// Playback of what the maker wrote

struct PlaybackCase {
  const char* name;
  bool compressed;
  double colourMeanError;  // largest mean |played - scene| over the colour channels allowed
};

class RecordingPlayback : public ::testing::TestWithParam<PlaybackCase> {};

TEST_P(RecordingPlayback, PlaysTheSceneBackFrameByFrame) {
  const PlaybackCase& c = GetParam();
  const int frames = 30;
  const std::string& path = sensortest::recording(frames, true, true, c.compressed);
  Playback play(path);
  ASSERT_TRUE(play.opened()) << play.message();
  ASSERT_TRUE(play.depth && play.image && play.infra);

  XnUInt32 recorded = 0;
  ASSERT_EQ(xnGetPlayerNumFrames(play.player, "Depth1", &recorded), XN_STATUS_OK);
  EXPECT_EQ(recorded, static_cast<XnUInt32>(frames));
  for (XnNodeHandle node : {play.depth, play.image, play.infra}) {
    XnMapOutputMode mode{};
    ASSERT_EQ(xnGetMapOutputMode(node, &mode), XN_STATUS_OK);
    EXPECT_EQ(mode.nXRes, static_cast<XnUInt32>(scene::kWidth));
    EXPECT_EQ(mode.nYRes, static_cast<XnUInt32>(scene::kHeight));
    EXPECT_EQ(mode.nFPS, static_cast<XnUInt32>(scene::kFps));
  }
  EXPECT_EQ(xnGetPixelFormat(play.image), XN_PIXEL_FORMAT_RGB24);

  const std::vector<int> compared = {1, 2, 15, 28, 29, 30};  // the box wraps after frame 28
  XnUInt64 previousTime = 0;
  for (int frame = 1; frame <= frames; ++frame) {
    ASSERT_EQ(xnWaitAndUpdateAll(play.context), XN_STATUS_OK) << "frame " << frame;
    for (XnNodeHandle node : {play.depth, play.image, play.infra}) {
      EXPECT_EQ(xnGetFrameID(node), static_cast<XnUInt32>(frame));
    }
    const XnUInt64 time = xnGetTimestamp(play.depth);  // us, from 0 at the first frame
    if (frame > 1) {
      EXPECT_NEAR(static_cast<double>(time - previousTime), 1e6 / scene::kFps, 1.0) << "frame " << frame;
    }
    previousTime = time;
    if (std::find(compared.begin(), compared.end(), frame) == compared.end()) continue;

    const XnDepthPixel* depth = xnGetDepthMap(play.depth);
    const XnUInt8* rgb = xnGetImageMap(play.image);
    const XnIRPixel* infra = xnGetIRMap(play.infra);
    Mismatch depthOff, infraOff, colourOff;
    double colourError = 0;
    for (int y = 0, i = 0; y < scene::kHeight; ++y) {
      for (int x = 0; x < scene::kWidth; ++x, ++i) {
        if (depth[i] != scene::depthAt(frame, x, y)) depthOff.add(x, y, std::to_string(depth[i]));
        if (infra[i] != scene::infraAt(frame, x, y)) infraOff.add(x, y, std::to_string(infra[i]));
        const scene::Rgb want = scene::colorAt(frame, x, y);
        const scene::Rgb got{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
        if (!(got == want)) colourOff.add(x, y, "differs");
        colourError += std::abs(got.r - want.r) + std::abs(got.g - want.g) + std::abs(got.b - want.b);
      }
    }
    colourError /= 3.0 * scene::kWidth * scene::kHeight;
    EXPECT_EQ(depthOff.count, 0) << "frame " << frame << ", first at " << depthOff.first;
    EXPECT_EQ(infraOff.count, 0) << "frame " << frame << ", first at " << infraOff.first;
    if (c.colourMeanError == 0) {
      EXPECT_EQ(colourOff.count, 0) << "frame " << frame << ", first at " << colourOff.first;
    } else {
      EXPECT_LE(colourError, c.colourMeanError) << "frame " << frame;
      EXPECT_GT(colourOff.count, 0) << "JPEG is lossy: some colour must differ";
    }
  }
  EXPECT_EQ(xnWaitAndUpdateAll(play.context), XN_STATUS_EOF);
}

INSTANTIATE_TEST_SUITE_P(Codecs, RecordingPlayback,
                         ::testing::Values(PlaybackCase{"Raw", false, 0.0}, PlaybackCase{"Compressed", true, 3.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingMaker, CompressedRecordingIsMuchSmaller) {
  const auto raw = std::filesystem::file_size(sensortest::recording(30, true, true, false));
  const auto small = std::filesystem::file_size(sensortest::recording(30, true, true, true));
  // Raw: 2,150,400 bytes of pixels a frame.
  EXPECT_GT(raw, 30u * 2150400u);
  EXPECT_LT(small * 10, raw) << small << " vs " << raw << " bytes";
}

TEST(RecordingMaker, RecordsFieldOfViewAndMaxDepthForWorldCoordinates) {
  Playback play(sensortest::recording(1, false, false));
  ASSERT_TRUE(play.opened()) << play.message();
  ASSERT_TRUE(play.depth);
  EXPECT_EQ(play.image, nullptr);
  EXPECT_EQ(play.infra, nullptr);
  XnFieldOfView fov{};
  ASSERT_EQ(xnGetDepthFieldOfView(play.depth, &fov), XN_STATUS_OK);
  EXPECT_EQ(fov.fHFOV, scene::kHorizontalFov);
  EXPECT_EQ(fov.fVFOV, scene::kVerticalFov);
  EXPECT_EQ(xnGetDeviceMaxDepth(play.depth), scene::kMaxDepth);

  struct Point {
    XnPoint3D projective, world;
  };
  // clang-format off
  const Point points[] = {
      {{320, 240, 1000}, {0, 0, 1000}},
      {{0, 0, 1000}, {-555.73f, 416.80f, 1000}},
      {{639, 479, 2000}, {1107.99f, -830.13f, 2000}},
  };
  // clang-format on
  for (const Point& p : points) {
    XnPoint3D world{};
    ASSERT_EQ(xnConvertProjectiveToRealWorld(play.depth, 1, &p.projective, &world), XN_STATUS_OK);
    EXPECT_NEAR(world.X, p.world.X, 0.01) << p.projective.X << "," << p.projective.Y;
    EXPECT_NEAR(world.Y, p.world.Y, 0.01) << p.projective.X << "," << p.projective.Y;
    EXPECT_FLOAT_EQ(world.Z, p.world.Z);
  }
}

TEST(RecordingMaker, RefusesWhatItCannotMakeAndLeavesNothingBehind) {
  ofRecordingOptions options;
  std::string error;
  options.frames = 0;
  const std::string noFrames = sensortest::freshPath("none") + ".oni";
  EXPECT_FALSE(ofMakeRecording(noFrames, options, &error));
  EXPECT_NE(error.find("frames"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(noFrames));

  options.frames = 2;
  const std::string unwritable = sensortest::tempDir() + "/no-such-folder/x.oni";
  EXPECT_FALSE(ofMakeRecording(unwritable, options, &error));
  EXPECT_NE(error.find("Failed to open the file!"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(unwritable));
}

// ---------------------------------------------------------------------------------------------
// Module list

TEST(OpenNIModules, ListsOurModulesAndTheMachinesSensorDrivers) {
  const std::string machine = sensortest::freshPath("machine-modules.xml");
  writeFile(machine, [] {
    const std::string text =
        "<Modules>\n"
        "  <Module path=\"/usr/lib/libnimMockNodes.so.0\" configDir=\"/etc/openni\" />\n"
        "  <Module path=\"/usr/lib/libXnDeviceSensorV2.so.0\" configDir=\"/etc/openni\" />\n"
        "  <!-- <Module path=\"/usr/lib/libDisabled.so.0\" /> -->\n"
        "  <Module path=\"/usr/lib/x86_64-linux-gnu/libnimRecorder.so.0\" />\n"
        "  <Module path=\"/usr/lib/libXnDeviceFile.so.0\"></Module>\n"
        "</Modules>\n";
    return Bytes(text.begin(), text.end());
  }());
  struct Case {
    bool withDevices;
    std::vector<std::string> paths;  // in order
  };
  const std::vector<std::string> own = {"/usr/lib/libnimMockNodes.so.0", "/usr/lib/libnimCodecs.so.0",
                                        "/usr/lib/libnimRecorder.so.0"};
  std::vector<std::string> all = own;
  all.push_back("/usr/lib/libXnDeviceSensorV2.so.0");
  all.push_back("/usr/lib/libXnDeviceFile.so.0");
  for (const Case& c : {Case{false, own}, Case{true, all}}) {
    const std::string dir = sensortest::freshPath("modules");
    ASSERT_TRUE(ofUseOpenNIModules(dir, c.withDevices, machine));
    EXPECT_EQ(std::string(std::getenv("OPEN_NI_INSTALL_PATH")), dir);
    const Bytes bytes = readFile(dir + "/var/lib/ni/modules.xml");
    const std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> paths;
    for (size_t at = text.find("path=\""); at != std::string::npos; at = text.find("path=\"", at + 1)) {
      paths.push_back(text.substr(at + 6, text.find('"', at + 6) - at - 6));
    }
    EXPECT_EQ(paths, c.paths) << text;
    EXPECT_NE(text.find("libnimRecorder.so.0\" configDir=\"/etc/openni\""), std::string::npos) << text;
    // The licence list is there before any context starts (OpenNI would write it then, while a
    // helper process may be reading it).
    const Bytes licences = readFile(dir + "/var/lib/ni/licenses.xml");
    EXPECT_EQ(std::string(licences.begin(), licences.end()), "<Licenses />\n");
  }
  // Back to the run's own list; OpenNI still makes and plays recordings through it.
  ASSERT_TRUE(ofUseOpenNIModules(sensortest::tempDir(), false));
  Playback play(sensortest::recording(1, false, false));
  EXPECT_TRUE(play.opened()) << play.message();
}

// ---------------------------------------------------------------------------------------------
// The guard

struct AcceptCase {
  int frames;
  bool image, infra, compressed;
};

class GuardAccepts : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(GuardAccepts, EveryKindOfRecordingTheMakerWrites) {
  const AcceptCase& c = GetParam();
  const std::string& path = sensortest::recording(c.frames, c.image, c.infra, c.compressed);
  std::string why = "untouched";
  ofRecordingContents contents;
  EXPECT_TRUE(ofCheckRecordingFile(path, &why, &contents)) << why;
  EXPECT_EQ(why, "untouched");  // no reason when accepted
  EXPECT_EQ(contents.depthFrames, static_cast<uint32_t>(c.frames));
  EXPECT_EQ(contents.pictureFrames, c.image || c.infra ? static_cast<uint32_t>(c.frames) : 0u);
  Playback play(path);
  ASSERT_TRUE(play.opened()) << play.message();
  XnUInt32 frames = 0;
  EXPECT_EQ(xnGetPlayerNumFrames(play.player, "Depth1", &frames), XN_STATUS_OK);
  EXPECT_EQ(frames, static_cast<XnUInt32>(c.frames));
  EXPECT_EQ(play.image != nullptr, c.image);
  EXPECT_EQ(play.infra != nullptr, c.infra);
}

INSTANTIATE_TEST_SUITE_P(Recordings, GuardAccepts,
                         ::testing::Values(AcceptCase{1, false, false, false}, AcceptCase{1, true, true, true},
                                           AcceptCase{2, false, true, true}, AcceptCase{3, true, false, true},
                                           AcceptCase{30, true, true, false}, AcceptCase{30, true, true, true},
                                           AcceptCase{150, true, true, true}),
                         [](const auto& info) {
                           const AcceptCase& c = info.param;
                           return std::to_string(c.frames) + "Frames" + (c.image ? "Colour" : "") +
                                  (c.infra ? "Infrared" : "") + (c.compressed ? "Compressed" : "Raw");
                         });

// The stand-in nodes' names, in the order makeStandIns makes them.
const char* const kStandInNames[3] = {"Depth1", "Image1", "IR1"};
// Three ready stand-in nodes in context (depth, RGB24 colour, infrared) of one output mode, for
// recordings made straight through OpenNI's recorder; custom: they take custom properties too.
// Empty, or the step that failed with OpenNI's reason.
std::string makeStandIns(XnContext* context, const XnMapOutputMode& mode, bool custom, XnNodeHandle nodes[3]) {
  const XnProductionNodeType types[3] = {XN_NODE_TYPE_DEPTH, XN_NODE_TYPE_IMAGE, XN_NODE_TYPE_IR};
  const int bytesPerPixel[3] = {2, 3, 2};
  XnSupportedPixelFormats formats{};
  formats.m_bRGB24 = TRUE;
  std::string failed;
  auto step = [&failed](XnStatus status, const char* what) {
    if (failed.empty() && status != XN_STATUS_OK) failed = std::string(what) + ": " + xnGetStatusString(status);
  };
  for (int n = 0; n < 3 && failed.empty(); ++n) {
    step(xnCreateMockNode(context, types[n], kStandInNames[n], &nodes[n]), "mock node");
    if (!failed.empty()) break;
    step(xnSetIntProperty(nodes[n], XN_PROP_SUPPORTED_MAP_OUTPUT_MODES_COUNT, 1), "modes count");
    step(xnSetGeneralProperty(nodes[n], XN_PROP_SUPPORTED_MAP_OUTPUT_MODES, sizeof(mode),
                              const_cast<XnMapOutputMode*>(&mode)),
         "modes");
    step(xnSetMapOutputMode(nodes[n], &mode), "mode");
    step(xnSetIntProperty(nodes[n], XN_PROP_BYTES_PER_PIXEL, bytesPerPixel[n]), "bytes per pixel");
    if (custom) step(xnSetIntProperty(nodes[n], XN_CAPABILITY_EXTENDED_SERIALIZATION, 1), "custom properties");
    if (types[n] == XN_NODE_TYPE_IMAGE) {
      step(xnSetGeneralProperty(nodes[n], XN_PROP_SUPPORTED_PIXEL_FORMATS, sizeof(formats), &formats), "formats");
      step(xnSetIntProperty(nodes[n], XN_PROP_PIXEL_FORMAT, XN_PIXEL_FORMAT_RGB24), "pixel format");
    }
    step(xnSetIntProperty(nodes[n], XN_PROP_STATE_READY, 1), "ready");
  }
  return failed;
}

// Beyond what the maker writes, straight from OpenNI's recorder: a stream joining late, one leaving
// early (its seek table then sits mid-file), one at half rate, and number and string properties
// set mid-recording, one with a name longer than a node name may be.
TEST(GuardAcceptsRecorder, StreamsJoiningAndLeavingMidRecording) {
  const std::string path = sensortest::freshPath("mid-recording") + ".oni";
  XnContext* context = nullptr;
  ASSERT_EQ(xnInit(&context), XN_STATUS_OK);
  XnNodeHandle nodes[3] = {};  // depth, colour, infrared
  XnNodeHandle recorder = nullptr;
  const XnMapOutputMode mode{scene::kWidth, scene::kHeight, scene::kFps};
  bool ok = true;
  auto check = [&ok](XnStatus status, const char* step) {
    EXPECT_EQ(status, XN_STATUS_OK) << step << ": " << xnGetStatusString(status);
    ok = ok && status == XN_STATUS_OK;
  };
  const std::string standIns = makeStandIns(context, mode, true, nodes);
  EXPECT_EQ(standIns, "");
  ok = standIns.empty();
  if (ok) check(xnCreateRecorder(context, nullptr, &recorder), "recorder");
  if (ok) check(xnSetRecorderDestination(recorder, XN_RECORD_MEDIUM_FILE, path.c_str()), "destination");
  if (ok) check(xnAddNodeToRecording(recorder, nodes[0], XN_CODEC_16Z), "add depth");
  if (ok) check(xnAddNodeToRecording(recorder, nodes[1], XN_CODEC_JPEG), "add colour");
  const size_t pixels = static_cast<size_t>(scene::kWidth) * scene::kHeight;
  std::vector<uint8_t> data(pixels * 3, 40);
  for (XnUInt32 frame = 1; frame <= 8 && ok; ++frame) {
    const XnUInt64 time = frame * 33333u;
    check(xnMockDepthSetData(nodes[0], frame, time, static_cast<XnUInt32>(pixels * 2),
                             reinterpret_cast<const XnDepthPixel*>(data.data())),
          "depth data");
    if (frame % 2 == 0 && frame < 6) {
      check(xnMockImageSetData(nodes[1], frame, time, static_cast<XnUInt32>(pixels * 3), data.data()), "colour");
    }
    if (frame == 3) check(xnAddNodeToRecording(recorder, nodes[2], XN_CODEC_UNCOMPRESSED), "add infrared");
    if (frame >= 3) {
      check(xnMockIRSetData(nodes[2], frame, time, static_cast<XnUInt32>(pixels * 2),
                            reinterpret_cast<const XnIRPixel*>(data.data())),
            "infrared data");
    }
    if (frame == 4) check(xnSetRealProperty(nodes[0], "ourReal", 2.5), "real property");
    if (frame == 4) check(xnSetIntProperty(nodes[0], std::string(100, 'n').c_str(), 7), "long property name");
    if (frame == 5) check(xnSetStringProperty(nodes[2], "ourText", "five"), "string property");
    if (frame == 6) check(xnRemoveNodeFromRecording(recorder, nodes[1]), "remove colour");
    if (ok) check(xnRecord(recorder), "record");
  }
  if (recorder) xnProductionNodeRelease(recorder);
  for (XnNodeHandle node : nodes) {
    if (node) xnProductionNodeRelease(node);
  }
  xnContextRelease(context);
  ASSERT_TRUE(ok);

  std::string why;
  ofRecordingContents contents;
  EXPECT_TRUE(ofCheckRecordingFile(path, &why, &contents)) << why;
  EXPECT_EQ(contents.depthFrames, 8u);
  EXPECT_EQ(contents.pictureFrames, 6u);  // infrared's 6 (colour has 2)
  Playback play(path);
  ASSERT_TRUE(play.opened()) << play.message();
  // OpenNI makes a node when playback reaches its node-added record (and drops it at its
  // removal): colour is there from the start, infrared once played to the end.
  XnUInt32 frames[3] = {};
  EXPECT_EQ(xnGetPlayerNumFrames(play.player, kStandInNames[0], &frames[0]), XN_STATUS_OK);
  EXPECT_EQ(xnGetPlayerNumFrames(play.player, kStandInNames[1], &frames[1]), XN_STATUS_OK);
  XnStatus status = XN_STATUS_OK;
  for (int update = 0; update < 20 && status == XN_STATUS_OK; ++update) status = xnWaitAndUpdateAll(play.context);
  EXPECT_EQ(status, XN_STATUS_EOF);
  EXPECT_EQ(xnGetPlayerNumFrames(play.player, kStandInNames[2], &frames[2]), XN_STATUS_OK);
  EXPECT_EQ(frames[0], 8u);
  EXPECT_EQ(frames[1], 2u);
  EXPECT_EQ(frames[2], 6u);
}

// OpenNI's recorder gives a node a new id each time it is added, also the same node coming back
// after a swap: 1,100 swaps between colour and infrared make a file with node ids past 1,100,
// which OpenNI plays whole; the guard admits it and counts every frame.
TEST(GuardAcceptsRecorder, ManyNodesAddedAgain) {
  const std::string path = sensortest::freshPath("many-swaps") + ".oni";
  constexpr int kSwaps = 1100;
  constexpr XnUInt32 kWidth = 64, kHeight = 48;
  XnContext* context = nullptr;
  ASSERT_EQ(xnInit(&context), XN_STATUS_OK);
  XnNodeHandle nodes[3] = {};  // depth, colour, infrared
  XnNodeHandle recorder = nullptr;
  const XnMapOutputMode mode{kWidth, kHeight, 30};
  const std::string standIns = makeStandIns(context, mode, false, nodes);
  ASSERT_EQ(standIns, "");
  XnStatus status = XN_STATUS_OK;
  auto step = [&status](XnStatus s) {
    if (status == XN_STATUS_OK) status = s;
  };
  step(xnCreateRecorder(context, nullptr, &recorder));
  step(xnSetRecorderDestination(recorder, XN_RECORD_MEDIUM_FILE, path.c_str()));
  step(xnAddNodeToRecording(recorder, nodes[0], XN_CODEC_UNCOMPRESSED));
  step(xnAddNodeToRecording(recorder, nodes[1], XN_CODEC_UNCOMPRESSED));
  std::vector<uint8_t> data(kWidth * kHeight * 3, 60);
  XnUInt32 frame = 0;
  for (int swap = 0; swap <= kSwaps && status == XN_STATUS_OK; ++swap) {
    const XnNodeHandle picture = nodes[1 + swap % 2];
    ++frame;
    const XnUInt64 time = frame * 33333u;
    step(xnMockDepthSetData(nodes[0], frame, time, kWidth * kHeight * 2,
                            reinterpret_cast<const XnDepthPixel*>(data.data())));
    if (swap % 2 == 0) {
      step(xnMockImageSetData(picture, frame, time, kWidth * kHeight * 3, data.data()));
    } else {
      step(
          xnMockIRSetData(picture, frame, time, kWidth * kHeight * 2, reinterpret_cast<const XnIRPixel*>(data.data())));
    }
    step(xnRecord(recorder));
    if (swap == kSwaps) break;
    step(xnRemoveNodeFromRecording(recorder, picture));
    step(xnAddNodeToRecording(recorder, nodes[1 + (swap + 1) % 2], XN_CODEC_UNCOMPRESSED));
  }
  if (recorder) xnProductionNodeRelease(recorder);
  for (XnNodeHandle node : nodes) {
    if (node) xnProductionNodeRelease(node);
  }
  xnContextRelease(context);
  ASSERT_EQ(status, XN_STATUS_OK) << xnGetStatusString(status);
  const Bytes bytes = readFile(path);
  const uint32_t largestId = bytes[20] | bytes[21] << 8 | bytes[22] << 16 | static_cast<uint32_t>(bytes[23]) << 24;
  EXPECT_GT(largestId, static_cast<uint32_t>(kSwaps));

  std::string why;
  ofRecordingContents contents;
  EXPECT_TRUE(ofCheckRecordingFile(path, &why, &contents)) << why;
  EXPECT_EQ(contents.depthFrames, static_cast<uint32_t>(kSwaps + 1));
  EXPECT_EQ(contents.pictureFrames, static_cast<uint32_t>(kSwaps / 2 + 1));  // colour's, one per other swap
  Playback play(path);
  ASSERT_TRUE(play.opened()) << play.message();
  ASSERT_NE(play.depth, nullptr);
  int depthFrames = 0;
  while (xnWaitAndUpdateData(play.depth) == XN_STATUS_OK) ++depthFrames;
  EXPECT_EQ(depthFrames, kSwaps + 1);
}

// A record of a type no recorder writes yet, appended after the seek tables: skipped by its sizes.
TEST(GuardUnknownRecords, SkippedByTheirSizes) {
  Bytes bytes = readFile(sensortest::recording(3, true, false, true));
  const size_t at = bytes.size();
  const uint32_t header[] = {0x0052494E /* "NIR\0" */, 0x4242 /* type */, 1 /* node */, 28 + 8, 16, 0, 0};
  const uint8_t* h = reinterpret_cast<const uint8_t*>(header);
  bytes.insert(bytes.end(), h, h + sizeof(header));  // ends with a zero undo position
  bytes.insert(bytes.end(), 8 + 16, 0x5A);           // fields, payload
  const std::string path = sensortest::freshPath("unknown-record") + ".oni";
  writeFile(path, bytes);
  std::string why;
  EXPECT_TRUE(ofCheckRecordingFile(path, &why)) << why;
  Playback play(path);
  EXPECT_TRUE(play.opened()) << play.message();

  // The same record claiming a payload past the end of the file is refused.
  bytes[at + 16] = 17;  // payload size
  writeFile(path, bytes);
  EXPECT_FALSE(ofCheckRecordingFile(path, &why));
  EXPECT_NE(why.find("payload runs past the end of the file"), std::string::npos) << why;
}

// A broken file, the guard's reason and what OpenNI says when it opens the file itself.
struct RefuseCase {
  const char* name;
  std::function<void(const std::string& path)> make;  // writes the file (or not) at path
  const char* reason;                                 // part of the guard's reason
  const char* openni;  // OpenNI's status message; null: not opened (OpenNI would stall on it)
};

// The valid recording the broken files are cut from: three frames of every stream, compressed.
const Bytes& validBytes() {
  static const Bytes bytes = readFile(sensortest::recording(3, true, true, true));
  return bytes;
}

// A copy of the valid recording cut after its first `size` bytes (negative: that many bytes short).
std::function<void(const std::string&)> cutAt(long size) {
  return [size](const std::string& path) {
    const Bytes& all = validBytes();
    const size_t keep = size >= 0 ? static_cast<size_t>(size) : all.size() - static_cast<size_t>(-size);
    writeFile(path, Bytes(all.begin(), all.begin() + static_cast<long>(keep)));
  };
}

// Offset of the first occurrence of text in the valid recording (a node or property name).
size_t offsetOf(const std::string& text) {
  const Bytes& bytes = validBytes();
  return static_cast<size_t>(std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) - bytes.begin());
}

// A copy of the valid recording with bytes at offset replaced.
std::function<void(const std::string&)> patched(size_t offset, const std::string& replacement) {
  return [offset, replacement](const std::string& path) {
    Bytes bytes = validBytes();
    std::copy(replacement.begin(), replacement.end(), bytes.begin() + static_cast<long>(offset));
    writeFile(path, bytes);
  };
}

const char kCorrupt[] = "The file is corrupted!";

class GuardRefuses : public ::testing::TestWithParam<RefuseCase> {};

TEST_P(GuardRefuses, BrokenFilesWithAReasonAsOpenNIDoes) {
  const RefuseCase& c = GetParam();
  const std::string path = sensortest::freshPath(c.name) + ".oni";
  c.make(path);
  std::string why;
  EXPECT_FALSE(ofCheckRecordingFile(path, &why));
  EXPECT_NE(why.find(c.reason), std::string::npos) << "reason: " << why;
  if (!c.openni) return;
  Playback play(path);
  EXPECT_EQ(play.message(), c.openni);
}

INSTANTIATE_TEST_SUITE_P(
    Files, GuardRefuses,
    ::testing::Values(
        RefuseCase{"Missing", [](const std::string&) {}, "cannot open: No such file", "Failed to open the file!"},
        RefuseCase{"Empty", cutAt(0), "empty file", kCorrupt},
        RefuseCase{"Directory", [](const std::string& p) { std::filesystem::create_directory(p); },
                   "not a regular file", "Failed to read from the file!"},
        RefuseCase{"CutInFileHeader", cutAt(10), "file header runs past the end", kCorrupt},
        RefuseCase{"FileHeaderOnly", cutAt(24), "no end record", kCorrupt},
        RefuseCase{"CutInRecordHeader", cutAt(40), "record 1 at offset 24: header runs past the end", kCorrupt},
        RefuseCase{"CutInNodeFields", cutAt(80), "record 1 at offset 24: fields run past the end", kCorrupt},
        RefuseCase{"CutInFrameData", cutAt(20000), "payload runs past the end", kCorrupt},
        RefuseCase{"CutInLastSeekTable", cutAt(-1), "payload runs past the end", kCorrupt},
        RefuseCase{"LastSeekTableMissing", cutAt(-(28 + 4 * 20)), "is not its seek-table record", kCorrupt},
        RefuseCase{"RandomBytes",
                   [](const std::string& p) {
                     std::mt19937 random(8);
                     Bytes bytes(65536);
                     for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
                     writeFile(p, bytes);
                   },
                   "no ONI marker", kCorrupt},
        RefuseCase{"BadMagic", patched(0, "NJ10"), "no ONI marker", kCorrupt},
        RefuseCase{"MarkerThenZeros",
                   [](const std::string& p) {
                     Bytes bytes(4096, 0);
                     std::copy_n("NI10", 4, bytes.begin());
                     writeFile(p, bytes);
                   },
                   "format version 0.0.0", "Unsupported version"},
        RefuseCase{"NoNodeIds", patched(20, std::string("\0\0\0\0", 4)), "largest node id 0", kCorrupt},
        // OpenNI's player would allocate 2.3 GB for this many node ids before reading a record.
        RefuseCase{"MillionNodeIds", patched(20, std::string("\x40\x42\x0f\0", 4)),
                   "largest node id 1000000 in the file header outside 1..16384", nullptr},
        RefuseCase{"BadRecordMarker", patched(24, "NIX"), "record 1 at offset 24: no record marker", kCorrupt},
        RefuseCase{"FieldsLargerThanTheFile", patched(24 + 12, "\xff\xff\xff\x0f"), "fields size", kCorrupt},
        // Depth output mode 640 x 150,995,424: OpenNI opens it after seconds of allocating.
        RefuseCase{"HugeOutputMode",
                   [](const std::string& p) { patched(offsetOf("xnMapOutputMode") + 16 + 4 + 7, "\x09")(p); },
                   "640 x 150995424 pixels", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Why the guard reads inside records: OpenNI's own open dies on a node or property name with a
// byte of 0x80 or more (its name hash indexes a table with a signed char) and on a negative node
// type, and reads a name that is not terminated past its length.
TEST(GuardRefusesDeathTest, RecordsThatOpenNIMisreads) {
  const size_t nodeName = offsetOf("Depth1");  // in the first record
  const size_t nodeType = nodeName + 7;        // u32 after it
  const size_t propertyName = offsetOf("ExtendedSerialization");
  struct Case {
    size_t offset;
    const char* bytes;
    const char* reason;  // part of the guard's reason
    bool openniDies;     // else OpenNI opens the file; the depth node's name then runs past its field
  };
  for (const Case& c : {Case{nodeName + 2, "\xe9", "name has byte 0xe9", true},
                        Case{propertyName + 3, "\xe9", "property name has byte 0xe9", true},
                        Case{nodeType + 3, "\xa3", "node type 2734686210", true},
                        Case{nodeName + 6, "!", "name not terminated", false}}) {
    const std::string path = sensortest::freshPath("misread") + ".oni";
    patched(c.offset, c.bytes)(path);
    std::string why;
    EXPECT_FALSE(ofCheckRecordingFile(path, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    if (c.openniDies) {
      EXPECT_DEATH({ Playback play(path); }, "") << "OpenNI survived the change at " << c.offset;
    } else {
      Playback play(path);
      ASSERT_TRUE(play.opened()) << play.message();
      ASSERT_TRUE(play.depth);
      EXPECT_EQ(std::string(xnGetNodeName(play.depth)).rfind("Depth1!", 0), 0u) << xnGetNodeName(play.depth);
      EXPECT_GT(std::string(xnGetNodeName(play.depth)).size(), 7u) << "read past the 7-byte name";
    }
  }
}

// ---------------------------------------------------------------------------------------------
// What OpenNI relies on inside a well-framed file: each of these copies crashed it or left a
// stream without frames for good, and the guard refuses each with its reason.

uint32_t u32At(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(b[at + 3]) << 24;
}
void putU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Offset of the n-th record (from 0) of a type for a node.
size_t recordOffset(const Bytes& b, uint32_t type, uint32_t node, int nth = 0) {
  for (size_t at = 24; at + 28 <= b.size(); at += u32At(b, at + 12) + static_cast<size_t>(u32At(b, at + 16))) {
    if (u32At(b, at + 4) == type && u32At(b, at + 8) == node && nth-- == 0) return at;
  }
  ADD_FAILURE() << "no record of type " << type << " for node " << node;
  return 0;
}

// Offset of the value of a node's property record (after its name and value size).
size_t propertyValue(const Bytes& b, uint32_t node, const std::string& name) {
  for (size_t at = 24; at + 28 <= b.size(); at += u32At(b, at + 12) + static_cast<size_t>(u32At(b, at + 16))) {
    const uint32_t type = u32At(b, at + 4);
    if (type < 3 || type > 6 || u32At(b, at + 8) != node) continue;
    const uint32_t length = u32At(b, at + 28);
    if (std::string(reinterpret_cast<const char*>(&b[at + 32]), length - 1) == name) return at + 32 + length + 4;
  }
  ADD_FAILURE() << "no property " << name << " for node " << node;
  return 0;
}

constexpr uint32_t kNodeAdded = 13, kStateReady = 9, kNewData = 10;
constexpr uint32_t kDepthNode = 1, kImageNode = 2;

struct InsideCase {
  const char* name;
  bool compressed;  // which recording is changed: compressed (16z, JPEG) or raw
  std::function<void(Bytes&)> change;
  const char* reason;  // part of the guard's reason
};

class GuardRefusesInside : public ::testing::TestWithParam<InsideCase> {};

TEST_P(GuardRefusesInside, WhatOpenNITripsOver) {
  const InsideCase& c = GetParam();
  Bytes bytes =
      readFile(c.compressed ? sensortest::recording(3, true, true, true) : sensortest::recording(2, true, false));
  c.change(bytes);
  const std::string path = sensortest::freshPath(c.name) + ".oni";
  writeFile(path, bytes);
  std::string why;
  EXPECT_FALSE(ofCheckRecordingFile(path, &why));
  EXPECT_NE(why.find(c.reason), std::string::npos) << "reason: " << why;
}

INSTANTIATE_TEST_SUITE_P(
    Files, GuardRefusesInside,
    ::testing::Values(
        // The colour node's state-ready record carrying the depth node's id: its codec is never
        // set up and OpenNI's open dies on it.
        InsideCase{"ReadyOfAnotherNode", true,
                   [](Bytes& b) { putU32(b, recordOffset(b, kStateReady, kImageNode) + 8, kDepthNode); },
                   "node 2: frame before the node's state-ready record"},
        InsideCase{"ReadyMissing", true,
                   // retyped to a record type no recorder writes: skipped, as if it were not there
                   [](Bytes& b) { putU32(b, recordOffset(b, kStateReady, kImageNode) + 4, 0x4242); },
                   "frame before the node's state-ready record"},
        InsideCase{"NoCodec", true,
                   [](Bytes& b) { putU32(b, recordOffset(b, kNodeAdded, kDepthNode) + 28 + 4 + 7 + 4, 0); },
                   "codec 0x00000000 unknown"},
        InsideCase{"ColourCodecForDepth", true,
                   [](Bytes& b) { putU32(b, recordOffset(b, kNodeAdded, kDepthNode) + 28 + 4 + 7 + 4, XN_CODEC_JPEG); },
                   "codec 'JPEG' does not fit node type 2"},
        InsideCase{
            "DepthBecomesColour", true,
            [](Bytes& b) { putU32(b, recordOffset(b, kNodeAdded, kDepthNode) + 28 + 4 + 7, XN_NODE_TYPE_IMAGE); },
            "codec '16zP' does not fit node type 3"},
        InsideCase{"RawModeWiderThanItsFrames", false,
                   [](Bytes& b) { putU32(b, propertyValue(b, kDepthNode, XN_PROP_MAP_OUTPUT_MODE), 641); },
                   "raw frame of 614400 bytes where 641 x 480 pixels take 615360"},
        InsideCase{"JpegOfAnotherSize", true,
                   [](Bytes& b) { putU32(b, propertyValue(b, kImageNode, XN_PROP_MAP_OUTPUT_MODE), 641); },
                   "JPEG frame of 640 x 480 pixels, 3 components, 8 bits, where the map is 641 x 480 with 3"},
        InsideCase{"JpegWithoutItsEnd", true,
                   [](Bytes& b) {
                     const size_t at = recordOffset(b, kNewData, kImageNode, 1);
                     b[at + u32At(b, at + 12) + u32At(b, at + 16) - 1] = 0;
                   },
                   "JPEG frame without its start and end markers"},
        // Damaged scan data holding a marker: the decoder goes looking for segments past the frame.
        InsideCase{"MarkerInsideJpegScanData", true,
                   [](Bytes& b) {
                     const size_t at = recordOffset(b, kNewData, kImageNode, 2);
                     const size_t middle = at + u32At(b, at + 12) + u32At(b, at + 16) / 2;
                     b[middle] = 0xFF;
                     b[middle + 1] = 0xE1;
                   },
                   "JPEG frame with a marker inside its scan data"},
        InsideCase{"CroppingLargerThanTheMode", true,
                   [](Bytes& b) {
                     const size_t at = propertyValue(b, kDepthNode, XN_PROP_CROPPING);
                     putU32(b, at, 1);                    // enabled
                     putU32(b, at + 4, 0);                // at (0, 0)
                     putU32(b, at + 8, 641 | 480 << 16);  // 641 x 480
                   },
                   "cropping 641 x 480 at (0, 0) does not fit the 640 x 480 output mode"}),
    [](const auto& info) { return std::string(info.param.name); });

// One raw stream of any size written through OpenNI's recorder, frame by frame; the file is
// finished only by finish() (or the destructor).
class RawRecording {
 public:
  RawRecording(const std::string& path, XnProductionNodeType type, uint32_t width, uint32_t height)
      : type(type), bytes(static_cast<size_t>(width) * height * (type == XN_NODE_TYPE_IMAGE ? 3 : 2), 9) {
    const XnMapOutputMode mode{width, height, 30};
    XnSupportedPixelFormats formats{};
    formats.m_bRGB24 = TRUE;
    step(xnInit(&context), "context");
    step(xnCreateMockNode(context, type, "Stream1", &node), "mock node");
    step(xnSetIntProperty(node, XN_PROP_SUPPORTED_MAP_OUTPUT_MODES_COUNT, 1), "modes count");
    step(xnSetGeneralProperty(node, XN_PROP_SUPPORTED_MAP_OUTPUT_MODES, sizeof(mode), &mode), "modes");
    step(xnSetMapOutputMode(node, &mode), "mode");
    step(xnSetIntProperty(node, XN_PROP_BYTES_PER_PIXEL, type == XN_NODE_TYPE_IMAGE ? 3 : 2), "bytes per pixel");
    if (type == XN_NODE_TYPE_IMAGE) {
      step(xnSetGeneralProperty(node, XN_PROP_SUPPORTED_PIXEL_FORMATS, sizeof(formats), &formats), "formats");
      step(xnSetIntProperty(node, XN_PROP_PIXEL_FORMAT, XN_PIXEL_FORMAT_RGB24), "pixel format");
    }
    step(xnSetIntProperty(node, XN_PROP_STATE_READY, 1), "ready");
    step(xnCreateRecorder(context, nullptr, &recorder), "recorder");
    step(xnSetRecorderDestination(recorder, XN_RECORD_MEDIUM_FILE, path.c_str()), "destination");
    step(xnAddNodeToRecording(recorder, node, XN_CODEC_UNCOMPRESSED), "add");
  }
  ~RawRecording() {
    finish();
    if (node) xnProductionNodeRelease(node);
    if (context) xnContextRelease(context);
  }
  RawRecording(const RawRecording&) = delete;
  RawRecording& operator=(const RawRecording&) = delete;

  void frame() {
    ++frames;
    const XnUInt64 time = frames * 33333u;
    const auto size = static_cast<XnUInt32>(bytes.size());
    if (type == XN_NODE_TYPE_DEPTH) {
      step(xnMockDepthSetData(node, frames, time, size, reinterpret_cast<const XnDepthPixel*>(bytes.data())), "depth");
    } else if (type == XN_NODE_TYPE_IMAGE) {
      step(xnMockImageSetData(node, frames, time, size, bytes.data()), "colour");
    } else {
      step(xnMockIRSetData(node, frames, time, size, reinterpret_cast<const XnIRPixel*>(bytes.data())), "infrared");
    }
    step(xnRecord(recorder), "record");
  }
  // Releasing the recorder writes the end of the file.
  void finish() {
    if (recorder) xnProductionNodeRelease(recorder);
    recorder = nullptr;
  }
  bool ok() const { return failure.empty(); }
  const std::string& error() const { return failure; }

 private:
  void step(XnStatus status, const char* what) {
    if (status != XN_STATUS_OK && failure.empty()) failure = std::string(what) + ": " + xnGetStatusString(status);
  }

  XnProductionNodeType type;
  Bytes bytes;
  XnContext* context = nullptr;
  XnNodeHandle node = nullptr, recorder = nullptr;
  XnUInt32 frames = 0;
  std::string failure;
};

// A recording whose recorder was never released (the program recording it was killed): the
// header still holds the recorder's placeholders, and the file ends after its last record, or in
// the middle of one when the write was cut short.
TEST(GuardUnfinished, SaysTheRecordingWasNotFinished) {
  const std::string path = sensortest::freshPath("unfinished") + ".oni";
  RawRecording recording(path, XN_NODE_TYPE_DEPTH, 640, 480);
  for (int i = 0; i < 3; ++i) recording.frame();
  ASSERT_TRUE(recording.ok()) << recording.error();
  const Bytes bytes = readFile(path);  // as it stands while the recorder is still open
  const std::string cut = sensortest::freshPath("unfinished-cut") + ".oni";
  writeFile(cut, Bytes(bytes.begin(), bytes.end() - 1000));
  for (const std::string& file : {path, cut}) {
    std::string why;
    EXPECT_FALSE(ofCheckRecordingFile(file, &why));
    EXPECT_EQ(why, "no end record (the recording was not finished)") << file;
  }
  EXPECT_EQ(Playback(path).message(), kCorrupt);  // OpenNI says only this
  // Finished, the same recording passes; a finished file whose header says otherwise does not.
  recording.finish();
  std::string why;
  EXPECT_TRUE(ofCheckRecordingFile(path, &why)) << why;
  Bytes finished = readFile(path);
  putU32(finished, 20, 0xFFFFFFFF);
  writeFile(cut, finished);
  EXPECT_FALSE(ofCheckRecordingFile(cut, &why));
  EXPECT_NE(why.find("largest node id 4294967295 in the file header, though the file is finished"), std::string::npos)
      << why;
}

// OpenNI's player takes frames of up to 5,760,000 bytes (1600 x 1200 RGB) and fails on larger ones
// with "Internal buffer is too small!": the guard accepts what it plays and refuses the rest.
struct SizeCase {
  const char* name;
  XnProductionNodeType type;
  uint32_t width, height;
  bool plays;
};

class GuardFrameSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(GuardFrameSize, AcceptsWhatOpenNIPlays) {
  const SizeCase& c = GetParam();
  const std::string path = sensortest::freshPath(c.name) + ".oni";
  {
    RawRecording recording(path, c.type, c.width, c.height);
    recording.frame();
    ASSERT_TRUE(recording.ok()) << recording.error();
  }
  std::string why;
  EXPECT_EQ(ofCheckRecordingFile(path, &why), c.plays) << why;
  if (!c.plays) {
    EXPECT_NE(why.find(std::to_string(c.width) + " x " + std::to_string(c.height) + " frames of "), std::string::npos)
        << why;
    EXPECT_NE(why.find("Internal buffer is too small!"), std::string::npos) << why;
  }
  Playback play(path);
  ASSERT_TRUE(play.opened()) << play.message();
  const XnStatus status = xnWaitAndUpdateAll(play.context);
  EXPECT_EQ(status == XN_STATUS_OK, c.plays) << xnGetStatusString(status);
  if (!c.plays) {
    EXPECT_STREQ(xnGetStatusString(status), "Internal buffer is too small!");
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Recordings, GuardFrameSize,
    ::testing::Values(SizeCase{"Depth1920x1080", XN_NODE_TYPE_DEPTH, 1920, 1080, true},
                      SizeCase{"Colour1600x1200", XN_NODE_TYPE_IMAGE, 1600, 1200, true},
                      SizeCase{"Depth1600x1800", XN_NODE_TYPE_DEPTH, 1600, 1800, true},
                      SizeCase{"Colour1600x1201", XN_NODE_TYPE_IMAGE, 1600, 1201, false},
                      SizeCase{"Depth1600x1801", XN_NODE_TYPE_DEPTH, 1600, 1801, false},
                      SizeCase{"Colour1920x1080", XN_NODE_TYPE_IMAGE, 1920, 1080, false},
                      SizeCase{"Infrared2048x1536", XN_NODE_TYPE_IR, 2048, 1536, false},
                      SizeCase{"Depth2048x2048", XN_NODE_TYPE_DEPTH, 2048, 2048, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The probe plays what the framing cannot show in a child process: a recording whose frames OpenNI
// reads is accepted, and a stream OpenNI never gives a frame of is refused with its name.
TEST(RecordingProbe, PlaysTheFileInAChildProcess) {
  std::string why;
  EXPECT_TRUE(ofProbeRecording(sensortest::recording(3, true, true, true), 2, 10, &why)) << why;
  // 16z depth frames whose mode says one pixel wider: OpenNI drops every one of them.
  Bytes bytes = readFile(sensortest::recording(3, true, true, true));
  putU32(bytes, propertyValue(bytes, kDepthNode, XN_PROP_MAP_OUTPUT_MODE), 641);
  const std::string path = sensortest::freshPath("wider-16z") + ".oni";
  writeFile(path, bytes);
  EXPECT_TRUE(ofCheckRecordingFile(path, &why)) << "16z frames only show their size once decoded: " << why;
  EXPECT_FALSE(ofProbeRecording(path, 2, 10, &why));
  EXPECT_NE(why.find("Depth1"), std::string::npos) << why;
}

// ---------------------------------------------------------------------------------------------
// Corrupted copies, opened in this process

// The framing guard cannot see inside frames: a copy it accepts is played in a child process first
// (the probe), and only a copy both accept is opened here.
TEST(GuardCorruptedCopies, NoneThatTheGuardAndTheProbeAcceptTakesTheProcessDown) {
  const Bytes& valid = validBytes();
  const size_t span = std::min<size_t>(valid.size(), 16384);  // header, node and property records first
  const int copies = 300;
  std::mt19937 random(20240517);
  int guardRefused = 0, probeRefused = 0, openniRefused = 0, opened = 0, played = 0;
  const std::string path = sensortest::freshPath("corrupted") + ".oni";
  for (int copy = 0; copy < copies; ++copy) {
    Bytes bytes = valid;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) {
      const size_t at = random() % span;
      bytes[at] = static_cast<uint8_t>(random());
    }
    writeFile(path, bytes);
    std::string why;
    if (!ofCheckRecordingFile(path, &why)) {
      EXPECT_FALSE(why.empty());
      ++guardRefused;
      continue;
    }
    if (!ofProbeRecording(path, 2, 10, &why)) {
      EXPECT_FALSE(why.empty());
      ++probeRefused;
      continue;
    }
    Playback play(path);
    if (!play.opened()) {
      ++openniRefused;
      continue;
    }
    ++opened;
    bool ok = true;
    for (int frame = 0; frame < 2 && ok; ++frame) ok = xnWaitAndUpdateAll(play.context) == XN_STATUS_OK;
    played += ok;
  }
  std::printf(
      "[ copies   ] %d corrupted copies: guard refused %d, probe refused %d, OpenNI refused %d, opened %d "
      "(%d played 2 frames)\n",
      copies, guardRefused, probeRefused, openniRefused, opened, played);
  EXPECT_EQ(guardRefused + probeRefused + openniRefused + opened, copies);
  EXPECT_GT(guardRefused, 0) << "the changes never reached the records";
  EXPECT_GT(opened, 0) << "the guard refuses copies whose changes only touched frame data";
}

}  // namespace
