// A GLSL program of the window's context, for the drawing paths that need one where the driver has
// them (GL 2.0): a vertex shader, and a fragment shader or GL's fixed-function fragment stage.
// Main thread, with the window's GL context current.
#pragma once

#include <string>

class ofShaderProgram {
 public:
  ofShaderProgram() = default;
  ofShaderProgram(const ofShaderProgram&) = delete;
  ofShaderProgram& operator=(const ofShaderProgram&) = delete;

  // Whether the current context runs GLSL programs (GL 2.0 entry points present).
  static bool available();
  // Compiles and links the sources (fragmentSource null: GL's fixed-function fragment stage); false
  // with the compiler's or linker's log in *why, the program then empty. Loading again replaces it.
  bool load(const char* vertexSource, const char* fragmentSource, std::string* why);
  bool isLoaded() const { return program != 0; }
  // The uniform's or attribute's location, -1 when the program has none of that name.
  int uniform(const char* name) const;
  int attribute(const char* name) const;
  // Makes it the current program; end() goes back to the fixed-function pipeline.
  void begin() const;
  static void end();
  // Frees the program (the context must still be current).
  void release();

 private:
  unsigned program = 0;
};
