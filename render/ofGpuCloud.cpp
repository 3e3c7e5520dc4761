/*
 * Keeps a depth frame and its colour source as textures and draws the cloud as one GL_POINTS call
 * whose vertices are nothing but pixel coordinates. setup must succeed first, since upload and
 * draw return at once without a loaded program. upload records the sizes of what it accepted, and
 * draw relies on those sizes to decide whether there is anything to show. ensureGrid rebuilds the
 * coordinate buffer only when the sampling changes, so a new frame of the same size costs just its
 * texture uploads.
 */
#include "ofGpuCloud.h"

#include <GL/glew.h>

#include <algorithm>

namespace {

// Every pixel of the grid, as ofPointCloud samples it.
constexpr int kGridWidth = 640, kGridHeight = 480;

// A sample whose point is not drawn goes outside the view volume, where GL draws no point.
const char* const kVertex = R"(#version 130
uniform usampler2D depth;
uniform sampler2D colourPicture;
uniform bool isPicture;
uniform ivec2 pictureSize;
uniform int depthWidth;
uniform int colours;
uniform int nearMm;
uniform int farMm;
uniform vec2 mapSpan;
uniform vec2 heightSpan;
uniform vec4 single;
uniform vec4 unprojection;
in vec2 gridPixel;

vec4 colourMap(float t) {
  if (!(t > 0.0)) t = 0.0;
  if (t > 1.0) t = 1.0;
  vec3 stops[5] = vec3[5](vec3(0.0, 0.0, 0.6), vec3(0.0, 0.8, 1.0), vec3(0.0, 0.8, 0.0), vec3(1.0, 0.9, 0.0),
                          vec3(0.9, 0.0, 0.0));
  float at = t * 4.0;
  int i = min(3, int(at));
  float f = at - float(i);
  return vec4(stops[i] + (stops[i + 1] - stops[i]) * f, 1.0);
}

void main() {
  ivec2 at = ivec2(gridPixel);
  uint d = texelFetch(depth, at, 0).r;
  int mm = int(d);
  bool shown = d != 0u && mm >= nearMm && (farMm <= 0 || mm <= farMm);
  float z = float(d);
  vec3 world = vec3((gridPixel.x * unprojection.x + unprojection.y) * z, (gridPixel.y * unprojection.z + unprojection.w) * z, z);
  vec4 c = vec4(1.0);
  if (colours == 0) {
    if (isPicture) {
      ivec2 p = ivec2(at.x * pictureSize.x / depthWidth, at.y * pictureSize.x / depthWidth);
      if (p.x >= pictureSize.x || p.y >= pictureSize.y) {
        shown = false;
      } else {
        c = texelFetch(colourPicture, p, 0);
      }
    } else if (at.x < pictureSize.x && at.y < pictureSize.y) {
      c = vec4(texelFetch(colourPicture, at, 0).rgb, 1.0);
    }
  } else if (colours == 1) {
    float position = mapSpan.y > mapSpan.x ? clamp((z - mapSpan.x) / (mapSpan.y - mapSpan.x), 0.0, 1.0) : 0.0;
    c = colourMap(1.0 - position);
  } else if (colours == 2) {
    c = colourMap((world.y - heightSpan.x) / heightSpan.y);
  } else {
    c = single;
  }
  gl_FrontColor = c;
  gl_TexCoord[0] = vec4(0.0);
  gl_Position = shown ? gl_ModelViewProjectionMatrix * vec4(world, 1.0) : vec4(2.0, 2.0, 2.0, 1.0);
}
)";

}  // namespace

// GLEW fills in its version flags in glewInit, so this is false until that has run.
bool ofGpuCloud::available() { return GLEW_VERSION_3_0 && ofShaderProgram::available(); }

bool ofGpuCloud::setup(std::string* why) {
  if (!available()) {
    *why = "no GL 3.0";
    return false;
  }
  return program.load(kVertex, nullptr, why);
}

void ofGpuCloud::upload(const ofPixels16& depth, const ofPixels& colours, bool isPicture) {
  if (!isReady()) return;
  GLint unpackAlignment = 4, unpackRowLength = 0, texture = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRowLength);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  // Rows are packed without padding. With GL's default alignment of 4, an RGB row 5 pixels wide
  // (15 bytes) would be read as 16 and each later row would shift.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Cleared before the checks, so a refused depth leaves 0 here and draw returns early even though
  // the texture object still holds an older frame.
  depthWidth = depthHeight = 0;
  if (depth.isAllocated() && depth.getPixels() != nullptr && depth.channelCount() >= 1 && depth.getWidth() > 0 &&
      depth.getHeight() > 0) {
    if (depthTexture == 0) glGenTextures(1, &depthTexture);
    glBindTexture(GL_TEXTURE_2D, depthTexture);
    // Integer textures are incomplete under linear filtering, and the default minifying filter
    // expects mipmaps; either would break the fetches.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The first channel: a row of several is read one value in every channelCount.
    const int channels = depth.channelCount();
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (channels == 1) {
      // An unnormalised integer format keeps the raw value, so a depth of 1234 reaches the
      // shader's usampler2D as 1234 instead of a fraction.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R16UI, depth.getWidth(), depth.getHeight(), 0, GL_RED_INTEGER,
                   GL_UNSIGNED_SHORT, depth.getPixels());
    } else {
      std::vector<uint16_t> first(static_cast<std::size_t>(depth.getWidth()) * depth.getHeight());
      for (std::size_t i = 0; i < first.size(); ++i) first[i] = depth.getPixels()[i * channels];
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R16UI, depth.getWidth(), depth.getHeight(), 0, GL_RED_INTEGER,
                   GL_UNSIGNED_SHORT, first.data());
    }
    depthWidth = depth.getWidth();
    depthHeight = depth.getHeight();
  }
  colourWidth = colourHeight = 0;
  picture = isPicture;
  // Other channel counts, such as 2, leave the colour size at 0 and are treated as no colours.
  const int n = colours.channelCount();
  if (colours.isAllocated() && colours.getPixels() != nullptr && colours.getWidth() > 0 && colours.getHeight() > 0 &&
      (n == 1 || n == 3 || n == 4)) {
    if (colourTexture == 0) glGenTextures(1, &colourTexture);
    glBindTexture(GL_TEXTURE_2D, colourTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const GLenum format = n == 1 ? GL_LUMINANCE : n == 3 ? GL_RGB : GL_RGBA;
    const GLint internal = n == 1 ? GL_LUMINANCE8 : n == 3 ? GL_RGB8 : GL_RGBA8;
    glTexImage2D(GL_TEXTURE_2D, 0, internal, colours.getWidth(), colours.getHeight(), 0, format, GL_UNSIGNED_BYTE,
                 colours.getPixels());
    colourWidth = colours.getWidth();
    colourHeight = colours.getHeight();
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRowLength);
}

// The step must be positive or the loops never end; draw clamps it. At 640 x 480 with step 4 this
// makes 160 x 120 = 19200 points.
void ofGpuCloud::ensureGrid(int step, int width, int height) {
  if (gridBuffer != 0 && step == gridStep && width == gridWidth && height == gridHeight) return;
  gridScratch.clear();
  // Rows top to bottom, each row left to right: the order the CPU's cloud is drawn in.
  for (int y = 0; y < height; y += step) {
    for (int x = 0; x < width; x += step) {
      gridScratch.push_back(static_cast<float>(x));
      gridScratch.push_back(static_cast<float>(y));
    }
  }
  if (gridBuffer == 0) glGenBuffers(1, &gridBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, gridBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(gridScratch.size() * sizeof(float)), gridScratch.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  gridStep = step;
  gridWidth = width;
  gridHeight = height;
  gridCount = static_cast<int>(gridScratch.size() / 2);
}

void ofGpuCloud::draw(const ofGpuCloudLook& look, const ofDepthUnprojection& u) {
  if (!isReady() || depthWidth <= 0 || depthHeight <= 0) return;
  const bool fromPicture = look.colours == 0;
  // Without a picture to read the points' colours are left out, as the CPU leaves them.
  if (fromPicture && picture && colourWidth <= 0) return;
  const int step = std::clamp(look.step, 1, 8);
  // The grid never exceeds the depth texture, because fetching a texel outside it is undefined. A
  // larger depth is sampled only in its top left 640 x 480.
  ensureGrid(step, std::min(kGridWidth, depthWidth), std::min(kGridHeight, depthHeight));
  if (gridCount == 0) return;
  const GLint location = program.attribute("gridPixel");
  if (location < 0) return;
  GLint activeTexture = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
  program.begin();
  // Units 1 and 2 are used so that a texture the caller bound on unit 0 stays in place.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, depthTexture);
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, colourTexture);
  glActiveTexture(static_cast<GLenum>(activeTexture));
  glUniform1i(program.uniform("depth"), 1);
  glUniform1i(program.uniform("colourPicture"), 2);
  glUniform1i(program.uniform("isPicture"), picture ? 1 : 0);
  // For a picture, both axes scale by the ratio of widths: at 1280 over a depth width of 640,
  // depth pixel (100, 50) reads (200, 100). If that picture has 720 rows, depth row 400 maps to
  // 800 and its points are hidden.
  glUniform2i(program.uniform("pictureSize"), colourWidth, colourHeight);
  glUniform1i(program.uniform("depthWidth"), depthWidth);
  glUniform1i(program.uniform("colours"), look.colours);
  glUniform1i(program.uniform("nearMm"), look.nearMm);
  glUniform1i(program.uniform("farMm"), look.farMm);
  // Near is red and far is blue: with a span of 500 to 4500, depth 1500 is at 0.25, looked up as
  // 0.75, the yellow stop. An empty or reversed span colours everything as nearest.
  glUniform2f(program.uniform("mapSpan"), look.mapNearMm, look.mapFarMm);
  glUniform2f(program.uniform("heightSpan"), look.heightLowMm, look.heightRangeMm);
  glUniform4f(program.uniform("single"), look.single.r, look.single.g, look.single.b, look.single.a);
  // With sx = 0.002 and ox = -0.64, column 420 at depth 1000 gives x = (0.84 - 0.64) * 1000 = 200
  // mm.
  glUniform4f(program.uniform("unprojection"), u.sx, u.ox, u.sy, u.oy);
  glBindBuffer(GL_ARRAY_BUFFER, gridBuffer);
  glEnableVertexAttribArray(static_cast<GLuint>(location));
  // The null pointer means offset 0 in the bound array buffer, so gridBuffer must be bound before
  // this call.
  glVertexAttribPointer(static_cast<GLuint>(location), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glDrawArrays(GL_POINTS, 0, gridCount);
  glDisableVertexAttribArray(static_cast<GLuint>(location));
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  ofShaderProgram::end();
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(static_cast<GLenum>(activeTexture));
}
