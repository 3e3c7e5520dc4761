// oni-modules: writes the private OpenNI module list (OpenNI's mock-node, codec and recorder
// modules; with --with-devices also the machine's sensor drivers) into DIR/var/lib/ni/modules.xml,
// the list the tests use, for scripts that point OPEN_NI_INSTALL_PATH at DIR.
// Exit status: 0 written, 1 it could not be written, 2 bad arguments.
#include <cstdio>
#include <string>

#include "ofxOpenNIRecording.h"

namespace {

const char kUsage[] =
    "usage: oni-modules [--with-devices] DIR\n"
    "  Writes DIR/var/lib/ni/modules.xml listing OpenNI's mock-node, codec and recorder modules;\n"
    "  OpenNI reads it when OPEN_NI_INSTALL_PATH is DIR.\n"
    "  --with-devices  also list every sensor driver the machine's own module list names\n";

}  // namespace

int main(int argc, char** argv) {
  bool withDevices = false;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--with-devices") {
      withDevices = true;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "oni-modules: unknown option %s (try --help)\n", arg.c_str());
      return 2;
    } else if (dir.empty()) {
      dir = arg;
    } else {
      std::fprintf(stderr, "oni-modules: one DIR only (try --help)\n");
      return 2;
    }
  }
  if (dir.empty()) {
    std::fprintf(stderr, "oni-modules: no DIR (try --help)\n");
    return 2;
  }
  if (!ofUseOpenNIModules(dir, withDevices)) {
    std::fprintf(stderr, "oni-modules: cannot write %s/var/lib/ni/modules.xml\n", dir.c_str());
    return 1;
  }
  return 0;
}
