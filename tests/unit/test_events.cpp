// Core events: notification order, (un)subscription during notification, the dispatch
// functions with an application, the held keys and buttons, and the Esc and exit paths.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofEvents.h"
#include "ofLog.h"
#include "RecordingRenderer.h"

#include <unistd.h>

namespace {

using Calls = std::vector<std::string>;

// A listener that records its name and can act on the event while being notified.
struct Listener {
  std::string name;
  Calls* calls;
  // Must point at the event the listener is registered on before either action below is set,
  // because onEvent dereferences it then. A listener that only records can leave it null.
  ofEvent<ofEventArgs>* event = nullptr;
  Listener* toUnsubscribe = nullptr;
  Listener* toSubscribe = nullptr;

  Listener(std::string n, Calls* c) : name(std::move(n)), calls(c) {}

  // The name goes into the log before any change to the event, so a listener that removes itself
  // still shows up in the notification that reached it. Both actions pass onEvent as the method,
  // so they match pairs registered with onEvent and leave onOther pairs alone.
  void onEvent(ofEventArgs&) {
    calls->push_back(name);
    if (toUnsubscribe) ofUnsubscribe(*event, toUnsubscribe, &Listener::onEvent);
    if (toSubscribe) ofSubscribe(*event, toSubscribe, &Listener::onEvent);
  }
  // A second method with the same signature lets one object hold two registrations on one event.
  // The suffix tells the two apart in the log.
  void onOther(ofEventArgs&) { calls->push_back(name + ".other"); }
};

TEST(Event, CallsListenersInRegistrationOrder) {
  Calls calls;
  ofEvent<ofEventArgs> event;
  Listener a("a", &calls), b("b", &calls), c("c", &calls);
  // The order b, a, c differs from both the names and the declarations, so an event that sorted
  // its listeners would fail the check.
  ofSubscribe(event, &b, &Listener::onEvent);
  ofSubscribe(event, &a, &Listener::onEvent);
  ofSubscribe(event, &c, &Listener::onEvent);
  ofEventArgs args;
  event.notify(nullptr, args);
  EXPECT_EQ(calls, (Calls{"b", "a", "c"}));
}

TEST(Event, DoubleSubscriptionCallsOnceAndMovesToTheEnd) {
  Calls calls;
  ofEvent<ofEventArgs> event;
  Listener a("a", &calls), b("b", &calls);
  ofSubscribe(event, &a, &Listener::onEvent);
  ofSubscribe(event, &b, &Listener::onEvent);
  // The pair (a, onEvent) is already there, so its old place is given up and it joins the end: a,
  // b becomes b, a. The size stays 2 rather than growing to 3.
  ofSubscribe(event, &a, &Listener::onEvent);
  EXPECT_EQ(event.size(), 2u);
  ofEventArgs args;
  event.notify(nullptr, args);
  EXPECT_EQ(calls, (Calls{"b", "a"}));
}

TEST(Event, PairsAreObjectAndMethod) {
  Calls calls;
  ofEvent<ofEventArgs> event;
  Listener a("a", &calls), b("b", &calls);
  ofSubscribe(event, &a, &Listener::onEvent);
  ofSubscribe(event, &a, &Listener::onOther);
  ofSubscribe(event, &b, &Listener::onEvent);
  // The event now holds (a, onOther) and (b, onEvent). One shares the object with the removed pair
  // and the other shares the method, so matching on only one half would remove too much.
  ofUnsubscribe(event, &a, &Listener::onEvent);
  ofEventArgs args;
  event.notify(nullptr, args);
  EXPECT_EQ(calls, (Calls{"a.other", "b"}));
}

TEST(Event, UnsubscribingAnUnregisteredPairDoesNothing) {
  Calls calls;
  ofEvent<ofEventArgs> event;
  Listener a("a", &calls), b("b", &calls);
  ofSubscribe(event, &a, &Listener::onEvent);
  // Here the method is registered but not for this object; the next call has a registered object
  // with the wrong method. Neither may disturb (a, onEvent).
  ofUnsubscribe(event, &b, &Listener::onEvent);
  ofUnsubscribe(event, &a, &Listener::onOther);
  ofEventArgs args;
  event.notify(nullptr, args);
  EXPECT_EQ(calls, (Calls{"a"}));
  ofUnsubscribe(event, &a, &Listener::onEvent);
  // Removing the pair a second time is allowed. The log is not cleared between the two
  // notifications, so a single "a" at the end means the second one called nobody.
  ofUnsubscribe(event, &a, &Listener::onEvent);
  event.notify(nullptr, args);
  EXPECT_EQ(calls, (Calls{"a"}));
}

// One scenario for ChangesDuringNotification. Indices 0, 1 and 2 stand for the listeners a, b and
// c, which are registered in that order.
struct DuringCase {
  const char* name;
  int actor;         // index of the listener that acts while notified
  int unsubscribes;  // index it unsubscribes, or -1
  bool subscribesNew;
  Calls first;   // calls of the notification in which it acts
  Calls second;  // calls of the next notification
};

// Removal takes effect at once, while an addition waits. In the first row a runs and removes c,
// which has not had its turn, so the log is a, b. In the second row c removes a after a has run,
// so the first log is complete and only the next one shrinks to b, c.
const DuringCase kDuring[] = {
    {"unsubscribing a later listener skips it at once", 0, 2, false, {"a", "b"}, {"a", "b"}},
    {"unsubscribing an earlier listener affects the next notification", 2, 0, false, {"a", "b", "c"}, {"b", "c"}},
    {"unsubscribing itself", 1, 1, false, {"a", "b", "c"}, {"a", "c"}},
    {"a listener subscribed during notification waits for the next",
     0,
     -1,
     true,
     {"a", "b", "c"},
     {"a", "b", "c", "new"}},
};

TEST(Event, ChangesDuringNotification) {
  for (const auto& c : kDuring) {
    SCOPED_TRACE(c.name);
    Calls calls;
    ofEvent<ofEventArgs> event;
    // The listener "new" is left out of the array below, so it is not registered until the acting
    // listener subscribes it.
    Listener a("a", &calls), b("b", &calls), cc("c", &calls), fresh("new", &calls);
    Listener* all[] = {&a, &b, &cc};
    for (Listener* l : all) {
      l->event = &event;
      ofSubscribe(event, l, &Listener::onEvent);
    }
    Listener* actor = all[c.actor];
    // The check keeps -1, which means no removal, from being used as an array index.
    if (c.unsubscribes >= 0) actor->toUnsubscribe = all[c.unsubscribes];
    if (c.subscribesNew) actor->toSubscribe = &fresh;
    ofEventArgs args;
    event.notify(nullptr, args);
    EXPECT_EQ(calls, c.first);
    // The actor must only record from here on. If it acted again, the second log would mix the
    // lasting effect of the first change with a new change made during this pass.
    actor->toUnsubscribe = nullptr;
    actor->toSubscribe = nullptr;
    calls.clear();
    event.notify(nullptr, args);
    EXPECT_EQ(calls, c.second);
  }
}

TEST(Event, DisabledEventCallsNobody) {
  Calls calls;
  ofEvent<ofEventArgs> event;
  Listener a("a", &calls);
  ofSubscribe(event, &a, &Listener::onEvent);
  // Disabling silences the event but keeps its registrations: after enable() the listener is
  // called without subscribing again.
  event.disable();
  ofEventArgs args;
  event.notify(nullptr, args);
  EXPECT_TRUE(calls.empty());
  event.enable();
  event.notify(nullptr, args);
  EXPECT_EQ(calls, (Calls{"a"}));
}

// Compares addresses, not contents. Subscribing and notifying both go through this function, so a
// listener would miss its events if two calls gave different hubs.
TEST(EventHub, IsOneObject) { EXPECT_EQ(&ofGetEventHub(), &ofGetEventHub()); }

// An application that records every call, with the input state it saw at that moment.
struct RecordingApp : ofBaseApp {
  // When null, note() drops the text. The fixture depends on this to silence an application that
  // outlives the test's log.
  Calls* calls = nullptr;
  void note(const std::string& s) {
    if (calls) calls->push_back(s);
  }
  static std::string xy(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

  void setup() override { note("app.setup"); }
  // Evaluated inside update(), so the text shows the state at the moment the application is
  // called. An empty function adds nothing, leaving plain "app.update".
  std::function<std::string()> updateProbe;  // extra text for the update note
  void update() override { note("app.update" + (updateProbe ? updateProbe() : std::string())); }
  void draw() override { note("app.draw"); }
  void exit() override { note("app.exit"); }
  void windowResized(int w, int h) override { note("app.resized " + xy(w, h)); }
  void keyPressed(int key) override {
    // The held state is asked for inside the handler, which reveals whether the dispatch changed
    // the set of held keys before or after calling the application.
    note("app.keyPressed " + std::to_string(key) + (ofIsKeyDown(key) ? " held" : " not held"));
  }
  void keyReleased(int key) override {
    note("app.keyReleased " + std::to_string(key) + (ofIsKeyDown(key) ? " held" : " not held"));
  }
  void mouseMoved(int x, int y) override {
    // Three positions are noted because they need not agree: the arguments, the global current
    // mouse and the application's own fields. A first move to 10,20 gives "10,20 current 10,20 app
    // 0,0", since the fields are updated only after this call.
    note("app.moved " + xy(x, y) + " current " + xy(ofCurrentMouseX(), ofCurrentMouseY()) + " app " +
         xy(mouseX, mouseY));
  }
  void mouseDragged(int x, int y, int b) override {
    note("app.dragged " + xy(x, y) + " b" + std::to_string(b) + " app " + xy(mouseX, mouseY));
  }
  void mousePressed(int x, int y, int b) override {
    note("app.pressed " + xy(x, y) + " b" + std::to_string(b) + (ofIsMouseButtonDown(b) ? " held" : " not held"));
  }
  void mouseReleased(int x, int y, int b) override {
    note("app.released " + xy(x, y) + " b" + std::to_string(b) + (ofIsMouseButtonDown(b) ? " held" : " not held"));
  }
  // The form without arguments leaves its own note, so the log proves that a release calls both
  // forms and in which order.
  void mouseReleased() override { note("app.released()"); }
  void windowEntry(int state) override { note("app.entry " + std::to_string(state)); }
};

// Listens to every core event the dispatches notify and records the record it was given.
struct HubListener {
  Calls* calls;
  void onSetup(ofEventArgs&) { calls->push_back("ev.setup"); }
  void onUpdate(ofEventArgs&) { calls->push_back("ev.update"); }
  void onDraw(ofEventArgs&) { calls->push_back("ev.draw"); }
  void onExit(ofEventArgs&) { calls->push_back("ev.exit"); }
  void onEntry(ofEntryEventArgs& a) { calls->push_back("ev.entry " + std::to_string(a.state)); }
  void onResized(ofResizeEventArgs& a) { calls->push_back("ev.resized " + RecordingApp::xy(a.width, a.height)); }
  void onKeyPressed(ofKeyEventArgs& a) { calls->push_back("ev.keyPressed " + std::to_string(a.key)); }
  void onKeyReleased(ofKeyEventArgs& a) { calls->push_back("ev.keyReleased " + std::to_string(a.key)); }
  // Shared by the four mouse handlers so that their notes have one format, such as "11,21 b2" for
  // position 11,21 and button 2.
  static std::string mouse(const ofMouseEventArgs& a) {
    return RecordingApp::xy(a.x, a.y) + " b" + std::to_string(a.button);
  }
  void onMoved(ofMouseEventArgs& a) { calls->push_back("ev.moved " + mouse(a)); }
  void onDragged(ofMouseEventArgs& a) { calls->push_back("ev.dragged " + mouse(a)); }
  void onPressed(ofMouseEventArgs& a) { calls->push_back("ev.pressed " + mouse(a)); }
  void onReleased(ofMouseEventArgs& a) { calls->push_back("ev.released " + mouse(a)); }

  // The single table of event and method pairs, used for both subscribing and unsubscribing so
  // that the two cannot drift apart. An event added here is covered by both. The callback has to
  // be generic because the events carry different argument types.
  template <class F>
  void each(F&& f) {
    ofEventHub& h = ofGetEventHub();
    f(h.onSetup, &HubListener::onSetup);
    f(h.onUpdate, &HubListener::onUpdate);
    f(h.onDraw, &HubListener::onDraw);
    f(h.onExit, &HubListener::onExit);
    f(h.onWindowEntry, &HubListener::onEntry);
    f(h.onWindowResized, &HubListener::onResized);
    f(h.onKeyPressed, &HubListener::onKeyPressed);
    f(h.onKeyReleased, &HubListener::onKeyReleased);
    f(h.onMouseMoved, &HubListener::onMoved);
    f(h.onMouseDragged, &HubListener::onDragged);
    f(h.onMousePressed, &HubListener::onPressed);
    f(h.onMouseReleased, &HubListener::onReleased);
  }
  void subscribeAll() {
    each([this](auto& event, auto method) { ofSubscribe(event, this, method); });
  }
  void unsubscribeAll() {
    each([this](auto& event, auto method) { ofUnsubscribe(event, this, method); });
  }
};

// Runs with a RecordingApp as the current application (there is no window in unit tests).
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Never deleted by the fixture: the runner takes the application over, and the death tests
    // below show it being destroyed at process exit.
    app = new RecordingApp();
    app->calls = &calls;
    ofRunApplication(app);
    listener.subscribeAll();
  }
  void TearDown() override {
    // The hub lives for the whole process while this listener dies with the fixture, so a
    // registration left behind would be called through a dangling pointer. Detaching first also
    // keeps the releases below out of the log.
    listener.unsubscribeAll();
    // The log is a fixture member and is about to go away, so the surviving application must not
    // keep its address.
    app->calls = nullptr;  // the app stays current until the next test or process exit
    // Release whatever a test left held.
    for (int k : {int('a'), int('b'), 257, 356}) ofDispatchKeyReleased(k);
    // Held buttons, like held keys, are global state that would leak into later tests;
    // HeldMouseButtons and HeldKeys both begin by expecting that nothing is held. A test that uses
    // another key or button must release it itself or add it to these lists.
    for (int b : {0, 1, 2}) ofDispatchMouseReleased(0, 0, b);
  }

  // The application and the listener write to the same log, which is what makes their order
  // relative to each other visible.
  Calls calls;
  RecordingApp* app = nullptr;
  HubListener listener{&calls};
};

// ApplicationFirstThenEvent builds on this reset: its first mouse move expects the application's
// fields to be 0,0 still.
TEST_F(DispatchTest, RunApplicationMakesTheAppCurrentAndResetsItsMouse) {
  EXPECT_EQ(ofGetApplication(), app);
  EXPECT_EQ(app->mouseX, 0);
  EXPECT_EQ(app->mouseY, 0);
}

// One dispatch, or a short run of them, with the complete log it must produce; a missing, extra or
// reordered call fails the comparison.
struct DispatchCase {
  const char* name;
  std::function<void()> dispatch;
  Calls expected;
};

TEST_F(DispatchTest, ApplicationFirstThenEvent) {
  // The rows share state and must stay in this order. The release of 'a' follows its press, the
  // move expects the application's fields at 0,0, and the drag then expects the 10,20 which that
  // move left behind.
  const DispatchCase cases[] = {
      {"setup", [] { ofDispatchSetup(); }, {"app.setup", "ev.setup"}},
      {"update without a renderer", [] { ofDispatchUpdate(); }, {"app.update", "ev.update"}},
      {"draw", [] { ofDispatchDraw(); }, {"app.draw", "ev.draw"}},
      {"exit", [] { ofDispatchExit(); }, {"app.exit", "ev.exit"}},
      {"resized", [] { ofDispatchWindowResized(800, 600); }, {"app.resized 800,600", "ev.resized 800,600"}},
      {"entry", [] { ofDispatchWindowEntry(1); }, {"app.entry 1", "ev.entry 1"}},
      {"key pressed is held before the app hears it",
       [] { ofDispatchKeyPressed('a'); },
       {"app.keyPressed 97 held", "ev.keyPressed 97"}},
      {"key released is gone before the app hears it",
       [] { ofDispatchKeyReleased('a'); },
       {"app.keyReleased 97 not held", "ev.keyReleased 97"}},
      {"special key", [] { ofDispatchKeyPressed(257); }, {"app.keyPressed 257 held", "ev.keyPressed 257"}},
      {"moved: current mouse first, app fields after",
       [] { ofDispatchMouseMoved(10, 20); },
       {"app.moved 10,20 current 10,20 app 0,0", "ev.moved 10,20 b0"}},
      {"dragged", [] { ofDispatchMouseDragged(11, 21, 2); }, {"app.dragged 11,21 b2 app 10,20", "ev.dragged 11,21 b2"}},
      {"pressed", [] { ofDispatchMousePressed(12, 22, 1); }, {"app.pressed 12,22 b1 held", "ev.pressed 12,22 b1"}},
      {"released: both forms, three-argument first",
       [] { ofDispatchMouseReleased(13, 23, 1); },
       {"app.released 13,23 b1 not held", "app.released()", "ev.released 13,23 b1"}},
      {"moved record keeps button 0 after a press",
       [] {
         // The press leaves the application's fields at 1,1, so the move that follows reports "app
         // 1,1" next to the new position 5,6. Button 2 is still held then, yet the move's record
         // says button 0.
         ofDispatchMousePressed(1, 1, 2);
         ofDispatchMouseMoved(5, 6);
       },
       {"app.pressed 1,1 b2 held", "ev.pressed 1,1 b2", "app.moved 5,6 current 5,6 app 1,1", "ev.moved 5,6 b0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    c.dispatch();
    EXPECT_EQ(calls, c.expected);
  }
  // After the last row's move to 5,6 has returned, the application's fields have caught up with
  // the current mouse.
  EXPECT_EQ(app->mouseX, 5);
  EXPECT_EQ(app->mouseY, 6);
  EXPECT_EQ(ofCurrentMouseX(), 5);
  EXPECT_EQ(ofCurrentMouseY(), 6);
}

TEST_F(DispatchTest, HeldMouseButtons) {
  // Passing -1 asks whether any button at all is held.
  EXPECT_FALSE(ofIsMouseButtonDown(-1));
  ofDispatchMousePressed(0, 0, 2);
  EXPECT_TRUE(ofIsMouseButtonDown(2));
  EXPECT_TRUE(ofIsMouseButtonDown(-1));
  EXPECT_FALSE(ofIsMouseButtonDown(0));
  ofDispatchMousePressed(0, 0, 0);
  ofDispatchMousePressed(0, 0, 2);  // pressing a held button again changes nothing
  // Button 2 was pressed twice, but one release is enough, since presses are not counted. Button 0
  // remains held, so the query with -1 stays true.
  ofDispatchMouseReleased(0, 0, 2);
  EXPECT_FALSE(ofIsMouseButtonDown(2));
  EXPECT_TRUE(ofIsMouseButtonDown(0));
  EXPECT_TRUE(ofIsMouseButtonDown(-1));
  ofDispatchMouseReleased(0, 0, 1);  // releasing a button that is not held changes nothing
  EXPECT_TRUE(ofIsMouseButtonDown(0));
  ofDispatchMouseReleased(0, 0, 0);
  EXPECT_FALSE(ofIsMouseButtonDown(-1));
}

TEST_F(DispatchTest, HeldKeys) {
  // As with buttons, -1 asks about any key.
  EXPECT_FALSE(ofIsKeyDown(-1));
  ofDispatchKeyPressed('a');
  ofDispatchKeyPressed(356);
  ofDispatchKeyPressed('a');
  EXPECT_TRUE(ofIsKeyDown('a'));
  EXPECT_TRUE(ofIsKeyDown(356));
  EXPECT_TRUE(ofIsKeyDown(-1));
  EXPECT_FALSE(ofIsKeyDown('b'));
  ofDispatchKeyReleased('a');  // one release after two presses: no longer held
  EXPECT_FALSE(ofIsKeyDown('a'));
  // 'b' was never pressed; releasing it must leave 356 held.
  ofDispatchKeyReleased('b');
  EXPECT_TRUE(ofIsKeyDown(356));
  ofDispatchKeyReleased(356);
  EXPECT_FALSE(ofIsKeyDown(-1));
}

TEST_F(DispatchTest, ListenerSubscribedDuringUpdateIsCalledNextFrame) {
  struct Late {
    Calls* calls;
    void onUpdate(ofEventArgs&) { calls->push_back("late"); }
  } late{&calls};
  // Subscribes the late listener on every update, not just the first, so the second frame
  // registers a pair that is already present.
  struct Subscriber {
    Late* late;
    void onUpdate(ofEventArgs&) { ofSubscribe(ofGetEventHub().onUpdate, late, &Late::onUpdate); }
  } subscriber{&late};
  ofSubscribe(ofGetEventHub().onUpdate, &subscriber, &Subscriber::onUpdate);
  ofSubscribe(ofGetEventHub().onUpdate, &subscriber, &Subscriber::onUpdate);  // once only
  calls.clear();
  ofDispatchUpdate();
  EXPECT_EQ(calls, (Calls{"app.update", "ev.update"}));
  calls.clear();
  // The late listener is now registered and gets subscribed again before its turn in this same
  // pass. It must still be called exactly once: neither skipped because its place moved nor called
  // twice.
  ofDispatchUpdate();
  EXPECT_EQ(calls, (Calls{"app.update", "ev.update", "late"}));
  // Both objects are locals of this test, while the hub outlives them, so they have to be removed
  // before the scope ends.
  ofUnsubscribe(ofGetEventHub().onUpdate, &subscriber, &Subscriber::onUpdate);
  ofUnsubscribe(ofGetEventHub().onUpdate, &late, &Late::onUpdate);
}

TEST_F(DispatchTest, UpdateRunsTheRenderersFrameHookFirst) {
  // A copy of the shared pointer, which keeps the earlier renderer alive while another takes its
  // place and lets the test put it back.
  auto previous = ofActiveRenderer();
  auto renderer = std::make_shared<RecordingRenderer>();
  ofActiveRenderer() = renderer;  // no installation steps needed: only the hook is watched
  // Reads the hook count from within the application's update. "after 1" in the first frame means
  // that updateFrame had already run by then; had the hook come second, the text would be "after
  // 0".
  app->updateProbe = [&] { return " after " + std::to_string(renderer->count("updateFrame")); };
  calls.clear();
  ofDispatchUpdate();
  ofDispatchUpdate();
  // The probe refers to a local variable of this test and the application lives on, so it must be
  // cleared before returning.
  app->updateProbe = nullptr;
  ofActiveRenderer() = previous;
  EXPECT_EQ(calls, (Calls{"app.update after 1", "ev.update", "app.update after 2", "ev.update"}));
  EXPECT_EQ(renderer->calls, (std::vector<std::string>{"updateFrame()", "updateFrame()"}));
}

// Death tests: the child process prints what happened to stderr; the parent checks it.
struct PrintingApp : ofBaseApp {
  // This line in the output is the evidence that the runner destroys the application during
  // process exit.
  ~PrintingApp() override { std::fprintf(stderr, "app destroyed\n"); }
  void keyPressed(int key) override { std::fprintf(stderr, "app key %d\n", key); }
  void exit() override { std::fprintf(stderr, "app exit\n"); }
};
// Prints log messages to stderr so that a death test can see them.
struct StderrLogChannel : ofBaseLoggerChannel {
  void logFormatList(ofLogLevel level, const std::string& module, const char* format, va_list args) override {
    // The level is printed as a number, so expected outputs below start with text such as "log 3
    // ofEvents: ".
    std::fprintf(stderr, "log %d %s: ", int(level), module.c_str());
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
  }
  void logMessage(ofLogLevel level, const std::string& module, const std::string& message) override {
    std::fprintf(stderr, "log %d %s: %s\n", int(level), module.c_str(), message.c_str());
  }
};

// Used as a static object in the death tests, so that it is still valid when the exit handlers
// notify onExit.
struct PrintingListener {
  void onKey(ofKeyEventArgs& a) { std::fprintf(stderr, "listener key %d\n", a.key); }
  void onExit(ofEventArgs&) { std::fprintf(stderr, "listener exit\n"); }
};

// The pattern is anchored at both ends, so it fixes the full output and its order: key handlers,
// log line, exit handlers, destruction. A dispatch that returned would print "not reached" and
// fail the match. The threshold is lowered to verbose because the termination message has level 0.
TEST(DispatchDeath, EscapeReachesAppAndListenersThenExitsWithZero) {
  EXPECT_EXIT(
      {
        ofRunApplication(new PrintingApp());
        static PrintingListener listener;
        ofSubscribe(ofGetEventHub().onKeyPressed, &listener, &PrintingListener::onKey);
        ofSubscribe(ofGetEventHub().onExit, &listener, &PrintingListener::onExit);
        ofSetLoggerChannel(std::make_shared<StderrLogChannel>());
        ofSetLogThreshold(LOG_VERBOSE);
        ofDispatchKeyPressed(27);
        std::fprintf(stderr, "not reached\n");
      },
      ::testing::ExitedWithCode(0),
      "^app key 27\nlistener key 27\nlog 0 OF: OF app is being terminated!\napp exit\n"
      "listener exit\napp destroyed\n$");
}

// Esc ends the process with status 0 whichever of its handlers throws; the exception is logged.
struct ThrowingKeyApp : PrintingApp {
  void keyPressed(int key) override { throw std::runtime_error("app key " + std::to_string(key)); }
};
struct ThrowingKeyListener {
  void onKey(ofKeyEventArgs& a) { throw std::runtime_error("listener key " + std::to_string(a.key)); }
};
struct ThrowingEscCase {
  const char* name;
  bool appThrows;
  const char* output;
};
// In both rows the application's exit, the exit listeners and the destruction must follow the
// logged exception. In the second row the application handles key 27 normally first, and the
// exception comes from the listener notified after it.
const ThrowingEscCase kThrowingEsc[] = {
    {"application throws: listeners are skipped", true,
     "^log 3 ofEvents: exception from a handler of the Esc key: app key 27\n"
     "app exit\nlistener exit\napp destroyed\n$"},
    {"listener throws", false,
     "^app key 27\nlog 3 ofEvents: exception from a handler of the Esc key: listener key 27\n"
     "app exit\nlistener exit\napp destroyed\n$"},
};

TEST(DispatchDeath, EscapeEndsTheProcessEvenWhenAHandlerThrows) {
  for (const auto& c : kThrowingEsc) {
    SCOPED_TRACE(c.name);
    // Each case runs in a child process of its own, so subscriptions and static objects from one
    // row do not reach the next. At the notice threshold the expected output has the level 3 line
    // but not the level 0 termination message of the test above.
    EXPECT_EXIT(
        {
          ofRunApplication(c.appThrows ? new ThrowingKeyApp() : new PrintingApp());
          static PrintingListener listener;
          static ThrowingKeyListener thrower;
          if (!c.appThrows) ofSubscribe(ofGetEventHub().onKeyPressed, &thrower, &ThrowingKeyListener::onKey);
          ofSubscribe(ofGetEventHub().onExit, &listener, &PrintingListener::onExit);
          ofSetLoggerChannel(std::make_shared<StderrLogChannel>());
          ofSetLogThreshold(LOG_NOTICE);
          ofDispatchKeyPressed(27);
          std::fprintf(stderr, "not reached\n");
        },
        ::testing::ExitedWithCode(0), c.output);
  }
}

// The teardown is reached twice, by the direct call and again through std::exit, yet "app exit"
// may appear only once.
TEST(DispatchDeath, ExitRunsTheApplicationsExitOnceThenDestroysIt) {
  EXPECT_EXIT(
      {
        ofRunApplication(new PrintingApp());
        ofOnProcessExit();  // an explicit call before exit does not run it twice
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^app exit\napp destroyed\n$");
}

// While the process is ending, whatever the teardown runs may ask to end it again: the application's
// exit pressing Esc, freeglut destroying the window (its close callback ends the process with 0).
// Calling exit() inside exit() is undefined; the first status must stand and exit run once.
struct ExitingAgainApp : ofBaseApp {
  ~ExitingAgainApp() override { std::fprintf(stderr, "app destroyed\n"); }
  void exit() override {
    std::fprintf(stderr, "app exit, ending %s\n", ofIsExiting() ? "already" : "not yet");
    // Both requests must return here instead of ending the process, which the line printed after
    // them proves. The second one asks for status 0, but the test expects the 3 that started the
    // exit.
    ofTerminateApp();
    ofExitApp(0);
    std::fprintf(stderr, "still in exit\n");
  }
};

// The two ways into the exit have to behave alike, including ofIsExiting() being true by the time
// the application's exit runs.
struct ExitStartCase {
  const char* name;
  bool throughExitApp;  // ofExitApp(3) rather than std::exit(3)
};
const ExitStartCase kExitStarts[] = {{"ofExitApp", true}, {"exit() called directly", false}};

TEST(RunnerDeath, AnExitAskedForWhileEndingKeepsTheFirstStatus) {
  for (const auto& c : kExitStarts) {
    SCOPED_TRACE(c.name);
    // "ending before asked" would appear if ofIsExiting() were true too early, and the anchored
    // pattern would then fail. When ofExitApp is used, the std::exit after it is not reached.
    EXPECT_EXIT(
        {
          ofRunApplication(new ExitingAgainApp());
          if (ofIsExiting()) std::fprintf(stderr, "ending before asked\n");
          if (c.throughExitApp) ofExitApp(3);
          std::exit(3);
        },
        ::testing::ExitedWithCode(3), "^app exit, ending already\nstill in exit\napp destroyed\n$");
  }
}

// The exit handlers run inside a window callback (close, or Esc): an exception from the
// application's exit is logged there and the process still ends with status 0.
struct ThrowingExitApp : ofBaseApp {
  // Shows that an exception from exit does not prevent the destruction of the application.
  ~ThrowingExitApp() override { std::fprintf(stderr, "app destroyed\n"); }
  void exit() override { throw std::runtime_error("sensor would not stop"); }
};

// A console whose reader has gone (output piped into a program that ended) makes writes fail;
// after start-up such failures are ignored instead of ending the process.
TEST(RunnerDeath, ConsoleWithoutAReaderDoesNotEndTheProcess) {
  // Closing the read end leaves a pipe without a reader, and dup2 makes its write end the standard
  // output. A write there raises SIGPIPE, which by default kills the process, so the child would
  // never reach status 0. Stderr is left alone to carry "still running" to the parent. Status 2
  // marks a failure to create the pipe. Both the stream and the format style of logging are tried.
  EXPECT_EXIT(
      {
        ofRunApplication(new ofBaseApp());
        int fds[2];
        if (pipe(fds) != 0) std::exit(2);
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        ofSetLoggerChannel(nullptr);
        ofSetLogThreshold(LOG_NOTICE);
        ofLogNotice("mod") << "nobody reads this";
        ofLog(LOG_NOTICE, "%s", "nor this");
        std::fprintf(stderr, "still running\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^still running\n$");
}

// No log threshold is set here, so the test relies on the default letting a level 3 message
// through. Destruction has to come after the logged exception, and the status must stay the 0
// given to std::exit.
TEST(DispatchDeath, AnExceptionFromExitIsLoggedAndTheProcessStillEndsWithZero) {
  EXPECT_EXIT(
      {
        ofRunApplication(new ThrowingExitApp());
        ofSetLoggerChannel(std::make_shared<StderrLogChannel>());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^log 3 ofAppRunner: exception in the exit handler: sensor would not stop\n"
      "app destroyed\n$");
}

}  // namespace
