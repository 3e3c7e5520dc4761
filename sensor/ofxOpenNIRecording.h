// Recordings without a sensor: writes ONI files of the synthetic scene (ofSyntheticScene.h) through
// OpenNI's own mock nodes and recorder, checks a recording's record framing before OpenNI reads it,
// and points OpenNI at a module list of our own choosing.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What to record. Depth is always recorded; colour and infrared are optional.
struct ofRecordingOptions {
  int frames = 30;          // frames 1..frames, one every 1/30 s
  bool image = true;        // registered RGB24 colour stream
  bool infra = false;       // 16-bit infrared stream
  bool compressed = false;  // OpenNI's compressing codecs (16Z depth, JPEG colour) instead of raw
  // Record the colour or infrared node but never give it a frame (as a sensor whose stream never
  // started would leave it).
  bool imageWithoutFrames = false;
  bool infraWithoutFrames = false;
};

// Writes the scene to path; false with a reason in *error (may be null) when OpenNI refuses a step.
bool ofMakeRecording(const std::string& path, const ofRecordingOptions& options, std::string* error);

// The largest node id a recording may hold. OpenNI's recorder gives every node added to a
// recording a new id, a node added again after it left included (a colour/infrared swap adds
// one), and its player allocates about 2.3 KB for each id up to the file header's largest before
// reading anything: 16384 ids take 42 MB, a million 2.3 GB. A recording that would need more
// must be ended before.
constexpr uint32_t ofMaxRecordingNodeId = 16384;

// The runtime whose recorder wrote a recording. Both write the same record framing under the same
// "NI10" marker; OpenNI 2's recorder leaves the file header's largest timestamp at all ones (OpenNI
// 1's writes the real one when it finishes the file) and zero bytes after its end record.
enum class ofRecordingRuntime { OpenNI1, OpenNI2 };
const char* ofRecordingRuntimeName(ofRecordingRuntime runtime);  // "OpenNI 1", "OpenNI 2"
// The runtime the file header at path names; false when there is no whole ONI file header.
bool ofRecordingRuntimeOf(const std::string& path, ofRecordingRuntime* runtime);

// The largest frame an OpenNI 2 recording may declare or hold (a 4096 x 2160 RGB picture): OpenNI
// 2's player allocates every stream's frames at its recorded required size.
constexpr uint64_t ofMaxOpenNI2FrameBytes = 4096ull * 2160 * 3;

// What an accepted recording holds: frames by stream, as its records count them (a node that
// leaves the recording and comes back under its name is one stream).
struct ofRecordingContents {
  ofRecordingRuntime runtime = ofRecordingRuntime::OpenNI1;  // which runtime's recorder wrote it
  uint32_t depthFrames = 0;    // frames of its depth stream (of the depth node with the most)
  uint32_t pictureFrames = 0;  // frames of its colour or infrared stream (of the node with the most)
};

// Checks that every record of the file lies within the file and every string in a record is
// terminated inside it, so that OpenNI can open the file without reading out of bounds; also the
// values OpenNI's open is known to crash or stall on (non-ASCII names, negative node types, huge
// output modes, codec ids that are unknown or do not fit the node, frames before their node's
// state-ready record) and frames that do not fit what OpenNI allocates for them (raw frames by
// size, crops within the mode, JPEG frames by their header and markers). Accepts every file
// OpenNI's recorder writes. False with a reason in *why (may be null) otherwise, e.g. "record 12 at
// offset 3456: payload runs past the end of the file". Reads record headers and fields, and the
// data of JPEG frames only (16z and 8z frames are left to ofProbeRecording). Node ids run
// 1..ofMaxRecordingNodeId; a file whose recorder never finished it is refused as such. With
// contents (may be null), what an accepted file holds.
// An OpenNI 2 recording is checked the same way and further as OpenNI 2's player reads it: only
// depth, colour and infrared streams, each with its OpenNI 2 pixel format (oniPixelFormat) fitting
// its type and codec, raw frames of exactly the mode's size in that format, no frame larger than
// the stream's required frame size (oniRequiredFrameSize, at most ofMaxOpenNI2FrameBytes), and
// nothing but zero bytes after the end record.
bool ofCheckRecordingFile(const std::string& path, std::string* why, ofRecordingContents* contents = nullptr);

// Plays the recording in the helper program depthviewer-probe as fast as it can, reading and decoding every stream's
// frames for up to `readSeconds` (the whole file when it is short), and waits at most
// `deadlineSeconds` for it. What the framing cannot show (damaged compressed frames, values OpenNI
// trips over) then takes down or stalls only the child. True when the child read the file without
// an error and every stream that holds frames gave one, or when OpenNI refuses to open it at all
// (the caller's own open then fails the same way, with OpenNI's reason); false with the reason in *why (may be null),
// e.g. "reading it crashed OpenNI (signal 11)"; also false when the helper cannot be run (the file
// was never tried, and the reason names the helper). Call after ofCheckRecordingFile accepted the file.
// With tried (may be null): whether the helper ran at all.
bool ofProbeRecording(const std::string& path, double readSeconds, double deadlineSeconds, std::string* why,
                      bool* tried = nullptr);
// The helper program the probe runs: the one set with ofSetRecordingProbeProgram, else
// depthviewer-probe beside this program (ofPackageLibFile); empty when this program's folder is unknown.
std::string ofRecordingProbeProgram();
// Makes the probe run the program at path (empty: back to the one shipped beside this program).
void ofSetRecordingProbeProgram(const std::string& path);

// What ofVetRecording found.
enum class ofRecordingVerdict {
  Accepted,   // the guard and the probe accepted the file
  Malformed,  // the guard refused its records
  Unsafe,     // the probe saw OpenNI crash, stall or fail on it
  Untried,    // the probe could not run (its helper program is missing or cannot start)
};
// Everything the sensor checks before it opens a recording, done once: the guard
// (ofCheckRecordingFile, with contents) and then the probe, at the limits the sensor uses. An
// accepted file is remembered as it is now (device, inode, size, change times): the sensor then
// opens that same unchanged file without checking it again. The reason in *why (may be null).
ofRecordingVerdict ofVetRecording(const std::string& path, std::string* why, ofRecordingContents* contents = nullptr);
// Whether the file at path is one ofVetRecording accepted and has not changed since.
bool ofRecordingVetted(const std::string& path);

// A recording checked as it plays (OpenNI 1 recordings). Up to ofRecordingWholeCheckBytes() a
// recording is checked whole before it opens, as ofCheckRecordingFile checks it; of a longer one,
// the file header, the records OpenNI reads when it opens the file (every record up to that size,
// and at least up to the first frame) and the seek tables it reads with them (at the end of the
// file). The rest is checked on a thread of its own, record by record, ahead of the playback, while
// the probe's helper program plays the file in a process of its own just ahead of the playback too
// (what the framing cannot show, damaged compressed frames, then takes down only that process). The
// player asks before OpenNI reads on: a frame is ready once every record up to its own is checked
// and the helper has read past it; a frame after damage never is.
class ofRecordingScout;
class ofRecordingCheck {
 public:
  enum class Frame { Ready, Waiting, Damaged };

  // Checks what must be checked before the file opens and starts the rest. Null with the verdict
  // and the reason when the file is refused (Malformed) or the helper cannot run (Untried); with
  // contents (may be null), the frames its streams declare.
  static std::shared_ptr<ofRecordingCheck> start(const std::string& path, ofRecordingVerdict* verdict, std::string* why,
                                                 ofRecordingContents* contents = nullptr);
  ~ofRecordingCheck();
  ofRecordingCheck(const ofRecordingCheck&) = delete;
  ofRecordingCheck& operator=(const ofRecordingCheck&) = delete;

  // Waits until the helper has opened the file, at most deadlineSeconds; false with the reason
  // when it crashed, stalled or failed on it first.
  bool waitOpened(double deadlineSeconds, std::string* why);
  // Whether OpenNI may read up to and including frame `frame` (1 the first) of the node named
  // `node`. A frame past the node's last is the whole file (OpenNI then reads to its end).
  Frame frameState(const std::string& node, uint32_t frame) const;
  // The same, waiting at most `ms` for it to be decided.
  Frame waitFrame(const std::string& node, uint32_t frame, int ms);
  // Once damage is found: the node's frames before it (the ones OpenNI may read) and the reason.
  uint32_t framesBefore(const std::string& node) const;
  std::string damage() const;
  // Whether every record is checked and the helper read the whole file.
  bool finished() const;
  const std::string& path() const { return file; }

 private:
  ofRecordingCheck() = default;
  void run();
  Frame stateLocked(const std::string& node, uint32_t frame) const;

  std::string file;
  std::FILE* stream = nullptr;
  struct Walk;  // the record walk (the guard's)
  std::unique_ptr<Walk> walk;
  std::unique_ptr<ofRecordingScout> scout;
  std::thread walker;
  mutable std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  // What the walk found (under mutex).
  std::map<std::string, std::vector<uint64_t>> frameEnds;  // by node name: where each frame's record ends
  uint64_t walked = 0;                                     // every record before this offset is checked
  bool walkOver = false, walkGood = false;
  std::string walkFault;
  // What the helper did (under mutex).
  bool opened = false, readAll = false, scoutFailed = false;
  std::string scoutFault;
  uint64_t scoutThrough = 0;  // the helper has read every record before this offset
  uint64_t needed = 0;        // where the playback waits to read to
};

// The size up to which a recording is checked whole before it opens (64 MB); tests set a smaller one.
uint64_t ofRecordingWholeCheckBytes();
void ofSetRecordingWholeCheckBytes(uint64_t bytes);
// Hands a check started before the sensor opens the file (the viewer's command-line check) to the
// sensor, which then does not check the file again: ofTakeRecordingCheck gives it back once, while
// the file is the same unchanged one, else null.
void ofKeepRecordingCheck(std::shared_ptr<ofRecordingCheck> check);
std::shared_ptr<ofRecordingCheck> ofTakeRecordingCheck(const std::string& path);

// Writes dir/var/lib/ni/modules.xml listing OpenNI's mock-node, codec and recorder modules (and,
// with withDevices, every other module machineList names: the sensor drivers) and makes OpenNI
// read it (OPEN_NI_INSTALL_PATH). Call before the first context is created. False if it can't be
// written; a missing machineList only means no sensor modules.
bool ofUseOpenNIModules(const std::string& dir, bool withDevices,
                        const std::string& machineList = "/var/lib/ni/modules.xml");
