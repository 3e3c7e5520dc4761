/*
 * Turns a camera pose into four lines of text and back, and moves that text to and from a file.
 * Saving goes through compose and an ofAtomicFile; loading checks the file's kind and size, reads
 * it with a bound and hands the text to parse, which decides whether it is a view. Failures put a
 * sentence in why, which callers must pass as a valid pointer. A pose is handed out only after the
 * whole text has passed its checks.
 */
#include "ofViewStore.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "ofAtomicFile.h"

namespace {

// "%.9g" keeps every bit of a float.
std::string numbers(std::initializer_list<float> values) {
  std::string out;
  char buf[32];
  for (float v : values) {
    std::snprintf(buf, sizeof buf, " %.9g", static_cast<double>(v));
    out += buf;
  }
  return out;
}

// One line "<word> n1 ... nk": the k finite numbers, nothing else.
bool readLine(const std::string& line, const char* word, int k, float* out, std::string* why) {
  // The numbers go to out as they are read, so a refused line may leave it partly filled; parse
  // therefore reads into arrays of its own.
  std::istringstream in(line);
  std::string first;
  in >> first;
  if (first != word) {
    *why = std::string("expected a line starting '") + word + "'";
    return false;
  }
  for (int i = 0; i < k; ++i) {
    std::string token;
    if (!(in >> token)) {
      *why = std::string("the ") + word + " line has fewer than " + std::to_string(k) + " numbers";
      return false;
    }
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success, so an older error would
    // otherwise be blamed on this number.
    errno = 0;
    const float v = std::strtof(token.c_str(), &end);
    // The end pointer catches both a word without a number and one with a tail, such as '1.5mm';
    // isfinite refuses 'inf' and 'nan', which strtof accepts.
    if (end == token.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) {
      *why = std::string("the ") + word + " line holds '" + token + "', not a finite number";
      return false;
    }
    out[i] = v;
  }
  std::string extra;
  if (in >> extra) {
    *why = std::string("the ") + word + " line has more than " + std::to_string(k) + " numbers";
    return false;
  }
  return true;
}

}  // namespace

namespace ofViewStore {

std::string viewFile(std::string* why) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // A relative XDG_CONFIG_HOME is to be ignored.
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    base = std::string(home) + "/.config";
  } else {
    *why = "neither XDG_CONFIG_HOME nor HOME is set";
    return "";
  }
  return base + "/depthviewer/view.txt";
}

std::string compose(const ofEasyCam::Pose& p) {
  std::string text = std::string(kHeader) + "\n";
  text += "target" + numbers({p.target.x, p.target.y, p.target.z}) + "\n";
  text += "position" + numbers({p.position.x, p.position.y, p.position.z}) + "\n";
  text += "orientation" + numbers({p.orientation.x, p.orientation.y, p.orientation.z, p.orientation.w}) + "\n";
  return text;
}

bool parse(const std::string& text, ofEasyCam::Pose* pose, std::string* why) {
  if (text.size() > kMaxBytes) {
    *why = "it is larger than a saved view (" + std::to_string(text.size()) + " bytes)";
    return false;
  }
  if (text.find('\0') != std::string::npos) {
    *why = "it holds binary data";
    return false;
  }
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Lines ending in CR LF and blank lines are accepted, so the count of 4 below is of lines with
    // something in them.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  if (lines.empty() || lines[0] != kHeader) {
    *why = std::string("it does not start with '") + kHeader + "'";
    return false;
  }
  if (lines.size() != 4) {
    *why = "it has " + std::to_string(lines.size()) + " lines, a saved view has 4";
    return false;
  }
  float t[3], p[3], q[4];
  if (!readLine(lines[1], "target", 3, t, why) || !readLine(lines[2], "position", 3, p, why) ||
      !readLine(lines[3], "orientation", 4, q, why))
    return false;
  const float norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  // Room is left for rounding in the saved digits: 0 0 0 1.0005 passes, 0 0 0 1.002 is refused. A
  // sum of squares that overflows gives an infinite length and is refused as well.
  if (std::fabs(norm - 1.0f) > 1e-3f) {
    *why = "its orientation is not a rotation (length " + std::to_string(norm) + ")";
    return false;
  }
  const ofVector3 target(t[0], t[1], t[2]), position(p[0], p[1], p[2]);
  // With both at one point there would be no direction and no distance to orbit at.
  if (!((position - target).length() > 0.0f)) {
    *why = "its camera sits on its target";
    return false;
  }
  // Reached only when the checks have passed, so a refused text leaves the caller's pose as it
  // was.
  pose->target = target;
  pose->position = position;
  pose->orientation = ofQuat(q[0], q[1], q[2], q[3]);
  return true;
}

bool save(const std::string& path, const ofEasyCam::Pose& pose, std::string* why) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare file name has no parent folder and needs none made. The error_code overloads report
  // failure through ec instead of throwing.
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      *why = "cannot make the folder " + folder.string() + ": " + ec.message();
      return false;
    }
  }
  const std::string text = compose(pose);
  ofAtomicFile file;
  // Each step runs only if the one before it succeeded, so commit is not reached after a failed or
  // partial write.
  return file.open(path, why) && file.write(text.data(), text.size(), why) && file.commit(why);
}

LoadStatus load(const std::string& path, ofEasyCam::Pose* pose, std::string* why) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) return MISSING;
  // Checked before opening, since opening a named pipe, for one, could wait for a writer. status
  // follows links, so a link to a regular file passes.
  if (!std::filesystem::is_regular_file(status)) {
    *why = "it is not a regular file";
    return REFUSED;
  }
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    *why = ec.message();
    return REFUSED;
  }
  if (size > kMaxBytes) {
    *why = "it is larger than a saved view (" + std::to_string(size) + " bytes)";
    return REFUSED;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = std::string("cannot read it: ") + std::strerror(errno);
    return REFUSED;
  }
  // One byte more than allowed is asked for: if the file has grown since its size was taken, the
  // text comes out at kMaxBytes + 1 and parse refuses it.
  std::string text(kMaxBytes + 1, '\0');
  in.read(&text[0], static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return parse(text, pose, why) ? LOADED : REFUSED;
}

}  // namespace ofViewStore
