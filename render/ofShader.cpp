/*
 * Turns GLSL source into a linked program and reports failures as text through a string pointer.
 * Loading drops the previous program first, then tests the driver, compiles and links, so a
 * failure on the way leaves the id at 0. The lookups and begin test that id: on an empty program
 * they answer -1 or do nothing.
 */
#include "ofShader.h"

#include <GL/glew.h>

#include <vector>

namespace {

std::string infoLog(GLuint object, bool isProgram) {
  GLint length = 0;
  if (isProgram) {
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  } else {
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  }
  // The length counts the terminating null, so 1 means an empty log just as 0 does.
  if (length <= 1) return "no log";
  std::vector<char> text(static_cast<std::size_t>(length));
  if (isProgram) {
    glGetProgramInfoLog(object, length, nullptr, text.data());
  } else {
    glGetShaderInfoLog(object, length, nullptr, text.data());
  }
  std::string s(text.data());
  while (!s.empty() && (s.back() == '\n' || s.back() == '\0')) s.pop_back();
  return s;
}

GLuint compile(GLenum kind, const char* source, std::string* why) {
  const GLuint shader = glCreateShader(kind);
  if (shader == 0) {
    *why = "no shader object";
    return 0;
  }
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    *why = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + infoLog(shader, false);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

bool ofShaderProgram::available() {
  // GLEW's entry points are pointers that stay null until it has loaded them, so they are tested
  // before any call.
  return GLEW_VERSION_2_0 && glCreateShader != nullptr && glCreateProgram != nullptr && glUseProgram != nullptr;
}

bool ofShaderProgram::load(const char* vertexSource, const char* fragmentSource, std::string* why) {
  release();
  std::string ignored;
  // compile and the link step write through why unconditionally; a local string takes the text
  // when the caller wants none.
  if (why == nullptr) why = &ignored;
  if (!available()) {
    *why = "the driver runs no GLSL programs";
    return false;
  }
  const GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource, why);
  if (vertex == 0) return false;
  GLuint fragment = 0;
  if (fragmentSource != nullptr) {
    fragment = compile(GL_FRAGMENT_SHADER, fragmentSource, why);
    if (fragment == 0) {
      // No program holds the vertex shader yet, so it has to be freed here.
      glDeleteShader(vertex);
      return false;
    }
  }
  program = glCreateProgram();
  glAttachShader(program, vertex);
  if (fragment != 0) glAttachShader(program, fragment);
  glLinkProgram(program);
  // The program keeps what it needs of them.
  glDeleteShader(vertex);
  if (fragment != 0) glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    *why = "link: " + infoLog(program, true);
    // release sets the id to 0, so the link log has to be fetched before it.
    release();
    return false;
  }
  return true;
}

int ofShaderProgram::uniform(const char* name) const { return program == 0 ? -1 : glGetUniformLocation(program, name); }

int ofShaderProgram::attribute(const char* name) const {
  return program == 0 ? -1 : glGetAttribLocation(program, name);
}

void ofShaderProgram::begin() const {
  if (program != 0) glUseProgram(program);
}

void ofShaderProgram::end() {
  if (glUseProgram != nullptr) glUseProgram(0);
}

void ofShaderProgram::release() {
  if (program != 0 && glDeleteProgram != nullptr) glDeleteProgram(program);
  program = 0;
}
