// Output files that are written whole or not at all. The bytes go to a temporary file in the
// target's folder, which takes the target's name only once every byte reached the disk; a write
// that fails, or is abandoned, removes the temporary file and leaves whatever was at the target.
// Only regular files (new or existing) are targets: a folder, FIFO, device or socket never is.
// Any thread; one object is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Whether path can take an output file: its folder exists and is writable, and path is nothing or
// a regular file this user may write (a symbolic link counts as what it leads to). False with the
// one-line reason.
bool ofCheckOutputFile(const std::string& path, std::string* why);

class ofAtomicFile {
 public:
  ofAtomicFile() = default;
  ~ofAtomicFile();  // discards the temporary file unless committed
  ofAtomicFile(const ofAtomicFile&) = delete;
  ofAtomicFile& operator=(const ofAtomicFile&) = delete;

  // Checks path as ofCheckOutputFile does and creates the temporary file beside it (its name ends
  // in suffix, e.g. ".oni" for a reader that goes by the extension). False with the reason.
  bool open(const std::string& path, std::string* why, const std::string& suffix = std::string());
  // Appends bytes to the temporary file. False with the reason (the disk is full, ...).
  bool write(const void* data, std::size_t size, std::string* why);
  // Flushes the temporary file to the disk, checks that it holds every byte given to write (or,
  // when another writer filled it by its name, that it is not empty), closes it and renames it
  // over the target. False with the reason; the temporary file is then gone and the target as it was.
  bool commit(std::string* why);
  // Removes the temporary file; the target stays as it was.
  void discard();

  bool isOpen() const { return fd >= 0; }
  // The file the write lands on (the target of a symbolic link given as the path).
  const std::string& target() const { return targetPath; }
  // The temporary file, for a writer that opens it by name (its contents are replaced).
  const std::string& temporary() const { return tempPath; }
  // Bytes given to write so far.
  uint64_t bytesWritten() const { return written; }

 private:
  std::string targetPath;
  std::string tempPath;
  int fd = -1;
  uint64_t written = 0;
};
