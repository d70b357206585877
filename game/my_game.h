// MyGame: the game's one application object and its screen flow (loading, warning, main
// menu, difficulty list, start and end of a game, the overlays). Main thread only.
#pragma once

#include "framework/app.h"

class MyGame : public App {
 public:
  int OnCreate() override;
  int OnUpdate() override;
  int OnRender() override;
  int OnResume() override;
  int Game();  // one gameplay tick (game/gameplay.cpp)

  // The screens OnUpdate dispatches to, one tick each.
  void LoadScreen();
  void Warning();
  void MainMenu();
  void Menu_A();
  void Menu_A_Plus();
  void GotoGame();
  void GotoMenu();
  // Every load step of the loading screen at once (a replay watched from the command line).
  void LoadAll();
};

// The world and player record of a new game of KELO_GameType, as GotoGame starts one
// before its tune and screen change.
void NewGameWorld();

// Ticks of the loading screen.
constexpr int kLoaderWarning = 60;  // the warning shows and fire may end loading after this
constexpr int kLoaderEnd = 600;     // loading ends in the first tick above this

// The screen-flow globals of the game unit to their initial values.
void myGameInit();

// Every module global of the layers below the game's own units, through each layer's one
// init in layer order, as the program's start-up sets them (for the test host and the
// benchmarks; the program itself hands the same inits to vtInit).
void gameInitModules();
// Creates the application object (called by vtMain).
void gameCreateApp();
