// Device discovery without a sensor object: what the OpenNI runtime could open on this machine.
#include "ofDeviceList.h"

#include <XnOpenNI.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string describe(const XnProductionNodeDescription& d) {
  std::ostringstream s;
  s << d.strVendor << " " << d.strName << " " << int(d.Version.nMajor) << "." << int(d.Version.nMinor) << "."
    << d.Version.nMaintenance << "." << d.Version.nBuild;
  return s.str();
}

}  // namespace

ofDeviceListing ofListDepthDevices() {
  ofDeviceListing out;
  XnContext* context = nullptr;
  XnStatus status = xnInit(&context);
  if (status != XN_STATUS_OK) {
    out.failure = std::string("the OpenNI runtime did not start: ") + xnGetStatusString(status);
    return out;
  }
  XnEnumerationErrors* errors = nullptr;
  xnEnumerationErrorsAllocate(&errors);
  XnNodeInfoList* list = nullptr;
  status = xnEnumerateProductionTrees(context, XN_NODE_TYPE_DEVICE, nullptr, &list, errors);
  if (status == XN_STATUS_OK && list != nullptr) {
    for (XnNodeInfoListIterator it = xnNodeInfoListGetFirst(list); xnNodeInfoListIteratorIsValid(it);
         it = xnNodeInfoListGetNext(it)) {
      XnNodeInfo* info = xnNodeInfoListGetCurrent(it);
      std::string line = describe(*xnNodeInfoGetDescription(info));
      const char* where = xnNodeInfoGetCreationInfo(info);
      if (where != nullptr && where[0] != '\0') line += std::string(" at ") + where;
      out.devices.push_back(line);
    }
  }
  if (list != nullptr) xnNodeInfoListFree(list);
  if (errors != nullptr) {
    for (XnEnumerationErrorsIterator it = xnEnumerationErrorsGetFirst(errors); xnEnumerationErrorsIteratorIsValid(it);
         it = xnEnumerationErrorsGetNext(it)) {
      out.problems.push_back(describe(*xnEnumerationErrorsGetCurrentDescription(it)) + ": " +
                             xnGetStatusString(xnEnumerationErrorsGetCurrentError(it)));
    }
    xnEnumerationErrorsFree(errors);
  }
  xnContextRelease(context);
  return out;
}

std::string ofModuleListProblemAt(const std::string& installPath) {
  const std::string list = installPath + "/var/lib/ni/modules.xml";
  std::string named = "the OpenNI module list '" + list + "'";
  if (!installPath.empty()) {
    named += " (OPEN_NI_INSTALL_PATH is '" + installPath + "'" +
             (installPath[0] == '/' ? "" : ", relative to the current folder") + ")";
  }
  struct stat info;
  if (stat(list.c_str(), &info) != 0) return named + " does not exist";
  std::ifstream in(list);
  if (!S_ISREG(info.st_mode) || !in) return named + " cannot be read";
  std::stringstream read;
  read << in.rdbuf();
  std::string text = read.str();
  for (size_t open = text.find("<!--"); open != std::string::npos; open = text.find("<!--", open)) {
    const size_t close = text.find("-->", open + 4);
    text.erase(open, close == std::string::npos ? std::string::npos : close + 3 - open);
  }
  // Every <Module ... path="..."> element; a module counts when its file is there.
  std::vector<std::string> missing;
  for (size_t at = text.find("<Module"); at != std::string::npos; at = text.find("<Module", at + 1)) {
    if (text.compare(at, 8, "<Modules") == 0) continue;
    const size_t end = text.find('>', at);
    const size_t key = text.find("path=\"", at);
    if (key == std::string::npos || key > end) continue;
    const size_t close = text.find('"', key + 6);
    if (close == std::string::npos) break;
    const std::string path = text.substr(key + 6, close - key - 6);
    if (stat(path.c_str(), &info) == 0) return std::string();
    missing.push_back(path);
  }
  if (missing.empty()) return named + " names no module";
  std::string line = named + " names only modules that do not exist:";
  for (const std::string& m : missing) line += " '" + m + "'";
  return line;
}

std::string ofModuleListProblem() {
  const char* path = std::getenv("OPEN_NI_INSTALL_PATH");
  return ofModuleListProblemAt(path != nullptr ? path : "");
}
