// Device discovery without a sensor object: what the OpenNI runtime could open on this machine.
#include "ofDeviceList.h"
#include "ofLiveDevice.h"
#include "ofxOpenNIInternal.h"

#include <XnOpenNI.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Joins vendor, name and dotted version into one line. The major and minor numbers are cast to int
// because they are byte-sized and the stream would otherwise print them as characters.
std::string describe(const XnProductionNodeDescription& d) {
  std::ostringstream s;
  s << d.strVendor << " " << d.strName << " " << int(d.Version.nMajor) << "." << int(d.Version.nMinor) << "."
    << d.Version.nMaintenance << "." << d.Version.nBuild;
  return s.str();
}

// The modes a generator of the type made on the device lists; empty when it has none such.
// With one device only, a module that names no device under its generators is taken at its word.
std::vector<ofxOpenNIMode> modesOn(XnContext* context, XnNodeHandle device, XnProductionNodeType type,
                                   bool onlyDevice) {
  std::vector<ofxOpenNIMode> modes;
  XnNodeQuery* query = nullptr;
  if (xnNodeQueryAllocate(&query) != XN_STATUS_OK) return modes;
  // The query keeps only production trees that use this device's node by name, so the caller must
  // still hold the device open while this runs.
  xnNodeQueryAddNeededNode(query, xnGetNodeName(device));
  XnNodeInfoList* list = nullptr;
  XnStatus status = xnEnumerateProductionTrees(context, type, query, &list, nullptr);
  // The retry without a query could return a generator of some other device, so it is made only
  // when there is no other. With several devices the modes stay empty instead.
  if (status != XN_STATUS_OK && onlyDevice) {
    // The pointer is about to be reused for the second enumeration, so a list left from the first
    // is freed here.
    if (list != nullptr) xnNodeInfoListFree(list);
    list = nullptr;
    status = xnEnumerateProductionTrees(context, type, nullptr, &list, nullptr);
  }
  if (status == XN_STATUS_OK && list != nullptr) {
    XnNodeInfoListIterator it = xnNodeInfoListGetFirst(list);
    XnNodeHandle node = nullptr;
    // Modes can only be read from a created node, so the first generator listed is opened for the
    // purpose and released below. Later ones in the list are not looked at.
    if (xnNodeInfoListIteratorIsValid(it) &&
        xnCreateProductionTree(context, xnNodeInfoListGetCurrent(it), &node) == XN_STATUS_OK) {
      const XnUInt32 count = xnGetSupportedMapOutputModesCount(node);
      std::vector<XnMapOutputMode> listed(count);
      // Goes in as the room in the array and comes back as the number written; the loop below
      // stops at the smaller of the two counts.
      XnUInt32 got = count;
      if (count > 0 && xnGetSupportedMapOutputModes(node, listed.data(), &got) == XN_STATUS_OK) {
        for (XnUInt32 i = 0; i < got && i < count; ++i) {
          modes.push_back({listed[i].nXRes, listed[i].nYRes, listed[i].nFPS});
        }
      }
      xnProductionNodeRelease(node);
    }
  }
  if (list != nullptr) xnNodeInfoListFree(list);
  xnNodeQueryFree(query);
  return modes;
}

}  // namespace

// Returns a reference into this entry, valid as long as the entry is. A stream of another kind
// gets a shared empty list, static so that the reference outlives the call.
const std::vector<ofxOpenNIMode>& ofDeviceEntry::modesOf(ofxOpenNIStream stream) const {
  static const std::vector<ofxOpenNIMode> none;
  return stream == ofxOpenNIStream::Depth   ? depthModes
         : stream == ofxOpenNIStream::Image ? colorModes
         : stream == ofxOpenNIStream::Infra ? infraModes
                                            : none;
}

namespace {
const ofDeviceEntry* findDevice(const ofDeviceListing& listing, const std::string& choice, std::string* why);
}

const ofDeviceEntry* ofFindDevice(const ofDeviceListing& listing, const std::string& choice, std::string* why) {
  const ofDeviceEntry* found = findDevice(listing, choice, why);
  // A device a runtime left out would have had is not there for that reason: say it.
  if (found == nullptr) {
    // Appends each reason in brackets, giving for example "no depth device was found (the OpenNI
    // runtime did not start: ...)". The text is written through why unchecked, so callers must
    // pass a real string.
    for (const std::string& left : listing.leftOut) *why += " (" + left + ")";
  }
  return found;
}

namespace {
// Tries the choice as empty, then as a position, then as a serial or URI. The result points into
// listing.entries, so it lasts only while the listing is alive and unchanged. Entries are filled
// only by a listing made with details; without them nothing is found.
const ofDeviceEntry* findDevice(const ofDeviceListing& listing, const std::string& choice, std::string* why) {
  const std::size_t n = listing.entries.size();
  if (choice.empty()) {
    if (n > 0) return &listing.entries.front();
    *why = "no depth device was found";
    return nullptr;
  }
  // Up to five digits are a position and never compared with serials: "2" gives entries[1], "0" is
  // refused. Six digits or more, such as "123456", are looked up as a serial. The length limit
  // also keeps std::stoul within range.
  if (choice.find_first_not_of("0123456789") == std::string::npos && choice.size() < 6) {
    const std::size_t place = std::stoul(choice);
    if (place >= 1 && place <= n) return &listing.entries[place - 1];
    *why = "there is no device " + choice + ": " +
           (n == 0 ? std::string("no device was found") : "the devices are 1 to " + std::to_string(n));
    return nullptr;
  }
  std::string serials;
  for (const ofDeviceEntry& e : listing.entries) {
    if (e.serial == choice || (!e.uri.empty() && e.uri == choice)) return &e;
    // Collected during the search itself, so that a failed lookup can tell the user which serials
    // would have matched.
    serials += (serials.empty() ? "" : ", ") + (e.serial.empty() ? std::string("(no serial)") : e.serial);
  }
  *why = "there is no device with serial '" + choice +
         "': " + (n == 0 ? std::string("no device was found") : "the serials are " + serials);
  return nullptr;
}
}  // namespace

namespace {
ofDeviceListing listOpenNI1(bool details);
}

// Merges both runtimes into one listing. OpenNI 1's devices come first, which fixes the positions
// that ofFindDevice counts and makes its first device the default choice.
ofDeviceListing ofListDepthDevices(bool details) {
  ofDeviceListing out = listOpenNI1(details);
  std::string failure;
  for (const ofLiveDeviceInfo& d : ofOpenNI2Devices(details, &failure)) {
    out.devices.push_back(d.line);
    if (!details) continue;
    ofDeviceEntry entry;
    entry.serial = d.serial;
    entry.runtime = d.runtime;
    entry.uri = d.uri;
    entry.depthModes = d.depthModes;
    entry.colorModes = d.colorModes;
    entry.infraModes = d.infraModes;
    out.entries.push_back(entry);
  }
  // One runtime that cannot start leaves the other's devices listed.
  if (!failure.empty()) {
    out.leftOut.push_back(failure);
    // With no device from either runtime the reason is also reported as a problem; when OpenNI 1
    // found something, it stays a side note in leftOut.
    if (out.devices.empty()) out.problems.push_back(failure);
  }
  // A failure of OpenNI 1 counts as the listing's failure only while nothing is listed. Once
  // OpenNI 2 has contributed a device, the text moves to leftOut and failure is emptied.
  if (!out.failure.empty() && !out.devices.empty()) {
    out.leftOut.push_back(out.failure);
    out.failure.clear();
  }
  return out;
}

namespace {

ofDeviceListing listOpenNI1(bool details) {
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
  // Counted in a pass of its own, because modesOn must know whether a device is the only one
  // before the first is opened.
  std::size_t count = 0;
  if (status == XN_STATUS_OK && list != nullptr) {
    for (XnNodeInfoListIterator it = xnNodeInfoListGetFirst(list); xnNodeInfoListIteratorIsValid(it);
         it = xnNodeInfoListGetNext(it)) {
      ++count;
    }
  }
  if (status == XN_STATUS_OK && list != nullptr) {
    for (XnNodeInfoListIterator it = xnNodeInfoListGetFirst(list); xnNodeInfoListIteratorIsValid(it);
         it = xnNodeInfoListGetNext(it)) {
      XnNodeInfo* info = xnNodeInfoListGetCurrent(it);
      std::string line = describe(*xnNodeInfoGetDescription(info));
      const char* where = xnNodeInfoGetCreationInfo(info);
      if (where != nullptr && where[0] != '\0') line += std::string(" at ") + where;
      out.devices.push_back(line);
      if (!details) continue;
      ofDeviceEntry entry;
      XnNodeHandle device = nullptr;
      if (xnCreateProductionTree(context, info, &device) == XN_STATUS_OK) {
        // The serial and all three mode lists are read while the device node is held; it is
        // released before the next device is opened.
        entry.serial = ofxOpenNIInternal::deviceSerialOf(device);
        entry.depthModes = modesOn(context, device, XN_NODE_TYPE_DEPTH, count == 1);
        entry.colorModes = modesOn(context, device, XN_NODE_TYPE_IMAGE, count == 1);
        entry.infraModes = modesOn(context, device, XN_NODE_TYPE_IR, count == 1);
        xnProductionNodeRelease(device);
      }
      // Added even when the device could not be opened, with empty serial and modes, so that
      // entries[i] still belongs to devices[i].
      out.entries.push_back(entry);
    }
  }
  if (list != nullptr) xnNodeInfoListFree(list);
  // Read whatever the enumeration returned, since modules can report errors both when devices were
  // found and when none were.
  if (errors != nullptr) {
    for (XnEnumerationErrorsIterator it = xnEnumerationErrorsGetFirst(errors); xnEnumerationErrorsIteratorIsValid(it);
         it = xnEnumerationErrorsGetNext(it)) {
      out.problems.push_back(describe(*xnEnumerationErrorsGetCurrentDescription(it)) + ": " +
                             xnGetStatusString(xnEnumerationErrorsGetCurrentError(it)));
    }
    xnEnumerationErrorsFree(errors);
  }
  // Released last: the nodes, the list and the errors obtained through this context have all been
  // given back by now.
  xnContextRelease(context);
  return out;
}

}  // namespace

// Checks in order that the list exists, can be read, names modules, and that one of their files is
// there; the first check to fail decides the message. An empty installPath gives
// "/var/lib/ni/modules.xml", while "/opt/ni" gives "/opt/ni/var/lib/ni/modules.xml".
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
  // Opening a stream on a directory can succeed on Linux, so the file type is tested as well as
  // the stream.
  if (!S_ISREG(info.st_mode) || !in) return named + " cannot be read";
  std::stringstream read;
  read << in.rdbuf();
  // A module counts when its file is there.
  std::vector<std::string> missing;
  for (const std::string& element : ofxOpenNIInternal::moduleListElements(read.str())) {
    const size_t end = element.find('>');
    const size_t key = element.find("path=\"");
    // A path found beyond the first '>' belongs to something nested in the element, not to the
    // module's own tag.
    if (key == std::string::npos || key > end) continue;
    const size_t close = element.find('"', key + 6);
    if (close == std::string::npos) continue;
    // The 6 is the length of path=" with its quote. For <Module path="/a.so"/> key is 8 and close
    // is 19, so 5 characters are taken from position 14.
    const std::string path = element.substr(key + 6, close - key - 6);
    // One module file that exists is enough, and the empty string reports that; paths gathered in
    // missing so far are dropped.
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
  // An unset variable is treated like an empty one, since a std::string cannot be built from null.
  return ofModuleListProblemAt(path != nullptr ? path : "");
}

namespace ofxOpenNIInternal {

std::string deviceSerialOf(XnNodeHandle device) {
  if (device == nullptr || !xnIsCapabilitySupported(device, XN_CAPABILITY_DEVICE_IDENTIFICATION)) return "";
  XnChar serial[256] = {};
  XnUInt32 size = sizeof(serial);
  if (xnGetSerialNumber(device, serial, &size) != XN_STATUS_OK) return "";
  // The length is bounded by the buffer, so a serial that fills it without a terminator is still
  // read within its limits.
  return std::string(serial, strnlen(serial, sizeof(serial)));
}

// Takes the text by value because comments are cut out of it first; a module that is commented out
// is therefore not returned.
std::vector<std::string> moduleListElements(std::string xml) {
  for (size_t open = xml.find("<!--"); open != std::string::npos; open = xml.find("<!--", open)) {
    const size_t close = xml.find("-->", open + 4);
    // In "a<!--b-->c" open is 1 and close is 6, so 8 characters go and "ac" remains. The search
    // resumes at open, where the following text has moved. An unclosed comment removes everything
    // after it.
    xml.erase(open, close == std::string::npos ? std::string::npos : close + 3 - open);
  }
  std::vector<std::string> elements;
  for (size_t at = xml.find("<Module"); at != std::string::npos; at = xml.find("<Module", at + 1)) {
    // The enclosing <Modules> tag begins with the same seven characters, so the eighth tells them
    // apart.
    if (xml.compare(at, 8, "<Modules") == 0) continue;
    size_t end = xml.find('>', at);
    if (end == std::string::npos) break;
    // A self-closing element ends at this '>'; otherwise it runs to its closing tag. Either way
    // end finishes on the last '>', which the substr below includes. An element that is never
    // closed ends the scan, keeping those already found.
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
