// Starting OpenNI 2 in a program that calls it directly (oni2-maker, the driver's tests) rather
// than through the sensor layer's loader.
#pragma once

#include <OpenNI.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace oni2start {

// OpenNI 2 unloads its drivers at shutdown, and a leak checker cannot name the library of an
// allocation made by one that is gone. Holding OpenNI 2's file driver (it keeps a few allocations
// for good) past the shutdown lets the checker name it, as the system library it is.
inline void keepFileDriverMapped() {
  const char* paths = std::getenv("LD_LIBRARY_PATH");
  std::string rest = paths != nullptr ? paths : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string dir = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    const std::string driver = dir + "/OpenNI2/Drivers/libOniFile.so.0";
    if (dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr) return;
  }
}

// OpenNI 2 initialised, its file driver held; false when it does not start.
inline bool start() {
  if (openni::OpenNI::initialize() != openni::STATUS_OK) return false;
  keepFileDriverMapped();
  return true;
}

}  // namespace oni2start
