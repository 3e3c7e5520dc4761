// Minimal shape path: fill mesh, outlines and the settings the drawing style copies into it.
#include "ofPath.h"

#include "ofMesh.h"

ofPath::ofPath() : fillMesh(new ofMesh()) {}
ofPath::~ofPath() = default;
