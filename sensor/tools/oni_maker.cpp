// oni-maker: writes an ONI recording of the synthetic scene, so the viewer and its tests have
// something to play without a sensor. Exit status: 0 made, 1 making failed, 2 bad arguments.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ofxOpenNIRecording.h"

namespace {

const char kUsage[] =
    "usage: oni-maker [--frames N] [--no-image] [--infra] [--compressed] [--image-without-frames]\n"
    "                 [--infra-without-frames] OUT.oni\n"
    "  Writes a recording of the synthetic scene (640x480 depth at 30 fps, a wall, a floor and a box\n"
    "  sliding across) through OpenNI's mock nodes and recorder.\n"
    "  --frames N     number of frames, 1 or more (default 30)\n"
    "  --no-image     leave out the registered RGB colour stream\n"
    "  --infra        add a 16-bit infrared stream\n"
    "  --compressed   OpenNI's compressing codecs (16Z depth and infrared, JPEG colour) instead of raw\n"
    "  --image-without-frames, --infra-without-frames\n"
    "                 record that stream's node but never give it a frame\n";

// Exit status 2 with one line on stderr.
int badArguments(const std::string& line) {
  std::fprintf(stderr, "oni-maker: %s (try --help)\n", line.c_str());
  return 2;
}

}  // namespace

// Arguments are read left to right and checked before anything touches the disk, so exit status 2
// means no folder or file was made. From the output folder onwards each failure returns 1.
int main(int argc, char** argv) {
  ofRecordingOptions options;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--frames") {
      if (i + 1 >= argc) return badArguments("--frames needs a number");
      // Steps past the option's value, so the loop doesn't take the number for the output file.
      const char* text = argv[++i];
      char* end = nullptr;
      const long frames = std::strtol(text, &end, 10);
      // strtol stops at the first character it can't use: "12x" leaves end at the x, and "abc"
      // leaves end at the start of the text. A number too big for long comes back as the largest
      // long, which the upper bound turns away. The same bound makes the cast to int below
      // lossless.
      if (end == text || *end != '\0' || frames < 1 || frames > 100000) {
        return badArguments(std::string("--frames wants a whole number from 1 to 100000, not '") + text + "'");
      }
      options.frames = static_cast<int>(frames);
    } else if (arg == "--no-image") {
      options.image = false;
    } else if (arg == "--infra") {
      options.infra = true;
    } else if (arg == "--compressed") {
      options.compressed = true;
    } else if (arg == "--image-without-frames") {
      options.imageWithoutFrames = true;
    } else if (arg == "--infra-without-frames") {
      // Turns the infrared stream on as well, so --infra need not be given with it. The colour
      // counterpart above leaves the image option alone, hence the check for --no-image after the
      // loop.
      options.infra = true;
      options.infraWithoutFrames = true;
    } else if (!arg.empty() && arg[0] == '-') {
      // A lone "-" ends up here too. An output file whose name starts with a dash has to be given
      // with a path, such as ./-a.oni.
      return badArguments("unknown option '" + arg + "'");
    } else if (!out.empty()) {
      return badArguments("one output file only ('" + out + "' and '" + arg + "')");
    } else {
      out = arg;
    }
  }
  if (out.empty()) return badArguments("no output file given");
  // Checked once all arguments are read, so the two options clash in either order.
  if (options.imageWithoutFrames && !options.image) return badArguments("--image-without-frames with --no-image");

  // The folder the file goes in is made if missing (the build writes into a fresh data folder).
  const std::filesystem::path folder = std::filesystem::path(out).parent_path();
  std::error_code folderError;
  // A bare name such as a.oni has no parent path and skips this. The return value is no use as a
  // test, since it is false for a folder that already exists; only the error code tells a failure.
  if (!folder.empty()) std::filesystem::create_directories(folder, folderError);
  if (folderError) {
    std::fprintf(stderr, "oni-maker: cannot make the folder %s: %s\n", folder.c_str(), folderError.message().c_str());
    return 1;
  }

  // A module list of our own (mock nodes, codecs, recorder), whatever the machine's list says.
  std::string dirPattern = (std::filesystem::temp_directory_path() / "oni-maker-XXXXXX").string();
  // mkdtemp replaces the X's in place, so from here on dirPattern holds the name of the real
  // folder.
  if (!mkdtemp(dirPattern.data())) {
    std::fprintf(stderr, "oni-maker: cannot make a temporary folder: %s\n", std::strerror(errno));
    return 1;
  }
  std::string error;
  bool ok = ofUseOpenNIModules(dirPattern, false);
  if (!ok) error = "cannot write the OpenNI module list in " + dirPattern;
  // Runs only once the module list is in place; otherwise the error text set above is kept for the
  // message below.
  ok = ok && ofMakeRecording(out, options, &error);
  std::error_code ignored;
  // Done before the result is looked at, so the temporary folder goes whether or not the recording
  // was made. A failure to remove it doesn't change the exit status.
  std::filesystem::remove_all(dirPattern, ignored);
  if (!ok) {
    std::fprintf(stderr, "oni-maker: cannot make %s: %s\n", out.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
