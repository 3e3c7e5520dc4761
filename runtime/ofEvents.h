// Core events: the event type, the process-wide event hub, the argument records, the dispatch
// functions the window calls, and the held keys/buttons and mouse position they keep.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ofVector3.h"

// A listener registration: one listener object and one of its member functions.
template <class T>
class ofEventDelegate {
 public:
  virtual ~ofEventDelegate() = default;
  virtual bool sameAs(const ofEventDelegate& other) const = 0;
  // Calls the listener unless disabled; holds this delegate's lock meanwhile.
  void invoke(T& args) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (enabled) call(args);
  }
  // Stops further calls; waits for a running call on another thread to return.
  void disable() {
    std::lock_guard<std::recursive_mutex> hold(lock);
    enabled = false;
  }

 protected:
  virtual void call(T& args) = 0;

 private:
  std::recursive_mutex lock;
  bool enabled = true;
};

template <class T, class L>
class ofMemberDelegate : public ofEventDelegate<T> {
 public:
  using Method = void (L::*)(T&);
  ofMemberDelegate(L* object, Method method) : object(object), method(method) {}
  bool sameAs(const ofEventDelegate<T>& other) const override {
    auto* o = dynamic_cast<const ofMemberDelegate*>(&other);
    return o != nullptr && o->object == object && o->method == method;
  }

 protected:
  void call(T& args) override { (object->*method)(args); }

 private:
  L* object;
  Method method;
};

// An event over the argument record T: an ordered list of listeners called in registration order.
// Listeners may subscribe or unsubscribe (themselves or others) while being notified: a new one is
// first called at the next notification, a removed one is skipped for the rest of the current one.
template <class T>
class ofEvent {
 public:
  ofEvent() = default;
  ofEvent(const ofEvent&) = delete;
  ofEvent& operator=(const ofEvent&) = delete;

  // Calls every listener with args. The sender is not passed on.
  void notify(const void* /*sender*/, T& args) {
    std::vector<std::shared_ptr<ofEventDelegate<T>>> snapshot;
    {
      std::lock_guard<std::mutex> hold(mutex);
      if (!enabled || delegates.empty()) return;
      snapshot = delegates;
    }
    for (auto& d : snapshot) d->invoke(args);
  }
  // Appends a listener; one that is registered already moves to the end (never registered twice).
  // The earlier registration is only taken off the list, not disabled: a notification already
  // under way still calls it once. Taking off and appending happen under one hold of the list
  // lock, so two threads subscribing the same pair cannot both append it.
  void add(std::shared_ptr<ofEventDelegate<T>> delegate) {
    std::lock_guard<std::mutex> hold(mutex);
    takeLocked(*delegate);
    delegates.push_back(std::move(delegate));
  }
  // Removes and disables the first registration equal to the given one; nothing if none.
  // A notification under way skips it from now on.
  void remove(const ofEventDelegate<T>& delegate) {
    // Disabled outside the list lock, so a listener running on another thread may still touch it.
    if (auto found = take(delegate)) found->disable();
  }
  // Number of registered listeners.
  size_t size() {
    std::lock_guard<std::mutex> hold(mutex);
    return delegates.size();
  }
  void enable() {
    std::lock_guard<std::mutex> hold(mutex);
    enabled = true;
  }
  void disable() {
    std::lock_guard<std::mutex> hold(mutex);
    enabled = false;
  }
  bool isEnabled() {
    std::lock_guard<std::mutex> hold(mutex);
    return enabled;
  }

 private:
  // Takes the first registration equal to the given one off the list and returns it.
  std::shared_ptr<ofEventDelegate<T>> take(const ofEventDelegate<T>& delegate) {
    std::lock_guard<std::mutex> hold(mutex);
    return takeLocked(delegate);
  }
  // As take, with the list lock already held.
  std::shared_ptr<ofEventDelegate<T>> takeLocked(const ofEventDelegate<T>& delegate) {
    for (auto it = delegates.begin(); it != delegates.end(); ++it) {
      if ((*it)->sameAs(delegate)) {
        std::shared_ptr<ofEventDelegate<T>> found = *it;
        delegates.erase(it);
        return found;
      }
    }
    return nullptr;
  }

  std::mutex mutex;  // guards the list and the flag, never held during listener calls
  bool enabled = true;
  std::vector<std::shared_ptr<ofEventDelegate<T>>> delegates;
};

// Registers listener->method on the event (moving it to the end if it was registered already).
template <class T, class L>
void ofSubscribe(ofEvent<T>& event, L* listener, void (L::*method)(T&)) {
  event.add(std::make_shared<ofMemberDelegate<T, L>>(listener, method));
}
// Unregisters listener->method from the event; nothing if it is not registered.
template <class T, class L>
void ofUnsubscribe(ofEvent<T>& event, L* listener, void (L::*method)(T&)) {
  event.remove(ofMemberDelegate<T, L>(listener, method));
}

// Argument records handed to listeners by reference (owned by the dispatch; don't keep them).
struct ofEventArgs {};
struct ofKeyEventArgs {
  int key = 0;  // character 0-255, or 0x100 | special-key code
};
struct ofMouseEventArgs {
  int x = 0;       // window pixels from the left
  int y = 0;       // window pixels from the top
  int button = 0;  // 0 left, 1 middle, 2 right
};
struct ofResizeEventArgs {
  int width = 0;   // pixels
  int height = 0;  // pixels
};
struct ofEntryEventArgs {
  int state = 0;  // 0 pointer left the window, 1 entered
};
struct ofDragInfo {
  std::vector<std::string> files;  // dropped file paths
  ofVector3 position;              // drop point in window pixels, z 0
};
struct ofMessage {
  std::string message;
};
struct ofAudioEventArgs {
  float* buffer = nullptr;  // interleaved samples
  int bufferSize = 0;       // frames
  int nChannels = 0;
};
struct ofTouchEventArgs {
  int id = 0;
  float x = 0;
  float y = 0;
  int numTouches = 0;
};

// The process-wide set of core events.
struct ofEventHub {
  ofEvent<ofEventArgs> onSetup;
  ofEvent<ofEventArgs> onUpdate;
  ofEvent<ofEventArgs> onDraw;
  ofEvent<ofEventArgs> onExit;
  ofEvent<ofEntryEventArgs> onWindowEntry;
  ofEvent<ofResizeEventArgs> onWindowResized;
  ofEvent<ofKeyEventArgs> onKeyPressed;
  ofEvent<ofKeyEventArgs> onKeyReleased;
  ofEvent<ofMouseEventArgs> onMouseMoved;
  ofEvent<ofMouseEventArgs> onMouseDragged;
  ofEvent<ofMouseEventArgs> onMousePressed;
  ofEvent<ofMouseEventArgs> onMouseReleased;
  ofEvent<ofAudioEventArgs> onAudioIn;
  ofEvent<ofAudioEventArgs> onAudioOut;
  ofEvent<ofTouchEventArgs> onTouchDown;
  ofEvent<ofTouchEventArgs> onTouchUp;
  ofEvent<ofTouchEventArgs> onTouchMoved;
  ofEvent<ofTouchEventArgs> onTouchDoubleTap;
  ofEvent<ofTouchEventArgs> onTouchCancelled;
  ofEvent<ofMessage> onMessage;
  ofEvent<ofDragInfo> onFileDrag;
};

// The one hub, created on first call and never destroyed (main thread first).
ofEventHub& ofGetEventHub();

// Core input state, written by the dispatches below (main thread only).
int ofCurrentMouseX();
int ofCurrentMouseY();
// Whether the pointer is in the window: since the last mouse dispatch or entry, until it leaves.
bool ofIsMouseInWindow();
// Whether that button is held; -1: whether any button is held.
bool ofIsMouseButtonDown(int button);
// Whether that key is held; -1: whether any key is held.
bool ofIsKeyDown(int key);
// The modifier keys held at the last mouse press or release (MODIFIER_ bits; GLUT's values).
enum ofModifierKey { MODIFIER_SHIFT = 1, MODIFIER_CTRL = 2, MODIFIER_ALT = 4 };
int ofMouseModifiers();
// Sets them; the window calls it before dispatching a press or release.
void ofSetMouseModifiers(int modifiers);

// Dispatches: the application's operation first (skipped without an application), then the event.
// Main thread only.
void ofDispatchSetup();
void ofDispatchUpdate();  // the renderer's per-frame hook comes first
void ofDispatchDraw();
void ofDispatchExit();
void ofDispatchWindowResized(int w, int h);
void ofDispatchWindowEntry(int state);
// Key 27 (Esc) ends the process afterwards with status 0, even when a handler throws (logged).
void ofDispatchKeyPressed(int key);
void ofDispatchKeyReleased(int key);
void ofDispatchMouseMoved(int x, int y);
void ofDispatchMouseDragged(int x, int y, int button);
void ofDispatchMousePressed(int x, int y, int button);
void ofDispatchMouseReleased(int x, int y, int button);
