// App, GameDelegate, DisplayMode and the `app` module.
//
// The game derives its one application class from App; constructing it registers it and
// hands a GameDelegate to the host. The delegate owns the devices and brackets every
// update (input BeginUpdate/EndUpdate) and every frame (graphics BeginRender/EndRender).
#pragma once

#include <memory>
#include <vector>

#include "host/vt_game.h"

class gxtkGraphics;
class gxtkAudio;
class InputDevice;

class App : public Object {
 public:
  App();  // "App has already been created" for a second one
  virtual int OnCreate() { return 0; }
  virtual int OnResume() { return 0; }
  virtual int OnUpdate() { return 0; }
  virtual int OnRender() { return 0; }
  // Hooks the game keeps as they are.
  virtual int OnSuspend() { return 0; }
  virtual int OnResize() { return 0; }
  virtual int OnBack();   // EndApp
  virtual int OnClose();  // EndApp
};

class GameDelegate : public VtGameDelegate {
 public:
  void StartGame() override;
  void SuspendGame() override;
  void ResumeGame() override;
  void UpdateGame() override;
  void RenderGame() override;
  void KeyEvent(int event, int data) override;
  void MouseEvent(int event, int data, float x, float y) override;
  void TouchEvent(int event, int data, float x, float y) override;
  void MotionEvent(int event, int data, float x, float y, float z) override;
  void DiscardGraphics() override;

  std::shared_ptr<gxtkGraphics> graphicsDevice;
  std::shared_ptr<gxtkAudio> audioDevice;
  std::shared_ptr<InputDevice> inputDevice;
  // Set before StartGame for a host with no window and no audio output: StartGame makes the
  // input device only and RenderGame does nothing.
  bool headless = false;
};

class DisplayMode : public Object {
 public:
  DisplayMode() = default;
  DisplayMode(int w, int h) : width_(w), height_(h) {}
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  int width_ = 0;
  int height_ = 0;
};

// ---- module app --------------------------------------------------------------------------
void appInit();  // every global of the module to its initial value

void SetUpdateRate(int rate);
int UpdateRate();
int Millisecs();
int DeviceWidth();
int DeviceHeight();
void ValidateDeviceWindow(bool notify);
void SetDeviceWindow(int width, int height, int flags);
void EnumDisplayModes();
std::vector<std::shared_ptr<DisplayMode>> DisplayModes();
std::shared_ptr<DisplayMode> DesktopMode();
String LoadState();
int SaveState(const String& state);  // the host's result: 0 when saved
std::vector<int> GetDate();
void GetDate(std::vector<int>& date);
[[noreturn]] void EndApp();
