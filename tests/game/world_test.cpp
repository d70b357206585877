// The world arrays: the reset ranges, first-fit slots, score credit and the segment test.
#include "game/world.h"

#include <gtest/gtest.h>

#include "kelo/particles.h"
#include "kelo/state.h"
#include "support/kelo/test_host.h"

namespace {

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override { host.Start(); }  // every global at its start value; a clock
  TestHost host;
};

TEST_F(WorldTest, FreeObjFirstFit) {
  for (int k = 0; k <= 100; ++k) obj[k * kObjStride] = 1;
  EXPECT_EQ(FreeObj(100, 10), -1);
  obj[37 * kObjStride] = 0;
  EXPECT_EQ(FreeObj(100, 10), 370);
  EXPECT_EQ(FreeObj(36, 10), -1);  // count is the last slot looked at
  obj[0] = 0;
  EXPECT_EQ(FreeObj(100, 10), 0);
  // Another stride tests other elements but still answers in slots of 10.
  obj[0] = 1;
  obj[20] = 1;
  obj[40] = 0;
  EXPECT_EQ(FreeObj(5, 20), 20);
  // A search reaching past the array finds nothing there.
  for (int e = 0; e < kObjLength; e += 1000) obj[e] = 1;
  EXPECT_EQ(FreeObj(1000000, 1000), -1);
}

TEST_F(WorldTest, GimmeCreditsAndShows) {
  KELO_Partto = 249;
  Gimme(5, -3717, 40, 1);
  EXPECT_EQ(plr[kPlrScore], 5.0f);
  EXPECT_EQ(plr[kPlrScoreEvents], 1.0f);
  EXPECT_EQ(KELO_Partto, 249);  // no pop-up without a position

  Gimme(7, 120, 40, 8);  // no such player: shown, not credited
  EXPECT_EQ(KELO_Partto, 0);
  const float want[10] = {10, 120, 40, 0, 0, 0, 0, 1, 7, 3};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(part[i], want[i]) << i;
  EXPECT_EQ(plr[kPlrScore], 5.0f);

  Gimme(3, 0, 0, 7);
  EXPECT_EQ(plr[6 * kPlrStride + kPlrScore], 3.0f);
  Gimme(3, 0, 0, 0);
  Gimme(3, 0, 0, -1);
  EXPECT_EQ(plr[kPlrScoreEvents], 1.0f);
}

TEST_F(WorldTest, LinesCollide) {
  struct Case {
    float s[8];
    int hit, px, py;
  } cases[] = {
      {{0, 0, 10, 10, 0, 10, 10, 0}, 1, 5, 5},           // an X
      {{0, 0, 10, 0, 10, 0, 10, 10}, 1, 10, 0},          // a shared end point
      {{0, 0, 10, 0, 5, 0, 5, 7.9f}, 1, 5, 0},           // a T
      {{0, 0, 10, 0, 5, 0, 15, 0}, 0, -3717, -3717},     // collinear overlap
      {{0, 0, 10, 0, 0, 1, 10, 1}, 0, -3717, -3717},     // parallel
      {{0, 0, 10, 0, 11, -5, 11, 5}, 0, -3717, -3717},   // would cross past the end
      {{-3.5f, -3.5f, 3.5f, 3.5f, -3.5f, 3.5f, 3.5f, -3.5f}, 1, 0, 0},
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0, -3717, -3717},       // points
  };
  for (const Case& c : cases) {
    KELO_ColPointX = KELO_ColPointY = 99;
    const float* s = c.s;
    EXPECT_EQ(LinesCollide(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]), c.hit)
        << s[0] << "," << s[1] << " " << s[4] << "," << s[5];
    EXPECT_EQ(KELO_ColPointX, c.px);
    EXPECT_EQ(KELO_ColPointY, c.py);
  }
}

TEST_F(WorldTest, ResetsClearTheirRanges) {
  grid[0] = grid[kGridCleared - 1] = grid[kGridCleared] = grid[kGridLength - 1] = 1;
  obj[kObjCleared - 1] = obj[kObjCleared] = 1;
  plr[kPlrLength - 1] = 1;
  part[5] = 1;
  KELO_EndofGame = 40;
  KELO_EndReason = 3;
  FlushGame();
  EXPECT_EQ(grid[0], 0.0f);
  EXPECT_EQ(grid[kGridCleared - 1], 0.0f);
  EXPECT_EQ(grid[kGridCleared], 1.0f);
  EXPECT_EQ(grid[kGridLength - 1], 1.0f);
  EXPECT_EQ(obj[kObjCleared - 1], 0.0f);
  EXPECT_EQ(obj[kObjCleared], 1.0f);
  EXPECT_EQ(plr[kPlrLength - 1], 0.0f);
  EXPECT_EQ(part[5], 0.0f);
  EXPECT_EQ(KELO_EndofGame, 0);
  EXPECT_EQ(KELO_EndReason, 0);
}

TEST_F(WorldTest, Dist) {
  EXPECT_EQ(Dist(0, 0, 3, 4), 5.0f);
  EXPECT_EQ(Dist(1, 1, 1, 1), 0.0f);
  EXPECT_FLOAT_EQ(Dist(-1e20f, 0, 1e20f, 0), 2e20f);  // no overflow on the way
}

}  // namespace
