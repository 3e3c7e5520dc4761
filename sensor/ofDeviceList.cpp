// Device discovery without a sensor object: what the OpenNI runtime could open on this machine.
#include "ofDeviceList.h"
#include "ofxOpenNIInternal.h"

#include <XnOpenNI.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The major and minor version numbers are 8-bit types, which a stream would print as characters;
// the int casts make them print as numbers.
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
  // Gathers the failures of individual modules during the enumeration, so they can be reported
  // beside the devices that were found.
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
  // The lines in out.devices are copies of the node texts, so the list can be freed here. The
  // context goes last, after the list and the errors obtained while it was alive.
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

// Checks run from the outside in: the file exists, it can be read, it names modules, one of those
// is there. The first check that fails decides the message, and the first module file found ends
// the search with an empty string.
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
  // Opening a folder for reading can succeed on Linux, so the file type is tested as well as the
  // stream.
  if (!S_ISREG(info.st_mode) || !in) return named + " cannot be read";
  std::stringstream read;
  read << in.rdbuf();
  // A module counts when its file is there.
  std::vector<std::string> missing;
  for (const std::string& element : ofxOpenNIInternal::moduleListElements(read.str())) {
    const size_t end = element.find('>');
    const size_t key = element.find("path=\"");
    // A path attribute past the end of the opening tag belongs to something nested in the element,
    // not to the module itself. Such elements are passed over and do not count as missing.
    if (key == std::string::npos || key > end) continue;
    const size_t close = element.find('"', key + 6);
    if (close == std::string::npos) continue;
    // The 6 is the length of the text path=" before the value. In <Module path="/a.so"/> key is 8
    // and close is 19, so five characters are taken from 14: /a.so.
    const std::string path = element.substr(key + 6, close - key - 6);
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
  // A std::string must not be built from a null pointer, so an unset variable becomes the empty
  // path, which selects the machine's own list.
  return ofModuleListProblemAt(path != nullptr ? path : "");
}

namespace ofxOpenNIInternal {

// Takes the text by value because comments are cut out of it first; a module that is commented out
// is therefore not listed. An unclosed comment removes everything to the end.
std::vector<std::string> moduleListElements(std::string xml) {
  for (size_t open = xml.find("<!--"); open != std::string::npos; open = xml.find("<!--", open)) {
    const size_t close = xml.find("-->", open + 4);
    // In a<!--b-->c open is 1 and close is 6, so 8 characters go and "ac" remains. The next search
    // starts at the same position, where the following text has moved up.
    xml.erase(open, close == std::string::npos ? std::string::npos : close + 3 - open);
  }
  std::vector<std::string> elements;
  for (size_t at = xml.find("<Module"); at != std::string::npos; at = xml.find("<Module", at + 1)) {
    // The enclosing list tag begins with the same seven characters and would otherwise be taken
    // for a module.
    if (xml.compare(at, 8, "<Modules") == 0) continue;
    size_t end = xml.find('>', at);
    if (end == std::string::npos) break;
    // A self-closing tag is complete at its own bracket. Otherwise end moves to the last character
    // of the closing tag, so that the element includes its body. An element cut off before its end
    // stops the scan, keeping those already found.
    if (xml[end - 1] != '/') {
      end = xml.find("</Module>", end);
      if (end == std::string::npos) break;
      end += std::strlen("</Module>") - 1;
    }
    elements.push_back(xml.substr(at, end + 1 - at));
  }
  return elements;
}

}  // namespace ofxOpenNIInternal
