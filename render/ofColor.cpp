// Named colours, built once at program start.
#include "ofColor.h"

namespace ofColors {
const ofRgbaByte gray(127.5f, 127.5f, 127.5f, 255.0f);
const ofRgbaByte black(0.0f, 0.0f, 0.0f, 255.0f);
const ofRgbaByte red(255.0f, 0.0f, 0.0f, 255.0f);
const ofRgbaByte green(0.0f, 255.0f, 0.0f, 255.0f);
const ofRgbaByte blue(0.0f, 0.0f, 255.0f, 255.0f);
}  // namespace ofColors
