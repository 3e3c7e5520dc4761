// Point-cloud export: every pixel of a depth frame that has a reading, as one point of a PLY file
// (binary little-endian; float x, y, z in the sensor's real-world millimetres, uchar red, green,
// blue from the picture at the same pixel).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ofPixels.h"
#include "ofThread.h"
#include "ofVector3.h"

class ofxOpenNI;

// The points of one frame: their real-world positions and colours (3 bytes a point), rows top to
// bottom, each row left to right.
struct ofCloudPoints {
  std::vector<ofVector3> world;
  std::vector<uint8_t> rgb;
  std::size_t size() const { return world.size(); }
};

// Every pixel of depthRaw (mm, one channel) with a non-zero depth. The colour is the picture's at the
// pixel that depth pixel sees (ofPicturePixelOf; grey for a one-channel picture), white where the
// picture does not reach or has two channels. Positions through the sensor's projective-to-world
// conversion (so: the sensor's thread of use, the main one), a few thousand points a call; out's
// storage is reused.
void ofCollectCloudPoints(const ofPixels16& depthRaw, const ofPixels& color, const ofxOpenNI& sensor,
                          ofCloudPoints& out);
// The whole PLY file of the points, header and body, in one buffer.
std::vector<uint8_t> ofPlyBytes(const ofCloudPoints& points);
// Writes the points to path as PLY (the bytes of ofPlyBytes, encoded a slice at a time), whole or
// not at all: they go to a temporary file beside path that takes its name once all of them are on
// the disk, so a failed write leaves what was at path. Only a regular file (new or existing) is
// written. Any thread. False with the one-line reason in *why.
bool ofWritePly(const std::string& path, const ofCloudPoints& points, std::string* why);

// Writes point clouds on a thread of its own, one at a time, so that the window goes on while a
// file is written. start, busy, wait and the destructor: one thread (the main thread). The write
// runs on an ofThread: an exception out of it is logged and ends that export as failed.
class ofPlyExportWorker : private ofThread {
 public:
  struct Result {
    std::string path;
    std::size_t points = 0;
    bool ok = false;
    std::string why;  // when not ok: the one-line reason
    int64_t ms = 0;   // how long the write took
  };
  using Writer = std::function<bool(const std::string& path, const ofCloudPoints& points, std::string* why)>;
  // Told on the worker's thread when a write has ended.
  using Done = std::function<void(const Result& result)>;

  explicit ofPlyExportWorker(Writer writer = ofWritePly, Done done = nullptr);
  ~ofPlyExportWorker() override;  // waits for a write under way
  ofPlyExportWorker(const ofPlyExportWorker&) = delete;
  ofPlyExportWorker& operator=(const ofPlyExportWorker&) = delete;

  // Starts writing the points to path and returns at once; false, starting nothing, while the
  // last write is still under way.
  bool start(const std::string& path, ofCloudPoints points);
  // A write is under way.
  bool busy() const { return working; }
  // The file being written (or last written).
  const std::string& path() const { return lastPath; }
  // Waits for the write under way, if any; the last write's result.
  Result wait();

 private:
  void threadedFunction() override;
  void threadedFunctionFailed(const std::string& what) override;
  void finish(Result r);

  Writer writer;
  Done done;
  std::atomic<bool> working{false};
  std::string lastPath;
  ofCloudPoints cloud;  // the points being written: the worker's while working
  std::chrono::steady_clock::time_point began;
  Result last;  // the worker's until it is joined
};
