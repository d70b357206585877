// The game framework in one include, and keloInit, which sets every global of every unit
// to its initial value (vtInit and the test fixtures call it).
#pragma once

#include "kelo/state.h"
#include "kelo/controls.h"
#include "kelo/sound.h"
#include "kelo/profile.h"
#include "kelo/draw.h"
#include "kelo/text.h"
#include "kelo/particles.h"
#include "kelo/online.h"
#include "kelo/buttons.h"
#include "kelo/options.h"
#include "kelo/ingame.h"
#include "kelo/name_entry.h"
#include "kelo/scoreboard.h"
#include "kelo/credits.h"

void keloInit();
