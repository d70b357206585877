// gameInit sets every global of every game unit to its initial value (vtInit and the test
// fixtures call it, after keloInit).
#pragma once

void gameInit();
