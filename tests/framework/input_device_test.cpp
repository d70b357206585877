// The input device: key states and hits per update, the bounded queues, the mouse and
// touch point 0 coupling, joystick polling at the start of an update; the input module's
// queries; and the delegate's forwarding and bracketing of updates.
#include "framework/input_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/app_internal.h"
#include "framework/input.h"
#include "host/glfw_game.h"
#include "host/joystick_source.h"

namespace {

// A host whose first `units` joysticks answer a poll, each holding the listed buttons.
class JoyHost : public VtGame {
 public:
  int units = 0;
  std::vector<std::vector<int>> held;  // per unit
  std::vector<int> polled;

  bool PollJoystick(int port, float* joyx, float* joyy, float*, bool* buttons) override {
    polled.push_back(port);
    if (port >= units) return false;
    joyx[0] = 0.5f + port;
    joyy[1] = -0.25f;
    for (int b = 0; b < 32; ++b) buttons[b] = false;
    if (port < int(held.size()))
      for (int b : held[port]) buttons[b] = true;
    return true;
  }
};

class InputDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inputInit();
    SetInputDevice(dev_);
  }
  void Key(int event, int code) { dev_->KeyEvent(event, code); }

  JoyHost host_;  // the host BeginUpdate polls
  std::shared_ptr<InputDevice> dev_ = std::make_shared<InputDevice>();
};

}  // namespace

TEST_F(InputDeviceTest, LeftButtonAndTouchPointZeroGoDownAndUpTogether) {
  dev_->MouseEvent(EVENT_MOUSE_DOWN, 0, 10, 20);
  EXPECT_TRUE(KeyDown(1));
  EXPECT_TRUE(MouseDown(0));
  EXPECT_TRUE(KeyDown(384));
  EXPECT_TRUE(TouchDown(0));
  EXPECT_EQ(KeyHit(1), 1);
  EXPECT_EQ(KeyHit(384), 1);
  EXPECT_FLOAT_EQ(TouchX(0), 10);
  EXPECT_FLOAT_EQ(TouchY(0), 20);
  dev_->MouseEvent(EVENT_MOUSE_UP, 0, 99, 99);
  EXPECT_FALSE(KeyDown(1));
  EXPECT_FALSE(KeyDown(384));
  // A release reports where the cursor is but does not move the pointer.
  EXPECT_FLOAT_EQ(MouseX(), 10);
  EXPECT_FLOAT_EQ(MouseY(), 20);

  // The other way round: touch point 0 is the left button, and moves the mouse.
  dev_->EndUpdate();
  dev_->TouchEvent(EVENT_TOUCH_DOWN, 0, 5, 6);
  EXPECT_TRUE(MouseDown(0));
  EXPECT_EQ(KeyHit(1), 1);
  EXPECT_FLOAT_EQ(MouseX(), 5);
  dev_->TouchEvent(EVENT_TOUCH_UP, 0, 0, 0);
  EXPECT_FALSE(MouseDown(0));

  // Right and middle buttons are codes 2 and 3, with no coupling; moves reach touch 0.
  dev_->MouseEvent(EVENT_MOUSE_DOWN, 2, 1, 1);
  EXPECT_TRUE(KeyDown(3));
  EXPECT_FALSE(KeyDown(385));
  dev_->MouseEvent(EVENT_MOUSE_MOVE, -1, 7, 8);
  EXPECT_FLOAT_EQ(TouchX(0), 7);
  EXPECT_FLOAT_EQ(TouchY(0), 8);
  // Another touch point moves only itself.
  dev_->TouchEvent(EVENT_TOUCH_MOVE, 3, 40, 41);
  EXPECT_FLOAT_EQ(TouchX(3), 40);
  EXPECT_FLOAT_EQ(MouseX(), 7);
}

TEST_F(InputDeviceTest, HitsCountPressesSinceTheLastUpdate) {
  // Pressed and released between two updates: not down, but hit once.
  Key(EVENT_KEY_DOWN, 65);
  Key(EVENT_KEY_UP, 65);
  EXPECT_FALSE(KeyDown(65));
  EXPECT_EQ(KeyHit(65), 1);
  // Auto-repeat sends more key-downs of a key already down: no more hits.
  Key(EVENT_KEY_DOWN, 37);
  Key(EVENT_KEY_DOWN, 37);
  Key(EVENT_KEY_DOWN, 37);
  EXPECT_EQ(KeyHit(37), 1);
  // Two real presses in one update count twice.
  Key(EVENT_KEY_DOWN, 65);
  EXPECT_EQ(KeyHit(65), 2);

  dev_->EndUpdate();
  EXPECT_EQ(KeyHit(65), 0);
  EXPECT_EQ(KeyHit(37), 0);
  EXPECT_TRUE(KeyDown(37));  // down state persists across updates
  EXPECT_TRUE(KeyDown(65));
}

TEST_F(InputDeviceTest, HitsBeyondTheQueueAreNotCounted) {
  for (int i = 0; i < 34; ++i) Key(EVENT_KEY_DOWN, 100 + i);
  for (int i = 0; i < 33; ++i) EXPECT_EQ(KeyHit(100 + i), 1) << i;
  EXPECT_EQ(KeyHit(133), 0);   // the 34th hit
  EXPECT_TRUE(KeyDown(133));   // but the key is down
  dev_->EndUpdate();
  for (int i = 0; i < 34; ++i) EXPECT_EQ(KeyHit(100 + i), 0) << i;

  // The queue counts hits, not keys: one key tapped 40 times counts 33.
  for (int i = 0; i < 40; ++i) {
    Key(EVENT_KEY_DOWN, 200);
    Key(EVENT_KEY_UP, 200);
  }
  EXPECT_EQ(KeyHit(200), 33);
  dev_->EndUpdate();
  EXPECT_EQ(KeyHit(200), 0);
}

TEST_F(InputDeviceTest, CharactersBeyondThirtyTwoAreDroppedAndUnreadOnesDiscarded) {
  for (int c = 0; c < 33; ++c) Key(EVENT_KEY_CHAR, 'a' + c);
  std::vector<int> got;
  while (int c = GetChar()) got.push_back(c);
  ASSERT_EQ(got.size(), 32u);
  EXPECT_EQ(got.front(), 'a');
  EXPECT_EQ(got.back(), 'a' + 31);
  dev_->EndUpdate();

  Key(EVENT_KEY_CHAR, 65573);  // left arrow's character
  Key(EVENT_KEY_CHAR, 'x');
  EXPECT_EQ(GetChar(), 65573);
  dev_->EndUpdate();  // 'x' was never read
  EXPECT_EQ(GetChar(), 0);
  Key(EVENT_KEY_CHAR, 'y');
  EXPECT_EQ(GetChar(), 'y');
}

TEST_F(InputDeviceTest, OutOfRangeCodesReadNothingAndChangeNothing) {
  for (int code : {0, -1, 512, 100000, -100000, INT_MAX, INT_MIN}) {
    Key(EVENT_KEY_DOWN, code);
    Key(EVENT_KEY_UP, code);
    EXPECT_FALSE(KeyDown(code)) << code;
    EXPECT_EQ(KeyHit(code), 0) << code;
  }
  for (int button : {-1, 511, INT_MAX}) dev_->MouseEvent(EVENT_MOUSE_DOWN, button, 3, 4);
  for (int point : {-1, 32, INT_MAX}) dev_->TouchEvent(EVENT_TOUCH_DOWN, point, 5, 6);
  EXPECT_EQ(dev_->keyHitCount, 0);
  EXPECT_EQ(std::count(std::begin(dev_->keyDown), std::end(dev_->keyDown), true), 0);
  EXPECT_FLOAT_EQ(MouseX(), 3);  // a button without a code still moves the pointer
  EXPECT_FLOAT_EQ(TouchX(32), 0);
  EXPECT_FLOAT_EQ(TouchY(-1), 0);
  EXPECT_FLOAT_EQ(JoyX(2, 0), 0);
  EXPECT_FLOAT_EQ(JoyY(0, 4), 0);
  EXPECT_FALSE(MouseDown(-2));
  EXPECT_FALSE(MouseDown(511));
  EXPECT_FALSE(TouchDown(128));
  EXPECT_FALSE(JoyDown(-1, 0));
  EXPECT_FALSE(JoyDown(0, -1));
  EXPECT_FALSE(JoyDown(0, 1 << 30));

  // With no device at all the module reads as idle.
  SetInputDevice(nullptr);
  EXPECT_FALSE(KeyDown(1));
  EXPECT_EQ(GetChar(), 0);
}

TEST_F(InputDeviceTest, BeginUpdatePollsEveryUnitAndButtonsActAsKeys) {
  dev_->BeginUpdate();  // no joystick: every unit is still asked
  EXPECT_EQ(host_.polled, (std::vector<int>{0, 1, 2, 3}));

  host_.units = 2;
  host_.held = {{0, 31}, {5}};
  host_.polled.clear();
  dev_->BeginUpdate();
  EXPECT_EQ(host_.polled, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(JoyDown(0, 0));
  EXPECT_TRUE(KeyDown(256 + 31));
  EXPECT_TRUE(JoyDown(5, 1));
  EXPECT_EQ(KeyHit(256 + 32 + 5), 1);
  EXPECT_FLOAT_EQ(JoyX(0, 1), 1.5f);
  EXPECT_FLOAT_EQ(JoyY(1, 0), -0.25f);
  dev_->EndUpdate();

  // Still held at the next update: down, no new hit. Released: up.
  host_.held = {{0}, {}};
  dev_->BeginUpdate();
  EXPECT_TRUE(JoyDown(0, 0));
  EXPECT_EQ(KeyHit(256), 0);
  EXPECT_FALSE(JoyDown(31, 0));
  EXPECT_FALSE(JoyDown(5, 1));

  // Unit 1 gone while held: released and centred at once; unit 0 goes on.
  host_.held = {{0}, {5}};
  dev_->BeginUpdate();
  ASSERT_TRUE(JoyDown(5, 1));
  host_.units = 1;
  dev_->BeginUpdate();
  EXPECT_TRUE(JoyDown(0, 0));
  EXPECT_FALSE(JoyDown(5, 1));
  EXPECT_FLOAT_EQ(JoyX(0, 1), 0.0f);
  EXPECT_FLOAT_EQ(JoyY(1, 1), 0.0f);
}

// The real host's poll, over a scripted source, feeding the device.
TEST(InputDeviceJoystickTest, GamepadButtonsReachTheirKeyCodes) {
  struct OnePad : VtJoystickSource {
    VtGamepadState pad{};
    float axes[8] = {};
    unsigned char buttons[11] = {};
    bool Present(int jid) override { return jid == 2; }
    const float* Axes(int, int* n) override { *n = 8; return axes; }
    const unsigned char* Buttons(int, int* n) override { *n = 11; return buttons; }
    bool Gamepad(int, VtGamepadState* s) override { *s = pad; return true; }
  } source;
  source.pad.buttons[7] = 1;   // start
  source.pad.buttons[14] = 1;  // d-pad left
  vtSetJoystickSource(&source);
  VtGlfwGame host;
  InputDevice dev;
  dev.BeginUpdate();
  vtSetJoystickSource(nullptr);
  EXPECT_TRUE(dev.KeyDown(256 + 7));
  EXPECT_TRUE(dev.KeyDown(256 + 8));
  EXPECT_EQ(dev.keyHitCount, 2);
}

namespace {

class ProbeApp : public App {
 public:
  std::string log;
  int OnUpdate() override {
    log += "hit65=" + std::to_string(KeyHit(65)) + " joy=" + std::to_string(JoyDown(3, 0)) +
           " char=" + std::to_string(GetChar()) + ";";
    return 0;
  }
  // The close and back keys reach the device before the hooks run (whose defaults exit).
  int OnClose() override {
    log += "close down=" + std::to_string(KeyDown(KEY_CLOSE)) + ";";
    return 0;
  }
  int OnBack() override {
    log += "back down=" + std::to_string(KeyDown(KEY_BACK)) + ";";
    return 0;
  }
};

}  // namespace

TEST(InputDelegateTest, DelegateForwardsEventsAndBracketsUpdates) {
  JoyHost host;
  host.units = 1;
  host.held = {{3}};
  appInit();
  inputInit();
  ProbeApp app;
  GameDelegate& delegate = *appmod::_delegate;
  delegate.inputDevice = std::make_shared<InputDevice>();
  SetInputDevice(delegate.inputDevice);

  delegate.KeyEvent(EVENT_KEY_DOWN, 65);
  delegate.KeyEvent(EVENT_KEY_CHAR, 'a');
  delegate.UpdateGame();  // joystick polled before OnUpdate; hits cleared after
  delegate.UpdateGame();
  EXPECT_EQ(app.log, "hit65=1 joy=1 char=97;hit65=0 joy=1 char=0;");

  delegate.MouseEvent(EVENT_MOUSE_DOWN, 1, 3, 4);
  delegate.TouchEvent(EVENT_TOUCH_DOWN, 5, 6, 7);
  delegate.MotionEvent(EVENT_MOTION_ACCEL, 0, 0.5f, -1, 9.8f);
  InputDevice& dev = *delegate.inputDevice;
  EXPECT_TRUE(dev.KeyDown(2));
  EXPECT_FLOAT_EQ(dev.MouseY(), 4);
  EXPECT_TRUE(dev.KeyDown(389));
  EXPECT_FLOAT_EQ(dev.TouchY(5), 7);
  EXPECT_FLOAT_EQ(dev.accelZ, 9.8f);

  // Only a key-down of the close or back key calls its hook, after the device has it.
  app.log.clear();
  for (int key : {KEY_CLOSE, KEY_BACK}) {
    delegate.KeyEvent(EVENT_KEY_UP, key);
    delegate.KeyEvent(EVENT_KEY_DOWN, key);
    delegate.KeyEvent(EVENT_KEY_UP, key);
  }
  EXPECT_EQ(app.log, "close down=1;back down=1;");
  EXPECT_EQ(dev.KeyHit(KEY_CLOSE), 1);
}
