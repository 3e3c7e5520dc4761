// The runtime's guarded call: runs a body and lets no exception escape it. Used where an escaping
// exception would end the process or reach C code (GLUT callbacks, exit, the Esc key, workers).
// Private to the runtime layer.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "ofLog.h"

// Runs body(); a std::exception is logged as an error under `module` as "<what>: <e.what()>",
// anything else as "<unknown>". Returns whether the body returned normally; on an exception, *error
// (when given) receives e.what(), or nothing for anything else.
template <class F>
bool ofGuardedCall(const std::string& module, const std::string& what, const std::string& unknown, F&& body,
                   std::string* error = nullptr) {
  try {
    std::forward<F>(body)();
    return true;
  } catch (const std::exception& e) {
    ofLogError(module) << what << ": " << e.what();
    if (error) *error = e.what();
  } catch (...) {
    ofLogError(module) << unknown;
    if (error) error->clear();
  }
  return false;
}
