// The viewer's key help: 'h' shows and hides a panel listing the keys and the mouse.
#pragma once

#include <string>
#include <vector>

class ofHelpOverlay {
 public:
  // The lines the panel shows, one key (or mouse gesture) a line: the rows of the key table.
  static const std::vector<std::string>& lines();
  bool isVisible() const { return visible; }
  void toggle() { visible = !visible; }
  // Draws the panel in the middle of a window of that size, in window pixels.
  void draw(int windowWidth, int windowHeight) const;

 private:
  bool visible = false;
};
