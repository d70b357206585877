// The game executable as a player starts it: a real window on the test X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "host/glfw_game.h"
#include "support/test_support.h"
#include "support/x11_windows.h"

namespace {
// This environment with OpenAL's silent output, so no sound system speaks up on the way.
std::vector<std::string> QuietEnvironment() {
  auto env = EnvironmentWithout({"ALSOFT_DRIVERS"});
  env.push_back("ALSOFT_DRIVERS=null");
  return env;
}

bool HaveDisplay() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}
}  // namespace

TEST(StartupTest, WithoutADisplayItSaysSoAndExits255) {
  auto r = RunChild({VT_GAME_EXE}, EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY"}));
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(r.out.starts_with("GLFW Error: err=")) << r.out;
  EXPECT_NE(r.out.find("\nglfwInit failed\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("needs a display"), std::string::npos) << r.out;
}

// The command line answers before any window system starts, so a display does not matter.
TEST(StartupTest, CommandLineAnswersWithOrWithoutADisplay) {
  TempDir cwd;
  for (bool display : {false, true}) {
    SCOPED_TRACE(display ? "with a display" : "without a display");
    auto env = display ? QuietEnvironment() : EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY"});

    auto help = RunChild({VT_GAME_EXE, "--help"}, env, cwd.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with("Usage: hatchwarden")) << help.out;
    for (const std::string& part : {std::string("--version"), std::string("F11"),
                                    cwd.File(".vantixstate"), std::string("replays/")})
      EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
    EXPECT_EQ(RunChild({VT_GAME_EXE, "-h"}, env, cwd.path()).out, help.out);

    auto version = RunChild({VT_GAME_EXE, "--version"}, env, cwd.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with(std::string(kVtGameTitle) + " ")) << version.out;
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1);

    for (const char* bad : {"--bogus", "level2", "--help=yes"}) {
      auto r = RunChild({VT_GAME_EXE, bad}, env, cwd.path());
      EXPECT_EQ(r.status, 2) << bad;
      EXPECT_EQ(r.out, "") << bad;
      EXPECT_NE(r.err.find(bad), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("Usage: hatchwarden"), std::string::npos) << r.err;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(cwd.File(".vantixstate")));
}

TEST(StartupTest, OpensCentredWindowAndClosesWithoutSaving) {
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X server";
  TempDir cwd;
  Spawned game({VT_GAME_EXE}, QuietEnvironment(), cwd.path());
  X11Window w = FindX11Window(kVtGameTitle, 15);
  ASSERT_NE(w.id, 0u) << game.Output();
  int sw = 0, sh = 0;
  X11ScreenSize(&sw, &sh);
  EXPECT_EQ(w.width, 640);
  EXPECT_EQ(w.height, 480);
  EXPECT_EQ(w.x, (sw - 640) / 2);
  EXPECT_EQ(w.y, (sh - 480) / 2);

  // The game's icon at the sizes window systems show: opaque in the middle (the craft),
  // clear in the corners (outside the rounded plate).
  std::vector<X11Icon> icons = X11WindowIcons(w.id);
  std::vector<int> sizes;
  for (const X11Icon& icon : icons) {
    sizes.push_back(icon.width);
    EXPECT_EQ(icon.height, icon.width);
    const int n = icon.width;
    EXPECT_EQ(icon.argb[size_t(n / 2 * n + n / 2)] >> 24, 0xFFu) << n;
    EXPECT_EQ(icon.argb[0] >> 24, 0u) << n;
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 64, 128}));

  ASSERT_TRUE(RequestX11Close(w.id));
  EXPECT_EQ(game.Wait(15), 0) << game.Output();
  EXPECT_FALSE(std::filesystem::exists(cwd.File(".vantixstate")));
}

TEST(StartupTest, RuntimeErrorFromGameCodeEndsWith255) {
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X server";
  TempDir cwd;
  auto r = RunChild({std::string(VT_TEST_BIN_DIR) + "/error_app"}, QuietEnvironment(),
                    cwd.path());
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "Vantix Runtime Error : Boom from the game\n\n");
  EXPECT_EQ(r.err, "{{~~~~}}\n\n");
}

namespace {
std::string SelfExe() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return std::string(buf, n > 0 ? size_t(n) : 0);
}
}  // namespace

// On a monitor with a content scale of 2 the first window is twice 640 x 480. The scale is
// the X server's Xft.dpi resource, read when the game starts, so the test sets it on an X
// server of its own: the other tests' windows keep their size.
TEST(StartupTest, FirstWindowFollowsTheContentScale) {
  if (!std::getenv("VT_SCALED_SERVER")) {
    if (!HaveDisplay()) GTEST_SKIP() << "needs an X server";
    auto env = EnvironmentWithout({"DISPLAY", "XAUTHORITY"});
    env.push_back("VT_SCALED_SERVER=1");
    auto r = RunChild({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -noreset", SelfExe(),
                       "--gtest_filter=StartupTest.FirstWindowFollowsTheContentScale"},
                      env, ".", "", 60);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out << r.err;
    return;
  }
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const char resources[] = "Xft.dpi:\t192\n";
  XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources), int(sizeof resources - 1));
  XSync(d, False);
  XCloseDisplay(d);

  TempDir cwd;
  Spawned game({VT_GAME_EXE}, QuietEnvironment(), cwd.path());
  X11Window w = FindX11Window(kVtGameTitle, 15);
  ASSERT_NE(w.id, 0u) << game.Output();
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 960);
  EXPECT_EQ(w.x, (1920 - 1280) / 2);
  EXPECT_EQ(w.y, (1080 - 960) / 2);
  ASSERT_TRUE(RequestX11Close(w.id));
  EXPECT_EQ(game.Wait(15), 0) << game.Output();
}
