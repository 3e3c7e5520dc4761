#include "ofAtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folder a file of that name goes in: "." for a bare name.
std::string folderOf(const std::string& path) {
  const fs::path p(path);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

const char* kindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

// The process's file-creation mask, read without changing it (umask() would, for every thread).
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

// Checks path and gives the file a write to it lands on (a symbolic link's target).
bool resolveTarget(const std::string& path, std::string* target, std::string* why) {
  if (path.empty()) {
    *why = "no file name given";
    return false;
  }
  std::string resolved = path;
  struct stat st;
  const bool exists = lstat(path.c_str(), &st) == 0;
  const bool link = exists && S_ISLNK(st.st_mode);
  if (link && stat(path.c_str(), &st) != 0) {
    *why = "'" + path + "' is a link that leads nowhere";
    return false;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    *why = "'" + path + "' is a folder";
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    *why = "'" + path + "' is not a regular file (" + kindOf(st.st_mode) + ")";
    return false;
  }
  if (link) {
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    if (ec) {
      *why = "'" + path + "' is a link that cannot be followed: " + ec.message();
      return false;
    }
    resolved = real.string();
  }
  const std::string dir = folderOf(resolved);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    *why = "folder '" + dir + "' of '" + path + "' does not exist";
    return false;
  }
  if (access(dir.c_str(), W_OK | X_OK) != 0) {
    *why = "folder '" + dir + "' of '" + path + "' is not writable (" + std::strerror(errno) + ")";
    return false;
  }
  // A file its owner made read-only (or immutable) is not replaced behind the owner's back.
  if (exists && access(resolved.c_str(), W_OK) != 0) {
    *why = "'" + path + "' is not writable (" + std::strerror(errno) + ")";
    return false;
  }
  *target = resolved;
  return true;
}

}  // namespace

bool ofCheckOutputFile(const std::string& path, std::string* why) {
  std::string target;
  return resolveTarget(path, &target, why);
}

ofAtomicFile::~ofAtomicFile() { discard(); }

bool ofAtomicFile::open(const std::string& path, std::string* why, const std::string& suffix) {
  discard();
  std::string target;
  if (!resolveTarget(path, &target, why)) return false;
  const fs::path t(target);
  std::string pattern = (fs::path(folderOf(target)) / ("." + t.filename().string() + "-XXXXXX" + suffix)).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int made = mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (made < 0) {
    *why = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  fd = made;
  targetPath = target;
  tempPath = name.data();
  written = 0;
  // The file keeps the mode (and, where allowed, the owner) of the one it replaces; a new one gets
  // what a plain create would give it, not the private mode of a temporary file.
  struct stat old;
  if (stat(target.c_str(), &old) == 0) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      // another user's file: it becomes this user's
    }
    fchmod(fd, old.st_mode & 07777);
  } else {
    fchmod(fd, 0666 & ~currentUmask());
  }
  return true;
}

bool ofAtomicFile::write(const void* data, std::size_t size, std::string* why) {
  if (fd < 0) {
    *why = "no file is open";
    return false;
  }
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *why = "cannot write '" + targetPath + "': " + std::strerror(n < 0 ? errno : ENOSPC);
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
    written += static_cast<uint64_t>(n);
  }
  return true;
}

bool ofAtomicFile::commit(std::string* why) {
  if (fd < 0) {
    *why = "no file is open";
    return false;
  }
  auto fail = [&](const std::string& text) {
    *why = text;
    discard();
    return false;
  };
  if (fsync(fd) != 0) return fail("cannot write '" + targetPath + "': " + std::strerror(errno));
  struct stat st;
  if (fstat(fd, &st) != 0) return fail("cannot write '" + targetPath + "': " + std::strerror(errno));
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (written > 0 && size != written) {
    return fail("cannot write '" + targetPath + "': " + std::to_string(size) + " of " + std::to_string(written) +
                " bytes reached the disk");
  }
  if (size == 0) return fail("cannot write '" + targetPath + "': nothing reached the disk");
  const int closing = fd;
  fd = -1;
  if (close(closing) != 0) return fail("cannot write '" + targetPath + "': " + std::strerror(errno));
  // What took the target's name meanwhile is not replaced unless it is a plain file.
  struct stat now;
  if (lstat(targetPath.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
    return fail("'" + targetPath + "' is not a regular file (" + kindOf(now.st_mode) + ")");
  }
  if (std::rename(tempPath.c_str(), targetPath.c_str()) != 0) {
    return fail("cannot put '" + targetPath + "' in place: " + std::strerror(errno));
  }
  tempPath.clear();
  // The new name itself reaches the disk with the folder.
  const int dir = ::open(folderOf(targetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

void ofAtomicFile::discard() {
  if (fd >= 0) close(fd);
  fd = -1;
  if (!tempPath.empty()) unlink(tempPath.c_str());
  tempPath.clear();
}
