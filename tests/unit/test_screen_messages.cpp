/*
 * Drives the on-screen messages with made-up millisecond times: messages are posted or set
 * standing, update(now) drops the expired ones and tells whether the shown lines changed, and
 * lines() is read after it.
 */
#include <gtest/gtest.h>

#include "ofScreenMessages.h"

using Lines = std::vector<std::string>;

TEST(ScreenMessages, APassingMessageShowsForItsTimeThenGoes) {
  ofScreenMessages m;
  m.post("saved a.png", 1000, 3000);
  EXPECT_TRUE(m.update(1000));
  EXPECT_EQ(m.lines(), Lines({"saved a.png"}));
  EXPECT_FALSE(m.update(3999));  // nothing changed: no new frame asked for
  // The end time itself is already too late: 1000 + 3000 = 4000.
  EXPECT_TRUE(m.update(4000));
  EXPECT_TRUE(m.lines().empty());
  EXPECT_FALSE(m.update(5000));
  // An empty text adds no line, so update reports no change.
  m.post("", 5000);
  EXPECT_FALSE(m.update(5000));
}

TEST(ScreenMessages, StandingMessagesStayAboveUntilCleared) {
  ofScreenMessages m;
  m.post("one", 0);
  m.setStanding("device", "device gone");
  m.setStanding("device", "device gone: looking for it");
  m.setStanding("other", "second topic");
  m.update(0);
  EXPECT_EQ(m.lines(), Lines({"device gone: looking for it", "second topic", "one"}));
  EXPECT_EQ(m.standing("device"), "device gone: looking for it");
  // Lets "one" expire first, so the later change comes from clearing "device" alone.
  m.update(ofScreenMessages::kDefaultMs + 1);
  m.setStanding("device", "");
  EXPECT_TRUE(m.update(ofScreenMessages::kDefaultMs + 2));
  EXPECT_EQ(m.lines(), Lines({"second topic"}));
  EXPECT_EQ(m.standing("device"), "");
}

TEST(ScreenMessages, TheOldestGiveWayToANewOne) {
  ofScreenMessages m;
  for (int i = 0; i < 6; ++i) m.post("m" + std::to_string(i), i);
  m.update(10);
  EXPECT_EQ(m.lines(), Lines({"m2", "m3", "m4", "m5"}));
}
