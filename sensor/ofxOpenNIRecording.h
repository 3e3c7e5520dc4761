// Recordings without a sensor: writes ONI files of the synthetic scene (ofSyntheticScene.h) through
// OpenNI's own mock nodes and recorder, checks a recording's record framing before OpenNI reads it,
// and points OpenNI at a module list of our own choosing.
#pragma once

#include <cstdint>
#include <string>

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

// Writes dir/var/lib/ni/modules.xml listing OpenNI's mock-node, codec and recorder modules (and,
// with withDevices, every other module machineList names: the sensor drivers) and makes OpenNI
// read it (OPEN_NI_INSTALL_PATH). Call before the first context is created. False if it can't be
// written; a missing machineList only means no sensor modules.
bool ofUseOpenNIModules(const std::string& dir, bool withDevices,
                        const std::string& machineList = "/var/lib/ni/modules.xml");
