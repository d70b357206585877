// The host's window on the test X server: re-creation, fullscreen and display modes.
#include "host/glfw_game.h"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "support/gl_window.h"

TEST(WindowTest, FullscreenAndBackMakeTwoNewContexts) {
  GlWindow gl(640, 480);
  ASSERT_TRUE(gl.Ok()) << "no display";
  VtGlfwGame& host = gl.Host();
  const int* desk = host.DesktopModeFields();
  ASSERT_GT(desk[0], 0);
  ASSERT_GT(desk[1], 0);

  int seq = vtGraphicsSeq;
  host.SetDeviceWindow(desk[0], desk[1], WINDOW_FULLSCREEN);
  EXPECT_EQ(host.GetDeviceWidth(), desk[0]);
  EXPECT_EQ(host.GetDeviceHeight(), desk[1]);
  EXPECT_NE(glfwGetWindowMonitor(host.Window()), nullptr);
  host.SetDeviceWindow(640, 480, WINDOW_RESIZABLE | WINDOW_DECORATED);
  EXPECT_EQ(vtGraphicsSeq, seq + 2);
  EXPECT_EQ(host.GetDeviceWidth(), 640);
  EXPECT_EQ(host.GetDeviceHeight(), 480);
  EXPECT_EQ(glfwGetWindowMonitor(host.Window()), nullptr);
  EXPECT_EQ(glfwGetCurrentContext(), host.Window());
  EXPECT_EQ(glfwGetWindowAttrib(host.Window(), GLFW_RESIZABLE), GLFW_TRUE);
  EXPECT_EQ(glfwGetWindowAttrib(host.Window(), GLFW_DECORATED), GLFW_TRUE);
}

TEST(WindowTest, ResizeReachesTheDeviceSizeAtOnce) {
  GlWindow gl(640, 480);
  ASSERT_TRUE(gl.Ok()) << "no display";
  VtGlfwGame& host = gl.Host();
  glfwSetWindowSize(host.Window(), 500, 300);
  // The size callback runs inside the event pump; wait for it with a cap.
  for (int i = 0; i < 200 && host.GetDeviceWidth() != 500; ++i) glfwWaitEventsTimeout(0.01);
  EXPECT_EQ(host.GetDeviceWidth(), 500);
  EXPECT_EQ(host.GetDeviceHeight(), 300);
}

TEST(WindowTest, DisplayModesAndDesktopMode) {
  GlWindow gl(64, 64);
  ASSERT_TRUE(gl.Ok()) << "no display";
  VtGlfwGame& host = gl.Host();
  auto modes = host.GetDisplayModes();
  ASSERT_FALSE(modes.empty());
  auto desk = host.GetDesktopMode();
  ASSERT_TRUE(desk);
  bool found = false;
  for (auto& m : modes) found = found || (m->width == desk->width && m->height == desk->height);
  EXPECT_TRUE(found);
  // A negative interval is kept but not applied; the window goes on with the last one.
  host.SetSwapInterval(-1);
  EXPECT_EQ(host.SwapInterval(), -1);
  host.SetSwapInterval(0);
  EXPECT_EQ(host.SwapInterval(), 0);
}
