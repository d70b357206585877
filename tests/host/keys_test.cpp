// Key translation and the host's input callbacks: GLFW keys to key codes, the characters
// of the editing keys, and what each callback sends through the guarded dispatch.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/glfw_game.h"
#include "support/gl_window.h"

namespace {

struct Event {
  int event, data;
  float x, y;
  bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << "{" << e.event << ", " << e.data << ", " << e.x << ", " << e.y << "}";
}

class RecordingDelegate : public VtGameDelegate {
 public:
  std::vector<Event> events;
  void KeyEvent(int event, int data) override { events.push_back({event, data, 0, 0}); }
  void MouseEvent(int event, int data, float x, float y) override {
    events.push_back({event, data, x, y});
  }
};

// A started host whose delegate records every event; no window, GLFW not initialised.
class CallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.SetDelegate(delegate_);
    host_.StartGame();
  }
  std::vector<Event>& Events() { return delegate_->events; }

  VtGlfwGame host_;
  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
};

}  // namespace

TEST(TransKeyTest, MapsTheTableAndNothingElse) {
  struct Case {
    int glfwKey, code;
  };
  const Case cases[] = {
      // digits and letters map to themselves
      {GLFW_KEY_0, 48}, {GLFW_KEY_9, 57}, {GLFW_KEY_A, 65}, {GLFW_KEY_Z, 90},
      // punctuation
      {GLFW_KEY_SPACE, 32}, {GLFW_KEY_APOSTROPHE, 222}, {GLFW_KEY_COMMA, 188},
      {GLFW_KEY_MINUS, 189}, {GLFW_KEY_PERIOD, 190}, {GLFW_KEY_SLASH, 191},
      {GLFW_KEY_SEMICOLON, 186}, {GLFW_KEY_EQUAL, 187}, {GLFW_KEY_LEFT_BRACKET, 219},
      {GLFW_KEY_BACKSLASH, 220}, {GLFW_KEY_RIGHT_BRACKET, 221}, {GLFW_KEY_GRAVE_ACCENT, 192},
      // editing and navigation
      {GLFW_KEY_ESCAPE, 27}, {GLFW_KEY_ENTER, 13}, {GLFW_KEY_TAB, 9}, {GLFW_KEY_BACKSPACE, 8},
      {GLFW_KEY_INSERT, 45}, {GLFW_KEY_DELETE, 46}, {GLFW_KEY_RIGHT, 39}, {GLFW_KEY_LEFT, 37},
      {GLFW_KEY_DOWN, 40}, {GLFW_KEY_UP, 38}, {GLFW_KEY_PAGE_UP, 33}, {GLFW_KEY_PAGE_DOWN, 34},
      {GLFW_KEY_HOME, 36}, {GLFW_KEY_END, 35},
      // function keys and keypad
      {GLFW_KEY_F1, 112}, {GLFW_KEY_F12, 123}, {GLFW_KEY_KP_0, 96}, {GLFW_KEY_KP_9, 105},
      {GLFW_KEY_KP_DECIMAL, 110}, {GLFW_KEY_KP_DIVIDE, 111}, {GLFW_KEY_KP_MULTIPLY, 106},
      {GLFW_KEY_KP_SUBTRACT, 109}, {GLFW_KEY_KP_ADD, 107},
      // both shifts and both controls share a code
      {GLFW_KEY_LEFT_SHIFT, 16}, {GLFW_KEY_RIGHT_SHIFT, 16},
      {GLFW_KEY_LEFT_CONTROL, 17}, {GLFW_KEY_RIGHT_CONTROL, 17},
      // keys that send nothing
      {GLFW_KEY_LEFT_ALT, 0}, {GLFW_KEY_RIGHT_ALT, 0}, {GLFW_KEY_LEFT_SUPER, 0},
      {GLFW_KEY_RIGHT_SUPER, 0}, {GLFW_KEY_MENU, 0}, {GLFW_KEY_KP_ENTER, 0},
      {GLFW_KEY_KP_EQUAL, 0}, {GLFW_KEY_CAPS_LOCK, 0}, {GLFW_KEY_SCROLL_LOCK, 0},
      {GLFW_KEY_NUM_LOCK, 0}, {GLFW_KEY_PRINT_SCREEN, 0}, {GLFW_KEY_PAUSE, 0},
      {GLFW_KEY_F13, 0}, {GLFW_KEY_F25, 0}, {GLFW_KEY_WORLD_1, 0}, {GLFW_KEY_WORLD_2, 0},
      // gaps and out of range
      {GLFW_KEY_UNKNOWN, 0}, {0, 0}, {31, 0}, {33, 0}, {58, 0}, {64, 0}, {91 + 3, 0},
      {97, 0}, {255, 0}, {346 + 3, 0}, {1000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VtGlfwGame::TransKey(c.glfwKey), c.code) << c.glfwKey;
}

TEST(TransKeyTest, KeyToCharGivesTheFourteenEditingCharacters) {
  const std::pair<int, int> cases[] = {
      {8, 8},         {9, 9},         {13, 13},       {27, 27},       {46, 127},
      {33, 65569},    {34, 65570},    {35, 65571},    {36, 65572},    {37, 65573},
      {38, 65574},    {39, 65575},    {40, 65576},    {45, 65581},
      // everything else types nothing here (printable characters come through OnChar)
      {0, 0}, {1, 0}, {16, 0}, {32, 0}, {41, 0}, {44, 0}, {47, 0}, {65, 0}, {112, 0}, {432, 0},
  };
  for (auto [code, chr] : cases) EXPECT_EQ(VtGlfwGame::KeyToChar(code), chr) << code;
}

TEST_F(CallbackTest, KeysSendDownUpAndEditingCharacters) {
  // A letter: key-down per press and repeat, one key-up; its character comes from OnChar.
  VtGlfwGame::OnKey(nullptr, GLFW_KEY_A, 38, GLFW_PRESS, GLFW_MOD_SHIFT);
  VtGlfwGame::OnKey(nullptr, GLFW_KEY_A, 38, GLFW_REPEAT, 0);
  VtGlfwGame::OnChar(nullptr, 'A');
  VtGlfwGame::OnKey(nullptr, GLFW_KEY_A, 38, GLFW_RELEASE, 0);
  // The left arrow types a character of its own on press and repeat, not on release.
  VtGlfwGame::OnKey(nullptr, GLFW_KEY_LEFT, 113, GLFW_PRESS, 0);
  VtGlfwGame::OnKey(nullptr, GLFW_KEY_LEFT, 113, GLFW_REPEAT, 0);
  VtGlfwGame::OnKey(nullptr, GLFW_KEY_LEFT, 113, GLFW_RELEASE, 0);
  // Alt sends nothing; a code point outside the 16-bit range is passed on as it is.
  VtGlfwGame::OnKey(nullptr, GLFW_KEY_LEFT_ALT, 64, GLFW_PRESS, 0);
  VtGlfwGame::OnKey(nullptr, GLFW_KEY_LEFT_ALT, 64, GLFW_RELEASE, 0);
  VtGlfwGame::OnChar(nullptr, 0x1F600);

  const std::vector<Event> expected = {
      {EVENT_KEY_DOWN, 65, 0, 0}, {EVENT_KEY_DOWN, 65, 0, 0}, {EVENT_KEY_CHAR, 'A', 0, 0},
      {EVENT_KEY_UP, 65, 0, 0},   {EVENT_KEY_DOWN, 37, 0, 0}, {EVENT_KEY_CHAR, 65573, 0, 0},
      {EVENT_KEY_DOWN, 37, 0, 0}, {EVENT_KEY_CHAR, 65573, 0, 0}, {EVENT_KEY_UP, 37, 0, 0},
      {EVENT_KEY_CHAR, 0x1F600, 0, 0},
  };
  EXPECT_EQ(Events(), expected);
}

TEST_F(CallbackTest, CursorMovesArriveAsMouseMoveInWindowPixels) {
  VtGlfwGame::OnCursorPos(nullptr, 12.75, 300.5);
  const std::vector<Event> expected = {{EVENT_MOUSE_MOVE, -1, 12.75f, 300.5f}};
  EXPECT_EQ(Events(), expected);
}

// Mouse buttons read the cursor from the window, so these need a real one. Buttons above
// the middle one are ignored.
TEST(MouseButtonTest, ButtonsCarryTheCursorPositionAndTheCursorCanHide) {
  GlWindow gl(200, 150);
  ASSERT_TRUE(gl.Ok()) << "no display";
  auto delegate = std::make_shared<RecordingDelegate>();
  gl.Host().SetDelegate(delegate);
  gl.Host().StartGame();
  GLFWwindow* w = gl.Host().Window();
  // The pointer is left where it is (other tests share the X server); read it.
  double x = 0, y = 0;
  glfwGetCursorPos(w, &x, &y);

  VtGlfwGame::OnMouseButton(w, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
  VtGlfwGame::OnMouseButton(w, GLFW_MOUSE_BUTTON_MIDDLE, GLFW_PRESS, 0);
  VtGlfwGame::OnMouseButton(w, GLFW_MOUSE_BUTTON_4, GLFW_PRESS, 0);
  VtGlfwGame::OnMouseButton(w, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
  const float fx = float(x), fy = float(y);
  const std::vector<Event> expected = {
      {EVENT_MOUSE_DOWN, 0, fx, fy}, {EVENT_MOUSE_DOWN, 2, fx, fy}, {EVENT_MOUSE_UP, 0, fx, fy}};
  EXPECT_EQ(delegate->events, expected);

  gl.Host().SetMouseVisible(false);
  EXPECT_EQ(glfwGetInputMode(w, GLFW_CURSOR), GLFW_CURSOR_HIDDEN);
  gl.Host().SetMouseVisible(true);
  EXPECT_EQ(glfwGetInputMode(w, GLFW_CURSOR), GLFW_CURSOR_NORMAL);
}
