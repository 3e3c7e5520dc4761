// The command line of the recording, export and lossless options: what each accepts, what it
// refuses (with the one line that says why), and the output paths checked before a window opens.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ofViewerOptions.h"

namespace {

struct ParseCase {
  const char* name;
  std::vector<std::string> args;
  ofViewerOptions::Action action;
  std::string record, exportPly, recording;
  int seconds, frames;
  bool lossless;
  const char* error;  // part of the line for BAD
};

const ParseCase kParses[] = {
    {"record a recording",
     {"--record", "o.oni", "--seconds", "3", "in.oni"},
     ofViewerOptions::RUN,
     "o.oni",
     "",
     "in.oni",
     3,
     30,
     false,
     ""},
    {"record the sensor, lossless",
     {"--lossless", "--record", "o.oni", "--seconds", "60"},
     ofViewerOptions::RUN,
     "o.oni",
     "",
     "",
     60,
     30,
     true,
     ""},
    {"lossless alone is for the r key", {"--lossless"}, ofViewerOptions::RUN, "", "", "", 0, 30, true, ""},
    {"export frame 1 by default",
     {"--export-ply", "c.ply", "in.oni"},
     ofViewerOptions::RUN,
     "",
     "c.ply",
     "in.oni",
     0,
     1,
     false,
     ""},
    {"export frame K",
     {"--export-ply", "c.ply", "--frames", "7", "in.oni"},
     ofViewerOptions::RUN,
     "",
     "c.ply",
     "in.oni",
     0,
     7,
     false,
     ""},
    {"record without seconds",
     {"--record", "o.oni"},
     ofViewerOptions::BAD,
     "",
     "",
     "",
     0,
     30,
     false,
     "--record needs --seconds"},
    {"seconds without record",
     {"--seconds", "3"},
     ofViewerOptions::BAD,
     "",
     "",
     "",
     0,
     30,
     false,
     "--seconds only goes with --record"},
    {"zero seconds",
     {"--record", "o.oni", "--seconds", "0"},
     ofViewerOptions::BAD,
     "",
     "",
     "",
     0,
     30,
     false,
     "whole number of at least 1"},
    {"seconds not a number",
     {"--record", "o.oni", "--seconds", "3s"},
     ofViewerOptions::BAD,
     "",
     "",
     "",
     0,
     30,
     false,
     "whole number of at least 1"},
    {"record without a file", {"--record"}, ofViewerOptions::BAD, "", "", "", 0, 30, false, "--record needs a value"},
    {"record to a name OpenNI will not play",
     {"--record", "o.rec", "--seconds", "1"},
     ofViewerOptions::BAD,
     "",
     "",
     "",
     0,
     30,
     false,
     "--record needs a file name ending in .oni"},
    {"record to a name ending in .ONI",
     {"--record", "O.ONI", "--seconds", "1"},
     ofViewerOptions::RUN,
     "O.ONI",
     "",
     "",
     1,
     30,
     false,
     ""},
    {"record to a folder called .oni",
     {"--record", "out/.oni", "--seconds", "1"},
     ofViewerOptions::BAD,
     "",
     "",
     "",
     0,
     30,
     false,
     "ending in .oni"},
    {"export without a recording",
     {"--export-ply", "c.ply"},
     ofViewerOptions::BAD,
     "",
     "",
     "",
     0,
     30,
     false,
     "--export-ply needs a recording"},
    {"export and record",
     {"--export-ply", "c.ply", "--record", "o.oni", "--seconds", "1", "in.oni"},
     ofViewerOptions::BAD,
     "",
     "",
     "",
     0,
     30,
     false,
     "one at a time"},
    {"snapshot and export",
     {"--snapshot", "s.png", "--export-ply", "c.ply", "in.oni"},
     ofViewerOptions::BAD,
     "",
     "",
     "",
     0,
     30,
     false,
     "one at a time"},
    {"frames with record",
     {"--record", "o.oni", "--seconds", "1", "--frames", "3"},
     ofViewerOptions::BAD,
     "",
     "",
     "",
     0,
     30,
     false,
     "--frames only goes with --snapshot or --export-ply"},
    {"list devices and lossless",
     {"--list-devices", "--lossless"},
     ofViewerOptions::BAD,
     "",
     "",
     "",
     0,
     30,
     false,
     "takes nothing else"},
};

TEST(ViewerOptionsRecord, ParsesTheTable) {
  for (const ParseCase& c : kParses) {
    SCOPED_TRACE(c.name);
    const ofViewerOptions o = ofParseViewerCommandLine(c.args);
    ASSERT_EQ(o.action, c.action) << o.error;
    if (c.action == ofViewerOptions::BAD) {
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

}  // namespace
