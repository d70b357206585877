// The host's window on the test X server: re-creation, fullscreen and display modes.
#include "host/glfw_game.h"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "support/gl_window.h"
#include "support/x11_windows.h"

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

// Every window the host makes carries the icons it was given, each size as it was drawn.
TEST(WindowTest, WindowsCarryTheIcons) {
  GlWindow gl(64, 64);
  ASSERT_TRUE(gl.Ok()) << "no display";
  VtGlfwGame& host = gl.Host();
  unsigned char small[2 * 2 * 4], large[3 * 3 * 4];
  for (int i = 0; i < 16; i += 4) {
    small[i] = 255, small[i + 1] = 0, small[i + 2] = 0, small[i + 3] = 255;  // opaque red
  }
  for (int i = 0; i < 36; i += 4) {
    large[i] = 0, large[i + 1] = 0, large[i + 2] = 255, large[i + 3] = 128;  // half blue
  }
  const VtIconImage icons[] = {{2, 2, small}, {3, 3, large}};
  vtSetWindowIcons(icons, 2);
  for (int flags : {WINDOW_RESIZABLE | WINDOW_DECORATED, int(WINDOW_DECORATED)}) {
    host.SetDeviceWindow(120, 90, flags);
    glfwSetWindowTitle(host.Window(), "icon test");
    glfwPollEvents();
    X11Window w = FindX11Window("icon test", 10);
    ASSERT_NE(w.id, 0u);
    std::vector<X11Icon> got = X11WindowIcons(w.id);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].width, 2);
    EXPECT_EQ(got[0].argb, std::vector<unsigned long>(4, 0xFFFF0000ul));
    EXPECT_EQ(got[1].height, 3);
    EXPECT_EQ(got[1].argb, std::vector<unsigned long>(9, 0x800000FFul));
  }
  vtSetWindowIcons(nullptr, 0);
}

// The default window at a monitor's content scale: scaled, but never below 640 x 480 and
// never beyond the desktop.
TEST(WindowTest, FirstWindowSizeFollowsTheContentScale) {
  struct Case {
    int deskW, deskH;
    float scale;
    int w, h;
  } cases[] = {
      {1920, 1080, 1.0f, 640, 480},  {3840, 2160, 2.0f, 1280, 960},
      {3840, 2160, 1.5f, 960, 720},  {1920, 1080, 2.0f, 1280, 960},
      {1920, 1080, 3.0f, 1440, 1080}, {1024, 600, 2.0f, 800, 600},
      {800, 400, 2.0f, 640, 480},    {1920, 1080, 0.5f, 640, 480},
      {0, 0, 2.0f, 1280, 960},  // no desktop mode known
  };
  struct Host : VtGlfwGame {
    void SetDesktop(int w, int h) {
      desktopMode[0] = w;
      desktopMode[1] = h;
    }
  } host;
  for (const Case& c : cases) {
    host.SetDesktop(c.deskW, c.deskH);
    int w = 0, h = 0;
    host.FirstWindowSize(c.scale, &w, &h);
    EXPECT_EQ(w, c.w) << c.deskW << "x" << c.deskH << " at " << c.scale;
    EXPECT_EQ(h, c.h) << c.deskW << "x" << c.deskH << " at " << c.scale;
  }
}
