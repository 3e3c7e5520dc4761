// OpenNI 2 recordings, written by OpenNI 2's own recorder from the software OpenNI 2 device
// (oni2-maker, run on the build's private OpenNI 2): told from OpenNI 1 ones by their file header,
// accepted whole by the guard, refused with their reason when a field is damaged, played through
// OpenNI 2's player by the probe, and played by the sensor through OpenNI 2's player: every frame
// the scene's, in order, looping or once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "LiveSensor.h"
#include "SceneChecks.h"
#include "SensorTestEnv.h"
#include "ofSyntheticScene.h"
#include "ofxOpenNI.h"
#include "ofxOpenNIRecording.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
uint32_t u32At(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(b[at + 3]) << 24;
}
void putU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void putU64(Bytes& b, size_t at, uint64_t v) {
  putU32(b, at, static_cast<uint32_t>(v));
  putU32(b, at + 4, static_cast<uint32_t>(v >> 32));
}

// A record as the file lays it out, with the name of a property or node-added record.
struct Record {
  size_t offset;
  uint32_t type, node, fieldsSize, payloadSize;
  std::string name;
  size_t valueAt;  // property records: where the value starts
};
std::vector<Record> recordsOf(const Bytes& b) {
  std::vector<Record> records;
  for (size_t at = 24; at + 28 <= b.size();) {
    Record r{at, u32At(b, at + 4), u32At(b, at + 8), u32At(b, at + 12), u32At(b, at + 16), "", 0};
    if (b[at] != 'N' || r.fieldsSize < 28 || at + r.fieldsSize + r.payloadSize > b.size()) break;
    if ((r.type >= 3 && r.type <= 6) || r.type == 13) {
      const uint32_t length = u32At(b, at + 28);
      r.name.assign(reinterpret_cast<const char*>(&b[at + 32]), length - 1);
      r.valueAt = at + 32 + length + 4;  // past the value's size
    }
    records.push_back(r);
    at += r.fieldsSize + r.payloadSize;
  }
  return records;
}
// The first record of node `node` (0: any) of that type and name.
const Record& find(const std::vector<Record>& rs, uint32_t type, const std::string& name, uint32_t node = 0) {
  for (const Record& r : rs) {
    if (r.type == type && r.name == name && (node == 0 || r.node == node)) return r;
  }
  static const Record none{};
  ADD_FAILURE() << "no record of type " << type << " named '" << name << "'";
  return none;
}

// Recordings OpenNI 2's recorder wrote from the software OpenNI 2 device, made once.
std::string oni2Recording(const std::string& streams, bool lossy) {
#ifdef DV_ONI2_MAKER
  static std::map<std::string, std::string> made;
  const std::string key = streams + (lossy ? " lossy" : "");
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  std::string stem = "oni2-" + key;
  for (char& c : stem) c = (c == ' ' || c == '+') ? '-' : c;
  const std::string path = sensortest::freshPath(stem) + ".oni";
  const std::string command = std::string("LD_LIBRARY_PATH='") + DV_OPENNI2_DIR + "' '" + DV_ONI2_MAKER +
                              "' --frames 3 --streams " + streams + (lossy ? " --lossy '" : " '") + path + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  made[key] = path;
  return path;
#else
  (void)streams;
  (void)lossy;
  return "";
#endif
}

#ifdef DV_ONI2_MAKER
#define NEEDS_OPENNI2()
#else
#define NEEDS_OPENNI2() GTEST_SKIP() << "built without OpenNI 2"
#endif

// The guard's verdict on a damaged copy of a recording: "" when accepted.
std::string verdictOnCopy(const std::string& from,
                          const std::function<void(Bytes&, const std::vector<Record>&)>& damage) {
  Bytes b = readFile(from);
  const std::vector<Record> rs = recordsOf(b);
  damage(b, rs);
  const std::string path = sensortest::freshPath("oni2-damaged") + ".oni";
  writeFile(path, b);
  std::string why;
  const bool ok = ofCheckRecordingFile(path, &why);
  std::filesystem::remove(path);
  return ok ? "" : why;
}

}  // namespace

TEST(OpenNI2Recording, EveryRecordingOfOpenNI2sRecorderIsAcceptedAsOpenNI2) {
  NEEDS_OPENNI2();
  struct Case {
    const char* streams;
    bool lossy;
    bool picture;
  };
  for (const Case& c : {Case{"depth+color", false, true}, Case{"depth+color", true, true},
                        Case{"depth+ir", false, true}, Case{"depth", false, false}}) {
    SCOPED_TRACE(std::string(c.streams) + (c.lossy ? " lossy" : ""));
    const std::string path = oni2Recording(c.streams, c.lossy);
    std::string why;
    ofRecordingContents contents;
    ASSERT_TRUE(ofCheckRecordingFile(path, &why, &contents)) << why;
    EXPECT_EQ(contents.runtime, ofRecordingRuntime::OpenNI2);
    EXPECT_EQ(contents.depthFrames, 3u);
    EXPECT_EQ(contents.pictureFrames, c.picture ? 3u : 0u);
    ofRecordingRuntime runtime = ofRecordingRuntime::OpenNI1;
    ASSERT_TRUE(ofRecordingRuntimeOf(path, &runtime));
    EXPECT_EQ(runtime, ofRecordingRuntime::OpenNI2);
  }
  // An OpenNI 1 recording stays one.
  ofRecordingContents contents;
  std::string why;
  ASSERT_TRUE(ofCheckRecordingFile(sensortest::recording(3, true, false), &why, &contents)) << why;
  EXPECT_EQ(contents.runtime, ofRecordingRuntime::OpenNI1);
  EXPECT_STREQ(ofRecordingRuntimeName(contents.runtime), "OpenNI 1");
}

TEST(OpenNI2Recording, DamagedFieldsAreRefusedWithTheirReason) {
  NEEDS_OPENNI2();
  using Damage = std::function<void(Bytes&, const std::vector<Record>&)>;
  struct Case {
    const char* what;
    bool lossy;  // of the depth and JPEG colour recording; else depth and raw colour
    Damage damage;
    const char* reason;  // a part of the refusal
  };
  const std::vector<Case> cases = {
      {"the header's timestamp set: read as OpenNI 1, the zero bytes after the end are no record", false,
       [](Bytes& b, const auto&) { putU64(b, 12, 1000); }, "no record marker (NIR)"},
      {"a byte after the end record", false, [](Bytes& b, const auto&) { b[b.size() - 1] = 1; },
       "bytes other than zero after the end record"},
      {"cut before the end record", false, [](Bytes& b, const auto& rs) { b.resize(find(rs, 11, "").offset); },
       "no end record"},
      {"depth given a colour pixel format", false,
       [](Bytes& b, const auto& rs) { putU64(b, find(rs, 3, "oniPixelFormat", 1).valueAt, 200); },
       "OpenNI 2 pixel format 200 does not fit node type 2"},
      {"colour given an unknown pixel format", false,
       [](Bytes& b, const auto& rs) { putU64(b, find(rs, 3, "oniPixelFormat", 2).valueAt, 999); },
       "OpenNI 2 pixel format 999 unknown"},
      {"colour given a 16-bit infrared format", true,
       [](Bytes& b, const auto& rs) { putU64(b, find(rs, 3, "oniPixelFormat", 2).valueAt, 203); },
       "OpenNI 2 pixel format 203 does not fit node type 3"},
      {"JPEG colour said to be YUV422", true,
       [](Bytes& b, const auto& rs) { putU64(b, find(rs, 3, "oniPixelFormat", 2).valueAt, 201); },
       "codec 'JPEG' for OpenNI 2 pixel format 201"},
      {"a required frame size of 0", false,
       [](Bytes& b, const auto& rs) { putU64(b, find(rs, 3, "oniRequiredFrameSize", 1).valueAt, 0); },
       "required frame size 0 bytes outside 1..26542080"},
      {"a required frame size of 4 GB", false,
       [](Bytes& b, const auto& rs) { putU64(b, find(rs, 3, "oniRequiredFrameSize", 2).valueAt, 1ull << 32); },
       "required frame size 4294967296 bytes outside"},
      {"frames larger than the required frame size", false,
       [](Bytes& b, const auto& rs) { putU64(b, find(rs, 3, "oniRequiredFrameSize", 2).valueAt, 1000); },
       "640 x 480 frames of 921600 bytes, more than the stream's required frame size (1000)"},
      {"a colour mode wider than its raw frames", false,
       [](Bytes& b, const auto& rs) { putU32(b, find(rs, 6, "xnMapOutputMode", 2).valueAt, 320); },
       "raw frame of 921600 bytes where 320 x 480 pixels take 460800"},
      {"a JPEG colour mode of another size than its pictures", true,
       [](Bytes& b, const auto& rs) { putU32(b, find(rs, 6, "xnMapOutputMode", 2).valueAt, 320); },
       "JPEG frame of 640 x 480 pixels"},
      {"a depth node retyped to audio", false,
       [](Bytes& b, const auto& rs) {
         const Record& added = find(rs, 13, "Depth");
         putU32(b, added.offset + 32 + u32At(b, added.offset + 28), 4);
       },
       "node type 4 is not a depth, colour or infrared stream"},
      {"colour given the depth codec", false,
       [](Bytes& b, const auto& rs) {
         const Record& added = find(rs, 13, "Image");
         std::copy_n("16zT", 4, b.begin() + static_cast<long>(added.offset + 36 + u32At(b, added.offset + 28)));
       },
       "codec '16zT' does not fit node type 3"},
      {"the depth's pixel format record gone", false,
       [](Bytes& b, const auto& rs) {
         const Record& r = find(rs, 3, "oniPixelFormat", 1);
         b.erase(b.begin() + static_cast<long>(r.offset), b.begin() + static_cast<long>(r.offset + r.fieldsSize));
         b.resize(b.size() + r.fieldsSize);  // the file's size, zero bytes at its end
       },
       "frame of a stream with no OpenNI 2 pixel format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string why = verdictOnCopy(oni2Recording("depth+color", c.lossy), c.damage);
    EXPECT_NE(why.find(c.reason), std::string::npos) << "refused: '" << why << "'";
  }
}

TEST(OpenNI2Recording, TheProbePlaysEveryStreamThroughOpenNI2sPlayer) {
  NEEDS_OPENNI2();
  for (const auto& [streams, lossy] :
       std::vector<std::pair<std::string, bool>>{{"depth+color", true}, {"depth+ir", false}}) {
    SCOPED_TRACE(streams);
    const std::string path = oni2Recording(streams, lossy);
    std::string why;
    bool tried = false;
    EXPECT_TRUE(ofProbeRecording(path, 10, 60, &why, &tried)) << why;
    EXPECT_TRUE(tried);
    // Its own account of what it took: every recorded frame of each stream.
    const std::string out = sensortest::freshPath("oni2-probe") + ".txt";
    const std::string command =
        "DV_PROBE_TRACE=1 '" + ofRecordingProbeProgram() + "' 10 '" + path + "' 2>'" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out);
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(trace.find("depth: 3 of 3 recorded frames taken, the last 3"), std::string::npos) << trace;
    const std::string picture = streams == "depth+ir" ? "infrared" : "colour";
    EXPECT_NE(trace.find(picture + ": 3 of 3 recorded frames taken, the last 3"), std::string::npos) << trace;
  }
  // A file OpenNI 2's player cannot open is refused by the probe, with OpenNI 2 named.
  Bytes b = readFile(oni2Recording("depth", false));
  const std::vector<Record> rs = recordsOf(b);
  putU32(b, find(rs, 13, "Depth").offset + 4, 99);  // the node-added record retyped: no stream
  const std::string damaged = sensortest::freshPath("oni2-no-stream") + ".oni";
  writeFile(damaged, b);
  std::string why;
  EXPECT_FALSE(ofProbeRecording(damaged, 10, 60, &why));
  EXPECT_NE(why.find("OpenNI 2"), std::string::npos) << why;
}

TEST(OpenNI2Recording, TheVettingAcceptsItAndTheSensorPlaysItThroughOpenNI2) {
  NEEDS_OPENNI2();
  const std::string path = oni2Recording("depth+color", true);
  std::string why;
  ofRecordingContents contents;
  ASSERT_EQ(ofVetRecording(path, &why, &contents), ofRecordingVerdict::Accepted) << why;
  EXPECT_EQ(contents.runtime, ofRecordingRuntime::OpenNI2);
  EXPECT_TRUE(ofRecordingVetted(path));
  ofxOpenNI sensor;
  ASSERT_TRUE(sensor.setup(path, "", false)) << sensor.getPlayerFailure();
  EXPECT_TRUE(sensor.isPlaying());
  EXPECT_EQ(sensor.getPlayerFailure(), "");
  EXPECT_EQ(sensor.getDeviceRuntime(), "OpenNI 2");
  EXPECT_EQ(sensor.getPlaybackFrameCount(), 3u);
}

namespace {

struct PlayCase {
  const char* streams;
  bool lossy;
  ofxOpenNIStream picture;  // the picture stream that comes on (None: depth alone)
  bool registered;          // depth on the colour camera's viewpoint (oni2-maker registers colour)
};

}  // namespace

// Every frame as the software device drew it: depth (registered onto colour where there is colour),
// the picture of the same scene frame, consecutive frames; played once, the last frame stays.
TEST(OpenNI2Recording, EveryFrameHoldsTheScenesDepthAndPictureInOrderAndNoLoopEndsAtTheLast) {
  NEEDS_OPENNI2();
  constexpr int kFrames = 8;
  const PlayCase cases[] = {
      {"depth+color", false, ofxOpenNIStream::Image, true},
      {"depth+color", true, ofxOpenNIStream::Image, true},
      {"depth+ir", false, ofxOpenNIStream::Infra, false},
      {"depth", false, ofxOpenNIStream::None, false},
  };
  for (const PlayCase& c : cases) {
    SCOPED_TRACE(std::string(c.streams) + (c.lossy ? " lossy" : ""));
    const std::string path = sensortest::oni2Recording(c.streams, kFrames, c.lossy);
    ofxOpenNI sensor;
    sensor.setUseDepthRawPixels(true);
    ASSERT_TRUE(sensor.setup(path, "", false)) << sensor.getPlayerFailure();
    EXPECT_TRUE(sensor.isDepthOn());
    EXPECT_EQ(sensor.isImageOn(), c.picture == ofxOpenNIStream::Image);
    EXPECT_EQ(sensor.isInfraOn(), c.picture == ofxOpenNIStream::Infra);
    EXPECT_TRUE(sensor.recordingHas(ofxOpenNIStream::Depth));
    EXPECT_EQ(sensor.recordingHas(ofxOpenNIStream::Image), c.picture == ofxOpenNIStream::Image);
    EXPECT_EQ(sensor.recordingHas(ofxOpenNIStream::Infra), c.picture == ofxOpenNIStream::Infra);
    EXPECT_EQ(sensor.getPlaybackFrameCount(), static_cast<uint32_t>(kFrames));
    EXPECT_EQ(sensor.getStreamMode(ofxOpenNIStream::Depth), (ofxOpenNIMode{640, 480, 30}));
    ASSERT_TRUE(sensor.setPlaybackSpeed(0));
    ASSERT_TRUE(sensor.setPlaybackOnce(true));
    int first = -1, withPicture = 0;
    for (int k = 1; k <= kFrames; ++k) {
      SCOPED_TRACE("recorded frame " + std::to_string(k));
      ASSERT_TRUE(sensortest::updateUntilFrame(sensor));
      ASSERT_EQ(sensor.getPlaybackFrame(), static_cast<uint32_t>(k));
      const int scene = livetest::depthFrame(sensor.getDepthRawPixels(), {c.registered, false});
      ASSERT_GT(scene, 0) << "the depth is not wholly one frame of the scene";
      if (first < 0) first = scene;
      EXPECT_EQ(scene, first + k - 1);
      EXPECT_EQ(sensor.getWidth(), 640);
      // The recorder may have started or stopped between a depth frame and its picture: a frame at
      // either end may come alone; any picture shown is of the depth's own moment.
      if (sensor.getFramePicture() == ofxOpenNIStream::None) {
        EXPECT_TRUE(k == 1 || k == kFrames || c.picture == ofxOpenNIStream::None) << "a picture is missing";
        EXPECT_FALSE(sensor.getImagePixels().isAllocated());
        continue;
      }
      ++withPicture;
      ASSERT_EQ(sensor.getFramePicture(), c.picture);
      const ofPixels& image = sensor.getImagePixels();
      if (c.picture == ofxOpenNIStream::Infra) {
        EXPECT_TRUE(livetest::isInfraFrame(image, scene, false)) << "the infrared is not scene frame " << scene;
      } else if (!c.lossy) {
        EXPECT_EQ(livetest::colourFrame(image, false), scene);
      } else {
        // JPEG: the box's red inside it, within a few levels.
        ASSERT_EQ(image.getWidth(), 640);
        const int x = ofSyntheticScene::boxLeft(scene) + ofSyntheticScene::kBoxSize / 2;
        const int y = ofSyntheticScene::kBoxTop + ofSyntheticScene::kBoxSize / 2;
        const ofSyntheticScene::Rgb want = ofSyntheticScene::colorAt(scene, x, y);
        const uint8_t* got = image.getPixels() + (y * 640 + x) * 3;
        EXPECT_NEAR(got[0], want.r, 12);
        EXPECT_NEAR(got[1], want.g, 12);
        EXPECT_NEAR(got[2], want.b, 12);
      }
    }
    if (c.picture != ofxOpenNIStream::None) {
      EXPECT_GE(withPicture, kFrames - 2);
    }
    // Played once: the last frame stays.
    for (int i = 0; i < 20 && !sensor.isPlaybackAtEnd(); ++i) sensor.update();
    EXPECT_TRUE(sensor.isPlaybackAtEnd());
    const uint64_t taken = sensor.getFrameCount();
    for (int i = 0; i < 20; ++i) sensor.update();
    EXPECT_EQ(sensor.getFrameCount(), taken);
    EXPECT_EQ(sensor.getPlaybackFrame(), static_cast<uint32_t>(kFrames));
  }
}

TEST(OpenNI2Recording, ItLoopsProjectsThroughTheRecordedFieldOfViewAndPlaysAsRecorded) {
  NEEDS_OPENNI2();
  ofxOpenNI sensor;
  ASSERT_TRUE(sensor.setup(oni2Recording("depth+color", false), "", false)) << sensor.getPlayerFailure();
  ASSERT_TRUE(sensor.setPlaybackSpeed(0));
  // Three frames, then the first again.
  std::vector<uint32_t> shown;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(sensortest::updateUntilFrame(sensor));
    shown.push_back(sensor.getPlaybackFrame());
  }
  EXPECT_EQ(shown, (std::vector<uint32_t>{1, 2, 3, 1, 2}));
  EXPECT_FALSE(sensor.isPlaybackAtEnd());
  // The recorded field of view: the centre lies ahead, a corner where the scene's angles put it.
  const ofVector3 centre = sensor.projectiveToWorld(ofVector3(320, 240, 1000));
  EXPECT_NEAR(centre.x, 0, 1e-3);
  EXPECT_NEAR(centre.y, 0, 1e-3);
  EXPECT_NEAR(centre.z, 1000, 1e-3);
  const ofVector3 corner = sensor.projectiveToWorld(ofVector3(0, 0, 1000));
  EXPECT_NEAR(corner.x, -1000 * std::tan(ofSyntheticScene::kHorizontalFov / 2), 1.0);
  EXPECT_NEAR(corner.y, 1000 * std::tan(ofSyntheticScene::kVerticalFov / 2), 1.0);
  // Played as recorded: no registration, mirror or mode of its own; no infrared to swap to.
  EXPECT_FALSE(sensor.registerDepthToImage());
  EXPECT_FALSE(sensor.setMirror(true));
  EXPECT_FALSE(sensor.addInfraGenerator());
  EXPECT_TRUE(sensor.isImageOn());
  // Recorded by OpenNI 2's own recorder on the player's streams.
  EXPECT_TRUE(sensor.recordsThroughRuntime());
}

TEST(OpenNI2Recording, TheSensorChecksOneItIsGivenAndRefusesItDamagedWithTheReason) {
  NEEDS_OPENNI2();
  // The node-added record retyped: the depth node's records then belong to no node.
  Bytes b = readFile(oni2Recording("depth", false));
  const std::vector<Record> rs = recordsOf(b);
  putU32(b, find(rs, 13, "Depth").offset + 4, 99);
  const std::string damaged = sensortest::freshPath("oni2-sensor-no-stream") + ".oni";
  writeFile(damaged, b);
  ofxOpenNI sensor;
  EXPECT_FALSE(sensor.setup(damaged, "", false));
  EXPECT_FALSE(sensor.isPlaying());
  EXPECT_NE(sensor.getPlayerFailure().find("record for a node that is not there"), std::string::npos)
      << sensor.getPlayerFailure();
  EXPECT_TRUE(sensor.isContextReady());
}
