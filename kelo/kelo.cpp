// Every framework unit's globals back to their initial values.
#include "kelo/kelo.h"

void keloInit() {
  keloStateInit();
  keloDrawInit();
  keloTextInit();
  keloControlsInit();
  keloSoundInit();
  keloParticlesInit();
  keloProfileInit();
  keloButtonsInit();
  keloOptionsInit();
  keloInGameInit();
  keloNameEntryInit();
  keloScoreboardInit();
  keloOnlineInit();
  keloCreditsInit();
}
