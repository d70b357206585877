// The busiest world the rules allow at once: 51 cuddlers, every other object slot a ball or
// a lethal trail, and every particle slot in use. Shared by the gameplay benchmark and the
// busiest frame's reference test, so both look at the same scene.
#pragma once

#include <cmath>

#include "game/gameplay.h"
#include "game/world.h"
#include "kelo/draw.h"
#include "kelo/particles.h"

inline void FillBusiestScene() {
  const float W = float(jscrw), H = float(jscrh);
  for (int k = 0; k <= kLastCuddlerSlot; k++) {
    float* c = &obj[k * kObjStride];
    const int n = 1 + k % 4;
    c[kObjKind] = float(kKindCuddlerFirst + k % 28);
    c[kObjX] = float(k % 9) * W / 8;
    c[kObjY] = float(k / 9) * H / 5;
    c[kCuddlerTargetX] = W / 2 + (n == 1 || n == 4 ? -128.0f : 128.0f);
    c[kCuddlerTargetY] = H / 2 + (n <= 2 ? -128.0f : 128.0f);
    c[kCuddlerSpeed] = 1 + float(k % 3);
    c[kCuddlerHatch] = float(kPlrHatchHealth + n - 1);
  }
  for (int k = kLastCuddlerSlot + 1; k <= kLastObjSlot; k++) {
    float* o = &obj[k * kObjStride];
    const float a = float(k) * 0.7f;
    if (k % 2) {  // a lethal trail across the screen
      o[kObjKind] = kKindTrail;
      o[kTrailX1] = W / 2 + std::cos(a) * W / 2;
      o[kTrailY1] = H / 2 + std::sin(a) * H / 2;
      o[kTrailX2] = W / 2 - std::cos(a) * W / 2;
      o[kTrailY2] = H / 2 - std::sin(a) * H / 2;
      o[kTrailLife] = 60;
      o[kTrailHue] = float(k * 13 % 360);
      o[kTrailKills] = 0;
    } else {  // a ball in flight
      o[kObjKind] = kKindBall;
      o[kObjX] = 100 + float(k) * 5;
      o[kObjY] = 300;
      o[kBallVX] = 32 * std::cos(a);
      o[kBallVY] = 32 * std::sin(a);
      o[kBallBounceX] = o[kObjX];
      o[kBallBounceY] = o[kObjY];
      o[kBallBouncesLeft] = 3;
    }
  }
  for (int i = 0; i < kPartSlots; i++)
    ThrowParticle(float(i * 3 % 800), float(i * 7 % 600), 4, 1 + i % 9, float(i), 0.1f);
}
