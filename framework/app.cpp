#include "framework/app.h"

#include <set>

#include "framework/app_internal.h"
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
  // graphics device: created here and handed to the graphics API
  // audio device: created here and handed to the audio API
  // input device: created here and handed to the input API
  ValidateDeviceWindow(false);
  EnumDisplayModes();
  _app->OnCreate();
}

void GameDelegate::SuspendGame() {
  _app->OnSuspend();
  // audio device: Suspend
}

void GameDelegate::ResumeGame() {
  // audio device: Resume
  _app->OnResume();
}

void GameDelegate::UpdateGame() {
  ValidateDeviceWindow(true);
  // input device: BeginUpdate
  _app->OnUpdate();
  // input device: EndUpdate
}

void GameDelegate::RenderGame() {
  ValidateDeviceWindow(true);
  // graphics device: BeginRender gives the mode (1 from the device we have)
  int mode = 0;
  if (mode != 0) {
    // graphics API: BeginRender
    if (mode != 2) _app->OnRender();
    // graphics API: EndRender
  } else {
    _app->OnRender();
  }
  // graphics device: EndRender
}

void GameDelegate::KeyEvent(int event, int data) {
  // input device: KeyEvent
  if (event == EVENT_KEY_DOWN) {
    if (data == KEY_CLOSE) {
      _app->OnClose();
    } else if (data == KEY_BACK) {
      _app->OnBack();
    }
  }
}

void GameDelegate::MouseEvent(int, int, float, float) {
  // input device: MouseEvent
}

void GameDelegate::TouchEvent(int, int, float, float) {
  // input device: TouchEvent
}

void GameDelegate::MotionEvent(int, int, float, float, float) {
  // input device: MotionEvent
}

void GameDelegate::DiscardGraphics() {
  // graphics device: DiscardGraphics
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
void SaveState(const String& state) { _game->SaveState(state); }

std::vector<int> GetDate() {
  std::vector<int> date(7, 0);
  _game->GetDate(date);
  return date;
}

void GetDate(std::vector<int>& date) { _game->GetDate(date); }

void EndApp() { vtError(String()); }
