// The runner: current window and application, start-up, window queries, the exit handler.
#include "ofAppRunner.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <string>

#include "ofBaseRenderer.h"
#include "ofEvents.h"
#include "ofGLRenderer.h"
#include "ofGuardedCall.h"
#include "ofImage.h"
#include "ofLog.h"
#include "ofRectangle.h"
#include "ofRuntimeInternal.h"
#include "ofUtils.h"

namespace {

// The window lives in the entry point's frame: held, never deleted.
std::shared_ptr<ofAppBaseWindow> currentWindow;
// The application: deleted when this pointer is destroyed at process teardown, after the exit
// handler has run its exit.
std::shared_ptr<ofBaseApp> currentApp;

bool exitHandled = false;
// ofEndLoop: the frame loop ends after its turn, and ofRunApplication returns loopStatus.
bool loopEnded = false;
int loopStatus = 0;
// Set once the process has begun to end (ofExitApp, or the exit handler reached some other way):
// from then on a window callback run by the teardown must not start a second exit.
std::atomic<bool> exiting{false};

}  // namespace

void ofSetupWindow(ofAppBaseWindow* window, int w, int h, int screenMode) {
  ofSetupWindow(std::shared_ptr<ofAppBaseWindow>(window, [](ofAppBaseWindow*) {}), w, h, screenMode);
}

void ofSetupWindow(std::shared_ptr<ofAppBaseWindow> window, int w, int h, int screenMode) {
  currentWindow = std::move(window);
  if (!currentWindow) return;
  currentWindow->createWindow(w, h, screenMode);

  std::string error;
  if (!ofGlutLoadExtensions(error)) ofLog(LOG_ERROR, "Error: %s\n", error.c_str());

  ofInstallRenderer(std::make_shared<ofGLRenderer>());
}

int ofRunApplication(ofBaseApp* app) {
  currentApp = std::shared_ptr<ofBaseApp>(app);
  if (currentApp) {
    currentApp->mouseX = 0;
    currentApp->mouseY = 0;
  }
  std::atexit(ofOnProcessExit);
  // Console write errors are ignored: a log reader that went away must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  if (currentWindow) currentWindow->installCallbacks();
  ofSeedRandomFromClock();
  ofRestartClock();
  if (!currentWindow) return 0;
  currentWindow->runLoop(app);
  // The loop was ended with a status. The exit work runs now, while the window and its GL context
  // still exist, as the exit handler runs it on the other ways out; that handler then finds it
  // done. The window (the entry point's) is not used again.
  ofOnProcessExit();
  currentWindow.reset();
  return loopStatus;
}

ofBaseApp* ofGetApplication() { return currentApp.get(); }
ofAppBaseWindow* ofGetWindowPtr() { return currentWindow.get(); }

int ofGetWindowMode() { return currentWindow ? currentWindow->getWindowMode() : 0; }
int ofGetDrawWidth() { return currentWindow ? currentWindow->getWidth() : 0; }
int ofGetDrawHeight() { return currentWindow ? currentWindow->getHeight() : 0; }

int ofWindowWidth() { return currentWindow ? static_cast<int>(currentWindow->getWindowSize().x) : 0; }

int ofWindowHeight() { return currentWindow ? static_cast<int>(currentWindow->getWindowSize().y) : 0; }

bool ofHasNativeOrientation() { return currentWindow ? currentWindow->hasNativeOrientation() : false; }

ofRectangle ofWindowRect() {
  return ofRectangle(0, 0, static_cast<float>(ofWindowWidth()), static_cast<float>(ofWindowHeight()));
}

int ofGetFrameNum() { return currentWindow ? currentWindow->getFrameCount() : 0; }
float ofGetFrameRate() { return currentWindow ? currentWindow->getFrameRate() : 0; }
double ofGetLastFrameSeconds() { return currentWindow ? currentWindow->getLastFrameSeconds() : 0; }
void ofSetFrameRate(float fps) {
  if (currentWindow) currentWindow->setTargetFrameRate(fps);
}

void ofSetDrawOnDemand(bool on) {
  if (currentWindow) currentWindow->setDrawOnDemand(on);
}
bool ofIsDrawOnDemand() { return currentWindow ? currentWindow->isDrawOnDemand() : false; }
void ofRequestRedraw() {
  if (currentWindow) currentWindow->requestRedraw();
}
bool ofWindowBuffersSettled() { return currentWindow ? currentWindow->buffersSettled() : true; }

void ofSwitchFullscreen() {
  if (currentWindow) currentWindow->toggleFullscreen();
}

void ofSetWindowTitle(const std::string& title) {
  if (currentWindow) currentWindow->setWindowTitle(title);
}

void ofSetVSync(bool on) { ofGlutSetSwapInterval(on ? 1 : 0); }

void ofTerminateApp() {
  if (ofIsExiting()) return;
  ofLog(LOG_VERBOSE, "OF app is being terminated!");
  ofExitApp(0);
}

void ofExitApp(int status) {
  // exit() is not re-entrant: a second call from a handler or a callback the teardown runs (the
  // window's close callback, when freeglut destroys the window) would be undefined and could
  // replace the first status.
  if (exiting.exchange(true)) return;
  std::exit(status);
}

void ofEndLoop(int status) {
  if (loopEnded) return;
  loopEnded = true;
  loopStatus = status;
}

bool ofLoopEndRequested() { return loopEnded; }

bool ofIsExiting() { return exiting.load(); }

void ofMarkExiting() { exiting = true; }

void ofOnProcessExit() {
  exiting = true;  // also when something called exit() directly
  if (exitHandled) return;
  exitHandled = true;
  // Runs inside exit(), called from a window callback: an exception must not end the process
  // abnormally, so it is logged and the shutdown goes on.
  ofGuardedCall("ofAppRunner", "exception in the exit handler", "unknown exception in the exit handler",
                ofDispatchExit);
  ofShutdownImageLibrary();
}
