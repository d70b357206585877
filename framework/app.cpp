#include "framework/app.h"

#include <set>

#include "framework/app_internal.h"
#include "framework/audio.h"
#include "devices/gxtk_graphics.h"
#include "framework/graphics.h"
#include "framework/input.h"
#include "host/vt_runtime.h"

namespace appmod {
App* _app = nullptr;
std::shared_ptr<GameDelegate> _delegate;
VtGame* _game = nullptr;
int _updateRate = 0;
int _devWidth = 0, _devHeight = 0;
std::vector<std::shared_ptr<DisplayMode>> _displayModes;
std::shared_ptr<DisplayMode> _desktopMode;
}  // namespace appmod

using namespace appmod;

void appInit() {
  _app = nullptr;
  _delegate.reset();
  _game = VtGame::_game;
  _updateRate = 0;
  _devWidth = _devHeight = 0;
  _displayModes.clear();
  _desktopMode.reset();
}

// ---- App ---------------------------------------------------------------------------------

App::App() {
  if (_app) vtError("App has already been created");
  _app = this;
  _delegate = std::make_shared<GameDelegate>();
  if (_game) _game->SetDelegate(_delegate);
}

int App::OnBack() { EndApp(); }
int App::OnClose() { EndApp(); }

// ---- GameDelegate ------------------------------------------------------------------------
// Device seams: the graphics device and the graphics API's default font, the audio device
// and the input device plug in at the marked places.

void GameDelegate::StartGame() {
  if (headless) {
    // No window, no sound: the update runs on the input device alone.
    inputDevice = std::make_shared<InputDevice>();
    SetInputDevice(inputDevice);
    ValidateDeviceWindow(false);
    EnumDisplayModes();
    _app->OnCreate();
    return;
  }
  // graphics device: created here and handed to the graphics API
  graphicsDevice = std::make_shared<gxtkGraphics>();
  SetGraphicsDevice(graphicsDevice);
  SetFont(nullptr, 32);
  // audio device: created here and handed to the audio API
  audioDevice = std::make_shared<gxtkAudio>();
  SetAudioDevice(audioDevice);
  // input device: created here and handed to the input API
  inputDevice = std::make_shared<InputDevice>();
  SetInputDevice(inputDevice);
  ValidateDeviceWindow(false);
  EnumDisplayModes();
  _app->OnCreate();
}

void GameDelegate::SuspendGame() {
  _app->OnSuspend();
  // audio device: Suspend
  if (audioDevice) audioDevice->Suspend();
}

void GameDelegate::ResumeGame() {
  // audio device: Resume
  if (audioDevice) audioDevice->Resume();
  _app->OnResume();
}

void GameDelegate::UpdateGame() {
  ValidateDeviceWindow(true);
  // input device: BeginUpdate
  if (inputDevice) inputDevice->BeginUpdate();
  _app->OnUpdate();
  // input device: EndUpdate
  if (inputDevice) inputDevice->EndUpdate();
}

void GameDelegate::RenderGame() {
  if (headless) return;
  ValidateDeviceWindow(true);
  // graphics device: BeginRender gives the mode (1 from the device we have)
  int mode = graphicsDevice ? graphicsDevice->BeginRender() : 0;
  if (mode != 0) {
    // graphics API: BeginRender
    ::BeginRender(DeviceWidth(), DeviceHeight());
    if (mode != 2) _app->OnRender();
    // graphics API: EndRender
    ::EndRender();
  } else {
    _app->OnRender();
  }
  // graphics device: EndRender
  if (graphicsDevice) graphicsDevice->EndRender();
}

void GameDelegate::KeyEvent(int event, int data) {
  // input device: KeyEvent
  if (inputDevice) inputDevice->KeyEvent(event, data);
  if (event == EVENT_KEY_DOWN) {
    if (data == KEY_CLOSE) {
      _app->OnClose();
    } else if (data == KEY_BACK) {
      _app->OnBack();
    }
  }
}

void GameDelegate::MouseEvent(int event, int data, float x, float y) {
  // input device: MouseEvent
  if (inputDevice) inputDevice->MouseEvent(event, data, x, y);
}

void GameDelegate::TouchEvent(int event, int data, float x, float y) {
  // input device: TouchEvent
  if (inputDevice) inputDevice->TouchEvent(event, data, x, y);
}

void GameDelegate::MotionEvent(int event, int data, float x, float y, float z) {
  // input device: MotionEvent
  if (inputDevice) inputDevice->MotionEvent(event, data, x, y, z);
}

void GameDelegate::DiscardGraphics() {
  // graphics device: DiscardGraphics
  if (graphicsDevice) graphicsDevice->DiscardGraphics();
}

// ---- module app --------------------------------------------------------------------------

void SetUpdateRate(int rate) {
  _updateRate = rate;
  _game->SetUpdateRate(rate);
}

int UpdateRate() { return _updateRate; }
int Millisecs() { return _game->Millisecs(); }
int DeviceWidth() { return _devWidth; }
int DeviceHeight() { return _devHeight; }

void ValidateDeviceWindow(bool /*notify*/) {
  // The game keeps the default OnResize, so a size change is only recorded.
  int w = _game->GetDeviceWidth();
  int h = _game->GetDeviceHeight();
  if (w != _devWidth || h != _devHeight) {
    _devWidth = w;
    _devHeight = h;
  }
}

void SetDeviceWindow(int width, int height, int flags) {
  _game->SetDeviceWindow(width, height, flags);
  ValidateDeviceWindow(false);
}

void EnumDisplayModes() {
  std::set<int> seen;
  std::vector<std::shared_ptr<DisplayMode>> modes;
  for (const auto& m : _game->GetDisplayModes()) {
    int key = (m->width << 16) | m->height;
    if (seen.insert(key).second) modes.push_back(std::make_shared<DisplayMode>(m->width, m->height));
  }
  _displayModes = std::move(modes);
  if (auto desk = _game->GetDesktopMode()) {
    _desktopMode = std::make_shared<DisplayMode>(desk->width, desk->height);
  } else {
    _desktopMode = std::make_shared<DisplayMode>(_devWidth, _devHeight);
  }
}

std::vector<std::shared_ptr<DisplayMode>> DisplayModes() { return _displayModes; }
std::shared_ptr<DisplayMode> DesktopMode() { return _desktopMode; }
String LoadState() { return _game->LoadState(); }
int SaveState(const String& state) { return _game->SaveState(state); }

std::vector<int> GetDate() {
  std::vector<int> date(7, 0);
  _game->GetDate(date);
  return date;
}

void GetDate(std::vector<int>& date) { _game->GetDate(date); }

void EndApp() { vtError(String()); }
