// VtGlfwGame: the desktop host on GLFW (window, clock, input callbacks, main loop), and
// VtVantixGame, which adds the process entry.
//
// The loop's schedule and the focus rules are plain code over a few platform calls
// (clock, sleep, event pump, focus, swap, close flag); they are virtual so that tests can
// drive the loop with a fake clock and scripted events and no window.
#pragma once

#include <memory>
#include <vector>

#include "host/vt_game.h"
#include "host/vt_startup.h"

struct GLFWwindow;


// Window flag bits of SetDeviceWindow.
enum VtWindowFlags {
  WINDOW_FULLSCREEN = 1,
  WINDOW_RESIZABLE = 2,
  WINDOW_DECORATED = 4,
  WINDOW_FLOATING = 8,
  WINDOW_DEPTH_BUFFER = 16,
  WINDOW_SINGLE_BUFFERED = 32,
  WINDOW_SECOND_MONITOR = 64,
};

// One size of the window icon: RGBA pixels, rows top to bottom, not premultiplied.
struct VtIconImage {
  int width, height;
  const unsigned char* pixels;
};
// The icons every window the host creates gets (kept, not copied); none by default.
void vtSetWindowIcons(const VtIconImage* images, int count);

class VtGlfwGame : public VtGame {
 public:
  VtGlfwGame();
  ~VtGlfwGame() override;

  static VtGlfwGame* _glfwGame;

  void SetUpdateRate(int rate) override;
  int Millisecs() override;
  int GetDeviceWidth() override { return deviceWidth; }
  int GetDeviceHeight() override { return deviceHeight; }
  void SetDeviceWindow(int width, int height, int flags) override;
  std::vector<std::shared_ptr<VtDisplayMode>> GetDisplayModes() override;
  std::shared_ptr<VtDisplayMode> GetDesktopMode() override;
  void SetSwapInterval(int interval) override;
  // Only inside Run, while the shown picture is whole (no expose since) and under a second
  // old; a test driving render passes itself always gets them drawn.
  bool KeepShownFrame() override;
  void SetMouseVisible(bool visible) override;
  int CountJoysticks(bool update) override;
  bool PollJoystick(int port, float* joyx, float* joyy, float* joyz, bool* buttons) override;
  void OpenUrl(const String& url) override;

  void Run();
  void UpdateEvents();
  // The primary monitor's content scale (1 on a plain monitor or without one).
  virtual float ContentScale();
  // The default window's size at a content scale, within the desktop.
  void FirstWindowSize(float scale, int* width, int* height) const;
  virtual double GetTime();
  virtual void Sleep(double seconds);

  // Key translation: GLFW key to key code, key code to the character it types (or 0).
  static int TransKey(int glfwKey);
  static int KeyToChar(int code);

  // GLFW callbacks; they reach the host through _glfwGame.
  static void OnKey(GLFWwindow* window, int key, int scancode, int action, int mods);
  static void OnChar(GLFWwindow* window, unsigned int codepoint);
  static void OnMouseButton(GLFWwindow* window, int button, int action, int mods);
  static void OnCursorPos(GLFWwindow* window, double x, double y);
  static void OnWindowSize(GLFWwindow* window, int width, int height);
  static void OnWindowClose(GLFWwindow* window);
  static void OnWindowRefresh(GLFWwindow* window);

  GLFWwindow* Window() const { return window; }
  const int* DesktopModeFields() const { return desktopMode; }
  int SwapInterval() const { return swapInterval; }
  double NextUpdate() const { return nextUpdate; }

 protected:
  // Platform calls the loop makes; the GLFW versions act on `window`.
  virtual void PollEvents();
  virtual void WaitEvents();
  virtual bool WindowShouldClose();
  virtual void SwapBuffers();
  virtual bool WindowFocused();

  int desktopMode[6] = {0, 0, 0, 0, 0, 0};  // width, height, r, g, b bits, refresh
  GLFWwindow* window = nullptr;
  int deviceWidth = 0;
  int deviceHeight = 0;
  int swapInterval = 1;
  bool hadFocus = true;
  double updatePeriod = 0;
  double nextUpdate = 0;
  // The picture on screen, for KeepShownFrame: whether Run is swapping, whether the last
  // swap's picture is still whole, when it was shown, and whether this pass keeps it.
  bool running = false;
  bool shownWhole = false;
  double shownAt = 0;
  bool keepFrame = false;
  // Brings the ports in line with what is plugged in now (below).
  void RefreshJoysticks();

  int joysticks[4] = {-1, -1, -1, -1};  // GLFW joystick id per port; -1 for none
  int joystickCount = 0;                // ports up to the last one in use
  bool joysticksCounted = false;
};

class VtVantixGame : public VtGlfwGame {
 public:
  // Start-up, loop and shut-down of the process; returns 0.
  static int Main(int argc, const char** argv);
};
