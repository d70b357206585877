// The game's window icon at several sizes, drawn by the data tool from the same drawings as
// the menu entry's icons and built into the executable (a source written at build time).
#pragma once

#include "host/glfw_game.h"

extern const VtIconImage kGameIcons[];
extern const int kGameIconCount;
