// The headless test host: a GLFW host with its window, clock, joysticks and display modes
// replaced by scripted ones; everything above it is the real framework.
#include "support/kelo/test_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "framework/app_internal.h"
#include "framework/audio.h"
#include "framework/graphics.h"
#include "framework/input.h"
#include "framework/input_device.h"
#include "game/game_init.h"
#include "game/my_game.h"
#include "host/glfw_game.h"
#include "host/joystick_source.h"
#include "kelo/kelo.h"
#include "net/async_event.h"
#include "net/async_event_internal.h"

#ifndef VT_DATA_DIR
#error "VT_DATA_DIR: the build's data folder"
#endif

// ---- joysticks: each unit a raw joystick of the shape the host reads as layout X ---------

class TestJoysticks : public VtJoystickSource {
 public:
  // Five axes and fourteen buttons per unit, the raw shape that Set fills.
  static constexpr int kAxes = 5;
  static constexpr int kButtons = 14;
  // Raw button behind each program button 0..13 in layout X.
  static constexpr int kRawOf[kButtons] = {0, 1, 2, 3, 4, 5, 6, 7, 13, 10, 11, 12, 8, 9};

  // Only ids 0..3 can be present; any other id reads as absent.
  bool Present(int jid) override { return jid >= 0 && jid < 4 && present[jid]; }
  const float* Axes(int jid, int* count) override {
    // An absent unit gives null and leaves count unset, so an unplugged unit keeps its last values
    // but reports none.
    if (!Present(jid)) return nullptr;
    *count = kAxes;
    return axes[jid];
  }
  const unsigned char* Buttons(int jid, int* count) override {
    if (!Present(jid)) return nullptr;
    *count = kButtons;
    return buttons[jid];
  }
  // No unit ever answers as a mapped gamepad, so only the raw axes and buttons are offered.
  bool Gamepad(int, VtGamepadState*) override { return false; }

  void Set(int unit, const JoyInput& in) {
    present[unit] = true;
    // Layout X: joyx[0] = axis 0, joyy[0] = -axis 1, joyx[1] = axis 4, joyy[1] = -axis 3.
    axes[unit][0] = in.x;
    // Program y is positive downwards and the raw axis the other way: y = 0.5 becomes -0.5.
    axes[unit][1] = -in.y;
    axes[unit][2] = 0;
    axes[unit][3] = -in.y2;
    axes[unit][4] = in.x2;
    // Bit b goes to raw button kRawOf[b]: bit 9 (up) sets raw button 10, and bit 8 (left) sets raw
    // button 13.
    for (int b = 0; b < kButtons; ++b) buttons[unit][kRawOf[b]] = (in.buttons >> b) & 1u;
  }

  bool present[4] = {};
  float axes[4][kAxes] = {};
  unsigned char buttons[4][kButtons] = {};
};

// ---- the host ----------------------------------------------------------------------------

class TestHostGame : public VtGlfwGame {
 public:
  TestHostGame(double* clock, RecordingGraphics* graphics, int w, int h)
      : clock_(clock), graphics_(graphics) {
    deviceWidth = w;
    deviceHeight = h;
    // The desktop starts at 1920 x 1080 until SetDesktop changes it.
    SetDesktop(1920, 1080);
  }

  void SetDesktop(int w, int h) {
    desktopMode[0] = w;
    desktopMode[1] = h;
    desktopMode[2] = desktopMode[3] = desktopMode[4] = 8;
    desktopMode[5] = 60;
  }
  void SetSize(int w, int h) {
    deviceWidth = w;
    deviceHeight = h;
    graphics_->SetSize(w, h);
  }
  void MarkStarted() { started = true; }

  // The clock is TestHost's, in milliseconds; only Tick and Advance move it.
  double GetTime() override { return *clock_ / 1000.0; }
  // Sleeping does nothing, so time never passes on its own.
  void Sleep(double) override {}
  // Floors the fractional clock: after two ticks it is 33.33..., so Millisecs gives 33.
  int Millisecs() override { return int(std::floor(*clock_)); }
  void SetDeviceWindow(int width, int height, int flags) override {
    windowCalls.push_back({width, height, flags});
    // Every request is recorded, then both the host and the recording device take the new size.
    SetSize(width, height);
  }
  std::vector<std::shared_ptr<VtDisplayMode>> GetDisplayModes() override {
    // Three modes, the last following the current desktop mode.
    return {std::make_shared<VtDisplayMode>(640, 480), std::make_shared<VtDisplayMode>(1024, 768),
            std::make_shared<VtDisplayMode>(desktopMode[0], desktopMode[1])};
  }
  void SetSwapInterval(int interval) override { swapInterval = interval; }
  void SetMouseVisible(bool) override {}
  void OpenUrl(const String& url) override { urls.push_back(url.ToUtf8()); }
  void GetDate(std::vector<int>& out) override {
    if (date.empty()) return VtGame::GetDate(out);
    // Copies only as many fields as both vectors hold; fields of out beyond the set date are left
    // as they were.
    for (size_t i = 0; i < out.size() && i < date.size(); ++i) out[i] = date[i];
  }
  String PathToFilePath(const String& path) override {
    if (path.StartsWith("vantix://data/"))
      return String::FromUtf8(TestHost::DataDir()) + "/" + path.Slice(14);
    // Relative to the working folder, which the constructor made the temporary one.
    if (path.StartsWith("vantix://internal/")) return String("./internal/") + path.Slice(18);
    // Any other path under this scheme maps to an empty path.
    if (path.StartsWith("vantix:")) return String();
    return path;
  }

  std::vector<TestHost::WindowCall> windowCalls;
  std::vector<std::string> urls;
  std::vector<int> date;

 private:
  double* clock_;
  RecordingGraphics* graphics_;
};

// ---- the application of framework tests ---------------------------------------------------

int TestApp::OnCreate() {
  if (onCreate) onCreate();
  return 0;
}

int TestApp::OnUpdate() {
  Sprtup = 0;
  ResetDraw();
  UpdateWorld();
  if (onUpdate) onUpdate();
  Buffer();
  return 0;
}

int TestApp::OnRender() {
  // With onRender set, RenderWorld is not called at all, so the test draws everything itself.
  if (onRender) {
    onRender();
  } else {
    RenderWorld();
  }
  return 0;
}

// ---- TestHost ----------------------------------------------------------------------------

TestHost::TestHost(int width, int height) {
  // Overwrite flag 0 keeps a driver the caller already chose.
  setenv("ALSOFT_DRIVERS", "null", 0);  // silent unless the caller chose an output
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) oldCwd_ = cwd;
  // The state file and the internal folder then land in the temporary folder; a failed chdir marks
  // the test failed but does not stop it.
  if (chdir(dir_.path().c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir_.path();
  graphics_ = std::make_shared<RecordingGraphics>(width, height);
  // The host keeps raw pointers to clock_ and to the device, both owned here and released only
  // after host_.
  host_ = std::make_unique<TestHostGame>(&clock_, graphics_.get(), width, height);
  joysticks_ = std::make_unique<TestJoysticks>();
  // Installed process-wide, so the host's polls read the scripted units.
  vtSetJoystickSource(joysticks_.get());
}

TestHost::~TestHost() {
  // A request still in flight is held only by the pump's list, which goes with the
  // process's static objects, before the leak check: let each one end first (a refused
  // connection does at once; one nobody answers, at its time-out).
  for (int i = 0; i < 1000 && !asyncevent::_sources.empty(); ++i) {
    UpdateAsyncEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The framework's globals outlive this object: let go of every device and sample now,
  // while the audio device can still close its OpenAL device in order.
  keloSoundInit();
  SetAudioDevice(nullptr);
  SetInputDevice(nullptr);
  SetGraphicsDevice(nullptr);
  // The delegate holds its own shared pointers to the devices, so they are released here as well
  // as in the modules.
  if (appmod::_delegate) {
    appmod::_delegate->audioDevice.reset();
    appmod::_delegate->inputDevice.reset();
    appmod::_delegate->graphicsDevice.reset();
  }
  host_->SetDelegate(nullptr);
  appmod::_delegate.reset();
  appmod::_app = nullptr;
  app_.reset();
  // Cleared before joysticks_ is destroyed with the other members, so no poll reaches a freed
  // source.
  vtSetJoystickSource(nullptr);
  host_.reset();
  // Going back before the members are destroyed means the temporary folder is no longer the
  // working folder when dir_ goes.
  if (!oldCwd_.empty() && chdir(oldCwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back";
}

void TestHost::InitModules() {
  gameInitModules();  // the layers below, as the program's start-up sets them
  keloInit();
  gameInit();
}

void TestHost::Launch(std::unique_ptr<App> app) {
  app_ = std::move(app);
  // The delegate's StartGame, with the recording device in place of the OpenGL one.
  GameDelegate& d = *appmod::_delegate;
  d.graphicsDevice = graphics_;
  SetGraphicsDevice(graphics_);
  // The font is set only after the graphics device is installed.
  SetFont(nullptr, 32);
  d.audioDevice = std::make_shared<gxtkAudio>();
  SetAudioDevice(d.audioDevice);
  d.inputDevice = std::make_shared<InputDevice>();
  SetInputDevice(d.inputDevice);
  ValidateDeviceWindow(false);
  EnumDisplayModes();
  // Marked started only once devices and display modes are in place, so OnCreate runs with all of
  // them available.
  host_->MarkStarted();
  app_->OnCreate();
}

TestApp& TestHost::app() {
  // Start<MyGame> installs another class, which fails the cast.
  auto* a = dynamic_cast<TestApp*>(app_.get());
  if (!a) {
    ADD_FAILURE() << "the host runs no TestApp";
    // Aborts because there is no TestApp to return a reference to.
    std::abort();
  }
  return *a;
}

void TestHost::Tick() {
  // The clock moves first, so the update already sees the new time.
  clock_ += kTickMs;
  host_->UpdateGame();
}

void TestHost::Ticks(int n) {
  for (int i = 0; i < n; ++i) Tick();
}

void TestHost::Advance(double ms) { clock_ += ms; }
int TestHost::Now() const { return int(std::floor(clock_)); }

RecordingGraphics& TestHost::Frame() {
  // Cleared first, so the log holds this pass only.
  graphics_->Clear();
  host_->RenderGame();
  return *graphics_;
}

void TestHost::Press(int key) { host_->KeyEvent(EVENT_KEY_DOWN, key); }
void TestHost::Release(int key) { host_->KeyEvent(EVENT_KEY_UP, key); }

void TestHost::Tap(int key) {
  Press(key);
  Tick();
  // Released after the tick, so the key is down for exactly one update.
  Release(key);
}

void TestHost::Type(const std::string& text) {
  for (unsigned char c : text) host_->KeyEvent(EVENT_KEY_CHAR, c);
}

void TestHost::Pointer(float x, float y, bool down) {
  // Always moves first; down or up is sent only when the wanted state differs from what the input
  // device holds, so repeated calls with down = true send one press.
  host_->MouseEvent(EVENT_MOUSE_MOVE, -1, x, y);
  bool held = Input().KeyDown(KEY_MOUSE_LEFT);
  if (down && !held) host_->MouseEvent(EVENT_MOUSE_DOWN, 0, x, y);
  if (!down && held) host_->MouseEvent(EVENT_MOUSE_UP, 0, x, y);
}

void TestHost::VirtualPointer(float x, float y, bool down) {
  int w = host_->GetDeviceWidth(), h = host_->GetDeviceHeight();
  // The longer side is 800 virtual units: at 1024 x 768 the scale is 1.28, so (400, 300) becomes
  // (512, 384).
  float scale = std::max(float(w) / 800.0f, float(h) / 800.0f);
  Pointer(x * scale, y * scale, down);
}

void TestHost::Touch(int point, float x, float y, bool down) {
  host_->TouchEvent(EVENT_TOUCH_MOVE, point, x, y);
  // Each touch point has its own key, counted from kTouchFirstKey.
  bool held = Input().KeyDown(InputDevice::kTouchFirstKey + point);
  if (down && !held) host_->TouchEvent(EVENT_TOUCH_DOWN, point, x, y);
  if (!down && held) host_->TouchEvent(EVENT_TOUCH_UP, point, x, y);
}

void TestHost::Joystick(int unit, const JoyInput& in) {
  // Units outside 0..3 are ignored.
  if (unit < 0 || unit >= 4) return;
  joysticks_->Set(unit, in);  // the host's next poll finds it, as it would a real one
}

void TestHost::Unplug(int unit) {
  if (unit < 0 || unit >= 4) return;
  // Only presence is cleared; the next Joystick call for this unit connects it again.
  joysticks_->present[unit] = false;
}

void TestHost::Resize(int width, int height) { host_->SetSize(width, height); }
void TestHost::SetDesktop(int width, int height) {
  host_->SetDesktop(width, height);
  // Modes are listed again only after Launch has listed them once; before that, Launch picks up
  // the new desktop itself.
  if (app_) EnumDisplayModes();
}
const std::vector<TestHost::WindowCall>& TestHost::WindowCalls() const {
  return host_->windowCalls;
}
void TestHost::Suspend() { host_->SuspendGame(); }
void TestHost::Resume() { host_->ResumeGame(); }
void TestHost::SetDate(const std::vector<int>& date) { host_->date = date; }
const std::vector<std::string>& TestHost::OpenedUrls() const { return host_->urls; }

std::string TestHost::StatePath() const { return dir_.File(".vantixstate"); }
void TestHost::WriteState(const std::string& text) { WriteFile(StatePath(), text); }
std::string TestHost::ReadState() const {
  std::ifstream in(StatePath(), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
namespace {
// Process-wide, so a UseDataDir call stays in force for later hosts in the same process.
std::string g_dataDir = VT_DATA_DIR;
}  // namespace
std::string TestHost::DataDir() { return g_dataDir; }
void TestHost::UseDataDir(const std::string& dir) { g_dataDir = dir; }

VtGlfwGame& TestHost::Host() { return *host_; }
// Both read the delegate's devices, so they are usable only after Start.
gxtkAudio& TestHost::Audio() { return *appmod::_delegate->audioDevice; }
InputDevice& TestHost::Input() { return *appmod::_delegate->inputDevice; }
