// Small pieces the viewer uses every frame without allocating.
#pragma once

#include "ofPixels.h"

// What src.extractChannel(channel) gives (the chosen channel, clamped to the ones there are, of
// every pixel; black for a buffer without channels), written into dst, whose storage is kept when it
// already has src's size and one channel. An unallocated or empty src leaves dst released.
void ofCopyChannel(const ofPixels& src, int channel, ofPixels& dst);

class ofCamera;
class ofRectangle;
struct ofPointView;

// The view the viewer's points are drawn in: `cam` begun on `viewport` (GL's, from the bottom-left)
// in a window of windowWidth x windowHeight, with the scene turned by tiltDegrees about x, as the
// viewer draws it (the camera's matrices, not GL's).
ofPointView ofSceneView(const ofCamera& cam, const ofRectangle& viewport, float tiltDegrees, int windowWidth,
                        int windowHeight);

class ofxOpenNI;
struct ofDepthUnprojection;
// The sensor's projective-to-world conversion for a depth picture of width x height as the GPU's
// cloud applies it (world x, y proportional to the depth), read off two pixels at 1000 mm.
ofDepthUnprojection ofSensorUnprojection(const ofxOpenNI& sensor, int width, int height);
