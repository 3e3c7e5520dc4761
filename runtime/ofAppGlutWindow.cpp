// The GLUT window back-end. The only runtime file that includes GL, GLEW and GLUT headers.
#include "ofAppGlutWindow.h"

#include <GL/glew.h>
#include <GL/glxew.h>
// GLEW first: it must precede gl.h, which freeglut includes.
#include <GL/freeglut.h>

#include <dlfcn.h>
#include <link.h>
#include <poll.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofColor.h"
#include "ofEndSignal.h"
#include "ofEvents.h"
#include "ofGraphics.h"
#include "ofGuardedCall.h"
#include "ofLog.h"
#include "ofRuntimeInternal.h"
#include "ofUtils.h"

namespace {

const char* const kModule = "ofAppGlutWindow";

ofGlutWindowState windowState;

// Nothing may escape into GLUT: an exception is logged and the frame goes on.
template <class F>
void guarded(const char* callback, F&& body) {
  const std::string name = callback;
  ofGuardedCall(kModule, "exception in the " + name + " callback", "unknown exception in the " + name + " callback",
                std::forward<F>(body));
}

void clearToBackground() {
  ofRgbaFloat& bg = ofBackgroundColor();
  ofClearRgba(bg.r * 255.0f, bg.g * 255.0f, bg.b * 255.0f, bg.a * 255.0f);
}

void onDisplay() {
  guarded("display", [] {
    ofGlutWindowState& s = windowState;
    if (s.windowMode != WINDOW_MODE_GAME && s.screenModeChanged) {
      if (s.windowMode == WINDOW_MODE_FULLSCREEN) {
        s.windowedX = glutGet(GLUT_WINDOW_X);
        s.windowedY = glutGet(GLUT_WINDOW_Y);
        glutFullScreen();
      } else {
        glutReshapeWindow(s.windowedWidth, s.windowedHeight);
        if (s.frameCount > 0) glutPositionWindow(s.windowedX, s.windowedY);
      }
      s.screenModeChanged = false;
    }

    ofSetViewport(0, 0, static_cast<float>(glutGet(GLUT_WINDOW_WIDTH)), static_cast<float>(glutGet(GLUT_WINDOW_HEIGHT)),
                  true);

    bool autoClear = ofBackgroundIsAuto();
    if (autoClear) {
      clearToBackground();
    } else {
      glDrawBuffer(GL_FRONT);
      if (s.frameCount < 3) clearToBackground();
    }

    if (s.screenSetupEnabled) ofResetScreenView();

    // A throwing draw still ends in a presented, counted frame.
    guarded("display", ofDispatchDraw);

    if (autoClear) {
      glutSwapBuffers();
    } else if (s.framesSinceResize < kFramesToSettle) {
      clearToBackground();
    } else if (s.frameCount < 3) {
      glutSwapBuffers();
    } else {
      glFlush();
    }

    s.framesSinceResize += 1;
    s.frameCount += 1;
  });
}

// Drawing on demand, a loop turn that draws nothing waits here instead of turning again at once:
// until window input arrives or the frame period (the target frame rate's, else a 60 Hz one) since
// the turn began is over, whichever comes first.
constexpr int64_t kOnDemandWaitMillis = 16;

void waitForInputOrFramePeriod() {
  const ofGlutWindowState& s = windowState;
  const int64_t period = s.frameRateLimited ? s.millisPerFrame : kOnDemandWaitMillis;
  const int64_t left = period - (ofElapsedMillis() - s.previousFrameMillis);
  if (left <= 0) return;
  Display* display = glXGetCurrentDisplay();
  if (display == nullptr) {
    ofSleepMillis(left);
    return;
  }
  if (XPending(display) > 0) return;  // events already read from the connection wait in Xlib's queue
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  poll(&connection, 1, static_cast<int>(left));
}

// An ending signal (Ctrl-C, SIGTERM, SIGHUP) ends the frame loop with the status a shell gives
// for the signal; the application's exit (which finishes a recording under way) runs as the loop
// ends.
void endOnSignal() {
  const int signo = ofEndSignal();
  if (signo == 0 || ofLoopEndRequested()) return;
  ofLogNotice(kModule) << ofEndSignalName(signo) << ": ending";
  ofEndLoop(ofEndSignalStatus(signo));
}

void onIdle() {
  guarded("idle", [] {
    endOnSignal();
    if (ofLoopEndRequested()) return;
    ofGlutAdvanceFrameClock();
    // A throwing update still asks for the frame's display.
    guarded("idle", ofDispatchUpdate);
    if (ofGlutTakeRedrawRequest()) {
      glutPostRedisplay();
    } else {
      waitForInputOrFramePeriod();
    }
  });
}

void onMouse(int button, int state, int x, int y) {
  ofSetMouseModifiers(glutGetModifiers());  // only valid inside an input callback
  guarded("mouse", [&] { ofGlutHandleMouseButton(button, state, x, y); });
}
void onMotion(int x, int y) {
  guarded("motion", [&] { ofGlutHandleMotion(x, y); });
}
void onPassiveMotion(int x, int y) {
  guarded("passive motion", [&] { ofGlutHandlePassiveMotion(x, y); });
}
void onKeyDown(unsigned char key, int, int) {
  guarded("keyboard", [&] { ofGlutHandleKey(key, true); });
}
void onKeyUp(unsigned char key, int, int) {
  guarded("keyboard up", [&] { ofGlutHandleKey(key, false); });
}
void onSpecialDown(int key, int, int) {
  guarded("special key", [&] { ofGlutHandleSpecialKey(key, true); });
}
void onSpecialUp(int key, int, int) {
  guarded("special key up", [&] { ofGlutHandleSpecialKey(key, false); });
}
void onReshape(int w, int h) {
  guarded("reshape", [&] { ofGlutHandleReshape(w, h); });
}
void onEntry(int state) {
  guarded("entry", [&] { ofGlutHandleEntry(state); });
}
// The window manager closed the window: end the process; the exit handlers run the
// application's exit while the window and its GL context still exist. freeglut's own teardown
// destroys the window from inside exit() and calls this again: the process is already ending with
// its own status, which must stand.
void onClose() { ofExitApp(0); }

// Keeps every library loaded now mapped until the process is gone. Closing the display unloads
// the GL driver in the middle of exit(), leaving the allocations it never freed pointing into
// nothing: leak checkers (the sanitised test builds) could then neither name nor suppress them.
// Unloading a library while the process ends buys nothing.
void keepLibrariesLoaded() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
          static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
        }
        return 0;
      },
      &names);
  // Handles kept on purpose: a library made undeletable is never closed.
  for (const std::string& name : names) dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// An exit handler registered right after glutInit, which registers freeglut's teardown: it runs
// just before that teardown, however the process ends (exit() anywhere, or a return from main).
// From here on the process is ending, so the close callback the teardown triggers returns.
void beforeGlutTeardown() {
  ofMarkExiting();
  keepLibrariesLoaded();
}

}  // namespace

ofGlutWindowState& ofGlutState() { return windowState; }

void ofGlutStartApp() {
  // Guarded apart: a throwing setup still leaves the first update to run before the loop.
  guarded("setup", ofDispatchSetup);
  if (!ofLoopEndRequested()) guarded("first update", ofDispatchUpdate);
}

bool ofGlutTakeRedrawRequest() {
  ofGlutWindowState& s = windowState;
  // Right after a resize the GL driver may still draw into the buffers of the old size: one frame
  // alone could leave a picture cut to the old size on the screen until the next input.
  const bool draw = !s.drawOnDemand || s.redrawRequested || s.screenModeChanged || !ofGlutBuffersSettled(s);
  s.redrawRequested = false;
  return draw;
}

void ofGlutRunLoopTurn() {
  onIdle();
  glutMainLoopEvent();
}

void ofGlutAdvanceFrameClock() {
  ofGlutWindowState& s = windowState;
  if (s.frameCount != 0 && s.frameRateLimited) {
    int64_t elapsed = ofElapsedMillis() - s.previousFrameMillis;
    if (elapsed <= s.millisPerFrame) ofSleepMillis(s.millisPerFrame - elapsed);
  }
  s.previousFrameMillis = ofElapsedMillis();

  float now = ofElapsedSeconds();
  float diff = now - s.lastIdleSeconds;
  if (diff > 0.00001f) {
    float instantaneous = 1.0f / diff;
    s.frameRateEstimate = static_cast<float>(s.frameRateEstimate * 0.9f) + instantaneous * 0.1f;
  }
  s.lastFrameSeconds = diff;
  s.lastIdleSeconds = now;
}

void ofGlutMapMouse(int& x, int& y) {
  ofGlutWindowState& s = windowState;
  bool quarterTurn = s.orientation == 3 || s.orientation == 4;
  int w = quarterTurn ? s.windowHeight : s.windowWidth;
  int h = quarterTurn ? s.windowWidth : s.windowHeight;
  int inX = x;
  int inY = y;
  switch (s.orientation) {
    case 2:
      x = w - inX;
      y = h - inY;
      break;
    case 3:
      x = inY;
      y = h - inX;
      break;
    case 4:
      x = w - inY;
      y = inX;
      break;
    default: break;
  }
}

void ofGlutHandleMouseButton(int button, int state, int x, int y) {
  windowState.redrawRequested = true;       // input may change what is shown
  if (windowState.frameCount == 0) return;  // nothing is delivered before the first frame
  ofGlutMapMouse(x, y);
  if (state == GLUT_DOWN) {
    ofDispatchMousePressed(x, y, button);
  } else if (state == GLUT_UP) {
    ofDispatchMouseReleased(x, y, button);
  }
  windowState.buttonInUse = button;
}

void ofGlutHandleMotion(int x, int y) {
  windowState.redrawRequested = true;  // input may change what is shown
  if (windowState.frameCount == 0) return;
  ofGlutMapMouse(x, y);
  ofDispatchMouseDragged(x, y, windowState.buttonInUse);
}

void ofGlutHandlePassiveMotion(int x, int y) {
  windowState.redrawRequested = true;  // input may change what is shown
  if (windowState.frameCount == 0) return;
  ofGlutMapMouse(x, y);
  ofDispatchMouseMoved(x, y);
}

void ofGlutHandleKey(unsigned char key, bool down) {
  windowState.redrawRequested = true;  // input may change what is shown
  if (down) {
    ofDispatchKeyPressed(key);
  } else {
    ofDispatchKeyReleased(key);
  }
}

void ofGlutHandleSpecialKey(int key, bool down) {
  windowState.redrawRequested = true;  // input may change what is shown
  int code = key | 0x100;
  if (down) {
    ofDispatchKeyPressed(code);
  } else {
    ofDispatchKeyReleased(code);
  }
}

void ofGlutHandleReshape(int w, int h) {
  windowState.redrawRequested = true;  // input may change what is shown
  windowState.windowWidth = w;
  windowState.windowHeight = h;
  ofDispatchWindowResized(w, h);
  windowState.framesSinceResize = 0;
}

void ofGlutHandleEntry(int state) {
  windowState.redrawRequested = true;
  ofDispatchWindowEntry(state);
}

bool ofGlutLoadExtensions(std::string& error) {
  glewExperimental = GL_TRUE;
  GLenum status = glewInit();
  if (status == GLEW_OK) return true;
  error = reinterpret_cast<const char*>(glewGetErrorString(status));
  return false;
}

namespace {

// The screen's GLX extension list, with a space before and after every name. GLEW reports what the
// client library knows; only the screen's own list says what works (Mesa's software path under
// Xvfb lists none of the swap-control extensions and crashes on some of their calls).
std::string screenExtensions(Display* display) {
  const char* listed = glXQueryExtensionsString(display, DefaultScreen(display));
  return std::string(" ") + (listed != nullptr ? listed : "") + " ";
}

bool listsExtension(const std::string& extensions, const char* name) {
  return extensions.find(std::string(" ") + name + " ") != std::string::npos;
}

}  // namespace

bool ofScreenHasSwapControl() {
  Display* display = glXGetCurrentDisplay();
  if (display == nullptr) return false;
  const std::string extensions = screenExtensions(display);
  for (const char* name : {"GLX_EXT_swap_control", "GLX_MESA_swap_control", "GLX_SGI_swap_control"}) {
    if (listsExtension(extensions, name)) return true;
  }
  return false;
}

bool ofGlutSetSwapInterval(int interval) {
  Display* display = glXGetCurrentDisplay();
  GLXDrawable drawable = glXGetCurrentDrawable();
  if (display == nullptr || drawable == 0) return false;
  const std::string extensions = screenExtensions(display);
  auto has = [&](const char* name) { return listsExtension(extensions, name); };
  if (has("GLX_EXT_swap_control") && glXSwapIntervalEXT != nullptr) {
    glXSwapIntervalEXT(display, drawable, interval);
    return true;
  }
  if (has("GLX_MESA_swap_control") && glXSwapIntervalMESA != nullptr) {
    return glXSwapIntervalMESA(static_cast<unsigned>(interval)) == 0;
  }
  if (has("GLX_SGI_swap_control") && glXSwapIntervalSGI != nullptr && interval > 0) {
    return glXSwapIntervalSGI(interval) == 0;  // this extension cannot turn waiting off
  }
  return false;
}

ofAppGlutWindow::ofAppGlutWindow() { windowState = ofGlutWindowState(); }

void ofAppGlutWindow::createWindow(int w, int h, int screenMode) {
  static int argc = 1;
  static char name[] = "depthviewer";
  static char* argv[] = {name, nullptr};
  if (glutGet(GLUT_INIT_STATE) == 0) {  // a second window must not re-init
    glutInit(&argc, argv);
    static bool teardownNoted = false;
    if (!teardownNoted) std::atexit(beforeGlutTeardown);
    teardownNoted = true;
  }
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);

  ofGlutWindowState& s = windowState;
  s.windowMode = screenMode;
  s.screenModeChanged = true;

  if (screenMode != WINDOW_MODE_GAME) {
    glutInitWindowSize(w, h);
    glutCreateWindow("depthviewer");  // the application names what it shows once it knows
    s.windowedWidth = glutGet(GLUT_WINDOW_WIDTH);
    s.windowedHeight = glutGet(GLUT_WINDOW_HEIGHT);
  } else {
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    char gameMode[64];
    std::snprintf(gameMode, sizeof(gameMode), "%dx%d:%d@%d", w, h, 32, 60);
    glutGameModeString(gameMode);
    if (glutGameModeGet(GLUT_GAME_MODE_POSSIBLE) == 0) {
      ofLog(LOG_ERROR, "game mode error: selected format (%s) not available \n", gameMode);
    }
    glutEnterGameMode();
  }

  // Closing the window ends the process with status 0 through the exit handlers.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_EXIT);
  glutCloseFunc(onClose);

  s.windowWidth = glutGet(GLUT_WINDOW_WIDTH);
  s.windowHeight = glutGet(GLUT_WINDOW_HEIGHT);
}

void ofAppGlutWindow::installCallbacks() {
  glutMouseFunc(onMouse);
  glutMotionFunc(onMotion);
  glutPassiveMotionFunc(onPassiveMotion);
  glutIdleFunc(onIdle);
  glutDisplayFunc(onDisplay);
  glutKeyboardFunc(onKeyDown);
  glutKeyboardUpFunc(onKeyUp);
  glutSpecialFunc(onSpecialDown);
  glutSpecialUpFunc(onSpecialUp);
  glutReshapeFunc(onReshape);
  glutEntryFunc(onEntry);
  windowState.framesSinceResize = 0;
}

void ofAppGlutWindow::runLoop(ofBaseApp* app) {
  windowState.runningApp = app;
  ofGlutStartApp();
  // GLUT's own loop never returns: the same turns (window events and the display, then the idle
  // callback), until ofEndLoop ends them.
  while (!ofLoopEndRequested()) {
    glutMainLoopEvent();
    if (ofLoopEndRequested()) break;
    onIdle();
  }
}

void ofAppGlutWindow::hideCursor() { glutSetCursor(GLUT_CURSOR_NONE); }
void ofAppGlutWindow::showCursor() { glutSetCursor(GLUT_CURSOR_LEFT_ARROW); }
void ofAppGlutWindow::setWindowPosition(int x, int y) { glutPositionWindow(x, y); }

void ofAppGlutWindow::setWindowSize(int w, int h) {
  glutReshapeWindow(w, h);
  windowState.windowedWidth = w;
  windowState.windowedHeight = h;
}

int ofAppGlutWindow::getFrameCount() {
  // Saturates: after 2^31 - 1 frames the count stays there.
  return windowState.frameCount >= INT_MAX ? INT_MAX : static_cast<int>(windowState.frameCount);
}
float ofAppGlutWindow::getFrameRate() { return windowState.frameRateEstimate; }
double ofAppGlutWindow::getLastFrameSeconds() { return windowState.lastFrameSeconds; }

ofVector3 ofAppGlutWindow::getWindowPosition() {
  return ofVector3(static_cast<float>(glutGet(GLUT_WINDOW_X)), static_cast<float>(glutGet(GLUT_WINDOW_Y)), 0);
}

ofVector3 ofAppGlutWindow::getWindowSize() {
  return ofVector3(static_cast<float>(windowState.windowWidth), static_cast<float>(windowState.windowHeight), 0);
}

ofVector3 ofAppGlutWindow::getScreenSize() {
  return ofVector3(static_cast<float>(glutGet(GLUT_SCREEN_WIDTH)), static_cast<float>(glutGet(GLUT_SCREEN_HEIGHT)), 0);
}

void ofAppGlutWindow::setOrientation(int orientation) { windowState.orientation = orientation; }
int ofAppGlutWindow::getOrientation() { return windowState.orientation; }
bool ofAppGlutWindow::hasNativeOrientation() { return false; }

int ofAppGlutWindow::getWidth() {
  int o = windowState.orientation;
  return (o == 1 || o == 2) ? windowState.windowWidth : windowState.windowHeight;
}

int ofAppGlutWindow::getHeight() {
  int o = windowState.orientation;
  return (o == 1 || o == 2) ? windowState.windowHeight : windowState.windowWidth;
}

void ofAppGlutWindow::setTargetFrameRate(float fps) {
  // Only a finite, positive rate limits frames; anything else stops limiting, as 0 does.
  if (!(fps > 0) || !std::isfinite(fps)) {
    windowState.frameRateLimited = false;
    return;
  }
  windowState.frameRateLimited = true;
  // A tiny rate gives a period beyond the int range: it saturates.
  const float millis = static_cast<float>(1.0f / fps) * 1000.0f;
  windowState.millisPerFrame = millis >= static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int>(millis);
  windowState.frameRateEstimate = fps;
}

void ofAppGlutWindow::setWindowTitle(std::string title) {
  glutSetWindowTitle(title.c_str());
  // GLUT hands the bytes to X as Latin-1 text: the title is UTF-8, so the window's name and its
  // icon's are set again as such, with the names window managers read first.
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable window = glXGetCurrentDrawable();
  if (display == nullptr || window == 0) return;
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
  for (const char* name : {"WM_NAME", "WM_ICON_NAME", "_NET_WM_NAME", "_NET_WM_ICON_NAME"}) {
    XChangeProperty(display, window, XInternAtom(display, name, False), utf8, 8, PropModeReplace, bytes,
                    static_cast<int>(title.size()));
  }
  XFlush(display);
}
int ofAppGlutWindow::getWindowMode() { return windowState.windowMode; }

void ofAppGlutWindow::setFullscreen(bool fullscreen) {
  ofGlutWindowState& s = windowState;
  if (fullscreen) {
    if (s.windowMode != WINDOW_MODE_GAME && s.windowMode != WINDOW_MODE_FULLSCREEN) {
      s.windowMode = WINDOW_MODE_FULLSCREEN;
      s.screenModeChanged = true;
    }
  } else if (s.windowMode == WINDOW_MODE_FULLSCREEN) {
    s.windowMode = WINDOW_MODE_WINDOW;
    s.screenModeChanged = true;
  }
}

void ofAppGlutWindow::toggleFullscreen() {
  ofGlutWindowState& s = windowState;
  if (s.windowMode == WINDOW_MODE_GAME) return;
  s.windowMode = s.windowMode == WINDOW_MODE_WINDOW ? WINDOW_MODE_FULLSCREEN : WINDOW_MODE_WINDOW;
  s.screenModeChanged = true;
}

void ofAppGlutWindow::setDrawOnDemand(bool on) {
  windowState.drawOnDemand = on;
  windowState.redrawRequested = true;  // the switch itself shows the current state once more
}
bool ofAppGlutWindow::isDrawOnDemand() { return windowState.drawOnDemand; }
bool ofAppGlutWindow::buffersSettled() { return ofGlutBuffersSettled(windowState); }
void ofAppGlutWindow::requestRedraw() { windowState.redrawRequested = true; }

void ofAppGlutWindow::enableScreenSetup() { windowState.screenSetupEnabled = true; }
void ofAppGlutWindow::disableScreenSetup() { windowState.screenSetupEnabled = false; }
