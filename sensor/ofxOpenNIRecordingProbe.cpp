// The recording probe: a recording played first in a child process, this same program started afresh.
// The static initializer that answers the probe request at program start lives in this file, beside
// ofProbeRecording: every program that can start a probe links this object file and so answers it.
#include "ofxOpenNIRecording.h"
#include "ofxOpenNIRecordingInternal.h"

#include <XnCodecIDs.h>
#include <XnOpenNI.h>
#include <XnPropNames.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

// -----------------------------------------------------------------------------------------------
// Probe: the recording played in a child process

namespace {

// What the child sends back through its pipe before it exits (a short text; empty when all went well).
void childReport(int fd, const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
}

// The child: opens the file in a context of its own, reads records as fast as OpenNI can and takes
// every new frame of every depth, colour and infrared node, as the sensor does. Never returns.
[[noreturn]] void probeChild(const std::string& path, double readSeconds, int fd) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(readSeconds);
  XnContext* context = nullptr;
  XnNodeHandle player = nullptr;
  auto fail = [fd](const std::string& step, XnStatus status) {
    childReport(fd, step + ": " + xnGetStatusString(status));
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
      childReport(fd, "OpenNI gives no frame of " + s.name + " (" + std::to_string(s.recorded) + " recorded)");
      _exit(1);
    }
  }
  _exit(0);
}

// The child is this same program started again with the probe asked for in its environment: a
// fresh process, so nothing this one holds (threads, locks, a GL connection, OpenNI contexts) is
// shared with it. Every program that can start a probe links this file (ofProbeRecording is here),
// and so answers it before its main() runs.
constexpr char kProbeVariable[] = "DV_ONI_PROBE";  // "<fd> <seconds> <path>"

bool answerProbeRequest() {
  const char* request = std::getenv(kProbeVariable);
  if (request == nullptr) return false;
  const std::string text = request;
  unsetenv(kProbeVariable);
  int fd = -1;
  double seconds = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%d %lf %n", &fd, &seconds, &used) < 2 || used <= 0 || fd < 0) _exit(2);
  probeChild(text.substr(static_cast<size_t>(used)), seconds, fd);
}

[[maybe_unused]] const bool probeAnswered = answerProbeRequest();

// This program's own file, found as it starts (the child is started from it): what /proc says
// where /proc is mounted, else the name the program was started by, made absolute before anything
// can change the current folder.
std::string findOwnProgram() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n > 0) return std::string(buffer, static_cast<size_t>(n));
  const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (started == nullptr) return "";
  char* resolved = realpath(started, nullptr);
  const std::string own = resolved != nullptr ? resolved : "";
  std::free(resolved);
  return own;
}

const std::string ownProgram = findOwnProgram();

}  // namespace

bool ofProbeRecording(const std::string& path, double readSeconds, double deadlineSeconds, std::string* why) {
  int fds[2];
  if (pipe(fds) != 0) {
    if (why) *why = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);  // the write end is the child's, the read end stays here
  char seconds[64];
  std::snprintf(seconds, sizeof(seconds), "%d %g ", fds[1], readSeconds);
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, kProbeVariable, sizeof(kProbeVariable) - 1) != 0) environment.push_back(*e);
  }
  environment.push_back(std::string(kProbeVariable) + "=" + seconds + path);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  // /proc/self/exe is this program even when its file has been replaced since it started.
  const std::string self = access("/proc/self/exe", X_OK) == 0 ? "/proc/self/exe" : ownProgram;
  char name[] = "oni-probe";
  char* argv[] = {name, nullptr};
  pid_t child = -1;
  const int spawned = self.empty() ? ENOENT : posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data());
  if (spawned != 0) {
    close(fds[0]);
    close(fds[1]);
    // Not a verdict on the file: it was never tried.
    if (why) {
      *why = "it could not be tried in a separate process first: " +
             (self.empty() ? std::string("this program's own file cannot be found (no /proc, no start name)")
                           : "cannot start '" + self + "': " + std::strerror(spawned));
    }
    return false;
  }
  close(fds[1]);
  // The pipe closes when the child ends, however it ends.
  std::string report;
  bool timedOut = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(deadlineSeconds);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[256];
    const ssize_t n = read(fds[0], buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the child has ended
    if (report.size() < 4096) report.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (timedOut) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  std::string reason;
  if (timedOut) {
    char seconds[32];
    std::snprintf(seconds, sizeof(seconds), "%g", deadlineSeconds);
    reason = std::string("reading it did not finish in ") + seconds + " s";
  } else if (WIFSIGNALED(status)) {
    reason = "reading it crashed OpenNI (signal " + std::to_string(WTERMSIG(status)) + ")";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    reason = report.empty() ? "reading it failed" : report;
  }
  if (!reason.empty() && why) *why = reason;
  return reason.empty();
}
