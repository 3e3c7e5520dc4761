// Messages in the window: what a user's action or the source's state came to (a file saved, a
// refusal, a device gone), shown near the top of the window as well as logged. Two kinds:
//  - a passing message shows for a few seconds, then goes; the newest is at the bottom and at most
//    kShown are on screen at once;
//  - a standing message (one per topic, e.g. "device") stays until its topic is cleared, above the
//    passing ones.
// Main thread only. The clock is passed in (milliseconds, any origin), so the timing can be tested.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ofScreenMessages {
 public:
  static constexpr int64_t kDefaultMs = 4000;  // how long a passing message shows
  static constexpr std::size_t kShown = 4;     // passing messages on screen at once

  // A passing message from nowMs on, for ms milliseconds. An empty text is ignored.
  void post(const std::string& text, int64_t nowMs, int64_t ms = kDefaultMs);
  // The standing message of a topic; an empty text clears it.
  void setStanding(const std::string& topic, const std::string& text);
  const std::string& standing(const std::string& topic) const;
  // Drops what has had its time. True when the lines shown changed since the last call (the window
  // should be drawn again).
  bool update(int64_t nowMs);
  // What shows now, top to bottom: the standing messages (in the order their topics were first
  // set), then the passing ones, oldest first.
  std::vector<std::string> lines() const;
  // Draws the lines centred near the top of a window of that size, each on a dark band.
  void draw(int windowWidth, int windowHeight) const;

 private:
  struct Passing {
    std::string text;
    int64_t until;
  };
  struct Standing {
    std::string topic, text;
  };
  std::vector<Passing> passing;
  std::vector<Standing> standings;
  std::vector<std::string> lastLines;
};
