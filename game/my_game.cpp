#include "game/my_game.h"

// The game flow fills these: loading, menus, play and the render of the sprite list.
int MyGame::OnCreate() { return 0; }
int MyGame::OnUpdate() { return 0; }
int MyGame::OnRender() { return 0; }
int MyGame::OnResume() { return 0; }

void gameInitModules() { appInit(); }

void gameCreateApp() {
  static MyGame* game = new MyGame();  // lives until the process ends
  (void)game;
}
