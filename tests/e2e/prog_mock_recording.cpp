// Writes a recording of hand-picked streams through OpenNI's mock nodes (tests/support/
// MockRecording.h): e2e_mock_recording OUT.oni FRAMES STREAM... with each STREAM "depth", "image",
// "image-gray" or "ir", optionally cropped as "@X,Y,WxH". OpenNI must find its mock-node and
// recorder modules (OPEN_NI_INSTALL_PATH).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "MockRecording.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s OUT.oni FRAMES STREAM...\n", argv[0]);
    return 2;
  }
  const int frames = std::atoi(argv[2]);
  std::vector<mockrec::Stream> streams;
  for (int i = 3; i < argc; ++i) {
    mockrec::Stream s;
    if (!mockrec::parseStream(argv[i], &s)) {
      std::fprintf(stderr, "%s: not a stream: '%s'\n", argv[0], argv[i]);
      return 2;
    }
    streams.push_back(s);
  }
  std::string error;
  if (frames < 1 || !mockrec::write(argv[1], streams, frames, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], frames < 1 ? "FRAMES must be at least 1" : error.c_str());
    return 1;
  }
  return 0;
}
