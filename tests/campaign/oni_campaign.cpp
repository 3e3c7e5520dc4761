// oni-campaign: makes thousands of corrupted copies of recordings the maker writes and plays each one
// the way the viewer does (set-up, a few frames, destruction) in a child process with a deadline.
// Every copy must be refused or played: a child that dies is a crash, one that outlives its
// deadline a hang. Prints, per way of corrupting, how many copies were made, refused, played,
// crashed and hung, and exits 1 if any crashed or hung (the copies that did are kept).
//
//   oni-campaign [--per-strategy N] [--seed S] [--jobs J] [--deadline SECONDS] [--keep DIR]
//                [--oni2-maker PROGRAM --openni2-dir DIR [--oni2-per-strategy N]]
//                [--long-per-strategy N]
//
// Without --per-strategy every copy a strategy lists is played (some ten thousand); with it, a
// random draw of N from each. With --oni2-maker, OpenNI 2 recordings too, written by OpenNI 2's
// own recorder from the software OpenNI 2 device (the maker runs with LD_LIBRARY_PATH=DIR), are
// corrupted the same ways (a draw of --oni2-per-strategy, default --per-strategy, from each) and
// vetted as the viewer vets a file (the guard, then the probe playing it through OpenNI 2's
// player), then played by the sensor through OpenNI 2's player; their figures come in a table of
// their own, with the copies the probe refused (OpenNI 2 failed, crashed or stalled on them in the
// probe's process) counted apart.
// Long recordings too (minutes of frames, over the size a recording is checked whole before it
// opens), damaged only past their first minute and past that size, where the records are checked
// ahead of the playback: each copy is opened, then sought to near its end, past the damage. It must come there,
// or say that the recording is damaged, or be refused at once (what OpenNI reads at open, the seek
// tables at the end of the file, may be damaged); a draw of --long-per-strategy (default 8) from
// each way of damaging them, with figures in a table of their own.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ofLog.h"
#include "ofxOpenNI.h"
#include "ofxOpenNIRecording.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Exit statuses of a child that ran to its end; anything else (a signal, a sanitizer's report) is a crash.
constexpr int kRefused = 10;
constexpr int kPlayed = 11;
constexpr int kPlayedNoFrame = 12;
constexpr int kCannotWrite = 13;
constexpr int kRefusedByProbe = 14;
constexpr int kProbeMissing = 15;
constexpr int kDamageTold = 16;
// A child gets this long by default: the sensor's own probe gives up after 10 s, playing takes a
// moment.
constexpr long kDeadlineSeconds = 40;

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

uint32_t u32At(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(b[at + 3]) << 24;
}
void putU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// One record of a recording, as the file lays it out.
struct Record {
  size_t offset, size;  // header + fields + payload
  uint32_t type, node, fieldsSize, payloadSize;
};

std::vector<Record> recordsOf(const Bytes& b) {
  std::vector<Record> records;
  size_t at = 24;
  while (at + 28 <= b.size()) {
    Record r{at, 0, u32At(b, at + 4), u32At(b, at + 8), u32At(b, at + 12), u32At(b, at + 16)};
    r.size = static_cast<size_t>(r.fieldsSize) + r.payloadSize;
    if (r.size < 28 || at + r.size > b.size()) break;
    records.push_back(r);
    at += r.size;
  }
  return records;
}

// The recordings corrupted.
struct Base {
  std::string name;
  Bytes bytes;
  std::vector<Record> records;
  bool openni2 = false;  // written by OpenNI 2's recorder
  bool fields = false;   // the one of its runtime whose header and record fields are set to edge values
  size_t span = 0;       // where its records end (OpenNI 2's recorder leaves zero bytes after them)
  // Long recordings: damaged only from this offset on (the first frame past a minute), and sought to
  // this frame (near the end, past the damage).
  bool isLong = false;
  size_t pastMinute = 0;
  uint32_t seekTo = 0;
};

// A corrupted copy: how it is made from its recording (made only when it is played).
struct Copy {
  std::string what;
  const Base* base;
  std::function<void(Bytes&)> change;
};

// The ways of corrupting a recording; each lists every copy it can make, the campaign draws from them.

using Strategy = std::function<void(const Base&, std::mt19937&, std::vector<Copy>&)>;

std::vector<uint32_t> edgeValues(uint32_t original) {
  return {0u, 1u, 0x80000000u, 0xFFFFFFFFu, original + 1, original - 1};
}

// The records whose fields are worth every edge value: all but the frames after each node's first
// (those repeat the first one's layout) and the seek tables' payloads.
std::vector<Record> describingRecords(const Base& base) {
  std::vector<Record> kept;
  std::vector<uint32_t> framesSeen;
  for (const Record& r : base.records) {
    if (r.type == 10) {
      if (std::find(framesSeen.begin(), framesSeen.end(), r.node) != framesSeen.end()) continue;
      framesSeen.push_back(r.node);
    }
    kept.push_back(r);
  }
  return kept;
}

std::string at(const Base& base, const Record& r) {
  return base.name + " record @" + std::to_string(r.offset) + " (type " + std::to_string(r.type) + ", node " +
         std::to_string(r.node) + ")";
}

// Cut at every record boundary, a few bytes into each record, and inside the file header.
void truncations(const Base& base, std::mt19937& random, std::vector<Copy>& out) {
  std::vector<size_t> cuts = {0, 12, 24};
  for (const Record& r : base.records) {
    cuts.insert(cuts.end(), {r.offset, r.offset + 1 + random() % 27, r.offset + r.fieldsSize - 1});
  }
  // OpenNI 2's recorder leaves zero bytes after the records: cut right after them and inside them.
  if (base.span < base.bytes.size())
    cuts.insert(cuts.end(), {base.span, base.span + (base.bytes.size() - base.span) / 2});
  for (size_t cut : cuts) {
    if (cut >= base.bytes.size()) continue;
    out.push_back({base.name + " cut at " + std::to_string(cut), &base, [cut](Bytes& b) { b.resize(cut); }});
  }
}

// A copy with the 32-bit field at `offset` set to each edge value.
void edgesAt(const Base& base, size_t offset, const std::string& what, std::vector<Copy>& out) {
  for (uint32_t v : edgeValues(u32At(base.bytes, offset))) {
    out.push_back({what + " = " + std::to_string(v), &base, [offset, v](Bytes& b) { putU32(b, offset, v); }});
  }
}

// Each field of the file header and of every record header at edge values.
void headerFields(const Base& base, std::mt19937&, std::vector<Copy>& out) {
  if (!base.fields) return;                  // the others' records are laid out the same way
  for (size_t field : {4u, 8u, 16u, 20u}) {  // version, build, largest timestamp, largest node id
    edgesAt(base, field, base.name + " file header +" + std::to_string(field), out);
  }
  for (const Record& r : describingRecords(base)) {
    for (size_t field : {4u, 8u, 12u, 16u, 20u, 24u}) {  // type, node, fields size, payload size, undo
      edgesAt(base, r.offset + field, at(base, r) + " header +" + std::to_string(field), out);
    }
  }
}

// Every 32-bit field of every record's fields (names, types, codecs, sizes, values, timestamps) at
// edge values.
void recordFields(const Base& base, std::mt19937&, std::vector<Copy>& out) {
  if (!base.fields) return;  // the others' records are laid out the same way
  for (const Record& r : describingRecords(base)) {
    for (size_t field = 28; field + 4 <= r.fieldsSize; field += 4) {
      edgesAt(base, r.offset + field, at(base, r) + " field +" + std::to_string(field), out);
    }
  }
}

// Records duplicated, deleted, moved elsewhere, or swapped with the next.
void recordOrder(const Base& base, std::mt19937& random, std::vector<Copy>& out) {
  const auto& rs = base.records;
  for (size_t i = 0; i < rs.size(); ++i) {
    const Record r = rs[i];
    out.push_back({at(base, r) + " duplicated", &base, [r](Bytes& b) {
                     const Bytes me(b.begin() + static_cast<long>(r.offset),
                                    b.begin() + static_cast<long>(r.offset + r.size));
                     b.insert(b.begin() + static_cast<long>(r.offset + r.size), me.begin(), me.end());
                   }});
    out.push_back({at(base, r) + " deleted", &base, [r](Bytes& b) {
                     b.erase(b.begin() + static_cast<long>(r.offset), b.begin() + static_cast<long>(r.offset + r.size));
                   }});
    if (rs.size() > 1) {
      size_t to = random() % rs.size();
      if (to == i) to = (to + 1) % rs.size();
      const size_t dest = rs[to].offset > r.offset ? rs[to].offset - r.size : rs[to].offset;
      out.push_back(
          {at(base, r) + " moved before record @" + std::to_string(rs[to].offset), &base, [r, dest](Bytes& b) {
             const Bytes me(b.begin() + static_cast<long>(r.offset), b.begin() + static_cast<long>(r.offset + r.size));
             b.erase(b.begin() + static_cast<long>(r.offset), b.begin() + static_cast<long>(r.offset + r.size));
             b.insert(b.begin() + static_cast<long>(dest), me.begin(), me.end());
           }});
    }
    if (i + 1 < rs.size()) {
      const Record next = rs[i + 1];
      out.push_back({at(base, r) + " swapped with the next", &base, [r, next](Bytes& b) {
                       const Bytes me(b.begin() + static_cast<long>(r.offset),
                                      b.begin() + static_cast<long>(r.offset + r.size));
                       const Bytes after(b.begin() + static_cast<long>(next.offset),
                                         b.begin() + static_cast<long>(next.offset + next.size));
                       std::copy(after.begin(), after.end(), b.begin() + static_cast<long>(r.offset));
                       std::copy(me.begin(), me.end(), b.begin() + static_cast<long>(r.offset + after.size()));
                     }});
    }
  }
}

// A copy with bytes set at the given offsets.
Copy withBytes(const std::string& what, const Base& base, std::vector<std::pair<size_t, uint8_t>> changes) {
  std::string where = what;
  for (const auto& c : changes) where += " " + std::to_string(c.first);
  return {where, &base, [changes](Bytes& b) {
            for (const auto& c : changes) b[c.first] = c.second;
          }};
}

// One to eight random bytes anywhere.
void randomFlips(const Base& base, std::mt19937& random, std::vector<Copy>& out) {
  for (int n = 0; n < 400; ++n) {
    std::vector<std::pair<size_t, uint8_t>> changes(1 + random() % 8);
    for (auto& c : changes) c = {random() % base.span, static_cast<uint8_t>(random())};
    out.push_back(withBytes(base.name + " random bytes at", base, changes));
  }
}

// Random bytes inside the frames' payloads (JPEG headers and scan data, 16z streams), the part the
// framing does not describe.
void framePayloads(const Base& base, std::mt19937& random, std::vector<Copy>& out) {
  std::vector<Record> frames;
  for (const Record& r : base.records) {
    if (r.type == 10 && r.payloadSize > 0) frames.push_back(r);
  }
  if (frames.empty()) return;
  for (int n = 0; n < 400; ++n) {
    const Record& r = frames[random() % frames.size()];
    const size_t start = r.offset + r.fieldsSize;
    std::vector<std::pair<size_t, uint8_t>> changes(1 + random() % 6);
    for (auto& c : changes) {
      // Half of the changes land in the first 700 bytes: the JPEG header segments.
      const size_t span = (random() % 2) ? std::min<size_t>(r.payloadSize, 700) : r.payloadSize;
      c = {start + random() % span, static_cast<uint8_t>(random())};
    }
    out.push_back(withBytes(at(base, r) + " payload bytes at", base, changes));
  }
}

// Long recordings: the records past their first minute.
std::vector<Record> recordsPastAMinute(const Base& base) {
  std::vector<Record> past;
  for (const Record& r : base.records) {
    if (r.offset >= base.pastMinute) past.push_back(r);
  }
  return past;
}

// Cut at record boundaries past the first minute and a few bytes into records there.
void longTruncations(const Base& base, std::mt19937& random, std::vector<Copy>& out) {
  if (!base.isLong) return;
  const std::vector<Record> past = recordsPastAMinute(base);
  for (int n = 0; n < 40 && !past.empty(); ++n) {
    const Record& r = past[random() % past.size()];
    const size_t cut = r.offset + (n % 2 ? 0 : 1 + random() % (r.size - 1));
    out.push_back({base.name + " cut at " + std::to_string(cut), &base, [cut](Bytes& b) { b.resize(cut); }});
  }
}

// Record header fields (type, node, sizes, undo position) of records past the first minute at edge
// values.
void longHeaderFields(const Base& base, std::mt19937& random, std::vector<Copy>& out) {
  if (!base.isLong) return;
  const std::vector<Record> past = recordsPastAMinute(base);
  for (int n = 0; n < 20 && !past.empty(); ++n) {
    const Record& r = past[random() % past.size()];
    const size_t field = 4 + 4 * (random() % 6);
    edgesAt(base, r.offset + field, at(base, r) + " header +" + std::to_string(field), out);
  }
}

// Random bytes inside the frames' payloads past the first minute (JPEG pictures, 16z streams).
void longFramePayloads(const Base& base, std::mt19937& random, std::vector<Copy>& out) {
  if (!base.isLong) return;
  std::vector<Record> frames;
  for (const Record& r : recordsPastAMinute(base)) {
    if (r.type == 10 && r.payloadSize > 0) frames.push_back(r);
  }
  for (int n = 0; n < 100 && !frames.empty(); ++n) {
    const Record& r = frames[random() % frames.size()];
    const size_t start = r.offset + r.fieldsSize;
    std::vector<std::pair<size_t, uint8_t>> changes(1 + random() % 6);
    for (auto& c : changes) c = {start + random() % r.payloadSize, static_cast<uint8_t>(random())};
    out.push_back(withBytes(at(base, r) + " payload bytes at", base, changes));
  }
}

// One to eight random bytes anywhere past the first minute (the seek tables at the end included).
void longRandomBytes(const Base& base, std::mt19937& random, std::vector<Copy>& out) {
  if (!base.isLong) return;
  for (int n = 0; n < 100; ++n) {
    std::vector<std::pair<size_t, uint8_t>> changes(1 + random() % 8);
    for (auto& c : changes) {
      c = {base.pastMinute + random() % (base.bytes.size() - base.pastMinute), static_cast<uint8_t>(random())};
    }
    out.push_back(withBytes(base.name + " random bytes at", base, changes));
  }
}

// Seek-table entries of frames past the first minute (where each frame's record is) at edge values:
// OpenNI reads the tables when it opens the file and goes by them when it seeks.
void longSeekEntries(const Base& base, std::mt19937& random, std::vector<Copy>& out) {
  if (!base.isLong) return;
  for (const Record& table : base.records) {
    if (table.type != 14) continue;
    const size_t entries = table.payloadSize / 20;
    for (int n = 0; n < 10 && entries > 2; ++n) {
      const size_t entry = entries / 2 + random() % (entries / 2);
      const size_t position = table.offset + table.fieldsSize + entry * 20 + 12;
      edgesAt(base, position, at(base, table) + " entry " + std::to_string(entry) + " position", out);
    }
  }
}

// A long copy played as the viewer plays it, sought to near its end. Never returns.
[[noreturn]] void seekLikeTheViewer(const std::string& path, bool threaded, uint32_t target) {
  std::fflush(nullptr);
  if (std::FILE* quiet = std::freopen("/dev/null", "w", stdout)) (void)quiet;
  ofSetLogThreshold(LOG_SILENT);
  ofxOpenNI sensor;
  sensor.setLogLevel(LOG_SILENT);
  if (!sensor.setup(path, "", threaded)) _exit(kRefused);
  sensor.setPlaybackSpeed(0);
  sensor.setPlaybackPaused(true);
  sensor.seekPlaybackToFrame(target);
  // Until it comes there or says why not (the parent's deadline ends a copy that does neither).
  for (;;) {
    sensor.update();
    if (sensor.getPlaybackFrame() == target) _exit(kPlayed);
    if (!sensor.getPlaybackDamage().empty()) _exit(kDamageTold);
    if (threaded) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The child: what the viewer does with a recording. Never returns. An OpenNI 2 recording is vetted
// as the viewer's file check vets it (the guard, then the probe playing it through OpenNI 2's
// player), then played by the sensor through OpenNI 2's player as an OpenNI 1 recording is, and
// sent back to its first frame once (which opens the file again) and played on.
[[noreturn]] void playLikeTheViewer(const std::string& path, bool threaded, bool openni2) {
  std::fflush(nullptr);
  // The sensor's progress lines are not wanted here; a sanitizer's report (stderr) is.
  if (std::FILE* quiet = std::freopen("/dev/null", "w", stdout)) (void)quiet;
  ofSetLogThreshold(LOG_SILENT);
  int result = kRefused;
  if (openni2) {
    std::string why;
    const ofRecordingVerdict verdict = ofVetRecording(path, &why);
    if (verdict == ofRecordingVerdict::Untried) _exit(kProbeMissing);
    if (verdict == ofRecordingVerdict::Unsafe) _exit(kRefusedByProbe);
    if (verdict == ofRecordingVerdict::Malformed) _exit(kRefused);
  }
  {
    ofxOpenNI sensor;
    sensor.setLogLevel(LOG_SILENT);
    if (sensor.setup(path, "", threaded)) {
      sensor.setUseDepthRawPixels(true);
      auto play = [&](int updates) {
        for (int i = 0; i < updates; ++i) {
          sensor.update();
          if (threaded) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      };
      play(6);
      if (openni2) {
        sensor.seekPlaybackToFrame(1);
        play(3);
      }
      result = sensor.getFrameCount() > 0 ? kPlayed : kPlayedNoFrame;
    }
  }
  _exit(result);
}

struct Tally {
  int made = 0, refused = 0, refusedByProbe = 0, played = 0, playedNoFrame = 0, crashed = 0, hung = 0;
  int damageTold = 0;
};

struct Running {
  pid_t pid;
  int kind;  // 0 OpenNI 1, 1 OpenNI 2, 2 long recordings
  std::string strategy, what, path;
  std::chrono::steady_clock::time_point deadline;
};

int usage(const char* why) {
  if (why) std::fprintf(stderr, "oni-campaign: %s\n", why);
  std::fprintf(why ? stderr : stdout,
               "usage: oni-campaign [--per-strategy N] [--seed S] [--jobs J] [--deadline SECONDS] [--keep DIR]\n"
               "                    [--oni2-maker PROGRAM --openni2-dir DIR [--oni2-per-strategy N]]\n"
               "                    [--long-per-strategy N]\n");
  return why ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  long perStrategy = 0, seed = 20261215, jobs = 2, deadline = kDeadlineSeconds, oni2PerStrategy = 0,
       longPerStrategy = 8;
  std::string keep, oni2Maker, openni2Dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") return usage(nullptr);
    if ((a == "--per-strategy" || a == "--seed" || a == "--jobs" || a == "--deadline" || a == "--oni2-per-strategy" ||
         a == "--long-per-strategy") &&
        i + 1 < argc) {
      char* end = nullptr;
      const long v = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || v < 1) return usage("expected a positive whole number");
      (a == "--per-strategy"        ? perStrategy
       : a == "--seed"              ? seed
       : a == "--jobs"              ? jobs
       : a == "--deadline"          ? deadline
       : a == "--long-per-strategy" ? longPerStrategy
                                    : oni2PerStrategy) = v;
    } else if (a == "--keep" && i + 1 < argc) {
      keep = argv[++i];
    } else if (a == "--oni2-maker" && i + 1 < argc) {
      oni2Maker = argv[++i];
    } else if (a == "--openni2-dir" && i + 1 < argc) {
      openni2Dir = argv[++i];
    } else {
      return usage(("unexpected argument: " + a).c_str());
    }
  }
  if (oni2Maker.empty() != openni2Dir.empty()) return usage("--oni2-maker and --openni2-dir go together");
  if (oni2PerStrategy == 0) oni2PerStrategy = perStrategy;

  char dirPattern[] = "/tmp/dv-campaign-XXXXXX";
  if (!mkdtemp(dirPattern)) return usage("cannot make a temporary folder");
  const std::string dir = dirPattern;
  if (keep.empty()) keep = dir + "/kept";
  if (!ofUseOpenNIModules(dir, false)) return usage("cannot write the OpenNI module list");
  ofSetLogThreshold(LOG_WARNING);

  // The recordings corrupted: every stream compressed, and raw colour (its frames checked by size).
  struct BaseRecipe {
    const char* name;
    ofRecordingOptions options;
  };
  ofRecordingOptions compressed;
  compressed.frames = 3;
  compressed.image = true;
  compressed.infra = true;
  compressed.compressed = true;
  ofRecordingOptions raw;
  raw.frames = 2;
  raw.image = true;
  std::vector<Base> bases;
  for (const BaseRecipe& recipe : {BaseRecipe{"compressed", compressed}, BaseRecipe{"raw", raw}}) {
    const std::string path = dir + "/" + recipe.name + ".oni";
    std::string error;
    if (!ofMakeRecording(path, recipe.options, &error)) {
      std::fprintf(stderr, "oni-campaign: cannot make the %s recording: %s\n", recipe.name, error.c_str());
      return 1;
    }
    Base b{recipe.name, readFile(path), {}};
    b.records = recordsOf(b.bytes);
    b.fields = b.name == "compressed";
    b.span = b.bytes.size();
    bases.push_back(std::move(b));
  }
  // OpenNI 2's recorder writes depth with its lossless 16z codec; colour raw, or JPEG when lossy
  // compression is allowed; infrared raw.
  struct Oni2Recipe {
    const char* name;
    const char* arguments;
  };
  if (!oni2Maker.empty()) {
    for (const Oni2Recipe& recipe : {Oni2Recipe{"oni2 depth+colour jpeg", "--streams depth+color --lossy --frames 3"},
                                     Oni2Recipe{"oni2 depth+colour raw", "--streams depth+color --frames 2"},
                                     Oni2Recipe{"oni2 depth+ir", "--streams depth+ir --frames 2"},
                                     Oni2Recipe{"oni2 depth", "--streams depth --frames 3"}}) {
      std::string file = recipe.name;
      std::replace_if(
          file.begin(), file.end(), [](char c) { return c == ' ' || c == '+'; }, '-');
      const std::string path = dir + "/" + file + ".oni";
      const std::string command =
          "LD_LIBRARY_PATH='" + openni2Dir + "' '" + oni2Maker + "' " + recipe.arguments + " '" + path + "'";
      if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "oni-campaign: cannot make the %s recording (%s)\n", recipe.name, command.c_str());
        return 1;
      }
      Base b{recipe.name, readFile(path), {}};
      b.records = recordsOf(b.bytes);
      b.openni2 = true;
      b.fields = b.name == "oni2 depth+colour jpeg";
      b.span = b.records.empty() ? b.bytes.size() : b.records.back().offset + b.records.back().size;
      bases.push_back(std::move(b));
    }
  }

  // Long recordings, over the size checked whole before they open: compressed depth and colour for
  // two minutes, compressed depth alone for three.
  struct LongRecipe {
    const char* name;
    int frames;
    bool image;
  };
  for (const LongRecipe& recipe :
       {LongRecipe{"long depth+colour", 3600, true}, LongRecipe{"long depth", 5400, false}}) {
    const std::string path = dir + "/long.oni";
    ofRecordingOptions options;
    options.frames = recipe.frames;
    options.image = recipe.image;
    options.compressed = true;
    std::string error;
    if (!ofMakeRecording(path, options, &error)) {
      std::fprintf(stderr, "oni-campaign: cannot make the %s recording: %s\n", recipe.name, error.c_str());
      return 1;
    }
    Base b{recipe.name, readFile(path), {}};
    std::filesystem::remove(path);
    b.records = recordsOf(b.bytes);
    b.span = b.bytes.size();
    b.isLong = true;
    b.seekTo = static_cast<uint32_t>(recipe.frames - 5);
    if (b.bytes.size() <= ofRecordingWholeCheckBytes()) {
      std::fprintf(stderr, "oni-campaign: the %s recording is checked whole before it opens\n", recipe.name);
      return 1;
    }
    // Frames are 1/30 s apart from 0: the first past a minute is the 1801st of a stream. Damage
    // goes past that and past what is checked before the file opens (it is checked ahead then).
    std::map<uint32_t, int> framesOf;
    for (const Record& r : b.records) {
      const bool pastAMinute = r.type == 10 && ++framesOf[r.node] > 1800;
      if (pastAMinute && r.offset >= ofRecordingWholeCheckBytes() && b.pastMinute == 0) b.pastMinute = r.offset;
    }
    bases.push_back(std::move(b));
  }

  // The untouched recordings must play with frames, or every copy would be refused for another reason.
  for (const Base& base : bases) {
    const std::string path = dir + "/untouched.oni";
    if (!writeFile(path, base.bytes)) return usage("cannot write a copy");
    const pid_t pid = fork();
    if (pid == 0 && base.isLong) seekLikeTheViewer(path, true, base.seekTo);
    if (pid == 0) playLikeTheViewer(path, false, base.openni2);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != kPlayed) {
      std::fprintf(stderr, "oni-campaign: the untouched %s recording does not play (status %d)\n", base.name.c_str(),
                   status);
      return 1;
    }
  }

  // clang-format off
  const std::vector<std::pair<std::string, Strategy>> strategies = {
      {"truncated", truncations},
      {"header fields", headerFields},
      {"record fields", recordFields},
      {"record order", recordOrder},
      {"random bytes", randomFlips},
      {"frame payloads", framePayloads},
  };
  const std::vector<std::pair<std::string, Strategy>> longStrategies = {
      {"truncated", longTruncations},
      {"header fields", longHeaderFields},
      {"frame payloads", longFramePayloads},
      {"random bytes", longRandomBytes},
      {"seek entries", longSeekEntries},
  };
  // clang-format on

  std::mt19937 random(static_cast<uint32_t>(seed));
  // By kind (0 OpenNI 1, 1 OpenNI 2, 2 long recordings) and strategy.
  std::map<std::pair<int, std::string>, Tally> tallies;
  std::vector<Running> running;
  std::vector<std::string> freePaths;
  for (long j = 0; j < jobs; ++j) freePaths.push_back(dir + "/copy-" + std::to_string(j) + ".oni");
  std::filesystem::create_directories(keep);
  int kept = 0;
  long started = 0;

  // Waits for one child to end (or kills it at its deadline) and counts what it did.
  auto reapOne = [&]() {
    for (;;) {
      for (size_t i = 0; i < running.size(); ++i) {
        Running& r = running[i];
        int status = 0;
        const pid_t done = waitpid(r.pid, &status, WNOHANG);
        const bool late = done == 0 && std::chrono::steady_clock::now() > r.deadline;
        if (done == 0 && !late) continue;
        if (late) {
          kill(r.pid, SIGKILL);
          waitpid(r.pid, &status, 0);
        }
        Tally& t = tallies[{r.kind, r.strategy}];
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code == kCannotWrite) {
          std::fprintf(stderr, "oni-campaign: cannot write %s\n", r.path.c_str());
          std::exit(1);
        }
        if (code == kProbeMissing) {
          std::fprintf(stderr, "oni-campaign: the recording probe cannot run (%s)\n",
                       ofRecordingProbeProgram().c_str());
          std::exit(1);
        }
        std::string verdict;
        if (late) {
          ++t.hung;
          verdict = "hung";
        } else if (code == kRefused) {
          ++t.refused;
        } else if (code == kRefusedByProbe) {
          ++t.refused;
          ++t.refusedByProbe;
        } else if (code == kPlayed) {
          ++t.played;
        } else if (code == kPlayedNoFrame) {
          ++t.playedNoFrame;
        } else if (code == kDamageTold && r.kind == 2) {
          ++t.damageTold;
        } else {
          ++t.crashed;
          verdict = WIFSIGNALED(status) ? "crashed (signal " + std::to_string(WTERMSIG(status)) + ")"
                                        : "crashed (status " + std::to_string(code) + ")";
        }
        if (!verdict.empty()) {
          const std::string copy = keep + "/" + std::to_string(++kept) + ".oni";
          std::error_code ec;
          std::filesystem::copy_file(r.path, copy, std::filesystem::copy_options::overwrite_existing, ec);
          std::printf("%s: %s (%s) -> %s\n", verdict.c_str(), r.what.c_str(), r.strategy.c_str(), copy.c_str());
          std::fflush(stdout);
        }
        freePaths.push_back(r.path);
        running.erase(running.begin() + static_cast<long>(i));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };

  for (const int kind : {0, 1, 2}) {
    const bool openni2 = kind == 1;
    for (const auto& [name, strategy] : kind == 2 ? longStrategies : strategies) {
      std::vector<Copy> copies;
      for (const Base& base : bases) {
        if (base.openni2 == openni2 && base.isLong == (kind == 2)) strategy(base, random, copies);
      }
      std::shuffle(copies.begin(), copies.end(), random);
      const long draw = kind == 2 ? longPerStrategy : openni2 ? oni2PerStrategy : perStrategy;
      if (draw > 0 && copies.size() > static_cast<size_t>(draw)) copies.resize(static_cast<size_t>(draw));
      for (Copy& copy : copies) {
        if (static_cast<long>(running.size()) >= jobs) reapOne();
        const std::string path = freePaths.back();
        freePaths.pop_back();
        ++tallies[{kind, name}].made;
        const bool threaded = (started++ % 2) == 1;
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid < 0) {
          std::perror("oni-campaign: fork");
          return 1;
        }
        if (pid == 0) {
          // The copy is made in the child: the parent's pages stay as they are while children run.
          Bytes bytes = copy.base->bytes;
          copy.change(bytes);
          if (!writeFile(path, bytes)) _exit(kCannotWrite);
          if (kind == 2) seekLikeTheViewer(path, threaded, copy.base->seekTo);
          playLikeTheViewer(path, threaded, openni2);
        }
        running.push_back(
            {pid, kind, name, copy.what, path, std::chrono::steady_clock::now() + std::chrono::seconds(deadline)});
      }
    }
  }
  while (!running.empty()) reapOne();

  Tally all;
  std::printf("%-16s %6s %8s %7s %14s %8s %5s\n", "strategy", "made", "refused", "played", "(no frame)", "crashed",
              "hung");
  for (const auto& [name, strategy] : strategies) {
    const Tally& t = tallies[{0, name}];
    std::printf("%-16s %6d %8d %7d %14d %8d %5d\n", name.c_str(), t.made, t.refused, t.played + t.playedNoFrame,
                t.playedNoFrame, t.crashed, t.hung);
    all.made += t.made;
    all.refused += t.refused;
    all.played += t.played + t.playedNoFrame;
    all.playedNoFrame += t.playedNoFrame;
    all.crashed += t.crashed;
    all.hung += t.hung;
  }
  std::printf("%-16s %6d %8d %7d %14d %8d %5d\n", "all", all.made, all.refused, all.played, all.playedNoFrame,
              all.crashed, all.hung);
  if (!oni2Maker.empty()) {
    // Played: accepted by the guard and the probe, and played by the sensor through OpenNI 2's player.
    Tally all2;
    std::printf("\nOpenNI 2 recordings\n%-16s %6s %8s %10s %7s %14s %8s %5s\n", "strategy", "made", "refused",
                "(by probe)", "played", "(no frame)", "crashed", "hung");
    for (const auto& [name, strategy] : strategies) {
      const Tally& t = tallies[{1, name}];
      std::printf("%-16s %6d %8d %10d %7d %14d %8d %5d\n", name.c_str(), t.made, t.refused, t.refusedByProbe,
                  t.played + t.playedNoFrame, t.playedNoFrame, t.crashed, t.hung);
      all2.made += t.made;
      all2.refused += t.refused;
      all2.refusedByProbe += t.refusedByProbe;
      all2.played += t.played + t.playedNoFrame;
      all2.playedNoFrame += t.playedNoFrame;
      all2.crashed += t.crashed;
      all2.hung += t.hung;
    }
    std::printf("%-16s %6d %8d %10d %7d %14d %8d %5d\n", "all", all2.made, all2.refused, all2.refusedByProbe,
                all2.played, all2.playedNoFrame, all2.crashed, all2.hung);
    all.crashed += all2.crashed;
    all.hung += all2.hung;
  }
  // Long recordings damaged past their first minute: refused at open, damage told on the way to
  // near their end, or there.
  Tally allLong;
  std::printf(
      "\nLong recordings, damaged past their first minute and what is checked at open\n%-16s %6s %8s %13s %7s %8s "
      "%5s\n",
      "strategy", "made", "refused", "damage told", "played", "crashed", "hung");
  for (const auto& [name, strategy] : longStrategies) {
    const Tally& t = tallies[{2, name}];
    std::printf("%-16s %6d %8d %13d %7d %8d %5d\n", name.c_str(), t.made, t.refused, t.damageTold, t.played, t.crashed,
                t.hung);
    allLong.made += t.made;
    allLong.refused += t.refused;
    allLong.damageTold += t.damageTold;
    allLong.played += t.played;
    allLong.crashed += t.crashed;
    allLong.hung += t.hung;
  }
  std::printf("%-16s %6d %8d %13d %7d %8d %5d\n", "all", allLong.made, allLong.refused, allLong.damageTold,
              allLong.played, allLong.crashed, allLong.hung);
  all.crashed += allLong.crashed;
  all.hung += allLong.hung;
  if (all.crashed + all.hung > 0) {
    std::printf("copies that crashed or hung are kept in %s\n", keep.c_str());
    return 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
