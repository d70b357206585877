// A real window with a current OpenGL context, opened through the host's own
// VtGlfwGame::SetDeviceWindow (so vtGraphicsSeq counts it), for tests that draw and read
// pixels back. Needs a display (tests run under Xvfb).
#pragma once

#include <memory>

#include "host/glfw_game.h"

class GlWindow {
 public:
  // Initialises GLFW, creates the host object and opens a width × height window.
  // Ok() tells whether it worked.
  GlWindow(int width = 64, int height = 64);
  ~GlWindow();  // closes the window, ends GLFW
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  bool Ok() const { return ok_; }
  VtGlfwGame& Host() { return *host_; }
  // Opens a new window in place of the old one: a new, empty OpenGL context.
  void Recreate(int width, int height);

 private:
  bool ok_ = false;
  std::unique_ptr<VtGlfwGame> host_;
};
