#include "game/my_game.h"

int MyGame::Game() { return 0; }
