// Clock, random seeding, data paths and integer text.
#include "ofUtils.h"

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace {

// The pointer lives in a function-local static, so it is set on first use, even when another
// file's static initialiser asks for the time. It is returned by reference because
// ofSetMillisCounter assigns through it.
ofMillisCounter& millisCounter() {
  static ofMillisCounter counter = &ofSystemMillis;
  return counter;
}

void sleepThread(int64_t millis) {
  if (millis > 0) std::this_thread::sleep_for(std::chrono::milliseconds(millis));
}

ofMillisSleeper& millisSleeper() {
  static ofMillisSleeper sleeper = &sleepThread;
  return sleeper;
}

// Both stay zero until ofRestartClock runs, so until then elapsed time counts from the counter's
// own origin.
uint64_t clockStartMillis = 0;
uint64_t clockStartMicros = 0;

const std::string& dataRoot() {
  static const auto* root = new std::string("data/");  // never destroyed: paths resolve during exit
  return *root;
}

// Works on its own copy and serves only for comparing, so a path given with backslashes is
// returned to the caller unchanged.
std::string withForwardSlashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

}  // namespace

uint64_t ofSystemMillis() {
  // steady_clock is CLOCK_MONOTONIC: milliseconds since boot, 64-bit, never jumps back.
  auto sinceBoot = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceBoot).count());
}

void ofSetMillisCounter(ofMillisCounter counter) { millisCounter() = counter != nullptr ? counter : &ofSystemMillis; }

void ofRestartClock() {
  clockStartMillis = millisCounter()();
  clockStartMicros = millisCounter()() * 1000;
}

int64_t ofElapsedMillis() {
  // Both values are 64-bit, so the difference stays right long after 2^32 ms of uptime.
  return static_cast<int64_t>(millisCounter()() - clockStartMillis);
}

float ofElapsedSeconds() {
  // The subtraction is done in 64-bit integers and the division in double, so precision is lost
  // only in the final narrowing to float. A counter 1500 ms past the restart gives 1500000 and
  // returns 1.5.
  uint64_t micros = millisCounter()() * 1000 - clockStartMicros;
  return static_cast<float>(static_cast<double>(micros) / 1000000.0);
}

void ofSeedRandomFromClock() {
  // The low 32 bits of the monotonic millisecond count.
  std::srand(static_cast<unsigned>(millisCounter()()));
}

void ofSleepMillis(int64_t millis) { millisSleeper()(millis); }

void ofSetMillisSleeper(ofMillisSleeper sleeper) { millisSleeper() = sleeper != nullptr ? sleeper : &sleepThread; }

// "a.png" becomes "data/a.png", while "/tmp/a.png", "C:a.png" and "data\a.png" come back as given.
// An empty path yields the data folder itself, "data/".
std::string ofResolveDataPath(const std::string& path) {
  const std::string& root = dataRoot();
  if (!path.empty()) {
    bool absolute = path[0] == '/';
    bool driveLetter = path.size() > 1 && path[1] == ':';
    bool underRoot = withForwardSlashes(path.substr(0, root.size())) == withForwardSlashes(root);
    if (absolute || driveLetter || underRoot) return path;
  }
  return root + path;
}

std::string ofIntToText(int value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

std::string ofProgramDir() {
  char buffer[PATH_MAX];
  // readlink does not terminate the text it writes, so the path is built from the returned length.
  // Zero or a negative result takes the fallback below.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  std::string path;
  if (n > 0) {
    path.assign(buffer, static_cast<size_t>(n));
  } else {
    // No /proc (a bare container): the name the program was started by, as the kernel passed it.
    const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    // Given a null buffer, realpath allocates the result with malloc, so it has to be released
    // with free once copied. It returns null when the name cannot be resolved, and the caller then
    // gets an empty string.
    char* resolved = started != nullptr ? realpath(started, nullptr) : nullptr;
    if (resolved == nullptr) return std::string();
    path = resolved;
    std::free(resolved);
  }
  const size_t slash = path.rfind('/');
  // "/usr/bin/app" gives "/usr/bin". For a program directly in the root, "/app", the slash is at 0
  // and is kept, since cutting there would leave an empty string, which means failure.
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string ofProgramFile(const std::string& buildRelative, const std::string& installedRelative,
                          const std::string& name) {
  const std::string dir = ofProgramDir();
  if (dir.empty()) return std::string();
  // The pieces are joined without being normalised: "/opt/bin", "../share" and "x" give
  // "/opt/bin/../share/x". An empty or "." folder adds nothing.
  auto below = [&](const std::string& rel) {
    std::string p = dir;
    if (!rel.empty() && rel != ".") p += "/" + rel;
    return p + "/" + name;
  };
  struct stat st;
  const std::string inBuild = below(buildRelative);
  if (stat(inBuild.c_str(), &st) == 0) return inBuild;
  // The installed path is returned without checking that it exists, so callers must still handle a
  // file that will not open.
  return below(installedRelative);
}

std::string ofPackageLibFile(const std::string& buildRelative, const std::string& name) {
  return ofProgramFile(buildRelative, DV_PKGLIBDIR_REL, name);
}

std::string ofPackageDataFile(const std::string& buildRelative, const std::string& name) {
  return ofProgramFile(buildRelative, DV_PKGDATADIR_REL, name);
}
