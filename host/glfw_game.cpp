// The GLFW host: window, clock, main loop, event pump, paths and the process entry.
#include "host/glfw_game.h"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>

#include "host/vt_platform.h"
#include "host/vt_runtime.h"


// The one instance the static GLFW callbacks reach, set by the constructor.
VtGlfwGame* VtGlfwGame::_glfwGame = nullptr;

static const VtIconImage* g_icons = nullptr;
static int g_iconCount = 0;

// Keeps the caller's pointer, not a copy, so the images must stay valid until SetDeviceWindow
// hands them to GLFW, which copies the pixels. A null array sets the count to 0.
void vtSetWindowIcons(const VtIconImage* images, int count) {
  g_icons = images;
  g_iconCount = images ? count : 0;
}

// desktopMode holds the width, height, red, green and blue bits, and refresh rate of the primary
// monitor's current mode. Window sizing, placement and GetDesktopMode read the first two.
VtGlfwGame::VtGlfwGame() {
  _glfwGame = this;
  // Without an initialised GLFW (a host built for tests) there is no monitor: all 0.
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
    if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) {
      desktopMode[0] = mode->width;
      desktopMode[1] = mode->height;
      desktopMode[2] = mode->redBits;
      desktopMode[3] = mode->greenBits;
      desktopMode[4] = mode->blueBits;
      desktopMode[5] = mode->refreshRate;
    }
  }
}

VtGlfwGame::~VtGlfwGame() {
  // Clears the instance only when it is still this one, so a newer instance stays reachable.
  if (_glfwGame == this) _glfwGame = nullptr;
}

// ---- clock -----------------------------------------------------------------------------

double VtGlfwGame::GetTime() { return glfwGetTime(); }

// Truncates to whole milliseconds: 0.0167 s sleeps 16 ms.
void VtGlfwGame::Sleep(double seconds) { vtSleepMs(int(seconds * 1000.0)); }

int VtGlfwGame::Millisecs() { return int(GetTime() * 1000.0); }

void VtGlfwGame::SetUpdateRate(int rate) {
  VtGame::SetUpdateRate(rate);
  // A rate of 0 keeps the old period. Either way, nextUpdate 0 makes Run restart its schedule from
  // the current time.
  if (rate != 0) updatePeriod = 1.0 / rate;
  nextUpdate = 0;
}

// ---- main loop -------------------------------------------------------------------------

void VtGlfwGame::PollEvents() { glfwPollEvents(); }
void VtGlfwGame::WaitEvents() { glfwWaitEvents(); }
bool VtGlfwGame::WindowShouldClose() { return window && glfwWindowShouldClose(window); }
void VtGlfwGame::SwapBuffers() {
  if (window) glfwSwapBuffers(window);
}
bool VtGlfwGame::KeepShownFrame() {
  // A picture shown over a second ago is drawn again anyway, should the window system have
  // lost it without telling.
  if (!running || !shownWhole || !window || GetTime() - shownAt >= 1.0) return false;
  keepFrame = true;
  return true;
}

bool VtGlfwGame::WindowFocused() {
  return window && glfwGetWindowAttrib(window, GLFW_FOCUSED) != 0;
}

float VtGlfwGame::ContentScale() {
  float xs = 1, ys = 1;
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) glfwGetMonitorContentScale(monitor, &xs, &ys);
  // The smaller axis scale of the primary monitor, or 1 when there is none.
  return std::min(xs, ys);
}

// The first window is as large as a player expects on a high-density monitor: scaled by the
// monitor's content scale (the virtual screen scales the picture with it), never smaller
// than 640 x 480 and never larger than the desktop.
void VtGlfwGame::FirstWindowSize(float scale, int* width, int* height) const {
  float s = scale;
  if (desktopMode[0] > 0 && desktopMode[1] > 0)
    s = std::min({s, desktopMode[0] / 640.0f, desktopMode[1] / 480.0f});
  s = std::max(s, 1.0f);
  *width = int(std::lround(640 * s));
  *height = int(std::lround(480 * s));
}

void VtGlfwGame::Run() {
  int width = 640, height = 480;
  FirstWindowSize(ContentScale(), &width, &height);
  SetDeviceWindow(width, height, WINDOW_RESIZABLE | WINDOW_DECORATED);
  StartGame();
  running = true;
  // Each pass draws, swaps unless the shown picture is kept, sleeps until the next scheduled
  // update, pumps events, and then runs updates.
  for (;;) {
    if (WindowShouldClose()) return;
    RenderGame();
    if (keepFrame) {
      keepFrame = false;  // the window still shows this picture: nothing to swap
    } else {
      SwapBuffers();
      shownWhole = true;
      shownAt = GetTime();
    }
    if (nextUpdate != 0) {
      double delay = nextUpdate - GetTime();
      if (delay > 0) Sleep(delay);
    }
    UpdateEvents();
    // While suspended no update runs, and UpdateEvents has blocked in WaitEvents, so the loop
    // turns only when events arrive.
    if (suspended) continue;
    if (updateRate == 0) {
      // With no rate there is one update per pass, paced by the render and swap.
      UpdateGame();
      continue;
    }
    if (nextUpdate == 0) nextUpdate = GetTime();
    bool caughtUp = false;
    // Catches up at most four updates per pass. At 60 Hz, a pass 40 ms after nextUpdate runs the
    // updates due at 0, 16.7 and 33.3 ms, and stops when the next one, at 50 ms, lies in the
    // future.
    for (int i = 0; i < 4; ++i) {
      UpdateGame();
      // Without the break, nextUpdate would become one period past 0, far behind the clock, and
      // the pass would run extra updates.
      if (nextUpdate == 0) {
        caughtUp = true;  // the update changed the schedule itself
        break;
      }
      nextUpdate += updatePeriod;
      if (nextUpdate > GetTime()) {
        caughtUp = true;
        break;
      }
    }
    // Still behind after four updates: drop the backlog, restart from now next pass.
    if (!caughtUp) nextUpdate = 0;
  }
}

void VtGlfwGame::UpdateEvents() {
  if (suspended) {
    WaitEvents();
  } else {
    PollEvents();
  }
  // Focus loss suspends the game only after the window has had focus once, so a window that opens
  // without focus keeps running. Both transitions reset nextUpdate, so time spent suspended is not
  // caught up.
  if (WindowFocused()) {
    hadFocus = true;
    if (suspended) {
      ResumeGame();
      nextUpdate = 0;
    }
  } else if (hadFocus && !suspended) {
    SuspendGame();
    nextUpdate = 0;
  }
}

// ---- window ----------------------------------------------------------------------------

void VtGlfwGame::SetDeviceWindow(int width, int height, int flags) {
  // A new window has to gain focus before losing it can suspend the game.
  hadFocus = false;
  if (window) {
    // Release every held key first, so none stays down across the new window.
    for (int k = 0; k <= GLFW_KEY_LAST; ++k) {
      int code = TransKey(k);
      if (code && glfwGetKey(window, k) == GLFW_PRESS) KeyEvent(EVENT_KEY_UP, code);
    }
    glfwDestroyWindow(window);
    window = nullptr;
  }

  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_RED_BITS, 8);
  glfwWindowHint(GLFW_GREEN_BITS, 8);
  glfwWindowHint(GLFW_BLUE_BITS, 8);
  glfwWindowHint(GLFW_ALPHA_BITS, 0);
  glfwWindowHint(GLFW_DEPTH_BITS, (flags & WINDOW_DEPTH_BUFFER) ? 32 : 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  glfwWindowHint(GLFW_RESIZABLE, (flags & WINDOW_RESIZABLE) ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_DECORATED, (flags & WINDOW_DECORATED) ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_FLOATING, (flags & WINDOW_FLOATING) ? GLFW_TRUE : GLFW_FALSE);
  // A windowed window is created hidden and shown only after it has been positioned.
  glfwWindowHint(GLFW_VISIBLE, (flags & WINDOW_FULLSCREEN) ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_DOUBLEBUFFER, (flags & WINDOW_SINGLE_BUFFERED) ? GLFW_FALSE : GLFW_TRUE);
  glfwWindowHint(GLFW_SAMPLES, 0);
  glfwWindowHint(GLFW_REFRESH_RATE, 60);

  if (flags & WINDOW_FULLSCREEN) {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    // The second monitor when asked for, clamped to the last one present; with no monitor the
    // index is -1.
    int index = (flags & WINDOW_SECOND_MONITOR) ? 1 : 0;
    if (index >= count) index = count - 1;
    // With no monitor at all the request falls back to a plain window.
    GLFWmonitor* monitor = index >= 0 ? monitors[index] : nullptr;
    window = glfwCreateWindow(width, height, kVtGameTitle, monitor, nullptr);
    // A fullscreen request without a monitor was created hidden, and is shown here as a plain
    // window.
    if (window && !monitor) glfwShowWindow(window);
  } else {
    window = glfwCreateWindow(width, height, kVtGameTitle, nullptr, nullptr);
    if (window) {
      glfwSetWindowPos(window, (desktopMode[0] - width) / 2, (desktopMode[1] - height) / 2);
      glfwShowWindow(window);
    }
  }
  if (!window) vtFatal(VtFatal::kNoWindow);
  if (g_iconCount > 0) {
    // GLFWimage takes non-const pixels, hence the cast; GLFW copies the data before
    // glfwSetWindowIcon returns.
    std::vector<GLFWimage> images;
    for (int i = 0; i < g_iconCount; ++i)
      images.push_back({g_icons[i].width, g_icons[i].height,
                        const_cast<unsigned char*>(g_icons[i].pixels)});
    glfwSetWindowIcon(window, int(images.size()), images.data());
  }

  ++vtGraphicsSeq;
  deviceWidth = width;
  deviceHeight = height;

  glfwMakeContextCurrent(window);
  // A negative swapInterval leaves the context's default; SetSwapInterval applies later changes to
  // the current window.
  if (swapInterval >= 0) glfwSwapInterval(swapInterval);

  // Callbacks are set on each new window, and each one reaches the game through _glfwGame.
  glfwSetKeyCallback(window, OnKey);
  glfwSetCharCallback(window, OnChar);
  glfwSetMouseButtonCallback(window, OnMouseButton);
  glfwSetCursorPosCallback(window, OnCursorPos);
  glfwSetWindowCloseCallback(window, OnWindowClose);
  glfwSetWindowSizeCallback(window, OnWindowSize);
  glfwSetWindowRefreshCallback(window, OnWindowRefresh);
  // Makes KeepShownFrame refuse until the new window has been swapped once.
  shownWhole = false;
}

void VtGlfwGame::OnWindowRefresh(GLFWwindow*) {
  // Exposed, resized or otherwise damaged: the next pass draws the picture again.
  _glfwGame->shownWhole = false;
}

void VtGlfwGame::OnWindowSize(GLFWwindow*, int width, int height) {
  // The new size becomes the device size for the next render, and the picture counts as damaged.
  _glfwGame->deviceWidth = width;
  _glfwGame->deviceHeight = height;
  _glfwGame->shownWhole = false;
}

void VtGlfwGame::OnWindowClose(GLFWwindow* w) {
  // Cancel GLFW's own close: the application decides through the close key.
  if (w) glfwSetWindowShouldClose(w, GLFW_FALSE);
  // A full press of KEY_CLOSE, down then up, so the application sees the close key hit.
  _glfwGame->KeyEvent(EVENT_KEY_DOWN, KEY_CLOSE);
  _glfwGame->KeyEvent(EVENT_KEY_UP, KEY_CLOSE);
}

void VtGlfwGame::SetSwapInterval(int interval) {
  swapInterval = interval;
  if (interval >= 0 && window) glfwSwapInterval(interval);
}

std::vector<std::shared_ptr<VtDisplayMode>> VtGlfwGame::GetDisplayModes() {
  std::vector<std::shared_ptr<VtDisplayMode>> out;
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  if (!monitor) return out;
  int count = 0;
  const GLFWvidmode* modes = glfwGetVideoModes(monitor, &count);
  for (int i = 0; modes && i < count; ++i) {
    // Keeps only modes at 60 Hz, or with an unknown rate (0), matching the 60 Hz refresh hint
    // given for fullscreen windows.
    if (modes[i].refreshRate == 0 || modes[i].refreshRate == 60)
      out.push_back(std::make_shared<VtDisplayMode>(modes[i].width, modes[i].height));
  }
  return out;
}

std::shared_ptr<VtDisplayMode> VtGlfwGame::GetDesktopMode() {
  // The size the constructor read, which is 0 x 0 when there was no monitor.
  return std::make_shared<VtDisplayMode>(desktopMode[0], desktopMode[1]);
}

void VtGlfwGame::SetMouseVisible(bool visible) {
  if (window)
    glfwSetInputMode(window, GLFW_CURSOR, visible ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_HIDDEN);
}

// ---- keys and pointer ------------------------------------------------------------------

int VtGlfwGame::TransKey(int key) {
  // Maps GLFW keys to the framework's key codes; 0 means unmapped, and OnKey drops the key. Digits
  // and letters keep GLFW's values, which are their ASCII codes. F3 gives 112 + 2 = 114 and keypad
  // 5 gives 96 + 5 = 101. Left and right shift share one code, as do left and right control.
  if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) return key;
  if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12) return 112 + (key - GLFW_KEY_F1);
  if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9) return 96 + (key - GLFW_KEY_KP_0);
  switch (key) {
    case GLFW_KEY_SPACE: return 32;
    case GLFW_KEY_APOSTROPHE: return 222;
    case GLFW_KEY_COMMA: return 188;
    case GLFW_KEY_MINUS: return 189;
    case GLFW_KEY_PERIOD: return 190;
    case GLFW_KEY_SLASH: return 191;
    case GLFW_KEY_SEMICOLON: return 186;
    case GLFW_KEY_EQUAL: return 187;
    case GLFW_KEY_LEFT_BRACKET: return 219;
    case GLFW_KEY_BACKSLASH: return 220;
    case GLFW_KEY_RIGHT_BRACKET: return 221;
    case GLFW_KEY_GRAVE_ACCENT: return 192;
    case GLFW_KEY_ESCAPE: return 27;
    case GLFW_KEY_ENTER: return 13;
    case GLFW_KEY_TAB: return 9;
    case GLFW_KEY_BACKSPACE: return 8;
    case GLFW_KEY_INSERT: return 45;
    case GLFW_KEY_DELETE: return 46;
    case GLFW_KEY_RIGHT: return 39;
    case GLFW_KEY_LEFT: return 37;
    case GLFW_KEY_DOWN: return 40;
    case GLFW_KEY_UP: return 38;
    case GLFW_KEY_PAGE_UP: return 33;
    case GLFW_KEY_PAGE_DOWN: return 34;
    case GLFW_KEY_HOME: return 36;
    case GLFW_KEY_END: return 35;
    case GLFW_KEY_KP_DECIMAL: return 110;
    case GLFW_KEY_KP_DIVIDE: return 111;
    case GLFW_KEY_KP_MULTIPLY: return 106;
    case GLFW_KEY_KP_SUBTRACT: return 109;
    case GLFW_KEY_KP_ADD: return 107;
    case GLFW_KEY_LEFT_SHIFT:
    case GLFW_KEY_RIGHT_SHIFT: return 16;
    case GLFW_KEY_LEFT_CONTROL:
    case GLFW_KEY_RIGHT_CONTROL: return 17;
    default: return 0;
  }
}

int VtGlfwGame::KeyToChar(int code) {
  switch (code) {
    // Editing keys also produce a character event. Backspace, tab, enter and escape give their own
    // codes, the navigation keys give code + 65536 (left, 37, gives 65573) and delete gives 127.
    // All other keys give 0, and their characters come from OnChar.
    case 8: case 9: case 13: case 27: return code;
    case 33: case 34: case 35: case 36: case 37: case 38: case 39: case 40: case 45:
      return code + 65536;
    case 46: return 127;
    default: return 0;
  }
}

void VtGlfwGame::OnKey(GLFWwindow*, int key, int, int action, int) {
  int code = TransKey(key);
  if (!code) return;
  // GLFW_REPEAT counts as a press, so a held key repeats its down and character events.
  if (action == GLFW_RELEASE) {
    _glfwGame->KeyEvent(EVENT_KEY_UP, code);
  } else {
    _glfwGame->KeyEvent(EVENT_KEY_DOWN, code);
    if (int chr = KeyToChar(code)) _glfwGame->KeyEvent(EVENT_KEY_CHAR, chr);
  }
}

void VtGlfwGame::OnChar(GLFWwindow*, unsigned int codepoint) {
  _glfwGame->KeyEvent(EVENT_KEY_CHAR, int(codepoint));
}

void VtGlfwGame::OnMouseButton(GLFWwindow* w, int button, int action, int) {
  // Only buttons 0 to 2 are passed on, and the position is read at the time of the click.
  if (button > 2) return;
  double x = 0, y = 0;
  glfwGetCursorPos(w, &x, &y);
  _glfwGame->MouseEvent(action == GLFW_PRESS ? EVENT_MOUSE_DOWN : EVENT_MOUSE_UP, button,
                        float(x), float(y));
}

void VtGlfwGame::OnCursorPos(GLFWwindow*, double x, double y) {
  // Button -1 marks a move.
  _glfwGame->MouseEvent(EVENT_MOUSE_MOVE, -1, float(x), float(y));
}

void VtGlfwGame::OpenUrl(const String& url) { vtOpenUrl(url.ToBytes()); }

// ---- process entry ---------------------------------------------------------------------

static void OnGlfwError(int error, const char* description) {
  // GLFW errors go to stdout and are flushed at once, so they appear even if the process dies
  // next.
  std::printf("GLFW Error: err=%i, msg=%s\n", error, description);
  std::fflush(stdout);
}

int VtVantixGame::Main(int argc, const char** argv) {
  glfwSetErrorCallback(OnGlfwError);
  // When GLFW cannot start, tells a display named in DISPLAY or WAYLAND_DISPLAY that cannot be
  // reached apart from no display at all.
  if (!glfwInit()) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    bool named = (x11 && *x11) || (wayland && *wayland);
    vtFatal(named ? VtFatal::kDisplayUnreachable : VtFatal::kNoDisplay);
  }
  static VtVantixGame* game = new VtVantixGame();  // lives until the process ends
  // An exception from vt_std_main shuts GLFW down before Die handles it.
  try {
    vt_std_main(argc, argv);
  } catch (const ThrowableObject& ex) {
    glfwTerminate();
    game->Die(ex);
  }
  // The main loop runs only when Delegate() returns a value, and GLFW is shut down either way.
  if (game->Delegate()) game->Run();
  glfwTerminate();
  return 0;
}
