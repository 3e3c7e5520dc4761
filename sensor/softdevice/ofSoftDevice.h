// The software depth sensor: an OpenNI 1.x module (libdvsoftdevice.so) that OpenNI loads like a
// sensor driver when its module list names it. It is a simulation: a device (or two) that draws the
// synthetic scene of ofSyntheticScene.h on its own thread in real time, so the live path of the
// viewer and the sensor layer (device enumeration, generators made from a device, new-data
// notification and waits, mirror, registration, output modes and pixel formats, colour/infrared
// exclusion, a device that goes away and comes back) runs without hardware. The build writes a module
// list naming only this module (and OpenNI's mock-node, codec and recorder modules) into
// BUILD/softdevice/var/lib/ni/modules.xml; OpenNI reads it when OPEN_NI_INSTALL_PATH is
// BUILD/softdevice. Nothing registers it system-wide. The same devices are also an OpenNI 2 driver
// (libdvsoftdevice2.so.0, ofSoftDevice2Driver.cpp, in BUILD/openni2/OpenNI2/Drivers beside a link
// to libOpenNI2 that LD_LIBRARY_PATH=BUILD/openni2 makes programs load). Both are faces of one core
// (ofSoftDeviceCore.h: the clock, the bus, the faults, the drawing), so what follows holds for both;
// in OpenNI 2's terms, see ofSoftDevice2Driver.cpp. The two drivers keep separate buses: a process
// that loads both has each device twice, once per runtime.
//
// What it presents, per device:
//   device   vendor kVendor, name kDeviceName, serial serialOf(index) (device-identification
//            capability), error-state capability; creation info "softdevice/<serial>".
//   depth    640 x 480 and 320 x 240, each at 30 and 60 fps; 16-bit millimetres, max depth 10000,
//            the recordings' field of view. Capabilities: mirror, alternative viewpoint (onto the
//            image generator), frame sync (with the image or infrared generator), cropping,
//            error state. Properties (GetIntProperty/GetRealProperty): int "ZPD" kZeroPlaneDistance
//            (mm), real "ZPPS" kZeroPlanePixelSize (mm per pixel at 1280 columns), real "LDDIS"
//            kEmitterDistance (cm), int "ShadowValue" and "NoSampleValue" 0 (what depth holds where
//            there is no reading), int "MaxShift" kMaxShift. A projection with the focal length
//            (ZPD / ZPPS) * (w / 1280) pixels at width w agrees with the field of view.
//   image    320 x 240 at 30 and 60 fps, 640 x 480 at 30, 1280 x 1024 at 15 and 30; pixel formats
//            RGB24 (the default), YUV422 (OpenNI's byte order U Y0 V Y1, full-range BT.601, the
//            chroma of a pixel pair from their mean) and GRAYSCALE_8_BIT (that luma). Mirror, frame
//            sync, cropping, error state.
//   infrared 640 x 480 and 320 x 240 at 30 fps, 16-bit. Mirror, frame sync, cropping, error state.
// The image and infrared generators of one device cannot generate at once (as on a Kinect):
// starting one while the other generates fails with XN_STATUS_INVALID_OPERATION. Changing the
// output mode, pixel format, mirror, viewpoint or cropping drops the frame being made; a change of
// size also withdraws the current one (until the next frame, the node has no data).
//
// Geometry: every picture covers the field of view of the 640 x 480 scene, scaled uniformly by
// width: pixel (X, Y) of a picture W wide shows scene pixel (X * 640 / W, Y * 640 / W) (pictureToScene).
// So 1280 x 1024 shows the scene at twice the scale in rows 0..959; rows 960..1023 lie below the
// scene and are black. Frame stamps sit in the scene's rows 0 and 479, so they show in rows 0 and
// 479 at 640, rows 0, 1, 958 and 959 at 1280, and row 0 only at 320.
//
// Viewpoint: depth and infrared come from the depth camera, kViewpointOffset scene pixels to the
// side of the colour camera. Unregistered, depth pixel (x, y) holds the scene depth at
// (depthSourceColumn(x, w, false), y * 640 / w) and no reading (0) where that lies outside the scene.
// Registered onto the image generator (xnSetViewPoint), depth pixel (x, y) lines up with colour
// pixel (x * W / w, y * W / w) of a colour picture W wide. Infrared is always from the depth
// camera's viewpoint, whatever the registration: infrared pixel (x, y) holds the scene's infrared
// sample at (depthSourceColumn(x, w, false), y * 640 / w), and 0 where that lies outside the scene;
// its frame stamp (the frame number as the sample) stays in the picture's own first columns, where
// the colour picture has it (pixels 0..7 of rows 0 and 479 at 640 columns).
//
// Timing: each device has its own clock (one per context it has nodes in); it starts when its
// first generator starts and ticks every 1/60 s (kTickHz): tick k (k = 1, 2, ...) is due k / 60 s
// after the start (plus the first-frame delay). A generator delivers on every (60 / fps)-th tick:
// 60 fps on every tick, 30 on every second, 15 on every fourth. The timestamp of tick k is its
// scheduled time in whole microseconds since the start, firstDelay + floor(k * 1000000 / 60)
// (tickTimestamp): the stamps of a 30 fps stream are whole 30 fps periods apart (33333 or 33334 us
// for consecutive ones) and never carry the thread's lateness or jitter. Every generator
// delivering on a tick gets the same timestamp and the same scene frame, so depth and picture of
// one moment always agree. Scene frames count the device's 30 fps moments from 1 (a 60 fps frame
// between two moments repeats the last); a tick the device is too late for (a loaded machine) is
// skipped, and the scene frame still counts on by one. Frame ids count each generator's own frames
// from 1. A generator signals OpenNI's new-data event from the device thread; UpdateData makes the
// newest frame current.
//
// The bus: what is plugged in is process-wide, as on a USB bus. Each device is one simulated unit
// whatever the number of OpenNI contexts; each context that makes nodes on it gets its own clock and
// thread for it. While a device is unplugged, no enumeration (in any context, old or new) finds it,
// and no node can be made on it (XN_STATUS_DEVICE_NOT_CONNECTED). Nodes made before an unplug stay
// dead for good: waits time out, every node's error state reports XN_STATUS_DEVICE_NOT_CONNECTED
// (the context's, XN_STATUS_MULTIPLE_NODES_ERROR when a generator and its device node are both
// there), and their device thread ends. (OpenNI itself lists a context's existing nodes when it
// enumerates: a context that still holds the dead device node sees that one, and no generator is
// offered on it.) When the device is back, an enumeration finds it again with the same serial, and
// nodes made then (in a new context, or in the old one once its dead nodes are released: until then
// OpenNI hands out those) stream normally with a fresh clock.
//
// Devices, chosen by an environment variable read when OpenNI enumerates the nodes:
//   DV_SOFTDEVICE_DEVICES=2           two devices, serials DV-SOFT-0001 and DV-SOFT-0002, enumerated
//                                     in that order, each with its own clock, nodes and faults.
//                                     Every generator is enumerated once per device with that
//                                     device's node as its needed node (creation info naming the
//                                     serial), so a query needing a device node gets that device's
//                                     generator. The second device's box is blue (kSecondBoxColour)
//                                     instead of red; its depth and everything else are the same.
//                                     Default 1.
//   DV_SOFTDEVICE_NO_IMAGE=1          devices without a colour camera (as an Xtion PRO): depth and
//                                     infrared only; no image generator is offered.
// Faults, chosen by environment variables read when a device's clock is made (the first node of a
// context on that device):
//   DV_SOFTDEVICE_UNPLUG_AFTER=N      deliver N scene frames, then the device is unplugged (see the
//                                     bus above). This happens once per device per process: after
//                                     it comes back it stays.
//   DV_SOFTDEVICE_REPLUG_AFTER=S      S seconds (a decimal) after the unplug, the device is back.
//                                     Unset: it stays away.
//   DV_SOFTDEVICE_JITTER_MS=J         every tick is delivered up to J ms late (uniformly, J <= 15);
//                                     the timestamps stay those of the schedule.
//   DV_SOFTDEVICE_FIRST_FRAME_DELAY=S the clock's ticks come S seconds (a decimal) later: the first
//                                     frame no earlier than S seconds after the first generator
//                                     starts, and every stamp S seconds more.
//   DV_SOFTDEVICE_THROW_AFTER=N       deliver N scene frames, then the device thread throws (a driver
//                                     fault): the exception is logged as an error under the thread's
//                                     name, and the nodes of that clock are dead as after an unplug
//                                     (the device stays on the bus).
//   DV_SOFTDEVICE_SESSION=ID          the plug state belongs to this label and to the values of
//                                     UNPLUG_AFTER and REPLUG_AFTER: when any of them changes, the
//                                     devices start afresh (plugged in, the unplug still to come),
//                                     as in a new process. Tests give each test its own label.
#pragma once

#include <cstdint>
#include <string>

namespace ofSoftDevice {

constexpr const char* kVendor = "depthviewer";
constexpr const char* kDeviceName = "SoftDevice";
constexpr const char* kProductName = "depthviewer software depth sensor (simulation)";
constexpr const char* kSerial = "DV-SOFT-0001";  // the first device's
constexpr int kMaxDevices = 2;

constexpr int kViewpointOffset = 32;  // scene pixels (640 columns)
constexpr int kTickHz = 60;           // device clock

// Depth node properties.
constexpr int kZeroPlaneDistance = 120;         // "ZPD", mm
constexpr double kZeroPlanePixelSize = 0.1042;  // "ZPPS", mm per pixel at 1280 columns
constexpr double kEmitterDistance = 7.5;        // "LDDIS", cm
constexpr int kMaxShift = 2047;                 // "MaxShift"

struct BoxColour {
  uint8_t r, g, b;
};
constexpr BoxColour kSecondBoxColour = {40, 40, 220};

constexpr const char* kDevicesEnv = "DV_SOFTDEVICE_DEVICES";
constexpr const char* kUnplugAfterEnv = "DV_SOFTDEVICE_UNPLUG_AFTER";
constexpr const char* kReplugAfterEnv = "DV_SOFTDEVICE_REPLUG_AFTER";
constexpr const char* kJitterEnv = "DV_SOFTDEVICE_JITTER_MS";
constexpr const char* kFirstFrameDelayEnv = "DV_SOFTDEVICE_FIRST_FRAME_DELAY";
constexpr const char* kThrowAfterEnv = "DV_SOFTDEVICE_THROW_AFTER";
constexpr const char* kNoImageEnv = "DV_SOFTDEVICE_NO_IMAGE";
constexpr const char* kSessionEnv = "DV_SOFTDEVICE_SESSION";

// The serial of device `index` (0 = the first): "DV-SOFT-0001", "DV-SOFT-0002".
inline std::string serialOf(int index) {
  const std::string number = std::to_string(index + 1);
  return "DV-SOFT-" + std::string(number.size() < 4 ? 4 - number.size() : 0, '0') + number;
}

// Scene coordinate (of the 640 x 480 scene) that picture coordinate v of a picture w wide shows.
inline int pictureToScene(int v, int w) { return v * 640 / w; }

// Source column in the 640-column scene of depth (or infrared) column x of a picture w columns
// wide, before mirroring; -1 = outside the scene (no reading).
inline int depthSourceColumn(int x, int w, bool registered) {
  const int sx = pictureToScene(x, w) + (registered ? 0 : kViewpointOffset);
  return sx < 640 ? sx : -1;
}

// Timestamp (us) of tick k of a clock whose first tick came firstDelayUs after it started.
inline uint64_t tickTimestamp(uint64_t k, uint64_t firstDelayUs = 0) { return firstDelayUs + k * 1000000u / kTickHz; }

}  // namespace ofSoftDevice
