// The runtime's guarded call: runs a body and lets no exception escape it. Used where an escaping
// exception would end the process or reach C code (GLUT callbacks, exit, the Esc key, workers).
// Private to the runtime layer.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "ofLog.h"

// Runs body(); a std::exception is logged as an error under `module` as "<what>: <e.what()>",
// anything else as "<unknown>".
template <class F>
void ofGuardedCall(const std::string& module, const std::string& what, const std::string& unknown, F&& body) {
  try {
    std::forward<F>(body)();
  } catch (const std::exception& e) {
    ofLogError(module) << what << ": " << e.what();
  } catch (...) {
    ofLogError(module) << unknown;
  }
}
