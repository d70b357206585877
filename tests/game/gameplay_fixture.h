// Plays the gameplay tick alone on the headless test host: the game's application class with
// its loading and menus left out, a game started the way the menu starts one (GotoGame), and
// a hook that runs after the framework's update and before each tick of play, where a test
// puts the world or the controls in the state it wants.
#pragma once

#include <functional>

#include "game/gameplay.h"
#include "game/my_game.h"
#include "game/world.h"
#include "kelo/controls.h"
#include "kelo/draw.h"
#include "kelo/state.h"
#include "support/kelo/test_host.h"

class PlayApp : public MyGame {
 public:
  std::function<void()> before;  // after UpdateWorld, before Game

  int OnCreate() override {
    SetUpdateRate(60);
    return 0;
  }
  // The order of the game's own update in mode 10: UpdateWorld, Game, Buffer.
  int OnUpdate() override {
    Sprtup = 0;
    ResetDraw();
    UpdateWorld();
    if (before) before();
    Game();
    Buffer();
    return 0;
  }
  int OnRender() override {
    RenderWorld();
    return 0;
  }
};

// Player 1's record and object slots by name.
inline float& P(int element) { return plr[element]; }
inline float* Slot(int k) { return &obj[k * kObjStride]; }
inline float& Health(int hatch) { return plr[kPlrHatchHealth + hatch - 1]; }
inline float& Level(int hatch) { return plr[kPlrHatchLevel + hatch - 1]; }

// Hatch n's position on the 800 x 600 screen.
inline float HatchX(int n) { return n == 1 || n == 4 ? 272.0f : 528.0f; }
inline float HatchY(int n) { return n <= 2 ? 172.0f : 428.0f; }

inline void PutCuddler(int k, float x, float y, float tx, float ty, float speed, int hatch,
                       int kind = 7) {
  float* c = Slot(k);
  c[kObjKind] = float(kind);
  c[kObjX] = x;
  c[kObjY] = y;
  c[kCuddlerTargetX] = tx;
  c[kCuddlerTargetY] = ty;
  c[kCuddlerSpeed] = speed;
  c[kCuddlerHatch] = float(kPlrHatchHealth + hatch - 1);
}

inline void PutTrail(int k, float x1, float y1, float x2, float y2, float life) {
  float* t = Slot(k);
  t[kObjKind] = kKindTrail;
  t[kTrailX1] = x1;
  t[kTrailY1] = y1;
  t[kTrailX2] = x2;
  t[kTrailY2] = y2;
  t[kTrailLife] = life;
  t[kTrailHue] = 0;
  t[kTrailKills] = 0;
}

inline void PutBall(int k, float x, float y, float vx, float vy) {
  float* b = Slot(k);
  b[kObjKind] = kKindBall;
  b[kObjX] = x;
  b[kObjY] = y;
  b[kBallVX] = vx;
  b[kBallVY] = vy;
  b[kBallBounceX] = x;
  b[kBallBounceY] = y;
  b[kBallBouncesLeft] = 3;
}

inline int CountKind(float lo, float hi) {
  int n = 0;
  for (int k = 0; k <= kLastObjSlot; k++) n += Slot(k)[kObjKind] >= lo && Slot(k)[kObjKind] <= hi;
  return n;
}

// A host with a game started on a difficulty, as the difficulty menu starts one; the game's
// first tick has not run yet. Called again, it starts a new game in the same process.
class GameplayTest : public ::testing::Test {
 protected:
  void StartGame(int type = 2) {
    if (!game_) game_ = &host_.Start<PlayApp>();
    game_->before = nullptr;
    KELO_Loader = 0;
    KELO_GameType = type;
    game_->GotoGame();
  }
  PlayApp& game() { return *game_; }

  TestHost host_;
  PlayApp* game_ = nullptr;
};
