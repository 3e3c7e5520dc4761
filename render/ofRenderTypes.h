// Enumerations shared by the renderer, the drawing front-end and meshes (values are part of the interface).
#pragma once

#include "ofStyle.h"  // ofRectAnchor, ofFillStyle, ofBitmapTextMode, ofBlendKind

// What a vertex list or mesh draws; out-of-range values draw triangles after an error log.
// A 32-bit int underneath, so any int value may be stored and reach that fallback.
enum ofMeshPrimitive : int {
  PRIMITIVE_TRIANGLES = 0,
  PRIMITIVE_TRIANGLE_STRIP = 1,
  PRIMITIVE_TRIANGLE_FAN = 2,
  PRIMITIVE_LINES = 3,
  PRIMITIVE_LINE_STRIP = 4,
  PRIMITIVE_LINE_LOOP = 5,
  PRIMITIVE_POINTS = 6
};

// How filled primitives are rasterised; out-of-range values fill after an error log.
// A 32-bit int underneath, like ofMeshPrimitive.
enum ofPolyMode : int { POLY_MODE_POINTS = 0, POLY_MODE_WIREFRAME = 1, POLY_MODE_FILL = 2 };

// Screen orientation codes (also used by the window).
enum ofScreenOrientation {
  ORIENTATION_DEFAULT = 1,
  ORIENTATION_UPSIDE_DOWN = 2,
  ORIENTATION_PLUS_90 = 3,
  ORIENTATION_MINUS_90 = 4,
  ORIENTATION_FROM_WINDOW = 5
};

// Matrix stack selected by setMatrixTarget.
enum ofMatrixTarget { MATRIX_MODELVIEW = 0, MATRIX_PROJECTION = 1, MATRIX_TEXTURE = 2 };

// Handedness of the current view.
enum ofHandedness { HANDEDNESS_LEFT = 0, HANDEDNESS_RIGHT = 1 };

// Shape of the background gradient; any other value draws nothing.
enum ofGradientShape { GRADIENT_LINEAR = 0, GRADIENT_CIRCULAR = 1, GRADIENT_BAR = 2 };
