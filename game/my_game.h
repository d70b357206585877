// MyGame: the game's one application object.
#pragma once

#include "framework/app.h"

class MyGame : public App {
 public:
  int OnCreate() override;
  int OnUpdate() override;
  int OnRender() override;
  int OnResume() override;
  int Game();  // one gameplay tick (game/gameplay.cpp)
};

// Every module global of the layers above the host, in module order (called by vtInit).
void gameInitModules();
// Creates the application object (called by vtMain).
void gameCreateApp();
