// The viewer's key table and what is made from it: the key dispatch, the help panel's lines, the
// keys section of --help, and the README's key list, which must list exactly the table's rows.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ofHelpOverlay.h"
#include "ofPlaybackKeys.h"
#include "ofViewerKeys.h"
#include "ofViewerOptions.h"

namespace {

// The lines of README.md between the key list's two marker lines (not included).
std::string readmeKeyList(std::string* problem) {
  std::ifstream in(DV_README);
  if (!in) {
    *problem = std::string("cannot read ") + DV_README;
    return "";
  }
  const std::string begin = "<!-- keys: begin -->", end = "<!-- keys: end -->";
  std::string line, list;
  int state = 0;  // 0 before the list, 1 in it, 2 after it
  while (std::getline(in, line)) {
    if (line.rfind(begin, 0) == 0 && state == 0) {
      state = 1;
    } else if (line.rfind(end, 0) == 0 && state == 1) {
      state = 2;
    } else if (state == 1) {
      list += line + "\n";
    }
  }
  if (state != 2) *problem = "README.md has no key list between '" + begin + "' and '" + end + "'";
  return list;
}

}  // namespace

TEST(ViewerKeys, ReadmeListsTheKeyTable) {
  std::string problem;
  const std::string listed = readmeKeyList(&problem);
  ASSERT_TRUE(problem.empty()) << problem;
  EXPECT_EQ(listed, ofViewerKeysMarkdown()) << "README.md's key list differs from the key table; it should read:\n"
                                            << ofViewerKeysMarkdown();
}

TEST(ViewerKeys, EachKeyHasOneAction) {
  // clang-format off
  const std::vector<std::pair<int, ofViewerAction>> cases = {
      {'f', ACTION_FULL_SCREEN}, {'F', ACTION_FULL_SCREEN}, {'i', ACTION_SWAP_STREAM}, {'I', ACTION_SWAP_STREAM},
      {'r', ACTION_RECORD}, {'p', ACTION_EXPORT_CLOUD}, {'s', ACTION_SAVE_WINDOW}, {'o', ACTION_INFO_LINE},
      {'l', ACTION_INFO_LINE_TO_LOG}, {'d', ACTION_DEPTH_PICTURE}, {'h', ACTION_HELP}, {' ', ACTION_PAUSE},
      {',', ACTION_STEP_BACK}, {'.', ACTION_STEP_FORWARD}, {0x100 | 106, ACTION_FIRST_FRAME}, {'[', ACTION_SLOWER},
      {']', ACTION_FASTER}, {27, ACTION_QUIT}, {'m', ACTION_NONE}, {'x', ACTION_MIRROR}, {'X', ACTION_MIRROR}, {'g', ACTION_REGISTRATION}, {'G', ACTION_REGISTRATION}, {0x100 | 107, ACTION_NONE},
      {'-', ACTION_POINTS_SMALLER}, {'+', ACTION_POINTS_BIGGER}, {'=', ACTION_POINTS_BIGGER}, {'n', ACTION_NEXT_STEP},
      {'c', ACTION_NEXT_COLOURS}, {'t', ACTION_THUMBNAILS}, {'7', ACTION_NEAR_NEARER}, {'8', ACTION_NEAR_FARTHER},
      {'9', ACTION_FAR_NEARER}, {'0', ACTION_FAR_FARTHER},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(ofViewerKeyAction(c.first), c.second) << "key " << c.first;
  std::set<int> codes;
  for (const ofViewerKeyRow& row : ofViewerKeyRows()) {
    for (const ofViewerKey& k : row.keys) EXPECT_TRUE(codes.insert(k.code).second) << "key " << k.code << " twice";
  }
}

TEST(ViewerKeys, HelpPanelAndUsageShowEveryRow) {
  const std::vector<ofViewerKeyRow>& rows = ofViewerKeyRows();
  const std::vector<std::string>& panel = ofHelpOverlay::lines();
  ASSERT_EQ(panel.size(), rows.size());
  const std::string usage = ofViewerUsage("depthviewer");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(panel[i], ofViewerKeyLine(rows[i]));
    EXPECT_NE(usage.find("  " + panel[i] + "\n"), std::string::npos) << panel[i];
  }
  // The label column: labels up to 10 characters line their help up in column 12; a longer one is
  // followed by two spaces.
  EXPECT_EQ(ofViewerKeyLine(rows.front()), "h          this help");
  EXPECT_EQ(panel.back(), "double click  first view");
  EXPECT_EQ(ofViewerPlaybackKeyLabels(), "space , . < > Home [ ]");
}
