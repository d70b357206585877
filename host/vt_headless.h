// VtHeadlessGame: a host with no window, no audio device and no GLFW. Its clock moves only
// when the caller says, and each Tick runs one update at once, so a whole game runs as fast
// as the machine allows (replay verification, the build's demo, the test host).
//
//   VtHeadlessGame host(800, 600);   // the device size the render pass would see
//   ... vtInit-like inits, the application object created (it sets the delegate) ...
//   host.Start();                    // the delegate's StartGame
//   host.Tick();                     // clock + one 60th of a second, one update
//
// Main thread only. One host per process, like every VtGame.
#pragma once

#include "host/vt_game.h"

class VtHeadlessGame : public VtGame {
 public:
  VtHeadlessGame(int width = 640, int height = 480);

  // The guarded StartGame; the application object must exist.
  void Start();
  // Moves the clock one update period (1/60 s with no rate set) and runs one update.
  void Tick();
  void Advance(double ms) { clockMs += ms; }
  double Now() const { return clockMs; }

  int Millisecs() override;
  int GetDeviceWidth() override { return deviceWidth; }
  int GetDeviceHeight() override { return deviceHeight; }
  void SetDeviceWindow(int width, int height, int flags) override;
  std::shared_ptr<VtDisplayMode> GetDesktopMode() override;

 protected:
  double clockMs = 0;
  int deviceWidth, deviceHeight;
};
