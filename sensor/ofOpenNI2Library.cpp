// OpenNI 2's C functions, each forwarding to the library loaded on first use. OpenNI 2's C++ header
// calls these by name; defining them here lets the sensor use that header without the program
// linking the library. A function the library lacks fails as OpenNI 2 fails (an error status, no
// object), so callers see a runtime that is not there rather than a crash.
#include "ofOpenNI2Library.h"

#include <OniCAPI.h>
#include <dlfcn.h>

#include <mutex>
#include <type_traits>

namespace {

struct Library {
  void* handle = nullptr;
  std::string why;
};

const Library& library() {
  // Never unloaded: OpenNI 2's threads and drivers may run until the process ends.
  static const Library* loaded = [] {
    auto* lib = new Library;
    lib->handle = dlopen("libOpenNI2.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (lib->handle == nullptr) {
      const char* error = dlerror();
      lib->why =
          std::string("OpenNI 2 is not available: ") + (error != nullptr ? error : "libOpenNI2.so.0 did not load");
    } else if (dlsym(lib->handle, "oniInitialize") == nullptr) {
      lib->why = "OpenNI 2 is not available: its library has no oniInitialize";
    }
    return lib;
  }();
  return *loaded;
}

void* symbol(const char* name) {
  const Library& lib = library();
  return lib.handle != nullptr ? dlsym(lib.handle, name) : nullptr;
}

template <typename R>
R failed() {
  if constexpr (std::is_same_v<R, OniStatus>) {
    return ONI_STATUS_ERROR;
  } else if constexpr (!std::is_void_v<R>) {
    return R{};
  }
}

}  // namespace

bool ofOpenNI2LibraryLoaded(std::string* why) {
  const Library& lib = library();
  if (!lib.why.empty() && why != nullptr) *why = lib.why;
  return lib.why.empty();
}

// Each forwarder looks its function up once (a function-local static: thread-safe).
#define DV_ONI(R, name, params, args)                         \
  R name params {                                             \
    using Fn = R(*) params;                                   \
    static const Fn fn = reinterpret_cast<Fn>(symbol(#name)); \
    if (fn == nullptr) return failed<R>();                    \
    return fn args;                                           \
  }

DV_ONI(OniStatus, oniInitialize, (int apiVersion), (apiVersion))
DV_ONI(void, oniShutdown, (), ())
DV_ONI(OniStatus, oniGetDeviceList, (OniDeviceInfo * *pDevices, int* pNumDevices), (pDevices, pNumDevices))
DV_ONI(OniStatus, oniReleaseDeviceList, (OniDeviceInfo * pDevices), (pDevices))
DV_ONI(OniStatus, oniRegisterDeviceCallbacks,
       (OniDeviceCallbacks * pCallbacks, void* pCookie, OniCallbackHandle* pHandle), (pCallbacks, pCookie, pHandle))
DV_ONI(void, oniUnregisterDeviceCallbacks, (OniCallbackHandle handle), (handle))
DV_ONI(OniStatus, oniWaitForAnyStream, (OniStreamHandle * pStreams, int numStreams, int* pStreamIndex, int timeout),
       (pStreams, numStreams, pStreamIndex, timeout))
DV_ONI(OniVersion, oniGetVersion, (), ())
DV_ONI(int, oniFormatBytesPerPixel, (OniPixelFormat format), (format))
DV_ONI(const char*, oniGetExtendedError, (), ())
DV_ONI(OniStatus, oniDeviceOpen, (const char* uri, OniDeviceHandle* pDevice), (uri, pDevice))
DV_ONI(OniStatus, oniDeviceClose, (OniDeviceHandle device), (device))
DV_ONI(const OniSensorInfo*, oniDeviceGetSensorInfo, (OniDeviceHandle device, OniSensorType sensorType),
       (device, sensorType))
DV_ONI(OniStatus, oniDeviceGetInfo, (OniDeviceHandle device, OniDeviceInfo* pInfo), (device, pInfo))
DV_ONI(OniStatus, oniDeviceCreateStream, (OniDeviceHandle device, OniSensorType sensorType, OniStreamHandle* pStream),
       (device, sensorType, pStream))
DV_ONI(OniStatus, oniDeviceEnableDepthColorSync, (OniDeviceHandle device), (device))
DV_ONI(void, oniDeviceDisableDepthColorSync, (OniDeviceHandle device), (device))
DV_ONI(OniBool, oniDeviceGetDepthColorSyncEnabled, (OniDeviceHandle device), (device))
DV_ONI(OniStatus, oniDeviceSetProperty, (OniDeviceHandle device, int propertyId, const void* data, int dataSize),
       (device, propertyId, data, dataSize))
DV_ONI(OniStatus, oniDeviceGetProperty, (OniDeviceHandle device, int propertyId, void* data, int* pDataSize),
       (device, propertyId, data, pDataSize))
DV_ONI(OniBool, oniDeviceIsPropertySupported, (OniDeviceHandle device, int propertyId), (device, propertyId))
DV_ONI(OniStatus, oniDeviceInvoke, (OniDeviceHandle device, int commandId, void* data, int dataSize),
       (device, commandId, data, dataSize))
DV_ONI(OniBool, oniDeviceIsCommandSupported, (OniDeviceHandle device, int commandId), (device, commandId))
DV_ONI(OniBool, oniDeviceIsImageRegistrationModeSupported, (OniDeviceHandle device, OniImageRegistrationMode mode),
       (device, mode))
DV_ONI(OniStatus, oniDeviceOpenEx, (const char* uri, const char* mode, OniDeviceHandle* pDevice), (uri, mode, pDevice))
DV_ONI(void, oniStreamDestroy, (OniStreamHandle stream), (stream))
DV_ONI(const OniSensorInfo*, oniStreamGetSensorInfo, (OniStreamHandle stream), (stream))
DV_ONI(OniStatus, oniStreamStart, (OniStreamHandle stream), (stream))
DV_ONI(void, oniStreamStop, (OniStreamHandle stream), (stream))
DV_ONI(OniStatus, oniStreamReadFrame, (OniStreamHandle stream, OniFrame** pFrame), (stream, pFrame))
DV_ONI(OniStatus, oniStreamRegisterNewFrameCallback,
       (OniStreamHandle stream, OniNewFrameCallback handler, void* pCookie, OniCallbackHandle* pHandle),
       (stream, handler, pCookie, pHandle))
DV_ONI(void, oniStreamUnregisterNewFrameCallback, (OniStreamHandle stream, OniCallbackHandle handle), (stream, handle))
DV_ONI(OniStatus, oniStreamSetProperty, (OniStreamHandle stream, int propertyId, const void* data, int dataSize),
       (stream, propertyId, data, dataSize))
DV_ONI(OniStatus, oniStreamGetProperty, (OniStreamHandle stream, int propertyId, void* data, int* pDataSize),
       (stream, propertyId, data, pDataSize))
DV_ONI(OniBool, oniStreamIsPropertySupported, (OniStreamHandle stream, int propertyId), (stream, propertyId))
DV_ONI(OniStatus, oniStreamInvoke, (OniStreamHandle stream, int commandId, void* data, int dataSize),
       (stream, commandId, data, dataSize))
DV_ONI(OniBool, oniStreamIsCommandSupported, (OniStreamHandle stream, int commandId), (stream, commandId))
DV_ONI(OniStatus, oniStreamSetFrameBuffersAllocator,
       (OniStreamHandle stream, OniFrameAllocBufferCallback alloc, OniFrameFreeBufferCallback free, void* pCookie),
       (stream, alloc, free, pCookie))
DV_ONI(void, oniFrameAddRef, (OniFrame * pFrame), (pFrame))
DV_ONI(void, oniFrameRelease, (OniFrame * pFrame), (pFrame))
DV_ONI(OniStatus, oniCreateRecorder, (const char* fileName, OniRecorderHandle* pRecorder), (fileName, pRecorder))
DV_ONI(OniStatus, oniRecorderAttachStream,
       (OniRecorderHandle recorder, OniStreamHandle stream, OniBool allowLossyCompression),
       (recorder, stream, allowLossyCompression))
DV_ONI(OniStatus, oniRecorderStart, (OniRecorderHandle recorder), (recorder))
DV_ONI(void, oniRecorderStop, (OniRecorderHandle recorder), (recorder))
DV_ONI(OniStatus, oniRecorderDestroy, (OniRecorderHandle * pRecorder), (pRecorder))
DV_ONI(OniStatus, oniCoordinateConverterDepthToWorld,
       (OniStreamHandle depthStream, float depthX, float depthY, float depthZ, float* pWorldX, float* pWorldY,
        float* pWorldZ),
       (depthStream, depthX, depthY, depthZ, pWorldX, pWorldY, pWorldZ))
DV_ONI(OniStatus, oniCoordinateConverterWorldToDepth,
       (OniStreamHandle depthStream, float worldX, float worldY, float worldZ, float* pDepthX, float* pDepthY,
        float* pDepthZ),
       (depthStream, worldX, worldY, worldZ, pDepthX, pDepthY, pDepthZ))
DV_ONI(OniStatus, oniCoordinateConverterDepthToColor,
       (OniStreamHandle depthStream, OniStreamHandle colorStream, int depthX, int depthY, OniDepthPixel depthZ,
        int* pColorX, int* pColorY),
       (depthStream, colorStream, depthX, depthY, depthZ, pColorX, pColorY))
DV_ONI(OniStatus, oniSetLogOutputFolder, (const char* strOutputFolder), (strOutputFolder))
DV_ONI(OniStatus, oniGetLogFileName, (char* strFileName, int nBufferSize), (strFileName, nBufferSize))
DV_ONI(OniStatus, oniSetLogMinSeverity, (int nMinSeverity), (nMinSeverity))
DV_ONI(OniStatus, oniSetLogConsoleOutput, (OniBool bConsoleOutput), (bConsoleOutput))
DV_ONI(OniStatus, oniSetLogFileOutput, (OniBool bFileOutput), (bFileOutput))

#undef DV_ONI
