// One tick of play: the world advances and the playfield is queued back to front, so the
// order of the steps below is also the drawing order.
#include "game/gameplay.h"

#include <cmath>
#include <cstdint>

#include "framework/app.h"
#include "game/my_game.h"
#include "game/world.h"
#include "host/vt_random.h"
#include "kelo/controls.h"
#include "kelo/draw.h"
#include "kelo/ingame.h"
#include "kelo/particles.h"
#include "kelo/scoreboard.h"
#include "kelo/sound.h"
#include "kelo/state.h"
#include "kelo/text.h"

namespace {

// Degrees per radian.
constexpr float kR2D = 57.2957795f;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Hatch n (1 to 4): its health, shade and level elements of player 1's record.
float& Health(int n) { return plr[kPlrHatchHealth + n - 1]; }
float& Shade(int n) { return plr[kPlrHatchShade + n - 1]; }
// n from 1 to 4 maps to offsets 0 to 3 of each group of four elements, and the results are
// references into plr.
float& Level(int n) { return plr[kPlrHatchLevel + n - 1]; }

// Hatch n (1 to 4) sits 128 pixels out along a diagonal from the centre.
float HatchX(int n) { return float(jscrw / 2 + (n == 1 || n == 4 ? -kHatchOffset : kHatchOffset)); }
// jscrw / 2 is integer division. On a 640 by 480 screen, hatch 1 is at (192, 112) and hatch 3 at
// (448, 368).
float HatchY(int n) { return float(jscrh / 2 + (n <= 2 ? -kHatchOffset : kHatchOffset)); }

void White(float alpha, float size, float rotation) {
  SetCol(255, 255, 255, alpha);
  SetSize(size);
  SetRot(rotation);
}

// Vertical lines every 16 pixels, then horizontal ones, from 128 pixels beyond each edge. Their
// blue pulses with the clock, and their alpha comes from KELO_DrawStyle[0].
void Grid() {
  const int W = jscrw, H = jscrh;
  const float alpha = Clamp(KELO_DrawStyle[0], 0, 1);
  for (int c = -128; c <= W + 128; c += 16) {
    SetCol(0, 0, Clamp(120 * KeloSin(float(c + Millisecs() / 16)), 0, 255), alpha);
    Line(float(c), -128, float(c), float(H + 128));
  }
  for (int c = -128; c <= H + 128; c += 16) {
    SetCol(0, 0, Clamp(120 * KeloSin(float(Millisecs() / 18 + 2 * c + 180)), 0, 255), alpha);
    Line(-128, float(c), float(W + 128), float(c));
  }
}

// The craft moves 3 pixels per unit of stick on each axis. Its facing changes only past the dead
// zone, and then by at most kMaxTurn degrees per tick. atan2(-3sx, -3sy) gives an aim of 0 for the
// stick pushed up and -90 for it pushed right.
void Steer() {
  const float sx = ControlX(-1, 0), sy = ControlY(-1, 0);
  plr[kPlrX] += 3 * sx;
  plr[kPlrY] += 3 * sy;
  if (std::fabs(3 * sx) > kSteerDeadZone || std::fabs(3 * sy) > kSteerDeadZone) {
    plr[kPlrAim] = std::atan2(-3 * sx, -3 * sy) * kR2D;
    int turn = WhichWayDoIGo(plr[kPlrFacing], plr[kPlrAim], 0, 359);
    turn = turn < -kMaxTurn ? -kMaxTurn : (turn > kMaxTurn ? kMaxTurn : turn);
    plr[kPlrFacing] += float(turn);
  }
}

// A craft outside kArenaRadius is put back on the circle at the same angle. With the craft 100
// pixels right of centre, a is 90 degrees and the craft lands at (cx + 64, cy).
void KeepInArena() {
  const float cx = float(jscrw / 2), cy = float(jscrh / 2);
  const float dx = plr[kPlrX] - cx, dy = plr[kPlrY] - cy;
  if (std::sqrt(dx * dx + dy * dy) > kArenaRadius) {
    const float a = std::atan2(dx, cy - plr[kPlrY]);
    plr[kPlrX] = cx + kArenaRadius * std::sin(a);
    plr[kPlrY] = cy - kArenaRadius * std::cos(a);
  }
}

void HatchPointers() {
  const float cx = float(jscrw / 2), cy = float(jscrh / 2);
  ResetDraw();
  SetRot(-45);
  SetCol(100, 100, 100, 0.25f);
  Tri(cx - 128, cy - 128, cx + 32, cy, cx, cy + 32);
  Tri(cx + 128, cy - 128, cx, cy + 32, cx - 32, cy);
  Tri(cx + 128, cy + 128, cx - 32, cy, cx, cy - 32);
  Tri(cx - 128, cy + 128, cx, cy - 32, cx + 32, cy);
}

// Shade is recomputed from health each tick before drawing. At health 100 the ring is (128, 160,
// 128); at health 0 it is (228, 60, 28). kSpinDivisor[0] goes unread because n runs from 1 to 4.
void Hatches() {
  static const float kSpinDivisor[5] = {0, 7, 7.5f, 8, 6};
  for (int n = 1; n <= 4; n++) Shade(n) = 100 - Health(n);
  for (int n = 1; n <= 4; n++) {
    const float hx = HatchX(n), hy = HatchY(n);
    const float h = Health(n), s = Shade(n);
    White(1, 0.25f, float(Millisecs()) / kSpinDivisor[n]);
    DrawImg(91, hx, hy, 2);
    SetCol(128 + s, 160 - s, 128 - s, 0.5f);
    Oval(hx, hy, 64, 64, 1, 1);
    White(0.5f, 1, 0);
    if (KELO_Font) Text(hx, hy, String(KeloTrunc(h)), 1, 1);
    // A dead hatch (health under 1) throws particles when Rnd() * 8 is below 2.
    if (h < 1 && Rnd() * 8 < 2) ThrowParticle(hx, hy, 1, 9, 0, 0);
  }
}

// The cooldown falls by 1 a tick down to -1. kdis[0] latches after a shot and clears once the
// cooldown is below 4. A shot needs the cooldown below 1, so while fire is held, shots come 30
// ticks apart. After the game ends, no shot is fired.
void Fire() {
  float& k = plr[kPlrFireCooldown];
  if (k > -1) k -= 1;
  const bool held = PlayKey(10, -2) != 0 || mdAll > 0;
  if (k < 4 || !held) kdis[0] = 0;
  if (!held || k >= 1 || kdis[0] != 0 || KELO_EndofGame != 0) return;
  const int e = FreeObj(kLastObjSlot, kObjStride);
  // With no free slot, no shot is fired and the cooldown is not reset, so the next tick tries
  // again.
  if (e < 0) return;
  PlaySFX(kSfxShot);
  kdis[0] = 1;
  k = kFireDelay;
  const float f = plr[kPlrFacing], x = plr[kPlrX], y = plr[kPlrY];
  float* b = &obj[e];
  b[kObjKind] = kKindBall;
  b[kObjX] = x;
  b[kObjY] = y;
  b[kBallVX] = -kBallSpeed * KeloSin(f);
  b[kBallVY] = -kBallSpeed * KeloCos(f);
  // The first bounce point is the muzzle, so the first trail runs from the craft to the first
  // wall.
  b[kBallBounceX] = x;
  b[kBallBounceY] = y;
  b[kBallBouncesLeft] = kBallBounces;
}

// Regeneration; returns the number of living hatches.
int RegenerateHatches() {
  // Only hatches above 0 regenerate and count as living. Cuddler clamps drained health at 0, so a
  // dead hatch stays dead. The cap at 99 is applied after regeneration.
  int live = 0;
  for (int n = 1; n <= 4; n++) {
    float& h = Health(n);
    if (h > 0) {
      h += plr[kPlrHatchRegen];
      live++;
    }
  }
  for (int n = 1; n <= 4; n++)
    if (Health(n) > 99) Health(n) = 99;
  return live;
}

void HatchLevels() {
  for (int n = 1; n <= 4; n++) {
    const float h = Health(n);
    float& level = Level(n);
    // Health above 45 gives a floor of 4, above 30 a floor of 3, above 15 a floor of 2. The floor
    // raises the level silently when health regenerates: a level-1 hatch that climbs to 16 goes
    // straight to 2.
    const float floorLevel = h > 45 ? 4 : h > 30 ? 3 : h > 15 ? 2 : 0;
    if (level < floorLevel) level = floorLevel;
    // Once the game has ended, levels only rise, with no sounds.
    if (KELO_EndofGame != 0) continue;
    // Each threshold lowers the level by one step and warns once. A hatch at 40 with level 4 drops
    // to 3.
    if (h < 45 && level == 4) { level = 3; PlaySFX(kSfxHatchWarn); }
    if (h < 30 && level == 3) { level = 2; PlaySFX(kSfxHatchWarn); }
    if (h < 15 && level == 2) { level = 1; PlaySFX(kSfxHatchWarn); }
    if (h < 1 && level == 1) {
      level = 0;
      PlaySFX(kSfxHatchAlarm);
      PlaySFX(kSfxHatchDead);
    }
  }
}

void EndRules(int live) {
  auto end = [] {
    EndGame(kEndGameOver);
    StopTune();
    KELO_MusicPlaying = 0;
  };
  // Two dead hatches end the game. For a game type above 1, any dead hatch ends it. When both
  // rules hold, end runs twice in the same tick.
  if (live <= 2) end();
  if (KELO_GameType > 1 && live != 4) end();
}

void Spawn(int c) {
  float& timer = plr[kPlrSpawnTimer];
  float& interval = plr[kPlrSpawnInterval];
  // The timer stops climbing at interval + 5.
  if (interval + 5 > timer) timer += 1;
  // With no free cuddler slot (c is -1), the timer keeps its count, so a cuddler appears as soon
  // as a slot is passed in.
  if (c == -1 || !(timer > interval)) return;
  timer = 0;
  interval -= plr[kPlrIntervalStep];
  if (interval < kSpawnFloor) interval = kSpawnFloor;
  const int W = jscrw, H = jscrh;
  int x, y;
  do {
    x = int(Rnd() * float(W + 256) - 128);
    y = int(Rnd() * float(H + 256) - 128);
  } while (!(x < -64 || y < -64 || x > W + 64 || y > H + 64));
  float* cu = &obj[c];
  // The kind is 7 to 34, which always lies inside IsCuddler's range.
  cu[kObjKind] = std::floor(Rnd() * 27.99f + 7);
  cu[kObjX] = float(x);
  cu[kObjY] = float(y);
  cu[kCuddlerSpeed] = Rnd() * 2 + 1;
  int n = int(std::floor(Rnd() * 3.99f + 1));
  // Up to three draws, preferring a living hatch; the third draw is kept even if its hatch is
  // dead.
  if (Health(n) < 1) {
    n = int(std::floor(Rnd() * 3.99f + 1));
    if (Health(n) < 1) n = int(std::floor(Rnd() * 3.99f + 1));
  }
  cu[kCuddlerTargetX] = HatchX(n);
  cu[kCuddlerTargetY] = HatchY(n);
  // The stored value is the plr index of the hatch's health, which Cuddler checks against the four
  // hatch elements.
  cu[kCuddlerHatch] = float(kPlrHatchHealth + n - 1);
}

void Spark(float x, float y, float angle) { ThrowParticle(x, y, 4, 9, angle, 0.5f + 0.5f * Rnd()); }

// The ball moves first, then is drawn as an "O" with the font.
void Ball(int e) {
  float* b = &obj[e];
  float &x = b[kObjX], &y = b[kObjY], &vx = b[kBallVX], &vy = b[kBallVY];
  x += vx;
  y += vy;
  SetSize(0.25f);
  if (KELO_Font) Text(x, y, "O", 1, 1);
  SetSize(1);
  const float lo = kWallMargin, right = float(jscrw) - kWallMargin,
              bottom = float(jscrh) - kWallMargin;
  // Left, top, right, bottom: each wall sees the position the one before left.
  for (int wall = 0; wall < 4; wall++) {
    const bool hit = wall == 0 ? x < lo : wall == 1 ? y < lo : wall == 2 ? x > right : y > bottom;
    if (!hit) continue;
    const int t = FreeObj(kLastObjSlot, kObjStride);
    switch (wall) {
      case 0: x = lo; vx = std::fabs(vx); break;
      case 1: y = lo; vy = std::fabs(vy); break;
      case 2: x = right; vx = -std::fabs(vx); break;
      default: y = bottom; vy = -std::fabs(vy); break;
    }
    // Each wall hit costs a bounce, so a corner costs two. Fired with 3, the ball dies once the
    // count goes below 0, at its fourth wall hit.
    b[kBallBouncesLeft] -= 1;
    for (int a = 0; a < 360; a += 45) Spark(x, y, float(a));
    if (t != -1) {
      float* tr = &obj[t];
      tr[kObjKind] = kKindTrail;
      tr[kTrailX1] = x;
      tr[kTrailY1] = y;
      tr[kTrailX2] = b[kBallBounceX];
      tr[kTrailY2] = b[kBallBounceY];
      tr[kTrailLife] = kTrailStartLife;
      tr[kTrailHue] = float(int64_t(TickMillisecs()) * 5 % 360);  // kept in obj: the tick clock
      tr[kTrailKills] = 0;
      // The bounce point moves only when a trail slot was found; otherwise the next trail starts
      // from the older point.
      b[kBallBounceX] = x;
      b[kBallBounceY] = y;
    }
  }
  if (b[kBallBouncesLeft] < 0) {
    for (int i = 0; i < 16; i++) Spark(x, y, float(i) * 22.5f);
    b[kObjKind] = kKindFree;
  }
}

// Kinds strictly between 6 and 50, fractions included.
bool IsCuddler(float kind) { return kind > 6 && kind < 50; }

void Kill(float* tr, float* victim) {
  const float cx = victim[kObjX], cy = victim[kObjY];
  tr[kTrailKills] += 1;
  // The n-th kill of a trail scores n * kKillPoints: 5, then 10, then 15.
  Gimme(KeloTrunc(tr[kTrailKills] * kKillPoints), cx, cy - 32, 1);
  for (int i = 0; i < 16; i++) {
    const float u1 = Rnd(), u2 = Rnd();
    ThrowParticle(cx, cy, 4, int(std::floor(u2 * 8.99f + 1)), float(i) * 22.5f, 2 * u1 + 1.5f);
  }
  // Panned by where the trail starts, not by the victim.
  const float pan = (tr[kTrailX1] - float(jscrw / 2)) / float(jscrw);
  const float u1 = Rnd(), u2 = Rnd();
  // The sound slot is 2 to 10.
  PlaySFX(int(std::floor(u2 * 8.99f + 2)), 0.6f + 0.9f * u1, 1, pan);
  // If the victim's slot comes later in this scan, Objects runs Burst on it in the same tick.
  victim[kObjKind] = kKindBurst;
  victim[kBurstRot] = Rnd() * 360;
  victim[kBurstSpin] = Rnd() * 4 - 2;
  victim[kBurstSize] = 0.1f;
}

void Trail(int e) {
  float* tr = &obj[e];
  const float x1 = tr[kTrailX1], y1 = tr[kTrailY1], x2 = tr[kTrailX2], y2 = tr[kTrailY2];
  const float life = tr[kTrailLife];
  InkRot(tr[kTrailHue], 1, 1);
  if (life > kTrailLethal) InkRot(tr[kTrailHue], 1, 1.5f);
  // The trail is fully opaque while life is 30 or more, then fades in proportion.
  Alpha(Clamp(life / 30, 0, 1));
  // The trail widens into a 5 by 5 bundle of lines as it fades.
  const float s = (60 - life) * 0.1f + 0.25f;
  for (int p = -2; p <= 2; p++)
    for (int q = -2; q <= 2; q++)
      Line(x1 + float(p) * s, y1 + float(q) * s, x2 + float(p) * s, y2 + float(q) * s);
  if (life > kTrailLethal) {
    // A hit is the trail crossing either diagonal of the cuddler's 24 by 24 square; the scan
    // goes on after one, so a trail can take several in a tick.
    for (int j = 0; j <= kLastObjSlot; j++) {
      float* v = &obj[j * kObjStride];
      if (!IsCuddler(v[kObjKind])) continue;
      const float cx = v[kObjX], cy = v[kObjY];
      if (LinesCollide(x1, y1, x2, y2, cx - 12, cy - 12, cx + 12, cy + 12) ||
          LinesCollide(x1, y1, x2, y2, cx - 12, cy + 12, cx + 12, cy - 12))
        Kill(tr, v);
    }
  }
  // Starting at 60, a trail is lethal for 20 ticks (60 down to 31.5) and is freed after 40 ticks,
  // when life reaches 0.
  tr[kTrailLife] -= 1.5f;
  if (tr[kTrailLife] < 1) tr[kObjKind] = kKindFree;
}

void Cuddler(int e, int slot) {
  float* c = &obj[e];
  float &x = c[kObjX], &y = c[kObjY], &tx = c[kCuddlerTargetX], &ty = c[kCuddlerTargetY];
  // The slot shifts the spin phase, so cuddlers do not turn in step.
  White(1, 0.5f, (KeloSin(float(Millisecs()) / 6) + 30 * float(slot)) * 16);
  DrawImg(1, x, y, KeloTrunc(c[kObjKind]));
  const float v = c[kCuddlerSpeed];
  // Each axis moves by the full speed toward the target, so a cuddler can step past it; the
  // 4-pixel pin below stops the overshoot.
  if (x > tx) x -= v;
  if (y > ty) y -= v;
  if (x < tx) x += v;
  if (y < ty) y += v;
  // Pinning the target where it arrives keeps it from oscillating about the hatch.
  if (std::fabs(x - tx) < 4) tx = x;
  if (std::fabs(y - ty) < 4) ty = y;
  // An arrived cuddler stays in place and drains its hatch by 2 * plr[kPlrCuddleDrain] every tick
  // until it is killed.
  if (std::fabs(x - tx) < 4 && std::fabs(y - ty) < 4) {
    // Only the four hatch elements: a stray index must never reach elsewhere in plr.
    const int hatch = KeloTrunc(c[kCuddlerHatch]);
    if (hatch >= kPlrHatchHealth && hatch < kPlrHatchHealth + kHatches) {
      float& h = plr[hatch];
      h -= 2 * plr[kPlrCuddleDrain];
      if (h < 0) h = 0;
    }
  }
}

void Burst(int e) {
  float* b = &obj[e];
  float& z = b[kBurstSize];
  b[kBurstRot] += b[kBurstSpin];
  // The burst grows 0.01 to 0.03 per tick from 0.1 and fades as it grows; it is freed above 0.98.
  Alpha(Clamp(1 - z, 0, 1));
  SetSize(z, z);
  SetRot(b[kBurstRot]);
  DrawImg(2, b[kObjX], b[kObjY], 0);
  z += 0.01f + 0.02f * Rnd();
  if (z > 0.98f) b[kObjKind] = kKindFree;
}

void Objects() {
  ResetDraw();
  for (int slot = 0; slot <= kLastObjSlot; slot++) {
    const int e = slot * kObjStride;
    // The kind is read again before each stage: a stage may free its slot.
    if (obj[e] == kKindBall) Ball(e);
    if (obj[e] == kKindTrail) Trail(e);
    if (IsCuddler(obj[e])) Cuddler(e, slot);
    if (obj[e] == kKindBurst) Burst(e);
    // Any slot still holding a kind of 50 or more, other than a burst, is freed at the end of its
    // turn.
    if (obj[e] >= 50 && obj[e] != kKindBurst) obj[e] = kKindFree;
  }
}

}  // namespace

int MyGame::Game() {
  const int W = jscrw, H = jscrh;
  SetCLSCol(0, 0, 0, 1);
  DoStars(0.25f, 0, 0, 0.15f);

  ResetDraw();
  DrawImg(68, float(W / 2), float(H / 2), 0);
  DrawImg(68, float(W / 2 - 128), float(H / 2 + 128), 2);
  ResetDraw();
  if (!KELO_NoDraw) Grid();  // only drawing, and a tenth of a verification's time

  // Steering stops once the game has ended, but KeepInArena still clamps the craft.
  if (KELO_EndofGame == 0) Steer();
  KeepInArena();
  HatchPointers();

  ResetDraw();
  SetSize(0.55f);
  SetCol(255, 255, 255, 0.5f);
  DrawImg(91, float(W / 2), float(H / 2), 0);

  Hatches();
  White(1, 0.5f, plr[kPlrFacing]);
  DrawImg(1, plr[kPlrX], plr[kPlrY], 0);

  Fire();
  // The cuddler slot is taken before Objects runs, so a slot freed by this tick's objects waits
  // until the next tick.
  const int c = FreeObj(kLastCuddlerSlot, kObjStride);
  const int live = RegenerateHatches();
  HatchLevels();
  EndRules(live);
  // Spawn runs after EndRules, so the spawn timer still advances on the tick the game ends.
  Spawn(c);
  // Fire ran earlier in the tick, so a new ball moves and draws in the same tick it is fired.
  Objects();
  ShowScores(1, 1, 0, 0, 0, 0);
  return 0;
}
