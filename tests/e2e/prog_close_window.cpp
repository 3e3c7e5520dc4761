// Asks a window to close the way a window manager does: sends it WM_PROTOCOLS/WM_DELETE_WINDOW.
// Usage: e2e_close_window <window id>. Xlib is loaded at run time, so nothing extra is linked.
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Resolves six Xlib functions by name from the library loaded at run time, then uses one display
// connection to send a single client message. The pointers are all checked before the first call
// through any of them. Exit status 2 covers bad usage and failed set-up, while 0 or 1 reports what
// XSendEvent returned.
template <class F>
F symbol(void* lib, const char* name) {
  return reinterpret_cast<F>(dlsym(lib, name));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <window id>\n", argv[0]);
    return 2;
  }
  // Base 0 accepts decimal as well as 0x-prefixed hex, so 20971523 and 0x1400003 name the same
  // window.
  Window window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  void* lib = dlopen("libX11.so.6", RTLD_NOW);
  if (lib == nullptr) {
    std::fprintf(stderr, "cannot load libX11: %s\n", dlerror());
    return 2;
  }
  auto openDisplay = symbol<Display* (*)(const char*)>(lib, "XOpenDisplay");
  auto internAtom = symbol<Atom (*)(Display*, const char*, Bool)>(lib, "XInternAtom");
  auto sendEvent = symbol<Status (*)(Display*, Window, Bool, long, XEvent*)>(lib, "XSendEvent");
  auto flush = symbol<int (*)(Display*)>(lib, "XFlush");
  auto sync = symbol<int (*)(Display*, Bool)>(lib, "XSync");
  auto closeDisplay = symbol<int (*)(Display*)>(lib, "XCloseDisplay");
  if (!openDisplay || !internAtom || !sendEvent || !flush || !sync || !closeDisplay) {
    std::fprintf(stderr, "libX11 lacks a needed function\n");
    return 2;
  }
  Display* display = openDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = internAtom(display, "WM_PROTOCOLS", False);
  // Format 32 marks the payload as longs, so the protocol atom and the timestamp go into data.l.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(internAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  Status sent = sendEvent(display, window, False, NoEventMask, &event);
  flush(display);
  // Waits until the server has processed the event, so an error such as a bad window id arrives
  // before the connection closes.
  sync(display, False);
  closeDisplay(display);
  return sent != 0 ? 0 : 1;
}
