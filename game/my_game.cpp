#include "game/my_game.h"

#include "framework/audio.h"
#include "framework/graphics.h"
#include "framework/input.h"
#include "net/async_event.h"

// The game flow fills these: loading, menus, play and the render of the sprite list.
int MyGame::OnCreate() {
  SetUpdateRate(60);
  return 0;
}
int MyGame::OnUpdate() { return 0; }
int MyGame::OnRender() { return 0; }
int MyGame::OnResume() { return 0; }

void gameInitModules() {
  appInit();
  inputInit();
  graphicsInit();
  audioInit();
  asynceventInit();
}

void gameCreateApp() {
  static MyGame* game = new MyGame();  // lives until the process ends
  (void)game;
}
