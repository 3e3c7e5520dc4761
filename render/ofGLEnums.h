// The GL enum values that code outside the renderer's sources needs, as plain ints so that its
// headers need no GL header. render/ofTexture.cpp checks each one against GL's own definition.
#pragma once

namespace ofGLEnum {
constexpr int kTextureRectangle = 0x84F5;  // GL_TEXTURE_RECTANGLE_ARB
constexpr int kRgb8 = 0x8051;              // GL_RGB8
constexpr int kRgb = 0x1907;               // GL_RGB
constexpr int kRgba = 0x1908;              // GL_RGBA
constexpr int kLuminance = 0x1909;         // GL_LUMINANCE
constexpr int kLuminance16 = 0x8042;       // GL_LUMINANCE16
constexpr int kRgb16 = 0x8054;             // GL_RGB16
constexpr int kRgba16 = 0x805B;            // GL_RGBA16
constexpr int kUnsignedByte = 0x1401;      // GL_UNSIGNED_BYTE
}  // namespace ofGLEnum
