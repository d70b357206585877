// Process entry.
#include "devices/devices.h"
#include "framework/framework.h"
#include "game/game_init.h"
#include "game/my_game.h"
#include "game/replay_cli.h"
#include "host/glfw_game.h"
#include "kelo/kelo.h"
#include "net/net.h"

int main(int argc, char** argv) {
  if (int status = ReplayCommandLine(argc, argv); status >= 0) return status;
  // Each layer's one init; vtInit runs them in layer order, after the host's own.
  VtLayerInits layers;
  layers.devices = devicesInit;
  layers.framework = frameworkInit;
  layers.net = netInit;
  layers.kelo = keloInit;
  layers.game = gameInit;
  vtSetLayerInits(layers);
  vtSetCreateApp(gameCreateApp);
  VtVantixGame::Main(argc, const_cast<const char**>(argv));
  return 0;
}
