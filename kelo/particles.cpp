// Particles and the starfield. See kelo/particles.h.
#include "kelo/particles.h"

#include <algorithm>
#include <cmath>

#include "framework/app.h"
#include "host/vt_random.h"
#include "kelo/controls.h"
#include "kelo/draw.h"
#include "kelo/profile.h"
#include "kelo/state.h"
#include "kelo/text.h"

// ---- globals -----------------------------------------------------------------------------
float part[kPartFloats];   // 250 particle slots of kPartStride floats
float astar[kStarFloats];  // 251 stars of kStarStride floats
int KELO_Partto = 0;       // ring slot written last, 0..249
int KELO_StarSeed = kClockSeed;

// Zeroing every slot's kind leaves all particles dead, and the star seed goes back to the clock,
// so a seed a replay set is dropped.
void keloParticlesInit() {
  std::fill(std::begin(part), std::end(part), 0.0f);
  std::fill(std::begin(astar), std::end(astar), 0.0f);
  KELO_Partto = 0;
  KELO_StarSeed = kClockSeed;
}

// ---- particles ---------------------------------------------------------------------------

void ThrowParticle(float x, float y, int kind, int colour, float angle, float speed) {
  // The cursor is public state: bring any value back into the ring before using it.
  KELO_Partto = ((KELO_Partto + 1) % kPartSlots + kPartSlots) % kPartSlots;
  // After the wrap above, a cursor of 249 gives slot 0 and a stray -7 gives (-6 % 250 + 250) % 250
  // = 244. That slot is overwritten whatever it held, so a full ring replaces the slot written
  // longest ago.
  float* p = part + KELO_Partto * kPartStride;
  p[kPartKind] = float(kind);
  p[kPartX] = x;
  p[kPartY] = y;
  p[kPartVX] = speed * KeloSin(angle);
  p[kPartVY] = -speed * KeloCos(angle);
  p[kPartRot] = Rnd() * 360;
  p[kPartSpin] = Rnd() * 6 - 3;
  p[kPartLife] = 1;
  p[kPartAux] = std::floor(Rnd() * 15.99f);
  // A bouncer's ground is its start height plus up to 16 either way. DoParticles kicks it back up
  // whenever it passes that line.
  if (kind == kPartBouncer) p[kPartAux] = y + Rnd() * 32 - 16;  // its ground height
  p[kPartColour] = float(colour);
}

void ThrowSpark(float x, float y, int colour, float angle, float speed) {
  ThrowParticle(x, y, kPartSpark, colour, angle, speed);
}

// The count runs one element past the ring, to element 2500. That element is slot 250's kind, so
// that slot is cleared to dead too.
void ResetParticles() { std::fill(part, part + kPartSlots * kPartStride + 1, 0.0f); }

// Side-to-side drift of smoke, on the tick clock: where smoke drifts decides when it
// leaves the screen, and so how many random numbers the particles draw.
static float Sway(int slot) {
  // The 35-per-slot phase keeps neighbouring particles out of step, and the drift is at most 0.3
  // pixels per tick either way.
  return 0.3f * KeloSin(float(TickMillisecs() / 24 + 35 * slot));
}

void DoParticles() {
  ResetDraw();
  const float W = float(jscrw), H = float(jscrh);
  for (int s = 0; s < kPartSlots; ++s) {
    float* p = part + s * kPartStride;
    // The negated test also skips a NaN kind.
    if (!(p[kPartKind] > 0)) continue;
    const int kind = KeloTrunc(p[kPartKind]);
    p[kPartX] += p[kPartVX];
    p[kPartY] += p[kPartVY];
    p[kPartRot] = std::fmod(p[kPartRot] + p[kPartSpin], 360.0f);
    // The screen position is taken before smoke's sway is added, so drawing and the off-screen
    // test lag that sway by one tick.
    const float sx = p[kPartX] - scrx, sy = p[kPartY] - scry;

    float size = 0.3f, fade = 0.02f;
    int image = kImgPartShapeFull;
    switch (kind) {
      case kPartSmoke:
        p[kPartVY] -= 0.025f + 0.075f * Rnd();
        p[kPartVX] *= 0.95f + 0.03f * Rnd();
        p[kPartX] += Sway(s);
        // Smoke grows as it fades: life 1 gives size 1, life 0.5 gives 3, and life near 0 gives
        // about 5.
        size = 5 - 4 * p[kPartLife];
        image = kImgPartSmoke;
        break;
      case kPartSlowSmoke:
        p[kPartVY] -= 0.0125f + 0.0375f * Rnd();
        p[kPartVX] *= 0.95f + 0.03f * Rnd();
        p[kPartX] += Sway(s);
        size = 5 - 4 * p[kPartLife];
        fade = 0.01f;
        image = kImgPartSmoke;
        break;
      case kPartDebris:
        p[kPartVY] += 0.1f + 0.15f * Rnd();
        p[kPartVX] *= 0.95f + 0.03f * Rnd();
        break;
      case kPartBouncer:
        p[kPartVY] += 0.15f + 0.15f * Rnd();
        // Below its ground it is sent back up at 2.5 to 4 pixels per tick, whatever its fall speed
        // was.
        if (p[kPartY] > p[kPartAux]) p[kPartVY] = -(2.5f + 1.5f * Rnd());
        p[kPartVX] *= 0.985f + 0.014f * Rnd();
        break;
      case kPartSpark:
        fade = 0.015f;
        image = kImgPartShape;
        break;
      case kPartNumber:
        p[kPartVY] = std::max(p[kPartVY] - 0.02f, -0.35f);
        break;
      default:
        size = 1;
        break;
    }

    Ink(KeloTrunc(p[kPartColour]), 1);
    SetSize(size, size);
    SetRot(p[kPartRot]);
    Alpha(p[kPartLife]);
    if (kind == kPartNumber) {
      if (KELO_Font != 0) Text(sx, sy, String(KeloTrunc(p[kPartAux])), 1, 1);
    } else {
      // The frame comes from the slot index, not from Aux, so a given slot always draws the same
      // shape.
      DrawImg(image, sx, sy, s % 16);
    }

    p[kPartLife] -= fade;
    if (p[kPartLife] <= 0) {
      p[kPartLife] = 0;
      p[kPartKind] = 0;
    }
    // Anything 128 pixels past any edge dies at once, whatever life it has left.
    if (sx < -128 || sy < -128 || sx > W + 128 || sy > H + 128) p[kPartKind] = 0;
  }
  ResetDraw();
}

// ---- stars -------------------------------------------------------------------------------

static float NewDepth() { return Rnd() * 0.65f + 0.25f; }

// Seeding first makes the layout repeat for a given KELO_StarSeed. Each star then draws six
// numbers in a fixed order, so the stream afterwards depends only on the seed.
void ResetStars() {
  SeedRnd(KELO_StarSeed);
  const float W = float(jscrw), H = float(jscrh);
  for (int t = 0; t < kStarCount; ++t) {
    float* a = astar + t * kStarStride;
    a[kStarFrame] = std::floor(Rnd() * 15.99f);
    a[kStarX] = Rnd() * (W + 256) - 128;
    a[kStarY] = Rnd() * (H + 256) - 128;
    a[kStarDepth] = NewDepth();
    a[kStarRot] = Rnd() * 360;
    a[kStarSpin] = Rnd() * 4 - 2;
  }
}

// A star of depth 0.9 moves 0.9 of (dx, dy) at alpha 0.72, and one of depth 0.25 moves a quarter
// at alpha 0.2, which gives the parallax. With scroll 1 the camera's scroll is added to the drift.
void DoStars(float dx, float dy, int scroll, float size) {
  if (scroll == 1) {
    dx += KELO_ScrollX;
    dy += KELO_ScrollY;
  }
  ResetDraw();
  SetSize(size, size);
  const float W = float(jscrw), H = float(jscrh);
  for (int t = 0; t < kStarCount; ++t) {
    float* a = astar + t * kStarStride;
    Alpha(a[kStarDepth] * 0.8f);
    a[kStarX] += dx * a[kStarDepth];
    a[kStarY] += dy * a[kStarDepth];
    a[kStarRot] = std::fmod(a[kStarRot] + a[kStarSpin], 360.0f);
    // A star leaving one edge comes back at the opposite one, somewhere along it.
    if (a[kStarX] < -128) {
      a[kStarX] = W + 128;
      a[kStarY] = H * Rnd();
      a[kStarDepth] = NewDepth();
    }
    if (a[kStarY] < -128) {
      a[kStarY] = H + 128;
      a[kStarX] = W * Rnd();
      a[kStarDepth] = NewDepth();
    }
    if (a[kStarX] > W + 128) {
      a[kStarX] = -128;
      a[kStarY] = H * Rnd();
      a[kStarDepth] = NewDepth();
    }
    if (a[kStarY] > H + 128) {
      a[kStarY] = -128;
      a[kStarX] = W * Rnd();
      a[kStarDepth] = NewDepth();
    }
    SetRot(a[kStarRot]);
    DrawImg(kImgStars, a[kStarX], a[kStarY], KeloTrunc(a[kStarFrame]));
  }
  ResetDraw();
}
