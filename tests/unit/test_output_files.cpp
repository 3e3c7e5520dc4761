// Output files written whole or not at all: the temporary-file-and-rename writer, the PLY writer
// and the image writer. A write that fails (here: a file-size limit, which fails a write as a full
// disk does) leaves what was at the path byte for byte and no temporary file behind; a target that
// is not a regular file is refused before anything is opened, so a FIFO without a reader cannot
// block and a device node is neither written nor removed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "ofAtomicFile.h"
#include "ofPlyExport.h"
#include "ofWindowSnapshot.h"

namespace {

namespace fs = std::filesystem;

using dvtest::readFile;
using dvtest::writeFile;
using Folder = dvtest::TestFolder;

// While it lives, a write that would make a file larger than `bytes` fails with EFBIG, as one on
// a full disk fails with ENOSPC (the signal the kernel sends for it is ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
  }

 private:
  rlimit saved{};
  void (*previous)(int) = nullptr;
};

const std::string kOld = "the user's own file, which must survive\n";

TEST(AtomicFile, CommitPutsEveryByteInPlace) {
  Folder f;
  struct Case {
    const char* name;
    bool existing;
  };
  for (const Case& c : {Case{"a new file", false}, Case{"an existing file is replaced", true}}) {
    SCOPED_TRACE(c.name);
    const std::string path = f / "out.bin";
    fs::remove(path);
    if (c.existing) {
      writeFile(path, kOld);
      chmod(path.c_str(), 0640);
    }
    ofAtomicFile file;
    std::string why;
    ASSERT_TRUE(file.open(path, &why)) << why;
    EXPECT_EQ(fs::path(file.temporary()).parent_path(), f.dir);
    ASSERT_TRUE(file.write("abc", 3, &why)) << why;
    ASSERT_TRUE(file.write("def", 3, &why)) << why;
    // Until the commit the target is as it was.
    EXPECT_EQ(fs::exists(path) ? readFile(path) : "", c.existing ? kOld : "");
    ASSERT_TRUE(file.commit(&why)) << why;
    EXPECT_EQ(readFile(path), "abcdef");
    EXPECT_EQ(f.names(), std::vector<std::string>{"out.bin"});
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    if (c.existing) {
      EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file's mode is kept";
    } else {
      EXPECT_NE(st.st_mode & 0044, 0u) << "a new file is not left with a temporary file's private mode";
    }
  }
}

TEST(AtomicFile, FailedOrAbandonedWritesLeaveTheTargetAsItWas) {
  Folder f;
  const std::string path = f / "kept.bin";
  const std::vector<char> big(64 * 1024, 'x');
  struct Case {
    const char* name;
    int how;  // 0: a write fails, 1: discarded, 2: destroyed uncommitted, 3: nothing written
  };
  // clang-format off
  const Case cases[] = {
      {"a write that fails", 0},
      {"discarded", 1},
      {"destroyed without a commit", 2},
      {"committed empty", 3},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, kOld);
    {
      ofAtomicFile file;
      std::string why;
      ASSERT_TRUE(file.open(path, &why)) << why;
      if (c.how == 0) {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(file.write(big.data(), big.size(), &why));
        EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
        file.discard();
      } else if (c.how == 1) {
        ASSERT_TRUE(file.write(big.data(), big.size(), &why));
        file.discard();
      } else if (c.how == 2) {
        ASSERT_TRUE(file.write(big.data(), big.size(), &why));
      } else {
        EXPECT_FALSE(file.commit(&why));
        EXPECT_NE(why.find("nothing reached the disk"), std::string::npos) << why;
      }
    }
    EXPECT_EQ(readFile(path), kOld);
    EXPECT_EQ(f.names(), std::vector<std::string>{"kept.bin"});
  }
}

TEST(AtomicFile, OnlyRegularFilesAreTargets) {
  Folder f;
  ASSERT_EQ(mkfifo((f / "fifo").c_str(), 0600), 0);
  fs::create_directory(f / "folder");
  fs::create_symlink(f / "nowhere", f / "dangling");
  writeFile(f / "real", kOld);
  fs::create_symlink(f / "real", f / "link");
  struct Case {
    const char* name;
    std::string path;
    const char* reason;  // empty: accepted
  };
  const Case cases[] = {
      {"a FIFO (no reader: opening it would block)", f / "fifo", "is not a regular file (a FIFO)"},
      {"a device", "/dev/null", "is not a regular file (a device)"},
      {"a folder", f / "folder", "is a folder"},
      {"a missing folder", f / "none/out.bin", "does not exist"},
      {"a file as the folder", f / "real/out.bin", "does not exist"},
      {"a link that leads nowhere", f / "dangling", "leads nowhere"},
      {"no name", "", "no file name"},
      {"a link to a regular file", f / "link", ""},
      {"a new file", f / "new.bin", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const bool wanted = std::strlen(c.reason) == 0;
    EXPECT_EQ(ofCheckOutputFile(c.path, &why), wanted) << why;
    ofAtomicFile file;
    EXPECT_EQ(file.open(c.path, &why), wanted) << why;
    if (!wanted) {
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
      EXPECT_EQ(why.find('\n'), std::string::npos);
    }
  }
  // The FIFO and the device are still what they were.
  struct stat st;
  ASSERT_EQ(lstat((f / "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(lstat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // A write through a link lands on the file it leads to; the link stays a link.
  ofAtomicFile file;
  std::string why;
  ASSERT_TRUE(file.open(f / "link", &why)) << why;
  ASSERT_TRUE(file.write("new", 3, &why) && file.commit(&why)) << why;
  EXPECT_TRUE(fs::is_symlink(f / "link"));
  EXPECT_EQ(readFile(f / "real"), "new");
}

// Sets or clears the immutable flag (root only; false where the file system has none).
bool setImmutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return ok;
}

TEST(AtomicFile, AFileMadeReadOnlyIsNotReplaced) {
  Folder f;
  const std::string path = f / "locked.bin";
  writeFile(path, kOld);
  // Permissions stop other users; root is stopped by the immutable flag only.
  bool locked = false;
  if (getuid() == 0) {
    locked = setImmutable(path, true);
  } else {
    locked = chmod(path.c_str(), 0444) == 0;
  }
  if (!locked) GTEST_SKIP() << "this file system cannot make a file read-only for this user";
  std::string why;
  ofAtomicFile file;
  const bool opened = file.open(path, &why);
  if (getuid() == 0) setImmutable(path, false);
  EXPECT_FALSE(opened);
  EXPECT_NE(why.find("is not writable"), std::string::npos) << why;
  EXPECT_EQ(readFile(path), kOld);
  EXPECT_EQ(f.names(), std::vector<std::string>{"locked.bin"});
}

ofCloudPoints twoPoints() {
  ofCloudPoints p;
  p.world = {ofVector3(1.5f, -2.0f, 1000.0f), ofVector3(0.0f, 0.25f, 3000.0f)};
  p.rgb = {255, 0, 0, 1, 2, 3};
  return p;
}

TEST(PlyWriter, WritesTheHeaderAndLittleEndianPoints) {
  Folder f;
  const std::string path = f / "two.ply";
  std::string why;
  ASSERT_TRUE(ofWritePly(path, twoPoints(), &why)) << why;
  const std::string bytes = readFile(path);
  const std::string header =
      "ply\nformat binary_little_endian 1.0\ncomment depthviewer point cloud, millimetres\n"
      "element vertex 2\nproperty float x\nproperty float y\nproperty float z\n"
      "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";
  ASSERT_EQ(bytes.size(), header.size() + 2 * 15);
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  // 1.5f is 0x3FC00000, -2.0f 0xC0000000, 1000.0f 0x447A0000: least significant byte first.
  const unsigned char first[15] = {0, 0, 0xC0, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0x7A, 0x44, 255, 0, 0};
  EXPECT_EQ(std::memcmp(bytes.data() + header.size(), first, 15), 0);
  EXPECT_EQ(bytes.substr(header.size() + 27, 3), std::string("\x01\x02\x03", 3));
  EXPECT_EQ(ofPlyBytes(twoPoints()), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// The file the writer puts on the disk, a slice of points at a time, is byte for byte the whole
// buffer ofPlyBytes makes: for clouds around the writer's slices of 16384 points, with awkward
// floats at the edges of the slices and clouds without colours.
TEST(PlyWriter, TheFileIsTheWholeBufferByteForByte) {
  const float awkward[] = {0.0f,
                           -0.0f,
                           std::numeric_limits<float>::denorm_min(),
                           -std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(),
                           65535.0f,
                           -1234.5678f};
  const std::size_t n = std::size(awkward);
  struct Case {
    std::size_t points;
    bool coloured;
  };
  const Case cases[] = {{0, true},     {1, true},     {16383, true}, {16384, true},
                        {16385, true}, {50001, true}, {16385, false}};
  Folder f;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + (c.coloured ? " coloured points" : " points without colours"));
    ofCloudPoints cloud;
    cloud.world.resize(c.points);
    for (std::size_t i = 0; i < c.points; ++i) {
      // Awkward values around each slice's first and last point, plain ones between.
      const std::size_t k = i % 16384;
      if (k < n || k >= 16384 - n) {
        cloud.world[i] = ofVector3(awkward[k % n], awkward[(k + 1) % n], awkward[(k + 2) % n]);
      } else {
        cloud.world[i] = ofVector3(float(i) * 0.25f, -float(k), 500.0f + float(i % 977));
      }
    }
    if (c.coloured) {
      cloud.rgb.resize(3 * c.points);
      for (std::size_t i = 0; i < cloud.rgb.size(); ++i) cloud.rgb[i] = static_cast<uint8_t>(i * 31 + i / 7);
    }
    const std::string path = f / "cloud.ply";
    std::string why;
    ASSERT_TRUE(ofWritePly(path, cloud, &why)) << why;
    const std::vector<uint8_t> whole = ofPlyBytes(cloud);
    const std::string file = readFile(path);
    ASSERT_EQ(file.size(), whole.size());
    EXPECT_EQ(std::memcmp(file.data(), whole.data(), whole.size()), 0);
  }
  EXPECT_EQ(f.names(), std::vector<std::string>{"cloud.ply"});
}

// Each coordinate is its float's four bytes, least significant first, whatever the value.
TEST(PlyWriter, CoordinatesAreTheirFloatsBits) {
  const struct {
    float value;
    uint32_t bits;
  } table[] = {
      {0.0f, 0x00000000u},
      {-0.0f, 0x80000000u},
      {1.0f, 0x3F800000u},
      {-2.5f, 0xC0200000u},
      {65535.0f, 0x477FFF00u},
      {std::numeric_limits<float>::denorm_min(), 0x00000001u},
      {std::numeric_limits<float>::max(), 0x7F7FFFFFu},
      {std::numeric_limits<float>::infinity(), 0x7F800000u},
      {-std::numeric_limits<float>::infinity(), 0xFF800000u},
      {std::numeric_limits<float>::quiet_NaN(), 0x7FC00000u},
  };
  ofCloudPoints cloud;
  for (const auto& row : table) cloud.world.push_back(ofVector3(row.value, -1.0f, row.value));
  cloud.rgb.assign(3 * cloud.world.size(), 7);
  const std::vector<uint8_t> bytes = ofPlyBytes(cloud);
  const std::size_t body = bytes.size() - cloud.world.size() * 15;
  for (std::size_t i = 0; i < std::size(table); ++i) {
    SCOPED_TRACE(table[i].value);
    const uint8_t* point = bytes.data() + body + 15 * i;
    for (int b = 0; b < 4; ++b) {
      EXPECT_EQ(point[b], (table[i].bits >> (8 * b)) & 0xFF) << "x, byte " << b;
      EXPECT_EQ(point[8 + b], (table[i].bits >> (8 * b)) & 0xFF) << "z, byte " << b;
    }
  }
}

TEST(PlyWriter, AFailedWriteLeavesWhatWasThere) {
  Folder f;
  ASSERT_EQ(mkfifo((f / "fifo.ply").c_str(), 0600), 0);
  ofCloudPoints many;  // 750 KB, written in slices of 240 KB
  many.world.assign(50000, ofVector3(1, 2, 3));
  many.rgb.assign(150000, 7);
  struct Case {
    const char* name;
    std::string path;
    bool existing;     // a file of the user's is at the path
    rlim_t limit;      // the bytes the disk takes (a few kilobytes, or all but the last slices)
    const char* line;  // part of the reason
  };
  const Case cases[] = {
      {"an existing file on a full disk", f / "old.ply", true, 8192, "cannot write"},
      {"a new file on a full disk", f / "new.ply", false, 8192, "cannot write"},
      {"an existing file on a disk that fills midway", f / "old.ply", true, 600000, "cannot write"},
      {"a new file on a disk that fills midway", f / "new.ply", false, 600000, "cannot write"},
      {"a FIFO without a reader", f / "fifo.ply", false, RLIM_INFINITY, "is not a regular file"},
      {"a missing folder", f / "none/x.ply", false, RLIM_INFINITY, "does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.existing) writeFile(c.path, kOld);
    std::string why;
    bool ok;
    {
      FileSizeLimit limit(c.limit);
      ok = ofWritePly(c.path, many, &why);
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(why.find(c.line), std::string::npos) << why;
    if (c.existing) {
      EXPECT_EQ(readFile(c.path), kOld);
    } else if (c.path == f / "fifo.ply") {
      struct stat st;
      ASSERT_EQ(lstat(c.path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced or removed";
    } else {
      EXPECT_FALSE(fs::exists(c.path));
    }
  }
  // Nothing but the user's files: no temporary file left behind.
  EXPECT_EQ(f.names(), (std::vector<std::string>{"fifo.ply", "old.ply"}));
}

TEST(ImageWriter, TheExtensionNamesTheType) {
  Folder f;
  const int w = 8, h = 4;
  std::vector<unsigned char> pixels(w * h * 3, 200);
  struct Case {
    const char* name;
    std::string magic;
  };
  const Case cases[] = {
      {"s.png", "\x89PNG"}, {"s.jpg", "\xFF\xD8\xFF"}, {"s.JPEG", "\xFF\xD8\xFF"},
      {"s.bmp", "BM"},      {"s.tif", "II*"},          {"s.tiff", "II*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(ofImageTypeOf(c.name, &why).empty()) << why;
    ASSERT_TRUE(ofWriteImageFile(f / c.name, pixels.data(), w, h, &why)) << why;
    EXPECT_EQ(readFile(f / c.name).substr(0, c.magic.size()), c.magic);
  }
  for (const char* name : {"s.gif", "s.oni", "s"}) {
    SCOPED_TRACE(name);
    std::string why;
    EXPECT_TRUE(ofImageTypeOf(name, &why).empty());
    EXPECT_NE(why.find(".png, .jpg, .bmp or .tif"), std::string::npos) << why;
    EXPECT_FALSE(ofWriteImageFile(f / name, pixels.data(), w, h, &why));
    EXPECT_FALSE(fs::exists(f / name));
  }
}

TEST(ImageWriter, AFullDiskIsAFailureAndLeavesWhatWasThere) {
  Folder f;
  // Noise: the PNG cannot come out smaller than the limit.
  const int w = 256, h = 256;
  std::vector<unsigned char> pixels(w * h * 3);
  uint32_t state = 1;
  for (unsigned char& p : pixels) p = static_cast<unsigned char>((state = state * 1664525u + 1013904223u) >> 24);
  for (const char* name : {"old.png", "new.png"}) {
    SCOPED_TRACE(name);
    const bool existing = std::string(name) == "old.png";
    if (existing) writeFile(f / name, kOld);
    std::string why;
    bool ok;
    {
      FileSizeLimit limit(16384);
      ok = ofWriteImageFile(f / name, pixels.data(), w, h, &why);
    }
    EXPECT_FALSE(ok) << "the image library's own save reports success here";
    EXPECT_EQ(why, "the PNG could not be written");
    if (existing) {
      EXPECT_EQ(readFile(f / name), kOld);
    } else {
      EXPECT_FALSE(fs::exists(f / name));
    }
  }
  EXPECT_EQ(f.names(), std::vector<std::string>{"old.png"});
}

}  // namespace
