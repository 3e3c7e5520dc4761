// The viewer's layout: the thumbnails drawn under the half scale land where the pointer is read.
#include <gtest/gtest.h>

#include "ofViewerLayout.h"

TEST(ViewerLayout, ThumbnailsShowAt160By120InTheTopLeftCorner) {
  struct Case {
    ofViewerLayout::Thumbnail thumbnail;
    float x, y;  // on screen
  };
  // The depth picture at the corner, the raw depth below it, the colour picture to its right.
  const Case cases[] = {
      {ofViewerLayout::DEPTH_PICTURE, 0, 0}, {ofViewerLayout::RAW_DEPTH, 0, 120}, {ofViewerLayout::PICTURE, 160, 0}};
  for (const Case& c : cases) {
    const ofRectangle drawn = ofViewerLayout::thumbnailDrawn(c.thumbnail);
    const ofRectangle shown = ofViewerLayout::thumbnailOnScreen(c.thumbnail);
    EXPECT_EQ(shown.x, c.x);
    EXPECT_EQ(shown.y, c.y);
    EXPECT_EQ(shown.width, 160);
    EXPECT_EQ(shown.height, 120);
    EXPECT_EQ(drawn.x * ofViewerLayout::kThumbnailScale, shown.x);
    EXPECT_EQ(drawn.height * ofViewerLayout::kThumbnailScale, shown.height);
  }
}
