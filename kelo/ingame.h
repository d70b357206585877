// Pause handling, the pause menu with its arc-and-ball toy, and the game-over sequence.
// InGame runs every tick of play after the game's own tick; GameOver every tick while
// KELO_EndofGame is above 0. Main thread only.
#pragma once

// The toy of the pause menu.
constexpr int kPausedSize = 5200;
extern float paused[kPausedSize];
constexpr int kToyArcAngle = 0;  // degrees
constexpr int kToyBallX = 1;
constexpr int kToyBallY = 2;
constexpr int kToyBallVX = 3;
constexpr int kToyBallVY = 4;
constexpr int kToySpeed = 5;
constexpr int kToyCooldown = 6;
constexpr int kToySpin = 7;
constexpr int kToyHits = 8;
constexpr int kToyBest = 9;
constexpr int kToyTrail = 15;       // five floats per recorded hit from here
constexpr int kToyTrailStride = 5;  // direction, phase, drift factor (two spare)
constexpr int kToyTrailMax = 900;   // hits recorded while fewer than this

// Reasons of EndGame, as GameOver shows them (its banner also has words for 1, a level
// complete, and 3, cuddled, which this game never asks for).
constexpr int kEndGameOver = 0;
constexpr int kEndQuit = 2;

// Starts the game-over sequence with a reason; while one runs, later calls do nothing.
void EndGame(int reason);
void InGame();
void Pause_Menu();
void GameOver();

void keloInGameInit();
