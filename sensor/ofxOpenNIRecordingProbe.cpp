// The recording probe: a recording played first by a helper program of its own (depthviewer-probe,
// shipped beside the viewer), so that a file OpenNI crashes or stalls on takes down only that process.
#include "ofxOpenNIRecording.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "ofUtils.h"
#include "ofxOpenNIInternal.h"
#include "ofxOpenNIRecordingInternal.h"

namespace {

// The probe's report arrives on this descriptor of the helper (its standard streams stay ours).
constexpr int kReportFd = 3;

std::mutex& programMutex() {
  static std::mutex m;
  return m;
}
std::string& programOverride() {
  static std::string path;
  return path;
}

// A file as stat sees it: the same file, unchanged, has the same stamp.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};
  bool operator==(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

bool stampOf(const std::string& path, FileStamp* stamp) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *stamp = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  return true;
}

// The files ofVetRecording accepted, as they were then.
std::mutex& vettedMutex() {
  static std::mutex m;
  return m;
}
std::vector<FileStamp>& vettedFiles() {
  static std::vector<FileStamp> files;
  return files;
}

}  // namespace

ofRecordingVerdict ofVetRecording(const std::string& path, std::string* why, ofRecordingContents* contents) {
  FileStamp before;
  const bool stamped = stampOf(path, &before);
  if (!ofCheckRecordingFile(path, why, contents)) return ofRecordingVerdict::Malformed;
  bool tried = false;
  if (!ofProbeRecording(path, ofxOpenNIInternal::kProbeReadSeconds, ofxOpenNIInternal::kProbeDeadlineSeconds, why,
                        &tried)) {
    return tried ? ofRecordingVerdict::Unsafe : ofRecordingVerdict::Untried;
  }
  // Only a file that did not change while it was read is taken as read.
  FileStamp after;
  if (stamped && stampOf(path, &after) && after == before) {
    std::lock_guard<std::mutex> hold(vettedMutex());
    std::vector<FileStamp>& files = vettedFiles();
    if (std::find(files.begin(), files.end(), after) == files.end()) files.push_back(after);
  }
  return ofRecordingVerdict::Accepted;
}

bool ofRecordingVetted(const std::string& path) {
  FileStamp now;
  if (!stampOf(path, &now)) return false;
  std::lock_guard<std::mutex> hold(vettedMutex());
  const std::vector<FileStamp>& files = vettedFiles();
  return std::find(files.begin(), files.end(), now) != files.end();
}

namespace {
std::mutex& keptMutex() {
  static std::mutex m;
  return m;
}
// Never destroyed: a check left here at exit (or in a child forked from this process, which has
// none of its threads) is not stopped then; the process's end ends its helper too (its socket
// closes).
std::vector<std::pair<FileStamp, std::shared_ptr<ofRecordingCheck>>>& keptChecks() {
  static auto* kept = new std::vector<std::pair<FileStamp, std::shared_ptr<ofRecordingCheck>>>();
  return *kept;
}
}  // namespace

void ofKeepRecordingCheck(std::shared_ptr<ofRecordingCheck> check) {
  FileStamp stamp;
  if (!check || !stampOf(check->path(), &stamp)) return;
  // One at a time: the one kept before (never taken) goes.
  std::shared_ptr<ofRecordingCheck> before;
  std::lock_guard<std::mutex> hold(keptMutex());
  if (!keptChecks().empty()) before = std::move(keptChecks().back().second);
  keptChecks().clear();
  keptChecks().emplace_back(stamp, std::move(check));
}

std::shared_ptr<ofRecordingCheck> ofTakeRecordingCheck(const std::string& path) {
  FileStamp now;
  if (!stampOf(path, &now)) return nullptr;
  std::lock_guard<std::mutex> hold(keptMutex());
  auto& kept = keptChecks();
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->first == now) {
      std::shared_ptr<ofRecordingCheck> check = std::move(it->second);
      kept.erase(it);
      return check;
    }
  }
  return nullptr;
}

void ofSetRecordingProbeProgram(const std::string& path) {
  std::lock_guard<std::mutex> hold(programMutex());
  programOverride() = path;
}

std::string ofRecordingProbeProgram() {
  {
    std::lock_guard<std::mutex> hold(programMutex());
    if (!programOverride().empty()) return programOverride();
  }
  return ofPackageLibFile(".", "depthviewer-probe");
}

namespace {

// The helper program, or empty with why it cannot run.
std::string runnableProbeProgram(std::string* missing) {
  const std::string program = ofRecordingProbeProgram();
  if (program.empty()) {
    *missing = "the helper program depthviewer-probe cannot be found (this program's own folder is unknown)";
  } else if (access(program.c_str(), X_OK) != 0) {
    *missing = "the helper program '" + program + "' is missing (" + std::strerror(errno) + ")";
    return "";
  }
  return program;
}

bool refusedUntried(std::string* why, const std::string& reason) {
  if (why) *why = "it could not be tried in a separate process first: " + reason;
  return false;
}

}  // namespace

bool ofProbeRecording(const std::string& path, double readSeconds, double deadlineSeconds, std::string* why,
                      bool* tried) {
  if (tried) *tried = false;
  // Without the helper the file cannot be tried: refused, never opened untried.
  auto untried = [why](const std::string& reason) { return refusedUntried(why, reason); };
  std::string missing;
  const std::string program = runnableProbeProgram(&missing);
  if (program.empty()) return untried(missing);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return untried(std::string("cannot make a pipe: ") + std::strerror(errno));
  char seconds[64];
  std::snprintf(seconds, sizeof(seconds), "%g", readSeconds);
  const std::string fdText = std::to_string(kReportFd);
  std::vector<std::string> args = {program, "--report-fd", fdText, seconds, path};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The write end becomes the helper's report descriptor (dup2 clears its close-on-exec flag).
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], kReportFd);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    close(fds[0]);
    close(fds[1]);
    return untried("cannot start '" + program + "': " + std::strerror(spawned));
  }
  if (tried) *tried = true;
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

// -----------------------------------------------------------------------------------------------
// The helper playing a recording ahead of the player.

bool ofRecordingScout::start(const std::string& path, std::string* why) {
  auto untried = [why](const std::string& reason) { return refusedUntried(why, reason); };
  std::string missing;
  const std::string program = runnableProbeProgram(&missing);
  if (program.empty()) return untried(missing);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return untried(std::string("cannot make a pipe: ") + std::strerror(errno));
  // A socket, not a pipe: writing to a helper that has ended fails instead of raising SIGPIPE.
  int allow[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, allow) != 0) {
    close(report[0]);
    close(report[1]);
    return untried(std::string("cannot make a socket: ") + std::strerror(errno));
  }
  std::vector<std::string> args = {program, "--report-fd", std::to_string(kReportFd), "--ahead", path};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, report[1], kReportFd);
  posix_spawn_file_actions_adddup2(&actions, allow[1], STDIN_FILENO);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(report[1]);
  close(allow[1]);
  if (spawned != 0) {
    close(report[0]);
    close(allow[0]);
    return untried("cannot start '" + program + "': " + std::strerror(spawned));
  }
  pid = child;
  reports = report[0];
  allowance = allow[0];
  return true;
}

ofRecordingScout::~ofRecordingScout() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (reports >= 0) close(reports);
  if (allowance >= 0) close(allowance);
}

void ofRecordingScout::poll(int ms) {
  if (pid < 0) return;
  pollfd p{reports, POLLIN, 0};
  const int ready = ::poll(&p, 1, ms);
  if (ready <= 0) return;
  char buffer[4096];
  const ssize_t n = read(reports, buffer, sizeof(buffer));
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    ended();
    return;
  }
  pending.append(buffer, static_cast<size_t>(n));
  for (size_t eol; (eol = pending.find('\n')) != std::string::npos; pending.erase(0, eol + 1)) {
    const std::string line = pending.substr(0, eol);
    if (line == "open") {
      isOpen = true;
    } else if (line == "end") {
      atEnd = true;
    } else if (!line.empty() && line[0] == '@') {
      readThrough = std::max<uint64_t>(readThrough, std::strtoull(line.c_str() + 1, nullptr, 10));
    } else if (!line.empty() && line[0] == '!' && told.size() < 4096) {
      told = line.substr(1);
    }
  }
  if (pending.size() > 4096) pending.clear();
}

void ofRecordingScout::ended() {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  pid = -1;
  if (failure.empty() && WIFSIGNALED(status)) {
    failure = "reading it crashed OpenNI (signal " + std::to_string(WTERMSIG(status)) + ")";
  } else if (failure.empty() && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
    failure = told.empty() ? "reading it failed" : told;
  } else if (failure.empty()) {
    // Ended well: the file read to its end, or refused by OpenNI at once (the player's own open
    // then fails the same way).
    isOpen = true;
    atEnd = true;
  }
}

void ofRecordingScout::allow(uint64_t offset) {
  if (pid < 0 || offset <= allowed) return;
  const std::string line = std::to_string(offset) + "\n";
  // A full socket (the helper far behind) takes the next one.
  if (send(allowance, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(line.size())) {
    allowed = offset;
  }
}

void ofRecordingScout::giveUp(const std::string& why) {
  if (pid < 0) return;
  failure = why;
  kill(pid, SIGKILL);
  ended();
}
