// The control state: keyboard ramps and decay, the joystick dead zone and inversion, mixing,
// the pointer table and pad, the function keys, and the small control helpers. Input goes
// through the real input device of the test host.
#include "kelo/controls.h"

#include <gtest/gtest.h>

#include "framework/input.h"
#include "framework/input_device.h"
#include "kelo/kelo.h"
#include "support/kelo/test_host.h"

namespace {

constexpr int kKeyboardSet = -3;  // PlayKey player reading set 0

class ControlsTest : public ::testing::Test {
 protected:
  // 800 x 600: one window pixel per virtual unit once the first frame has set the scale.
  ControlsTest() : host(800, 600) {}
  void SetUp() override {
    host.Start();
    host.Frame();
  }
  TestHost host;
};

TEST_F(ControlsTest, KeyboardRampsUpThenDecays) {
  const float expected[] = {0.4f, 0.8f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f};
  host.Press(KEY_RIGHT);
  for (int t = 0; t < 8; ++t) {
    if (t == 3) host.Release(KEY_RIGHT);
    host.Tick();
    SCOPED_TRACE(t);
    EXPECT_FLOAT_EQ(PlayKey(21, kKeyboardSet), expected[t]);
    EXPECT_EQ(PlayKey(5, kKeyboardSet), t < 3 ? 1.0f : 0.0f);
  }
  // Up and down ramp channel 22 the same way, up negative.
  host.Press('W');
  host.Ticks(2);
  EXPECT_FLOAT_EQ(PlayKey(22, kKeyboardSet), -0.8f);
  EXPECT_EQ(PlayKey(0, kKeyboardSet), 1.0f);
}

TEST_F(ControlsTest, OpposedKeysHoldTheAxisWithoutDecay) {
  host.Press(KEY_RIGHT);
  host.Ticks(2);
  host.Press(KEY_LEFT);
  host.Ticks(3);
  EXPECT_FLOAT_EQ(PlayKey(21, kKeyboardSet), 0.8f);
  EXPECT_EQ(PlayKey(3, kKeyboardSet), 1.0f);
  EXPECT_EQ(PlayKey(5, kKeyboardSet), 1.0f);
}

TEST_F(ControlsTest, KeyboardButtonsAndBackChannel) {
  struct Case {
    int key, channel;
  } cases[] = {{'Z', 10}, {KEY_SPACE, 10}, {KEY_ENTER, 10}, {'X', 11}, {KEY_CONTROL, 11},
               {KEY_SHIFT, 12}, {'V', 13}, {'U', 14}, {'O', 15}, {KEY_ESCAPE, 20},
               {KEY_BACKSPACE, 20}, {192, 20}, {101, 8}, {100, 3}};
  for (const Case& c : cases) {
    host.Press(c.key);
    host.Tick();
    SCOPED_TRACE(c.key);
    EXPECT_EQ(PlayKey(c.channel, kKeyboardSet), 1.0f);
    host.Release(c.key);
    host.Tick();
    EXPECT_EQ(PlayKey(c.channel, kKeyboardSet), 0.0f);
  }
  host.Press(KEY_ESCAPE);
  host.Tick();
  EXPECT_EQ(PlayKey(99, kKeyboardSet), PlayKey(20, kKeyboardSet));
}

TEST_F(ControlsTest, StickDeadZoneAndInversion) {
  struct Case {
    float x, y;
    int invert;
    float ch21, ch22;
    int left, right, up, down;
  } cases[] = {
      {0.29f, 0.29f, 0, 0, 0, 0, 0, 0, 0},        // inside the dead zone on both axes
      {0.31f, 0.0f, 0, 0.31f, 0, 0, 1, 0, 0},     // just out: the stick value itself
      {-0.31f, 0.29f, 0, -0.31f, 0.29f, 1, 0, 0, 0},  // one axis out lets the other through
      {0.0f, 0.31f, 0, 0, 0.31f, 0, 0, 0, 1},
      {0.0f, 0.31f, 1, 0, -0.31f, 0, 0, 1, 0},    // KELO_Set[11] inverts y
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " invert " << c.invert);
    KELO_Set[11] = c.invert;
    host.Joystick(0, {c.x, c.y});
    host.Tick();
    EXPECT_FLOAT_EQ(PlayKey(21, 0), c.ch21);
    EXPECT_FLOAT_EQ(PlayKey(22, 0), c.ch22);
    EXPECT_EQ(PlayKey(3, 0), float(c.left));
    EXPECT_EQ(PlayKey(5, 0), float(c.right));
    EXPECT_EQ(PlayKey(0, 0), float(c.up));
    EXPECT_EQ(PlayKey(8, 0), float(c.down));
    host.Joystick(0, {});
    host.Ticks(8);  // back to rest
  }
}

TEST_F(ControlsTest, JoystickButtonsSecondStickAndDisable) {
  JoyInput in;
  in.buttons = (1u << 0) | (1u << 10) | (1u << 7);
  in.x2 = 0.5f;
  in.y2 = 0.2f;
  host.Joystick(0, in);
  host.Ticks(2);
  EXPECT_EQ(PlayKey(10, 0), 1.0f);  // button 0
  EXPECT_EQ(PlayKey(20, 0), 1.0f);  // button 7 is back
  EXPECT_EQ(PlayKey(5, 0), 1.0f);   // button 10 is right, ramping like a key
  EXPECT_FLOAT_EQ(PlayKey(21, 0), 0.8f);
  EXPECT_FLOAT_EQ(PlayKey(31, 0), 0.5f);
  EXPECT_FLOAT_EQ(PlayKey(32, 0), 0.2f);
  Joy_Disable[0] = 1;
  host.Tick();
  for (int ch : {5, 10, 20, 21, 31, 32}) EXPECT_EQ(PlayKey(ch, 0), 0.0f) << ch;
}

// Pulled out while held to the right with fire down: nothing steers or fires from the next
// tick on; plugged back in, it works again without anything else done.
TEST_F(ControlsTest, AStickUnpluggedWhileHeldReadsCentredAndReleased) {
  JoyInput in;
  in.x = 1.0f;
  in.buttons = 1u << 0;
  host.Joystick(0, in);
  host.Tick();
  EXPECT_FLOAT_EQ(PlayKey(21, 0), 1.0f);
  EXPECT_EQ(PlayKey(10, 0), 1.0f);

  host.Unplug(0);
  host.Tick();
  EXPECT_FLOAT_EQ(JoyX(0, 0), 0.0f);
  EXPECT_FALSE(JoyDown(0, 0));
  EXPECT_EQ(PlayKey(5, 0), 0.0f);   // no longer steering right
  EXPECT_EQ(PlayKey(10, 0), 0.0f);  // nor firing
  host.Ticks(3);                    // the analogue value eases back as for a let-go stick
  EXPECT_FLOAT_EQ(PlayKey(21, 0), 0.0f);

  host.Joystick(0, in);
  host.Tick();
  EXPECT_FLOAT_EQ(PlayKey(21, 0), 1.0f);
  EXPECT_TRUE(JoyDown(0, 0));
}

TEST_F(ControlsTest, MixingAddsKeyboardIntoFirstJoystick) {
  JoyInput in;
  in.buttons = 1u << 0;
  host.Joystick(0, in);
  host.Press('Z');
  host.Tick();
  EXPECT_EQ(PlayKey(10, -1), 2.0f);
  EXPECT_EQ(PlayKey(10, 0), 2.0f);  // the mixed set is set 1
  EXPECT_EQ(PlayKey(10, -2), 3.0f);  // keyboard + mixed set
  MixControls(0);
  host.Tick();
  EXPECT_EQ(PlayKey(10, -1), 1.0f);  // the keyboard alone
  EXPECT_EQ(PlayKey(10, 0), 1.0f);
  for (int player : {-4, 4, 5, 6}) EXPECT_EQ(PlayKey(10, player), 0.0f) << player;
  EXPECT_EQ(PlayKey(100, -1), 0.0f);
  EXPECT_EQ(PlayKey(-1, -1), 0.0f);
}

TEST_F(ControlsTest, PointerPadFollowsTheDrag) {
  // Held at the very first tick: the pad's centre is still (0, 0).
  host.Pointer(400, 300, true);
  host.Tick();
  EXPECT_EQ(mdAll, 1);
  EXPECT_EQ(mx, 400);
  EXPECT_EQ(my, 300);
  EXPECT_EQ(mPadx, 1.0f);
  EXPECT_EQ(mPadcx, 8);
  EXPECT_EQ(ControlX(-1, 0), 1.0f);  // the pad stands in for the stick
  host.Pointer(400, 300, false);
  host.Tick();
  EXPECT_EQ(mPadcx, -100);
  EXPECT_EQ(mwx, -100);

  // A later press centres the pad where it begins; the centre follows a long drag.
  host.Pointer(400, 300, true);
  host.Tick();
  EXPECT_EQ(mPadcx, 400);
  EXPECT_EQ(mPadx, 0.0f);
  host.Pointer(500, 300, true);
  const int centres[] = {408, 416, 424, 432, 440};
  for (int t = 0; t < 5; ++t) {
    host.Tick();
    SCOPED_TRACE(t);
    EXPECT_EQ(mPadcx, centres[t]);
    EXPECT_EQ(mPadx, 1.0f);
  }
  EXPECT_EQ(msx, 0);  // no movement since the drag's first tick
  host.Tick();
  EXPECT_EQ(mPadcx, 440);
  EXPECT_FLOAT_EQ(mPadx, 60.0f / 64.0f);

  // Without mouse control the pad stays where it was.
  AllowMouseAnalogue(0);
  host.Pointer(100, 300, true);
  host.Tick();
  EXPECT_FLOAT_EQ(mPadx, 60.0f / 64.0f);
  EXPECT_EQ(msx, -400);
}

TEST_F(ControlsTest, PointerHitTests) {
  EXPECT_FALSE(MouseIn(0, 0, 800, 600));  // nothing held
  host.Pointer(100, 100, true);
  host.Tick();
  EXPECT_TRUE(MouseIn(90, 90, 10, 10));  // edges count
  EXPECT_FALSE(MouseIn(100.5f, 90, 10, 10));
  EXPECT_TRUE(MouseIn_Centered(100, 100, 2, 2));
  EXPECT_FALSE(MouseIn_Centered(102, 100, 2, 2));
  EXPECT_TRUE(MouseIn_Radius(103, 104, 5));
  EXPECT_FALSE(MouseIn_Radius(103, 104, 4.99f));
  // A second finger counts on its own.
  host.Touch(3, 700, 500, true);
  host.Tick();
  EXPECT_TRUE(MouseIn(690, 490, 20, 20));
  EXPECT_EQ(mx, 100);  // the first held point leads
}

TEST_F(ControlsTest, ConsoleModeHidesPointerPositions) {
  SetOUYA(1);
  EXPECT_EQ(HasQuit, 1);
  EXPECT_EQ(KELO_AllowMouseControl, 0);
  host.Pointer(100, 100, true);
  host.Tick();
  EXPECT_EQ(mdAll, 1);
  EXPECT_EQ(mx, -100);
  EXPECT_FALSE(MouseIn(0, 0, 800, 600));
}

TEST_F(ControlsTest, FunctionKeys) {
  host.Tap(KEY_F1);
  EXPECT_EQ(KELO_DebugMode, 1);
  EXPECT_EQ(KELO_Set[22], 1);
  host.Tap(KEY_F2);
  EXPECT_EQ(KELO_ScreenshotMode, 1);
  EXPECT_EQ(KELO_Set[23], 1);
  host.SetDesktop(1600, 900);
  host.Tap(KEY_F11);
  host.Tick();
  host.Tap(KEY_F11);
  ASSERT_EQ(host.WindowCalls().size(), 2u);
  EXPECT_EQ(host.WindowCalls()[0].width, 1600);
  EXPECT_EQ(host.WindowCalls()[0].height, 900);
  EXPECT_EQ(host.WindowCalls()[0].flags, 1);
  EXPECT_EQ(host.WindowCalls()[1].width, 640);
  EXPECT_EQ(host.WindowCalls()[1].flags, 6);
  EXPECT_EQ(KELO_Fullscreen, 0);
  EXPECT_EQ(DeviceWidth(), 640);
}

TEST_F(ControlsTest, F4EndsTheProgramAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT({
    host.Tap(KEY_F4);
    std::exit(3);
  }, ::testing::ExitedWithCode(0), "");
}

TEST_F(ControlsTest, EachTickEasesTheBackgroundAndRepairsVolumes) {
  SetCLSCol(160, 0, 32, 1);
  KELO_Set[0] = 12;
  KELO_Set[1] = -4;
  host.Tick();
  EXPECT_FLOAT_EQ(KELO_DrawStyle[11], 10.0f);
  EXPECT_FLOAT_EQ(KELO_DrawStyle[13], 2.0f);
  EXPECT_EQ(KELO_Set[0], 10);
  EXPECT_EQ(KELO_Set[1], 0);
  // Leaving play clears the pause.
  KELO_Paused = 1;
  host.Tick();
  EXPECT_EQ(KELO_Paused, 0);
  EXPECT_EQ(KELO_MenuPos[40], 1);
}

TEST_F(ControlsTest, UpdateRateSample) {
  host.Ticks(30);
  EXPECT_EQ(KELO_Data[1], 0.0f);
  host.Advance(600);  // the first tick a second after the last sample takes the count
  host.Tick();
  EXPECT_EQ(KELO_Data[48], 31.0f);
  EXPECT_EQ(KELO_Data[1], 31.0f);
  EXPECT_EQ(KELO_Data[8], 0.0f);
  EXPECT_EQ(KELO_Data[6], float(host.Now()));
}

TEST(ControlHelpers, WhichWayDoIGo) {
  struct Case {
    float current, target;
    int lo, hi, turn;
  } cases[] = {
      {10, 350, 0, 359, -19}, {350, 10, 0, 359, 20}, {0, 179, 0, 359, 179},
      {0, 180, 0, 359, -179}, {-10, 10, 0, 359, 20}, {720, 0, 0, 359, 0},
      {90, 45.5f, 0, 359, -43}, {1, 9, 0, 9, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WhichWayDoIGo(c.current, c.target, c.lo, c.hi), c.turn)
        << c.current << " -> " << c.target;
  EXPECT_EQ(WhichWayDoIGo(0, 0, 5, 4), 0);  // an empty scale: no turn, and no trap
}

TEST(ControlHelpers, SetSetLocksAndGuess) {
  keloInit();
  KELO_Set[3] = 42;
  EXPECT_EQ(SetSet(3, -3717), 42);
  EXPECT_EQ(SetSet(3, 5), 5);
  EXPECT_EQ(KELO_Set[3], 5);
  EXPECT_EQ(SetSet(250, 5), 0);
  EXPECT_EQ(KELO_Set[250], 0);
  EXPECT_EQ(SetSet(-1, 5), 0);

  LockKeys();
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(kdis[i] == 1 && mdis[i] == 1);

  GuessControlMethod();
  EXPECT_EQ(KeyPadMouse, 1);
  KELO_Control[12] = 1;
  GuessControlMethod();
  EXPECT_EQ(KeyPadMouse, 0);
  mdAll = 1;
  GuessControlMethod();
  EXPECT_EQ(KeyPadMouse, 2);
}

}  // namespace
