// The viewer's camera pieces: the saved view's file (written whole, read back bit for bit, and
// anything that is not a saved view refused without being touched), where the cloud lies in the
// camera's world and the views of '1' '2' '3', the progress bar's frame under a column, the 10-frame
// jumps, and letter keys acting the same with Shift or Caps Lock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "ofEasyCam.h"
#include "ofGraphics.h"
#include "ofPlaybackKeys.h"
#include "ofPointView.h"
#include "TestFiles.h"
#include "ofProgressBar.h"
#include "ofViewStore.h"
#include "ofViewerCamera.h"
#include "ofViewerDrawing.h"
#include "ofViewerKeys.h"

namespace {

namespace fs = std::filesystem;

using dvtest::readFile;
using dvtest::writeFile;
using Folder = dvtest::TestFolder;

// Sets an environment variable for one scope (unset when value is null), then puts it back.
struct EnvVar {
  std::string name;
  // Tells a variable that was unset from one that was set but empty, so the destructor can restore
  // either state.
  bool had;
  std::string old;
  EnvVar(const char* n, const char* value) : name(n) {
    const char* was = std::getenv(n);
    had = was != nullptr;
    // The text is copied before setenv or unsetenv runs, because the pointer from getenv may not
    // stay valid after the environment changes.
    if (had) old = was;
    if (value)
      setenv(n, value, 1);
    else
      unsetenv(n);
  }
  ~EnvVar() {
    if (had)
      setenv(name.c_str(), old.c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

// The values have long fractions and mixed signs, so a file that kept too few digits would not
// give back the same floats. The orientation must come out as a unit quaternion, since load
// refuses one that is not a rotation.
ofEasyCam::Pose samplePose() {
  ofEasyCam::Pose p;
  p.target = {10.4199219f, 1062.69348f, -2194.49512f};
  p.position = {-13.25f, 4499.19531f, -943.710815f};
  ofQuat q;
  q.makeAxisAngle(-55.0f, 0.3f, 0.9f, 0.1f);
  p.orientation = q;
  return p;
}

TEST(ViewStore, WritesAndReadsBackEveryBit) {
  Folder f;
  // The folder is made when missing, nested too.
  const std::string path = (f.dir / "config" / "depthviewer" / "view.txt").string();
  const ofEasyCam::Pose p = samplePose();
  std::string why;
  ASSERT_TRUE(ofViewStore::save(path, p, &why)) << why;
  // rfind with position 0 can match only at the start, so a result of 0 means the file begins with
  // the header and its line end.
  EXPECT_EQ(readFile(path).rfind(std::string(ofViewStore::kHeader) + "\n", 0), 0u);
  ofEasyCam::Pose back;
  ASSERT_EQ(ofViewStore::load(path, &back, &why), ofViewStore::LOADED) << why;
  // These comparisons are exact, with no tolerance: the text has to carry enough digits for each
  // float to be restored to the same value.
  EXPECT_EQ(back.target, p.target);
  EXPECT_EQ(back.position, p.position);
  EXPECT_EQ(back.orientation, p.orientation);
  // A second save replaces the first whole, and leaves nothing else in the folder.
  ofEasyCam::Pose q = p;
  q.position = {1, 2, 3};
  ASSERT_TRUE(ofViewStore::save(path, q, &why)) << why;
  ASSERT_EQ(ofViewStore::load(path, &back, &why), ofViewStore::LOADED) << why;
  EXPECT_EQ(back.position, ofVector3(1, 2, 3));
  // Counts the entries in the folder. One entry means just view.txt is there, with no temporary
  // file left behind by either save.
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator()), 1);
}

// A first run has neither the file nor perhaps its folder. Both must give MISSING, so that a
// caller can tell this from a file that exists but cannot be used.
TEST(ViewStore, NothingSavedIsMissingNotRefused) {
  Folder f;
  ofEasyCam::Pose p;
  std::string why;
  EXPECT_EQ(ofViewStore::load((f.dir / "view.txt").string(), &p, &why), ofViewStore::MISSING);
  EXPECT_EQ(ofViewStore::load((f.dir / "no" / "view.txt").string(), &p, &why), ofViewStore::MISSING);
}

struct RefusedCase {
  const char* name;
  std::string bytes;
  const char* reason;  // part of the reason given
};

TEST(ViewStore, RefusesWhatIsNotASavedViewAndLeavesIt) {
  // compose gives the file's text without touching the disk: a header, then the target, position
  // and orientation lines, four in all. Cutting it before "orientation" leaves 3 lines and adding
  // a target line makes 5, which are the counts the reasons quote.
  const std::string good = ofViewStore::compose(samplePose());
  // Each case breaks one rule, and the expected reason shows which check caught it. 1e60 is a
  // finite double but beyond a float's range, so it counts as not finite. The binary case passes
  // its length, 22, because a string built from the bare literal would end at the zero byte after
  // 19 characters. The 5000 added line ends must be caught by size before lines are counted.
  const RefusedCase cases[] = {
      {"empty", "", "does not start with"},
      {"another program's file", "[view]\nzoom=3\n", "does not start with"},
      {"cut short", good.substr(0, good.find("orientation")), "has 3 lines"},
      {"a line too many", good + "target 1 2 3\n", "has 5 lines"},
      {"a number missing", "depthviewer view 1\ntarget 1 2\nposition 0 0 1\norientation 0 0 0 1\n", "fewer than 3"},
      {"a number too many", "depthviewer view 1\ntarget 1 2 3 4\nposition 0 0 1\norientation 0 0 0 1\n", "more than 3"},
      {"not a number", "depthviewer view 1\ntarget 1 2 x\nposition 0 0 1\norientation 0 0 0 1\n", "'x'"},
      {"trailing junk", "depthviewer view 1\ntarget 1 2 3mm\nposition 0 0 1\norientation 0 0 0 1\n", "'3mm'"},
      {"NaN", "depthviewer view 1\ntarget 1 2 nan\nposition 0 0 1\norientation 0 0 0 1\n", "not a finite"},
      {"infinity", "depthviewer view 1\ntarget 1 2 3\nposition 0 inf 1\norientation 0 0 0 1\n", "not a finite"},
      {"out of range", "depthviewer view 1\ntarget 1 2 3\nposition 0 1e60 1\norientation 0 0 0 1\n", "not a finite"},
      {"lines swapped", "depthviewer view 1\nposition 0 0 1\ntarget 1 2 3\norientation 0 0 0 1\n", "'target'"},
      {"not a rotation", "depthviewer view 1\ntarget 1 2 3\nposition 0 0 1\norientation 0 0 0 2\n", "not a rotation"},
      {"camera on the target", "depthviewer view 1\ntarget 1 2 3\nposition 1 2 3\norientation 0 0 0 1\n", "sits on"},
      {"binary", std::string("depthviewer view 1\n\0\x01\x02", 22), "binary"},
      {"too big", good + std::string(5000, '\n'), "larger than"},
  };
  Folder f;
  const std::string path = (f.dir / "view.txt").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, c.bytes);
    // Filled anew for each case with a known pose, so the check below can tell whether a refused
    // load wrote to it.
    ofEasyCam::Pose p = samplePose();
    std::string why;
    EXPECT_EQ(ofViewStore::load(path, &p, &why), ofViewStore::REFUSED);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_EQ(readFile(path), c.bytes);            // reading never changes it
    EXPECT_EQ(p.position, samplePose().position);  // nor the pose given
  }
  // A folder where the file should be is refused too.
  fs::remove(path);
  fs::create_directory(path);
  ofEasyCam::Pose p;
  std::string why;
  EXPECT_EQ(ofViewStore::load(path, &p, &why), ofViewStore::REFUSED);
  // Saving must not replace a folder with a file. It fails, and the folder is still there
  // afterwards.
  EXPECT_FALSE(ofViewStore::save(path, samplePose(), &why));
  EXPECT_TRUE(fs::is_directory(path));
}

TEST(ViewStore, ASaveThatCannotHappenLeavesTheOldFile) {
  Folder f;
  const std::string path = (f.dir / "view.txt").string();
  std::string why;
  ASSERT_TRUE(ofViewStore::save(path, samplePose(), &why)) << why;
  const std::string before = readFile(path);
  // A file where the folder should be: nothing can be made under it.
  writeFile((f.dir / "plain").string(), "x");
  // "plain" is an ordinary file, so no folder can be made at that path. This fails for every user,
  // whereas a folder without write permission would not stop root.
  EXPECT_FALSE(ofViewStore::save((f.dir / "plain" / "view.txt").string(), samplePose(), &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(readFile(path), before);
}

// XDG_CONFIG_HOME comes first if it holds an absolute path, otherwise .config under HOME is used.
// The braces end each pair of EnvVar objects before the next pair is made, so no setting carries
// over between cases.
TEST(ViewStore, TheConfigFolder) {
  std::string why;
  {
    EnvVar xdg("XDG_CONFIG_HOME", "/somewhere/config");
    EnvVar home("HOME", "/home/someone");
    EXPECT_EQ(ofViewStore::viewFile(&why), "/somewhere/config/depthviewer/view.txt");
  }
  {
    EnvVar xdg("XDG_CONFIG_HOME", "relative/config");  // not absolute: ignored
    EnvVar home("HOME", "/home/someone");
    EXPECT_EQ(ofViewStore::viewFile(&why), "/home/someone/.config/depthviewer/view.txt");
  }
  {
    EnvVar xdg("XDG_CONFIG_HOME", nullptr);
    EnvVar home("HOME", "/home/someone");
    EXPECT_EQ(ofViewStore::viewFile(&why), "/home/someone/.config/depthviewer/view.txt");
  }
  {
    EnvVar xdg("XDG_CONFIG_HOME", nullptr);
    EnvVar home("HOME", nullptr);
    // With neither variable set there is no place for the file. The path is empty and the reason
    // names HOME.
    EXPECT_EQ(ofViewStore::viewFile(&why), "");
    EXPECT_NE(why.find("HOME"), std::string::npos);
  }
}

::testing::AssertionResult vecNear(const ofVector3& a, const ofVector3& b, float tol) {
  // The tolerance applies to each axis by itself, not to the distance between the points. A NaN
  // makes its comparison false and so ends in the failure below.
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

class ViewerCamera : public ::testing::Test {
 protected:
  // The renderer is reached through a global call and shared by the tests, so each one starts by
  // resetting it.
  void SetUp() override { ofActiveRenderer().reset(); }
  const ofRectangle kWindow{0, 0, 1024, 768};
  // The same window as kWindow, in the x, y, width, height form that ofProjectToWindow takes. The
  // two must agree, or the pixels compared below would belong to different windows.
  const int kViewport[4] = {0, 0, 1024, 768};
};

// A vertex of the cloud lands where the viewer draws it: the world point the camera keys work with
// goes through the camera alone to the same pixel as the vertex through the drawn view.
TEST_F(ViewerCamera, TheCloudInTheCamerasWorldIsWhereItIsDrawn) {
  ofEasyCam cam;
  cam.setOrbitDistance(2000);
  cam.setFarPlane(20000);
  // A target off all three axes, so that a swapped axis or a wrong sign would move the pixels.
  cam.setTarget({100, -50, -300});
  // The 20 here must equal the one given to ofSceneView below. Both describe the same placing of
  // the cloud, and with different values the two paths would not meet.
  const ofViewerCamera keys(20);
  const ofPointView view = ofSceneView(cam, kWindow, 20, 1024, 768);
  const ofMat44 camOnly = cam.modelViewProjection(kWindow);
  for (const ofVector3& v : {ofVector3(0, 0, 3000), ofVector3(-800, 400, 1500), ofVector3(600, -500, 2200)}) {
    // The first path takes the raw sensor point through the complete drawn transform. The second
    // moves it with toWorld and then applies the camera's matrix alone. Equal pixels show that
    // toWorld matches the placing built into the drawn view.
    const ofWindowPoint drawn = ofProjectToWindow(view.pointTransform().data(), kViewport, v);
    const ofWindowPoint world = ofProjectToWindow(camOnly.data(), kViewport, keys.toWorld(v));
    EXPECT_NEAR(drawn.x, world.x, 1e-2f);
    EXPECT_NEAR(drawn.y, world.y, 1e-2f);
    // toSensor must undo toWorld, here to within a hundredth on each axis.
    EXPECT_TRUE(vecNear(keys.toSensor(keys.toWorld(v)), v, 1e-2f));
  }
}

// '1' looks along the sensor's view, '2' down from above with the far side up, '3' from the
// sensor's right; each keeps the target and its distance.
TEST_F(ViewerCamera, FrontTopAndSideViews) {
  ofEasyCam cam;
  cam.setOrbitDistance(2000);
  const ofViewerCamera keys(20);
  const ofVector3 target = keys.toWorld({0, 0, 2500});
  cam.setTarget(target);
  // Read after setTarget, so it is the distance in force when the views begin and the one each of
  // them must keep.
  const float d = cam.orbitDistance();
  struct ViewCase {
    ofViewerAction action;
    // Unit vectors: towardCamera points from the target back to the camera, and up is the
    // direction shown upwards. For the front view the camera is on the sensor's side, hence z =
    // -1. From the top it is at +y, and the far side, +z, is up.
    ofVector3 towardCamera, up;  // in the sensor's millimetres (z grows away from the sensor)
  };
  const ViewCase cases[] = {
      {ACTION_VIEW_FRONT, {0, 0, -1}, {0, 1, 0}},
      {ACTION_VIEW_TOP, {0, 1, 0}, {0, 0, 1}},
      {ACTION_VIEW_SIDE, {1, 0, 0}, {0, 1, 0}},
  };
  const ofVector3 origin = keys.toWorld({0, 0, 0});
  // toWorld maps points and may shift them as well as turn them. Subtracting the mapped origin
  // removes the shift and leaves the direction, which can then be compared with a camera axis.
  auto dir = [&](const ofVector3& v) { return keys.toWorld(v) - origin; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    // The camera is not reset between cases, so each view starts from the one before. A view that
    // moved the target or changed the distance would also upset those that follow.
    cam.lookFrom(keys.viewOrientation(c.action));
    // The camera looks along its negative z axis, so axisZ points back from the target towards the
    // camera.
    EXPECT_TRUE(vecNear(cam.axisZ(), dir(c.towardCamera), 1e-5f));
    EXPECT_TRUE(vecNear(cam.axisY(), dir(c.up), 1e-5f));
    // A wider tolerance than for the axes, because this coordinate is in the thousands, where a
    // float has fewer digits left for the fraction.
    EXPECT_TRUE(vecNear(cam.target().nodePosition(), target, 1e-2f));
    EXPECT_NEAR(cam.orbitDistance(), d, 1e-2f);
  }
}

TEST(ProgressBar, FrameUnderAColumn) {
  const ofRectangle bar = ofProgressBar::area(1024, 768, true);
  // The bar is 10 pixels high and sits above the 17-pixel information line, so its top is at 741.
  EXPECT_EQ(bar.y, 768 - 17 - 10);
  EXPECT_EQ(bar.height, 10);
  EXPECT_EQ(bar.width, 1024);
  EXPECT_EQ(ofProgressBar::area(1024, 768, false).y, 768 - 10);  // no information line: at the bottom
  struct Case {
    float x;
    uint32_t frames, frame;
  };
  // With 120 frames on 1024 pixels, a frame is about 8.53 pixels wide and the result is the whole
  // part of x / 8.53, plus 1. So 8.5 is still frame 1, 8.6 is frame 2, and 512 / 8.53 = 60 gives
  // frame 61. Columns beyond either end give the last or the first frame, and with no frames the
  // answer is 0.
  const Case cases[] = {
      {0.5f, 120, 1},      {8.5f, 120, 1},   {8.6f, 120, 2}, {256.5f, 120, 31}, {512.0f, 120, 61},
      {1023.5f, 120, 120}, {2000, 120, 120}, {-5, 120, 1},   {100, 1, 1},       {100, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ofProgressBar::frameAt(c.x, bar, c.frames), c.frame) << c.x << " of " << c.frames;
}

TEST(PlaybackKeys, JumpsStayWithinTheRecording) {
  struct Case {
    uint32_t frame, frames;
    int delta;
    uint32_t to;
  };
  // The target is held between 1 and the last frame: 115 + 10 gives 120, and 5 - 10 gives 1, which
  // unsigned arithmetic would turn into a huge number. Frame 0 counts as frame 1, so a jump of 10
  // lands on 11. With no frames the answer is still 1.
  const Case cases[] = {
      {50, 120, 10, 60}, {50, 120, -10, 40}, {115, 120, 10, 120}, {5, 120, -10, 1},
      {0, 120, 10, 11},  {1, 1, 10, 1},      {3, 0, 10, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ofPlaybackKeys::jumpTarget(c.frame, c.frames, c.delta), c.to) << c.frame << " + " << c.delta;
}

TEST(ViewerKeys, CapitalsActAsSmallLettersUnlessTheyHaveARow) {
  for (int k = 'a'; k <= 'z'; ++k) {
    const int capital = k - 'a' + 'A';
    // A capital listed in the key table has a meaning of its own and is left out of the
    // comparison. The table is searched here so that the test follows it when rows are added.
    bool ownRow = false;
    for (const ofViewerKeyRow& row : ofViewerKeyRows())
      for (const ofViewerKey& key : row.keys) ownRow = ownRow || key.code == capital;
    if (!ownRow) {
      EXPECT_EQ(ofViewerKeyAction(capital), ofViewerKeyAction(k)) << static_cast<char>(capital);
    }
  }
  // The loop would also pass if both forms gave ACTION_NONE, so these lines tie some capitals to
  // the actions they must trigger.
  EXPECT_EQ(ofViewerKeyAction('Z'), ACTION_FRAME_CLOUD);
  EXPECT_EQ(ofViewerKeyAction('K'), ACTION_SAVE_VIEW);
  EXPECT_EQ(ofViewerKeyAction('U'), ACTION_RESTORE_VIEW);
  EXPECT_EQ(ofViewerKeyAction('H'), ACTION_HELP);
  EXPECT_EQ(ofViewerKeyAction('F'), ACTION_FULL_SCREEN);
  // Not letters: no folding.
  EXPECT_EQ(ofViewerKeyAction('<'), ACTION_JUMP_BACK);
  EXPECT_EQ(ofViewerKeyAction('>'), ACTION_JUMP_FORWARD);
  EXPECT_EQ(ofViewerKeyAction(kViewerLeftKey), ACTION_JUMP_BACK);
  EXPECT_EQ(ofViewerKeyAction(kViewerRightKey), ACTION_JUMP_FORWARD);
  // On many keyboards Shift with '1' sends '!'. It must do nothing, since folding is for letters
  // and the digits below act only as themselves.
  EXPECT_EQ(ofViewerKeyAction('!'), ACTION_NONE);
  EXPECT_EQ(ofViewerKeyAction('1'), ACTION_VIEW_FRONT);
  EXPECT_EQ(ofViewerKeyAction('2'), ACTION_VIEW_TOP);
  EXPECT_EQ(ofViewerKeyAction('3'), ACTION_VIEW_SIDE);
  EXPECT_TRUE(ofIsCameraAction(ACTION_FRAME_CLOUD) && ofIsCameraAction(ACTION_RESTORE_VIEW));
  // The groups must not take in unrelated actions: quitting and speeding up are not camera moves.
  EXPECT_FALSE(ofIsCameraAction(ACTION_QUIT) || ofIsCameraAction(ACTION_FASTER));
  EXPECT_TRUE(ofIsPlaybackAction(ACTION_JUMP_BACK) && ofIsPlaybackAction(ACTION_JUMP_FORWARD));
}

}  // namespace
