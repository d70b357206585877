// The world arrays of a running game: free-form `grid`, the player records `plr` and the
// object records `obj`, flat float arrays created once, every integer stored as an exact
// float; and the helpers the gameplay uses on them. Main thread only.
#pragma once

// ---- sizes -----------------------------------------------------------------------------
constexpr int kGridLength = 5500000;
constexpr int kGridCleared = 5000000;  // ResetGrid clears only these
constexpr int kPlrLength = 1024;
constexpr int kObjLength = 10240;
constexpr int kObjCleared = 5100;      // ResetObjs clears the first 510 slots

// ---- player record: player p (1..7) at (p - 1) * kPlrStride -----------------------------
constexpr int kPlrStride = 100;
constexpr int kPlrMax = 7;
constexpr int kPlrX = 1;
constexpr int kPlrY = 2;
constexpr int kPlrFacing = 5;          // degrees, not normalised
constexpr int kPlrAim = 6;             // degrees
constexpr int kPlrFireCooldown = 7;    // ticks until the next shot
constexpr int kPlrHatchHealth = 11;    // 11..14, hatches 1..4, 0 to 99
constexpr int kPlrHatchShade = 15;     // 15..18, 100 - health
constexpr int kPlrSpawnTimer = 21;
constexpr int kPlrSpawnInterval = 22;
constexpr int kPlrIntervalStep = 23;
constexpr int kPlrHatchRegen = 24;
constexpr int kPlrCuddleDrain = 25;
constexpr int kPlrScore = 50;
constexpr int kPlrScoreEvents = 52;
constexpr int kPlrHatchLevel = 61;     // 61..64
constexpr int kHatches = 4;

// ---- object record: slot k at k * kObjStride; element 0 the kind, 0 free ----------------
constexpr int kObjStride = 10;
constexpr int kObjKind = 0;
constexpr int kObjX = 1;
constexpr int kObjY = 2;
// ball
constexpr int kBallVX = 3;
constexpr int kBallVY = 4;
constexpr int kBallBounceX = 7;
constexpr int kBallBounceY = 8;
constexpr int kBallBouncesLeft = 9;
// trail: first end is the new bounce point, second the previous one
constexpr int kTrailX1 = 1;
constexpr int kTrailY1 = 2;
constexpr int kTrailX2 = 3;
constexpr int kTrailY2 = 4;
constexpr int kTrailLife = 5;
constexpr int kTrailHue = 6;
constexpr int kTrailKills = 9;
// cuddler
constexpr int kCuddlerTargetX = 3;
constexpr int kCuddlerTargetY = 4;
constexpr int kCuddlerSpeed = 6;
constexpr int kCuddlerHatch = 8;       // the plr element of its hatch's health
// burst
constexpr int kBurstRot = 5;
constexpr int kBurstSpin = 6;
constexpr int kBurstSize = 7;

// Kinds.
constexpr int kKindFree = 0;
constexpr int kKindBall = 1;
constexpr int kKindTrail = 2;
constexpr int kKindCuddlerFirst = 7;   // the kind is also the frame of image 1
constexpr int kKindCuddlerLast = 34;
constexpr int kKindBurst = 64;

extern float grid[kGridLength];
extern float plr[kPlrLength];
extern float obj[kObjLength];
extern int KELO_ColPointX, KELO_ColPointY;  // last hit point of LinesCollide, or -3717

void ResetGrid();
void ResetPlrs();
void ResetObjs();
// ResetGrid, ResetPlrs, ResetObjs, ResetParticles, ResetStars; KELO_EndofGame and
// KELO_EndReason back to 0.
void FlushGame();
// i * 10 for the first i in 0..count whose obj[i * stride] is 0, else -1.
int FreeObj(int count, int stride);
// Credits `amount` to player 1..7 and, unless x is -3717, shows it as a pop-up particle.
void Gimme(int amount, float x, float y, int player);
// 1 when the two segments cross or touch (the point in KELO_ColPointX/Y); parallel ones,
// overlapping or not, never do.
int LinesCollide(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
float Dist(float x1, float y1, float x2, float y2);

void gameWorldInit();
