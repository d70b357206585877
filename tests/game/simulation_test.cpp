// Whole games at full speed on the headless test host, played by a scripted player, with the
// world's invariants checked after every tick.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/gameplay_fixture.h"
#include "host/vt_random.h"
#include "kelo/particles.h"

namespace {

// A player with its own random numbers, so the game's stream is only the game's: it picks
// a direction every so often, now towards a cuddler, now anywhere, and holds fire most of
// the time.
class ScriptedPlayer {
 public:
  explicit ScriptedPlayer(uint32_t seed) : state_(seed * 2654435761u + 1) {}

  void Act() {
    if (--hold_ <= 0) Choose();
    KELO_Control[kControlChannels + 21] = sx_;
    KELO_Control[kControlChannels + 22] = sy_;
    KELO_Control[kControlChannels + 10] = fire_ ? 1.0f : 0.0f;
  }

 private:
  float Next() {
    state_ = state_ * 1103515245u + 12345u;
    return float(state_ >> 8) / 16777216.0f;
  }
  void Choose() {
    hold_ = 5 + int(Next() * 40);
    fire_ = Next() < 0.85f;
    float dx = Next() * 2 - 1, dy = Next() * 2 - 1;
    if (Next() < 0.7f) {
      int start = int(Next() * 101);
      for (int i = 0; i <= kLastObjSlot; i++) {
        const float* c = Slot((start + i) % (kLastObjSlot + 1));
        if (c[kObjKind] > 6 && c[kObjKind] < 50) {
          dx = c[kObjX] - P(kPlrX);
          dy = c[kObjY] - P(kPlrY);
          break;
        }
      }
    }
    const float len = std::hypot(dx, dy);
    sx_ = len > 0 ? dx / len : 0;
    sy_ = len > 0 ? dy / len : 0;
  }

  uint32_t state_;
  int hold_ = 0;
  bool fire_ = false;
  float sx_ = 0, sy_ = 0;
};

// Follows every trail from tick to tick and adds up what its kills should have scored.
class ScoreLedger {
 public:
  void Reset() {
    for (auto& t : seen_) t = {};
    score_ = events_ = 0;
  }
  void Update() {
    for (int k = 0; k <= kLastObjSlot; k++) {
      const float* s = Slot(k);
      Seen& was = seen_[k];
      if (s[kObjKind] != kKindTrail) {
        was = {};
        continue;
      }
      // A trail's life only falls; a higher one is a new trail in the slot.
      const bool same = was.trail && s[kTrailLife] < was.life;
      int from = same ? was.kills : 0;
      const int kills = int(s[kTrailKills]);
      for (int n = from + 1; n <= kills; n++) score_ += 5.0 * n;
      events_ += kills - from;
      was = {true, s[kTrailLife], kills};
    }
  }
  double score() const { return score_; }
  double events() const { return events_; }

 private:
  struct Seen {
    bool trail = false;
    float life = 0;
    int kills = 0;
  };
  Seen seen_[kLastObjSlot + 1];
  double score_ = 0, events_ = 0;
};

bool ValidKind(float kind) {
  return kind == 0 || kind == kKindBall || kind == kKindTrail ||
         (kind >= kKindCuddlerFirst && kind <= kKindCuddlerLast) || kind == kKindBurst;
}

struct GameResult {
  float score = 0;
  int ticks = 0;
  int kills = 0;
};

class SimulationTest : public GameplayTest {
 protected:
  static constexpr int kMaxTicks = 60 * 60 * 15;  // a quarter of an hour of play

  // One whole game on a difficulty with the game's stream seeded, checked every tick.
  GameResult Play(int type, uint32_t seed) {
    StartGame(type);
    // A game lays out its starfield from the clock, and the stars' wrap-arounds draw from
    // the game's stream; the same layout for every game makes the seed alone decide.
    static float stars[kStarFloats];
    static bool haveStars = false;
    if (!haveStars) std::memcpy(stars, astar, sizeof stars);
    haveStars = true;
    std::memcpy(astar, stars, sizeof stars);
    KELO_Partto = 0;
    Seed = int32_t(seed);
    ScriptedPlayer player(seed);
    game().before = [&player] { player.Act(); };
    ledger_.Reset();
    GameResult r;
    while (KELO_EndofGame == 0 && r.ticks < kMaxTicks) {
      host_.Tick();
      r.ticks++;
      ledger_.Update();
      Check(r.ticks);
      if (testing::Test::HasFatalFailure()) return r;
    }
    r.score = P(kPlrScore);
    r.kills = int(P(kPlrScoreEvents));
    return r;
  }

  void Check(int tick) {
    SCOPED_TRACE(testing::Message() << "tick " << tick);
    ASSERT_EQ(P(kPlrScore), ledger_.score());
    ASSERT_EQ(P(kPlrScoreEvents), ledger_.events());
    for (int n = 1; n <= kHatches; n++) {
      ASSERT_GE(Health(n), 0) << "hatch " << n;
      ASSERT_LE(Health(n), 99) << "hatch " << n;
    }
    for (int k = 0; k <= kLastObjSlot; k++) ASSERT_TRUE(ValidKind(Slot(k)[kObjKind])) << "slot " << k << " kind " << Slot(k)[kObjKind];
    // Nothing written beyond the slots and the player the game owns.
    for (int e = (kLastObjSlot + 1) * kObjStride; e < kObjCleared; e++) ASSERT_EQ(obj[e], 0) << "obj " << e;
    for (int e = kPlrStride; e < kPlrLength; e++) ASSERT_EQ(plr[e], 0) << "plr " << e;
    ASSERT_GE(KELO_Partto, 0);
    ASSERT_LT(KELO_Partto, kPartSlots);
    ASSERT_EQ(part[kPartSlots * kPartStride + kPartKind], 0);
    ASSERT_LE(Bufferup, kSprLastIndex + 1);
    ASSERT_LE(std::hypot(P(kPlrX) - 400, P(kPlrY) - 300), 64.001f);
  }

  ScoreLedger ledger_;
};

TEST_F(SimulationTest, ScriptedGamesKeepTheInvariantsAndEnd) {
  const int kGames = 12;
  long ticks = 0, kills = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (int g = 0; g < kGames; g++) {
    const int type = 1 + g % 3;
    GameResult r = Play(type, 1000u + uint32_t(g));
    ASSERT_FALSE(HasFatalFailure()) << "game " << g;
    EXPECT_EQ(KELO_EndofGame, 1) << "game " << g << " did not end in " << r.ticks << " ticks";
    EXPECT_EQ(KELO_EndReason, 0);
    int dead = 0;
    for (int n = 1; n <= kHatches; n++) dead += Health(n) == 0;
    EXPECT_GE(dead, type == 1 ? 2 : 1) << "game " << g;
    ticks += r.ticks;
    kills += r.kills;
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%d games, %ld ticks, %ld kills in %.2f s: %.1f games/s, %.0f ticks/s\n", kGames,
              ticks, kills, s, kGames / s, double(ticks) / s);
  EXPECT_GT(kills, 0);  // the player does hit things
}

TEST_F(SimulationTest, SameSeedSameGame) {
  GameResult a = Play(2, 77);
  GameResult b = Play(3, 78);
  GameResult a2 = Play(2, 77);
  EXPECT_EQ(a.score, a2.score);
  EXPECT_EQ(a.ticks, a2.ticks);
  EXPECT_EQ(a.kills, a2.kills);
  EXPECT_NE(a.ticks, b.ticks);
}

}  // namespace
