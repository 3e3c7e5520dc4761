// Scalar helpers shared by the math types and their users: angle conversion, clamping,
// planar distance and power-of-two rounding.
#pragma once

// Degrees to radians (x * 0.017453292519943295).
float degToRad(float degrees);

// Radians to degrees (x * 57.29577951308232).
float radToDeg(float radians);

// lo if lo > v, else hi if hi < v, else v; a NaN value passes through unchanged.
float clampValue(float value, float lo, float hi);

// Euclidean distance between (x1, y1) and (x2, y2).
float planarDistance(float x1, float y1, float x2, float y2);

// Smallest power of two that is >= n, and 1 for n <= 1 (300 -> 512, 512 -> 512).
int nextPowerOfTwo(int n);
