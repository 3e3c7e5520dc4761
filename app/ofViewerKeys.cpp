/*
 * Keeps the viewer's keys and mouse gestures in one table, from which both the key lookup and the
 * help texts are made, so that the two cannot drift apart. A key code is searched for through the
 * rows and gives an action; the usage text, the Markdown table and the playback labels walk the
 * same rows in the same order. Two tests sort actions into camera and playback ones by their place
 * in the enum, so the order in which the actions are declared matters.
 */
#include "ofViewerKeys.h"

namespace {

// The width of the label column in the help's lines; a label that fills it is followed by two
// spaces.
constexpr std::size_t kLabelColumn = 11;

}  // namespace

// The table is built on the first call and the reference stays good for the rest of the run. Rows
// are listed in the order the help shows them. A row with no keys describes a mouse gesture: it
// appears in the help and the lookup finds nothing in it. To add a key, add it to a row here; its
// label and help are plain text and must be kept in step by hand.
const std::vector<ofViewerKeyRow>& ofViewerKeyRows() {
  // clang-format off
  static const std::vector<ofViewerKeyRow> rows = {
      {"h",            {{'h', ACTION_HELP}},                                 "this help"},
      {"f",            {{'f', ACTION_FULL_SCREEN}, {'F', ACTION_FULL_SCREEN}}, "window / full screen"},
      {"i",            {{'i', ACTION_SWAP_STREAM}},                          "colour / infrared picture"},
      {"x",            {{'x', ACTION_MIRROR}},                               "mirror on / off (live devices)"},
      {"g",            {{'g', ACTION_REGISTRATION}},                         "depth registered to colour on / off (live devices)"},
      {"d",            {{'d', ACTION_DEPTH_PICTURE}},                        "depth thumbnail: grey / coloured depth"},
      {"t",            {{'t', ACTION_THUMBNAILS}},                           "thumbnails on / off"},
      {"- +",          {{'-', ACTION_POINTS_SMALLER}, {'+', ACTION_POINTS_BIGGER}, {'=', ACTION_POINTS_BIGGER}},
                                                                             "smaller / bigger points, 1 to 16 px"},
      {"n",            {{'n', ACTION_NEXT_STEP}},                            "points: every 4th, 2nd, every, 8th pixel"},
      {"c",            {{'c', ACTION_NEXT_COLOURS}},                         "colours: picture, depth, height, one colour"},
      {"7 8",          {{'7', ACTION_NEAR_NEARER}, {'8', ACTION_NEAR_FARTHER}}, "near limit nearer / farther"},
      {"9 0",          {{'9', ACTION_FAR_NEARER}, {'0', ACTION_FAR_FARTHER}}, "far limit nearer / farther"},
      {"o",            {{'o', ACTION_INFO_LINE}},                            "information line on / off"},
      {"l",            {{'l', ACTION_INFO_LINE_TO_LOG}},                     "information line to the log"},
      {"r",            {{'r', ACTION_RECORD}},                               "record to an ONI file / stop"},
      {"p",            {{'p', ACTION_EXPORT_CLOUD}},                         "point cloud to a PLY file"},
      {"s",            {{'s', ACTION_SAVE_WINDOW}},                          "window to a PNG file"},
      {"space",        {{' ', ACTION_PAUSE}},                                "pause / play (recordings)"},
      {", .",          {{',', ACTION_STEP_BACK}, {'.', ACTION_STEP_FORWARD}}, "one frame back / forward (recordings)"},
      {"< >",          {{'<', ACTION_JUMP_BACK}, {'>', ACTION_JUMP_FORWARD},
                        {kViewerLeftKey, ACTION_JUMP_BACK}, {kViewerRightKey, ACTION_JUMP_FORWARD}},
                                                                            "10 frames back / forward, or Left / Right (recordings)"},
      {"Home",         {{kViewerHomeKey, ACTION_FIRST_FRAME}},               "first frame (recordings)"},
      {"[ ]",          {{'[', ACTION_SLOWER}, {']', ACTION_FASTER}},         "half / double speed, 1/8x to 8x (recordings)"},
      {"z",            {{'z', ACTION_FRAME_CLOUD}},                          "frame the cloud: orbit its centre, all of it in view"},
      {"1 2 3",        {{'1', ACTION_VIEW_FRONT}, {'2', ACTION_VIEW_TOP}, {'3', ACTION_VIEW_SIDE}},
                                                                            "front / top / side view of the orbit target"},
      {"k",            {{'k', ACTION_SAVE_VIEW}},                            "save the view (kept across runs)"},
      {"u",            {{'u', ACTION_RESTORE_VIEW}},                         "restore the saved view"},
      {"Esc",          {{kViewerEscKey, ACTION_QUIT}},                       "quit"},
      {"legend drag",  {},                                                   "depth legend's ends: near / far limit"},
      {"left drag",    {},                                                   "orbit (near the edge: roll)"},
      {"right drag",   {},                                                   "dolly; middle drag or m + drag: pan"},
      {"wheel",        {},                                                   "dolly toward the orbit target"},
      {"Ctrl+double click", {},                                              "orbit the point under the pointer (or Shift)"},
      {"progress bar", {},                                                   "click or drag: go to that frame (recordings)"},
      {"double click", {},                                                   "first view"},
  };
  // clang-format on
  return rows;
}

namespace {

// The first match wins, so a code entered in two rows would only ever give the action of the
// earlier one.
ofViewerAction exactAction(int key) {
  for (const ofViewerKeyRow& row : ofViewerKeyRows()) {
    for (const ofViewerKey& k : row.keys) {
      if (k.code == key) return k.action;
    }
  }
  return ACTION_NONE;
}

}  // namespace

ofViewerAction ofViewerKeyAction(int key) {
  // The exact code is tried first, so a capital can be given an action of its own. 'Z' has no
  // entry, so 90 - 65 + 97 = 122 looks up 'z' and frames the cloud. Codes that match neither way
  // give ACTION_NONE.
  const ofViewerAction action = exactAction(key);
  // Shift or Caps Lock: a capital without a row of its own is its small letter.
  if (action == ACTION_NONE && key >= 'A' && key <= 'Z') return exactAction(key - 'A' + 'a');
  return action;
}

// Relies on the camera actions standing together in the enum, from ACTION_FRAME_CLOUD to
// ACTION_RESTORE_VIEW. A new one must be declared between these two to be counted, and other
// actions must stay out of that range.
bool ofIsCameraAction(ofViewerAction action) { return action >= ACTION_FRAME_CLOUD && action <= ACTION_RESTORE_VIEW; }

// The same kind of range test, so playback actions belong between ACTION_PAUSE and ACTION_FASTER
// in the enum.
bool ofIsPlaybackAction(ofViewerAction action) { return action >= ACTION_PAUSE && action <= ACTION_FASTER; }

std::string ofViewerKeyLine(const ofViewerKeyRow& row) {
  std::string line = row.label;
  // The label 'h' gets 10 spaces, so its help starts at column 11. 'legend drag' has 11 characters
  // and fills the column, so it gets 2 spaces and its help starts at 13. Testing the size first
  // also keeps the unsigned subtraction from wrapping round for longer labels.
  line.append(line.size() < kLabelColumn ? kLabelColumn - line.size() : 2, ' ');
  return line + row.help;
}

std::string ofViewerKeysUsage() {
  std::string text = "Keys and mouse in the window:\n";
  // Rows are indented by two spaces under the heading, and each ends in a newline, the last one
  // too.
  for (const ofViewerKeyRow& row : ofViewerKeyRows()) text += "  " + ofViewerKeyLine(row) + "\n";
  return text;
}

std::string ofViewerKeysMarkdown() {
  std::string text = "| key | what it does |\n|---|---|\n";
  for (const ofViewerKeyRow& row : ofViewerKeyRows()) {
    // Backquotes make labels such as '< >' and '[ ]' show as they are. The help text goes in
    // unchanged, so a '|' in it would split the table's cell.
    text += std::string("| `") + row.label + "` | " + row.help + " |\n";
  }
  return text;
}

std::string ofViewerPlaybackKeyLabels() {
  std::string labels;
  for (const ofViewerKeyRow& row : ofViewerKeyRows()) {
    // The empty test must come first, since front() on an empty list is undefined. The first key's
    // action decides for the whole row, so a row should not mix playback keys with others.
    if (row.keys.empty() || !ofIsPlaybackAction(row.keys.front().action)) continue;
    // The space goes in front of each label but the first, so none trails: rows labelled 'space'
    // and ', .' come out as 'space , .'.
    if (!labels.empty()) labels += ' ';
    labels += row.label;
  }
  return labels;
}
