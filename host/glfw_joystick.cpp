// Joystick enumeration and polling: up to four joysticks, read once per update through the
// current joystick source, turned into two sticks, two trigger values and 32 program buttons
// by one of two fixed layouts. Main thread only.
#include "host/glfw_game.h"

#include <GLFW/glfw3.h>

#include <cstddef>
#include <cstring>

#include "host/joystick_source.h"

static_assert(sizeof(VtGamepadState) == sizeof(GLFWgamepadstate) &&
                  offsetof(VtGamepadState, axes) == offsetof(GLFWgamepadstate, axes),
              "VtGamepadState mirrors GLFWgamepadstate");

// ---- sources ---------------------------------------------------------------------------

namespace {

class GlfwJoystickSource : public VtJoystickSource {
 public:
  bool Present(int jid) override { return glfwJoystickPresent(jid) == GLFW_TRUE; }
  const float* Axes(int jid, int* count) override { return glfwGetJoystickAxes(jid, count); }
  const unsigned char* Buttons(int jid, int* count) override {
    return glfwGetJoystickButtons(jid, count);
  }
  bool Gamepad(int jid, VtGamepadState* state) override {
    if (!glfwJoystickIsGamepad(jid)) return false;
    GLFWgamepadstate s;
    if (!glfwGetGamepadState(jid, &s)) return false;
    std::memcpy(state, &s, sizeof s);
    return true;
  }
};

GlfwJoystickSource g_glfwSource;
VtJoystickSource* g_source = &g_glfwSource;  // the source polls read; GLFW unless a test set one

}  // namespace

VtJoystickSource* vtJoystickSource() { return g_source; }
void vtSetJoystickSource(VtJoystickSource* source) {
  g_source = source ? source : &g_glfwSource;
}

// ---- layouts ---------------------------------------------------------------------------

namespace {

constexpr int kMaxJoysticks = 4;
constexpr int kJoystickIds = 16;      // GLFW joystick ids 0 to 15
constexpr int kProgramButtons = 32;   // buttons per unit the input device keeps
constexpr int kMappedButtons = 14;    // program buttons a layout fills

// One of the six values: a raw axis, its negation, or a raw button as 0 or 1.
enum class From { Axis, MinusAxis, Button };
struct Source {
  From from;
  int index;
};

// Values in order: joyx[0], joyy[0], joyz[0], joyx[1], joyy[1], joyz[1]; then the raw
// button behind each program button 0 to 13.
struct Layout {
  Source values[6];
  int buttons[kMappedButtons];
};

constexpr Layout kLayoutG = {
    {{From::Axis, 0}, {From::Axis, 1}, {From::Button, 6},
     {From::Axis, 2}, {From::MinusAxis, 3}, {From::Button, 7}},
    {1, 2, 0, 3, 4, 5, 8, 9, 15, 12, 13, 14, 10, 11}};

constexpr Layout kLayoutX = {
    {{From::Axis, 0}, {From::MinusAxis, 1}, {From::Axis, 2},
     {From::Axis, 4}, {From::MinusAxis, 3}, {From::MinusAxis, 2}},
    {0, 1, 2, 3, 4, 5, 6, 7, 13, 10, 11, 12, 8, 9}};

// Layout X is chosen by this raw shape.
constexpr int kLayoutXAxes = 5;
constexpr int kLayoutXButtons = 14;

// Entries past what the joystick reports read as a centred axis or a released button.
float RawAxis(const float* axes, int count, int i) { return i < count ? axes[i] : 0.0f; }
bool RawButton(const unsigned char* buttons, int count, int i) {
  return i < count && buttons[i] != GLFW_RELEASE;
}

// A mapped gamepad, rewritten as the raw axes and buttons of a layout X joystick, so that
// layout X's table turns it into the program's values like any joystick of that shape:
// axes 0/1 the left stick, 2 the two triggers on one axis (left positive, right negative,
// each trigger 0 to 1), 3/4 the right stick's y and x; buttons A, B, X, Y, the shoulders,
// back, start, the stick clicks, then the d-pad up, right, down, left. Guide has no place.
void GamepadAsLayoutX(const VtGamepadState& pad, float axes[kLayoutXAxes],
                      unsigned char buttons[kLayoutXButtons]) {
  float left = (pad.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER] + 1.0f) * 0.5f;
  float right = (pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] + 1.0f) * 0.5f;
  axes[0] = pad.axes[GLFW_GAMEPAD_AXIS_LEFT_X];
  axes[1] = pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y];
  axes[2] = left - right;
  axes[3] = pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_Y];
  axes[4] = pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_X];
  static constexpr int kOrder[kLayoutXButtons] = {
      GLFW_GAMEPAD_BUTTON_A,           GLFW_GAMEPAD_BUTTON_B,
      GLFW_GAMEPAD_BUTTON_X,           GLFW_GAMEPAD_BUTTON_Y,
      GLFW_GAMEPAD_BUTTON_LEFT_BUMPER, GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER,
      GLFW_GAMEPAD_BUTTON_BACK,        GLFW_GAMEPAD_BUTTON_START,
      GLFW_GAMEPAD_BUTTON_LEFT_THUMB,  GLFW_GAMEPAD_BUTTON_RIGHT_THUMB,
      GLFW_GAMEPAD_BUTTON_DPAD_UP,     GLFW_GAMEPAD_BUTTON_DPAD_RIGHT,
      GLFW_GAMEPAD_BUTTON_DPAD_DOWN,   GLFW_GAMEPAD_BUTTON_DPAD_LEFT};
  for (int i = 0; i < kLayoutXButtons; ++i) buttons[i] = pad.buttons[kOrder[i]];
}

}  // namespace

// ---- enumeration and polling -----------------------------------------------------------

int VtGlfwGame::CountJoysticks(bool update) {
  if (!update && joysticksCounted) return joystickCount;
  joysticksCounted = true;
  joystickCount = 0;
  for (int& jid : joysticks) jid = -1;
  VtJoystickSource* source = vtJoystickSource();
  for (int jid = 0; jid < kJoystickIds && joystickCount < kMaxJoysticks; ++jid) {
    if (source->Present(jid)) joysticks[joystickCount++] = jid;
  }
  return joystickCount;
}

// A joystick that went away frees its port at once; one that appeared (or came back) takes
// the first free port. Ports are never re-packed, so a player keeps their unit while another
// stick comes and goes.
void VtGlfwGame::RefreshJoysticks() {
  VtJoystickSource* source = vtJoystickSource();
  bool present[kJoystickIds];
  for (int jid = 0; jid < kJoystickIds; ++jid) present[jid] = source->Present(jid);
  for (int& jid : joysticks) {
    if (jid >= 0 && !present[jid]) jid = -1;
    if (jid >= 0) present[jid] = false;  // listed already
  }
  for (int jid = 0; jid < kJoystickIds; ++jid) {
    if (!present[jid]) continue;
    for (int& port : joysticks) {
      if (port < 0) {
        port = jid;
        break;
      }
    }
  }
  joystickCount = 0;
  for (int p = 0; p < kMaxJoysticks; ++p)
    if (joysticks[p] >= 0) joystickCount = p + 1;
}

bool VtGlfwGame::PollJoystick(int port, float* joyx, float* joyy, float* joyz, bool* buttons) {
  // The input device polls every port in order once per update, so the first port's poll
  // is where the ports follow the plugging.
  if (!joysticksCounted) CountJoysticks(false);
  else if (port == 0) RefreshJoysticks();
  if (port < 0 || port >= kMaxJoysticks || joysticks[port] < 0) return false;
  int jid = joysticks[port];
  VtJoystickSource* source = vtJoystickSource();

  const float* axes = nullptr;
  const unsigned char* raw = nullptr;
  int axisCount = 0, buttonCount = 0;
  const Layout* layout = &kLayoutG;
  VtGamepadState pad;
  float padAxes[kLayoutXAxes];
  unsigned char padButtons[kLayoutXButtons];
  if (source->Gamepad(jid, &pad)) {
    GamepadAsLayoutX(pad, padAxes, padButtons);
    axes = padAxes;
    raw = padButtons;
    axisCount = kLayoutXAxes;
    buttonCount = kLayoutXButtons;
  } else {
    axes = source->Axes(jid, &axisCount);
    raw = source->Buttons(jid, &buttonCount);
    if (!axes || !raw) return false;
  }
  if (axisCount == kLayoutXAxes && buttonCount == kLayoutXButtons) layout = &kLayoutX;

  float values[6];
  for (int i = 0; i < 6; ++i) {
    const Source& s = layout->values[i];
    switch (s.from) {
      case From::Axis: values[i] = RawAxis(axes, axisCount, s.index); break;
      case From::MinusAxis: values[i] = -RawAxis(axes, axisCount, s.index); break;
      case From::Button: values[i] = RawButton(raw, buttonCount, s.index) ? 1.0f : 0.0f; break;
    }
  }
  joyx[0] = values[0];
  joyy[0] = values[1];
  joyz[0] = values[2];
  joyx[1] = values[3];
  joyy[1] = values[4];
  joyz[1] = values[5];

  for (int b = 0; b < kProgramButtons; ++b) buttons[b] = false;
  for (int b = 0; b < kMappedButtons; ++b)
    buttons[b] = RawButton(raw, buttonCount, layout->buttons[b]);
  return true;
}
