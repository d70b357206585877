#include "support/gl_window.h"

#include <GLFW/glfw3.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

static std::string g_lastGlfwError;

static void OnGlfwError(int error, const char* description) {
  g_lastGlfwError = "GLFW Error: err=" + std::to_string(error) + ", msg=" + description;
}

GlWindow::GlWindow(int width, int height) {
  glfwSetErrorCallback(OnGlfwError);
  // A busy X server refuses a connection now and then (EAGAIN on its socket); a few
  // retries ride that out, a missing display still fails.
  bool up = false;
  for (int attempt = 0; attempt < 20 && !up; ++attempt) {
    up = glfwInit();
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(25 * (attempt + 1)));
  }
  if (!up) {
    std::fprintf(stderr, "%s\n", g_lastGlfwError.c_str());
    return;
  }
  host_ = std::make_unique<VtGlfwGame>();
  host_->SetSwapInterval(0);
  host_->SetDeviceWindow(width, height, 0);
  ok_ = host_->Window() != nullptr;
}

GlWindow::~GlWindow() {
  if (host_ && host_->Window()) glfwDestroyWindow(host_->Window());
  host_.reset();
  glfwTerminate();
}

void GlWindow::Recreate(int width, int height) { host_->SetDeviceWindow(width, height, 0); }
