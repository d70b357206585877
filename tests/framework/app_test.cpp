#include "framework/app.h"

#include <gtest/gtest.h>

#include "framework/app_internal.h"
#include "support/test_support.h"

namespace {

// A host with scripted display modes and no window.
class ModesHost : public VtGame {
 public:
  std::vector<std::pair<int, int>> modes;
  std::shared_ptr<VtDisplayMode> desktop;
  int width = 800, height = 600;

  std::vector<std::shared_ptr<VtDisplayMode>> GetDisplayModes() override {
    std::vector<std::shared_ptr<VtDisplayMode>> out;
    for (auto [w, h] : modes) out.push_back(std::make_shared<VtDisplayMode>(w, h));
    return out;
  }
  std::shared_ptr<VtDisplayMode> GetDesktopMode() override { return desktop; }
  int GetDeviceWidth() override { return width; }
  int GetDeviceHeight() override { return height; }
};

class CountingApp : public App {
 public:
  std::string log;
  int OnCreate() override { log += "C"; return 0; }
  int OnUpdate() override { log += "U"; return 0; }
  int OnRender() override { log += "R"; return 0; }
  int OnResume() override { log += "M"; return 0; }
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An earlier test's devices stay alive: a forked child that replaced them would tear
    // down an OpenAL context whose mixer thread did not survive the fork, and hang.
    static std::vector<std::shared_ptr<GameDelegate>> kept;
    if (appmod::_delegate) kept.push_back(appmod::_delegate);
    appInit();
  }
  ModesHost host_;  // constructed before appInit, so it is the host the module sees
};

}  // namespace

TEST_F(AppTest, NewRegistersTheDelegateWithTheHost) {
  CountingApp app;
  EXPECT_EQ(appmod::_app, &app);
  ASSERT_TRUE(appmod::_delegate);
  EXPECT_EQ(host_.Delegate(), appmod::_delegate);
  EXPECT_VT_ERROR(CountingApp second, "App has already been created");
}

TEST_F(AppTest, DelegateBracketsTheCallbacks) {
  CountingApp app;
  host_.StartGame();
  host_.RenderGame();
  host_.UpdateGame();
  host_.SuspendGame();
  host_.UpdateGame();  // suspended: no update
  host_.ResumeGame();
  host_.UpdateGame();
  EXPECT_EQ(app.log, "CRUMU");
  EXPECT_EQ(DeviceWidth(), 800);
  host_.width = 1024;  // the window was resized: the next update sees it
  host_.UpdateGame();
  EXPECT_EQ(DeviceWidth(), 1024);
}

TEST_F(AppTest, DisplayModesKeepTheFirstOfEachSize) {
  host_.modes = {{1024, 768}, {800, 600}, {1024, 768}, {640, 480}, {800, 600}};
  host_.desktop = std::make_shared<VtDisplayMode>(1920, 1080);
  CountingApp app;
  host_.StartGame();
  auto modes = DisplayModes();
  ASSERT_EQ(modes.size(), 3u);
  EXPECT_EQ(modes[0]->Width(), 1024);
  EXPECT_EQ(modes[1]->Height(), 600);
  EXPECT_EQ(modes[2]->Width(), 640);
  EXPECT_EQ(DesktopMode()->Width(), 1920);
}

TEST_F(AppTest, NoDesktopModeFallsBackToTheDeviceSize) {
  CountingApp app;
  host_.StartGame();
  EXPECT_TRUE(DisplayModes().empty());
  EXPECT_EQ(DesktopMode()->Width(), 800);
  EXPECT_EQ(DesktopMode()->Height(), 600);
}

TEST_F(AppTest, CloseAndBackKeysEndTheAppWithStatusZero) {
  for (int key : {KEY_CLOSE, KEY_BACK}) {
    auto r = RunInChild([&] {
      CountingApp app;
      host_.StartGame();
      host_.KeyEvent(EVENT_KEY_UP, key);  // a release alone does nothing
      std::printf("alive;");
      host_.KeyEvent(EVENT_KEY_DOWN, key);
      std::printf("still alive");
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.ends_with("alive;")) << r.out;  // the audio device may report first
  }
}

TEST_F(AppTest, GetDateSizes) {
  EXPECT_EQ(GetDate().size(), 7u);
  std::vector<int> three(3, -1);
  GetDate(three);
  EXPECT_GE(three[0], 2024);
  EXPECT_GE(three[2], 1);
}
