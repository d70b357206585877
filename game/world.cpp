// The world arrays and the helpers the gameplay uses on them.
#include "game/world.h"

#include <algorithm>
#include <iterator>
#include <cmath>

#include "kelo/particles.h"
#include "kelo/state.h"

float grid[kGridLength];
float plr[kPlrLength];
float obj[kObjLength];
int KELO_ColPointX = 0, KELO_ColPointY = 0;

void gameWorldInit() {
  std::fill(std::begin(grid), std::end(grid), 0.0f);
  std::fill(std::begin(plr), std::end(plr), 0.0f);
  std::fill(std::begin(obj), std::end(obj), 0.0f);
  KELO_ColPointX = 0;
  KELO_ColPointY = 0;
}

// Clears only the first kGridCleared elements of grid, and below only the first 510 object slots;
// gameWorldInit clears all three arrays whole.
void ResetGrid() { std::fill(grid, grid + kGridCleared, 0.0f); }
void ResetPlrs() { std::fill(std::begin(plr), std::end(plr), 0.0f); }
void ResetObjs() { std::fill(obj, obj + kObjCleared, 0.0f); }

void FlushGame() {
  ResetGrid();
  ResetPlrs();
  ResetObjs();
  ResetParticles();
  ResetStars();
  KELO_EndofGame = 0;
  KELO_EndReason = 0;
}

int FreeObj(int count, int stride) {
  // Slots whose element would fall outside obj count as taken: nothing is read past it.
  for (long i = 0; i <= count; ++i) {
    long e = i * stride;
    if (e < 0 || e >= kObjLength) break;
    if (obj[e] == 0.0f) return int(i * 10);
  }
  return -1;
}

void Gimme(int amount, float x, float y, int player) {
  if (x != float(kNoPosition)) {
    // Advances the particle ring cursor. C++ % keeps the sign of its left operand, so a negative
    // cursor is brought back into 0..kPartSlots - 1.
    KELO_Partto = (KELO_Partto + 1) % kPartSlots;
    if (KELO_Partto < 0) KELO_Partto += kPartSlots;
    float* p = part + KELO_Partto * kPartStride;
    p[kPartKind] = float(kPartNumber);
    p[kPartX] = x;
    p[kPartY] = y;
    p[kPartVX] = p[kPartVY] = p[kPartRot] = p[kPartSpin] = 0.0f;
    p[kPartLife] = 1.0f;
    p[kPartAux] = float(amount);
    p[kPartColour] = 3.0f;
  }
  // A player outside 1..7 gets no credit; only the pop-up is shown.
  if (player >= 1 && player <= kPlrMax) {
    float* p = plr + (player - 1) * kPlrStride;
    p[kPlrScore] += float(amount);
    p[kPlrScoreEvents] += 1.0f;
  }
}

namespace {
// Truncation toward zero into the int range.
int TruncInt(float v) {
  // NaN fails v == v and gives 0. 2147483648.0f is exactly 2^31, so any value at or past the int
  // limits is clamped rather than converted out of range.
  if (!(v == v)) return 0;
  if (v >= 2147483648.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return int(v);
}
}  // namespace

int LinesCollide(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
  // Set first, so every miss leaves kNoPosition in both.
  KELO_ColPointX = kNoPosition;
  KELO_ColPointY = kNoPosition;
  // d is the cross product of the two directions, which is 0 for parallel or collinear segments.
  // ua and ub are the positions along the first and second segment, and each must lie in 0..1 for
  // a hit. Example: (0,0)-(10,0) against (5,-5)-(5,5) gives d = 100, ua = ub = 0.5 and the point
  // (5,0).
  float d = (y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1);
  if (d == 0.0f) return 0;
  float ua = ((x4 - x3) * (y1 - y3) - (y4 - y3) * (x1 - x3)) / d;
  if (ua < 0.0f || ua > 1.0f) return 0;
  float ub = ((x2 - x1) * (y1 - y3) - (y2 - y1) * (x1 - x3)) / d;
  if (ub < 0.0f || ub > 1.0f) return 0;
  KELO_ColPointX = TruncInt(x1 + ua * (x2 - x1));
  KELO_ColPointY = TruncInt(y1 + ua * (y2 - y1));
  return 1;
}

float Dist(float x1, float y1, float x2, float y2) {
  // Differences and squares are taken in double, so large coordinates lose less precision before
  // the result is rounded to float.
  double dx = double(x2) - double(x1), dy = double(y2) - double(y1);
  return float(std::sqrt(dx * dx + dy * dy));
}
