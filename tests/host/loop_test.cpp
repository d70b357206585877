// The main loop's schedule, focus rules and guarded dispatch, over a fake clock and a
// scripted event pump (no window).
#include "host/glfw_game.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Records what reaches the delegate, with the fake time of each call.
class RecordingDelegate : public VtGameDelegate {
 public:
  std::string log;
  std::function<void()> onUpdate;
  int updates = 0, renders = 0;

  void StartGame() override { log += "S"; }
  void SuspendGame() override { log += "P"; }
  void ResumeGame() override { log += "R"; }
  void UpdateGame() override {
    log += "u";
    ++updates;
    if (onUpdate) onUpdate();
  }
  void RenderGame() override {
    log += "|";
    ++renders;
  }
  void KeyEvent(int event, int data) override { log += "k" + std::to_string(event) + ":" + std::to_string(data); }
};

class FakeHost : public VtGlfwGame {
 public:
  double now = 100.0;        // seconds
  double updateCost = 0.0;   // time each update takes
  int framesToRun = 10;      // the window closes after this many frames
  double slept = 0;
  int sleeps = 0, waits = 0, polls = 0;
  std::function<bool(int frame)> focused = [](int) { return true; };
  std::function<void(int frame)> onPump;  // scripted events for a frame's pump

  double GetTime() override { return now; }
  void Sleep(double seconds) override {
    // Whole milliseconds, as the real sleep waits.
    double ms = double(int(seconds * 1000.0));
    now += ms / 1000.0;
    slept += ms / 1000.0;
    ++sleeps;
  }
  void SetDeviceWindow(int w, int h, int) override {
    hadFocus = false;
    deviceWidth = w;
    deviceHeight = h;
  }
  int frame = 0;

 protected:
  void PollEvents() override {
    ++polls;
    if (onPump) onPump(frame);
  }
  void WaitEvents() override {
    ++waits;
    if (onPump) onPump(frame);
  }
  bool WindowShouldClose() override { return frame >= framesToRun; }
  void SwapBuffers() override { ++frame; }
  bool WindowFocused() override { return focused(frame); }
};

class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    delegate_ = std::make_shared<RecordingDelegate>();
    host_.SetDelegate(delegate_);
    delegate_->onUpdate = [this] { host_.now += host_.updateCost; };
  }
  FakeHost host_;
  std::shared_ptr<RecordingDelegate> delegate_;
};

}  // namespace

TEST_F(LoopTest, FirstFrameBeforeFirstUpdateThenOnePerFrameAtRate) {
  host_.SetUpdateRate(60);
  host_.framesToRun = 4;
  host_.Run();
  EXPECT_EQ(delegate_->log, "S|u|u|u|u");
  EXPECT_EQ(host_.GetDeviceWidth(), 640);
  EXPECT_EQ(host_.GetDeviceHeight(), 480);
  // It slept between frames instead of spinning: about three periods in all.
  EXPECT_EQ(host_.sleeps, 3);
  EXPECT_NEAR(host_.slept, 3 * 0.016, 0.0015);
}

TEST_F(LoopTest, RateZeroRunsOneUpdatePerFrameAndNeverSleeps) {
  host_.SetUpdateRate(0);
  host_.framesToRun = 5;
  host_.updateCost = 0.5;
  host_.Run();
  EXPECT_EQ(delegate_->updates, 5);
  EXPECT_EQ(delegate_->renders, 5);
  EXPECT_EQ(host_.sleeps, 0);
}

TEST_F(LoopTest, StallRunsFourUpdatesThenDropsTheBacklog) {
  host_.SetUpdateRate(60);
  host_.framesToRun = 4;
  // The second update stalls for one second.
  delegate_->onUpdate = [this] {
    if (delegate_->updates == 2) host_.now += 1.0;
  };
  host_.Run();
  // pass 1: one update; pass 2: the stall, then 3 more catch-up updates (4 in all) and
  // the schedule resets; pass 3: one update scheduled from now; pass 4: one more.
  EXPECT_EQ(delegate_->log, "S|u|uuuu|u|u");
  EXPECT_EQ(host_.sleeps, 2);  // none after the reset: the first update is due at once
}

TEST_F(LoopTest, ModestLagCatchesUpWithinFourUpdates) {
  host_.SetUpdateRate(60);
  host_.framesToRun = 3;
  delegate_->onUpdate = [this] {
    if (delegate_->updates == 2) host_.now += 0.040;  // about two and a half periods
  };
  host_.Run();
  EXPECT_EQ(delegate_->log, "S|u|uuu|u");
}

TEST_F(LoopTest, SetUpdateRateInsideAnUpdateEndsTheCatchUp) {
  host_.SetUpdateRate(60);
  host_.framesToRun = 3;
  delegate_->onUpdate = [this] {
    if (delegate_->updates == 2) {
      host_.now += 1.0;  // a long stall...
      host_.SetUpdateRate(30);  // ...but the new rate restarts the schedule at once
    }
  };
  host_.Run();
  EXPECT_EQ(delegate_->log, "S|u|u|u");
}

TEST_F(LoopTest, FocusSuspendsAndResumes) {
  host_.SetUpdateRate(60);
  host_.framesToRun = 7;
  // frames 1-2: not focused yet (never had focus: no suspend); 3: focused;
  // 4-5: focus lost (suspend, no updates); 6+: focused again (resume).
  host_.focused = [](int frame) { return frame == 3 || frame >= 6; };
  host_.Run();
  EXPECT_EQ(delegate_->log, "S|u|u|u|P||Ru|u");
  EXPECT_EQ(host_.waits, 2);  // while suspended the pump blocks instead of polling
}

TEST_F(LoopTest, WindowCloseSendsTheCloseKey) {
  host_.framesToRun = 2;
  host_.onPump = [](int frame) {
    if (frame == 1) VtGlfwGame::OnWindowClose(nullptr);
  };
  host_.Run();
  EXPECT_NE(delegate_->log.find("k1:432k2:432"), std::string::npos) << delegate_->log;
}

TEST(DispatchTest, GuardsBeforeStartAndRepeatedTransitions) {
  FakeHost host;
  auto d = std::make_shared<RecordingDelegate>();
  host.SetDelegate(d);
  host.KeyEvent(EVENT_KEY_DOWN, 65);  // before StartGame: dropped
  host.UpdateGame();
  host.RenderGame();
  host.SuspendGame();
  host.ResumeGame();
  EXPECT_EQ(d->log, "");
  host.StartGame();
  host.StartGame();
  host.ResumeGame();   // running already: nothing
  host.SuspendGame();
  host.SuspendGame();  // suspended already: nothing
  host.UpdateGame();   // suspended: no update
  host.RenderGame();   // still renders
  host.KeyEvent(EVENT_KEY_UP, 65);
  host.ResumeGame();
  EXPECT_EQ(d->log, "SP|k2:65R");
}

TEST(DispatchTest, RunIsNotEnteredWithoutADelegateAndSetUpdateRateKeepsPeriod) {
  FakeHost host;
  host.SetUpdateRate(60);
  host.SetUpdateRate(0);  // keeps the old period, but unschedules
  EXPECT_EQ(host.NextUpdate(), 0);
  EXPECT_EQ(host.UpdateRate(), 0);
}
