// Which device found after an unplug is taken for the one that went away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ofDeviceSearch.h"

// Runs a table of unplug situations through ofChooseReturnedDevice: an equal serial wins wherever
// it stands in the list, and otherwise a device is taken only when it is alone and at least one of
// the two serials is empty.
TEST(DeviceChoice, TakesTheSameSerialOrADeviceFoundAloneThatCannotBeToldApart) {
  // The first two share a name, so only the serial can tell them apart.
  const ofFoundDevice first{"Kinect", "A1"}, second{"Kinect", "B2"}, anonymous{"Xtion", ""};
  struct Case {
    const char* what;
    std::string gone;
    std::vector<ofFoundDevice> found;
    // Index into found, or -1 when none is taken: A1 gone with {second, first} found gives 1.
    int chosen;
  };
  const Case cases[] = {
      {"nothing found", "A1", {}, -1},
      {"the same serial alone", "A1", {first}, 0},
      {"the same serial among others", "A1", {second, first}, 1},
      {"another serial alone is another device", "A1", {second}, -1},
      {"other serials only", "A1", {second, {"Kinect", "C3"}}, -1},
      {"one gone without serial, one found", "", {second}, 0},
      {"one gone without serial, several found", "", {first, second}, -1},
      {"one found without serial", "A1", {anonymous}, 0},
      {"several without serial", "A1", {anonymous, anonymous}, -1},
      {"the same serial beside one without", "A1", {anonymous, first}, 1},
      {"none of them has a serial", "", {anonymous}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ofChooseReturnedDevice(c.gone, c.found), c.chosen) << c.what;
  }
}
