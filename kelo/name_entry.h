// Name entry: thirteen character boxes edited with the directions, arcade style.
// Runs while KELO_OptCred is 3; the name lives in KELO_Username. Main thread only.
#pragma once

// Steps of one name character (code minus 32, 0..94) through the character set.
int NextNameChar(int c);
int PrevNameChar(int c);

// One tick of the name-entry screen.
void EnterName();

// The drifting tiled background shared by the options, credits and name-entry screens.
void DrawMenuBackground();

void keloNameEntryInit();
