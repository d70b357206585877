// Finding top-level windows on the test X server and asking them to close, as a window
// manager would (a WM_DELETE_WINDOW client message).
#pragma once

#include <string>

struct X11Window {
  unsigned long id = 0;  // 0: not found
  int x = 0, y = 0, width = 0, height = 0;
  bool viewable = false;
};

// The first viewable window whose name is `title`, searched until `timeoutSeconds` pass.
X11Window FindX11Window(const std::string& title, double timeoutSeconds);
// Screen size of the default screen; {0, 0} without a display.
void X11ScreenSize(int* width, int* height);
// Sends WM_DELETE_WINDOW to the window; false without a display.
bool RequestX11Close(unsigned long id);

#include <vector>

// One size of a window's icon as the window system keeps it (_NET_WM_ICON): width, height
// and the pixels as 0xAARRGGBB, rows top to bottom.
struct X11Icon {
  int width = 0, height = 0;
  std::vector<unsigned long> argb;
};
// Every size of the window's icon; empty without one (or without a display).
std::vector<X11Icon> X11WindowIcons(unsigned long id);
