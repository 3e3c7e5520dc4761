// Device discovery without a sensor object: what the OpenNI runtime could open on this machine.
#include "ofDeviceList.h"

#include <XnOpenNI.h>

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
