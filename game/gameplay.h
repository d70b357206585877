// The gameplay: MyGame::Game (declared in game/my_game.h) runs one tick of play, 60 per
// second while a game is on and not paused. All of its state lives in player 1's record of
// `plr` and in `obj` slots 0 to 100 (game/world.h); these are the rules' fixed numbers.
#pragma once

constexpr int kLastObjSlot = 100;     // balls and trails take any slot 0..100
constexpr int kLastCuddlerSlot = 50;  // new cuddlers only slots 0..50
constexpr int kHatchOffset = 128;     // hatches sit this far out along each diagonal
constexpr float kArenaRadius = 64;    // the craft stays within this of the centre
constexpr int kMaxTurn = 8;           // degrees the craft turns per tick at most
constexpr float kSteerDeadZone = 0.2f;  // below this (3 x stick) the craft keeps its facing
constexpr float kBallSpeed = 32;      // pixels per tick
constexpr int kBallBounces = 3;       // bounces left at firing; the ball dies below 0
constexpr int kFireDelay = 30;        // ticks between shots while fire is held
constexpr float kWallMargin = 8;      // balls bounce this far inside the screen edges
constexpr float kTrailStartLife = 60; // falls 1.5 per tick
constexpr float kTrailLethal = 30;    // a trail kills while its life is above this
constexpr float kSpawnFloor = 25;     // the spawn interval never falls below this
constexpr int kKillPoints = 5;        // a trail's n-th kill scores n times this

// Sound slots of the gameplay.
constexpr int kSfxShot = 1;
constexpr int kSfxHatchDead = 11;  // with kSfxHatchAlarm, when a hatch's level drops to 0
constexpr int kSfxHatchAlarm = 12;
constexpr int kSfxHatchWarn = 13;  // a hatch's level drops
