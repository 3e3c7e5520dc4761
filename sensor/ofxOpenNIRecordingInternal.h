// Private to the sensor layer's recording tools (guard and probe): what they both need to know of
// OpenNI's node types, and the helper program that plays a recording ahead of the player. Nothing outside sensor/
// includes it.
#pragma once

#include <XnOpenNI.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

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

// The probe's helper program playing a recording just ahead of the player (ofRecordingCheck): it
// reads only as far as it is allowed, and tells how far it has read.
//   to it (its standard input, a socket): lines "<offset>", the offset it may read on to;
//   from it (descriptor 3): "open" once it has opened the file, "@<offset>" as it reads (every
//   record before the offset read), "end" at the end of the file, "!<reason>" when OpenNI fails.
class ofRecordingScout {
 public:
  ofRecordingScout() = default;
  ~ofRecordingScout();  // the helper is stopped and waited for
  ofRecordingScout(const ofRecordingScout&) = delete;
  ofRecordingScout& operator=(const ofRecordingScout&) = delete;

  // Starts the helper on path; false with the reason when it cannot run (the file was never tried).
  bool start(const std::string& path, std::string* why);
  // Takes what the helper told, waiting at most ms for something; notes its end when it has ended.
  void poll(int ms);
  // Lets it read on to offset (only ever further).
  void allow(uint64_t offset);
  // Stops it: the reason is its failure.
  void giveUp(const std::string& why);

  bool opened() const { return isOpen; }
  bool readAll() const { return atEnd; }  // it read the whole file without failing
  bool failed() const { return !failure.empty(); }
  bool over() const { return pid < 0; }  // it has ended (read all, failed or given up)
  const std::string& reason() const { return failure; }
  uint64_t through() const { return readThrough; }  // every record before this offset was read

 private:
  void ended();

  pid_t pid = -1;
  int reports = -1;     // what it tells
  int allowance = -1;   // what it may read
  std::string pending;  // a report line not yet whole
  std::string told;     // its "!" line
  bool isOpen = false, atEnd = false;
  std::string failure;
  uint64_t readThrough = 0, allowed = 0;
};
