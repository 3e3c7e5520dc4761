// The software depth sensor: an OpenNI 1.x module (libdvsoftdevice.so) that OpenNI loads like a
// sensor driver when its module list names it. It is a simulation: one device that draws the
// synthetic scene of ofSyntheticScene.h on its own thread in real time, so the live path of the
// viewer and the sensor layer (device enumeration, generators made from a device, new-data
// notification and waits, mirror, registration, output modes, colour/infrared exclusion, a device
// that stops delivering) runs without hardware. The build writes a module list naming only this
// module (and OpenNI's mock-node, codec and recorder modules) into BUILD/softdevice/var/lib/ni/modules.xml;
// OpenNI reads it when OPEN_NI_INSTALL_PATH is BUILD/softdevice. Nothing registers it system-wide.
//
// What it presents:
//   device   vendor kVendor, name kDeviceName, serial kSerial (device-identification capability),
//            error-state capability.
//   depth    640 x 480 at 30 fps, 320 x 240 at 30 and 60 fps; 16-bit millimetres, max depth 10000,
//            the recordings' field of view. Capabilities: mirror, alternative viewpoint (onto the
//            image generator), frame sync (with the image or infrared generator), cropping,
//            error state.
//   image    640 x 480 at 30 fps, RGB24. Mirror, frame sync, cropping, error state.
//   infrared 640 x 480 at 30 fps, 16-bit. Mirror, frame sync, cropping, error state.
// The image and infrared generators of one device cannot generate at once (as on a Kinect):
// starting one while the other generates fails with XN_STATUS_INVALID_OPERATION.
//
// Timing: the device clock ticks every 1/60 s from the moment its first generator starts; a 30 fps
// generator delivers on every second tick, a 60 fps one on every tick. Every generator delivering
// on a tick gets the same timestamp (microseconds since the first generator started) and the same
// scene frame, so depth and picture of one moment always agree. Scene frames count the device's
// 30 fps moments from 1 (a 60 fps frame between two moments repeats the last); a tick the device
// is too late for (a loaded machine) is skipped, and the scene frame still counts on by one.
// Frame ids count each generator's own frames from 1. A generator signals OpenNI's new-data event
// from the device thread; UpdateData makes the newest frame current.
//
// Viewpoint: unregistered, the depth picture is the scene seen kViewpointOffset pixels (at 640
// columns; half that at 320) further right than the colour camera sees it: depth pixel (x, y)
// holds the scene depth at (x + offset, y), and no reading (0) where that lies outside the
// picture. Registered onto the image generator (xnSetViewPoint), depth pixel (x, y) lines up with
// colour pixel (x, y).
//
// Faults, chosen by environment variables read when the device is created (the first node of a
// context that belongs to it):
//   DV_SOFTDEVICE_UNPLUG_AFTER=N      deliver N scene frames, then stop for good (an unplug): waits
//                                     time out and every node's error state (and the context's)
//                                     reports XN_STATUS_DEVICE_NOT_CONNECTED.
//   DV_SOFTDEVICE_JITTER_MS=J         every tick comes up to J ms late (uniformly, J <= 15).
//   DV_SOFTDEVICE_FIRST_FRAME_DELAY=S the first frame comes S seconds (a decimal) after the first
//                                     generator starts.
//   DV_SOFTDEVICE_THROW_AFTER=N       deliver N scene frames, then the device thread throws (a driver
//                                     fault): the exception is logged as an error under the thread's
//                                     name, and the device is gone as after an unplug.
// Variant, chosen by an environment variable read when OpenNI enumerates the nodes:
//   DV_SOFTDEVICE_NO_IMAGE=1          a device without a colour camera (as an Xtion PRO): depth and
//                                     infrared only; no image generator is offered.
#pragma once

#include <cstdint>

namespace ofSoftDevice {

constexpr const char* kVendor = "depthviewer";
constexpr const char* kDeviceName = "SoftDevice";
constexpr const char* kProductName = "depthviewer software depth sensor (simulation)";
constexpr const char* kSerial = "DV-SOFT-0001";

constexpr int kViewpointOffset = 32;  // pixels at 640 columns
constexpr int kTickHz = 60;           // device clock

constexpr const char* kUnplugAfterEnv = "DV_SOFTDEVICE_UNPLUG_AFTER";
constexpr const char* kJitterEnv = "DV_SOFTDEVICE_JITTER_MS";
constexpr const char* kFirstFrameDelayEnv = "DV_SOFTDEVICE_FIRST_FRAME_DELAY";
constexpr const char* kThrowAfterEnv = "DV_SOFTDEVICE_THROW_AFTER";
constexpr const char* kNoImageEnv = "DV_SOFTDEVICE_NO_IMAGE";

// Source column in the 640-column scene of depth column x of a picture w columns wide, before
// mirroring; -1 = outside the scene (no reading).
inline int depthSourceColumn(int x, int w, bool registered) {
  const int scale = 640 / w;
  const int sx = x * scale + (registered ? 0 : kViewpointOffset);
  return sx < 640 ? sx : -1;
}

}  // namespace ofSoftDevice
