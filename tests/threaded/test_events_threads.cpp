// Events used from two threads: an unsubscription waits for a running call of that listener,
// and subscriptions racing with notifications keep the list consistent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ofEvents.h"

namespace {

// Races one event between threads that notify, subscribe and unsubscribe, then checks its size and
// the calls received. Besides the event, the threads share only atomic flags and counters.
// SlowListener's handshake runs entered, unsubscribing, finished: it reports that its call is
// running, holds until the test is about to unsubscribe, and sets finished last.
struct SlowListener {
  std::atomic<bool> entered{false};
  std::atomic<bool> unsubscribing{false};
  std::atomic<bool> finished{false};
  void onEvent(ofEventArgs&) {
    entered = true;
    while (!unsubscribing) std::this_thread::yield();
    // Give a wrong unsubscription every chance to return before this call ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    finished = true;
  }
};

TEST(EventThreads, UnsubscribeWaitsForTheRunningCall) {
  ofEvent<ofEventArgs> event;
  SlowListener listener;
  ofSubscribe(event, &listener, &SlowListener::onEvent);
  std::thread notifier([&] {
    ofEventArgs args;
    event.notify(nullptr, args);
  });
  while (!listener.entered) std::this_thread::yield();
  // Must come before the unsubscription: the listener spins until this is set, so an
  // unsubscription that waits for it would never return.
  listener.unsubscribing = true;
  ofUnsubscribe(event, &listener, &SlowListener::onEvent);
  EXPECT_TRUE(listener.finished) << "the unsubscription returned while the listener still ran";
  notifier.join();
  EXPECT_EQ(event.size(), 0u);
}

struct CountingListener {
  std::atomic<int> calls{0};
  void onEvent(ofEventArgs&) { ++calls; }
};

TEST(EventThreads, SubscriptionsRacingWithNotifications) {
  ofEvent<ofEventArgs> event;
  // Sized once: the atomic makes the listeners impossible to copy or move, and the event is given
  // their addresses.
  std::vector<CountingListener> listeners(8);
  std::atomic<bool> stop{false};
  std::thread notifier([&] {
    ofEventArgs args;
    while (!stop) event.notify(nullptr, args);
  });
  for (int round = 0; round < 200; ++round) {
    for (auto& l : listeners) ofSubscribe(event, &l, &CountingListener::onEvent);
    // Each round removes what it added, so after 200 rounds only the loop below decides the final
    // size, 8.
    for (auto& l : listeners) ofUnsubscribe(event, &l, &CountingListener::onEvent);
  }
  for (auto& l : listeners) ofSubscribe(event, &l, &CountingListener::onEvent);
  stop = true;
  notifier.join();
  EXPECT_EQ(event.size(), listeners.size());
  ofEventArgs args;
  // Read after the join, so no other thread can add calls and the next notification must add
  // exactly one.
  int before = listeners[3].calls;
  event.notify(nullptr, args);
  EXPECT_EQ(listeners[3].calls, before + 1);
}

TEST(EventThreads, ConcurrentSubscriptionsOfOnePairRegisterItOnce) {
  ofEvent<ofEventArgs> event;
  CountingListener listener;
  std::atomic<int> ready{0};
  auto subscribeMany = [&] {
    // Start gate: each thread counts itself in and spins until both have, so the two loops start
    // close together.
    ++ready;
    while (ready < 2) std::this_thread::yield();
    for (int i = 0; i < 200000; ++i) ofSubscribe(event, &listener, &CountingListener::onEvent);
  };
  std::thread first(subscribeMany);
  std::thread second(subscribeMany);
  first.join();
  second.join();
  EXPECT_EQ(event.size(), 1u);
  ofEventArgs args;
  event.notify(nullptr, args);
  EXPECT_EQ(listener.calls, 1) << "the listener was registered more than once";
}

}  // namespace
