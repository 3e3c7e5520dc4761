// The private OpenNI module list (mock nodes, codecs, recorder) the tests and tools play with.
#include "ofxOpenNIRecording.h"

#include "ofxOpenNIInternal.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

bool ofUseOpenNIModules(const std::string& dir, bool withDevices, const std::string& machineList) {
  // Ours, and the names that identify them in another list (whatever folder it gives).
  static const char* const kOwnModules[][2] = {{"/usr/lib/libnimMockNodes.so.0", "libnimMockNodes"},
                                               {"/usr/lib/libnimCodecs.so.0", "libnimCodecs"},
                                               {"/usr/lib/libnimRecorder.so.0", "libnimRecorder"}};
  std::string text = "<Modules>\n";
  for (const auto& module : kOwnModules) {
    text += std::string("    <Module path=\"") + module[0] + "\" configDir=\"/etc/openni\" />\n";
  }
  if (withDevices) {
    std::ifstream in(machineList);
    std::stringstream machine;
    machine << in.rdbuf();
    // Every other module (commented-out ones stay out): the sensor drivers.
    for (const std::string& element : ofxOpenNIInternal::moduleListElements(machine.str())) {
      bool own = false;
      for (const auto& module : kOwnModules) own = own || element.find(module[1]) != std::string::npos;
      if (!own) text += "    " + element + "\n";
    }
  }
  text += "</Modules>\n";

  const std::filesystem::path listDir = std::filesystem::path(dir) / "var" / "lib" / "ni";
  std::error_code ec;
  std::filesystem::create_directories(listDir, ec);
  if (ec) return false;
  std::ofstream out(listDir / "modules.xml", std::ios::trunc);
  out << text;
  out.close();
  if (!out) return false;
  // OpenNI writes an empty licence list where it finds none, as a context starts: a process started
  // meanwhile (the recording probe's helper) would read it half written and take the folder for
  // corrupted. It is there from the start.
  if (!std::filesystem::exists(listDir / "licenses.xml", ec)) {
    std::ofstream licences(listDir / "licenses.xml", std::ios::trunc);
    licences << "<Licenses />\n";
    licences.close();
    if (!licences) return false;
  }
  return setenv("OPEN_NI_INSTALL_PATH", dir.c_str(), 1) == 0;
}
