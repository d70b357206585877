// Joystick enumeration and polling over a scripted joystick source: which GLFW joysticks
// become ports, the two raw layouts, and mapped gamepads presented in layout X's order.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "host/glfw_game.h"
#include "host/joystick_source.h"

namespace {

struct FakeStick {
  std::vector<float> axes;
  std::vector<unsigned char> buttons;
  bool reportsAxes = true;
  bool reportsButtons = true;
  std::optional<VtGamepadState> pad;  // set: GLFW knows it as a gamepad
};

class FakeSource : public VtJoystickSource {
 public:
  std::map<int, FakeStick> sticks;  // by GLFW joystick id

  bool Present(int jid) override { return sticks.count(jid) > 0; }
  const float* Axes(int jid, int* count) override {
    FakeStick& s = sticks.at(jid);
    *count = int(s.axes.size());
    return s.reportsAxes ? s.axes.data() : nullptr;
  }
  const unsigned char* Buttons(int jid, int* count) override {
    FakeStick& s = sticks.at(jid);
    *count = int(s.buttons.size());
    return s.reportsButtons ? s.buttons.data() : nullptr;
  }
  bool Gamepad(int jid, VtGamepadState* state) override {
    FakeStick& s = sticks.at(jid);
    if (!s.pad) return false;
    *state = *s.pad;
    return true;
  }
};

// A raw joystick of the given shape, axis i at 0.1 × (i + 1), the listed buttons pressed.
FakeStick Raw(int axes, int buttons, std::initializer_list<int> pressed = {}) {
  FakeStick s;
  for (int i = 0; i < axes; ++i) s.axes.push_back(0.1f * float(i + 1));
  s.buttons.assign(buttons, GLFW_RELEASE);
  for (int b : pressed) s.buttons[b] = GLFW_PRESS;
  return s;
}

struct Poll {
  bool ok = false;
  float joyx[2] = {9, 9}, joyy[2] = {9, 9}, joyz[2] = {9, 9};
  bool buttons[32];
  Poll() { std::fill(std::begin(buttons), std::end(buttons), true); }  // stale state
  std::vector<int> Pressed() const {
    std::vector<int> out;
    for (int b = 0; b < 32; ++b)
      if (buttons[b]) out.push_back(b);
    return out;
  }
};

class JoystickTest : public ::testing::Test {
 protected:
  void SetUp() override { vtSetJoystickSource(&source_); }
  void TearDown() override { vtSetJoystickSource(nullptr); }

  Poll PollPort(int port) {
    Poll p;
    p.ok = host_.PollJoystick(port, p.joyx, p.joyy, p.joyz, p.buttons);
    return p;
  }

  FakeSource source_;
  VtGlfwGame host_;  // GLFW is not initialised: everything goes through the fake
};

// Layout tables: the GLFW button behind program buttons 0 to 13.
constexpr int kButtonsG[14] = {1, 2, 0, 3, 4, 5, 8, 9, 15, 12, 13, 14, 10, 11};
constexpr int kButtonsX[14] = {0, 1, 2, 3, 4, 5, 6, 7, 13, 10, 11, 12, 8, 9};

}  // namespace

TEST_F(JoystickTest, PortsAreTheFirstFourPresentIdsCountedOnce) {
  source_.sticks[3] = Raw(4, 16);
  source_.sticks[3].axes[0] = 0.5f;
  EXPECT_EQ(host_.CountJoysticks(false), 1);
  Poll p = PollPort(0);
  ASSERT_TRUE(p.ok);
  EXPECT_FLOAT_EQ(p.joyx[0], 0.5f);  // port 0 is GLFW joystick 3
  EXPECT_FALSE(PollPort(1).ok);
  EXPECT_FALSE(PollPort(-1).ok);

  // A counting update lists the present ids in order.
  source_.sticks[1] = Raw(4, 16);
  EXPECT_EQ(host_.CountJoysticks(true), 2);
  EXPECT_FLOAT_EQ(PollPort(1).joyx[0], 0.5f);  // id order: 1, then 3

  // A fifth joystick is never seen.
  for (int jid : {5, 9, 15}) source_.sticks[jid] = Raw(4, 16);
  source_.sticks[9].axes[0] = -1.0f;
  source_.sticks[15].axes[0] = -1.0f;
  EXPECT_EQ(host_.CountJoysticks(true), 4);
  EXPECT_FLOAT_EQ(PollPort(3).joyx[0], -1.0f);  // id 9
  EXPECT_FALSE(PollPort(4).ok);
}

// Each update polls port 0 first; that poll brings the ports in line with what is plugged
// in. A stick that goes frees its port, the others keep theirs, and a new or returning one
// takes the first free port.
TEST_F(JoystickTest, PortsFollowThePluggingWithoutMovingOtherPlayers) {
  source_.sticks[0] = Raw(4, 16);
  source_.sticks[2] = Raw(4, 16);
  source_.sticks[2].axes[0] = -0.5f;
  ASSERT_TRUE(PollPort(0).ok);
  EXPECT_FLOAT_EQ(PollPort(1).joyx[0], -0.5f);  // id 2

  source_.sticks.erase(0);
  EXPECT_FALSE(PollPort(0).ok);
  EXPECT_FLOAT_EQ(PollPort(1).joyx[0], -0.5f);  // still port 1
  EXPECT_EQ(host_.CountJoysticks(false), 2);

  source_.sticks[7] = Raw(5, 14);  // a new stick, of the other layout
  source_.sticks[7].axes[1] = 0.25f;
  Poll p = PollPort(0);
  ASSERT_TRUE(p.ok);
  EXPECT_FLOAT_EQ(p.joyy[0], -0.25f);  // mapped by its own shape
  source_.sticks[0] = Raw(4, 16);      // the first one back: the next free port
  ASSERT_TRUE(PollPort(0).ok);
  EXPECT_TRUE(PollPort(2).ok);
  EXPECT_EQ(host_.CountJoysticks(false), 3);
}

TEST_F(JoystickTest, AxesFollowTheLayoutChosenByTheShape) {
  struct Case {
    int axes, buttons;
    float expected[6];  // joyx[0], joyy[0], joyz[0], joyx[1], joyy[1], joyz[1]
  };
  // Button 6 is held throughout: layout G reads it as the first trigger.
  const Case cases[] = {
      {4, 16, {0.1f, 0.2f, 1.0f, 0.3f, -0.4f, 0.0f}},     // layout G
      {5, 14, {0.1f, -0.2f, 0.3f, 0.5f, -0.4f, -0.3f}},   // layout X
      {5, 15, {0.1f, 0.2f, 1.0f, 0.3f, -0.4f, 0.0f}},     // near X: still G
      {6, 14, {0.1f, 0.2f, 1.0f, 0.3f, -0.4f, 0.0f}},
      {8, 11, {0.1f, 0.2f, 1.0f, 0.3f, -0.4f, 0.0f}},
      // Fewer axes and buttons than the layout names: centred and released.
      {2, 3, {0.1f, 0.2f, 0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    source_.sticks[0] = Raw(c.axes, c.buttons, c.buttons > 6 ? std::initializer_list<int>{6}
                                                             : std::initializer_list<int>{});
    Poll p = PollPort(0);
    ASSERT_TRUE(p.ok);
    const float got[6] = {p.joyx[0], p.joyy[0], p.joyz[0], p.joyx[1], p.joyy[1], p.joyz[1]};
    for (int i = 0; i < 6; ++i)
      EXPECT_FLOAT_EQ(got[i], c.expected[i]) << c.axes << " axes, " << c.buttons
                                             << " buttons, value " << i + 1;
  }
}

TEST_F(JoystickTest, EachProgramButtonComesFromItsLayoutsButton) {
  struct Case {
    int axes, buttons;
    const int* table;
  };
  for (const Case& c : {Case{4, 16, kButtonsG}, Case{5, 14, kButtonsX}}) {
    for (int b = 0; b < 14; ++b) {
      source_.sticks[0] = Raw(c.axes, c.buttons, {c.table[b]});
      Poll p = PollPort(0);
      ASSERT_TRUE(p.ok);
      EXPECT_EQ(p.Pressed(), std::vector<int>{b}) << c.buttons << " buttons, GLFW " << c.table[b];
    }
  }
  // Layout G's trigger buttons and anything past 15 are no program button.
  source_.sticks[0] = Raw(4, 20, {6, 7, 16, 19});
  EXPECT_EQ(PollPort(0).Pressed(), std::vector<int>{});
}

TEST_F(JoystickTest, AJoystickReportingNothingFailsThePoll) {
  source_.sticks[0] = Raw(4, 16);
  source_.sticks[0].reportsAxes = false;
  EXPECT_FALSE(PollPort(0).ok);
  source_.sticks[0] = Raw(4, 16);
  source_.sticks[0].reportsButtons = false;
  EXPECT_FALSE(PollPort(0).ok);
}

TEST_F(JoystickTest, AMappedGamepadIsPresentedInLayoutXsArrangement) {
  // Raw shape of a common pad on Linux (8 axes, 11 buttons) with raw button 0 held: the
  // mapping wins, so none of this shows.
  FakeStick stick = Raw(8, 11, {0});
  VtGamepadState pad{};
  pad.axes[GLFW_GAMEPAD_AXIS_LEFT_X] = 0.25f;
  pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y] = 0.5f;     // pushed down
  pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_X] = -0.75f;
  pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_Y] = -0.125f;  // pushed up
  pad.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER] = 1.0f;    // fully pressed
  pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] = -1.0f;  // released
  stick.pad = pad;
  source_.sticks[0] = stick;

  Poll p = PollPort(0);
  ASSERT_TRUE(p.ok);
  EXPECT_FLOAT_EQ(p.joyx[0], 0.25f);
  EXPECT_FLOAT_EQ(p.joyy[0], -0.5f);  // y up-positive, as layout X gives it
  EXPECT_FLOAT_EQ(p.joyz[0], 1.0f);   // left trigger
  EXPECT_FLOAT_EQ(p.joyx[1], -0.75f);
  EXPECT_FLOAT_EQ(p.joyy[1], 0.125f);
  EXPECT_FLOAT_EQ(p.joyz[1], -1.0f);  // right trigger: the same axis, negated
  EXPECT_EQ(p.Pressed(), std::vector<int>{});

  // Triggers share one axis: both half pressed cancel; the right one alone reads 1.
  source_.sticks[0].pad->axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER] = 0.0f;
  source_.sticks[0].pad->axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] = 0.0f;
  p = PollPort(0);
  EXPECT_FLOAT_EQ(p.joyz[0], 0.0f);
  EXPECT_FLOAT_EQ(p.joyz[1], 0.0f);
  source_.sticks[0].pad->axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER] = -1.0f;
  source_.sticks[0].pad->axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] = 1.0f;
  EXPECT_FLOAT_EQ(PollPort(0).joyz[1], 1.0f);

  // Buttons: face, shoulders, back/start, d-pad and stick clicks at layout X's places.
  const std::pair<int, int> buttons[] = {
      {GLFW_GAMEPAD_BUTTON_A, 0},           {GLFW_GAMEPAD_BUTTON_B, 1},
      {GLFW_GAMEPAD_BUTTON_X, 2},           {GLFW_GAMEPAD_BUTTON_Y, 3},
      {GLFW_GAMEPAD_BUTTON_LEFT_BUMPER, 4}, {GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER, 5},
      {GLFW_GAMEPAD_BUTTON_BACK, 6},        {GLFW_GAMEPAD_BUTTON_START, 7},
      {GLFW_GAMEPAD_BUTTON_DPAD_LEFT, 8},   {GLFW_GAMEPAD_BUTTON_DPAD_UP, 9},
      {GLFW_GAMEPAD_BUTTON_DPAD_RIGHT, 10}, {GLFW_GAMEPAD_BUTTON_DPAD_DOWN, 11},
      {GLFW_GAMEPAD_BUTTON_LEFT_THUMB, 12}, {GLFW_GAMEPAD_BUTTON_RIGHT_THUMB, 13},
  };
  for (auto [padButton, program] : buttons) {
    VtGamepadState only{};
    only.buttons[padButton] = GLFW_PRESS;
    source_.sticks[0].pad = only;
    EXPECT_EQ(PollPort(0).Pressed(), std::vector<int>{program}) << "gamepad button " << padButton;
  }
  VtGamepadState guide{};
  guide.buttons[GLFW_GAMEPAD_BUTTON_GUIDE] = GLFW_PRESS;
  source_.sticks[0].pad = guide;
  EXPECT_EQ(PollPort(0).Pressed(), std::vector<int>{});
}
