// Private to the sensor layer's recording tools (guard and probe): what they both need to know of
// OpenNI's node types. Nothing outside sensor/ includes it.
#pragma once

#include <XnOpenNI.h>

#include <cstdint>

// The node types whose frames are maps (depth, colour, infrared).
inline bool ofIsMapNodeType(uint32_t nodeType) {
  return nodeType == XN_NODE_TYPE_DEPTH || nodeType == XN_NODE_TYPE_IMAGE || nodeType == XN_NODE_TYPE_IR;
}
