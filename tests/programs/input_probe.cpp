// Opens the host window through the real start-up and writes one line per thing the input
// device reports during an update, for the end-to-end input test:
//   ready                      first update
//   hit <code> <count> <down>  KeyHit(code) > 0 (down: KeyDown(code) at that update)
//   char <code>                each character typed
//   move <x> <y>               the mouse position changed
//   press <button> <x> <y>     a mouse button was hit, with the position at that update
//   recreated <down37>         after F11 re-opened the window: whether Left is still down
// Escape ends the program with status 0.
#include <cstdio>

#include "devices/devices.h"
#include "framework/app.h"
#include "framework/framework.h"
#include "framework/input.h"
#include "host/glfw_game.h"

namespace {

class ProbeApp : public App {
 public:
  int OnCreate() override {
    SetUpdateRate(60);
    return 0;
  }

  int OnUpdate() override {
    if (!ready_) {
      ready_ = true;
      std::printf("ready\n");
    }
    for (int k = 1; k < 512; ++k) {
      if (int n = KeyHit(k)) std::printf("hit %d %d %d\n", k, n, KeyDown(k) ? 1 : 0);
    }
    while (int c = GetChar()) std::printf("char %d\n", c);
    if (MouseX() != lastX_ || MouseY() != lastY_) {
      lastX_ = MouseX();
      lastY_ = MouseY();
      std::printf("move %g %g\n", lastX_, lastY_);
    }
    for (int b = 0; b < 3; ++b) {
      if (KeyHit(1 + b)) std::printf("press %d %g %g\n", b, MouseX(), MouseY());
    }
    if (KeyHit(122)) {  // F11: a new window while keys may be held
      SetDeviceWindow(640, 480, 6);
      std::printf("recreated %d\n", KeyDown(37) ? 1 : 0);
    }
    std::fflush(stdout);
    if (KeyHit(27)) EndApp();
    return 0;
  }

 private:
  bool ready_ = false;
  float lastX_ = 0, lastY_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  VtLayerInits layers;
  layers.devices = devicesInit;
  layers.framework = frameworkInit;
  vtSetLayerInits(layers);
  vtSetCreateApp([] { new ProbeApp(); });
  VtVantixGame::Main(argc, const_cast<const char**>(argv));
  return 0;
}
