// The runner: the current window and application, start-up, and window queries for everyone.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "ofAppBaseWindow.h"
#include "ofBaseApp.h"

class ofRectangle;

// Makes the window current (not owned: it must outlive the process's use of it), creates it,
// loads the GL extensions and installs the GL renderer. Usable without ofRunApplication.
void ofSetupWindow(ofAppBaseWindow* window, int w, int h, int screenMode);
// As above with a shared window.
void ofSetupWindow(std::shared_ptr<ofAppBaseWindow> window, int w, int h, int screenMode);
// Takes ownership of app, registers the exit handler, makes console write errors harmless
// (SIGPIPE ignored), runs setup and the frame loop. Esc and closing the window end the process
// from inside the loop, through exit(0). A loop ended by ofEndLoop returns here: the application's
// exit and the exit event run (as the exit handler would run them, the window still open), the
// window is let go, and the status given to ofEndLoop is returned, for the entry point to return.
// Without a current window (tests) it only makes app current, registers the exit handler and
// restarts the clock, then returns 0.
int ofRunApplication(ofBaseApp* app);

// The current application; null before ofRunApplication.
ofBaseApp* ofGetApplication();
// The current window; null before ofSetupWindow.
ofAppBaseWindow* ofGetWindowPtr();

int ofGetWindowMode();  // an ofWindowMode; 0 without a window
int ofGetDrawWidth();   // window width in pixels, orientation-aware
int ofGetDrawHeight();  // window height in pixels, orientation-aware
int ofWindowWidth();    // window width in pixels as created/reshaped
int ofWindowHeight();   // window height in pixels as created/reshaped
bool ofHasNativeOrientation();
ofRectangle ofWindowRect();      // (0, 0, ofWindowWidth, ofWindowHeight)
int ofGetFrameNum();             // frames displayed so far (stays at 2^31 - 1 once reached)
float ofGetFrameRate();          // smoothed frames per second
double ofGetLastFrameSeconds();  // seconds between the last two updates
void ofSetFrameRate(float fps);  // target frame rate; 0, negative or not finite: no limit

// Draw on demand (off by default): the loop keeps running setup, update and the events in their
// usual order, but draws and swaps only when something asked for a frame: ofRequestRedraw, any
// window input, a resize or a full-screen switch. In between it waits for the next event or frame
// period. Nothing without a window.
void ofSetDrawOnDemand(bool on);
bool ofIsDrawOnDemand();
// Asks for a frame: "what is shown has changed". The current loop turn draws when called from
// update or an input handler, else the next one. Harmless (a frame every turn anyway) when draw on
// demand is off. Main thread only.
void ofRequestRedraw();
// Whether the window's buffers have its current size (ofAppBaseWindow::buffersSettled): the first
// frames after a resize are drawn as a whole, nothing kept from earlier ones. True without a window.
bool ofWindowBuffersSettled();

void ofSwitchFullscreen();  // window <-> full screen at the next display (not in game mode)
// The window's title (UTF-8): what the task bar and the window switcher show. Nothing without a window.
void ofSetWindowTitle(const std::string& title);
// Turns waiting for the vertical retrace on or off; nothing if the GL extension is missing.
void ofSetVSync(bool on);
// Whether the screen can tie buffer swaps to the vertical retrace (it lists a GLX swap-control
// extension); false with no current GL context.
bool ofScreenHasSwapControl();
// Logs "OF app is being terminated!" (verbose) and ends the process with exit(0). Does nothing
// (and returns) when the process is already ending.
void ofTerminateApp();
// Ends the process with exit(status), the exit handlers running as usual. Once the process has
// begun to end (an earlier ofExitApp, or exit() reaching the runtime's exit handlers), it returns
// at once instead: the first status stands, and nothing calls exit() inside exit().
void ofExitApp(int status);
// Ends the frame loop with an exit status: the loop turn under way finishes (a draw under way is
// presented; an update under way is not followed by a draw), then ofRunApplication returns the
// status. Called from setup, the first update runs no more. The first status stands. Main thread.
void ofEndLoop(int status);
// Whether the process has begun to end: ofExitApp was called, or exit() (however it was reached,
// a return from main included) has got to the runtime's exit handlers.
bool ofIsExiting();

// Process-exit handler registered by ofRunApplication: the application's exit and the exit event
// run here (an exception from them is logged, not passed on), then the image library is shut
// down. Runs once even if called again.
void ofOnProcessExit();
