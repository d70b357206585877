// The particle ring and the starfield.
#include "kelo/particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/kelo/draw_fixture.h"

namespace {

using ParticlesTest = KeloDrawTest;

float* Slot(int s) { return part + s * kPartStride; }
float* Star(int t) { return astar + t * kStarStride; }

TEST_F(ParticlesTest, ThrowDrawsItsRandomValuesInOrder) {
  for (int kind : {4, 3}) {
    SCOPED_TRACE(kind);
    Seed = 777;
    float u1 = Rnd(), u2 = Rnd(), u3 = Rnd(), u4 = Rnd();
    Seed = 777;
    ThrowParticle(400, 300, kind, 5, 90, 2);
    const float* p = Slot(KELO_Partto);
    EXPECT_EQ(p[kPartKind], kind);
    EXPECT_EQ(p[kPartX], 400);
    EXPECT_NEAR(p[kPartVX], 2, 1e-6);  // 90 degrees is right
    EXPECT_NEAR(p[kPartVY], 0, 1e-6);
    EXPECT_EQ(p[kPartRot], u1 * 360);
    EXPECT_EQ(p[kPartSpin], u2 * 6 - 3);
    EXPECT_EQ(p[kPartLife], 1);
    EXPECT_EQ(p[kPartAux], kind == 3 ? 300 + u4 * 32 - 16 : std::floor(u3 * 15.99f));
    EXPECT_EQ(p[kPartColour], 5);
  }
  ThrowSpark(0, 0, 9, 0, 3);  // angle 0 is up
  EXPECT_EQ(Slot(KELO_Partto)[kPartKind], kPartSpark);
  EXPECT_NEAR(Slot(KELO_Partto)[kPartVY], -3, 1e-6);
}

TEST_F(ParticlesTest, TheRingOverwritesTheOldest) {
  for (int i = 0; i < 251; ++i) ThrowParticle(float(i), 0, 1 + i % 4, 1, 0, 0);
  EXPECT_EQ(KELO_Partto, 1);
  EXPECT_EQ(Slot(1)[kPartX], 250);  // the first throw went to slot 1, the last as well
  EXPECT_EQ(Slot(0)[kPartX], 249);
  // A cursor pushed out of the ring by other code still lands inside it.
  for (int bad : {-7, 1000, -2147483647}) {
    KELO_Partto = bad;
    ThrowParticle(1, 2, 4, 1, 0, 0);
    EXPECT_GE(KELO_Partto, 0);
    EXPECT_LT(KELO_Partto, kPartSlots);
  }
  ResetParticles();
  for (int i = 0; i <= kPartSlots * kPartStride; ++i) ASSERT_EQ(part[i], 0) << i;
}

TEST_F(ParticlesTest, LifetimesByKind) {
  struct Case {
    int kind, ticks, image;
  };
  // Life falls in float: fifty steps of 0.02f leave about 4e-7, so a particle of that fade
  // is drawn a 51st time, all but transparent (and a hundred of 0.01f leave the same).
  for (const Case& c : std::vector<Case>{{kPartSpark, 67, 71},
                                         {kPartSmoke, 51, 72},
                                         {kPartSlowSmoke, 101, 72},
                                         {kPartDebris, 51, 70},
                                         {kPartBouncer, 51, 70},
                                         {42, 51, 70}}) {
    SCOPED_TRACE(c.kind);
    KELO_ImgD[c.image] = 16;
    ResetParticles();
    ThrowParticle(400, 300, c.kind, 2, 0, 0);
    const int s = KELO_Partto;
    int lived = 0;
    for (int t = 0; t < 200 && Slot(s)[kPartKind] > 0; ++t) {
      Sprtup = 0;
      DoParticles();
      ++lived;
      ASSERT_EQ(Sprtup, 1);
      EXPECT_EQ(Rec(0)[kSprSlot], c.image);
      EXPECT_EQ(Rec(0)[kSprFrame], s % 16);
    }
    EXPECT_EQ(lived, c.ticks);
    EXPECT_EQ(Slot(s)[kPartLife], 0);
  }
}

TEST_F(ParticlesTest, SmokeGrowsSwaysAndRises) {
  KELO_ImgD[kImgPartSmoke] = 16;
  ThrowParticle(400, 300, kPartSmoke, 9, 0, 0);  // slot 1
  KELO_Ticks = 144;  // 2400 ms on the tick clock: 100 degrees, plus 35 for the slot
  DoParticles();
  EXPECT_NEAR(Slot(1)[kPartX], 400 + 0.3 * std::sin(135 * 0.017453292), 1e-4);
  EXPECT_LT(Slot(1)[kPartVY], -0.02f);
  EXPECT_EQ(Rec(0)[kSprSizeX], 1);  // drawn at life 1
  EXPECT_EQ(Rec(0)[kSprAlpha], 1);
  for (int t = 0; t < 48; ++t) DoParticles();
  const float* last = KELO_Draw + (Sprtup - 1) * kSprFloats;
  EXPECT_GT(last[kSprSizeX], 4.8f);
  EXPECT_LT(last[kSprSizeX], 5);
  EXPECT_NEAR(last[kSprAlpha], 0.04f, 1e-4);
}

TEST_F(ParticlesTest, BouncingDebrisStaysNearItsGround) {
  ThrowParticle(400, 300, kPartBouncer, 1, 0, 0);
  float* p = Slot(KELO_Partto);
  const float ground = p[kPartAux];
  EXPECT_GE(ground, 284);
  EXPECT_LE(ground, 316);
  int bounces = 0;
  float lowest = 0;
  for (int t = 0; t < 49; ++t) {
    float vy = p[kPartVY];
    DoParticles();
    if (p[kPartVY] < 0 && vy >= 0) ++bounces;
    lowest = std::max(lowest, p[kPartY]);
  }
  EXPECT_GE(bounces, 2);
  EXPECT_LT(lowest, ground + 8);
}

TEST_F(ParticlesTest, ScoreNumbersRiseYellowAndAccelerate) {
  KELO_Font = 99;
  KELO_ImgD[99] = 128;
  // A pop-up as the game's score credit writes it: at rest, yellow, showing 15.
  float* p = Slot(3);
  const float popup[10] = {kPartNumber, 400, 300, 0, 0, 0, 0, 1, 15, 3};
  std::copy(popup, popup + 10, p);
  std::vector<float> vys;
  for (int t = 0; t < 20; ++t) {
    Sprtup = 0;
    DoParticles();
    vys.push_back(p[kPartVY]);
  }
  EXPECT_NEAR(vys[0], -0.02f, 1e-6);
  EXPECT_NEAR(vys[16], -0.34f, 1e-5);
  EXPECT_EQ(vys[17], -0.35f);
  EXPECT_EQ(vys[19], -0.35f);
  EXPECT_LT(p[kPartY], 300);
  // Two glyphs, centred on the particle, yellow, at size 0.3.
  ASSERT_EQ(Sprtup, 2);
  EXPECT_EQ(Rec(0)[kSprFrame], '1' - 32);
  EXPECT_EQ(Rec(1)[kSprFrame], '5' - 32);
  EXPECT_EQ(std::vector<float>(Rec(0) + kSprRed, Rec(0) + kSprSizeX + 1),
            (std::vector<float>{255, 255, 25.5f, 0.3f}));
  // Without a font the number is skipped, the particle lives on.
  KELO_Font = 0;
  Sprtup = 0;
  DoParticles();
  EXPECT_EQ(Sprtup, 0);
  EXPECT_EQ(p[kPartKind], kPartNumber);
}

TEST_F(ParticlesTest, ParticlesLeavingTheScreenDie) {
  ThrowParticle(400, 300, kPartSpark, 1, 0, 0);
  const int s = KELO_Partto;
  DoParticles();
  EXPECT_EQ(Slot(s)[kPartKind], kPartSpark);
  scrx = 400 + 129;  // the camera moves: the spark is now 129 units left of the screen
  DoParticles();
  EXPECT_EQ(Slot(s)[kPartKind], 0);
}

TEST_F(ParticlesTest, StarsStartInsideTheMarginAndDrift) {
  host.ms = 4321;  // the seed comes from the clock
  ResetStars();
  for (int t = 0; t < kStarCount; ++t) {
    const float* a = Star(t);
    ASSERT_GE(a[kStarFrame], 0);
    ASSERT_LE(a[kStarFrame], 15);
    ASSERT_GE(a[kStarX], -128);
    ASSERT_LT(a[kStarX], 800 + 128);
    ASSERT_GE(a[kStarY], -128);
    ASSERT_LT(a[kStarY], 600 + 128);
    ASSERT_GE(a[kStarDepth], 0.25f);
    ASSERT_LT(a[kStarDepth], 0.9f);
  }
  // Star 0 kept away from the edges so the drift alone moves it.
  Star(0)[kStarX] = 400;
  Star(0)[kStarY] = 300;
  const float depth = Star(0)[kStarDepth];
  KELO_ScrollX = 2;
  KELO_ScrollY = -1;
  DoStars(0.25f, 0, 0, 0.15f);
  EXPECT_FLOAT_EQ(Star(0)[kStarX], 400 + 0.25f * depth);
  EXPECT_FLOAT_EQ(Star(0)[kStarY], 300);
  DoStars(0.25f, 0, 1, 0.15f);  // the camera's step adds to the drift
  EXPECT_FLOAT_EQ(Star(0)[kStarX], 400 + 0.25f * depth + 2.25f * depth);
  EXPECT_FLOAT_EQ(Star(0)[kStarY], 300 - depth);
  ASSERT_EQ(Sprtup, 2 * kStarCount);
  const float* rec = Rec(kStarCount);
  EXPECT_EQ(rec[kSprSlot], kImgStars);
  EXPECT_EQ(rec[kSprSizeX], 0.15f);
  EXPECT_FLOAT_EQ(rec[kSprAlpha], depth * 0.8f);
  EXPECT_EQ(rec[kSprRot], Star(0)[kStarRot]);
}

TEST_F(ParticlesTest, StarsWrapToTheOppositeEdge) {
  struct Case {
    float x, y, dx, dy;
    float wantX, wantY;  // kAny: anywhere along that edge
  };
  const float kAny = -999;
  for (const Case& c : std::vector<Case>{{-127.5f, 300, -1, 0, 928, kAny},
                                         {400, -127.5f, 0, -1, kAny, 728},
                                         {927.5f, 300, 1, 0, -128, kAny},
                                         {400, 727.5f, 0, 1, kAny, -128}}) {
    ResetStars();
    Star(0)[kStarX] = c.x;
    Star(0)[kStarY] = c.y;
    Star(0)[kStarDepth] = 1;
    DoStars(c.dx, c.dy, 0, 1);
    const float* a = Star(0);
    if (c.wantX != kAny) {  // left or right edge: a new height
      EXPECT_EQ(a[kStarX], c.wantX);
      EXPECT_GE(a[kStarY], 0);
      EXPECT_LT(a[kStarY], 600);
    } else {  // top or bottom edge: a new x
      EXPECT_EQ(a[kStarY], c.wantY);
      EXPECT_GE(a[kStarX], 0);
      EXPECT_LT(a[kStarX], 800);
    }
    EXPECT_GE(a[kStarDepth], 0.25f);
    EXPECT_LT(a[kStarDepth], 0.9f);
  }
}

}  // namespace
