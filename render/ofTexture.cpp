// GL textures: storage, uploads, region drawing, the id registry and the format tables.
#include "ofTexture.h"

#include <GL/glew.h>

#include <map>

#include "ofGraphics.h"
#include "ofLog.h"
#include "ofMathHelpers.h"

// ofGLEnum repeats GL's values under its own names; a value that differs from GL's stops the build
// here.
static_assert(ofGLEnum::kTextureRectangle == GL_TEXTURE_RECTANGLE_ARB, "ofGLEnum::kTextureRectangle");
static_assert(ofGLEnum::kRgb8 == GL_RGB8, "ofGLEnum::kRgb8");
static_assert(ofGLEnum::kRgb == GL_RGB, "ofGLEnum::kRgb");
static_assert(ofGLEnum::kRgba == GL_RGBA, "ofGLEnum::kRgba");
static_assert(ofGLEnum::kLuminance == GL_LUMINANCE, "ofGLEnum::kLuminance");
static_assert(ofGLEnum::kLuminance16 == GL_LUMINANCE16, "ofGLEnum::kLuminance16");
static_assert(ofGLEnum::kRgb16 == GL_RGB16, "ofGLEnum::kRgb16");
static_assert(ofGLEnum::kRgba16 == GL_RGBA16, "ofGLEnum::kRgba16");
static_assert(ofGLEnum::kUnsignedByte == GL_UNSIGNED_BYTE, "ofGLEnum::kUnsignedByte");

namespace {

// Owners per GL texture id; lives for the whole process.
std::map<unsigned, int>& textureIdRegistry() {
  // Allocated once and never deleted, so a texture destroyed during static destruction at exit
  // still finds the map.
  static auto* registry = new std::map<unsigned, int>();
  return *registry;
}

// GL format of an 8-bit buffer with this many channels.
int glFormatForChannels(int channels) {
  switch (channels) {
    case 3: return GL_RGB;
    case 4: return GL_RGBA;
    default: return GL_LUMINANCE;
  }
}

// Bytes of one channel value for a GL data type.
int bytesPerValue(int glType) {
  switch (glType) {
    case GL_UNSIGNED_SHORT:
    case GL_SHORT: return 2;
    case GL_FLOAT:
    case GL_UNSIGNED_INT:
    case GL_INT: return 4;
    default: return 1;
  }
}

}  // namespace

// ---- id registry ----

void ofRetainTextureId(unsigned id) {
  // Id 0 stands for no texture and is never counted, so copying or destroying an unallocated
  // texture needs no special case.
  if (id == 0) return;
  // A missing entry starts at 0, so the first owner brings the count to 1.
  ++textureIdRegistry()[id];
}

void ofReleaseTextureId(unsigned id) {
  if (id == 0) return;
  auto& registry = textureIdRegistry();
  auto it = registry.find(id);
  if (it == registry.end()) {
    ofLogError("OF") << "trying to delete a non indexed texture, something weird is happening. Deleting anyway";
    const GLuint name = id;
    glDeleteTextures(1, &name);
    return;
  }
  // With two owners of id 7 the count is 2: the first release leaves 1 and keeps the texture, the
  // second reaches 0, deletes it and drops the entry. Deleting needs the GL context current.
  if (--it->second <= 0) {
    const GLuint name = id;
    glDeleteTextures(1, &name);
    registry.erase(it);
  }
}

int ofTextureIdOwnerCount(unsigned id) {
  const auto& registry = textureIdRegistry();
  // Looked up with find, as operator[] would add an entry for every id asked about.
  auto it = registry.find(id);
  return it == registry.end() ? 0 : it->second;
}

// ---- format tables ----

ofGlFormatAndType ofGetGlFormatAndType(int glInternalFormat) {
  // Pairs an internal format with the client format and type used to upload to it. Half-float
  // formats also take GL_FLOAT, since GL converts while uploading.
  switch (glInternalFormat) {
    case GL_RGB:
    case GL_RGB8: return {GL_RGB, GL_UNSIGNED_BYTE};
    case GL_RGBA:
    case GL_RGBA8: return {GL_RGBA, GL_UNSIGNED_BYTE};
    case GL_LUMINANCE:
    case GL_LUMINANCE8: return {GL_LUMINANCE, GL_UNSIGNED_BYTE};
    case GL_LUMINANCE_ALPHA:
    case GL_LUMINANCE8_ALPHA8: return {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE};
    case GL_LUMINANCE16: return {GL_LUMINANCE, GL_UNSIGNED_SHORT};
    case GL_RGB16: return {GL_RGB, GL_UNSIGNED_SHORT};
    case GL_RGBA16: return {GL_RGBA, GL_UNSIGNED_SHORT};
    case GL_RGBA32F_ARB:
    case GL_RGBA16F_ARB: return {GL_RGBA, GL_FLOAT};
    case GL_RGB32F_ARB:
    case GL_RGB16F_ARB: return {GL_RGB, GL_FLOAT};
    case GL_LUMINANCE32F_ARB:
    case GL_LUMINANCE16F_ARB: return {GL_LUMINANCE, GL_FLOAT};
    default:
      ofLogError("OF")
          << "ofGetGlFormatAndType(): glInternalFormat not recognized returning glFormat as glInternalFormat";
      // Usable when the value is a client format too: GL_ALPHA comes back as GL_ALPHA with bytes.
      return {glInternalFormat, GL_UNSIGNED_BYTE};
  }
}

int ofGlFormatForPixelFormat(ofPixelFormat format) {
  switch (format) {
    case PIXEL_FORMAT_MONO: return GL_LUMINANCE;
    case PIXEL_FORMAT_RGB: return GL_RGB;
    case PIXEL_FORMAT_RGBA:
    case PIXEL_FORMAT_BGRA: return GL_RGBA;
    case PIXEL_FORMAT_RGB565: return GL_RGB5;
    default:
      ofLogError("ofGLUtils") << "Unknown GL type for this ofPixelFormat" << static_cast<int>(format)
                              << "returning GL_LUMINANCE";
      return GL_LUMINANCE;
  }
}

// ---- ofTexture ----

ofTexture::ofTexture(const ofTexture& other)
    : ofBaseDraws(other), texData(other.texData), anchorPoint(other.anchorPoint), anchorFraction(other.anchorFraction) {
  // The copy shares the GL texture, not a duplicate of its texels: an upload through one shows in
  // both. External ids are left out of the count, so they are never deleted from here.
  if (!texData.externalId) ofRetainTextureId(texData.textureId);
}

ofTexture& ofTexture::operator=(const ofTexture& other) {
  if (&other == this) return *this;
  // Take the new owner count before dropping the old one, so sharing one id never deletes it.
  if (!other.texData.externalId) ofRetainTextureId(other.texData.textureId);
  // Reads the old id and externalId, so it has to run before texData is overwritten below.
  if (!texData.externalId) ofReleaseTextureId(texData.textureId);
  anchorPoint = other.anchorPoint;
  anchorFraction = other.anchorFraction;
  texData = other.texData;
  return *this;
}

ofTexture::~ofTexture() {
  if (!texData.externalId) ofReleaseTextureId(texData.textureId);
}

void ofTexture::draw(float x, float y, float w, float h) {
  // The source region is the content size, not the storage size, so padding in power-of-two
  // storage is not drawn.
  drawRegion(x, y, 0, w, h, 0, 0, texData.width, texData.height);
}

void ofTexture::draw(float x, float y) {
  drawRegion(x, y, 0, texData.width, texData.height, 0, 0, texData.width, texData.height);
}

// The fraction is kept as given and multiplied by the drawn size in quadForRegion: (0.5, 0.5)
// shifts a 200 x 100 drawing by 100 and 50, and a larger one by more.
void ofTexture::setAnchorFraction(float x, float y) {
  anchorPoint = ofVector3(x, y, 0);
  anchorFraction = true;
}

// The offset is in drawn units and stays the same whatever size the texture is drawn at.
void ofTexture::setAnchorPixels(float x, float y) {
  anchorPoint = ofVector3(x, y, 0);
  anchorFraction = false;
}

void ofTexture::clearAnchor() {
  anchorPoint = ofVector3(0, 0, 0);
  anchorFraction = false;
}

void ofTexture::allocate(const ofPixels& p) {
  // Reserves storage of the buffer's size only; the values themselves are sent by loadData.
  allocate(p.getWidth(), p.getHeight(), glFormatForChannels(p.channelCount()), true);
}

void ofTexture::allocate(int w, int h, int internalFormat) { allocate(w, h, internalFormat, true); }

void ofTexture::allocate(int w, int h, int internalFormat, bool useRectangleTarget) {
  if (w < 0 || h < 0) {
    ofLogError("OF") << "ofTexture::allocate - negative size " << w << "x" << h << " refused";
    return;
  }
  // Rectangle textures are addressed in texels, so the far texture coordinates equal the size
  // itself.
  if (useRectangleTarget) {
    texData.textureTarget = GL_TEXTURE_RECTANGLE_ARB;
    texData.storageWidth = static_cast<float>(w);
    texData.storageHeight = static_cast<float>(h);
    texData.texT = static_cast<float>(w);
    texData.texU = static_cast<float>(h);
  } else {
    // 2D textures are addressed from 0 to 1 across the padded storage. Content of 640 x 480 in
    // 1024 x 512 storage ends at texT 640 / 1024 = 0.625 and texU 480 / 512 = 0.9375.
    texData.textureTarget = GL_TEXTURE_2D;
    texData.storageWidth = static_cast<float>(nextPowerOfTwo(w));
    texData.storageHeight = static_cast<float>(nextPowerOfTwo(h));
    texData.texT = static_cast<float>(w) / texData.storageWidth;
    texData.texU = static_cast<float>(h) / texData.storageHeight;
  }
  texData.glInternalFormat = internalFormat;
  const ofGlFormatAndType ft = ofGetGlFormatAndType(internalFormat);
  texData.glFormat = ft.glFormat;
  texData.pixelType = ft.glType;

  // createStorage overwrites the id without releasing it, so this owner's count is given up first.
  // Copies that share the old id keep the old texture.
  if (!texData.externalId) ofReleaseTextureId(texData.textureId);
  texData.textureId = 0;
  texData.allocated = false;
  // The coming id is generated and counted here, so later releases must not skip it as external.
  texData.externalId = false;

  createStorage();
  texData.width = static_cast<float>(w);
  texData.height = static_cast<float>(h);
  texData.flip = false;
  texData.allocated = true;
}

void ofTexture::allocate(const ofTextureData& d) {
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (!(d.width > 0) || !(d.height > 0)) {
    ofLogError("OF") << "ofTexture::allocate - the ofTextureData structure passed must be set with a width and "
                        "height.";
    return;
  }
  if (!texData.externalId) ofReleaseTextureId(texData.textureId);
  // Takes over the internal format, client format and pixel type as they stand, without consulting
  // the format table. The id is cleared next, so the new texture never shares the one named in d.
  texData = d;
  texData.textureId = 0;
  texData.allocated = false;
  texData.externalId = false;
  if (texData.textureTarget == GL_TEXTURE_RECTANGLE_ARB) {
    texData.storageWidth = texData.width;
    texData.storageHeight = texData.height;
    texData.texT = texData.width;
    texData.texU = texData.height;
  } else {
    // Any target other than the rectangle one becomes GL_TEXTURE_2D.
    texData.textureTarget = GL_TEXTURE_2D;
    texData.storageWidth = static_cast<float>(nextPowerOfTwo(static_cast<int>(texData.width)));
    texData.storageHeight = static_cast<float>(nextPowerOfTwo(static_cast<int>(texData.height)));
    texData.texT = texData.width / texData.storageWidth;
    texData.texU = texData.height / texData.storageHeight;
  }
  createStorage();
  texData.flip = false;
  texData.allocated = true;
}

// Expects target, storage size and the three format fields to be set, and the previous id to be
// released already. The new id starts with one owner.
void ofTexture::createStorage() {
  GLuint name = 0;
  glGenTextures(1, &name);
  texData.textureId = name;
  ofRetainTextureId(texData.textureId);

  const GLenum target = static_cast<GLenum>(texData.textureTarget);
  glEnable(target);
  glBindTexture(target, texData.textureId);
  // With a null pointer GL reserves the storage and leaves the texels undefined until an upload
  // fills them.
  glTexImage2D(target, 0, texData.glInternalFormat, static_cast<GLsizei>(texData.storageWidth),
               static_cast<GLsizei>(texData.storageHeight), 0, static_cast<GLenum>(texData.glFormat),
               static_cast<GLenum>(texData.pixelType), nullptr);
  glTexParameterf(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // GL's default minifying filter for 2D textures needs mipmaps. Only level 0 exists here, so with
  // that default the texture would be incomplete and not be sampled.
  glTexParameterf(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameterf(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameterf(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // This is state of the texture unit, not of this texture: texels are multiplied by the current
  // colour, which tints or fades the image.
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisable(target);
}

// Writes to the corner at texel (0, 0) and makes w x h the new content size. Data smaller than the
// storage is fine: 320 x 240 in a 640 x 480 rectangle texture sets texT to 320 and texU to 240,
// and later draws show just that part.
void ofTexture::loadData(const void* data, int w, int h, int glFormat) {
  // Check before touching anything: a refused upload leaves the whole record as it was.
  if (w > texData.storageWidth || h > texData.storageHeight || w < 0 || h < 0) {
    ofLogError("OF") << "ofTexture::loadData() failed to upload " << w << "x" << h << " data to "
                     << texData.storageWidth << "x" << texData.storageHeight << " texture";
    return;
  }
  if (data == nullptr && w > 0 && h > 0) {
    ofLogError("OF") << "ofTexture::loadData() failed to upload " << w << "x" << h << " data: no pixel data";
    return;
  }
  // The client format may change with each upload, but pixelType stays as allocated; data must
  // hold values of that type, which the pixel buffer overloads check before they come here.
  texData.glFormat = glFormat;
  texData.width = static_cast<float>(w);
  texData.height = static_cast<float>(h);
  if (texData.textureTarget == GL_TEXTURE_RECTANGLE_ARB) {
    texData.texT = static_cast<float>(w);
    texData.texU = static_cast<float>(h);
  } else {
    texData.texT = static_cast<float>(w) / texData.storageWidth;
    texData.texU = static_cast<float>(h) / texData.storageHeight;
  }

  GLint savedAlignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &savedAlignment);
  // Rows are tightly packed, whereas GL's default alignment of 4 expects padding: a row of 5 RGB
  // byte pixels is 15 bytes, and GL would step 16. The setting belongs to the whole context, so
  // the earlier value is put back afterwards.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

  const GLenum target = static_cast<GLenum>(texData.textureTarget);
  glEnable(target);
  glBindTexture(target, texData.textureId);
  glTexSubImage2D(target, 0, 0, 0, w, h, static_cast<GLenum>(texData.glFormat), static_cast<GLenum>(texData.pixelType),
                  data);
  glDisable(target);
  glPixelStorei(GL_UNPACK_ALIGNMENT, savedAlignment);
  texData.flip = false;
}

namespace {

// A buffer with a size but no channels holds no values, yet GL would read one grey value per pixel.
template <typename T>
bool refuseChannelless(const ofPixels_<T>& p) {
  // Empty buffers are not refused here; they go on to the remaining checks.
  if (p.channelCount() > 0 || p.getWidth() <= 0 || p.getHeight() <= 0) return false;
  ofLogError("OF") << "ofTexture::loadData() failed to upload " << p.getWidth() << "x" << p.getHeight()
                   << " data: the pixel buffer has no channels";
  return true;
}

}  // namespace

void ofTexture::loadData(const ofPixels& p) {
  if (refuseChannelless(p)) return;
  // GL would read pixelType-sized values from a buffer of bytes: past its end for wider types.
  if (bytesPerValue(texData.pixelType) > 1) {
    ofLogError("OF") << "ofTexture::loadData() failed to upload " << p.getWidth() << "x" << p.getHeight()
                     << " 8-bit data to a texture with " << bytesPerValue(texData.pixelType) * 8 << "-bit channels";
    return;
  }
  loadData(p.getPixels(), p.getWidth(), p.getHeight(), glFormatForChannels(p.channelCount()));
}

void ofTexture::loadData(const ofPixels16& p) {
  if (refuseChannelless(p)) return;
  // A float texture takes 4 bytes per value where this buffer has 2, so GL would read past its
  // end.
  if (bytesPerValue(texData.pixelType) > 2) {
    ofLogError("OF") << "ofTexture::loadData() failed to upload " << p.getWidth() << "x" << p.getHeight()
                     << " 16-bit data to a texture with " << bytesPerValue(texData.pixelType) * 8 << "-bit channels";
    return;
  }
  // Serves only as a key to the format table, which yields the client format; the texture's
  // storage keeps the internal format it was allocated with.
  int internalFormat = GL_LUMINANCE16;
  if (p.channelCount() == 3) internalFormat = GL_RGB16;
  if (p.channelCount() == 4) internalFormat = GL_RGBA16;
  loadData(p.getPixels(), p.getWidth(), p.getHeight(), ofGetGlFormatAndType(internalFormat).glFormat);
}

ofTextureData& ofTexture::getTextureData() {
  // Logs but still returns the live record, so changes made through the reference affect later
  // draws even without storage.
  if (!texData.allocated) ofLogError("OF") << "getTextureData() - texture has not been allocated";
  return texData;
}

// Sizes and formats stay in the record. Calling it again has no further effect, because id 0 is
// ignored.
void ofTexture::releaseTexture() {
  if (!texData.externalId) ofReleaseTextureId(texData.textureId);
  texData.textureId = 0;
  texData.allocated = false;
  texData.externalId = false;
}

void ofTexture::bind() {
  glEnable(static_cast<GLenum>(texData.textureTarget));
  glBindTexture(static_cast<GLenum>(texData.textureTarget), texData.textureId);
}

// Only disables the target; the texture stays bound to it.
void ofTexture::unbind() { glDisable(static_cast<GLenum>(texData.textureTarget)); }

// Computes the corners relative to the drawing position, without calling GL. The anchor offset is
// applied after the rectangle mode, so the two shifts add up.
ofTextureQuad ofTexture::quadForRegion(float w, float h, float sx, float sy, float sw, float sh,
                                       int rectAnchorMode) const {
  float left = 0, top = 0, right = w, bottom = h;
  if (texData.flip) {
    top = h;
    bottom = 0;
  }
  if (rectAnchorMode != 0) {
    left = -w / 2;
    top = -h / 2;
    right = w / 2;
    bottom = h / 2;
  }

  const float offsetX = anchorFraction ? w * anchorPoint.x : anchorPoint.x;
  const float offsetY = anchorFraction ? h * anchorPoint.y : anchorPoint.y;
  left -= offsetX;
  right -= offsetX;
  top -= offsetY;
  bottom -= offsetY;

  // Texel-centre inset keeps 2D textures from sampling past their edge texels.
  float insetX = 0, insetY = 0;
  if (texData.textureTarget == GL_TEXTURE_2D) {
    insetX = 1.0f / texData.storageWidth;
    insetY = 1.0f / texData.storageHeight;
  }

  float s1 = 0, t1 = 0, s2 = 0, t2 = 0;
  // An unallocated texture keeps zero coordinates, which also avoids dividing by a zero width or
  // height.
  if (texData.allocated) {
    if (texData.textureTarget == GL_TEXTURE_RECTANGLE_ARB) {
      s1 = sx;
      t1 = sy;
      s2 = sx + sw;
      t2 = sy + sh;
    } else {
      // Region pixels become a share of the content, then of the storage: sx 320 of width 640 with
      // texT 0.625 gives 0.3125, which is 320 / 1024.
      s1 = sx / texData.width * texData.texT;
      t1 = sy / texData.height * texData.texU;
      s2 = (sx + sw) / texData.width * texData.texT;
      t2 = (sy + sh) / texData.height * texData.texU;
    }
  }
  // Both sides move inward: with 256 texels of content in storage 256 wide, s runs from 1/256 to
  // 255/256. Rectangle textures have an inset of 0 and keep the exact region.
  s1 += insetX;
  t1 += insetY;
  s2 -= insetX;
  t2 -= insetY;

  // Both arrays go round the quad in the same order, left-top, right-top, right-bottom,
  // left-bottom, as the triangle fan in drawRegion needs.
  return ofTextureQuad{{s1, t1, s2, t1, s2, t2, s1, t2}, {left, top, right, top, right, bottom, left, bottom}};
}

void ofTexture::drawRegion(float x, float y, float z, float w, float h, float sx, float sy, float sw, float sh) {
  const GLenum target = static_cast<GLenum>(texData.textureTarget);
  if (glActiveTexture != nullptr) glActiveTexture(GL_TEXTURE0);  // entry point from the extension loader
  glEnable(target);
  glBindTexture(target, texData.textureId);

  const ofTextureQuad quad = quadForRegion(w, h, sx, sy, sw, sh, ofRectAnchorMode());

  glPushMatrix();
  // The position goes into the matrix, as the quad's vertices have only two components and could
  // not carry z.
  glTranslatef(x, y, z);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  // The arrays are in client memory on the stack; glDrawArrays reads them before it returns, so
  // quad only has to live that long.
  glTexCoordPointer(2, GL_FLOAT, 0, quad.texCoords);
  glVertexPointer(2, GL_FLOAT, 0, quad.vertices);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  // Left enabled, this array would be read by later untextured draws after quad is gone.
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glPopMatrix();
  glDisable(target);
}
