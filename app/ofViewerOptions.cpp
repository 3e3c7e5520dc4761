/*
 * Turns the program's arguments into an ofViewerOptions and, as a separate step, tests the files
 * those options name. The parser first reads the arguments one by one, then applies the rules on
 * which options go together, because they may come in any order. A mistake ends either step at
 * once with one line of text: the parser returns it in options marked BAD, the file checks put it
 * in *error. The file checks rely on ranges the parser has already enforced, such as a frame
 * number of at least 1.
 */
#include "ofViewerOptions.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "ofAtomicFile.h"
#include "ofUtils.h"
#include "ofViewerKeys.h"
#include "ofWindowSnapshot.h"
#include "ofxOpenNIRecording.h"

namespace fs = std::filesystem;

namespace {

// Starts from fresh options, so nothing parsed before the mistake survives: a BAD result holds
// defaults in everything but its action and error.
ofViewerOptions bad(const std::string& line) {
  ofViewerOptions o;
  o.action = ofViewerOptions::BAD;
  o.error = line;
  return o;
}

// A positive decimal frame count; false for anything else.
bool parseFrames(const std::string& text, int* out) {
  // strtol alone would also take leading spaces, a sign or trailing text; the digits test keeps
  // out " 5", "+5" and "5x".
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  // strtol reports overflow through errno and leaves it alone on success, so an old error still
  // standing here would refuse a good number.
  errno = 0;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  // errno catches what overflows a long, the INT_MAX test what fits a 64-bit long but not an int:
  // 2147483648 is refused by the second. "0" fails v < 1.
  if (errno != 0 || v < 1 || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

// Whether OpenNI takes the name for a recording: a file name ending in ".oni", in any case, with
// something before it.
bool hasOniExtension(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  // The length test also keeps the pointer inside the string: ".oni" is 4 long and fails, "a.ONI"
  // is 5 and passes.
  return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".oni") == 0;
}

// The recording to play: there, readable, named as OpenNI wants, sound (the recording guard), and
// holding the frame a snapshot or an export asks for.
bool checkRecording(const ofViewerOptions& options, std::string* error) {
  const std::string& path = options.recording;
  const std::string named = "recording '" + path + "'";
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    // Kept because the lstat below may overwrite errno before strerror gets to use it.
    const int why = errno;
    // stat follows links, so a link whose target is gone fails with ENOENT just as a missing name
    // does; lstat looks at the link itself and tells the two apart.
    struct stat link;
    if (why == ELOOP) {
      *error = named + " is a loop of symbolic links";
    } else if (why == ENOENT && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      // With an error_code, read_symlink returns an empty path instead of throwing if the link
      // disappears in the meantime.
      std::error_code ec;
      *error = named + " is a symbolic link to '" + fs::read_symlink(path, ec).string() + "', which does not exist";
    } else if (why == ENOENT) {
      *error = named + " does not exist";
    } else {
      *error = named + " cannot be reached: " + std::strerror(why);
    }
    return false;
  }
  // info describes the target of a link, so a link to a regular file passes while a folder, pipe
  // or device does not.
  if (!S_ISREG(info.st_mode)) {
    *error = named + " is not a regular file";
    return false;
  }
  if (access(path.c_str(), R_OK) != 0) {
    *error = named + " cannot be read: " + std::strerror(errno);
    return false;
  }
  // OpenNI opens a recording by its name's ending alone.
  if (!hasOniExtension(path)) {
    *error = named + ": Bad file extension (OpenNI plays only names ending in .oni)";
    return false;
  }
  // Checked once, from here: the sensor takes over this check of this same file. What OpenNI reads
  // when it opens the file is checked here, before any window (a long recording's other records
  // are checked ahead of its playback); an OpenNI 2 recording is checked whole and tried at once.
  std::string why;
  // Filled in by whichever check runs below; its frame counts decide at the end whether the frame
  // asked for is there.
  ofRecordingContents contents;
  ofRecordingRuntime runtime = ofRecordingRuntime::OpenNI1;
  ofRecordingVerdict verdict = ofRecordingVerdict::Accepted;
  // Both conditions must hold for the OpenNI 2 check, so a file for which ofRecordingRuntimeOf
  // returns false goes the OpenNI 1 way.
  if (ofRecordingRuntimeOf(path, &runtime) && runtime == ofRecordingRuntime::OpenNI2) {
    verdict = ofVetRecording(path, &why, &contents);
  } else {
    std::shared_ptr<ofRecordingCheck> check = ofRecordingCheck::start(path, &verdict, &why, &contents);
    // start may return no check, and then verdict and why carry the whole result. A check that
    // exists is handed over before the verdict is looked at, whatever the verdict is.
    if (check) ofKeepRecordingCheck(std::move(check));
  }
  // Only Accepted goes on to the frame test. Malformed and Unsafe share a message that faults the
  // recording, while Untried says only that it was not opened.
  switch (verdict) {
    case ofRecordingVerdict::Accepted: break;
    case ofRecordingVerdict::Malformed:
    case ofRecordingVerdict::Unsafe: *error = named + " is not a valid ONI recording: " + why; return false;
    case ofRecordingVerdict::Untried: *error = named + " was not opened: " + why; return false;
  }
  // The frame an export or a snapshot asks for by number must be there (a snapshot's default
  // count may loop round).
  const bool frameAsked = !options.exportPly.empty() || (!options.snapshot.empty() && options.framesGiven);
  // Depth frames are counted where there are any, else picture frames. With 20 depth frames,
  // --frames 21 is refused, but a snapshot's default of 30 passes because framesGiven is false.
  // With neither kind the count is 0, so even an export's default frame 1 is past the end. The
  // cast to unsigned needs options.frames to be at least 1, as parseFrames ensures.
  const uint32_t frames = contents.depthFrames > 0 ? contents.depthFrames : contents.pictureFrames;
  if (frameAsked && static_cast<uint32_t>(options.frames) > frames) {
    *error = named + " has " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") + ": --frames " +
             std::to_string(options.frames) + " is past its end";
    return false;
  }
  return true;
}

// A decimal number from 1 to max; false for anything else.
bool parseBounded(const std::string& text, uint32_t max, uint32_t* out) {
  // Digits only, and at most six of them, means std::stoul has no reason to throw. Leading zeros
  // count towards the six: "000640" passes, "0000640" does not.
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long v = std::stoul(text);
  if (v < 1 || v > max) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

// Cuts the text at the first 'x' and the first '@' after it, and fills a local mode so that *mode
// stays as it was on failure. In "640x480@30", x is 3 and at is 7: the width is the first 3
// characters, the height the 7 - 3 - 1 = 3 from position 4, and the rate starts at position 8.
bool ofParseModeText(const std::string& text, ofxOpenNIMode* mode) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  // Searching from the x leaves an earlier '@' in the width's text, where parseBounded refuses it.
  const std::size_t at = text.find('@', x);
  ofxOpenNIMode m;
  // Stays 0 only when there is no '@': a typed "@0" is refused because parseBounded starts at 1.
  m.fps = 0;
  if (!parseBounded(text.substr(0, x), 16384, &m.width) ||
      !parseBounded(text.substr(x + 1, at == std::string::npos ? std::string::npos : at - x - 1), 16384, &m.height) ||
      (at != std::string::npos && !parseBounded(text.substr(at + 1), 1000, &m.fps))) {
    return false;
  }
  *mode = m;
  return true;
}

// The first mistake met in argument order is the one reported. --help and --version return as soon
// as they are reached, so mistakes after them go unnoticed, while one before them still gives BAD.
ofViewerOptions ofParseViewerCommandLine(const std::vector<std::string>& args) {
  ofViewerOptions o;
  bool framesGiven = false;
  bool listDevices = false;
  bool demo = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Refers to the element itself, so it still names the option in messages after ++i has moved
    // on to the value.
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      o.action = ofViewerOptions::HELP;
      return o;
    } else if (a == "--version") {
      o.action = ofViewerOptions::VERSION;
      return o;
    } else if (a == "--demo") {
      demo = true;
    } else if (a == "--software-sensor") {
      o.softwareSensor = true;
    } else if (a == "--list-devices") {
      listDevices = true;
    } else if (a == "--lossless") {
      o.lossless = true;
    } else if (a == "--no-loop") {
      o.noLoop = true;
    } else if (a == "--dev-drag") {
      o.devDrag = true;
    } else if (a == "--dev-points") {
      // The next argument is taken as the value whatever it looks like, even with a leading '-';
      // ++i then keeps the loop from reading it again as an option. The other options that take a
      // value work the same way.
      if (i + 1 >= args.size() || args[i + 1].empty()) return bad(a + " needs a value");
      const std::string& value = args[++i];
      if (value == "auto") {
        o.levers.points = ofViewerLevers::POINTS_AUTO;
      } else if (value == "cpu") {
        o.levers.points = ofViewerLevers::POINTS_CPU;
      } else if (value == "gpu") {
        o.levers.points = ofViewerLevers::POINTS_GPU;
      } else {
        return bad("--dev-points needs auto, cpu or gpu, not '" + value + "'");
      }
    } else if (a == "--dev-off") {
      std::string unknown;
      if (i + 1 >= args.size() || args[i + 1].empty()) return bad(a + " needs a value");
      // Works on the levers as they stand, so a second --dev-off adds to the first.
      if (!ofViewerLeversOff(args[++i], &o.levers, &unknown))
        return bad("--dev-off: unknown lever '" + unknown + "' (" + ofViewerLeverNames() + ")");
    } else if (a == "--step" || a == "--point-size" || a == "--colours") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return bad(a + " needs a value");
      const std::string& value = args[++i];
      int n = 0;
      if (a == "--step") {
        if (!parseFrames(value, &n) || (n != 1 && n != 2 && n != 4 && n != 8))
          return bad("--step needs 1, 2, 4 or 8, not '" + value + "'");
        o.cloud.step = n;
      } else if (a == "--point-size") {
        // parseFrames has already refused 0, so only the upper bound is left to test.
        if (!parseFrames(value, &n) || n > ofCloudStyle::kMaxPointSize)
          return bad("--point-size needs a whole number from 1 to 16, not '" + value + "'");
        o.cloud.pointSize = static_cast<float>(n);
      } else {
        const ofCloudColourMode mode = ofCloudColourByName(value);
        // ofCloudColourByName's answer for a name it does not know is CLOUD_COLOUR_MODES, which
        // must not reach o.cloud.
        if (mode == CLOUD_COLOUR_MODES)
          return bad("--colours needs picture, depth, height or single, not '" + value + "'");
        o.cloud.colours = mode;
      }
    } else if (a == "--depth-mode" || a == "--color-mode" || a == "--ir-mode") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return bad(a + " needs a value");
      const std::string& value = args[++i];
      // The two references pick the fields of whichever stream was named, so one piece of code
      // serves all three options and writes straight into o.
      ofxOpenNIMode& mode = a == "--depth-mode" ? o.depthMode : a == "--color-mode" ? o.colorMode : o.infraMode;
      bool& given = a == "--depth-mode" ? o.depthModeGiven : a == "--color-mode" ? o.colorModeGiven : o.infraModeGiven;
      if (!ofParseModeText(value, &mode))
        return bad(a + " needs WIDTHxHEIGHT or WIDTHxHEIGHT@FPS (as 320x240@30), not '" + value + "'");
      given = true;
    } else if (a == "--device") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return bad(a + " needs a value");
      o.device = args[++i];
      // Refuses "0", "00" and so on, since places count from 1; "10" passes. Whether such a device
      // exists is not asked here.
      if (o.device.find_first_not_of('0') == std::string::npos)
        return bad("--device needs a place from 1 (as --list-devices numbers them) or a serial, not '" + o.device +
                   "'");
    } else if (a == "--snapshot" || a == "--frames" || a == "--record" || a == "--seconds" || a == "--export-ply") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return bad(a + " needs a value");
      const std::string& value = args[++i];
      if (a == "--snapshot") {
        o.snapshot = value;
      } else if (a == "--record") {
        o.record = value;
      } else if (a == "--export-ply") {
        o.exportPly = value;
      } else if (a == "--seconds") {
        // A typed 0 is refused, which lets the rules after the loop read o.seconds == 0 as "not
        // given".
        if (!parseFrames(value, &o.seconds))
          return bad("--seconds needs a whole number of at least 1, not '" + value + "'");
      } else {
        if (!parseFrames(value, &o.frames))
          return bad("--frames needs a whole number of at least 1, not '" + value + "'");
        // Needed beside the number itself: a typed 30 and the default 30 look the same in
        // o.frames.
        framesGiven = true;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" is too short to land here and is taken as a recording's name.
      return bad("unknown option '" + a + "'");
    } else if (a.empty()) {
      // Refused here because an empty o.recording means a device is to be opened.
      return bad("an empty recording name was given");
    } else if (!o.recording.empty()) {
      return bad("only one recording can be played, got '" + o.recording + "' and '" + a + "'");
    } else {
      o.recording = a;
    }
  }
  o.framesGiven = framesGiven;
  // Must come before the demo's path is put into o.recording, or --demo would clash with itself.
  // From then on the demo counts as a recording in every rule below: --demo with --device is
  // refused too.
  if (demo && !o.recording.empty()) return bad("--demo plays the demo recording: give it or '" + o.recording + "'");
  // The demo the build makes beside the program, or the installed one.
  if (demo) o.recording = ofPackageDataFile("data", "demo.oni");
  if (o.softwareSensor && !o.recording.empty()) return bad("--software-sensor opens a device, not a recording");
  const bool deviceOptions = !o.device.empty() || o.depthModeGiven || o.colorModeGiven || o.infraModeGiven;
  if (deviceOptions && !o.recording.empty())
    return bad("--device and the mode options choose a device's; a recording plays as it was recorded");
  if (listDevices && deviceOptions) return bad("--list-devices takes nothing else");
  if (listDevices) {
    // --software-sensor is not among these because the usage offers it together with the list.
    if (!o.recording.empty() || !o.snapshot.empty() || framesGiven || !o.record.empty() || o.seconds != 0 ||
        o.lossless || !o.exportPly.empty() || o.noLoop)
      return bad("--list-devices takes nothing else");
    o.action = ofViewerOptions::LIST_DEVICES;
    return o;
  }
  // Each negation gives 0 or 1, so the sum counts the outputs asked for: --snapshot with --record
  // makes 2 and is refused.
  if (!o.snapshot.empty() + !o.record.empty() + !o.exportPly.empty() > 1)
    return bad("--snapshot, --record and --export-ply go one at a time");
  // With the --seconds rule below, this makes the two options come as a pair.
  if (!o.record.empty() && o.seconds == 0) return bad("--record needs --seconds N");
  if (!o.record.empty() && !hasOniExtension(o.record))
    return bad("--record needs a file name ending in .oni (OpenNI plays no other), not '" + o.record + "'");
  if (o.seconds != 0 && o.record.empty()) return bad("--seconds only goes with --record");
  if (!o.exportPly.empty() && o.recording.empty()) return bad("--export-ply needs a recording to read");
  // The default of 30 is a snapshot's count; an export without --frames takes the first frame.
  // framesGiven stays false, but checkRecording tests an export's frame regardless.
  if (!o.exportPly.empty() && !framesGiven) o.frames = 1;
  if (framesGiven && o.snapshot.empty() && o.exportPly.empty())
    return bad("--frames only goes with --snapshot or --export-ply");
  if (o.noLoop && o.recording.empty()) return bad("--no-loop only goes with a recording");
  return o;
}

// Only the keys section comes from a table. The option defaults and the lever names are written
// out here by hand, so a new lever needs adding both to this text and to ofViewerLeverNames().
std::string ofViewerUsage(const std::string& program) {
  return "Usage: " + program +
         " [RECORDING.oni | --demo | [--software-sensor] [--device N|SERIAL] [--depth-mode WxH[@FPS]]\n"
         "          [--color-mode WxH[@FPS]] [--ir-mode WxH[@FPS]]]\n"
         "   or: " +
         program +
         " --snapshot OUT.png [--frames N] [RECORDING.oni]\n"
         "   or: " +
         program +
         " --record OUT.oni --seconds N [--lossless] [RECORDING.oni]\n"
         "   or: " +
         program +
         " --export-ply OUT.ply [--frames K] RECORDING.oni\n"
         "   or: " +
         program +
         " --list-devices [--software-sensor]\n"
         "\n"
         "Shows the first depth sensor OpenNI finds (or, given RECORDING.oni, plays that recording\n"
         "in a loop) as a coloured point cloud.\n"
         "  --snapshot OUT.png  draw N frames (with a recording: N frames of it), write the window\n"
         "                      to OUT.png (or .jpg, .bmp, .tif) and exit\n"
         "  --frames N          frames before the snapshot (default 30), or the frame to export\n"
         "                      (default 1)\n"
         "  --record OUT.oni    record N seconds of the sensor (or of RECORDING.oni) to OUT.oni and\n"
         "                      exit\n"
         "  --seconds N         seconds to record\n"
         "  --lossless          record colour uncompressed (also for the r key)\n"
         "  --export-ply OUT.ply  write frame K of RECORDING.oni as a PLY point cloud and exit\n"
         "  --no-loop           play the recording once and hold its last frame\n"
         "  --demo              play the demo recording that comes with the viewer (wherever\n"
         "                      RECORDING.oni goes)\n"
         "  --software-sensor   open the software sensor (a simulated device) instead of a plugged-in\n"
         "                      one; its OpenNI 2 device is there too, after it (the viewer starts\n"
         "                      over with the build's private OpenNI 2 folder in LD_LIBRARY_PATH)\n"
         "  --device N|SERIAL   open device N of --list-devices (1 the first) or the one with\n"
         "                      that serial or OpenNI 2 URI, instead of the first\n"
         "  --depth-mode WxH[@FPS]  the device's depth mode (default 640x480@30; without @FPS the\n"
         "                      first of that size); --list-devices shows the modes it has\n"
         "  --color-mode WxH[@FPS]  the colour mode (default 640x480@30), as 1280x1024@15\n"
         "  --ir-mode WxH[@FPS]     the infrared mode the i key turns to (default 640x480@30)\n"
         "                      (these four also go with --snapshot and --record of a device)\n"
         "  --list-devices      print the depth devices OpenNI 1 and OpenNI 2 find, numbered (OpenNI\n"
         "                      1's first), with their serials, runtimes and modes, and exit\n"
         "  --version           print the version and exit\n"
         "  --help              this text\n"
         "  --step N            start with points every N pixels: 1, 2, 4 (default) or 8\n"
         "  --point-size N      start with points N pixels across, 1 to 16 (default 4)\n"
         "  --colours MODE      start with the points coloured by: picture (default), depth, height\n"
         "                      or single\n"
         "Developer options:\n"
         "  --dev-off LIST      switch economies off, for benchmarks and tests (comma-separated:\n"
         "                      on-demand, sprites, splat, new-frames, thumbnail-buffer, cap,\n"
         "                      unread)\n"
         "  --dev-drag          the camera swings along a fixed path, a step every frame, as a drag\n"
         "                      moves it (to measure dragging)\n"
         "  --dev-points WHERE  make the cloud on the cpu or the gpu (from each depth frame), or\n"
         "                      auto (default: the gpu where GL is a GPU's)\n" +
         ofViewerKeysUsage();
}

// Stops at the first file that fails. The output helpers leave their reason in *error, which then
// gets a few words in front to say which output it concerns.
bool ofCheckViewerFiles(const ofViewerOptions& options, std::string* error) {
  // Passed on as it stands, since checkRecording's messages already name the recording.
  if (!options.recording.empty() && !checkRecording(options, error)) return false;
  // Outputs: never the recording being read, never anything but a regular file; a snapshot's
  // name says which image type to write.
  if (!options.snapshot.empty() && (!ofCheckOutputPath(options.snapshot, error, options.recording) ||
                                    ofImageTypeOf(options.snapshot, error).empty())) {
    *error = "snapshot " + *error;
    return false;
  }
  if (!options.record.empty() && !ofCheckOutputPath(options.record, error, options.recording)) {
    *error = "cannot record: " + *error;
    return false;
  }
  if (!options.exportPly.empty() && !ofCheckOutputPath(options.exportPly, error, options.recording)) {
    *error = "cannot export: " + *error;
    return false;
  }
  return true;
}

// ofCheckOutputFile judges the output by itself; what is added here is the comparison with the
// recording being read, which the output would otherwise overwrite.
bool ofCheckOutputPath(const std::string& path, std::string* why, const std::string& input) {
  if (!ofCheckOutputFile(path, why)) return false;
  // The same file under any name (a hard link, a link, another spelling of the path) is the input.
  struct stat out, in;
  // Equal device and inode numbers mean one file, however the names are spelled. An output that
  // does not exist yet makes stat fail and so passes. The message adds the input's name only where
  // the two spellings differ.
  if (!input.empty() && stat(path.c_str(), &out) == 0 && stat(input.c_str(), &in) == 0 && out.st_dev == in.st_dev &&
      out.st_ino == in.st_ino) {
    *why = "'" + path + "' is the recording being read" + (path == input ? "" : " ('" + input + "')");
    return false;
  }
  return true;
}
