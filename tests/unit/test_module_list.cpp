// The OpenNI module list the runtime would read: a list that is missing, names no module, or names
// only module files that are not there is reported with its path and what is missing; a list that
// names a module that is there is no problem (whether a device answers is the runtime's business).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ofDeviceList.h"

namespace fs = std::filesystem;

namespace {

struct ListCase {
  const char* name;
  const char* list;      // modules.xml's text; null: no list at all
  const char* expected;  // what the line says after the list's path; empty: no problem
};

// PRESENT stands for a module file that exists.
// clang-format off
const ListCase kLists[] = {
    {"no list", nullptr, " does not exist"},
    {"empty list", "<Modules>\n</Modules>\n", " names no module"},
    {"only commented out", "<Modules>\n<!-- <Module path=\"PRESENT\" /> -->\n</Modules>\n", " names no module"},
    {"modules missing", "<Modules>\n<Module path=\"/nonexistent/libA.so\" />\n<Module path=\"/nonexistent/libB.so\" configDir=\"/etc\" />\n</Modules>\n", " names only modules that do not exist: '/nonexistent/libA.so' '/nonexistent/libB.so'"},
    {"one module there", "<Modules>\n<Module path=\"/nonexistent/libA.so\" />\n<Module path=\"PRESENT\" />\n</Modules>\n", ""},
};
// clang-format on

TEST(ModuleList, SaysWhichListAndWhatIsMissing) {
  const fs::path dir = fs::temp_directory_path() / ("dv-module-list-" + std::to_string(getpid()));
  const std::string present = (dir / "libpresent.so").string();
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directories(dir / "var" / "lib" / "ni");
    std::ofstream(present) << "module";
    const std::string listPath = (dir / "var" / "lib" / "ni" / "modules.xml").string();
    if (c.list != nullptr) {
      std::string text = c.list;
      for (size_t at = text.find("PRESENT"); at != std::string::npos; at = text.find("PRESENT")) {
        text.replace(at, 7, present);
      }
      std::ofstream(listPath) << text;
    }
    const std::string problem = ofModuleListProblemAt(dir.string());
    if (c.expected[0] == '\0') {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_EQ(problem, "the OpenNI module list '" + listPath + "' (OPEN_NI_INSTALL_PATH is '" + dir.string() + "')" +
                             c.expected);
    }
  }
  fs::remove_all(dir);
}

TEST(ModuleList, RelativeInstallPathIsNamedAsSuch) {
  const std::string problem = ofModuleListProblemAt("no-such-folder/softdevice");
  EXPECT_EQ(problem,
            "the OpenNI module list 'no-such-folder/softdevice/var/lib/ni/modules.xml' (OPEN_NI_INSTALL_PATH is "
            "'no-such-folder/softdevice', relative to the current folder) does not exist");
}

}  // namespace
