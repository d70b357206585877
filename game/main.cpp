// Process entry.
#include "game/my_game.h"
#include "host/glfw_game.h"

int main(int argc, char** argv) {
  vtSetStartup(gameInitModules, gameCreateApp);
  VtVantixGame::Main(argc, const_cast<const char**>(argv));
  return 0;
}
