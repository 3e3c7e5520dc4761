// The depth devices the OpenNI runtime can open on this machine, for `depthviewer --list-devices`.
#pragma once

#include <string>
#include <vector>

struct ofDeviceListing {
  std::vector<std::string> devices;   // one line each: vendor, name, version, connection
  std::vector<std::string> problems;  // modules that answered but could not open their device
  std::string failure;                // set when the runtime itself could not be started
};

// Asks the runtime (with the modules it is configured with) for every device node it could create.
ofDeviceListing ofListDepthDevices();
