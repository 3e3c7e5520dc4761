// Private to the sensor layer's recording tools (guard and probe): what they both need to know of
// OpenNI's node types. Nothing outside sensor/ includes it.
#pragma once

#include <XnOpenNI.h>

#include <cstdint>

// The node types whose frames are maps (depth, colour, infrared).
inline bool ofIsMapNodeType(uint32_t nodeType) {
  return nodeType == XN_NODE_TYPE_DEPTH || nodeType == XN_NODE_TYPE_IMAGE || nodeType == XN_NODE_TYPE_IR;
}

// Whether a 24-byte ONI file header is one OpenNI 2's recorder wrote: the same "NI10" header as
// OpenNI 1's, with its largest timestamp (a u64 at byte 12) left at all ones.
inline bool ofIsOpenNI2FileHeader(const uint8_t* header) {
  if (header[0] != 'N' || header[1] != 'I' || header[2] != '1' || header[3] != '0') return false;
  for (int i = 12; i < 20; ++i) {
    if (header[i] != 0xFF) return false;
  }
  return true;
}
