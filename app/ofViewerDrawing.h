// Small pieces the viewer uses every frame without allocating.
#pragma once

#include "ofPixels.h"

// What src.extractChannel(channel) gives (the chosen channel, clamped to the ones there are, of
// every pixel; black for a buffer without channels), written into dst, whose storage is kept when it
// already has src's size and one channel. An unallocated or empty src leaves dst released.
void ofCopyChannel(const ofPixels& src, int channel, ofPixels& dst);
