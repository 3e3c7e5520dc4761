// Four-channel colour values: 8-bit, 16-bit and float channels (r, g, b, a).
#pragma once

#include <cstdint>

// Colour with channels of type T and full value `limit()`; default is opaque white.
template <typename T>
struct ofRgba_ {
  T r, g, b, a;

  static constexpr T limit();  // full channel value: 255, 65535 or 1

  ofRgba_() : r(limit()), g(limit()), b(limit()), a(limit()) {}
  // From four floats: integer channels truncate toward zero and keep the low bits.
  ofRgba_(float red, float green, float blue, float alpha = static_cast<float>(limit()))
      : r(fromFloat(red)), g(fromFloat(green)), b(fromFloat(blue)), a(fromFloat(alpha)) {}
  // Grey form: r = g = b = grey.
  static ofRgba_ gray(float grey, float alpha = static_cast<float>(limit())) {
    return ofRgba_(grey, grey, grey, alpha);
  }

  // Channel by index 0..3 (r, g, b, a); any other index gives r.
  T operator[](int i) const {
    switch (i) {
      case 1: return g;
      case 2: return b;
      case 3: return a;
      default: return r;
    }
  }
  T& operator[](int i) {
    switch (i) {
      case 1: return g;
      case 2: return b;
      case 3: return a;
      default: return r;
    }
  }
  bool operator==(const ofRgba_& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const ofRgba_& o) const { return !(*this == o); }

  static T fromFloat(float v);
};

template <>
constexpr uint8_t ofRgba_<uint8_t>::limit() {
  return 255;
}
template <>
constexpr uint16_t ofRgba_<uint16_t>::limit() {
  return 65535;
}
template <>
constexpr float ofRgba_<float>::limit() {
  return 1.0f;
}

// Float to 32-bit int by truncation toward zero; NaN gives 0 and values beyond the int range saturate.
inline int32_t ofTruncToInt32(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}
template <>
inline uint8_t ofRgba_<uint8_t>::fromFloat(float v) {
  return static_cast<uint8_t>(static_cast<uint32_t>(ofTruncToInt32(v)) & 0xffu);
}
template <>
inline uint16_t ofRgba_<uint16_t>::fromFloat(float v) {
  return static_cast<uint16_t>(static_cast<uint32_t>(ofTruncToInt32(v)) & 0xffffu);
}
template <>
inline float ofRgba_<float>::fromFloat(float v) {
  return v;
}

using ofRgbaByte = ofRgba_<uint8_t>;    // channels 0..255
using ofRgbaShort = ofRgba_<uint16_t>;  // channels 0..65535
using ofRgbaFloat = ofRgba_<float>;     // channels 0..1

// Byte colour to float colour: each channel times (1 / 255) in float.
inline ofRgbaFloat ofToFloatColor(const ofRgbaByte& c) {
  const float k = 1.0f / 255.0f;
  return ofRgbaFloat(c.r * k, c.g * k, c.b * k, c.a * k);
}

// Modulate product: channel-wise c * o / 255 (truncated), alpha 255.
inline ofRgbaByte ofModulate(const ofRgbaByte& c, const ofRgbaByte& o) {
  return ofRgbaByte(static_cast<float>(c.r * o.r / 255), static_cast<float>(c.g * o.g / 255),
                    static_cast<float>(c.b * o.b / 255), 255.0f);
}

// Named colours, built once at program start.
namespace ofColors {
extern const ofRgbaByte gray;   // (127, 127, 127, 255)
extern const ofRgbaByte black;  // (0, 0, 0, 255)
extern const ofRgbaByte red;    // (255, 0, 0, 255)
extern const ofRgbaByte green;  // (0, 255, 0, 255)
extern const ofRgbaByte blue;   // (0, 0, 255, 255)
}  // namespace ofColors
