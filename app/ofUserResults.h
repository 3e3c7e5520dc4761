// What a user's action came to (a file saved, a recording stopped, a refusal): one call logs it
// under "depthviewer" and queues it for the window, where the viewer's update shows it as a passing
// message (ofScreenMessages). Told from any thread (a point cloud is written on a thread of its
// own); shown on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ofLog.h"

class ofScreenMessages;

// Logs text at that level and queues it for the window. Any thread.
void ofTellUser(ofLogLevel level, const std::string& text);
// Main thread: posts what was told since the last call to `messages` from nowMs on, oldest first.
// True when there was any.
bool ofShowToldResults(ofScreenMessages& messages, int64_t nowMs);
// What is queued and not shown yet (tests); empties the queue.
std::vector<std::string> ofTakeToldResults();
