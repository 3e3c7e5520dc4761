// What the end-to-end scripts need to know of the synthetic scene (sensor/ofSyntheticScene.h), the
// scene the demo recording holds, printed from the scene's own definitions:
//   e2e_scene_geometry                     shell assignments: the map size, half the fields of view
//                                          (radians), the wall's and the box's depth, the box's size
//                                          and top row
//   e2e_scene_geometry box-left FRAME      the box's left column in that frame
//   e2e_scene_geometry colour FRAME X Y    "r g b" of the recorded colour at that pixel
//   e2e_scene_geometry depth FRAME X Y     the recorded depth at that pixel (mm, 0: none)
//   e2e_scene_geometry depth-pixels FRAME  how many pixels of that frame have a depth
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ofSyntheticScene.h"

namespace scene = ofSyntheticScene;

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (argc == 1) {
    std::printf("scene_width=%d\nscene_height=%d\n", scene::kWidth, scene::kHeight);
    std::printf("scene_half_hfov=%.17g\nscene_half_vfov=%.17g\n", scene::kHorizontalFov / 2, scene::kVerticalFov / 2);
    std::printf("scene_wall_depth=%d\nscene_box_depth=%d\n", scene::kWallDepth, scene::kBoxDepth);
    std::printf("scene_box_size=%d\nscene_box_top=%d\n", scene::kBoxSize, scene::kBoxTop);
    return 0;
  }
  if (what == "box-left" && argc == 3) {
    std::printf("%d\n", scene::boxLeft(std::atoi(argv[2])));
    return 0;
  }
  if (what == "colour" && argc == 5) {
    const scene::Rgb c = scene::colorAt(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    std::printf("%d %d %d\n", c.r, c.g, c.b);
    return 0;
  }
  if (what == "depth" && argc == 5) {
    std::printf("%d\n", scene::depthAt(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])));
    return 0;
  }
  if (what == "depth-pixels" && argc == 3) {
    const int frame = std::atoi(argv[2]);
    long count = 0;
    for (int y = 0; y < scene::kHeight; ++y) {
      for (int x = 0; x < scene::kWidth; ++x) count += scene::depthAt(frame, x, y) != 0;
    }
    std::printf("%ld\n", count);
    return 0;
  }
  std::fprintf(
      stderr, "usage: e2e_scene_geometry [box-left FRAME | colour FRAME X Y | depth FRAME X Y | depth-pixels FRAME]\n");
  return 2;
}
