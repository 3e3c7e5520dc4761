// The private OpenNI module list (mock nodes, codecs, recorder) the tests and tools play with.
#include "ofxOpenNIRecording.h"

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
    std::string all = machine.str();
    // Commented-out modules stay out.
    for (size_t open = all.find("<!--"); open != std::string::npos; open = all.find("<!--", open)) {
      const size_t close = all.find("-->", open + 4);
      all.erase(open, close == std::string::npos ? std::string::npos : close + 3 - open);
    }
    // Every other <Module .../> element (or <Module ...>...</Module>): the sensor drivers.
    for (size_t at = all.find("<Module"); at != std::string::npos; at = all.find("<Module", at + 1)) {
      if (all.compare(at, 8, "<Modules") == 0) continue;
      size_t end = all.find('>', at);
      if (end == std::string::npos) break;
      if (all[end - 1] != '/') {
        end = all.find("</Module>", end);
        if (end == std::string::npos) break;
        end += std::strlen("</Module>") - 1;
      }
      const std::string element = all.substr(at, end + 1 - at);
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
  return setenv("OPEN_NI_INSTALL_PATH", dir.c_str(), 1) == 0;
}
