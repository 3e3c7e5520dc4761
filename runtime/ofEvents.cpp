// The event hub, the core input state and the dispatch functions.
#include "ofEvents.h"

#include <exception>
#include <set>

#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofBaseRenderer.h"
#include "ofGuardedCall.h"
#include "ofLog.h"

namespace {

const int kEscapeKey = 27;

// Core input state: main thread only.
struct InputState {
  int mouseX = 0;
  int mouseY = 0;
  bool mouseInside = false;  // no pointer seen yet, or it left the window
  std::set<int> heldKeys;
  std::set<int> heldButtons;
  int mouseModifiers = 0;  // MODIFIER_ bits at the last press or release
};

InputState& input() {
  static auto* state = new InputState();  // never destroyed: exit handlers may still dispatch
  return *state;
}

// The records handed to listeners: one shared empty record, and one per other dispatch,
// overwritten by every call of that dispatch.
ofEventArgs voidArgs;
ofResizeEventArgs resizeArgs;
ofEntryEventArgs entryArgs;
ofKeyEventArgs keyPressedArgs;
ofKeyEventArgs keyReleasedArgs;
ofMouseEventArgs mouseMovedArgs;  // only x and y are ever set: its button stays 0
ofMouseEventArgs mouseDraggedArgs;
ofMouseEventArgs mousePressedArgs;
ofMouseEventArgs mouseReleasedArgs;

void setAppMouse(ofBaseApp* app, int x, int y) {
  app->mouseX = x;
  app->mouseY = y;
}

}  // namespace

ofEventHub& ofGetEventHub() {
  // Never destroyed, so listeners that unsubscribe during process exit still find it.
  static auto* hub = new ofEventHub();
  return *hub;
}

int ofCurrentMouseX() { return input().mouseX; }
int ofCurrentMouseY() { return input().mouseY; }

bool ofIsMouseInWindow() { return input().mouseInside; }

bool ofIsMouseButtonDown(int button) {
  const auto& held = input().heldButtons;
  return button == -1 ? !held.empty() : held.count(button) > 0;
}

int ofMouseModifiers() { return input().mouseModifiers; }
void ofSetMouseModifiers(int modifiers) { input().mouseModifiers = modifiers; }

bool ofIsKeyDown(int key) {
  const auto& held = input().heldKeys;
  return key == -1 ? !held.empty() : held.count(key) > 0;
}

void ofDispatchSetup() {
  if (ofBaseApp* app = ofGetApplication()) app->setup();
  ofGetEventHub().onSetup.notify(nullptr, voidArgs);
}

void ofDispatchUpdate() {
  if (auto& renderer = ofActiveRenderer()) renderer->updateFrame();
  if (ofBaseApp* app = ofGetApplication()) app->update();
  ofGetEventHub().onUpdate.notify(nullptr, voidArgs);
}

void ofDispatchDraw() {
  if (ofBaseApp* app = ofGetApplication()) app->draw();
  ofGetEventHub().onDraw.notify(nullptr, voidArgs);
}

void ofDispatchExit() {
  if (ofBaseApp* app = ofGetApplication()) app->exit();
  ofGetEventHub().onExit.notify(nullptr, voidArgs);
}

void ofDispatchWindowResized(int w, int h) {
  if (ofBaseApp* app = ofGetApplication()) app->windowResized(w, h);
  resizeArgs.width = w;
  resizeArgs.height = h;
  ofGetEventHub().onWindowResized.notify(nullptr, resizeArgs);
}

void ofDispatchWindowEntry(int state) {
  input().mouseInside = state != 0;
  if (ofBaseApp* app = ofGetApplication()) app->windowEntry(state);
  entryArgs.state = state;
  ofGetEventHub().onWindowEntry.notify(nullptr, entryArgs);
}

namespace {

void deliverKeyPressed(int key) {
  if (ofBaseApp* app = ofGetApplication()) app->keyPressed(key);
  keyPressedArgs.key = key;
  ofGetEventHub().onKeyPressed.notify(nullptr, keyPressedArgs);
}

}  // namespace

void ofDispatchKeyPressed(int key) {
  input().heldKeys.insert(key);
  if (key != kEscapeKey) {
    deliverKeyPressed(key);
    return;
  }
  // Esc ends the process whatever its handlers do: an exception from them is logged, then the
  // process ends as usual.
  ofGuardedCall("ofEvents", "exception from a handler of the Esc key",
                "unknown exception from a handler of the Esc key", [key] { deliverKeyPressed(key); });
  ofTerminateApp();
}

void ofDispatchKeyReleased(int key) {
  input().heldKeys.erase(key);
  if (ofBaseApp* app = ofGetApplication()) app->keyReleased(key);
  keyReleasedArgs.key = key;
  ofGetEventHub().onKeyReleased.notify(nullptr, keyReleasedArgs);
}

void ofDispatchMouseMoved(int x, int y) {
  input().mouseX = x;
  input().mouseInside = true;
  input().mouseY = y;
  if (ofBaseApp* app = ofGetApplication()) {
    app->mouseMoved(x, y);
    setAppMouse(app, x, y);
  }
  mouseMovedArgs.x = x;
  mouseMovedArgs.y = y;
  ofGetEventHub().onMouseMoved.notify(nullptr, mouseMovedArgs);
}

void ofDispatchMouseDragged(int x, int y, int button) {
  input().mouseX = x;
  input().mouseY = y;
  if (ofBaseApp* app = ofGetApplication()) {
    app->mouseDragged(x, y, button);
    setAppMouse(app, x, y);
  }
  mouseDraggedArgs = {x, y, button};
  ofGetEventHub().onMouseDragged.notify(nullptr, mouseDraggedArgs);
}

void ofDispatchMousePressed(int x, int y, int button) {
  input().mouseX = x;
  input().mouseInside = true;
  input().mouseY = y;
  input().heldButtons.insert(button);
  if (ofBaseApp* app = ofGetApplication()) {
    app->mousePressed(x, y, button);
    setAppMouse(app, x, y);
  }
  mousePressedArgs = {x, y, button};
  ofGetEventHub().onMousePressed.notify(nullptr, mousePressedArgs);
}

void ofDispatchMouseReleased(int x, int y, int button) {
  input().mouseX = x;
  input().mouseY = y;
  input().heldButtons.erase(button);
  if (ofBaseApp* app = ofGetApplication()) {
    app->mouseReleased(x, y, button);
    app->mouseReleased();
    setAppMouse(app, x, y);
  }
  mouseReleasedArgs = {x, y, button};
  ofGetEventHub().onMouseReleased.notify(nullptr, mouseReleasedArgs);
}
