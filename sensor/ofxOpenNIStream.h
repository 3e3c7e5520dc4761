// The sensor's streams as the code above the sensor layer names them (no OpenNI needed).
#pragma once

enum class ofxOpenNIStream {
  Depth,  // depth in millimetres
  Image,  // the colour picture
  Infra,  // the infrared picture
  None,   // no stream (a recorded moment with depth alone has no picture)
};
