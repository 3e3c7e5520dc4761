// Private to the sensor layer: what the files of ofxOpenNI share (node-type constants, logging
// and file helpers). Nothing outside sensor/ includes it.
#pragma once

#include <XnOpenNI.h>

#include <atomic>
#include <string>
#include <vector>

#include "ofLog.h"
#include "ofxOpenNI.h"

namespace ofxOpenNIInternal {

constexpr int kTypeDevice = XN_NODE_TYPE_DEVICE;  // 1
constexpr int kTypeDepth = XN_NODE_TYPE_DEPTH;    // 2
constexpr int kTypeImage = XN_NODE_TYPE_IMAGE;    // 3
constexpr int kTypeAudio = XN_NODE_TYPE_AUDIO;    // 4
constexpr int kTypeInfra = XN_NODE_TYPE_IR;       // 5
constexpr int kTypePlayer = XN_NODE_TYPE_PLAYER;  // 8

// The node type of a stream (0 for None), and the stream of a node type (None for any other type).
constexpr int nodeTypeOf(ofxOpenNIStream stream) {
  return stream == ofxOpenNIStream::Depth   ? kTypeDepth
         : stream == ofxOpenNIStream::Image ? kTypeImage
         : stream == ofxOpenNIStream::Infra ? kTypeInfra
                                            : 0;
}
constexpr ofxOpenNIStream streamOfNodeType(int nodeType) {
  return nodeType == kTypeDepth   ? ofxOpenNIStream::Depth
         : nodeType == kTypeImage ? ofxOpenNIStream::Image
         : nodeType == kTypeInfra ? ofxOpenNIStream::Infra
                                  : ofxOpenNIStream::None;
}

// A recording is first played in a separate process (damaged frames take down or stall only that
// one): it reads for at most this long, and is given up on after the deadline.
constexpr double kProbeReadSeconds = 2;
constexpr double kProbeDeadlineSeconds = 10;

// Process-wide instance counter: the first construction takes 0.
std::atomic<int>& instanceCounter();
void logAt(ofLogLevel level, const std::string& module, const std::string& text);
std::string statusText(XnStatus status);
bool isRegularFile(const std::string& path);
// The recordings a set-up XML file opens: the file attribute of every Recording element, with the
// five predefined entities decoded. OpenNI opens them itself while it reads the XML.
std::vector<std::string> recordingsNamedIn(const std::string& xmlFile);
// The <Module> elements of an OpenNI module list's text, each whole ("<Module path=... />" or
// "<Module ...>...</Module>"); commented-out ones are left out.
std::vector<std::string> moduleListElements(std::string xml);
// A device node's serial number as it gives it (device identification); empty when it tells none.
std::string deviceSerialOf(XnNodeHandle device);
// The map frame a node's meta data describes; false when the node has delivered none.
bool mapFrameOf(const XnMapMetaData* map, const void* data, ofMapFrame& frame);
// Projective (column, row, mm) to real-world mm through the depth node, in batches of a bounded size
// through the scratch vectors (they stay small however many points come: an export converts a whole
// frame's); zeros where the node is null or refuses.
void projectiveToWorldThrough(XnNodeHandle depth, const ofVector3* in, ofVector3* out, std::size_t count,
                              std::vector<XnPoint3D>& scratchIn, std::vector<XnPoint3D>& scratchOut);

}  // namespace ofxOpenNIInternal
