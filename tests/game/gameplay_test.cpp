// The rules of one tick of play, on the headless test host with a scripted clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "game/gameplay_fixture.h"
#include "host/vt_random.h"
#include "kelo/ingame.h"
#include "kelo/particles.h"
#include "kelo/profile.h"
#include "kelo/sound.h"

namespace {

constexpr float kCx = 400, kCy = 300;  // the centre of the 800 x 600 virtual screen

// Sets the mixed control set's stick after the framework's update, every tick.
void HoldStick(PlayApp& game, float sx, float sy) {
  game.before = [sx, sy] {
    KELO_Control[kControlChannels + 21] = sx;
    KELO_Control[kControlChannels + 22] = sy;
  };
}

// Empties the object table and keeps spawning away for the next `ticks` ticks.
void QuietWorld() {
  for (int k = 0; k <= kLastObjSlot; k++) Slot(k)[kObjKind] = 0;
  P(kPlrSpawnTimer) = -100000;
}

// Effects fired during `body`, counted by the channels they take (the effects are loaded).
template <class F>
int SoundsDuring(F body) {
  int before = KELO_LChan;
  body();
  return (KELO_LChan - before + kSfxChannels) % kSfxChannels;
}

TEST_F(GameplayTest, StartsOnTheRingAndStaysOnItWhenPushedOut) {
  StartGame();
  host_.Tick();
  // The starting point (W/2 - 64, H/2 - 64) lies outside the ring: it is pulled in along its
  // own direction, up and to the left.
  EXPECT_NEAR(P(kPlrX), kCx - 64 / std::sqrt(2.0f), 1e-3);
  EXPECT_NEAR(P(kPlrY), kCy - 64 / std::sqrt(2.0f), 1e-3);

  // Across the inside, then held against the far side of the ring.
  HoldStick(game(), 1, 0.5f);
  for (int i = 0; i < 60; i++) {
    host_.Tick();
    ASSERT_LE(std::hypot(P(kPlrX) - kCx, P(kPlrY) - kCy), 64 + 1e-3) << "tick " << i;
  }
  EXPECT_NEAR(std::hypot(P(kPlrX) - kCx, P(kPlrY) - kCy), 64, 1e-3);
  EXPECT_GT(P(kPlrX), kCx + 50);  // round to the side the stick pushes to
  EXPECT_GT(P(kPlrY), kCy);
}

TEST_F(GameplayTest, SteeringMovesAlwaysButTurnsOnlyPastTheThreshold) {
  struct Case {
    float sx, sy;
    float dx, dy;     // movement in one tick
    float aim;        // aim afterwards
    float facing;     // facing afterwards, from 0
  } cases[] = {
      {0, 0, 0, 0, 0, 0},                // centred: nothing changes
      {0.06f, 0, 0.18f, 0, 0, 0},        // 3 x 0.06 = 0.18: moves, does not turn
      {0, 0.06f, 0, 0.18f, 0, 0},
      {0.1f, 0, 0.3f, 0, -90, -8},       // past 0.2: aims right, turns by the limit
      {1, 0, 3, 0, -90, -8},
      {-1, 0, -3, 0, 90, 8},             // left turns the other way
      {0, -1, 0, -3, 0, 0},              // straight up is the facing already
      {0, 1, 0, 3, -180, -8},            // straight behind: the long way is never taken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stick " << c.sx << ", " << c.sy);
    StartGame();
    host_.Tick();  // onto the ring
    P(kPlrX) = kCx;
    P(kPlrY) = kCy;
    P(kPlrFacing) = 0;
    P(kPlrAim) = 0;
    HoldStick(game(), c.sx, c.sy);
    host_.Tick();
    EXPECT_NEAR(P(kPlrX) - kCx, c.dx, 1e-4);
    EXPECT_NEAR(P(kPlrY) - kCy, c.dy, 1e-4);
    EXPECT_NEAR(P(kPlrAim), c.aim, 1e-3);
    EXPECT_FLOAT_EQ(P(kPlrFacing), c.facing);
  }
}

TEST_F(GameplayTest, CraftTurnsTowardsTheStickAndSettles) {
  StartGame();
  HoldStick(game(), 1, 0);  // aim -90
  host_.Ticks(11);
  EXPECT_FLOAT_EQ(P(kPlrFacing), -88);  // 8 degrees a tick
  host_.Ticks(20);
  const float settled = P(kPlrFacing);
  EXPECT_LE(std::fabs(settled - -90), 1);
  host_.Ticks(20);
  EXPECT_FLOAT_EQ(P(kPlrFacing), settled);  // no hunting about the aim
}

TEST_F(GameplayTest, RealKeysSteerTheCraft) {
  StartGame();
  host_.Press(KEY_LEFT);
  host_.Ticks(5);
  EXPECT_GT(P(kPlrFacing), 0);  // turning left (anticlockwise) as the arrow says
  EXPECT_LT(P(kPlrX), kCx);
}

// Ticks at which a shot left, over the next `ticks` ticks: the cooldown was run out and
// stands at the full delay again.
std::vector<int> ShotTicks(TestHost& host, int ticks) {
  std::vector<int> shots;
  for (int t = 1; t <= ticks; t++) {
    const float before = P(kPlrFireCooldown);
    host.Tick();
    if (before <= 1 && P(kPlrFireCooldown) == kFireDelay) shots.push_back(t);
  }
  return shots;
}

TEST_F(GameplayTest, HeldFireShootsAtTick60ThenEvery30) {
  StartGame();
  LockKeys();  // as the menu leaves them: firing must not wait for a release
  host_.Press('Z');
  EXPECT_EQ(ShotTicks(host_, 60), std::vector<int>{60});
  // A ball from the craft along its facing (up).
  ASSERT_EQ(CountKind(1, 1), 1);
  const float* b = Slot(0);
  EXPECT_EQ(b[kObjKind], kKindBall);
  EXPECT_FLOAT_EQ(b[kObjX], P(kPlrX));
  EXPECT_FLOAT_EQ(b[kObjY], P(kPlrY) - 32);  // it has flown one tick already
  EXPECT_FLOAT_EQ(b[kBallVX], 0);
  EXPECT_FLOAT_EQ(b[kBallVY], -32);
  EXPECT_EQ(b[kBallBouncesLeft], 3);
  EXPECT_EQ(ShotTicks(host_, 90), (std::vector<int>{30, 60, 90}));
}

TEST_F(GameplayTest, FireLatchAndCooldown) {
  StartGame();
  host_.Ticks(80);
  EXPECT_EQ(P(kPlrFireCooldown), -1);  // counts down to -1 and stops
  EXPECT_EQ(kdis[0], 0);               // released fire clears the latch
  EXPECT_EQ(CountKind(1, 1), 0);

  // With the cooldown run out a press shoots in the very tick it is seen.
  host_.Press('Z');
  host_.Tick();
  EXPECT_EQ(CountKind(1, 1), 1);
  EXPECT_EQ(kdis[0], 1);
  EXPECT_EQ(P(kPlrFireCooldown), kFireDelay);
  host_.Ticks(26);  // cooldown 4: still latched while held
  EXPECT_EQ(kdis[0], 1);
  host_.Tick();  // cooldown 3
  EXPECT_EQ(kdis[0], 0);

  // The pointer held anywhere fires too.
  host_.Release('Z');
  host_.Ticks(40);
  QuietWorld();
  host_.VirtualPointer(700, 500, true);
  host_.Tick();
  EXPECT_EQ(CountKind(1, 1), 1);

  // Nothing is fired once the game is ending.
  host_.VirtualPointer(700, 500, false);
  host_.Ticks(40);
  QuietWorld();
  KELO_EndofGame = 1;
  host_.Press('Z');
  host_.Ticks(40);
  EXPECT_EQ(CountKind(1, 1), 0);
}

TEST_F(GameplayTest, BallBouncesOffEachWall) {
  struct Case {
    float x, y, vx, vy;
    float bx, by, bvx, bvy;  // after the bounce
  } cases[] = {
      {20, 300, -32, 0, 8, 300, 32, 0},        // left
      {400, 20, 0, -32, 400, 8, 0, 32},        // top
      {780, 300, 32, 0, 792, 300, -32, 0},     // right
      {400, 580, 0, 32, 400, 592, 0, -32},     // bottom
  };
  StartGame();
  host_.Tick();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.x << ", " << c.y);
    QuietWorld();
    PutBall(100, c.x, c.y, c.vx, c.vy);
    int sparks = KELO_Partto;
    host_.Tick();
    const float* b = Slot(100);
    EXPECT_FLOAT_EQ(b[kObjX], c.bx);
    EXPECT_FLOAT_EQ(b[kObjY], c.by);
    EXPECT_FLOAT_EQ(b[kBallVX], c.bvx);
    EXPECT_FLOAT_EQ(b[kBallVY], c.bvy);
    EXPECT_EQ(b[kBallBouncesLeft], 2);
    EXPECT_EQ((KELO_Partto - sparks + kPartSlots) % kPartSlots, 8);
    // A trail from the bounce point back to the firing point, in the first free slot.
    const float* t = Slot(0);
    EXPECT_EQ(t[kObjKind], kKindTrail);
    EXPECT_FLOAT_EQ(t[kTrailX1], c.bx);
    EXPECT_FLOAT_EQ(t[kTrailY1], c.by);
    EXPECT_FLOAT_EQ(t[kTrailX2], c.x);
    EXPECT_FLOAT_EQ(t[kTrailY2], c.y);
    EXPECT_EQ(t[kTrailLife], 60);
    EXPECT_EQ(t[kTrailKills], 0);
    EXPECT_GE(t[kTrailHue], 0);
    EXPECT_LT(t[kTrailHue], 360);
    EXPECT_FLOAT_EQ(b[kBallBounceX], c.bx);
  }
}

TEST_F(GameplayTest, BallInACornerBouncesTwiceInOneTick) {
  StartGame();
  host_.Tick();
  QuietWorld();
  PutBall(100, 10, 10, -32, -32);
  host_.Tick();
  const float* b = Slot(100);
  EXPECT_EQ(b[kBallBouncesLeft], 1);
  EXPECT_FLOAT_EQ(b[kObjX], 8);
  EXPECT_FLOAT_EQ(b[kObjY], 8);
  EXPECT_FLOAT_EQ(b[kBallVX], 32);
  EXPECT_FLOAT_EQ(b[kBallVY], 32);
  // Left first, at (8, -22); then the top, at (8, 8), joined to the first.
  EXPECT_EQ(Slot(0)[kTrailX1], 8);
  EXPECT_EQ(Slot(0)[kTrailY1], -22);
  EXPECT_EQ(Slot(0)[kTrailX2], 10);
  EXPECT_EQ(Slot(0)[kTrailY2], 10);
  EXPECT_EQ(Slot(1)[kTrailY1], 8);
  EXPECT_EQ(Slot(1)[kTrailY2], -22);
}

TEST_F(GameplayTest, BallFiredUpDiesAtItsFourthBounceLeavingFourTrails) {
  StartGame();
  host_.Tick();
  QuietWorld();
  PutBall(100, kCx, kCy, 0, -32);
  std::vector<std::pair<float, float>> trails;  // (new end, old end) of each new trail
  int ticks = 0;
  while (Slot(100)[kObjKind] == kKindBall && ticks < 200) {
    host_.Tick();
    ticks++;
    for (int k = 0; k < 100; k++)
      if (Slot(k)[kObjKind] == kKindTrail && Slot(k)[kTrailLife] == 60)
        trails.push_back({Slot(k)[kTrailY1], Slot(k)[kTrailY2]});
  }
  // Up 10 ticks to the top at y = 8, then 19 ticks per crossing to 592 and back.
  EXPECT_EQ(ticks, 10 + 19 + 19 + 19);
  using E = std::pair<float, float>;
  EXPECT_EQ(trails, (std::vector<E>{{8, kCy}, {592, 8}, {8, 592}, {592, 8}}));
}

TEST_F(GameplayTest, OneTrailKillsThreeCuddlersInOneTickFor5And10And15) {
  StartGame();
  host_.Tick();
  QuietWorld();
  const float score = P(kPlrScore);
  PutTrail(0, 100, 300, 700, 300, 60);
  PutCuddler(1, 200, 300, 200, 300, 1, 1);
  PutCuddler(2, 400, 300, 400, 300, 1, 1, 34);
  PutCuddler(3, 600, 290, 600, 290, 1, 1, 49);  // any kind below 50 is a cuddler
  PutCuddler(4, 400, 340, 400, 340, 1, 1);      // clear of the trail
  host_.Tick();
  EXPECT_EQ(P(kPlrScore) - score, 30);
  EXPECT_EQ(P(kPlrScoreEvents), 3);
  EXPECT_EQ(Slot(0)[kTrailKills], 3);
  for (int k = 1; k <= 3; k++) {
    EXPECT_EQ(Slot(k)[kObjKind], kKindBurst) << k;
    EXPECT_GT(Slot(k)[kBurstSize], 0.1f);  // a burst that has grown one tick
  }
  EXPECT_EQ(Slot(4)[kObjKind], 7);
  // Each kill shows its points above the victim: 5, 10 and 15 in the particle ring.
  std::vector<float> shown;
  for (int s = 0; s < kPartSlots; s++)
    if (part[s * kPartStride + kPartKind] == kPartNumber) shown.push_back(part[s * kPartStride + kPartAux]);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<float>{5, 10, 15}));
}

TEST_F(GameplayTest, HitIsEitherDiagonalOfTheSquareEndPointsIncluded) {
  struct Case {
    float cx, cy;
    bool killed;
  } cases[] = {
      {200, 300, true},   // crossed in the middle
      {312, 312, true},   // its square's corner touches the trail's end (300, 300)
      {312, 288, true},   // the other diagonal touches it
      {313, 313, false},  // a pixel further: clear
      {200, 313, false},  // beside the trail
      {88, 288, true},    // the other end
      {87, 288, false},
  };
  StartGame();
  host_.Tick();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cuddler at " << c.cx << ", " << c.cy);
    QuietWorld();
    PutTrail(0, 100, 300, 300, 300, 60);
    PutCuddler(1, c.cx, c.cy, c.cx, c.cy, 1, 1);
    host_.Tick();
    EXPECT_EQ(Slot(1)[kObjKind] == kKindBurst, c.killed);
  }
}

TEST_F(GameplayTest, TrailKillsOnlyInItsFirst20TicksAndLasts40) {
  StartGame();
  host_.Tick();
  for (float life : {60.0f, 31.5f, 30.0f, 10.0f}) {
    SCOPED_TRACE(testing::Message() << "life " << life);
    QuietWorld();
    PutTrail(0, 100, 300, 700, 300, life);
    PutCuddler(1, 400, 300, 400, 300, 1, 1);
    host_.Tick();
    EXPECT_EQ(Slot(1)[kObjKind] == kKindBurst, life > 30);
  }
  QuietWorld();
  PutTrail(0, 100, 100, 700, 100, 60);
  int lethal = 0, drawn = 0;
  while (Slot(0)[kObjKind] == kKindTrail) {
    lethal += Slot(0)[kTrailLife] > 30;
    drawn++;
    host_.Tick();
  }
  EXPECT_EQ(lethal, 20);
  EXPECT_EQ(drawn, 40);
}

TEST_F(GameplayTest, CuddlerCrawlsToItsHatchAndDrainsIt) {
  StartGame(2);
  host_.Tick();
  QuietWorld();
  // Down and right to hatch 3 at (528, 428): diagonal first, then straight across.
  PutCuddler(5, 300, 380, HatchX(3), HatchY(3), 2, 3);
  host_.Ticks(24);
  EXPECT_FLOAT_EQ(Slot(5)[kObjY], 426);  // pinned 2 short, within 4 of the hatch
  EXPECT_FLOAT_EQ(Slot(5)[kObjX], 348);
  EXPECT_EQ(Health(3), 99);
  host_.Ticks(89);
  // Within 4 pixels the target is pinned where the cuddler is, so it never overshoots.
  EXPECT_NEAR(Slot(5)[kObjX], 528, 4);
  const float x = Slot(5)[kObjX];
  EXPECT_LT(Health(3), 99);
  const float h = Health(3);
  host_.Tick();
  EXPECT_EQ(Slot(5)[kObjX], x);
  EXPECT_NEAR(Health(3), h + 0.1f - 0.5f, 1e-4);  // regeneration, then the Normal drain
}

TEST_F(GameplayTest, HatchRegenerationAndDrainPerDifficulty) {
  struct Case {
    int type;
    float health, cuddlers, after;
  } cases[] = {
      {1, 50, 0, 50.15f}, {2, 50, 0, 50.1f}, {3, 50, 0, 50.075f},
      {1, 50, 1, 49.75f}, {2, 50, 1, 49.6f}, {3, 50, 1, 49.475f},
      {2, 50, 2, 49.1f},                     // each sitting cuddler drains
      {2, 98.95f, 0, 99},                    // capped at 99
      {2, 0.5f, 0, 0.6f},                    // still alive: it regenerates
      {2, 0.3f, 1, 0},                       // drained below 0: 0
      {1, 0, 0, 0},                          // dead for good
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " health " << c.health
                                    << " cuddlers " << c.cuddlers);
    StartGame(c.type);
    host_.Tick();
    QuietWorld();
    Health(2) = c.health;
    for (int k = 0; k < c.cuddlers; k++) PutCuddler(k, HatchX(2), HatchY(2), HatchX(2), HatchY(2), 1, 2);
    host_.Tick();
    EXPECT_NEAR(Health(2), c.after, 1e-4);
    EXPECT_EQ(Health(1), 99);
  }
}

TEST_F(GameplayTest, HatchLevelsSoundOnTheWayDownOnly) {
  struct Case {
    float health, level;
    int ending;
    float levelAfter;
    int sounds;
  } cases[] = {
      {50, 4, 0, 4, 0},
      {44, 4, 0, 3, 1},
      {29, 3, 0, 2, 1},
      {14, 4, 0, 1, 3},   // a steep fall passes several thresholds in one tick
      {0.5f, 4, 0, 0, 5}, // 13, 13, 13, then 12 and 11
      {0.5f, 1, 0, 0, 2}, // alive at 0.5, yet its level drops to 0 with both sounds
      {20, 0, 0, 2, 0},   // raised without sound
      {60, 1, 0, 4, 0},
      {44, 4, 1, 4, 0},   // the game is ending: no level sounds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "health " << c.health << " level " << c.level);
    StartGame();
    KELO_GameNum = 617;
    for (int s = 11; s <= 13; s++) LoadSFX(s);
    ASSERT_TRUE(KELO_SFX[11] && KELO_SFX[12] && KELO_SFX[13]);
    host_.Tick();
    QuietWorld();
    Health(4) = c.health;
    Level(4) = c.level;
    KELO_EndofGame = c.ending;
    int sounds = SoundsDuring([&] { host_.Tick(); });
    EXPECT_EQ(Level(4), c.levelAfter);
    EXPECT_EQ(sounds, c.sounds);
  }
}

TEST_F(GameplayTest, GameEndsWhenTooManyHatchesAreDead) {
  struct Case {
    int type, dead;
    bool ends;
  } cases[] = {
      {1, 1, false}, {1, 2, true}, {2, 1, true}, {3, 1, true}, {2, 0, false}, {3, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " dead " << c.dead);
    StartGame(c.type);
    host_.Tick();
    ASSERT_EQ(KELO_MusicPlaying, 1);
    for (int n = 1; n <= c.dead; n++) Health(n) = 0;
    host_.Tick();
    EXPECT_EQ(KELO_EndofGame != 0, c.ends);
    if (c.ends) {
      EXPECT_EQ(KELO_EndReason, kEndGameOver);
      EXPECT_EQ(KELO_MusicPlaying, 0);
    }
  }
}

TEST_F(GameplayTest, DrainingTheLastHealthEndsANormalGameNextTick) {
  StartGame(2);
  host_.Tick();
  QuietWorld();
  Health(1) = 0.4f;
  PutCuddler(0, HatchX(1), HatchY(1), HatchX(1), HatchY(1), 1, 1);
  host_.Tick();  // 0.4 + 0.1 - 0.5: drained to 0 in the object loop
  EXPECT_EQ(Health(1), 0);
  EXPECT_EQ(KELO_EndofGame, 0);
  host_.Tick();
  EXPECT_EQ(KELO_EndofGame, 1);
  EXPECT_EQ(KELO_EndReason, kEndGameOver);
  // The world goes on while the game over plays: the cuddler still sits, steering is off.
  const float facing = P(kPlrFacing);
  HoldStick(game(), 1, 0);
  host_.Ticks(5);
  EXPECT_EQ(P(kPlrFacing), facing);
  EXPECT_EQ(Slot(0)[kObjKind], 7);
}

TEST_F(GameplayTest, SpawnIntervalShrinksPerSpawnToAFloorOf25) {
  struct Case {
    int type;
    float interval, after;
  } cases[] = {
      {2, 60, 59.8f}, {1, 60, 59.8f}, {3, 60, 59.7f}, {2, 25.1f, 25}, {2, 25, 25}, {3, 25.2f, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " interval " << c.interval);
    StartGame(c.type);
    P(kPlrSpawnInterval) = c.interval;
    int ticks = 0;
    while (CountKind(7, 34) == 0 && ticks < 100) {
      host_.Tick();
      ticks++;
    }
    EXPECT_EQ(ticks, int(std::floor(c.interval)) + 1);  // the timer must pass the interval
    EXPECT_FLOAT_EQ(P(kPlrSpawnInterval), c.after);
    EXPECT_EQ(P(kPlrSpawnTimer), 0);
  }
  // On Normal: 60, 59.8, 59.6, ...
  StartGame(2);
  std::vector<float> intervals;
  for (int t = 0; t < 400; t++) {
    float before = P(kPlrSpawnInterval);
    host_.Tick();
    if (P(kPlrSpawnInterval) != before) intervals.push_back(P(kPlrSpawnInterval));
  }
  ASSERT_GE(intervals.size(), 5u);
  for (size_t i = 0; i < 5; i++) EXPECT_NEAR(intervals[i], 59.8f - 0.2f * float(i), 1e-4);
}

TEST_F(GameplayTest, NewCuddlersStartInTheBandOutsideTheScreen) {
  StartGame(3);
  for (int i = 0; i < 200; i++) {
    P(kPlrSpawnInterval) = 0;
    P(kPlrSpawnTimer) = 10;
    for (int k = 0; k <= kLastCuddlerSlot; k++) Slot(k)[kObjKind] = 0;
    host_.Tick();
    const float* c = Slot(0);
    // The cuddler has moved one step already, by its speed.
    const float v = c[kCuddlerSpeed];
    const float x = c[kObjX], y = c[kObjY];
    ASSERT_GE(c[kObjKind], 7);
    ASSERT_LE(c[kObjKind], 34);
    ASSERT_GE(v, 1);
    ASSERT_LT(v, 3);
    ASSERT_TRUE(x < -64 + v || y < -64 + v || x > 864 - v || y > 664 - v) << x << ", " << y;
    ASSERT_TRUE(x >= -128 - v && y >= -128 - v && x <= 928 + v && y <= 728 + v) << x << ", " << y;
    const int hatch = int(c[kCuddlerHatch]) - kPlrHatchHealth + 1;
    ASSERT_GE(hatch, 1);
    ASSERT_LE(hatch, 4);
    // Aimed at its hatch (a coordinate already within 4 pixels is pinned where it is).
    EXPECT_NEAR(c[kCuddlerTargetX], HatchX(hatch), 4);
    EXPECT_NEAR(c[kCuddlerTargetY], HatchY(hatch), 4);
  }
}

TEST_F(GameplayTest, FullCuddlerSlotsHoldTheSpawnUntilOneDies) {
  StartGame();
  host_.Tick();
  QuietWorld();
  P(kPlrSpawnTimer) = 0;
  // 51 cuddlers that never arrive anywhere.
  for (int k = 0; k <= kLastCuddlerSlot; k++) PutCuddler(k, -100, -100, HatchX(1), HatchY(1), 0, 1);
  host_.Ticks(200);
  EXPECT_EQ(CountKind(7, 49), 51);
  EXPECT_EQ(P(kPlrSpawnTimer), 65);  // held just past the interval
  Slot(17)[kObjKind] = 0;
  host_.Tick();
  EXPECT_EQ(CountKind(7, 49), 51);
  EXPECT_NE(Slot(17)[kObjX], -100);  // the newcomer took the freed slot at once
  EXPECT_EQ(P(kPlrSpawnTimer), 0);
}

TEST_F(GameplayTest, FullObjectTableSuppressesShotsAndTrailsButNotSparks) {
  StartGame();
  host_.Tick();
  QuietWorld();
  // Kinds 3 to 6 are never made by the game and the loop leaves them alone.
  for (int k = 0; k < kLastObjSlot; k++) Slot(k)[kObjKind] = float(3 + k % 4);
  PutBall(100, 400, 20, 0, -32);
  int sparks = KELO_Partto;
  host_.Tick();
  EXPECT_EQ(Slot(100)[kBallBouncesLeft], 2);
  EXPECT_EQ((KELO_Partto - sparks + kPartSlots) % kPartSlots, 8);
  EXPECT_EQ(CountKind(2, 2), 0);

  Slot(100)[kObjKind] = 6;
  host_.Press('Z');
  host_.Ticks(100);
  EXPECT_EQ(CountKind(1, 1), 0);
  EXPECT_LT(P(kPlrFireCooldown), 1);  // ready, waiting for a slot
  Slot(42)[kObjKind] = 0;
  host_.Tick();
  EXPECT_EQ(Slot(42)[kObjKind], kKindBall);
  for (int k = 0; k <= kLastObjSlot; k++)
    if (k != 42 && k != 100) {
      ASSERT_EQ(Slot(k)[kObjKind], float(3 + k % 4)) << k;
    }
}

TEST_F(GameplayTest, InvalidKindsAreFreedAndBurstsFade) {
  StartGame();
  host_.Tick();
  QuietWorld();
  const float kinds[] = {50, 63, 65, 200, 64, 35, 5};
  for (int k = 0; k < 7; k++) {
    Slot(k)[kObjKind] = kinds[k];
    Slot(k)[kObjX] = 100;
    Slot(k)[kObjY] = 100;
  }
  Slot(4)[kBurstSize] = 0.1f;
  Slot(4)[kBurstSpin] = 2;
  Slot(5)[kCuddlerTargetX] = 300;  // kind 35 crawls like a cuddler
  Slot(5)[kCuddlerTargetY] = 100;
  Slot(5)[kCuddlerSpeed] = 1;
  host_.Tick();
  for (int k = 0; k < 4; k++) EXPECT_EQ(Slot(k)[kObjKind], 0) << kinds[k];
  EXPECT_EQ(Slot(4)[kObjKind], kKindBurst);
  EXPECT_EQ(Slot(5)[kObjX], 101);
  EXPECT_EQ(Slot(6)[kObjKind], 5);
  int ticks = 1;
  float size = Slot(4)[kBurstSize];
  while (Slot(4)[kObjKind] == kKindBurst) {
    host_.Tick();
    ticks++;
    if (Slot(4)[kObjKind] == kKindBurst) {
      ASSERT_GT(Slot(4)[kBurstSize], size);
    }
    size = Slot(4)[kBurstSize];
  }
  EXPECT_GE(ticks, 30);  // from 0.1 past 0.98 at 0.01 to 0.03 a tick
  EXPECT_LE(ticks, 89);
}

// Records of the sprite list handed to the render pass.
const float* Record(int k) { return &KELO_Buffer[k * kSprFloats]; }

TEST_F(GameplayTest, FrameIsDrawnBackToFrontInTheOrderOfTheTick) {
  StartGame();
  KELO_ImgD[1] = 49;  // the frame counts the loading screen gives the sheets
  KELO_ImgD[68] = 4;
  KELO_ImgD[91] = 4;
  host_.Tick();
  QuietWorld();
  P(kPlrFacing) = 30;
  Health(3) = 0;
  const float craftX = P(kPlrX), craftY = P(kPlrY);
  host_.Tick();
  int k = 0;
  auto image = [&](int slot, float x, float y, int frame) {
    SCOPED_TRACE(testing::Message() << "record " << k);
    const float* r = Record(k++);
    EXPECT_EQ(r[kSprKind], kSprImage);
    EXPECT_EQ(r[kSprSlot], slot);
    EXPECT_FLOAT_EQ(r[kSprX], x);
    EXPECT_FLOAT_EQ(r[kSprY], y);
    EXPECT_EQ(r[kSprFrame], frame);
    return r;
  };
  for (int star = 0; star < kStarCount; star++, k++) ASSERT_EQ(Record(k)[kSprSlot], kImgStars);
  image(68, kCx, kCy, 0);
  image(68, kCx - 128, kCy + 128, 2);
  int lines = 0;
  for (; Record(k)[kSprKind] == kSprLine; k++, lines++) {
    ASSERT_EQ(Record(k)[kSprRed], 0);
    ASSERT_EQ(Record(k)[kSprGreen], 0);
  }
  EXPECT_EQ(lines, 67 + 54);  // every 16 pixels from 128 outside the screen on each side
  for (int n = 0; n < 4; n++, k++) {
    EXPECT_EQ(Record(k)[kSprKind], kSprTri);
    EXPECT_FLOAT_EQ(Record(k)[kSprAlpha], 0.25f);
  }
  EXPECT_FLOAT_EQ(image(91, kCx, kCy, 0)[kSprSizeX], 0.55f);
  for (int n = 1; n <= 4; n++) {
    SCOPED_TRACE(testing::Message() << "hatch " << n);
    image(91, HatchX(n), HatchY(n), 2);
    const float* oval = Record(k++);
    EXPECT_EQ(oval[kSprKind], kSprOval);
    EXPECT_FLOAT_EQ(oval[kSprX], HatchX(n) - 32);
    EXPECT_FLOAT_EQ(oval[kSprW], 64);
    // Greenish at full health, red-orange when dead.
    const float shade = n == 3 ? 100 : 1;
    EXPECT_FLOAT_EQ(oval[kSprRed], 128 + shade);
    EXPECT_FLOAT_EQ(oval[kSprGreen], 160 - shade);
    EXPECT_FLOAT_EQ(oval[kSprBlue], 128 - shade);
  }
  const float* craft = image(1, craftX, craftY, 0);
  EXPECT_FLOAT_EQ(craft[kSprRot], 30);
  EXPECT_FLOAT_EQ(craft[kSprSizeX], 0.5f);
}

// ---- the real game, played with real key presses --------------------------------------------

// The saved profile's score table: score i of the save string stands at field
// 222 + i + i / 32 (a checksum follows every 32 scores).
std::vector<long> SavedScores(const std::string& state) {
  std::vector<std::string> fields;
  size_t from = 0;
  for (size_t bar; (bar = state.find('|', from)) != std::string::npos; from = bar + 1)
    fields.push_back(state.substr(from, bar - from));
  std::vector<long> scores;
  for (int i = 0; i < 100; i++) {
    size_t at = size_t(222 + i + i / 32);
    if (at >= fields.size()) break;
    scores.push_back(std::atol(fields[at].c_str()));
  }
  return scores;
}

// The game under an X server of its own (so no other test's window can take the keys):
// through the loading screen, "Start Game", down to "Hard", fire; then fire and a turn held
// until the game has ended by itself and the return to the menu has saved the profile.
TEST(RealGameTest, KeyPressesPlayAHardGameToItsEndAndItsScoreIsSaved) {
  if (access("/usr/bin/xdotool", X_OK) != 0 || access("/usr/bin/xvfb-run", X_OK) != 0)
    GTEST_SKIP() << "needs xdotool and xvfb-run";
  TempDir cwd;
  const char* script = R"(
    "$GAME" > game.log 2>&1 & game=$!
    w=$(xdotool search --sync --onlyvisible --name Hatchwarden | head -n 1)
    xdotool windowfocus --sync "$w"
    press() { xdotool keydown "$1"; sleep 0.5; xdotool keyup "$1"; sleep 0.7; }
    # Fire held through the first 60 loading ticks keeps the warning up, however slowly
    # the machine runs them; loading ends when it is released.
    xdotool keydown z; sleep 6; xdotool keyup z
    sleep 1; press z        # "Start Game": the difficulty list, on "Normal"
    press Down; press z     # "Hard"
    xdotool keydown z keydown Left
    for i in $(seq 1 900); do [ -s .vantixstate ] && break; sleep 0.1; done
    xdotool keyup z keyup Left
    [ -s .vantixstate ] && echo saved
    xdotool key F4          # quits at once
    wait $game; echo "game exit $?"
  )";
  auto env = EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "ALSOFT_DRIVERS"});
  env.push_back("ALSOFT_DRIVERS=null");
  env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
  env.push_back(std::string("GAME=") + VT_GAME_EXE);
  ChildResult r = RunChild({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24 -noreset",
                            "/bin/sh", "-c", script},
                           env, cwd.path(), "", 110);
  ASSERT_NE(r.out.find("saved\n"), std::string::npos)
      << r.out << r.err << ReadFile(cwd.File("game.log"));
  EXPECT_NE(r.out.find("game exit 0"), std::string::npos) << r.out;

  const std::string state = ReadFile(cwd.File(".vantixstate"));
  ASSERT_TRUE(state.starts_with("KELO_v2.0|")) << state.substr(0, 80);
  std::vector<long> s = SavedScores(state);
  ASSERT_EQ(s.size(), 100u);
  // Hard is block 3: its best score and its most recent game are this game; the other
  // difficulties' blocks stay empty.
  const long score = s[60];
  EXPECT_GT(score, 0) << "no kill in a whole game";
  EXPECT_EQ(s[60 + 5], score);
  EXPECT_GT(s[60 + 10], 0);  // the kills of that best game
  for (int i = 0; i < 60; i++) EXPECT_EQ(s[size_t(i)], 0) << "score element " << i;
  // A kill scores 5, 10, 15 ... within its trail, so every score is a multiple of 5.
  EXPECT_EQ(score % 5, 0);
}

}  // namespace
