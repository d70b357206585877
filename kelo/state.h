// The screen state: which screen each update runs (loading, menus, play, overlays), and the
// sentinel values the framework's calls share. The screens own the meaning of the values;
// this unit only holds them. Main thread only.
#pragma once

// Sentinels callers pass instead of a value.
constexpr int kNoPosition = -3717;       // no position; for SetSet, a read instead of a write
constexpr float kKeepAlpha = -100.0f;    // SetCol: leave the alpha as it is
constexpr float kSameSize = -37171.0f;   // SetSize: the second size copies the first
constexpr float kRandomPitch = -1.0f;    // PlaySFX: a random pitch
constexpr int kClockSeed = -37171650;    // SeedRnd: seed from the clock

extern int KELO_Loader;      // 0 loading is over; else the loading tick, from 1
extern int KELO_GameMode;    // 0 menus; 1 leave the game (one tick); 10 playing; 11 start (one tick)
extern int KELO_OptCred;     // 0 no overlay; 1 options; 2 credits; 3 name entry
extern int KELO_EndofGame;   // 0, or the game-over tick counter
extern int KELO_EndReason;   // 0 game over, 1 level complete, 2 quit, 3 cuddled
extern int KELO_GameType;    // difficulty of the current or next game: 1 Easy, 2 Normal, 3 Hard
extern int KELO_Paused;      // 1 while the game is paused (the background is drawn black)

constexpr int kMenuPosLength = 50;
extern int KELO_MenuPos[kMenuPosLength];  // menu state; each screen uses its own elements

// 1 while a replay runs the game (watched, verified or as the menu's demo): nothing is
// saved or sent, and the render pass keeps the virtual screen the replay runs on.
extern int KELO_Replaying;

void keloStateInit();  // every global of the unit to its initial value (all 0)
