// Every game unit's globals back to their initial values.
#include "game/game_init.h"

#include "game/attract.h"
#include "game/data_check.h"
#include "game/my_game.h"
#include "game/replay.h"
#include "game/world.h"

void gameInit() {
  gameWorldInit();
  dataCheckInit();
  myGameInit();
  gameReplayInit();
  gameAttractInit();
}
