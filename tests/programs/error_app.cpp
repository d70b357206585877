// An application whose first update raises a runtime error, started through the real host.
#include "framework/app.h"
#include "host/glfw_game.h"
#include "host/vt_runtime.h"

namespace {
class ErrorApp : public App {
 public:
  int OnUpdate() override { vtError("Boom from the game"); }
};
}  // namespace

int main(int argc, char** argv) {
  vtSetStartup(appInit, [] { new ErrorApp(); });
  VtVantixGame::Main(argc, const_cast<const char**>(argv));
  return 0;
}
