// The command line of the recording, export and lossless options: what each accepts, what it
// refuses (with the one line that says why), and the output paths checked before a window opens.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "ofViewerOptions.h"
#include "ofxOpenNIRecording.h"

namespace {

// Takes the options through two stages: ofParseViewerCommandLine judges the arguments, then
// ofCheckOutputPath and ofCheckViewerFiles judge the paths against the file system. The first test
// runs a table of command lines. The other three each build a scratch folder of real files, run
// the checks on it and remove it at the end. They fill in ofViewerOptions by hand, so the file
// checks are tested without depending on the parser.
struct ParseCase {
  const char* name;
  std::vector<std::string> args;
  ofViewerOptions::Action action;
  std::string record, exportPly, recording;
  // A BAD row's values here are fillers. In RUN rows seconds is 0 when not given, and frames
  // defaults to 30 but to 1 with --export-ply: 'export frame 1 by default' gets 1 without --frames
  // on its line.
  int seconds, frames;
  bool lossless;
  const char* error;  // part of the line for BAD
};

// clang-format off
const ParseCase kParses[] = {
    {"record a recording", {"--record", "o.oni", "--seconds", "3", "in.oni"}, ofViewerOptions::RUN, "o.oni", "", "in.oni", 3, 30, false, ""},
    {"record the sensor, lossless", {"--lossless", "--record", "o.oni", "--seconds", "60"}, ofViewerOptions::RUN, "o.oni", "", "", 60, 30, true, ""},
    {"lossless alone is for the r key", {"--lossless"}, ofViewerOptions::RUN, "", "", "", 0, 30, true, ""},
    {"export frame 1 by default", {"--export-ply", "c.ply", "in.oni"}, ofViewerOptions::RUN, "", "c.ply", "in.oni", 0, 1, false, ""},
    {"export frame K", {"--export-ply", "c.ply", "--frames", "7", "in.oni"}, ofViewerOptions::RUN, "", "c.ply", "in.oni", 0, 7, false, ""},
    {"record without seconds", {"--record", "o.oni"}, ofViewerOptions::BAD, "", "", "", 0, 30, false, "--record needs --seconds"},
    {"seconds without record", {"--seconds", "3"}, ofViewerOptions::BAD, "", "", "", 0, 30, false, "--seconds only goes with --record"},
    {"zero seconds", {"--record", "o.oni", "--seconds", "0"}, ofViewerOptions::BAD, "", "", "", 0, 30, false, "whole number of at least 1"},
    {"seconds not a number", {"--record", "o.oni", "--seconds", "3s"}, ofViewerOptions::BAD, "", "", "", 0, 30, false, "whole number of at least 1"},
    {"record without a file", {"--record"}, ofViewerOptions::BAD, "", "", "", 0, 30, false, "--record needs a value"},
    {"record to a name OpenNI will not play", {"--record", "o.rec", "--seconds", "1"}, ofViewerOptions::BAD, "", "", "", 0, 30, false, "--record needs a file name ending in .oni"},
    {"record to a name ending in .ONI", {"--record", "O.ONI", "--seconds", "1"}, ofViewerOptions::RUN, "O.ONI", "", "", 1, 30, false, ""},
    {"record to a folder called .oni", {"--record", "out/.oni", "--seconds", "1"}, ofViewerOptions::BAD, "", "", "", 0, 30, false, "ending in .oni"},
    {"export without a recording", {"--export-ply", "c.ply"}, ofViewerOptions::BAD, "", "", "", 0, 30, false, "--export-ply needs a recording"},
    {"export and record", {"--export-ply", "c.ply", "--record", "o.oni", "--seconds", "1", "in.oni"}, ofViewerOptions::BAD, "", "", "", 0, 30, false, "one at a time"},
    {"snapshot and export", {"--snapshot", "s.png", "--export-ply", "c.ply", "in.oni"}, ofViewerOptions::BAD, "", "", "", 0, 30, false, "one at a time"},
    {"frames with record", {"--record", "o.oni", "--seconds", "1", "--frames", "3"}, ofViewerOptions::BAD, "", "", "", 0, 30, false, "--frames only goes with --snapshot or --export-ply"},
    {"list devices and lossless", {"--list-devices", "--lossless"}, ofViewerOptions::BAD, "", "", "", 0, 30, false, "takes nothing else"},
};
// clang-format on

TEST(ViewerOptionsRecord, ParsesTheTable) {
  for (const ParseCase& c : kParses) {
    SCOPED_TRACE(c.name);
    const ofViewerOptions o = ofParseViewerCommandLine(c.args);
    ASSERT_EQ(o.action, c.action) << o.error;
    if (c.action == ofViewerOptions::BAD) {
      // Searched for rather than compared whole, so one fragment such as 'whole number of at least
      // 1' serves both the zero and the '3s' row.
      EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
      continue;
    }
    EXPECT_EQ(o.record, c.record);
    EXPECT_EQ(o.exportPly, c.exportPly);
    EXPECT_EQ(o.recording, c.recording);
    EXPECT_EQ(o.seconds, c.seconds);
    EXPECT_EQ(o.frames, c.frames);
    EXPECT_EQ(o.lossless, c.lossless);
  }
}

TEST(ViewerOptionsRecord, ChecksOutputPaths) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("dv-options-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::create_directories(dir);
  const std::string file = (dir / "plain").string();
  std::fclose(std::fopen(file.c_str(), "w"));
  struct PathCase {
    const char* name;
    std::string path;
    bool ok;
    const char* error;
  };
  // The folder has to exist and the file need not. A regular file in the folder's place, as in
  // plain/out.oni, gives the same 'does not exist' as a missing folder.
  const PathCase cases[] = {
      {"a new file in a folder", (dir / "out.oni").string(), true, ""},
      {"a file that exists is replaced", file, true, ""},
      {"a name in the current folder", "depthviewer-test-out.ply", true, ""},
      {"a missing folder", (dir / "none" / "out.oni").string(), false, "does not exist"},
      {"a file as the folder", file + "/out.oni", false, "does not exist"},
      {"a folder as the file", dir.string(), false, "is a folder"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_EQ(ofCheckOutputPath(c.path, &why), c.ok) << why;
    if (!c.ok) {
      EXPECT_NE(why.find(c.error), std::string::npos) << why;
    }
  }
  // Both outputs of the command line go through the same check before any window opens.
  ofViewerOptions o;
  o.record = (dir / "none" / "o.oni").string();
  o.seconds = 1;
  std::string error;
  EXPECT_FALSE(ofCheckViewerFiles(o, &error));
  EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
  fs::remove_all(dir);
}

// The recording to play, checked before any window opens: how it is named, what it is, and
// whether it holds the frame a snapshot or an export asks for. Each refusal is one line.
TEST(ViewerOptionsRecord, ChecksTheRecording) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("dv-recording-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  // Leftovers would stop the set-up: copy_file and create_symlink throw when the target name is
  // already taken.
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Comes before the recording is made, and names a folder ni inside the scratch folder, which is
  // why the end of the test has to release the checks before removing it.
  ASSERT_TRUE(ofUseOpenNIModules((dir / "ni").string(), false));
  ofRecordingOptions five;
  // Five frames put the limit between the rows: --frames 5 is the last accepted and --frames 6 the
  // first refused.
  five.frames = 5;
  const std::string oni = (dir / "five.oni").string();
  std::string error;
  ASSERT_TRUE(ofMakeRecording(oni, five, &error)) << error;
  // The same bytes under two more names, so the differing answers come from the ending alone: .bak
  // is refused and .ONI is accepted.
  fs::copy_file(oni, dir / "five.oni.bak");
  fs::copy_file(oni, dir / "UPPER.ONI");
  // The link's target is its own name, read relative to its folder, so following it never arrives
  // at a file.
  fs::create_symlink("loop.oni", dir / "loop.oni");
  fs::create_symlink("gone.oni", dir / "dangling.oni");
  {
    // As the recorder leaves a file it never finished (the program was killed): its header keeps
    // the placeholders written at the start, and the last record is cut short.
    std::ifstream in(oni, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being read as the declaration
    // of a function named bytes.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Overwrites bytes 12 to 23 with 12 others, so the length and the later offsets stay as they
    // were.
    bytes.replace(12, 12, std::string(12, '\xff'));
    // Half the bytes, rounded down, which drops the end record that the expected message misses.
    // The unnamed stream closes at the end of the statement, so the file is fully written before a
    // check reads it.
    std::ofstream((dir / "unfinished.oni").string(), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  const std::string out = (dir / "out").string();
  struct Case {
    const char* name;
    std::string recording, snapshot, exportPly;
    int frames;
    std::string error;  // the whole line; empty: accepted
  };
  const std::string d = dir.string() + "/";
  // clang-format off
  const Case cases[] = {
      {"play it", oni, "", "", 30, ""},
      {"export its last frame", oni, "", out + ".ply", 5, ""},
      {"snapshot at its last frame", oni, out + ".png", "", 5, ""},
      {"export past its end", oni, "", out + ".ply", 6, "recording '" + d + "five.oni' has 5 frames: --frames 6 is past its end"},
      {"snapshot far past its end", oni, out + ".png", "", 100000, "recording '" + d + "five.oni' has 5 frames: --frames 100000 is past its end"},
      {"the default 30 frames of a snapshot loop round", oni, out + ".png", "", 0, ""},
      {"a name OpenNI will not open", d + "five.oni.bak", "", "", 30, "recording '" + d + "five.oni.bak': Bad file extension (OpenNI plays only names ending in .oni)"},
      {"the ending in capitals", d + "UPPER.ONI", "", "", 30, ""},
      {"a loop of symbolic links", d + "loop.oni", "", "", 30, "recording '" + d + "loop.oni' is a loop of symbolic links"},
      {"a link to nothing", d + "dangling.oni", "", "", 30, "recording '" + d + "dangling.oni' is a symbolic link to 'gone.oni', which does not exist"},
      {"nothing at all", d + "none.oni", "", "", 30, "recording '" + d + "none.oni' does not exist"},
      {"a folder on the way is a file", oni + "/x.oni", "", "", 30, "recording '" + oni + "/x.oni' cannot be reached: Not a directory"},
      {"never finished", d + "unfinished.oni", "", "", 30, "recording '" + d + "unfinished.oni' is not a valid ONI recording: no end record (the recording was not finished)"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ofViewerOptions o;
    o.recording = c.recording;
    o.snapshot = c.snapshot;
    o.exportPly = c.exportPly;
    // 0 in a row means --frames was not given, and o.frames then keeps its default. That is why a
    // snapshot with 0 is accepted on five frames while one with 100000 is refused. 'play it' gives
    // 30 and passes too, as it asks for no snapshot or export.
    o.framesGiven = c.frames != 0;
    if (o.framesGiven) o.frames = c.frames;
    std::string line;
    EXPECT_EQ(ofCheckViewerFiles(o, &line), c.error.empty()) << line;
    if (!c.error.empty()) {
      EXPECT_EQ(line, c.error);
    }
  }
  // The check kept for the last recording accepted goes before the folder, and its helper with it
  // (the helper's OpenNI would otherwise write into the folder while it is removed).
  for (const Case& c : cases) {
    // Refused rows are skipped. The path of five.oni is in several accepted rows, so the call is
    // repeated for it, and its result is not used.
    if (c.error.empty()) ofTakeRecordingCheck(c.recording);
  }
  fs::remove_all(dir);
}

// An output is compared with the input as a file, not as text: a dot in the path, a hard link and
// a symbolic link each reach in.oni and are refused. Snapshot names are then judged by their
// endings.
TEST(ViewerOptionsRecord, AnOutputIsNeverTheInput) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("dv-options-input-" + std::to_string(getpid()));
  // A process id can come round again, and the hard link and the FIFO cannot be made over existing
  // names.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string input = (dir / "in.oni").string();
  std::fclose(std::fopen(input.c_str(), "w"));
  // A second name for the same file. Resolving the path does not reveal it; the file's identity
  // has to be compared.
  fs::create_hard_link(input, dir / "hard.oni");
  fs::create_symlink(input, dir / "soft.oni");
  const std::string other = (dir / "other.oni").string();
  std::fclose(std::fopen(other.c_str(), "w"));
  // A FIFO opened for writing normally waits for a reader, so it has to be told apart before it is
  // used as an output.
  ASSERT_EQ(mkfifo((dir / "fifo.png").c_str(), 0600), 0);
  struct OutputCase {
    const char* name;
    std::string path;
    const char* error;  // empty: accepted
  };
  const OutputCase cases[] = {
      {"the input itself", input, "is the recording being read"},
      {"the input by another spelling", (dir / "." / "in.oni").string(), "is the recording being read"},
      {"a hard link to the input", (dir / "hard.oni").string(), "is the recording being read"},
      {"a link to the input", (dir / "soft.oni").string(), "is the recording being read"},
      {"a FIFO", (dir / "fifo.png").string(), "is not a regular file (a FIFO)"},
      {"a device", "/dev/null", "is not a regular file (a device)"},
      {"another existing file", other, ""},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    // The third argument names the recording being read, which the calls in the earlier test leave
    // out. An empty expected error means the path is accepted.
    EXPECT_EQ(ofCheckOutputPath(c.path, &why, input), *c.error == 0) << why;
    EXPECT_NE(why.find(c.error), std::string::npos) << why;
  }
  // A snapshot's name says its image type; one that names none is refused before any window.
  for (const char* name : {"s.gif", "s.oni", "s"}) {
    SCOPED_TRACE(name);
    ofViewerOptions o;
    o.snapshot = (dir / name).string();
    std::string error;
    EXPECT_FALSE(ofCheckViewerFiles(o, &error));
    EXPECT_EQ(error.rfind("snapshot '", 0), 0u) << error;
    EXPECT_NE(error.find(".png, .jpg, .bmp or .tif"), std::string::npos) << error;
  }
  // Capitals are accepted, as in s.JPG, and so are jpeg and tiff, which the refusal's list does
  // not spell out.
  for (const char* name : {"s.png", "s.JPG", "s.jpeg", "s.bmp", "s.tif", "s.tiff"}) {
    SCOPED_TRACE(name);
    ofViewerOptions o;
    o.snapshot = (dir / name).string();
    std::string error;
    EXPECT_TRUE(ofCheckViewerFiles(o, &error)) << error;
  }
  fs::remove_all(dir);
}

}  // namespace
