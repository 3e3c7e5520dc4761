// The options of the installed viewer: --version, --demo (the demo recording beside the program or
// under its install prefix, never in the current folder) and --software-sensor, with what they
// refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ofUtils.h"
#include "ofViewerOptions.h"

namespace {

// One command line and what the parser must make of it. The error is compared whole, so the empty
// string in an accepted row also says that no error text is set. The demo and softwareSensor
// fields count only for RUN and LIST_DEVICES rows.
struct PackageCase {
  const char* name;
  std::vector<std::string> args;
  ofViewerOptions::Action action;
  bool demo;            // the recording is the demo's
  bool softwareSensor;  // --software-sensor was taken
  const char* error;    // BAD: the whole line
};

// clang-format off
const PackageCase kCases[] = {
    {"version", {"--version"}, ofViewerOptions::VERSION, false, false, ""},
    {"version wins over the rest", {"--demo", "--version", "--bogus"}, ofViewerOptions::VERSION, false, false, ""},
    {"demo", {"--demo"}, ofViewerOptions::RUN, true, false, ""},
    {"demo snapshot", {"--snapshot", "o.png", "--demo"}, ofViewerOptions::RUN, true, false, ""},
    {"demo and a recording", {"--demo", "a.oni"}, ofViewerOptions::BAD, false, false, "--demo plays the demo recording: give it or 'a.oni'"},
    {"demo listed", {"--list-devices", "--demo"}, ofViewerOptions::BAD, false, false, "--list-devices takes nothing else"},
    {"software sensor", {"--software-sensor"}, ofViewerOptions::RUN, false, true, ""},
    {"software sensor listed", {"--software-sensor", "--list-devices"}, ofViewerOptions::LIST_DEVICES, false, true, ""},
    {"software sensor and a recording", {"--software-sensor", "a.oni"}, ofViewerOptions::BAD, false, false, "--software-sensor opens a device, not a recording"},
    {"software sensor and the demo", {"--software-sensor", "--demo"}, ofViewerOptions::BAD, false, false, "--software-sensor opens a device, not a recording"},
};
// clang-format on

TEST(ViewerOptionsPackage, ParsesVersionDemoAndSoftwareSensor) {
  for (const PackageCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const ofViewerOptions o = ofParseViewerCommandLine(c.args);
    EXPECT_EQ(o.action, c.action);
    EXPECT_EQ(o.error, c.error);
    // A refused or --version line ends here, so the false values in those rows claim nothing about
    // the parsed options.
    if (c.action == ofViewerOptions::BAD || c.action == ofViewerOptions::VERSION) continue;
    EXPECT_EQ(o.softwareSensor, c.softwareSensor);
    // Rows without the demo must leave the recording empty, including those that ask for the
    // software sensor.
    EXPECT_EQ(o.recording, c.demo ? ofPackageDataFile("data", "demo.oni") : "");
  }
}

TEST(ViewerOptionsPackage, DemoIsNeverInTheCurrentFolder) {
  const std::string demo = ofParseViewerCommandLine({"--demo"}).recording;
  // Stops the test on an empty path, since front() on an empty string is undefined.
  ASSERT_FALSE(demo.empty());
  EXPECT_EQ(demo.front(), '/');
  // rfind from position 0 can match only at index 0, which makes this a prefix test. The added
  // slash keeps a sibling folder from passing: /opt/bin2/demo.oni does not start with /opt/bin/.
  EXPECT_EQ(demo.rfind(ofProgramDir() + "/", 0), 0u) << demo;
}

TEST(ViewerOptionsPackage, UsageNamesTheNewOptions) {
  const std::string usage = ofViewerUsage("depthviewer");
  for (const char* option : {"--demo", "--software-sensor", "--version"}) {
    // The two spaces before and the one after pick out an entry of the option list; a longer
    // option that begins the same way does not match.
    EXPECT_NE(usage.find(std::string("  ") + option + " "), std::string::npos) << option;
  }
}

}  // namespace
