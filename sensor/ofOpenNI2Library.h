// Private to the sensor layer: OpenNI 2's library is loaded when the program first needs it, not
// when it starts, so a program that never asks for an OpenNI 2 device or recording never maps it,
// and a machine without it still runs everything else.
#pragma once

#include <string>

// Loads libOpenNI2.so.0 (as the dynamic loader finds it: LD_LIBRARY_PATH first, so a private copy
// with its own drivers beside it is taken) once per process. False with the one line why when it is
// missing or lacks a function the sensor calls; every later call gives the same answer. Any thread.
bool ofOpenNI2LibraryLoaded(std::string* why = nullptr);
