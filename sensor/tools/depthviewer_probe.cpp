// depthviewer-probe: plays a recording as fast as OpenNI can, reading and decoding every stream's
// frames for a while, so that a file OpenNI crashes or stalls on takes down only this process.
// The viewer's sensor runs it before it opens a recording it did not check this way (ofProbeRecording)
// and judges the file by how it ends.
//
//   depthviewer-probe [--report-fd N] SECONDS FILE
//
// Exit status: 0 the file was read without an error and every stream that holds frames gave one (or
// OpenNI refuses to open it at all: the caller's own open then fails the same way and says why);
// 1 it was not, with one line saying why written to the report descriptor (standard output by
// default); 2 bad arguments. A crash or a hang is the caller's to see.
#include <XnOpenNI.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ofxOpenNIRecordingInternal.h"

namespace {

const char kUsage[] =
    "usage: depthviewer-probe [--report-fd N] SECONDS FILE\n"
    "  Plays the ONI recording FILE for at most SECONDS as fast as OpenNI reads it, taking every\n"
    "  frame of every depth, colour and infrared stream. Exit status 0 when it reads cleanly, 1 with\n"
    "  the reason on descriptor N (default: standard output) when it does not, 2 on bad arguments.\n";

// What the probe sends back before it exits (a short text; nothing when all went well).
void report(int fd, const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
}

// Opens the file in a context of its own, reads records as fast as OpenNI can and takes
// every new frame of every depth, colour and infrared node, as the sensor does. Never returns.
[[noreturn]] void probe(const std::string& path, double readSeconds, int fd) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(readSeconds);
  XnContext* context = nullptr;
  XnNodeHandle player = nullptr;
  auto fail = [fd](const std::string& step, XnStatus status) {
    report(fd, step + ": " + xnGetStatusString(status));
    _exit(1);
  };
  XnStatus status = xnInit(&context);
  if (status != XN_STATUS_OK) fail("context", status);
  status = xnContextOpenFileRecordingEx(context, path.c_str(), &player);
  // A file OpenNI refuses to open is no danger: the caller's own open fails the same way and says why.
  if (status != XN_STATUS_OK) _exit(0);
  xnSetPlayerRepeat(player, FALSE);
  xnSetPlaybackSpeed(player, XN_PLAYBACK_SPEED_FASTEST);
  struct Stream {
    XnNodeHandle node;
    std::string name;
    uint32_t recorded;  // frames the recording holds
    uint32_t taken;
  };
  std::vector<Stream> streams;
  // Nodes may join the recording at any record: looked for after each one.
  auto findStreams = [&]() {
    XnNodeInfoList* list = nullptr;
    if (xnEnumerateExistingNodes(context, &list) != XN_STATUS_OK || list == nullptr) return;
    for (XnNodeInfoListIterator it = xnNodeInfoListGetFirst(list); xnNodeInfoListIteratorIsValid(it);
         it = xnNodeInfoListGetNext(it)) {
      XnNodeInfo* info = xnNodeInfoListGetCurrent(it);
      const XnProductionNodeType type = xnNodeInfoGetDescription(info)->Type;
      if (!ofIsMapNodeType(static_cast<uint32_t>(type))) continue;
      const std::string name = xnNodeInfoGetInstanceName(info);
      bool known = false;
      for (const Stream& s : streams) known = known || s.name == name;
      if (known) continue;
      XnNodeHandle node = xnNodeInfoGetRefHandle(info);  // held until the child exits
      XnUInt32 frames = 0;
      xnGetPlayerNumFrames(player, name.c_str(), &frames);
      xnStartGenerating(node);
      streams.push_back({node, name, frames, 0});
    }
    xnNodeInfoListFree(list);
  };
  findStreams();
  while (std::chrono::steady_clock::now() < until && !xnIsPlayerAtEOF(player)) {
    status = xnPlayerReadNext(player);
    if (status == XN_STATUS_EOF) break;
    if (status != XN_STATUS_OK) fail("reading a record", status);
    findStreams();
    for (Stream& s : streams) {
      if (!xnIsNewDataAvailable(s.node, nullptr)) continue;
      // The player hands frame-synced nodes over a moment at a time: one node's update on its own
      // would read on to the next moment (and to the end of the file). The context is updated then.
      bool synced = false;
      auto syncs = [](XnNodeHandle a, XnNodeHandle b) {
        return xnIsCapabilitySupported(a, XN_CAPABILITY_FRAME_SYNC) && xnIsFrameSyncedWith(a, b);
      };
      for (const Stream& other : streams) {
        synced = synced || (other.node != s.node && (syncs(s.node, other.node) || syncs(other.node, s.node)));
      }
      status = synced ? xnWaitOneUpdateAll(context, s.node) : xnWaitAndUpdateData(s.node);
      if (synced && status == XN_STATUS_EOF) break;  // the last moment was taken with the one before
      if (status != XN_STATUS_OK) fail("taking a frame of " + s.name, status);
      if (synced) {
        for (Stream& other : streams) other.taken += xnGetFrameID(other.node) != 0;  // taken together
      }
      XnMapOutputMode mode{};
      xnGetMapOutputMode(s.node, &mode);
      const XnUInt32 size = xnGetDataSize(s.node);
      const XnUInt8* data = static_cast<const XnUInt8*>(xnGetData(s.node));
      // Touch the frame's first and last bytes, as a conversion would.
      volatile XnUInt8 sink = 0;
      if (data != nullptr && size > 0) sink = static_cast<XnUInt8>(data[0] ^ data[size - 1]);
      (void)sink;
      ++s.taken;
    }
  }
  const bool whole = xnIsPlayerAtEOF(player);
  for (const Stream& s : streams) {
    if (s.recorded > 0 && s.taken == 0 && whole) {
      report(fd, "OpenNI gives no frame of " + s.name + " (" + std::to_string(s.recorded) + " recorded)");
      _exit(1);
    }
  }
  _exit(0);
}

bool parseNumber(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return !text.empty() && end != nullptr && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  int fd = STDOUT_FILENO;
  if (args.size() >= 2 && args[0] == "--report-fd") {
    char* end = nullptr;
    const long number = std::strtol(args[1].c_str(), &end, 10);
    if (args[1].empty() || *end != '\0' || number < 0 || number > 1024) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    fd = static_cast<int>(number);
    args.erase(args.begin(), args.begin() + 2);
  }
  double seconds = 0;
  if (args.size() != 2 || !parseNumber(args[0], &seconds) || !(seconds > 0)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  probe(args[1], seconds, fd);
}
