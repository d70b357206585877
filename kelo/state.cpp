// The screen-state globals; the screens give them their meaning.
#include "kelo/state.h"

#include <algorithm>
#include <iterator>

// Every value here is zero, the same value keloStateInit assigns, so the state reads the same
// before and after the first init.
int KELO_Loader = 0;
int KELO_GameMode = 0;
int KELO_OptCred = 0;
int KELO_EndofGame = 0;
int KELO_EndReason = 0;
int KELO_GameType = 0;
int KELO_Paused = 0;
int KELO_MenuPos[kMenuPosLength] = {};
int KELO_Replaying = 0;

void keloStateInit() {
  KELO_Loader = 0;
  KELO_GameMode = 0;
  KELO_OptCred = 0;
  KELO_EndofGame = 0;
  KELO_EndReason = 0;
  KELO_GameType = 0;
  KELO_Paused = 0;
  // All 50 menu elements are cleared, not only those a screen has used.
  std::fill(std::begin(KELO_MenuPos), std::end(KELO_MenuPos), 0);
  KELO_Replaying = 0;
}
