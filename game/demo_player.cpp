#include "game/demo_player.h"

#include <cmath>

#include "game/gameplay.h"
#include "game/world.h"
#include "kelo/state.h"

DemoPlayer::DemoPlayer(int difficulty, uint32_t seed)
    : difficulty_(difficulty), state_(seed * 2654435761u + 1) {}

float DemoPlayer::Next() {
  state_ = state_ * 1103515245u + 12345u;
  return float(state_ >> 8) / 16777216.0f;
}

// Presses key i for one tick; the release and a quiet tick follow before the next action.
void DemoPlayer::Tap(int i) {
  want_[i] = true;
  wait_ = 2;
}

void DemoPlayer::Decide() {
  if (wait_ > 0) {
    // Let go of everything for a tick or two: the menus act on a press once it is released.
    for (bool& w : want_) w = false;
    --wait_;
    return;
  }
  switch (stage_) {
    case Stage::Loading:
      if (KELO_Loader == 0) {
        stage_ = Stage::Menu;
      } else if (KELO_Loader > 62) {
        Tap(4);  // fire ends the warning
      }
      break;
    case Stage::Menu: {
      if (KELO_GameMode == 10) {
        stage_ = Stage::Playing;
        break;
      }
      if (KELO_GameMode != 0 || KELO_OptCred != 0) break;
      const int* P = KELO_MenuPos;
      if (P[0] == 1) {
        if (P[1] > 0) Tap(0); else Tap(4);  // "Start Game"
      } else if (P[0] == 2) {
        const int want = difficulty_ - 1;
        if (P[2] > want) Tap(0); else if (P[2] < want) Tap(1); else Tap(4);
      }
      break;
    }
    case Stage::Playing:
      if (KELO_GameMode == 0) {
        stage_ = Stage::Back;
        played_ = true;
        for (bool& w : want_) w = false;
        break;
      }
      Steer();
      break;
    case Stage::Back:
      for (bool& w : want_) w = false;
      break;
  }
}

// Every so often a new direction, mostly towards a cuddler; fire held most of the time.
void DemoPlayer::Steer() {
  if (--hold_ <= 0) {
    hold_ = 5 + int(Next() * 40);
    fire_ = Next() < 0.85f;
    float dx = Next() * 2 - 1, dy = Next() * 2 - 1;
    if (Next() < 0.7f) {
      const int start = int(Next() * (kLastObjSlot + 1));
      for (int i = 0; i <= kLastObjSlot; i++) {
        const float* c = &obj[((start + i) % (kLastObjSlot + 1)) * kObjStride];
        if (c[kObjKind] > 6 && c[kObjKind] < 50) {
          dx = c[kObjX] - plr[kPlrX];
          dy = c[kObjY] - plr[kPlrY];
          break;
        }
      }
    }
    // Eight directions: a component counts when it is at least half the other.
    const float ax = std::fabs(dx), ay = std::fabs(dy);
    dirX_ = ax >= ay * 0.5f && ax > 0 ? (dx > 0 ? 1 : -1) : 0;
    dirY_ = ay >= ax * 0.5f && ay > 0 ? (dy > 0 ? 1 : -1) : 0;
  }
  want_[0] = dirY_ < 0;
  want_[1] = dirY_ > 0;
  want_[2] = dirX_ < 0;
  want_[3] = dirX_ > 0;
  want_[4] = fire_;
}
