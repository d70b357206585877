// TestHost: runs the framework, or the whole game, tick by tick with no window.
//
// Behind it: a host whose clock only moves when the test says (Millisecs), whose window is
// a recorded size, and whose joysticks are scripted; the real input device fed with host
// events; the real audio device (OpenAL's null output unless ALSOFT_DRIVERS says otherwise);
// the recording graphics device for the render pass. The working folder is a fresh
// temporary one (the state file lands there) and data paths reach the build's data folder.
//
//   TestHost host;                       // 1024 x 768
//   host.Start();                        // a TestApp: UpdateWorld, the test's body, Buffer
//   host.app().onUpdate = [] { Rect(0, 0, 10, 10, 0, 0); };
//   host.Press(KEY_RIGHT); host.Ticks(3); host.Release(KEY_RIGHT);
//   RecordingGraphics& g = host.Frame(); // one render pass; g.Calls() are its calls
//
//   host.Start<MyGame>();                // the game itself, OnCreate included
//
// One TestHost per process (the framework is module globals); each test runs in its own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.h"
#include "support/kelo/recording_graphics.h"
#include "support/test_support.h"

class gxtkAudio;
class InputDevice;
class VtGlfwGame;
class TestHostGame;
class TestJoysticks;

// Key codes tests use often.
constexpr int KEY_MOUSE_LEFT = 1;
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_ENTER = 13;
constexpr int KEY_SHIFT = 16;
constexpr int KEY_CONTROL = 17;
constexpr int KEY_ESCAPE = 27;
constexpr int KEY_SPACE = 32;
constexpr int KEY_LEFT = 37;
constexpr int KEY_UP = 38;
constexpr int KEY_RIGHT = 39;
constexpr int KEY_DOWN = 40;
constexpr int KEY_F1 = 112;
constexpr int KEY_F2 = 113;
constexpr int KEY_F4 = 115;
constexpr int KEY_F11 = 122;
// Letters and digits are their upper-case character codes ('Z' is 90).

// One joystick unit's state, as the program sees it after the host's layout.
struct JoyInput {
  float x = 0, y = 0;    // first stick (joyx[0], joyy[0]); y positive downwards
  float x2 = 0, y2 = 0;  // second stick (joyx[1], joyy[1])
  unsigned buttons = 0;  // program buttons 0..13: bit b held = button b (8 left, 9 up,
                         // 10 right, 11 down)
};

// The framework's per-tick skeleton around a test's own code.
class TestApp : public App {
 public:
  std::function<void()> onCreate;  // run by OnCreate
  std::function<void()> onUpdate;  // run between UpdateWorld and Buffer
  std::function<void()> onRender;  // replaces RenderWorld when set

  int OnCreate() override;
  // Sprtup = 0, ResetDraw, UpdateWorld, onUpdate, Buffer: the order of the game's update.
  int OnUpdate() override;
  int OnRender() override;  // RenderWorld
};

class TestHost {
 public:
  static constexpr double kTickMs = 1000.0 / 60.0;

  explicit TestHost(int width = 1024, int height = 768);
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // Sets every module global as the program's start-up does (vtInit, keloInit, gameInit),
  // creates the application object A, installs the devices and calls its OnCreate.
  template <class A = TestApp>
  A& Start() {
    InitModules();
    auto app = std::make_unique<A>();
    A& ref = *app;
    Launch(std::move(app));
    return ref;
  }
  TestApp& app();  // the TestApp started by Start() (fails the test for another class)

  // ---- time and updates ----
  void Tick();          // the clock moves one 60th of a second, then one update runs
  void Ticks(int n);
  void Advance(double ms);  // the clock alone
  int Now() const;          // what Millisecs() returns
  // One render pass; the device's log then holds exactly the calls of this pass.
  RecordingGraphics& Frame();

  // ---- input, through the host's event dispatch into the real input device ----
  void Press(int key);    // key down (a hit in the next update)
  void Release(int key);
  void Tap(int key);      // press, one tick, release
  void Type(const std::string& text);  // one character event per byte
  // The mouse (touch point 0 and key code 1) at window pixel (x, y), its left button down or up.
  void Pointer(float x, float y, bool down);
  // The same in virtual-screen units, for the current window size (800 on the longer side).
  void VirtualPointer(float x, float y, bool down);
  void Touch(int point, float x, float y, bool down);  // window pixels
  // Connects joystick `unit` (0..3; units connect in order) with this state.
  void Joystick(int unit, const JoyInput& in);
  void Unplug(int unit);

  // ---- window ----
  void Resize(int width, int height);  // the host window and the recording device
  void SetDesktop(int width, int height);  // desktop mode (1920 x 1080 unless set)
  struct WindowCall {
    int width, height, flags;
  };
  const std::vector<WindowCall>& WindowCalls() const;  // every SetDeviceWindow
  // Focus lost and regained, as the host reports them (no updates while suspended).
  void Suspend();
  void Resume();

  // ---- the host's other services ----
  // The local date GetDate gives: year, month, day, hour, minute, second, milliseconds
  // (the real clock's date unless set).
  void SetDate(const std::vector<int>& date);
  const std::vector<std::string>& OpenedUrls() const;  // every OpenUrl, in order

  // ---- files ----
  const std::string& Dir() const { return dir_.path(); }  // the working folder
  std::string StatePath() const;                          // Dir() + "/.vantixstate"
  void WriteState(const std::string& text);               // as a saved state from before
  std::string ReadState() const;                          // "" when none was written
  static std::string DataDir();  // the build's data folder, or the one set below
  // Data paths reach this folder instead (for tests that change data files).
  static void UseDataDir(const std::string& dir);

  // ---- devices ----
  VtGlfwGame& Host();
  RecordingGraphics& Graphics() { return *graphics_; }
  gxtkAudio& Audio();
  InputDevice& Input();

 private:
  void InitModules();
  void Launch(std::unique_ptr<App> app);

  TempDir dir_;
  std::string oldCwd_;
  std::unique_ptr<TestHostGame> host_;
  std::unique_ptr<TestJoysticks> joysticks_;
  std::shared_ptr<RecordingGraphics> graphics_;
  std::unique_ptr<App> app_;
  double clock_ = 0;
};
