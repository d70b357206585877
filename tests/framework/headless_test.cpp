// The headless host with the framework on it: no window, no sound, only the input device;
// the clock moves one update period per tick, whatever the real time.
#include "host/vt_headless.h"

#include <gtest/gtest.h>

#include "framework/app.h"
#include "framework/app_internal.h"
#include "framework/audio.h"
#include "framework/input.h"

namespace {

class ClockApp : public App {
 public:
  std::vector<int> seen;  // Millisecs at each update
  int created = 0, rendered = 0;
  int OnCreate() override {
    ++created;
    SetUpdateRate(60);
    return 0;
  }
  int OnUpdate() override {
    seen.push_back(Millisecs());
    return 0;
  }
  int OnRender() override {
    ++rendered;
    return 0;
  }
};

TEST(HeadlessHostTest, UpdatesOnTheCallersClockWithOnlyAnInputDevice) {
  VtHeadlessGame host(800, 600);
  appInit();
  inputInit();
  ClockApp app;
  appmod::_delegate->headless = true;
  host.KeyEvent(EVENT_KEY_DOWN, 90);  // before the start: dropped
  host.Start();
  EXPECT_EQ(app.created, 1);
  EXPECT_TRUE(appmod::_delegate->inputDevice);
  EXPECT_FALSE(appmod::_delegate->graphicsDevice);
  EXPECT_FALSE(appmod::_delegate->audioDevice);
  EXPECT_FALSE(KeyDown(90));

  for (int i = 0; i < 3; ++i) host.Tick();
  host.Advance(5000);  // a stall moves drawing's clock, not the number of updates
  host.Tick();
  host.RenderGame();
  EXPECT_EQ(app.rendered, 0) << "nothing to render to";
  EXPECT_EQ(app.seen, (std::vector<int>{16, 33, 50, 5066}));
  EXPECT_EQ(DeviceWidth(), 800);

  host.KeyEvent(EVENT_KEY_DOWN, 90);  // input still arrives through the host
  host.Tick();
  EXPECT_TRUE(KeyDown(90));
  host.SetDeviceWindow(1920, 1080, 1);  // fullscreen asked for: the size it would have
  EXPECT_EQ(host.GetDesktopMode()->width, 1920);
}

}  // namespace
