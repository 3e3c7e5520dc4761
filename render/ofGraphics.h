// Drawing front-end: the current style and its history, forwarders to the current renderer, and the
// composite helpers (background gradient, axis triad, grid of lines, cube). Main thread only; every
// forwarder needs an installed renderer.
#pragma once

#include <deque>
#include <string>

#include "ofBaseRenderer.h"
#include "ofColor.h"
#include "ofRenderTypes.h"
#include "ofStyle.h"

class ofPath;

// Most saved styles kept by ofSaveStyle; older ones are discarded.
constexpr size_t OF_MAX_STYLE_HISTORY = 32;

// ---- style ----
ofStyle& ofCurrentStyle();                    // the one current style
const std::deque<ofStyle>& ofStyleHistory();  // saved styles, newest first
ofPath& ofSharedShapePath();                  // the shared shape path the style configures
void ofSetDrawColor(int r, int g, int b);     // 0..255; style keeps the low 8 bits, renderer gets the ints
void ofSetDrawColor(const ofRgbaByte& c);     // colour with its alpha
void ofSetStrokeWidth(float w);               // line width in pixels
void ofSetBitmapTextMode(int mode);           // ofBitmapTextMode; no renderer call
ofStyle ofCopyCurrentStyle();                 // a copy of the current style
void ofApplyStyle(const ofStyle& s);          // makes s current, renderer included
void ofSaveStyle();                           // pushes a copy of the current style (max 32)
void ofRestoreStyle();                        // applies and drops the newest saved style, if any
void ofClearStyleHistory();                   // forgets every saved style (tests)

// ---- forwarders to the current renderer ----
void ofSaveView();                         // pushView
void ofRestoreView();                      // popView
void ofSetViewport(const ofRectangle& r);  // y from the top
void ofSetViewport(float x, float y, float w, float h, bool invertY);
ofRectangle ofCurrentViewport();  // GL viewport
int ofViewportWidth();
int ofViewportHeight();
void ofSetHandedness(int handedness);  // ofHandedness
void ofResetScreenView();              // default screen perspective
void ofPushTransform();                // push the current matrix
void ofPopTransform();                 // pop the current matrix
void ofTranslateBy(float x, float y, float z);
void ofScaleBy(float x, float y, float z);
void ofRotateAbout(float degrees, float x, float y, float z);
void ofRotateAboutX(float degrees);
void ofSelectMatrix(int target);  // ofMatrixTarget
void ofResetMatrix();
void ofLoadTransform(const ofMat44& m);                // loads the 16 floats unchanged
void ofClearRgba(float r, float g, float b, float a);  // channels 0..255
bool ofBackgroundIsAuto();
ofRgbaFloat& ofBackgroundColor();  // channels 0..1
int ofRectAnchorMode();
void ofDrawSegment(float x1, float y1, float z1, float x2, float y2, float z2);
void ofDrawBitmapText(const std::string& text, float x, float y, float z);  // in the style's text mode

// ---- state and overlays in window pixels ----
void ofSetDepthTest(bool on);  // depth testing of what is drawn next
// Until ofEndWindowOverlay: no depth test, colours blended by their alpha; both are put back as
// they were by ofEndWindowOverlay. Not nested.
void ofBeginWindowOverlay();
void ofEndWindowOverlay();
// A rectangle filled with `colour` (channels 0..1, alpha blended inside an overlay) under the
// current transform, in window pixels under the default screen view; leaves GL's colour `colour`.
void ofFillRect(float x, float y, float w, float h, const ofRgbaFloat& colour);
// The w x h pixels of the buffer being drawn (call before the buffers swap), rows bottom-up, 3
// bytes a pixel in blue, green, red order.
void ofReadWindowPixelsBgr(int w, int h, unsigned char* out);

// ---- composite helpers ----
// Fills the window (drawing size) with a gradient; depth writes are off while it draws.
void ofDrawBackgroundGradient(const ofRgbaByte& start, const ofRgbaByte& end, int shape);
// Red x, green y, blue z axes of length `size`, 3 pixels wide.
void ofDrawAxisTriad(float size);
// Grid in the plane x = 0 from -scale to scale with `ticks` minor steps per half; optional labels.
void ofDrawGridLines(float scale, float ticks, bool labels);
// `value` in fixed notation with `decimals` digits after the point (negative counts as 0).
std::string numberToText(float value, int decimals);
// Axis-aligned cube of edge `size` centred on the origin (filled or lines by the style).
void ofDrawCube(float size);
