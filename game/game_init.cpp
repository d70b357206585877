// Every game unit's globals back to their initial values.
#include "game/game_init.h"

#include "game/gameplay.h"
#include "game/attract.h"
#include "game/my_game.h"
#include "game/replay.h"
#include "game/world.h"

void gameInit() {
  gameWorldInit();
  gameplayInit();
  myGameInit();
  gameReplayInit();
  gameAttractInit();
}
