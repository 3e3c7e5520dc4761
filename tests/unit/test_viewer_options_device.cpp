// The live device's options: --device, --depth-mode, --color-mode, --ir-mode (what they take, what
// they refuse), mode text, and the check of the choices against a device listing before any window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ofDeviceList.h"
#include "ofViewerOptions.h"
#include "ofViewerSensor.h"

namespace {

// Holds the parser, the usage text, the mode matcher and the listing check to tables of input and
// expected output. A row's arguments go through ofParseViewerCommandLine, and the result is
// compared with the row. The last test passes the parsed options on to ofCheckViewerDeviceIn with
// a listing built by hand, so no sensor has to be plugged in. Refusals therefore come at two
// stages: malformed text makes the parser answer BAD, while a well-formed mode or device that is
// not there parses to RUN and is refused by the listing check.
struct DeviceCase {
  const char* name;
  std::vector<std::string> args;
  ofViewerOptions::Action action;
  const char* device;  // --device as taken
  // A mode asked for without a rate has no @ part here: 1280x1024 stays 1280x1024, as parsing
  // fills in no rate. An option that was not given shows the default, 640x480@30.
  const char* depth;   // the depth mode as text (ofModeText)
  const char* color;   // the colour mode
  const char* infra;   // the infrared mode
  // Tell a mode that was asked for from the default. In the row where the last mode wins,
  // 640x480@30 is also the default text, and depthGiven is still true because --depth-mode was on
  // the line.
  bool depthGiven, colorGiven, infraGiven;
  const char* error;  // BAD: the whole line
};

// clang-format off
const DeviceCase kCases[] = {
    {"defaults", {}, ofViewerOptions::RUN, "", "640x480@30", "640x480@30", "640x480@30", false, false, false, ""},
    {"depth mode", {"--depth-mode", "320x240@60"}, ofViewerOptions::RUN, "", "320x240@60", "640x480@30", "640x480@30", true, false, false, ""},
    {"colour mode without fps", {"--color-mode", "1280x1024"}, ofViewerOptions::RUN, "", "640x480@30", "1280x1024", "640x480@30", false, true, false, ""},
    {"infrared mode", {"--ir-mode", "320x240@30"}, ofViewerOptions::RUN, "", "640x480@30", "640x480@30", "320x240@30", false, false, true, ""},
    {"all three and a device", {"--device", "2", "--depth-mode", "320x240@30", "--color-mode", "1280x1024@15", "--ir-mode", "640x480"}, ofViewerOptions::RUN, "2", "320x240@30", "1280x1024@15", "640x480", true, true, true, ""},
    {"device by serial", {"--device", "DV-SOFT-0002"}, ofViewerOptions::RUN, "DV-SOFT-0002", "640x480@30", "640x480@30", "640x480@30", false, false, false, ""},
    {"modes with a headless recording", {"--record", "o.oni", "--seconds", "1", "--depth-mode", "320x240@30"}, ofViewerOptions::RUN, "", "320x240@30", "640x480@30", "640x480@30", true, false, false, ""},
    {"last mode wins", {"--depth-mode", "320x240@30", "--depth-mode", "640x480@30"}, ofViewerOptions::RUN, "", "640x480@30", "640x480@30", "640x480@30", true, false, false, ""},
    {"mode without a value", {"--depth-mode"}, ofViewerOptions::BAD, "", "", "", "", false, false, false, "--depth-mode needs a value"},
    {"device without a value", {"--device"}, ofViewerOptions::BAD, "", "", "", "", false, false, false, "--device needs a value"},
    {"device zero", {"--device", "0"}, ofViewerOptions::BAD, "", "", "", "", false, false, false, "--device needs a place from 1 (as --list-devices numbers them) or a serial, not '0'"},
    {"no height", {"--depth-mode", "320x"}, ofViewerOptions::BAD, "", "", "", "", false, false, false, "--depth-mode needs WIDTHxHEIGHT or WIDTHxHEIGHT@FPS (as 320x240@30), not '320x'"},
    {"no x", {"--color-mode", "1280"}, ofViewerOptions::BAD, "", "", "", "", false, false, false, "--color-mode needs WIDTHxHEIGHT or WIDTHxHEIGHT@FPS (as 320x240@30), not '1280'"},
    {"empty fps", {"--ir-mode", "640x480@"}, ofViewerOptions::BAD, "", "", "", "", false, false, false, "--ir-mode needs WIDTHxHEIGHT or WIDTHxHEIGHT@FPS (as 320x240@30), not '640x480@'"},
    {"zero fps", {"--depth-mode", "640x480@0"}, ofViewerOptions::BAD, "", "", "", "", false, false, false, "--depth-mode needs WIDTHxHEIGHT or WIDTHxHEIGHT@FPS (as 320x240@30), not '640x480@0'"},
    {"zero width", {"--depth-mode", "0x480"}, ofViewerOptions::BAD, "", "", "", "", false, false, false, "--depth-mode needs WIDTHxHEIGHT or WIDTHxHEIGHT@FPS (as 320x240@30), not '0x480'"},
    {"signs", {"--depth-mode", "+640x-480"}, ofViewerOptions::BAD, "", "", "", "", false, false, false, "--depth-mode needs WIDTHxHEIGHT or WIDTHxHEIGHT@FPS (as 320x240@30), not '+640x-480'"},
    {"trailing text", {"--depth-mode", "640x480@30fps"}, ofViewerOptions::BAD, "", "", "", "", false, false, false, "--depth-mode needs WIDTHxHEIGHT or WIDTHxHEIGHT@FPS (as 320x240@30), not '640x480@30fps'"},
    {"huge", {"--depth-mode", "99999999x480"}, ofViewerOptions::BAD, "", "", "", "", false, false, false, "--depth-mode needs WIDTHxHEIGHT or WIDTHxHEIGHT@FPS (as 320x240@30), not '99999999x480'"},
    {"mode with a recording", {"--depth-mode", "320x240", "a.oni"}, ofViewerOptions::BAD, "", "", "", "", false, false, false, "--device and the mode options choose a device's; a recording plays as it was recorded"},
    {"device with the demo", {"--device", "1", "--demo"}, ofViewerOptions::BAD, "", "", "", "", false, false, false, "--device and the mode options choose a device's; a recording plays as it was recorded"},
    {"device listed", {"--list-devices", "--device", "1"}, ofViewerOptions::BAD, "", "", "", "", false, false, false, "--list-devices takes nothing else"},
    {"mode listed", {"--color-mode", "640x480", "--list-devices"}, ofViewerOptions::BAD, "", "", "", "", false, false, false, "--list-devices takes nothing else"},
};
// clang-format on

TEST(ViewerOptionsDevice, ParsesDeviceAndModes) {
  for (const DeviceCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const ofViewerOptions o = ofParseViewerCommandLine(c.args);
    EXPECT_EQ(o.action, c.action);
    EXPECT_EQ(o.error, c.error);
    // BAD rows hold empty strings for the modes as fillers, not expectations, so the comparisons
    // below would be wrong for them.
    if (c.action == ofViewerOptions::BAD) continue;
    EXPECT_EQ(o.device, c.device);
    EXPECT_EQ(ofModeText(o.depthMode), c.depth);
    EXPECT_EQ(ofModeText(o.colorMode), c.color);
    EXPECT_EQ(ofModeText(o.infraMode), c.infra);
    EXPECT_EQ(o.depthModeGiven, c.depthGiven);
    EXPECT_EQ(o.colorModeGiven, c.colorGiven);
    EXPECT_EQ(o.infraModeGiven, c.infraGiven);
  }
}

TEST(ViewerOptionsDevice, UsageNamesTheDeviceOptions) {
  const std::string usage = ofViewerUsage("depthviewer");
  for (const char* option :
       {"--device N|SERIAL", "--depth-mode WxH[@FPS]", "--color-mode WxH[@FPS]", "--ir-mode WxH[@FPS]"}) {
    // The two spaces in front and the one behind pin the whole entry: it has to be indented, and
    // its placeholder has to end there.
    EXPECT_NE(usage.find(std::string("  ") + option + " "), std::string::npos) << option;
  }
}

// A rate of 0 stands for no rate asked: 320x240 with 0 gives 320x240@30, though 320x240@60 is
// listed as well. A rate that is given must match exactly, so 640x480@60 finds nothing. Width and
// height are not interchangeable: 240x320 is refused.
TEST(ViewerOptionsDevice, MatchesAModeBySizeAndRate) {
  const std::vector<ofxOpenNIMode> modes = {{640, 480, 30}, {320, 240, 30}, {320, 240, 60}};
  struct {
    ofxOpenNIMode asked;
    bool found;
    ofxOpenNIMode chosen;
  } cases[] = {
      {{320, 240, 60}, true, {320, 240, 60}}, {{320, 240, 0}, true, {320, 240, 30}},
      {{640, 480, 0}, true, {640, 480, 30}},  {{640, 480, 60}, false, {}},
      {{1280, 1024, 0}, false, {}},           {{240, 320, 30}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ofModeText(c.asked));
    // Starts as a mode that is not in the list, so a match that reports success without writing
    // its result fails the comparison below.
    ofxOpenNIMode chosen{1, 1, 1};
    EXPECT_EQ(ofMatchMode(c.asked, modes, &chosen), c.found);
    if (c.found) {
      EXPECT_EQ(ofModeText(chosen), ofModeText(c.chosen));
    }
  }
  // The text keeps the list's order and has a word for an empty list. Refusals in the next test
  // end in these same forms, as 'it has 640x480@30' and 'it has none'.
  EXPECT_EQ(ofModesText(modes), "640x480@30, 320x240@30, 320x240@60");
  EXPECT_EQ(ofModesText({}), "none");
}

// Two devices as a listing names them: the choice and the modes are held against the chosen one.
TEST(ViewerOptionsDevice, ChecksTheChoiceAgainstTheDevicesListed) {
  ofDeviceListing listing;
  // Names and entries are filled in the same order, two of each. Place 1 on the command line is
  // therefore entry a, at index 0, and place 2 is entry b.
  listing.devices = {"first", "second"};
  ofDeviceEntry a, b;
  a.serial = "A-1";
  // 320x240@30 is in the first device alone, so that mode is there for device 1 and refused for
  // device 2.
  a.depthModes = {{640, 480, 30}, {320, 240, 30}};
  a.colorModes = {{640, 480, 30}, {1280, 1024, 15}};
  a.infraModes = {{640, 480, 30}};
  b.serial = "B-2";
  b.depthModes = {{640, 480, 30}};
  listing.entries = {a, b};
  struct {
    const char* name;
    std::vector<std::string> args;
    const char* error;  // "" accepted
  } cases[] = {
      {"nothing asked", {}, ""},
      {"first by place", {"--device", "1", "--color-mode", "1280x1024@15"}, ""},
      {"first by default", {"--depth-mode", "320x240"}, ""},
      {"second by serial", {"--device", "B-2", "--depth-mode", "640x480@30"}, ""},
      {"second lacks the mode",
       {"--device", "2", "--depth-mode", "320x240@30"},
       "the device has no depth mode 320x240@30; it has 640x480@30"},
      {"second has no colour",
       {"--device", "B-2", "--color-mode", "640x480"},
       "the device has no colour mode 640x480; it has none"},
      {"rate it lacks",
       {"--color-mode", "1280x1024@30"},
       "the device has no colour mode 1280x1024@30; it has 640x480@30, 1280x1024@15"},
      {"infrared it lacks",
       {"--ir-mode", "320x240@30"},
       "the device has no infrared mode 320x240@30; it has 640x480@30"},
      {"place past the end", {"--device", "3"}, "there is no device 3: the devices are 1 to 2"},
      {"unknown serial", {"--device", "C-3"}, "there is no device with serial 'C-3': the serials are A-1, B-2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ofViewerOptions o = ofParseViewerCommandLine(c.args);
    // The rows are well-formed command lines, so a refusal has to come from the listing check. A
    // row that did not parse ends the test here.
    ASSERT_EQ(o.action, ofViewerOptions::RUN) << o.error;
    std::string error;
    // An empty expected error doubles as the expected answer: it makes this true for accepted
    // rows, and the next line then wants the message empty as well.
    EXPECT_EQ(ofCheckViewerDeviceIn(listing, o, &error), std::string(c.error).empty());
    EXPECT_EQ(error, c.error);
  }
  // No device at all: a device chosen is refused, a mode alone waits for the viewer to say there is none.
  std::string error;
  // A default-built listing has no devices, so even place 1 is out of range, and the message says
  // so in place of a range such as 1 to 2.
  EXPECT_FALSE(ofCheckViewerDeviceIn(ofDeviceListing(), ofParseViewerCommandLine({"--device", "1"}), &error));
  EXPECT_EQ(error, "there is no device 1: no device was found");
  // Accepted although no mode can match. With devices present, a mode without --device is held
  // against the first one, as in the row 'first by default'.
  EXPECT_TRUE(ofCheckViewerDeviceIn(ofDeviceListing(), ofParseViewerCommandLine({"--depth-mode", "320x240"}), &error));
}

}  // namespace
