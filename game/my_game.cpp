#include "game/my_game.h"

#include "devices/devices.h"
#include "framework/audio.h"
#include "framework/framework.h"
#include "framework/graphics.h"
#include "framework/input.h"
#include "host/vt_startup.h"
#include "net/async_event.h"
#include "net/net.h"

// The game flow fills these: loading, menus, play and the render of the sprite list.
int MyGame::OnCreate() {
  SetUpdateRate(60);
  return 0;
}
int MyGame::OnUpdate() { return 0; }
int MyGame::OnRender() { return 0; }
int MyGame::OnResume() { return 0; }

void gameInitModules() {
  hostInit();
  devicesInit();
  frameworkInit();
  netInit();
}

void gameCreateApp() {
  static MyGame* game = new MyGame();  // lives until the process ends
  (void)game;
}
