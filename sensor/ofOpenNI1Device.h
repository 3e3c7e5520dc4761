// Private to the sensor layer: a live device opened through an OpenNI 1 context, behind the same
// interface as the devices OpenNI 2 drives. It holds the device node and the depth, colour and
// infrared generators it starts on it, and hands their frames over a moment at a time. The context
// is the sensor's: it outlives the device, unless it is shut down under it (forgetNodes).
#pragma once

#include <XnOpenNI.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ofLiveDevice.h"
#include "ofxOpenNI.h"
#include "ofxOpenNIFrameSink.h"

class ofOpenNI1Device : public ofLiveDevice {
 public:
  // device: the device node opened in context (a reference is taken; null for the nodes of a set-up
  // XML file that made none). devicesFound: how many devices the context found (with one, a module
  // whose generators name no device still serves it). Lines are logged under logName.
  ofOpenNI1Device(XnContext* context, XnNodeHandle device, int devicesFound, std::string name, std::string serial,
                  std::string logName);
  // Stops the streams (parting frame-synced ones first) and lets go of every node.
  ~ofOpenNI1Device() override;
  ofOpenNI1Device(const ofOpenNI1Device&) = delete;
  ofOpenNI1Device& operator=(const ofOpenNI1Device&) = delete;

  // Takes over a generator a set-up XML file made and started: the stream is on from here.
  void adopt(ofxOpenNIStream stream, XnNodeHandle node);
  // The stream's generator (null while it is off) and the device node, for direct OpenNI calls.
  XnNodeHandle node(ofxOpenNIStream stream) const;
  XnNodeHandle deviceNode() const { return device.get(); }
  // Hands every set of frames readFrames takes to sink (a recorder) while the nodes hold them, before
  // they are given out; null detaches. Once this returns, the sink it replaced gets no more frames.
  void setFrameSink(std::shared_ptr<ofxOpenNIFrameSink> sink);
  // The context shut down and destroyed every node: the handles are forgotten, never released.
  void forgetNodes();

  const char* runtime() const override { return "OpenNI 1"; }
  const std::string& name() const override { return deviceName; }
  const std::string& serial() const override { return deviceSerial; }
  std::vector<ofxOpenNIMode> modes(ofxOpenNIStream stream) const override;
  bool start(ofxOpenNIStream stream, const ofxOpenNIMode& request, std::string* why) override;
  void stop(ofxOpenNIStream stream) override;
  bool isOn(ofxOpenNIStream stream) const override;
  ofxOpenNIMode mode(ofxOpenNIStream stream) const override;
  bool setMirror(bool mirror, std::string* why) override;
  bool setRegistration(bool registered, std::string* why) override;
  bool isRegistered() const override;
  bool readFrames(int timeoutMs, const std::function<void(const ofLiveFrames&)>& take) override;
  std::string goneReason() const override;
  int maxDepth() const override;
  void depthToWorld(const ofVector3* in, ofVector3* out, std::size_t count) const override;
  // OpenNI 1's own recorder, as the sensor's recorder runs it (an OpenNI 1 recording, every stream
  // lossless), fed from readFrames.
  std::shared_ptr<ofLiveRecording> record(const std::string& file, const ofLiveRecording::FrameHook& hook,
                                          std::string* why) override;

 private:
  bool matchMode(XnNodeHandle node, ofxOpenNIStream stream, ofxOpenNIMode* mode, std::string* why) const;
  void syncFrames();    // under lock
  void unsyncFrames();  // under lock
  void watch(int index);
  void unwatch(int index);
  static void XN_CALLBACK_TYPE onNewData(XnNodeHandle node, void* cookie);
  void logStatus(ofLogLevel level, const std::string& text, XnStatus status) const;
  bool readNow(const std::function<void(const ofLiveFrames&)>& take);  // under lock

  XnContext* context;
  int devicesFound;
  std::string deviceName, deviceSerial, logName;
  ofxOpenNINode device;
  // depth, image, infrared; each with its new-data registration while it is on.
  ofxOpenNINode nodes[3];
  XnCallbackHandle watches[3] = {nullptr, nullptr, nullptr};
  // The streams and their frames: one operation at a time (a read holds it while it hands out frames).
  mutable std::mutex lock;
  std::shared_ptr<ofxOpenNIFrameSink> sink;  // under lock
  // Woken by a node's new-data notification (OpenNI's thread).
  std::mutex wakeMutex;
  std::condition_variable wake;
  bool woken = false;  // under wakeMutex
  XnDepthMetaData* depthMetaData;
  XnImageMetaData* imageMetaData;
  XnIRMetaData* infraMetaData;
  std::atomic<bool> formatWarned{false};  // a picture format that cannot be shown was logged
  // What a recording record() started reaches the device by: null once the device is gone.
  struct Link {
    std::mutex mutex;
    ofOpenNI1Device* device = nullptr;  // under mutex
  };
  std::shared_ptr<Link> link = std::make_shared<Link>();
  mutable std::vector<XnVector3D> scratchIn, scratchOut;  // depthToWorld (main thread)
};
