// The options screen: a scrolling list of option rows over a drifting background,
// editing the settings in place and saving the profile when it is left.
// Runs while KELO_OptCred is 1. Main thread only.
#pragma once

// KELO_MenuPos elements the screen keeps its scroll in.
constexpr int kOptVelocity = 46;
constexpr int kOptTarget = 47;
constexpr int kOptPosition = 48;
constexpr int kOptRow = 49;
// Distance between two rows.
constexpr int kOptRowStep = 116;

// One tick of the options screen.
void Options();
// Number of rows: 8 on a desktop, 9 with the console's overscan row.
int OptionRows();

void keloOptionsInit();
