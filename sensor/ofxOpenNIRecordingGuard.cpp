// The recording guard: the record framing of an ONI file (and its JPEG frames) checked before
// OpenNI opens it.
#include "ofxOpenNIRecording.h"
#include "ofxOpenNIRecordingInternal.h"

#include <XnCodecIDs.h>
#include <XnOpenNI.h>
#include <XnPropNames.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <chrono>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

// -----------------------------------------------------------------------------------------------
// Guard: the record framing of an ONI file, as OpenNI 1.5's recorder writes it (all little endian).
//
//   file header, 24 bytes: "NI10", version (u8 major 1, u8 minor 0, u16 maintenance 1, u32 build),
//                          u64 largest timestamp (us), u32 largest node id
//   then records to the end of the file, each:
//     header, 28 bytes:    "NIR\0", u32 type, u32 node id, u32 fields size (header included),
//                          u32 payload size, u64 undo position (file offset of the record this one
//                          replaces when seeking back, 0 if none)
//     fields:              fields size - 28 bytes, layout by type (below)
//     payload:             payload size bytes (frame data, seek table)
//   A string field is a u32 length (terminating zero included) followed by the characters.
//
// Inside the records, what OpenNI's open trips over when corrupted: names (it hashes them with a
// table indexed by a signed char, so a byte of 0x80 or more crashes it: names must be plain ASCII),
// negative node types (crash), and map output modes (it allocates frame buffers from them).

namespace {

constexpr uint64_t kFileHeaderSize = 24;    // bytes
constexpr uint64_t kRecordHeaderSize = 28;  // bytes
// Largest header + fields the recorder writes: it refuses a property record any bigger.
constexpr uint32_t kMaxFieldsSize = 20480;  // bytes
constexpr uint32_t kMaxNodeId = ofMaxRecordingNodeId;
constexpr uint32_t kUnfinishedNodeId = 0xFFFFFFFF;  // the header's node id until the recorder finishes
// Node names are at most XN_MAX_NAME_LENGTH bytes with their zero (OpenNI cannot even make a node
// with a longer name); property names may be as long as the record (the recorder writes them).
// Largest map width and height accepted (pixels): far beyond any OpenNI 1 sensor. OpenNI allocates
// the frame buffers of a played node from its recorded output mode before reading any frame, so a
// corrupted height of 150 million rows stalls the open for many seconds (and could exhaust memory).
constexpr uint32_t kMaxMapSide = 4096;
// OpenNI's player reads every frame, raw or decoded, into a buffer of this many bytes (1600 x 1200
// RGB): a larger frame fails to play with "Internal buffer is too small!" (a 1920 x 1080 RGB frame
// does; a 1920 x 1080 depth frame fits).
constexpr uint64_t kMaxFrameBytes = 5760000;
constexpr uint32_t kOutputModeSize = 12;  // XnMapOutputMode: u32 width, height, frames per second
// Node types are positive ints; OpenNI's open crashes on most negative ones.
constexpr uint32_t kMaxNodeType = 0x7FFFFFFF;
constexpr uint32_t kCroppingSize = 12;   // XnCropping: u32 enabled, u16 x and y offsets, width, height
constexpr uint32_t kSeekEntrySize = 20;  // u64 timestamp, u32 configuration id, u64 record position

// Record types the recorder writes; others are skipped by their sizes.
enum RecordType : uint32_t {
  // Never written by this recorder, but OpenNI reads a record retyped to 2 or 12 as a node-added
  // record of an older form (name, node type and codec id first, so it hashes the name); 1 is
  // taken the same way to be safe. Their names and node types are checked, the rest skipped.
  kOldNodeAdded1 = 1,
  kOldNodeAdded2 = 2,
  kOldNodeAdded3 = 12,
  kIntProperty = 3,      // name, u32 size (8), u64 value
  kRealProperty = 4,     // name, u32 size (8), double value
  kStringProperty = 5,   // name, u32 size, characters with their terminating zero
  kGeneralProperty = 6,  // name, u32 size, bytes
  kNodeRemoved = 7,      // no fields
  kNodeDataBegin = 8,    // u32 frames, u64 largest timestamp
  kNodeStateReady = 9,   // no fields
  kNewData = 10,         // u64 timestamp, u32 frame id; payload: the frame as the codec wrote it
  kEnd = 11,             // no fields, node id 0xFFFFFFFF; only node-removed and seek-table
                         // records follow it (the nodes still recorded at the end)
  kNodeAdded = 13,       // name, u32 node type, 4-byte codec id, u32 frames, u64 first and last
                         // timestamps, u64 position of the node's seek table
  kSeekTable = 14,       // no fields; payload: frames + 1 seek entries; written when the node
                         // leaves the recording, right after its node-removed record
};

const char kNotFinished[] = "no end record (the recording was not finished)";

// OpenNI 2's recorder writes the same records; what differs is below (learnt from the files it
// writes): the file header's largest timestamp stays at all ones, every stream is a depth, colour
// or infrared node with two properties of OpenNI 2's own (its pixel format and the size of the
// buffer its player reads each frame into), and the file holds zero bytes after its end record.
const char kOniPixelFormat[] = "oniPixelFormat";
const char kOniRequiredFrameSize[] = "oniRequiredFrameSize";

// An OpenNI 2 pixel format: bytes per pixel (0 unknown) and whether it fits a node type.
struct Oni2Format {
  uint32_t bytesPerPixel;
  bool depth, image, infra;
  bool sixteenBit;  // frames a 16z codec can carry
};
Oni2Format oni2Format(uint64_t format) {
  switch (format) {
    case 100:  // depth, 1 mm
    case 101:  // depth, 100 um
      return {2, true, false, false, true};
    case 102:  // shift 9.2
    case 103:  // shift 9.3
      return {2, true, false, false, true};
    case 200: return {3, false, true, true, false};  // RGB888
    case 201:                                        // YUV422
    case 205:                                        // YUYV
      return {2, false, true, false, false};
    case 202: return {1, false, true, true, false};  // GRAY8
    case 203: return {2, false, false, true, true};  // GRAY16
    default: return {0, false, false, false, false};
  }
}

bool isOldNodeAdded(uint32_t type) {
  return type == kOldNodeAdded1 || type == kOldNodeAdded2 || type == kOldNodeAdded3;
}

// Little-endian reads from a byte buffer whose bounds the caller has checked.
uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint32_t readU16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
uint64_t readU64(const uint8_t* p) { return readU32(p) | static_cast<uint64_t>(readU32(p + 4)) << 32; }

// The value of a map output mode property (one mode) or of the supported modes (a list of them).
bool checkOutputModes(const std::string& name, const uint8_t* value, uint32_t size, std::string* problem) {
  const bool one = name == XN_PROP_MAP_OUTPUT_MODE;
  if (size % kOutputModeSize != 0 || (one && size != kOutputModeSize)) {
    *problem = "property '" + name + "' of " + std::to_string(size) + " bytes";
    return false;
  }
  for (uint32_t at = 0; at < size; at += kOutputModeSize) {
    const uint32_t width = readU32(value + at), height = readU32(value + at + 4);
    if (width > kMaxMapSide || height > kMaxMapSide) {
      *problem = "property '" + name + "': " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels (at most " + std::to_string(kMaxMapSide) + " a side)";
      return false;
    }
  }
  return true;
}

// The codecs OpenNI's player has, and which of them can carry a node type's frames: depth and
// infrared are 16-bit maps, colour is 8-bit (JPEG or 8z) or raw. A codec id of 0, or one that does
// not fit, makes OpenNI's open crash or decode frames into buffers of another size.
bool codecKnown(uint32_t codec) {
  return codec == XN_CODEC_UNCOMPRESSED || codec == XN_CODEC_JPEG || codec == XN_CODEC_16Z ||
         codec == XN_CODEC_16Z_EMB_TABLES || codec == XN_CODEC_8Z;
}
bool codecFits(uint32_t nodeType, uint32_t codec) {
  switch (nodeType) {
    case XN_NODE_TYPE_DEPTH:
    case XN_NODE_TYPE_IR:
      return codec == XN_CODEC_UNCOMPRESSED || codec == XN_CODEC_16Z || codec == XN_CODEC_16Z_EMB_TABLES;
    case XN_NODE_TYPE_IMAGE: return codec == XN_CODEC_UNCOMPRESSED || codec == XN_CODEC_JPEG || codec == XN_CODEC_8Z;
    default: return codecKnown(codec);
  }
}
std::string codecName(uint32_t codec) {
  std::string name;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(codec >> (8 * i));
    if (c < 0x20 || c > 0x7E) {
      char hex[16];
      std::snprintf(hex, sizeof(hex), "0x%08x", codec);
      return hex;
    }
    name += c;
  }
  return "'" + name + "'";
}
// Walks a record's fields front to back; every read is bounds-checked and returns false instead of
// reading past the end.
class FieldReader {
 public:
  FieldReader(const uint8_t* data, size_t size) : data(data), size(size) {}

  bool u32(uint32_t* out) {
    if (!take(4)) return false;
    *out = readU32(data + at - 4);
    return true;
  }
  bool u64(uint64_t* out) {
    if (!take(8)) return false;
    *out = readU64(data + at - 8);
    return true;
  }
  bool skip(size_t n) { return take(n); }
  // A name: length 2..maxLength with the zero, printable ASCII, zero-terminated.
  bool name(uint32_t maxLength, std::string* out, std::string* problem) {
    uint32_t length = 0;
    if (!u32(&length)) return fail(problem, "name length runs past the record");
    if (length < 2 || length > maxLength) {
      return fail(problem, "name length " + std::to_string(length) + " outside 2.." + std::to_string(maxLength));
    }
    if (length > size - at) return fail(problem, "name runs past the record");
    const uint8_t* text = data + at;
    if (text[length - 1] != 0) return fail(problem, "name not terminated inside its length");
    for (uint32_t i = 0; i + 1 < length; ++i) {
      if (text[i] < 0x20 || text[i] > 0x7E) {
        return fail(problem,
                    "name has byte 0x" + hex(text[i]) + " at " + std::to_string(i) + " (only printable ASCII is safe)");
      }
    }
    out->assign(reinterpret_cast<const char*>(text), length - 1);
    at += length;
    return true;
  }
  // Pointer to the next n bytes, or null when fewer are left.
  const uint8_t* bytes(size_t n) {
    if (!take(n)) return nullptr;
    return data + at - n;
  }
  size_t left() const { return size - at; }

 private:
  bool take(size_t n) {
    if (n > size - at) return false;
    at += n;
    return true;
  }
  static bool fail(std::string* problem, const std::string& text) {
    *problem = text;
    return false;
  }
  static std::string hex(uint8_t v) {
    const char digits[] = "0123456789abcdef";
    return std::string{digits[v >> 4], digits[v & 15]};
  }

  const uint8_t* data;
  size_t size;
  size_t at = 0;
};

// Where each record starts, with its type and node: undo positions and seek entries must name one.
struct RecordStart {
  uint64_t offset;
  uint32_t type;
  uint32_t node;
};

// What the records say about one node.
struct NodeRecords {
  bool added = false;  // a node-added record was seen
  bool live = false;   // added and not yet removed
  bool ready = false;  // its state-ready record was seen since it was added
  std::string name;
  uint32_t type = 0;   // node type (XN_NODE_TYPE_*)
  uint32_t codec = 0;  // the codec its frames are written with
  // The frame geometry its properties give, as they stand when a frame is read.
  uint32_t width = 0, height = 0;  // map output mode
  bool cropped = false;
  uint32_t cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
  uint64_t bytesPerPixel = 0;      // 0: not recorded
  uint64_t pixelFormat = 0;        // colour only (XnPixelFormat); 0: not recorded
  uint64_t oniPixelFormat = 0;     // OpenNI 2 recordings: the stream's pixel format; 0: not recorded
  uint64_t requiredFrameSize = 0;  // OpenNI 2 recordings: its player's frame buffer; 0: not recorded
  bool declaresFrames = false;     // the node-added record states frames and seek table (older forms don't)
  uint32_t frames = 0;             // as the node-added record declares
  uint64_t seekTable = 0;          // position of its seek table, as declared (0: none)
  uint32_t dataRecords = 0;        // new-data records seen
  uint64_t seekRecord = 0;         // offset of the seek-table record found for it (0: none)
  uint64_t seekPayload = 0;        // where that record's entries start
  uint32_t seekEntries = 0;        // entries in it
  // Checked ahead (ofRecordingCheck): the seek table as OpenNI reads it when the node is added,
  // entry i (from 1) for frame i: its record's position and timestamp.
  std::vector<std::pair<uint64_t, uint64_t>> seekAhead;
};

class RecordingChecker {
 public:
  explicit RecordingChecker(std::FILE* file, uint64_t size) : file(file), size(size) {}

  // Walks every record; false with the reason in *why.
  bool check(std::string* why);
  // The same walk a record at a time: begin checks the file header; each step one record (More),
  // or the end of the file with what only the whole file shows (Done), or a fault (Fault, why).
  enum Step { More, Done, Fault };
  bool begin(std::string* why);
  Step step(std::string* why);
  uint64_t at() const { return offset; }  // where the next record starts
  // Checked ahead (ofRecordingCheck): each node's seek table is checked as its node-added record is
  // walked, and its entries as its frames are.
  void checkSeekTablesAhead() { seekTablesAhead = true; }
  // The frames walked, by node name: where each one's record ends, in order.
  const std::map<std::string, std::vector<uint64_t>>& frameEnds() const { return ends; }
  // What the walked records hold.
  ofRecordingContents contents() const;
  // What the node-added records walked so far declare.
  ofRecordingContents declaredContents() const;
  bool openNI2() const { return openni2; }

 private:
  bool read(uint64_t offset, void* out, size_t n) {
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(out, 1, n, file) == n;
  }
  bool checkFileHeader(std::string* why);
  bool checkRecord(uint64_t offset, const uint8_t* header, std::string* problem);
  bool checkFields(uint32_t type, NodeRecords& node, uint32_t payloadSize, uint64_t offset, FieldReader& fields,
                   std::string* problem);
  bool checkNodeAdded(uint32_t type, NodeRecords& node, uint32_t payloadSize, FieldReader& fields,
                      std::string* problem);
  bool checkSeekTable(NodeRecords& node, uint32_t payloadSize, uint64_t offset, std::string* problem);
  bool checkProperty(uint32_t type, NodeRecords& node, FieldReader& fields, std::string* problem);
  bool notePictureProperty(uint32_t type, const std::string& name, const uint8_t* value, uint32_t valueSize,
                           NodeRecords& node, std::string* problem);
  bool checkNewData(NodeRecords& node, uint32_t payloadSize, uint64_t offset, FieldReader& fields,
                    std::string* problem);
  bool checkFrame(const NodeRecords& node, uint64_t payloadOffset, uint32_t payloadSize, std::string* problem);
  bool checkJpeg(uint64_t payloadOffset, uint32_t payloadSize, uint32_t width, uint32_t height, uint32_t components,
                 std::string* problem);
  bool checkNodes(std::string* why);
  bool checkOpenNI2Frame(const NodeRecords& node, uint32_t width, uint32_t height, uint64_t payloadOffset,
                         uint32_t payloadSize, std::string* problem);
  bool restIsZero(uint64_t offset);
  const RecordStart* recordAt(uint64_t offset) const;
  bool readSeekTableAhead(uint32_t id, NodeRecords& node, std::string* problem);

  std::FILE* file;
  uint64_t size;
  uint32_t maxNodeId = 0;
  std::vector<RecordStart> starts;  // in file order, so sorted by offset
  std::vector<NodeRecords> nodes;   // by node id
  std::vector<uint8_t> fieldsBuffer;
  std::vector<uint8_t> jpegBuffer;
  bool sawEnd = false;
  bool openni2 = false;  // written by OpenNI 2's recorder (by its file header)
  // The recorder writes the header's largest node id when it finishes the file; until then it
  // holds all ones.
  bool unfinished = false;
  // Frames by node type and name: a node that leaves the recording and comes back keeps its name.
  std::map<std::pair<uint32_t, std::string>, uint32_t> framesByNode;
  std::map<std::string, std::vector<uint64_t>> ends;
  bool seekTablesAhead = false;
  uint32_t currentNode = 0;           // the node of the record being checked
  uint64_t offset = kFileHeaderSize;  // the walk's place
  uint64_t index = 1;                 // the record there, counted from 1
};

ofRecordingContents RecordingChecker::contents() const {
  ofRecordingContents c;
  c.runtime = openni2 ? ofRecordingRuntime::OpenNI2 : ofRecordingRuntime::OpenNI1;
  for (const auto& [node, frames] : framesByNode) {
    uint32_t& most = node.first == XN_NODE_TYPE_DEPTH ? c.depthFrames : c.pictureFrames;
    if (ofIsMapNodeType(node.first)) most = std::max(most, frames);
  }
  return c;
}

ofRecordingContents RecordingChecker::declaredContents() const {
  ofRecordingContents c;
  c.runtime = openni2 ? ofRecordingRuntime::OpenNI2 : ofRecordingRuntime::OpenNI1;
  for (const NodeRecords& node : nodes) {
    if (!node.added || !ofIsMapNodeType(node.type)) continue;
    uint32_t& most = node.type == XN_NODE_TYPE_DEPTH ? c.depthFrames : c.pictureFrames;
    most = std::max(most, node.frames);
  }
  return c;
}

bool RecordingChecker::checkFileHeader(std::string* why) {
  uint8_t header[kFileHeaderSize];
  if (size < kFileHeaderSize || !read(0, header, sizeof(header))) {
    *why = "file header runs past the end of the file (" + std::to_string(size) + " bytes)";
    return false;
  }
  if (std::memcmp(header, "NI10", 4) != 0) {
    *why = "no ONI marker (NI10) at the start of the file";
    return false;
  }
  const unsigned major = header[4], minor = header[5];
  const unsigned maintenance = header[6] | header[7] << 8;
  if (major != 1 || minor != 0 || maintenance != 1) {
    *why = "format version " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(maintenance) +
           " (only 1.0.1, the one OpenNI 1.5 writes, is checked)";
    return false;
  }
  openni2 = ofIsOpenNI2FileHeader(header);
  maxNodeId = readU32(header + 20);
  if (maxNodeId == kUnfinishedNodeId) {
    // Walked all the same: a file that does hold its end record has a damaged header instead.
    unfinished = true;
    maxNodeId = kMaxNodeId;
  } else if (maxNodeId < 1 || maxNodeId > kMaxNodeId) {
    *why =
        "largest node id " + std::to_string(maxNodeId) + " in the file header outside 1.." + std::to_string(kMaxNodeId);
    return false;
  }
  nodes.assign(maxNodeId + 1, NodeRecords());
  return true;
}

const RecordStart* RecordingChecker::recordAt(uint64_t offset) const {
  auto it = std::lower_bound(starts.begin(), starts.end(), offset,
                             [](const RecordStart& r, uint64_t o) { return r.offset < o; });
  return it != starts.end() && it->offset == offset ? &*it : nullptr;
}

bool RecordingChecker::checkRecord(uint64_t offset, const uint8_t* header, std::string* problem) {
  const uint32_t type = readU32(header + 4);
  const uint32_t nodeId = readU32(header + 8);
  const uint32_t fieldsSize = readU32(header + 12);
  const uint32_t payloadSize = readU32(header + 16);
  const uint64_t undo = readU64(header + 20);
  if (std::memcmp(header, "NIR", 4) != 0) {
    *problem = "no record marker (NIR)";
    return false;
  }
  if (fieldsSize < kRecordHeaderSize || fieldsSize > kMaxFieldsSize) {
    *problem = "fields size " + std::to_string(fieldsSize) + " outside " + std::to_string(kRecordHeaderSize) + ".." +
               std::to_string(kMaxFieldsSize);
    return false;
  }
  if (fieldsSize > size - offset) {
    *problem = "fields run past the end of the file";
    return false;
  }
  if (payloadSize > size - offset - fieldsSize) {
    *problem = "payload runs past the end of the file";
    return false;
  }
  if (undo != 0 && (undo >= offset || !recordAt(undo))) {
    *problem = "undo position " + std::to_string(undo) + " is not an earlier record";
    return false;
  }
  const bool known =
      (type >= kIntProperty && type <= kEnd) || type == kNodeAdded || type == kSeekTable || isOldNodeAdded(type);
  if (!known) return true;  // a record type of a newer recorder: skipped by its sizes
  if (type == kEnd) {
    if (sawEnd) {
      *problem = "a second end record";
      return false;
    }
    sawEnd = true;
    if (fieldsSize != kRecordHeaderSize || payloadSize != 0) {
      *problem = "end record with fields or payload";
      return false;
    }
    return true;
  }
  if (sawEnd && type != kNodeRemoved && type != kSeekTable) {
    *problem = "record of type " + std::to_string(type) + " after the end record";
    return false;
  }
  if (nodeId < 1 || nodeId > maxNodeId) {
    *problem = "node id " + std::to_string(nodeId) + " outside 1.." + std::to_string(maxNodeId);
    return false;
  }
  fieldsBuffer.resize(fieldsSize - kRecordHeaderSize);
  if (!fieldsBuffer.empty() && !read(offset + kRecordHeaderSize, fieldsBuffer.data(), fieldsBuffer.size())) {
    *problem = "cannot read the fields";
    return false;
  }
  FieldReader fields(fieldsBuffer.data(), fieldsBuffer.size());
  currentNode = nodeId;
  if (!checkFields(type, nodes[nodeId], payloadSize, offset, fields, problem)) {
    *problem = "node " + std::to_string(nodeId) + ": " + *problem;
    return false;
  }
  if (fields.left() != 0) {
    *problem = "node " + std::to_string(nodeId) + ": " + std::to_string(fields.left()) + " bytes of fields left over";
    return false;
  }
  return true;
}

// One record's fields, by record type: node added (either form), seek table, property, frame;
// the others change the node's state only.
bool RecordingChecker::checkFields(uint32_t type, NodeRecords& node, uint32_t payloadSize, uint64_t offset,
                                   FieldReader& fields, std::string* problem) {
  if (type == kNodeAdded || isOldNodeAdded(type)) return checkNodeAdded(type, node, payloadSize, fields, problem);
  if (type == kSeekTable) return checkSeekTable(node, payloadSize, offset, problem);
  if (!node.live) {
    *problem = "record for a node that is not there (not yet added, or removed)";
    return false;
  }
  if (type != kNewData && payloadSize != 0) {
    *problem = "record of type " + std::to_string(type) + " with a payload";
    return false;
  }
  switch (type) {
    case kIntProperty:
    case kRealProperty:
    case kStringProperty:
    case kGeneralProperty: return checkProperty(type, node, fields, problem);
    case kNodeRemoved: node.live = false; return true;
    case kNodeStateReady: node.ready = true; return true;
    case kNodeDataBegin:
      if (!fields.skip(12)) {
        *problem = "data-begin record too short";
        return false;
      }
      return true;
    case kNewData: return checkNewData(node, payloadSize, offset, fields, problem);
    default: return true;
  }
}

bool RecordingChecker::checkNodeAdded(uint32_t type, NodeRecords& node, uint32_t payloadSize, FieldReader& fields,
                                      std::string* problem) {
  if (node.live) {
    *problem = "added twice";
    return false;
  }
  uint32_t nodeType = 0, frames = 0;
  uint64_t firstTime = 0, lastTime = 0, seekTable = 0;
  std::string name;
  if (!fields.name(XN_MAX_NAME_LENGTH, &name, problem)) return false;
  uint32_t codec = 0;
  if (!fields.u32(&nodeType) || !fields.u32(&codec)) {
    *problem = "node-added record too short";
    return false;
  }
  if (nodeType < 1 || nodeType > kMaxNodeType) {
    *problem = "node type " + std::to_string(nodeType) + " outside 1.." + std::to_string(kMaxNodeType);
    return false;
  }
  if (openni2 && !ofIsMapNodeType(nodeType)) {
    *problem = "node type " + std::to_string(nodeType) + " is not a depth, colour or infrared stream";
    return false;
  }
  if (!codecFits(nodeType, codec)) {
    *problem = "codec " + codecName(codec) + (codecKnown(codec) ? " does not fit node type " : " unknown, node type ") +
               std::to_string(nodeType);
    return false;
  }
  if (payloadSize != 0) {
    *problem = "node-added record with a payload";
    return false;
  }
  node = NodeRecords();
  node.added = node.live = true;
  node.name = name;
  node.type = nodeType;
  node.codec = codec;
  if (type != kNodeAdded) {
    fields.skip(fields.left());  // the rest of an older form is not ours to read
    return true;
  }
  if (!fields.u32(&frames) || !fields.u64(&firstTime) || !fields.u64(&lastTime) || !fields.u64(&seekTable)) {
    *problem = "node-added record too short";
    return false;
  }
  node.declaresFrames = true;
  node.frames = frames;
  node.seekTable = seekTable;
  if (seekTablesAhead && !openni2) return readSeekTableAhead(currentNode, node, problem);
  return true;
}

bool RecordingChecker::checkSeekTable(NodeRecords& node, uint32_t payloadSize, uint64_t offset, std::string* problem) {
  if (!node.added || node.live) {
    *problem = "seek table of a node not yet removed";
    return false;
  }
  if (payloadSize % kSeekEntrySize != 0) {
    *problem = "seek table of " + std::to_string(payloadSize) + " bytes is not whole entries";
    return false;
  }
  node.seekRecord = offset;
  node.seekPayload = offset + kRecordHeaderSize;
  node.seekEntries = payloadSize / kSeekEntrySize;
  return true;
}

bool RecordingChecker::checkProperty(uint32_t type, NodeRecords& node, FieldReader& fields, std::string* problem) {
  std::string name;
  uint32_t valueSize = 0;
  if (!fields.name(kMaxFieldsSize, &name, problem)) {
    *problem = "property " + *problem;
    return false;
  }
  if (!fields.u32(&valueSize)) {
    *problem = "property '" + name + "': value size runs past the record";
    return false;
  }
  const uint8_t* value = fields.bytes(valueSize);
  if (!value) {
    *problem = "property '" + name + "': value runs past the record";
    return false;
  }
  if ((type == kIntProperty || type == kRealProperty) && valueSize != 8) {
    *problem = "property '" + name + "': number of " + std::to_string(valueSize) + " bytes, not 8";
    return false;
  }
  if (type == kStringProperty && (valueSize == 0 || std::memchr(value, 0, valueSize) == nullptr)) {
    *problem = "property '" + name + "': string value not terminated";
    return false;
  }
  return notePictureProperty(type, name, value, valueSize, node, problem);
}

// The properties a frame's size depends on: output mode, cropping, bytes per pixel, pixel format.
bool RecordingChecker::notePictureProperty(uint32_t type, const std::string& name, const uint8_t* value,
                                           uint32_t valueSize, NodeRecords& node, std::string* problem) {
  if (type == kGeneralProperty && (name == XN_PROP_MAP_OUTPUT_MODE || name == XN_PROP_SUPPORTED_MAP_OUTPUT_MODES)) {
    if (!checkOutputModes(name, value, valueSize, problem)) return false;
    if (name == XN_PROP_MAP_OUTPUT_MODE) {
      node.width = readU32(value);
      node.height = readU32(value + 4);
    }
  }
  if (type == kGeneralProperty && name == XN_PROP_CROPPING) {
    if (valueSize != kCroppingSize) {
      *problem = "property '" + name + "' of " + std::to_string(valueSize) + " bytes";
      return false;
    }
    node.cropped = readU32(value) != 0;
    node.cropX = readU16(value + 4);
    node.cropY = readU16(value + 6);
    node.cropWidth = readU16(value + 8);
    node.cropHeight = readU16(value + 10);
  }
  if (type == kIntProperty && name == XN_PROP_BYTES_PER_PIXEL) node.bytesPerPixel = readU64(value);
  if (type == kIntProperty && name == XN_PROP_PIXEL_FORMAT) node.pixelFormat = readU64(value);
  if (openni2 && type == kIntProperty && name == kOniPixelFormat) {
    const uint64_t format = readU64(value);
    const Oni2Format f = oni2Format(format);
    const bool fits = (node.type == XN_NODE_TYPE_DEPTH && f.depth) || (node.type == XN_NODE_TYPE_IMAGE && f.image) ||
                      (node.type == XN_NODE_TYPE_IR && f.infra);
    if (!fits) {
      *problem = "OpenNI 2 pixel format " + std::to_string(format) +
                 (f.bytesPerPixel == 0 ? " unknown" : " does not fit node type " + std::to_string(node.type));
      return false;
    }
    node.oniPixelFormat = format;
  }
  if (openni2 && type == kIntProperty && name == kOniRequiredFrameSize) {
    const uint64_t bytes = readU64(value);
    if (bytes < 1 || bytes > ofMaxOpenNI2FrameBytes) {
      *problem = "required frame size " + std::to_string(bytes) + " bytes outside 1.." +
                 std::to_string(ofMaxOpenNI2FrameBytes);
      return false;
    }
    node.requiredFrameSize = bytes;
  }
  return true;
}

bool RecordingChecker::checkNewData(NodeRecords& node, uint32_t payloadSize, uint64_t offset, FieldReader& fields,
                                    std::string* problem) {
  uint64_t stamp = 0;
  if (!fields.u64(&stamp) || !fields.skip(4)) {
    *problem = "new-data record too short";
    return false;
  }
  // OpenNI looks the node's codec up when its state-ready record is read: a frame before it
  // finds none and crashes.
  if (!node.ready) {
    *problem = "frame before the node's state-ready record";
    return false;
  }
  if (!checkFrame(node, offset + kRecordHeaderSize + fieldsBuffer.size(), payloadSize, problem)) return false;
  const uint32_t entry = node.dataRecords + 1;
  if (entry < node.seekAhead.size() &&
      (node.seekAhead[entry].first != offset || node.seekAhead[entry].second != stamp)) {
    *problem = "seek entry " + std::to_string(entry) + " does not point at its frame";
    return false;
  }
  ends[node.name].push_back(offset + kRecordHeaderSize + fieldsBuffer.size() + payloadSize);
  ++node.dataRecords;
  ++framesByNode[{node.type, node.name}];
  return true;
}

// A frame must fit what OpenNI allocates for it from the node's properties: the output mode (or
// the cropped part of it) at the node's bytes per pixel. Raw frames are checked by size, JPEG
// frames by the picture size in their header; 16z and 8z frames only show their size once decoded.
bool RecordingChecker::checkFrame(const NodeRecords& node, uint64_t payloadOffset, uint32_t payloadSize,
                                  std::string* problem) {
  if (!ofIsMapNodeType(node.type)) return true;
  if (node.width == 0 || node.height == 0) {
    *problem = "frame of a map with no output mode";
    return false;
  }
  uint32_t width = node.width, height = node.height;
  if (node.cropped) {
    if (node.cropWidth == 0 || node.cropHeight == 0 || node.cropX + node.cropWidth > node.width ||
        node.cropY + node.cropHeight > node.height) {
      *problem = "cropping " + std::to_string(node.cropWidth) + " x " + std::to_string(node.cropHeight) + " at (" +
                 std::to_string(node.cropX) + ", " + std::to_string(node.cropY) + ") does not fit the " +
                 std::to_string(node.width) + " x " + std::to_string(node.height) + " output mode";
      return false;
    }
    width = node.cropWidth;
    height = node.cropHeight;
  }
  if (openni2) return checkOpenNI2Frame(node, width, height, payloadOffset, payloadSize, problem);
  uint64_t bytesPerPixel = 2;  // depth and infrared
  uint32_t components = 3;     // of a JPEG colour frame
  if (node.type == XN_NODE_TYPE_IMAGE) {
    switch (node.pixelFormat) {
      case 0:
      case XN_PIXEL_FORMAT_RGB24: bytesPerPixel = 3; break;
      case XN_PIXEL_FORMAT_YUV422:
      case XN_PIXEL_FORMAT_GRAYSCALE_16_BIT: bytesPerPixel = 2; break;
      case XN_PIXEL_FORMAT_GRAYSCALE_8_BIT:
        bytesPerPixel = 1;
        components = 1;
        break;
      case XN_PIXEL_FORMAT_MJPEG:
        bytesPerPixel = 0;  // a JPEG of any size per frame
        break;
      default: *problem = "pixel format " + std::to_string(node.pixelFormat) + " unknown"; return false;
    }
  }
  if (node.bytesPerPixel != 0 && bytesPerPixel != 0 && node.bytesPerPixel != bytesPerPixel) {
    *problem =
        std::to_string(node.bytesPerPixel) + " bytes per pixel where its frames have " + std::to_string(bytesPerPixel);
    return false;
  }
  const uint64_t expected = static_cast<uint64_t>(width) * height * bytesPerPixel;
  const uint64_t decoded = node.codec == XN_CODEC_JPEG ? static_cast<uint64_t>(width) * height * components : expected;
  if (decoded > kMaxFrameBytes) {
    *problem = std::to_string(width) + " x " + std::to_string(height) + " frames of " + std::to_string(decoded) +
               " bytes, more than OpenNI plays (" + std::to_string(kMaxFrameBytes) +
               " bytes a frame: Internal buffer is too small!)";
    return false;
  }
  if (node.codec == XN_CODEC_UNCOMPRESSED && bytesPerPixel != 0 && payloadSize != expected) {
    *problem = "raw frame of " + std::to_string(payloadSize) + " bytes where " + std::to_string(width) + " x " +
               std::to_string(height) + " pixels take " + std::to_string(expected);
    return false;
  }
  if (node.codec == XN_CODEC_JPEG) {
    if (node.pixelFormat != 0 && node.pixelFormat != XN_PIXEL_FORMAT_RGB24 &&
        node.pixelFormat != XN_PIXEL_FORMAT_GRAYSCALE_8_BIT) {
      *problem = "JPEG frames for pixel format " + std::to_string(node.pixelFormat);
      return false;
    }
    return checkJpeg(payloadOffset, payloadSize, width, height, components, problem);
  }
  if (payloadSize == 0) {
    *problem = "empty frame";
    return false;
  }
  return true;
}

// A JPEG frame, as OpenNI's JPEG codec writes it: start marker, header segments (each inside the
// frame), one baseline frame header whose size and components must be the map's (OpenNI decodes
// into a buffer of the map's size), one scan whose data holds no marker but restarts, and the end
// marker last. A marker inside damaged scan data sends the decoder reading segments past the frame.
bool RecordingChecker::checkJpeg(uint64_t payloadOffset, uint32_t payloadSize, uint32_t width, uint32_t height,
                                 uint32_t components, std::string* problem) {
  jpegBuffer.resize(payloadSize);
  if (payloadSize < 4 || !read(payloadOffset, jpegBuffer.data(), payloadSize)) {
    *problem = "JPEG frame of " + std::to_string(payloadSize) + " bytes";
    return false;
  }
  const uint8_t* j = jpegBuffer.data();
  const size_t end = payloadSize - 2;  // where the end marker must be
  if (j[0] != 0xFF || j[1] != 0xD8 || j[end] != 0xFF || j[end + 1] != 0xD9) {
    *problem = "JPEG frame without its start and end markers";
    return false;
  }
  bool sawFrameHeader = false;
  size_t at = 2;
  for (;;) {
    if (at + 4 > end || j[at] != 0xFF) {
      *problem = "JPEG frame with a broken header segment at byte " + std::to_string(at);
      return false;
    }
    const uint8_t marker = j[at + 1];
    const uint32_t length = static_cast<uint32_t>(j[at + 2]) << 8 | j[at + 3];  // big endian
    if (length < 2 || at + 2 + length > end) {
      *problem = "JPEG frame with a header segment running past its end at byte " + std::to_string(at);
      return false;
    }
    if (marker == 0xC0 || marker == 0xC1) {
      if (sawFrameHeader || length < 8) {
        *problem = "JPEG frame with a broken frame header";
        return false;
      }
      sawFrameHeader = true;
      const uint8_t* f = j + at + 4;
      const uint32_t precision = f[0], h = static_cast<uint32_t>(f[1]) << 8 | f[2],
                     w = static_cast<uint32_t>(f[3]) << 8 | f[4], n = f[5];
      if (precision != 8 || w != width || h != height || n != components) {
        *problem = "JPEG frame of " + std::to_string(w) + " x " + std::to_string(h) + " pixels, " + std::to_string(n) +
                   " components, " + std::to_string(precision) + " bits, where the map is " + std::to_string(width) +
                   " x " + std::to_string(height) + " with " + std::to_string(components);
        return false;
      }
    } else if ((marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xCC) || marker < 0xC0 ||
               marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7)) {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "0x%02x", marker);
      *problem = std::string("JPEG frame with marker ") + hex + " in its header (not a baseline JPEG)";
      return false;
    }
    at += 2 + length;
    if (marker == 0xDA) break;  // the scan's data follows its header
  }
  if (!sawFrameHeader) {
    *problem = "JPEG frame without a frame header before its scan";
    return false;
  }
  for (const uint8_t* p = j + at; p < j + end;) {
    p = static_cast<const uint8_t*>(std::memchr(p, 0xFF, static_cast<size_t>(j + end - p)));
    if (p == nullptr) break;
    const uint8_t next = p + 1 < j + end ? p[1] : 0xD9;
    if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7)) {
      *problem = "JPEG frame with a marker inside its scan data at byte " + std::to_string(p - j);
      return false;
    }
    p += 2;
  }
  return true;
}

// A frame of an OpenNI 2 recording: its size comes from the stream's OpenNI 2 pixel format, and its
// player reads it into a buffer of the stream's required frame size.
bool RecordingChecker::checkOpenNI2Frame(const NodeRecords& node, uint32_t width, uint32_t height,
                                         uint64_t payloadOffset, uint32_t payloadSize, std::string* problem) {
  if (node.oniPixelFormat == 0) {
    *problem = "frame of a stream with no OpenNI 2 pixel format";
    return false;
  }
  const Oni2Format format = oni2Format(node.oniPixelFormat);
  const uint64_t expected = static_cast<uint64_t>(width) * height * format.bytesPerPixel;
  if (expected > ofMaxOpenNI2FrameBytes) {
    *problem = std::to_string(width) + " x " + std::to_string(height) + " frames of " + std::to_string(expected) +
               " bytes, more than " + std::to_string(ofMaxOpenNI2FrameBytes);
    return false;
  }
  if (node.requiredFrameSize != 0 && expected > node.requiredFrameSize) {
    *problem = std::to_string(width) + " x " + std::to_string(height) + " frames of " + std::to_string(expected) +
               " bytes, more than the stream's required frame size (" + std::to_string(node.requiredFrameSize) + ")";
    return false;
  }
  const bool jpeg = node.codec == XN_CODEC_JPEG;
  if ((jpeg && node.oniPixelFormat != 200 && node.oniPixelFormat != 202) ||
      ((node.codec == XN_CODEC_16Z || node.codec == XN_CODEC_16Z_EMB_TABLES) && !format.sixteenBit) ||
      (node.codec == XN_CODEC_8Z && format.bytesPerPixel != 1)) {
    *problem = "codec " + codecName(node.codec) + " for OpenNI 2 pixel format " + std::to_string(node.oniPixelFormat);
    return false;
  }
  if (node.codec == XN_CODEC_UNCOMPRESSED && payloadSize != expected) {
    *problem = "raw frame of " + std::to_string(payloadSize) + " bytes where " + std::to_string(width) + " x " +
               std::to_string(height) + " pixels take " + std::to_string(expected);
    return false;
  }
  if (jpeg) return checkJpeg(payloadOffset, payloadSize, width, height, format.bytesPerPixel, problem);
  if (payloadSize == 0) {
    *problem = "empty frame";
    return false;
  }
  return true;
}

// Whether every byte from offset to the end of the file is zero.
bool RecordingChecker::restIsZero(uint64_t offset) {
  std::vector<uint8_t> chunk(1 << 16);
  while (offset < size) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - offset));
    if (!read(offset, chunk.data(), n)) return false;
    for (size_t i = 0; i < n; ++i) {
      if (chunk[i] != 0) return false;
    }
    offset += n;
  }
  return true;
}

bool RecordingChecker::checkNodes(std::string* why) {
  bool anyNode = false;
  for (uint32_t id = 1; id <= maxNodeId; ++id) {
    const NodeRecords& node = nodes[id];
    if (!node.added) continue;
    anyNode = true;
    if (!node.declaresFrames) continue;
    const std::string who = "node " + std::to_string(id) + " ('" + node.name + "'): ";
    if (node.dataRecords != node.frames) {
      *why = who + "declares " + std::to_string(node.frames) + " frames, holds " + std::to_string(node.dataRecords);
      return false;
    }
    if (node.seekTable == 0) continue;
    if (node.seekTable != node.seekRecord) {
      *why = who + "seek table position " + std::to_string(node.seekTable) + " is not its seek-table record";
      return false;
    }
    if (node.seekEntries != static_cast<uint64_t>(node.frames) + 1) {
      *why = who + "seek table of " + std::to_string(node.seekEntries) + " entries for " + std::to_string(node.frames) +
             " frames";
      return false;
    }
    std::vector<uint8_t> table(static_cast<size_t>(node.seekEntries) * kSeekEntrySize);
    if (!read(node.seekPayload, table.data(), table.size())) {
      *why = who + "cannot read the seek table";
      return false;
    }
    for (uint32_t i = 0; i < node.seekEntries; ++i) {
      const uint64_t position = readU64(table.data() + i * kSeekEntrySize + 12);
      if (position == 0) continue;
      const RecordStart* record = recordAt(position);
      if (!record || record->type != kNewData || record->node != id) {
        *why = who + "seek entry " + std::to_string(i) + " points at " + std::to_string(position) +
               ", not at one of its frames";
        return false;
      }
    }
  }
  if (!anyNode) {
    *why = "no node-added record";
    return false;
  }
  return true;
}

bool RecordingChecker::begin(std::string* why) {
  offset = kFileHeaderSize;
  index = 1;
  return checkFileHeader(why);
}

RecordingChecker::Step RecordingChecker::step(std::string* why) {
  if (offset < size) {
    // OpenNI 2's recorder ends its file with zero bytes after the end record; its player reads
    // no further.
    if (openni2 && sawEnd) {
      if (!restIsZero(offset)) {
        *why = "bytes other than zero after the end record (at offset " + std::to_string(offset) + " on)";
        return Fault;
      }
      offset = size;
    } else {
      std::string problem;
      uint8_t header[kRecordHeaderSize];
      const bool whole = size - offset >= kRecordHeaderSize && read(offset, header, sizeof(header));
      if (!whole) problem = "header runs past the end of the file";
      if (whole && checkRecord(offset, header, &problem)) {
        starts.push_back({offset, readU32(header + 4), readU32(header + 8)});
        offset += readU32(header + 12);
        offset += readU32(header + 16);
        ++index;
        return More;
      }
      // A recording stopped mid-write may end in half a record.
      *why = unfinished ? kNotFinished
                        : "record " + std::to_string(index) + " at offset " + std::to_string(offset) + ": " + problem;
      return Fault;
    }
  }
  if (!sawEnd) {
    *why = kNotFinished;
    return Fault;
  }
  if (unfinished) {
    *why = "largest node id " + std::to_string(kUnfinishedNodeId) + " in the file header, though the file is finished";
    return Fault;
  }
  return checkNodes(why) ? Done : Fault;
}

bool RecordingChecker::check(std::string* why) {
  if (!begin(why)) return false;
  for (;;) {
    const Step next = step(why);
    if (next != More) return next == Done;
  }
}

// What OpenNI reads of a node's seek table when the node is added (the table sits at the end of
// the file): the record there, whole, its entries inside the file and in order. Each entry is held
// against its frame once the walk gets there.
bool RecordingChecker::readSeekTableAhead(uint32_t id, NodeRecords& node, std::string* problem) {
  node.seekAhead.clear();
  if (node.seekTable == 0) return true;
  const uint64_t payload = (static_cast<uint64_t>(node.frames) + 1) * kSeekEntrySize;
  uint8_t header[kRecordHeaderSize];
  if (node.seekTable < kFileHeaderSize || node.seekTable > size || size - node.seekTable < kRecordHeaderSize ||
      !read(node.seekTable, header, sizeof(header)) || std::memcmp(header, "NIR", 4) != 0 ||
      readU32(header + 4) != kSeekTable || readU32(header + 8) != id || readU32(header + 12) != kRecordHeaderSize ||
      readU32(header + 16) != payload || size - node.seekTable - kRecordHeaderSize < payload) {
    *problem = "seek table position " + std::to_string(node.seekTable) + " is not its seek-table record";
    return false;
  }
  std::vector<uint8_t> table(static_cast<size_t>(payload));
  if (!read(node.seekTable + kRecordHeaderSize, table.data(), table.size())) {
    *problem = "cannot read the seek table";
    return false;
  }
  node.seekAhead.reserve(node.frames + 1);
  uint64_t last = 0, lastStamp = 0;
  for (uint32_t i = 0; i <= node.frames; ++i) {
    const uint8_t* entry = table.data() + static_cast<size_t>(i) * kSeekEntrySize;
    const uint64_t stamp = readU64(entry), position = readU64(entry + 12);
    if (i > 0 && (position <= last || position >= node.seekTable || stamp < lastStamp)) {
      *problem = "seek entry " + std::to_string(i) + " points at " + std::to_string(position) + ", out of order";
      return false;
    }
    if (i > 0) last = position;
    if (i > 0) lastStamp = stamp;
    node.seekAhead.emplace_back(position, stamp);
  }
  return true;
}

}  // namespace

bool ofCheckRecordingFile(const std::string& path, std::string* why, ofRecordingContents* contents) {
  std::string reason;
  bool ok = false;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    reason = std::string("cannot open: ") + std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    reason = "not a regular file";
  } else if (info.st_size == 0) {
    reason = "empty file";
  } else if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    RecordingChecker checker(file, static_cast<uint64_t>(info.st_size));
    ok = checker.check(&reason);
    if (ok && contents) *contents = checker.contents();
    std::fclose(file);
  } else {
    reason = std::string("cannot open: ") + std::strerror(errno);
  }
  if (!ok && why) *why = reason;
  return ok;
}

const char* ofRecordingRuntimeName(ofRecordingRuntime runtime) {
  return runtime == ofRecordingRuntime::OpenNI2 ? "OpenNI 2" : "OpenNI 1";
}

bool ofRecordingRuntimeOf(const std::string& path, ofRecordingRuntime* runtime) {
  uint8_t header[kFileHeaderSize];
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  const bool whole = std::fread(header, 1, sizeof(header), file) == sizeof(header);
  std::fclose(file);
  if (!whole || std::memcmp(header, "NI10", 4) != 0) return false;
  *runtime = ofIsOpenNI2FileHeader(header) ? ofRecordingRuntime::OpenNI2 : ofRecordingRuntime::OpenNI1;
  return true;
}

// -----------------------------------------------------------------------------------------------
// A recording checked as it plays.

namespace {
std::atomic<uint64_t>& wholeCheckBytes() {
  static std::atomic<uint64_t> bytes{64ull << 20};
  return bytes;
}
// The helper may read this far past where the player waits (it decodes every frame it reads).
constexpr uint64_t kScoutLead = 32ull << 20;
// Records walked between two looks at the helper.
constexpr int kRecordsPerTurn = 256;
// A helper that reads nothing for this long while it may (or does not open the file) is stalled.
constexpr double kScoutPatienceSeconds = 10;
}  // namespace

uint64_t ofRecordingWholeCheckBytes() { return wholeCheckBytes(); }
void ofSetRecordingWholeCheckBytes(uint64_t bytes) { wholeCheckBytes() = bytes; }

struct ofRecordingCheck::Walk {
  Walk(std::FILE* file, uint64_t size) : checker(file, size), size(size) {}
  RecordingChecker checker;
  uint64_t size;
  std::map<std::string, size_t> published;  // frames of each node handed to frameEnds
};

std::shared_ptr<ofRecordingCheck> ofRecordingCheck::start(const std::string& path, ofRecordingVerdict* verdict,
                                                          std::string* why, ofRecordingContents* contents) {
  auto refuse = [&](ofRecordingVerdict v, const std::string& reason) {
    if (verdict) *verdict = v;
    if (why) *why = reason;
    return std::shared_ptr<ofRecordingCheck>();
  };
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    return refuse(ofRecordingVerdict::Malformed, std::string("cannot open: ") + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return refuse(ofRecordingVerdict::Malformed, "not a regular file");
  if (info.st_size == 0) return refuse(ofRecordingVerdict::Malformed, "empty file");
  std::shared_ptr<ofRecordingCheck> check(new ofRecordingCheck());
  check->file = path;
  check->stream = std::fopen(path.c_str(), "rb");
  if (!check->stream) return refuse(ofRecordingVerdict::Malformed, std::string("cannot open: ") + std::strerror(errno));
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  check->walk = std::make_unique<Walk>(check->stream, size);
  RecordingChecker& checker = check->walk->checker;
  // A longer file is checked ahead of the playback: its seek tables as OpenNI reads them at once.
  const uint64_t whole = ofRecordingWholeCheckBytes();
  if (size > whole) checker.checkSeekTablesAhead();
  std::string reason;
  if (!checker.begin(&reason)) return refuse(ofRecordingVerdict::Malformed, reason);
  // What OpenNI reads as it opens the file, and up to the size checked whole.
  RecordingChecker::Step step = RecordingChecker::More;
  while (step == RecordingChecker::More && (checker.at() < whole || checker.frameEnds().empty())) {
    step = checker.step(&reason);
  }
  if (step == RecordingChecker::Fault) return refuse(ofRecordingVerdict::Malformed, reason);
  if (contents) *contents = step == RecordingChecker::Done ? checker.contents() : checker.declaredContents();
  check->walked = checker.at();
  check->walkOver = step == RecordingChecker::Done;
  check->walkGood = check->walkOver;
  for (const auto& [name, ends] : checker.frameEnds()) {
    check->frameEnds[name] = ends;
    check->walk->published[name] = ends.size();
  }
  check->scout = std::make_unique<ofRecordingScout>();
  if (!check->scout->start(path, &reason)) return refuse(ofRecordingVerdict::Untried, reason);
  check->scout->allow(std::min(check->walked, kScoutLead));
  check->walker = std::thread([c = check.get()] { c->run(); });
  if (verdict) *verdict = ofRecordingVerdict::Accepted;
  return check;
}

ofRecordingCheck::~ofRecordingCheck() {
  {
    std::lock_guard<std::mutex> hold(mutex);
    stopping = true;
  }
  changed.notify_all();
  if (walker.joinable()) walker.join();
  scout.reset();
  walk.reset();
  if (stream) std::fclose(stream);
}

void ofRecordingCheck::run() {
  using Clock = std::chrono::steady_clock;
  auto lastProgress = Clock::now();
  uint64_t lastThrough = 0;
  bool lastOpen = false;
  for (;;) {
    bool over = false;
    uint64_t want = 0, checkedTo = 0;
    {
      std::lock_guard<std::mutex> hold(mutex);
      if (stopping) return;
      over = walkOver;
      want = needed;
      checkedTo = walked;  // the whole file once walked well; never past damage
    }
    // A turn of the walk: a batch of records, handed over in one go.
    RecordingChecker& checker = walk->checker;
    RecordingChecker::Step step = RecordingChecker::More;
    std::string reason;
    for (int i = 0; !over && i < kRecordsPerTurn && step == RecordingChecker::More; ++i) step = checker.step(&reason);
    // The helper: what it told, and how far it may read on (never past what the walk checked).
    scout->poll(over ? 20 : 0);
    if (!over) checkedTo = checker.at();
    const uint64_t allowance = std::min(checkedTo, want + kScoutLead);
    scout->allow(allowance);
    const auto now = Clock::now();
    if (scout->through() != lastThrough || scout->opened() != lastOpen) {
      lastThrough = scout->through();
      lastOpen = scout->opened();
      lastProgress = now;
    }
    // (A helper that has read all it may waits, stalled or not.)
    const bool mayRead = !scout->opened() || scout->through() < allowance;
    if (!scout->over() && mayRead &&
        std::chrono::duration<double>(now - lastProgress).count() > kScoutPatienceSeconds) {
      char seconds[32];
      std::snprintf(seconds, sizeof(seconds), "%g", kScoutPatienceSeconds);
      scout->giveUp(std::string("reading it did not finish in ") + seconds + " s");
    }
    bool done = false;
    {
      std::lock_guard<std::mutex> hold(mutex);
      if (!over) {
        walked = checker.at();
        for (const auto& [name, ends] : checker.frameEnds()) {
          size_t& handed = walk->published[name];
          std::vector<uint64_t>& mine = frameEnds[name];
          mine.insert(mine.end(), ends.begin() + static_cast<long>(handed), ends.end());
          handed = ends.size();
        }
        if (step != RecordingChecker::More) {
          walkOver = true;
          walkGood = step == RecordingChecker::Done;
          if (!walkGood) walkFault = reason;
          if (walkGood) walked = walk->size;
        }
      }
      opened = scout->opened();
      readAll = scout->readAll();
      scoutThrough = scout->through();
      if (scout->failed() && !scoutFailed) {
        scoutFailed = true;
        scoutFault = scout->reason();
      }
      done = walkOver && scout->over();
    }
    changed.notify_all();
    if (done) return;
  }
}

bool ofRecordingCheck::waitOpened(double deadlineSeconds, std::string* why) {
  std::unique_lock<std::mutex> hold(mutex);
  changed.wait_for(hold, std::chrono::duration<double>(deadlineSeconds + 1), [this] { return opened || scoutFailed; });
  if (opened) return true;
  if (why) *why = scoutFailed ? scoutFault : "it could not be opened in a separate process first";
  return false;
}

ofRecordingCheck::Frame ofRecordingCheck::stateLocked(const std::string& node, uint32_t frame) const {
  const auto found = frameEnds.find(node);
  const size_t have = found == frameEnds.end() ? 0 : found->second.size();
  uint64_t end = 0;
  if (frame >= 1 && frame <= have) {
    end = found->second[frame - 1];
  } else if (!walkOver) {
    return Frame::Waiting;
  } else if (!walkGood) {
    return Frame::Damaged;  // the walk stopped at damage before that frame
  } else {
    end = walked;  // past the node's last frame: the whole file
  }
  if (readAll || end <= scoutThrough) return Frame::Ready;
  return scoutFailed ? Frame::Damaged : Frame::Waiting;
}

ofRecordingCheck::Frame ofRecordingCheck::frameState(const std::string& node, uint32_t frame) const {
  std::lock_guard<std::mutex> hold(mutex);
  return stateLocked(node, frame);
}

ofRecordingCheck::Frame ofRecordingCheck::waitFrame(const std::string& node, uint32_t frame, int ms) {
  std::unique_lock<std::mutex> hold(mutex);
  const auto found = frameEnds.find(node);
  // The helper is let on to that frame's record (or to what is walked, while the walk gets there).
  needed = std::max(needed, found != frameEnds.end() && frame >= 1 && frame <= found->second.size()
                                ? found->second[frame - 1]
                                : walked);
  Frame state = stateLocked(node, frame);
  if (state == Frame::Waiting) {
    changed.wait_for(hold, std::chrono::milliseconds(ms),
                     [&] { return (state = stateLocked(node, frame)) != Frame::Waiting; });
  }
  return state;
}

uint32_t ofRecordingCheck::framesBefore(const std::string& node) const {
  std::lock_guard<std::mutex> hold(mutex);
  const auto found = frameEnds.find(node);
  if (found == frameEnds.end()) return 0;
  const std::vector<uint64_t>& ends = found->second;
  if (!scoutFailed || readAll) return static_cast<uint32_t>(ends.size());
  return static_cast<uint32_t>(std::upper_bound(ends.begin(), ends.end(), scoutThrough) - ends.begin());
}

std::string ofRecordingCheck::damage() const {
  std::lock_guard<std::mutex> hold(mutex);
  if (walkOver && !walkGood) return walkFault;
  if (scoutFailed) return scoutFault;
  return "";
}

bool ofRecordingCheck::finished() const {
  std::lock_guard<std::mutex> hold(mutex);
  return walkOver && walkGood && readAll;
}
