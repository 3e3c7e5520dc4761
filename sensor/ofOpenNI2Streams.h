// Private to the sensor layer's OpenNI 2 code: the sensor's streams as OpenNI 2 names them, their
// place in the per-stream arrays (depth, colour, infrared), and the pixel formats the conversions take.
#pragma once

#include <OpenNI.h>

#include "ofxOpenNIStream.h"

namespace ofOpenNI2Streams {

constexpr ofxOpenNIStream kStreams[3] = {ofxOpenNIStream::Depth, ofxOpenNIStream::Image, ofxOpenNIStream::Infra};

inline int indexOf(ofxOpenNIStream stream) {
  return stream == ofxOpenNIStream::Depth ? 0 : stream == ofxOpenNIStream::Image ? 1 : 2;
}

inline openni::SensorType sensorOf(ofxOpenNIStream stream) {
  return stream == ofxOpenNIStream::Depth   ? openni::SENSOR_DEPTH
         : stream == ofxOpenNIStream::Image ? openni::SENSOR_COLOR
                                            : openni::SENSOR_IR;
}

// Depth in millimetres, colour in RGB888, infrared in GRAY16.
inline bool formatFits(ofxOpenNIStream stream, openni::PixelFormat f) {
  if (stream == ofxOpenNIStream::Depth) return f == openni::PIXEL_FORMAT_DEPTH_1_MM;
  if (stream == ofxOpenNIStream::Image) return f == openni::PIXEL_FORMAT_RGB888;
  return f == openni::PIXEL_FORMAT_GRAY16;
}

}  // namespace ofOpenNI2Streams
