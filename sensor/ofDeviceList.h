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

// What keeps the OpenNI module list the runtime reads from naming any module: the list under
// installPath (OPEN_NI_INSTALL_PATH; empty: the machine's /var/lib/ni/modules.xml) is missing or
// unreadable, names no module, or names only module files that do not exist. One line naming the
// list and what is missing; empty when the list names a module that is there.
std::string ofModuleListProblemAt(const std::string& installPath);
// The same for the list the runtime reads in this process (OPEN_NI_INSTALL_PATH as set now).
std::string ofModuleListProblem();
