// The viewer's keys and mouse gestures, in one table: which key does what, and the words that say
// so. The key dispatch (testApp::keyPressed), the help panel ('h'), the keys section of --help and
// the README's key list are all made from it.
#pragma once

#include <string>
#include <vector>

// What a key does.
enum ofViewerAction {
  ACTION_NONE,  // not a key of the viewer (or a mouse gesture, which the camera handles)
  ACTION_HELP,
  ACTION_FULL_SCREEN,
  ACTION_SWAP_STREAM,
  ACTION_DEPTH_PICTURE,
  ACTION_INFO_LINE,
  ACTION_INFO_LINE_TO_LOG,
  ACTION_RECORD,
  ACTION_EXPORT_CLOUD,
  ACTION_SAVE_WINDOW,
  ACTION_POINTS_SMALLER,  // the cloud's keys (ofCloudStyle), and the thumbnails
  ACTION_POINTS_BIGGER,
  ACTION_NEXT_STEP,
  ACTION_NEXT_COLOURS,
  ACTION_NEAR_NEARER,
  ACTION_NEAR_FARTHER,
  ACTION_FAR_NEARER,
  ACTION_FAR_FARTHER,
  ACTION_THUMBNAILS,
  ACTION_MIRROR,        // live devices
  ACTION_REGISTRATION,  // live devices: depth registered onto colour
  ACTION_PAUSE,         // the playback keys, from here to ACTION_FASTER
  ACTION_STEP_BACK,
  ACTION_STEP_FORWARD,
  ACTION_JUMP_BACK,
  ACTION_JUMP_FORWARD,
  ACTION_FIRST_FRAME,
  ACTION_SLOWER,
  ACTION_FASTER,
  ACTION_FRAME_CLOUD,  // the camera keys, from here to ACTION_RESTORE_VIEW
  ACTION_VIEW_FRONT,
  ACTION_VIEW_TOP,
  ACTION_VIEW_SIDE,
  ACTION_SAVE_VIEW,
  ACTION_RESTORE_VIEW,
  ACTION_QUIT,  // Esc: the runtime ends the program once the key's handlers have run
};

// A key and what it does.
struct ofViewerKey {
  int code = 0;  // as the runtime delivers it (a character, or 0x100 | GLUT's code for a special key)
  ofViewerAction action = ACTION_NONE;
};

// One row of the table: one key (or a pair that goes together, or a mouse gesture), as the help
// shows it.
struct ofViewerKeyRow {
  const char* label;              // "f", ", .", "Home", "left drag"
  std::vector<ofViewerKey> keys;  // empty for a mouse gesture
  const char* help;               // "window / full screen"
};

// GLUT's Home, Left and Right keys as the runtime delivers special keys.
constexpr int kViewerHomeKey = 0x100 | 106;
constexpr int kViewerLeftKey = 0x100 | 100;
constexpr int kViewerRightKey = 0x100 | 102;
constexpr int kViewerEscKey = 27;

// The rows in the order the help lists them: keys, then the mouse.
const std::vector<ofViewerKeyRow>& ofViewerKeyRows();
// What a key does; ACTION_NONE for a key that is not in the table. A capital letter that has no row
// of its own acts as its small letter (Shift or Caps Lock held).
ofViewerAction ofViewerKeyAction(int key);
// Whether the action is one of the camera keys.
bool ofIsCameraAction(ofViewerAction action);
// Whether the action is one of the playback keys (recordings only).
bool ofIsPlaybackAction(ofViewerAction action);

// A row as the help panel and --help show it: the label in a column of its own, then the help.
std::string ofViewerKeyLine(const ofViewerKeyRow& row);
// The keys section of --help: a heading, then one indented line a row.
std::string ofViewerKeysUsage();
// The README's key list: a Markdown table, one row a row, ending in a newline.
std::string ofViewerKeysMarkdown();
// The playback keys' labels, space-separated ("space , . Home [ ]").
std::string ofViewerPlaybackKeyLabels();
