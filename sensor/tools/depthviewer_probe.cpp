// depthviewer-probe: plays a recording as fast as OpenNI can, reading and decoding every stream's
// frames for a while, so that a file OpenNI crashes or stalls on takes down only this process. An
// OpenNI 2 recording (by its file header) is played through OpenNI 2's player instead, to the end
// of every stream.
// The viewer's sensor runs it before it opens a recording it did not check this way (ofProbeRecording)
// and judges the file by how it ends.
//
//   depthviewer-probe [--report-fd N] SECONDS FILE
//   depthviewer-probe [--report-fd N] --ahead FILE
//
// With --ahead it plays an OpenNI 1 recording ahead of the viewer's player instead, to its end, as
// far as the viewer lets it: it reads the offsets it may read on to, one a line, from standard
// input (it ends when that closes), and tells on the report descriptor "open" once the file is
// open, "@OFFSET" as it reads (every record before OFFSET read and its frames taken), "end" at the
// end of the file and "!REASON" before it exits with status 1.
//
// Exit status: 0 the file was read without an error and every stream that holds frames gave one (or
// OpenNI refuses to open it at all: the caller's own open then fails the same way and says why);
// 1 it was not, with one line saying why written to the report descriptor (standard output by
// default); 2 bad arguments. A crash or a hang is the caller's to see. OpenNI 2 refusing to open an
// OpenNI 2 recording is status 1 too.
#include <XnOpenNI.h>
#ifdef DV_PROBE_OPENNI2
#include <OpenNI.h>
#endif

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ofxOpenNIRecordingInternal.h"

namespace {

const char kUsage[] =
    "usage: depthviewer-probe [--report-fd N] SECONDS FILE\n"
    "   or: depthviewer-probe [--report-fd N] --ahead FILE\n"
    "  Plays the ONI recording FILE for at most SECONDS as fast as OpenNI reads it, taking every\n"
    "  frame of every depth, colour and infrared stream. Exit status 0 when it reads cleanly, 1 with\n"
    "  the reason on descriptor N (default: standard output) when it does not, 2 on bad arguments.\n"
    "  An OpenNI 2 recording is played through OpenNI 2's player to the last frame of every stream.\n"
    "  With DV_PROBE_TRACE set, the frames taken of each stream are told on standard error.\n"
    "  With --ahead, it plays an OpenNI 1 recording FILE to its end, reading on only as far as the\n"
    "  offsets given on standard input allow, and tells how far it has read on descriptor N.\n";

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

#ifdef DV_PROBE_OPENNI2
// Opens the file as an OpenNI 2 device, plays it a frame each read, without repeat,
// and takes frames of every depth, colour and infrared stream until each has given its last
// recorded frame (or readSeconds pass). Never returns.
[[noreturn]] void probeOpenNI2(const std::string& path, double readSeconds, int fd) {
  using namespace openni;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(readSeconds);
  auto fail = [fd](const std::string& step) {
    const std::string error = OpenNI::getExtendedError();
    report(fd, "OpenNI 2 fails at: " + step + (error.empty() ? "" : " (" + error + ")"));
    _exit(1);
  };
  if (OpenNI::initialize() != STATUS_OK) fail("its initialisation");
  Device device;
  if (device.open(path.c_str()) != STATUS_OK) fail("opening it");
  PlaybackControl* playback = device.getPlaybackControl();
  if (playback == nullptr) fail("its playback control");
  playback->setRepeatEnabled(false);
  // A frame each read, so that no frame is passed over however slowly this process runs (at the
  // fastest speed the player runs ahead of a busy reader).
  playback->setSpeed(-1);
  struct Stream {
    VideoStream stream;
    const char* name;
    int recorded = 0;  // frames the recording holds
    int last = 0;      // the highest frame index taken
    int taken = 0;
  };
  const std::pair<SensorType, const char*> kinds[] = {
      {SENSOR_DEPTH, "depth"}, {SENSOR_COLOR, "colour"}, {SENSOR_IR, "infrared"}};
  std::vector<Stream> streams(3);
  std::vector<VideoStream*> open;
  for (size_t i = 0; i < 3; ++i) {
    Stream& s = streams[i];
    s.name = kinds[i].second;
    if (!device.hasSensor(kinds[i].first)) continue;
    if (s.stream.create(device, kinds[i].first) != STATUS_OK) fail(std::string("making the ") + s.name + " stream");
    s.recorded = playback->getNumberOfFrames(s.stream);
    if (s.stream.start() != STATUS_OK) fail(std::string("starting the ") + s.name + " stream");
    open.push_back(&s.stream);
  }
  auto allRead = [&]() {
    for (const Stream& s : streams) {
      if (s.recorded > 0 && s.last < s.recorded) return false;
    }
    return true;
  };
  while (!open.empty() && !allRead() && std::chrono::steady_clock::now() < until) {
    int ready = -1;
    if (OpenNI::waitForAnyStream(open.data(), static_cast<int>(open.size()), &ready, 200) != STATUS_OK) continue;
    for (Stream& s : streams) {
      if (!s.stream.isValid() || &s.stream != open[static_cast<size_t>(ready)]) continue;
      VideoFrameRef frame;
      if (s.stream.readFrame(&frame) != STATUS_OK) fail(std::string("taking a frame of the ") + s.name + " stream");
      const uint8_t* data = static_cast<const uint8_t*>(frame.getData());
      const int size = frame.getDataSize();
      // Touch the frame's first and last bytes, as a conversion would.
      volatile uint8_t sink = 0;
      if (data != nullptr && size > 0) sink = static_cast<uint8_t>(data[0] ^ data[size - 1]);
      (void)sink;
      s.last = std::max(s.last, frame.getFrameIndex());
      ++s.taken;
    }
  }
  for (const Stream& s : streams) {
    if (std::getenv("DV_PROBE_TRACE"))
      std::fprintf(stderr, "%s: %d of %d recorded frames taken, the last %d\n", s.name, s.taken, s.recorded, s.last);
    if (s.recorded > 0 && s.taken == 0) {
      report(fd, std::string("OpenNI 2 gives no frame of the ") + s.name + " stream (" + std::to_string(s.recorded) +
                     " recorded)");
      _exit(1);
    }
  }
  _exit(0);
}
#endif

// Where OpenNI's player is in the file: the offset of the descriptor it opened the file with (the one
// open on the file besides none of ours), or -1 when it cannot be told.
int64_t playerOffset(const struct stat& file) {
  int64_t least = -1;
  for (int fd = 3; fd < 1024; ++fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_dev != file.st_dev || st.st_ino != file.st_ino) continue;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at >= 0 && (least < 0 || at < least)) least = at;
  }
  return least;
}

// Plays the file ahead of the viewer's player (--ahead). Never returns.
[[noreturn]] void ahead(const std::string& path, int fd) {
  auto tell = [fd](const std::string& line) { report(fd, line + "\n"); };
  auto fail = [&](const std::string& step, XnStatus status) {
    tell("!" + step + ": " + xnGetStatusString(status));
    _exit(1);
  };
  struct stat file;
  if (stat(path.c_str(), &file) != 0) _exit(0);  // the player's own open fails and says why
  XnContext* context = nullptr;
  XnNodeHandle player = nullptr;
  XnStatus status = xnInit(&context);
  if (status != XN_STATUS_OK) fail("context", status);
  status = xnContextOpenFileRecordingEx(context, path.c_str(), &player);
  if (status != XN_STATUS_OK) _exit(0);  // refused cleanly: the player's own open is too
  xnSetPlayerRepeat(player, FALSE);
  xnSetPlaybackSpeed(player, XN_PLAYBACK_SPEED_FASTEST);
  tell("open");
  std::vector<XnNodeHandle> taken;  // held until the process ends
  // What it may read on to: the largest offset the viewer sent.
  uint64_t allowed = 0;
  std::string pending;
  auto waitForAllowance = [&](uint64_t at) {
    while (allowed <= at) {
      char buffer[256];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(0);  // the viewer has gone
      pending.append(buffer, static_cast<size_t>(n));
      for (size_t eol; (eol = pending.find('\n')) != std::string::npos; pending.erase(0, eol + 1)) {
        allowed = std::max<uint64_t>(allowed, std::strtoull(pending.c_str(), nullptr, 10));
      }
    }
  };
  uint64_t toldAt = 0;
  for (int records = 0;; ++records) {
    // At the end the player closes the file.
    if (xnIsPlayerAtEOF(player)) break;
    const int64_t at = playerOffset(file);
    if (at < 0) fail("finding its place in the file", XN_STATUS_ERROR);
    if (static_cast<uint64_t>(at) != toldAt && (allowed <= static_cast<uint64_t>(at) || records % 16 == 0)) {
      tell("@" + std::to_string(at));
      toldAt = static_cast<uint64_t>(at);
    }
    waitForAllowance(static_cast<uint64_t>(at));
    status = xnPlayerReadNext(player);
    if (status == XN_STATUS_EOF) break;
    if (status != XN_STATUS_OK) fail("reading a record", status);
    // Every map node's new frame is taken, as the player takes it (nodes may join at any record).
    XnNodeInfoList* list = nullptr;
    if (xnEnumerateExistingNodes(context, &list) != XN_STATUS_OK || list == nullptr) continue;
    for (XnNodeInfoListIterator it = xnNodeInfoListGetFirst(list); xnNodeInfoListIteratorIsValid(it);
         it = xnNodeInfoListGetNext(it)) {
      XnNodeInfo* info = xnNodeInfoListGetCurrent(it);
      if (!ofIsMapNodeType(static_cast<uint32_t>(xnNodeInfoGetDescription(info)->Type))) continue;
      XnNodeHandle node = xnNodeInfoGetRefHandle(info);
      if (node == nullptr) continue;
      if (std::find(taken.begin(), taken.end(), node) == taken.end()) {
        xnStartGenerating(node);
        taken.push_back(node);
      } else {
        xnProductionNodeRelease(node);
      }
      if (!xnIsNewDataAvailable(node, nullptr)) continue;
      status = xnWaitAndUpdateData(node);
      if (status != XN_STATUS_OK && status != XN_STATUS_EOF)
        fail(std::string("taking a frame of ") + xnNodeInfoGetInstanceName(info), status);
      const XnUInt32 size = xnGetDataSize(node);
      const XnUInt8* data = static_cast<const XnUInt8*>(xnGetData(node));
      volatile XnUInt8 sink = 0;
      if (data != nullptr && size > 0) sink = static_cast<XnUInt8>(data[0] ^ data[size - 1]);
      (void)sink;
    }
    xnNodeInfoListFree(list);
  }
  tell("@" + std::to_string(static_cast<uint64_t>(file.st_size)));
  tell("end");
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
  if (args.size() == 2 && args[0] == "--ahead") ahead(args[1], fd);
  double seconds = 0;
  if (args.size() != 2 || !parseNumber(args[0], &seconds) || !(seconds > 0)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  uint8_t header[24] = {};
  bool openni2 = false;
  if (std::FILE* file = std::fopen(args[1].c_str(), "rb")) {
    openni2 = std::fread(header, 1, sizeof(header), file) == sizeof(header) && ofIsOpenNI2FileHeader(header);
    std::fclose(file);
  }
  if (openni2) {
#ifdef DV_PROBE_OPENNI2
    probeOpenNI2(args[1], seconds, fd);
#else
    report(fd, "it is an OpenNI 2 recording, and this probe was built without OpenNI 2");
    return 1;
#endif
  }
  probe(args[1], seconds, fd);
}
