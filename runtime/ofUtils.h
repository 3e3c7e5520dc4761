// Small process-wide utilities: the elapsed-time clock, random seeding, data paths, integer text.
#pragma once

#include <cstdint>
#include <string>

// Restarts the elapsed-time clock (the runner does this once at start).
void ofRestartClock();
// Milliseconds since the last restart (since boot before the first restart). Never wraps.
int64_t ofElapsedMillis();
// Seconds since the last restart, millisecond resolution.
float ofElapsedSeconds();
// Seeds the C library's rand() from the monotonic millisecond counter.
void ofSeedRandomFromClock();
// Blocks the calling thread for the given number of milliseconds (nothing for 0 or less).
void ofSleepMillis(int64_t millis);

// Source of the millisecond counter behind the clock: milliseconds of a monotonic clock.
using ofMillisCounter = uint64_t (*)();
// Replaces the counter (tests drive the clock with it); null restores the system's monotonic clock.
void ofSetMillisCounter(ofMillisCounter counter);
// The system's monotonic millisecond counter (milliseconds since boot, 64-bit).
uint64_t ofSystemMillis();
// Replaces what ofSleepMillis does (tests record the requested pauses); null restores sleeping.
using ofMillisSleeper = void (*)(int64_t millis);
void ofSetMillisSleeper(ofMillisSleeper sleeper);

// Puts relative file names under the data folder "data/"; absolute paths (leading '/',
// drive letter "X:") and paths already under the data folder (either slash style) stay as given.
std::string ofResolveDataPath(const std::string& path);
// The value in decimal, e.g. "-12", "0".
std::string ofIntToText(int value);

// The folder of the running program's file (from /proc/self/exe, else from the name it was started
// by), without a trailing slash; empty when neither can be read.
std::string ofProgramDir();
// Where a file the program ships lies: `buildRelative` below the program's folder when that file
// exists there (a build folder), else `installedRelative` below it (an installed program finds its
// files relative to its own prefix, e.g. "../share/depthviewer"). Never the current folder.
std::string ofProgramFile(const std::string& buildRelative, const std::string& installedRelative,
                          const std::string& name);
// ofProgramFile with the installed program's own folders: its private programs and modules
// (lib/<multiarch>/depthviewer under the prefix) and its data (share/depthviewer).
std::string ofPackageLibFile(const std::string& buildRelative, const std::string& name);
std::string ofPackageDataFile(const std::string& buildRelative, const std::string& name);
