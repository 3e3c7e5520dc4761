// The saved view: the orbit camera's target, position and orientation in a small text file in the
// user's config folder ($XDG_CONFIG_HOME/depthviewer/view.txt, else ~/.config/depthviewer/view.txt),
// so that it lasts across runs. The file is written whole or not at all; a file that is not a saved
// view (damaged, cut short, another program's, too big) is refused with the reason and never changed
// by reading. Any thread; no state.
#pragma once

#include <string>

#include "ofEasyCam.h"

namespace ofViewStore {

// The first line of a saved view.
constexpr const char* kHeader = "depthviewer view 1";
// Larger files are never read: a saved view is a few lines.
constexpr std::size_t kMaxBytes = 4096;

// The file the view is saved in; empty (with the reason) when neither XDG_CONFIG_HOME (an absolute
// path) nor HOME is set.
std::string viewFile(std::string* why);
// The text a pose is saved as.
std::string compose(const ofEasyCam::Pose& pose);
// The pose a saved text holds; false with the reason when it is not a saved view.
bool parse(const std::string& text, ofEasyCam::Pose* pose, std::string* why);

// Writes the pose to path (its folder is made if missing), whole or not at all. False with the reason.
bool save(const std::string& path, const ofEasyCam::Pose& pose, std::string* why);
// What the last save left at path. Status: LOADED, MISSING (nothing saved yet) or REFUSED (why set).
enum LoadStatus { LOADED, MISSING, REFUSED };
LoadStatus load(const std::string& path, ofEasyCam::Pose* pose, std::string* why);

}  // namespace ofViewStore
