// One OpenGL texture: storage creation, uploads from pixel buffers, drawing of any region as a quad,
// the process-wide texture-id registry, and the pixel-format to GL-format tables.
// Everything here is main thread only (the thread that owns the GL context).
#pragma once

#include "ofBaseDraws.h"
#include "ofGLEnums.h"
#include "ofPixels.h"
#include "ofVector3.h"

// Description of one GL texture. GL enums are kept as plain ints so this header needs no GL header.
struct ofTextureData {
  unsigned textureId = 0;                           // GL texture name; 0 = none
  int textureTarget = ofGLEnum::kTextureRectangle;  // (texel coordinates) or GL_TEXTURE_2D
  int glInternalFormat = ofGLEnum::kRgb8;           // storage format
  int glFormat = ofGLEnum::kRgb;                    // pixel layout of uploads (follows the last upload)
  int pixelType = ofGLEnum::kUnsignedByte;          // data type of uploads
  float texT = 0;                                   // largest s of the used area: pixels (rectangle) or fraction (2D)
  float texU = 0;                                   // largest t of the used area, likewise
  float storageWidth = 0;                           // width of the GL storage (power of two for 2D targets)
  float storageHeight = 0;                          // height of the GL storage
  float width = 0;                                  // width of the used area in pixels
  float height = 0;                                 // height of the used area in pixels
  bool flip = false;                                // draw upside down; reset by every allocation and upload
  int compression = 0;                              // 0 = uncompressed (the only kind supported)
  bool allocated = false;                           // GL storage exists
  bool externalId = false;                          // the id belongs to someone else and is never released here
};

// The quad drawRegion draws, relative to its position: four corners (left-top, right-top,
// right-bottom, left-bottom) and their texture coordinates, 2 floats each, tightly packed.
struct ofTextureQuad {
  float texCoords[8];
  float vertices[8];
};

// A GL texture, drawable as a quad. Copies share the GL texture; the registry deletes it when the
// last owner lets go.
class ofTexture : public ofBaseDraws {
 public:
  ofTexture() = default;  // no GL call
  // Shares other's GL texture (and anchor).
  ofTexture(const ofTexture& other);
  // Lets go of the own texture and shares other's (and its anchor).
  ofTexture& operator=(const ofTexture& other);
  ~ofTexture() override;

  using ofBaseDraws::draw;
  void draw(float x, float y, float w, float h) override;  // the whole used area in a w x h quad
  void draw(float x, float y) override;                    // at its own size
  float getHeight() const override { return texData.height; }
  float getWidth() const override { return texData.width; }
  void setAnchorFraction(float x, float y) override;  // anchor as fractions of the drawn size
  void setAnchorPixels(float x, float y) override;    // anchor in pixels
  void clearAnchor() override;

  // Rectangle texture sized for p, internal format GL_RGB, GL_RGBA or GL_LUMINANCE by channel count.
  virtual void allocate(const ofPixels& p);
  // New GL texture of w x h pixels (2D targets get power-of-two storage); negative sizes are refused.
  virtual void allocate(int w, int h, int internalFormat, bool useRectangleTarget);
  // The same with a rectangle target.
  virtual void allocate(int w, int h, int internalFormat);
  // New GL texture described by d (its width and height must be > 0).
  virtual void allocate(const ofTextureData& d);

  // Uploads w x h pixels of layout glFormat (GL enum) in the texture's pixel type into the lower-left
  // corner of the storage. Refused with an error when larger than the storage; nothing changes then.
  void loadData(const void* data, int w, int h, int glFormat);
  // Uploads p; refused when the texture's pixel type is wider than 8 bits or p has a size but no channels.
  void loadData(const ofPixels& p);
  // Uploads p; the texture must have a 16-bit internal format (GL_LUMINANCE16, GL_RGB16, GL_RGBA16).
  // Refused like the 8-bit form when p has a size but no channels.
  void loadData(const ofPixels16& p);

  bool isAllocated() const { return texData.allocated; }
  // The description; logs an error when nothing is allocated (and still returns it).
  ofTextureData& getTextureData();
  // Lets go of the GL texture; the texture is unallocated afterwards.
  void releaseTexture();

  void bind();    // enable the target and bind the texture
  void unbind();  // disable the target

  // Draws a w x h quad at (x, y, z) showing the source rectangle (sx, sy, sw, sh), in pixels of the
  // used area, modulated by the current colour. Honours the anchor and the renderer's rectangle
  // anchor mode (centred when non-zero).
  void drawRegion(float x, float y, float z, float w, float h, float sx, float sy, float sw, float sh);

  // The quad drawRegion would draw for this region under the given rectangle anchor mode (no GL).
  ofTextureQuad quadForRegion(float w, float h, float sx, float sy, float sw, float sh, int rectAnchorMode) const;

  const ofVector3& anchor() const { return anchorPoint; }
  bool anchorIsFraction() const { return anchorFraction; }

 private:
  void createStorage();  // generate, bind, size and configure a GL texture from texData

  ofTextureData texData;
  ofVector3 anchorPoint;        // (0, 0, 0) unless set
  bool anchorFraction = false;  // anchorPoint is a fraction of the drawn size
};

// Adds an owner to a GL texture id (id 0: nothing).
void ofRetainTextureId(unsigned id);
// Removes an owner; the last one deletes the GL texture. Unknown ids are logged and deleted anyway.
void ofReleaseTextureId(unsigned id);
// Number of owners the registry holds for id (0 for unknown ids).
int ofTextureIdOwnerCount(unsigned id);

// GL format and data type for uploads to a texture of the given internal format (GL enums).
struct ofGlFormatAndType {
  int glFormat;
  int glType;
};
// Unknown internal formats log an error and come back as (the format itself, GL_UNSIGNED_BYTE).
ofGlFormatAndType ofGetGlFormatAndType(int glInternalFormat);
// GL format for a pixel format; unknown formats log an error and give GL_LUMINANCE.
int ofGlFormatForPixelFormat(ofPixelFormat format);
