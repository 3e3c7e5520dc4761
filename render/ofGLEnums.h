// The GL enum values that code outside the renderer's sources needs, as plain ints so that its
// headers need no GL header. render/ofTexture.cpp checks each one against GL's own definition.
#pragma once

namespace ofGLEnum {
constexpr int kTextureRectangle = 0x84F5;  // GL_TEXTURE_RECTANGLE_ARB
constexpr int kRgb8 = 0x8051;              // GL_RGB8
constexpr int kRgb = 0x1907;               // GL_RGB
constexpr int kRgba = 0x1908;              // GL_RGBA
constexpr int kLuminance = 0x1909;         // GL_LUMINANCE
constexpr int kUnsignedByte = 0x1401;      // GL_UNSIGNED_BYTE
}  // namespace ofGLEnum
