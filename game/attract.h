// Attract mode: after kAttractIdleTicks on the main menu without any input, the menu gives
// way to a replay (the best one the player has kept, else the built-in demo) with a small
// "Demo" caption. Any key, button or pointer movement, or the replay's end, brings the menu
// back exactly as it was left. A demo records no score, saves nothing and sends nothing.
// Main thread only.
#pragma once

constexpr int kAttractIdleTicks = 30 * 60;

// At the start of every update: counts idle menu ticks, starts and leaves the demo. True
// while a demo runs.
bool AttractUpdate();
// After the screen's drawing, before the hand-over: the caption while a demo runs.
void AttractDraw();
bool AttractRunning();

void gameAttractInit();
