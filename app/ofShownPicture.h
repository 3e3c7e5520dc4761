// A picture of the frame the viewer shows (the colour or infrared picture, the raw depth): the
// texture its thumbnail draws, and the pixels the cloud, the GPU's cloud and the readings under the
// pointer take. Those pixels are the sensor's own front buffer while it holds the frame: no copy of
// it is made. A copy is made only when the sensor is about to let that buffer go or change it
// without a frame (a stream swapped, the device gone and opened again): `hold` keeps what is shown
// until the next frame is shown. Before the first frame a blank picture of the stream's size
// stands in. Main thread only.
#pragma once

#include "ofPixels.h"
#include "ofRectangle.h"
#include "ofTexture.h"

template <typename T>
class ofShownPicture {
 public:
  ofShownPicture() = default;
  ofShownPicture(const ofShownPicture&) = delete;
  ofShownPicture& operator=(const ofShownPicture&) = delete;

  // A blank (black) picture of w x h of the kind, until the first frame is shown.
  void allocate(int w, int h, ofImageKind kind);
  // The frame's picture is `source`, which stays as it is until the next show or hold (the sensor's
  // front buffer): its texture is filled from it and a copy held goes. An empty source changes
  // nothing.
  void show(const ofPixels_<T>& source);
  // Copies the pixels shown (unless they are a copy already) and shows the copy until the next show.
  void hold();
  // It shows a copy it made (not a source, nor the blank picture).
  bool isHeld() const { return held; }

  const ofPixels_<T>& pixels() const { return *shown; }
  // The size of the picture shown (0 before any).
  float getWidth() const { return static_cast<float>(width); }
  float getHeight() const { return static_cast<float>(height); }
  // The whole picture in the rectangle, as an image draws.
  void draw(const ofRectangle& r);

 private:
  // Fills the texture from p, made again at a new size or format.
  void upload(const ofPixels_<T>& p);

  ofPixels_<T> own;  // the blank or held picture
  const ofPixels_<T>* shown = &own;
  bool held = false;
  ofTexture texture;
  int width = 0, height = 0;
};

extern template class ofShownPicture<unsigned char>;
extern template class ofShownPicture<unsigned short>;
