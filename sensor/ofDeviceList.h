// The depth devices the OpenNI runtimes can open on this machine (OpenNI 1's, then OpenNI 2's), for
// `depthviewer --list-devices`.
#pragma once

#include <string>
#include <vector>

#include "ofxOpenNIStream.h"

// One device and the output modes its streams list (each in the device's order; empty for a
// stream it does not have).
struct ofDeviceEntry {
  std::string serial;                // empty when the device tells none
  std::string runtime = "OpenNI 1";  // the runtime that drives it: "OpenNI 1" or "OpenNI 2"
  std::string uri;                   // OpenNI 2's name for the device; empty for OpenNI 1's
  std::vector<ofxOpenNIMode> depthModes, colorModes, infraModes;
  const std::vector<ofxOpenNIMode>& modesOf(ofxOpenNIStream stream) const;
};

struct ofDeviceListing {
  std::vector<std::string> devices;    // one line each: vendor, name, version, connection
  std::vector<ofDeviceEntry> entries;  // with details: parallel to devices
  std::vector<std::string> problems;   // modules that answered but could not open their device
  std::string failure;                 // set when the runtime itself could not be started
  // A runtime left out (missing, or it did not start), one line each.
  std::vector<std::string> leftOut;
};

// Asks OpenNI 1 (with the modules it is configured with) for every device node it could create, then
// OpenNI 2 (with the drivers beside the libOpenNI2 loaded) for its devices, listed after them.
// With details, each device is opened in turn for its serial and the modes of the depth, colour and
// infrared generators made on it (entries).
ofDeviceListing ofListDepthDevices(bool details = false);
// The entry of listing a device choice names ("" the first, "N" the N-th from 1, else a serial or an
// OpenNI 2 URI);
// null with the one line in *why when there is none such.
const ofDeviceEntry* ofFindDevice(const ofDeviceListing& listing, const std::string& choice, std::string* why);

// What keeps the OpenNI module list the runtime reads from naming any module: the list under
// installPath (OPEN_NI_INSTALL_PATH; empty: the machine's /var/lib/ni/modules.xml) is missing or
// unreadable, names no module, or names only module files that do not exist. One line naming the
// list and what is missing; empty when the list names a module that is there.
std::string ofModuleListProblemAt(const std::string& installPath);
// The same for the list the runtime reads in this process (OPEN_NI_INSTALL_PATH as set now).
std::string ofModuleListProblem();
