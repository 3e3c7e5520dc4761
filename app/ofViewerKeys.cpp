#include "ofViewerKeys.h"

namespace {

// The width of the label column in the help's lines; a label that fills it is followed by two
// spaces.
constexpr std::size_t kLabelColumn = 11;

}  // namespace

const std::vector<ofViewerKeyRow>& ofViewerKeyRows() {
  // clang-format off
  static const std::vector<ofViewerKeyRow> rows = {
      {"h",            {{'h', ACTION_HELP}},                                 "this help"},
      {"f",            {{'f', ACTION_FULL_SCREEN}, {'F', ACTION_FULL_SCREEN}}, "window / full screen"},
      {"i",            {{'i', ACTION_SWAP_STREAM}},                          "colour / infrared picture"},
      {"x",            {{'x', ACTION_MIRROR}},                               "mirror on / off (live devices)"},
      {"g",            {{'g', ACTION_REGISTRATION}},                         "depth registered to colour on / off (live devices)"},
      {"d",            {{'d', ACTION_DEPTH_PICTURE}},                        "depth thumbnail: red channel / coloured depth"},
      {"o",            {{'o', ACTION_INFO_LINE}},                            "information line on / off"},
      {"l",            {{'l', ACTION_INFO_LINE_TO_LOG}},                     "information line to the log"},
      {"r",            {{'r', ACTION_RECORD}},                               "record to an ONI file / stop"},
      {"p",            {{'p', ACTION_EXPORT_CLOUD}},                         "point cloud to a PLY file"},
      {"s",            {{'s', ACTION_SAVE_WINDOW}},                          "window to a PNG file"},
      {"space",        {{' ', ACTION_PAUSE}},                                "pause / play (recordings)"},
      {", .",          {{',', ACTION_STEP_BACK}, {'.', ACTION_STEP_FORWARD}}, "one frame back / forward (recordings)"},
      {"Home",         {{kViewerHomeKey, ACTION_FIRST_FRAME}},               "first frame (recordings)"},
      {"[ ]",          {{'[', ACTION_SLOWER}, {']', ACTION_FASTER}},         "half / double speed, 1/8x to 8x (recordings)"},
      {"Esc",          {{kViewerEscKey, ACTION_QUIT}},                       "quit"},
      {"left drag",    {},                                                   "orbit (near the edge: roll)"},
      {"right drag",   {},                                                   "dolly; middle drag or m + drag: pan"},
      {"double click", {},                                                   "first view"},
  };
  // clang-format on
  return rows;
}

ofViewerAction ofViewerKeyAction(int key) {
  for (const ofViewerKeyRow& row : ofViewerKeyRows()) {
    for (const ofViewerKey& k : row.keys) {
      if (k.code == key) return k.action;
    }
  }
  return ACTION_NONE;
}

bool ofIsPlaybackAction(ofViewerAction action) { return action >= ACTION_PAUSE && action <= ACTION_FASTER; }

std::string ofViewerKeyLine(const ofViewerKeyRow& row) {
  std::string line = row.label;
  line.append(line.size() < kLabelColumn ? kLabelColumn - line.size() : 2, ' ');
  return line + row.help;
}

std::string ofViewerKeysUsage() {
  std::string text = "Keys and mouse in the window:\n";
  for (const ofViewerKeyRow& row : ofViewerKeyRows()) text += "  " + ofViewerKeyLine(row) + "\n";
  return text;
}

std::string ofViewerKeysMarkdown() {
  std::string text = "| key | what it does |\n|---|---|\n";
  for (const ofViewerKeyRow& row : ofViewerKeyRows()) {
    text += std::string("| `") + row.label + "` | " + row.help + " |\n";
  }
  return text;
}

std::string ofViewerPlaybackKeyLabels() {
  std::string labels;
  for (const ofViewerKeyRow& row : ofViewerKeyRows()) {
    if (row.keys.empty() || !ofIsPlaybackAction(row.keys.front().action)) continue;
    if (!labels.empty()) labels += ' ';
    labels += row.label;
  }
  return labels;
}
