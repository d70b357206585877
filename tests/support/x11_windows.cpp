/*
 * Reads the X server named by the environment through Xlib; each function opens its own display
 * connection and closes it before it returns, so nothing is held between calls. FindX11Window
 * repeats a depth-first walk of the window tree from the root every 50 ms until a viewable window
 * with exactly that name turns up or the time runs out. RequestX11Close sends a WM_DELETE_WINDOW
 * client message, and X11WindowIcons unpacks the _NET_WM_ICON property into one entry per icon
 * size.
 */
#include "support/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <thread>

static bool NameIs(Display* d, Window w, const std::string& title) {
  char* name = nullptr;
  bool same = false;
  // XFetchName can succeed and still leave the name null; a returned name must be released with
  // XFree.
  if (XFetchName(d, w, &name) && name) {
    same = title == name;
    XFree(name);
  }
  return same;
}

static X11Window Search(Display* d, Window w, const std::string& title) {
  XWindowAttributes a;
  // A match needs both the name and a viewable map state; a named window that is not viewable
  // falls through and its children are searched instead.
  if (NameIs(d, w, title) && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
    X11Window r;
    r.id = w;
    Window child;
    // The window's origin is translated into root coordinates, so x and y are screen positions
    // even for windows nested under a frame.
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &r.x, &r.y, &child);
    r.width = a.width;
    r.height = a.height;
    r.viewable = true;
    return r;
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  X11Window found;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    // The loop stops at the first child subtree that yields a nonzero id.
    for (unsigned i = 0; i < n && !found.id; ++i) found = Search(d, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

X11Window FindX11Window(const std::string& title, double timeoutSeconds) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return {};
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(int(timeoutSeconds * 1000));
  X11Window found;
  while (!found.id && std::chrono::steady_clock::now() < deadline) {
    found = Search(d, DefaultRootWindow(d), title);
    if (!found.id) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(d);
  return found;
}

void X11ScreenSize(int* width, int* height) {
  *width = *height = 0;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  *width = DisplayWidth(d, DefaultScreen(d));
  *height = DisplayHeight(d, DefaultScreen(d));
  XCloseDisplay(d);
}

bool RequestX11Close(unsigned long id) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = id;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // The event is sent to the window's owning client with an empty event mask.
  XSendEvent(d, id, False, NoEventMask, &e);
  // Flushing before the close makes sure the request leaves the client buffer.
  XFlush(d);
  XCloseDisplay(d);
  return true;
}

std::vector<X11Icon> X11WindowIcons(unsigned long id) {
  std::vector<X11Icon> icons;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return icons;
  Atom prop = XInternAtom(d, "_NET_WM_ICON", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units, so 1 << 24 asks for the whole property in one call.
  if (XGetWindowProperty(d, Window(id), prop, 0, 1 << 24, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 32) {
    // Format 32 comes as longs, whatever their size.
    const unsigned long* v = reinterpret_cast<const unsigned long*>(data);
    // Entries run width, height, then width * height pixels; a 16x16 icon takes 2 + 256 entries,
    // and the next icon starts after them.
    for (unsigned long i = 0; i + 2 <= count;) {
      X11Icon icon;
      icon.width = int(v[i]);
      icon.height = int(v[i + 1]);
      unsigned long n = (unsigned long)(icon.width) * (unsigned long)(icon.height);
      // An icon whose pixels would run past the data ends the walk, dropping it and anything after
      // it.
      if (i + 2 + n > count) break;
      // A client may have stored the pixels as signed longs: only the low 32 bits count.
      for (unsigned long k = 0; k < n; ++k) icon.argb.push_back(v[i + 2 + k] & 0xFFFFFFFFul);
      icons.push_back(std::move(icon));
      i += 2 + n;
    }
  }
  if (data) XFree(data);
  XCloseDisplay(d);
  return icons;
}
