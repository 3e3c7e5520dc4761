// Looking for a live device again after it went away: a search in an OpenNI context of its own
// (so it runs on any thread, beside a sensor whose context still holds the dead nodes), the choice
// of which device found is the one that went away, and a thread that searches about once a second.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ofThread.h"

struct ofFoundDevice {
  std::string name;    // as the device gives it (else its vendor and the module's name for it)
  std::string serial;  // empty when the device tells none
};

struct ofDeviceSearchResult {
  std::vector<ofFoundDevice> devices;
  std::string failure;  // set when the runtime could not be started
};

// Every device the runtimes can open now: OpenNI 1's, each opened for a moment in a context made and
// released here to read its name and serial; then, where the process has started OpenNI 2, the
// devices its listeners say are there (with the serials its last enumeration read). Any thread.
ofDeviceSearchResult ofSearchDevices();

// Which of found is the device that went away (its serial goneSerial, empty when it told none):
// the one with the same serial; else, when exactly one device is found and it tells no serial or
// the one gone told none, that one. -1 when none is: nothing found, only other serials, or several
// devices that cannot be told apart.
int ofChooseReturnedDevice(const std::string& goneSerial, const std::vector<ofFoundDevice>& found);

// Looks for a device that went away, every period, on a thread of its own, until it is found (the
// thread then ends) or the search is stopped. A device found that is not the one (another serial)
// is logged once. Owner: main thread.
class ofDeviceSearcher : public ofThread {
 public:
  ~ofDeviceSearcher() override;

  // Starts looking for the device with that serial (see ofChooseReturnedDevice); the first search
  // comes at once. A search under way is stopped first.
  void begin(const std::string& serial, const std::string& name, int periodMs = 1000);
  // Stops the thread and waits for it: it leaves its wait at once, or when the search under way
  // has finished.
  void end();
  // Whether the device has been found (the thread has ended), with what was found.
  bool found(ofFoundDevice* device = nullptr);
  // Searches made since begin().
  int searches() const { return searchCount; }

 protected:
  void threadedFunction() override;

 private:
  std::string serial, name;  // of the device looked for; set before the thread starts
  int periodMs = 1000;
  std::mutex wakeMutex;
  std::condition_variable wake;
  bool stopAsked = false;  // under wakeMutex
  std::mutex resultMutex;
  bool foundIt = false;  // under resultMutex
  ofFoundDevice result;  // under resultMutex
  std::atomic<int> searchCount{0};
  std::vector<std::string> othersLogged;  // the thread's: devices found that are not the one
};
