// The viewer's shown pictures in a real GL context: they draw what an image of the same pixels
// draws, read the sensor's buffer itself (no copy) until they are told to hold it, and keep
// showing what they held when that buffer goes.
#include <cstdint>
#include <vector>

#include "GlTestWindow.h"
#include "ofImage.h"
#include "ofShownPicture.h"

namespace {

using gltest::Rgb;

// A w x h picture whose values vary along both axes (every value `scale` apart), so that a
// misplaced or misscaled texel shows.
template <typename T>
ofPixels_<T> ramp(int w, int h, int channels, int scale) {
  ofPixels_<T> p;
  p.allocate(w, h, channels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c)
        p.getPixels()[(static_cast<std::size_t>(y) * w + x) * channels + c] =
            static_cast<T>(((x * 3 + y * 5 + c * 70) % 256) * scale);
  return p;
}

template <typename T>
std::vector<Rgb> drawnImage(const ofPixels_<T>& p, const ofRectangle& r) {
  gltest::resetFrame();
  ofImage_<T> image;
  image.assignPixels(p);
  image.draw(r);
  return gltest::readBlock(0, 0, 400, 300);
}

template <typename T>
std::vector<Rgb> drawnShown(ofShownPicture<T>& shown, const ofRectangle& r) {
  gltest::resetFrame();
  shown.draw(r);
  return gltest::readBlock(0, 0, 400, 300);
}

class ShownPictureGl : public GlTest {};

// The thumbnails look as they did when the viewer copied the pictures into images: full size,
// scaled down (as a thumbnail is) and up, for a colour picture, an infrared one and raw depth.
TEST_F(ShownPictureGl, DrawsWhatAnImageOfTheSamePixelsDraws) {
  const ofRectangle rects[] = {{10, 20, 160, 120}, {0, 0, 320, 240}, {5, 5, 390, 290}};
  const ofPixels colour = ramp<unsigned char>(320, 240, 3, 1), grey = ramp<unsigned char>(320, 240, 1, 1);
  const ofPixels16 depth = ramp<unsigned short>(320, 240, 1, 97);
  for (const ofRectangle& r : rects) {
    SCOPED_TRACE(testing::Message() << r.width << " x " << r.height);
    ofShownPicture<unsigned char> c, g;
    ofShownPicture<unsigned short> d;
    c.show(colour);
    g.show(grey);
    d.show(depth);
    const std::vector<Rgb> image = drawnImage(colour, r);
    EXPECT_TRUE(drawnShown(c, r) == image) << "colour";
    EXPECT_FALSE(image == drawnImage(grey, r)) << "the fixture: the pictures differ";
    EXPECT_TRUE(drawnShown(g, r) == drawnImage(grey, r)) << "infrared";
    EXPECT_TRUE(drawnShown(d, r) == drawnImage(depth, r)) << "raw depth";
  }
}

TEST_F(ShownPictureGl, ReadsTheSourceItselfUntilHeldThenKeepsWhatItShowed) {
  ofShownPicture<unsigned char> shown;
  shown.allocate(320, 240, IMAGE_KIND_COLOR);
  // Before any frame: a blank picture of the stream's size.
  EXPECT_EQ(shown.getWidth(), 320);
  EXPECT_EQ(shown.getHeight(), 240);
  ASSERT_TRUE(shown.pixels().isAllocated());
  EXPECT_EQ(shown.pixels().getPixels()[1000], 0);
  EXPECT_FALSE(shown.isHeld());

  ofPixels front = ramp<unsigned char>(320, 240, 3, 1);
  const ofPixels first = front;
  const ofRectangle r{0, 0, 320, 240};
  shown.show(front);
  EXPECT_EQ(&shown.pixels(), &front) << "the source's own buffer, not a copy";
  EXPECT_FALSE(shown.isHeld());
  const std::vector<Rgb> firstDrawn = drawnShown(shown, r);
  EXPECT_TRUE(firstDrawn == drawnImage(first, r));

  // Held: a copy, which stays as it was when the source changes size and goes.
  shown.hold();
  EXPECT_TRUE(shown.isHeld());
  EXPECT_NE(&shown.pixels(), &front);
  front.allocate(64, 48, 1);
  front.release();
  ASSERT_EQ(shown.pixels().getWidth(), 320);
  EXPECT_TRUE(std::equal(first.getPixels(), first.getPixels() + first.valueCount(), shown.pixels().getPixels()));
  EXPECT_TRUE(drawnShown(shown, r) == firstDrawn);
  shown.hold();  // held already: nothing changes
  EXPECT_TRUE(shown.isHeld());
  EXPECT_EQ(shown.pixels().getWidth(), 320);

  // The next frame is shown from its source again, at its own size, and the copy goes.
  const ofPixels next = ramp<unsigned char>(200, 100, 1, 1);
  shown.show(next);
  EXPECT_FALSE(shown.isHeld());
  EXPECT_EQ(&shown.pixels(), &next);
  EXPECT_EQ(shown.getWidth(), 200);
  EXPECT_EQ(shown.getHeight(), 100);
  EXPECT_TRUE(drawnShown(shown, r) == drawnImage(next, r));
  // An empty source changes nothing.
  shown.show(ofPixels());
  EXPECT_EQ(&shown.pixels(), &next);
}

}  // namespace
