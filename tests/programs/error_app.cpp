// An application whose first update raises a runtime error, started through the real host.
#include "devices/devices.h"
#include "framework/app.h"
#include "framework/framework.h"
#include "host/glfw_game.h"
#include "host/vt_runtime.h"

namespace {
class ErrorApp : public App {
 public:
  int OnUpdate() override { vtError("Boom from the game"); }
};
}  // namespace

int main(int argc, char** argv) {
  VtLayerInits layers;
  layers.devices = devicesInit;
  layers.framework = frameworkInit;
  vtSetLayerInits(layers);
  vtSetCreateApp([] { new ErrorApp(); });
  VtVantixGame::Main(argc, const_cast<const char**>(argv));
  return 0;
}
