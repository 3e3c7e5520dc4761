// The viewer's per-frame helpers: the depth thumbnail's channel copy into a kept buffer, the watch
// that decides when a frame is worth drawing, and the benchmark's lever switches.
#include <gtest/gtest.h>

#include <cstdint>

#include "ofBaseRenderer.h"
#include "ofEasyCam.h"
#include "ofPixels.h"
#include "ofRedrawWatch.h"
#include "ofViewerDrawing.h"
#include "ofViewerLevers.h"
#include "ofViewerOptions.h"

namespace {

// A w x h buffer with n channels; channel k of pixel i holds (i * 7 + k * 50) % 256.
ofPixels patterned(int w, int h, int n) {
  ofPixels p;
  p.allocate(w, h, n);
  for (std::size_t i = 0; i < p.valueCount(); ++i) {
    const std::size_t pixel = i / static_cast<std::size_t>(n);
    const std::size_t k = i % static_cast<std::size_t>(n);
    p.getPixels()[i] = static_cast<uint8_t>((pixel * 7 + k * 50) % 256);
  }
  return p;
}

struct CopyCase {
  const char* name;
  int w, h, channels, request;
};
const CopyCase kCopies[] = {
    {"RGBA, channel 0 (the viewer's)", 8, 6, 4, 0},
    {"RGBA, channel 3", 8, 6, 4, 3},
    {"RGB, channel 1", 5, 3, 3, 1},
    {"grey", 4, 4, 1, 0},
    {"channel past the last clamps", 4, 2, 3, 9},
    {"negative channel clamps", 4, 2, 3, -2},
};

TEST(ViewerChannelCopy, GivesWhatExtractChannelGives) {
  for (const CopyCase& c : kCopies) {
    SCOPED_TRACE(c.name);
    const ofPixels src = patterned(c.w, c.h, c.channels);
    const ofPixels want = src.extractChannel(c.request);
    ofPixels got;
    ofCopyChannel(src, c.request, got);
    ASSERT_EQ(got.getWidth(), want.getWidth());
    ASSERT_EQ(got.getHeight(), want.getHeight());
    ASSERT_EQ(got.channelCount(), 1);
    for (std::size_t i = 0; i < want.valueCount(); ++i) ASSERT_EQ(got.getPixels()[i], want.getPixels()[i]) << i;
  }
}

TEST(ViewerChannelCopy, KeepsItsBufferWhileTheSizeStays) {
  ofPixels dst;
  ofCopyChannel(patterned(16, 12, 4), 0, dst);
  const uint8_t* storage = dst.getPixels();
  const ofPixels next = patterned(16, 12, 4);
  ofCopyChannel(next, 1, dst);
  EXPECT_EQ(dst.getPixels(), storage);
  EXPECT_EQ(dst.getPixels()[5], next.getPixels()[5 * 4 + 1]);
  // Another size: the buffer follows it.
  ofCopyChannel(patterned(4, 2, 3), 0, dst);
  EXPECT_EQ(dst.getWidth(), 4);
  EXPECT_EQ(dst.getHeight(), 2);
  // Nothing to copy from: nothing kept.
  ofCopyChannel(ofPixels(), 0, dst);
  EXPECT_FALSE(dst.isAllocated());
  EXPECT_EQ(dst.getWidth(), 0);
}

TEST(ViewerChannelCopy, ABufferWithoutChannelsGivesBlack) {
  ofPixels noChannels;
  noChannels.allocate(3, 2, 0);
  ofPixels dst = patterned(3, 2, 1);  // not black before
  ofCopyChannel(noChannels, 0, dst);
  const ofPixels want = noChannels.extractChannel(0);
  ASSERT_EQ(dst.getWidth(), want.getWidth());
  ASSERT_EQ(dst.getHeight(), want.getHeight());
  for (std::size_t i = 0; i < dst.valueCount(); ++i) EXPECT_EQ(dst.getPixels()[i], 0) << i;
}

class RedrawWatchTest : public ::testing::Test {
 protected:
  void SetUp() override { ofActiveRenderer().reset(); }  // no GL here
  ofEasyCam cam;
  ofRedrawWatch watch;
};

TEST_F(RedrawWatchTest, AsksOnceForEachNewFrameAndEachCameraMove) {
  EXPECT_TRUE(watch.needsFrame(0, cam));  // the first frame
  EXPECT_FALSE(watch.needsFrame(0, cam));
  EXPECT_FALSE(watch.needsFrame(0, cam));
  EXPECT_TRUE(watch.needsFrame(1, cam));
  EXPECT_FALSE(watch.needsFrame(1, cam));
  EXPECT_TRUE(watch.needsFrame(5, cam));  // frames taken in between count as one change
  EXPECT_FALSE(watch.needsFrame(5, cam));
  cam.setNodePosition(0, 0, 1234);
  EXPECT_TRUE(watch.needsFrame(5, cam));
  EXPECT_FALSE(watch.needsFrame(5, cam));
  cam.setNodePosition(0, 0, 1234);  // put where it already is: no change
  EXPECT_FALSE(watch.needsFrame(5, cam));
}

struct LeverCase {
  const char* names;
  bool known;  // every name is a lever
  bool onDemand, sprites, newFrames, thumbnailBuffer, cap, splat;
};
// clang-format off
const LeverCase kLevers[] = {
    {"",                                                         true,  true,  true,  true,  true,  true,  true},
    {"on-demand",                                                true,  false, true,  true,  true,  true,  true},
    {"sprites,cap",                                              true,  true,  false, true,  true,  false, true},
    {"new-frames,thumbnail-buffer",                              true,  true,  true,  false, false, true,  true},
    {"splat",                                                    true,  true,  true,  true,  true,  true,  false},
    {",,on-demand,sprites,new-frames,thumbnail-buffer,cap,splat", true, false, false, false, false, false, false},
    {"on-demand,unknown",                                        false, true,  true,  true,  true,  true,  true},
    {"Splat",                                                    false, true,  true,  true,  true,  true,  true},
};
// clang-format on

TEST(ViewerLevers, NamedLeversAreOffAndAnUnknownNameIsRefused) {
  for (const LeverCase& c : kLevers) {
    SCOPED_TRACE(c.names);
    ofViewerLevers l;
    std::string unknown;
    EXPECT_EQ(ofViewerLeversOff(c.names, &l, &unknown), c.known);
    EXPECT_EQ(unknown.empty(), c.known);
    EXPECT_EQ(l.drawOnDemand, c.onDemand);
    EXPECT_EQ(l.pointSprites, c.sprites);
    EXPECT_EQ(l.copyNewFramesOnly, c.newFrames);
    EXPECT_EQ(l.reuseThumbnailBuffer, c.thumbnailBuffer);
    EXPECT_EQ(l.frameCap, c.cap);
    EXPECT_EQ(l.cpuSplat, c.splat);
  }
}

// --dev-off on the command line: the levers it names are off; an unknown name or a missing list
// is a bad command line; --help lists it under the developer options.
TEST(ViewerLevers, DevOffOption) {
  const ofViewerOptions on = ofParseViewerCommandLine({"in.oni"});
  EXPECT_TRUE(on.levers.cpuSplat && on.levers.drawOnDemand);
  const ofViewerOptions off = ofParseViewerCommandLine({"--dev-off", "splat,on-demand", "in.oni"});
  ASSERT_EQ(off.action, ofViewerOptions::RUN);
  EXPECT_EQ(off.recording, "in.oni");
  EXPECT_FALSE(off.levers.cpuSplat);
  EXPECT_FALSE(off.levers.drawOnDemand);
  EXPECT_TRUE(off.levers.pointSprites);
  const ofViewerOptions unknown = ofParseViewerCommandLine({"--dev-off", "splat,fast"});
  ASSERT_EQ(unknown.action, ofViewerOptions::BAD);
  EXPECT_NE(unknown.error.find("unknown lever 'fast'"), std::string::npos) << unknown.error;
  EXPECT_EQ(ofParseViewerCommandLine({"--dev-off"}).action, ofViewerOptions::BAD);
  const std::string usage = ofViewerUsage("depthviewer");
  const std::size_t heading = usage.find("Developer options:");
  ASSERT_NE(heading, std::string::npos);
  EXPECT_NE(usage.find("--dev-off LIST", heading), std::string::npos);
}

// --dev-drag moves the camera every frame; --dev-points says where the cloud is made (the driver
// decides without it); 'unread' switches off the moving view's economy. --help lists them.
TEST(ViewerLevers, DragPointsAndUnreadOptions) {
  const ofViewerOptions plain = ofParseViewerCommandLine({"in.oni"});
  EXPECT_FALSE(plain.devDrag);
  EXPECT_EQ(plain.levers.points, ofViewerLevers::POINTS_AUTO);
  EXPECT_TRUE(plain.levers.movingUnread);
  struct Case {
    const char* where;
    ofViewerLevers::Points points;
  };
  for (const Case& c : {Case{"auto", ofViewerLevers::POINTS_AUTO}, Case{"cpu", ofViewerLevers::POINTS_CPU},
                        Case{"gpu", ofViewerLevers::POINTS_GPU}}) {
    SCOPED_TRACE(c.where);
    const ofViewerOptions o = ofParseViewerCommandLine({"--dev-drag", "--dev-points", c.where, "in.oni"});
    ASSERT_EQ(o.action, ofViewerOptions::RUN) << o.error;
    EXPECT_TRUE(o.devDrag);
    EXPECT_EQ(o.levers.points, c.points);
  }
  const ofViewerOptions bad = ofParseViewerCommandLine({"--dev-points", "fpga", "in.oni"});
  ASSERT_EQ(bad.action, ofViewerOptions::BAD);
  EXPECT_EQ(bad.error, "--dev-points needs auto, cpu or gpu, not 'fpga'");
  EXPECT_EQ(ofParseViewerCommandLine({"--dev-points"}).action, ofViewerOptions::BAD);
  EXPECT_FALSE(ofParseViewerCommandLine({"--dev-off", "unread", "in.oni"}).levers.movingUnread);
  const std::string usage = ofViewerUsage("depthviewer");
  const std::size_t heading = usage.find("Developer options:");
  ASSERT_NE(heading, std::string::npos);
  EXPECT_NE(usage.find("--dev-drag", heading), std::string::npos);
  EXPECT_NE(usage.find("--dev-points WHERE", heading), std::string::npos);
  EXPECT_NE(usage.find("unread", heading), std::string::npos);
}

}  // namespace
