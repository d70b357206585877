// The menu's scoreboard panels and the in-game score display.
#include "kelo/scoreboard.h"

#include "kelo/online.h"
#include "tests/kelo/screens_fixture.h"

namespace {

// Each test draws the scoreboard with Board and reads back the records of that one tick, through
// chart markers (image 74) and panels (image 82, frame 0).
class ScoreboardTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    KELO_MenuPos[2] = 1;  // Normal highlighted
    // The cursor test raises this entry to 1000 as "a list longer than the tables", so it bounds
    // the cursor in KELO_MenuPos[2].
    KELO_MenuPos[12] = 3;
  }
  void Board() { Run([] { Draw_Scoreboard(600, 410); }); }
  // y of each chart marker (image 74), newest game first.
  std::vector<float> Markers() const {
    std::vector<float> ys;
    for (int k = 0; k < Count(); ++k)
      if (Rec(k)[kSprKind] == kSprImage && Rec(k)[kSprSlot] == 74) ys.push_back(Rec(k)[kSprY]);
    return ys;
  }
  int Panels() const { return Images(82, 0); }
};

TEST_F(ScoreboardTest, ShowsTheHighlightedDifficultysBestAndChartsTheLastFive) {
  // Each difficulty owns 20 score entries. Normal (cursor 1) starts at 2 * 20 = 40, with the best
  // five at 40..44 and the last five at 45..49.
  const int b = 2 * 20;
  int best[5] = {1234, 800, 500, 0, 0};
  int last[5] = {500, 1234, 0, 800, 617};
  for (int i = 0; i < 5; ++i) KELO_Score[b + i] = best[i], KELO_Score[b + 5 + i] = last[i];
  KELO_Score[20 + 0] = 999999;  // Easy's best is not shown
  Board();
  EXPECT_TRUE(Shows("Top 5"));
  EXPECT_TRUE(Shows("1234800500"));
  EXPECT_FALSE(Shows("999999"));
  std::vector<float> want;
  // Each marker sits 78 above the bottom and rises by up to 40, in proportion to the top best
  // score. For 617 that gives 600 - 78 - 617 / 1234 * 40 = 502.
  for (int s : last) want.push_back(600 - 78 - float(s) / 1234 * 40);
  ASSERT_EQ(Markers().size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(Markers()[i], want[i]) << i;
}

// Every entry is zero, so the divisor is replaced by one and all five markers stay at the baseline
// 522.
TEST_F(ScoreboardTest, ABestOfZeroChartsWithScaleOne) {
  Board();
  EXPECT_EQ(Markers(), (std::vector<float>(5, 600 - 78)));
}

TEST_F(ScoreboardTest, TheOnlinePanelOnlyOnceTheServiceAnswered) {
  Board();
  EXPECT_EQ(Panels(), 1);
  EXPECT_FALSE(Shows("Online"));

  // The online name and score use the same index as Normal's top best (40).
  KELO_OnlineBoard = 1;
  KELO_OnName[40] = "Ada";
  KELO_OnScore[40] = 4321;
  Board();
  EXPECT_EQ(Panels(), 2);
  EXPECT_TRUE(Shows("Online"));
  EXPECT_TRUE(Shows("Ada"));
  EXPECT_TRUE(Shows("4321"));
  // The online panel is the local one mirrored, at jscrw - x.
  int mirrored = 0;
  for (int k = 0; k < Count(); ++k)
    if (Rec(k)[kSprSlot] == 82 && Rec(k)[kSprSizeX] == -1 && Rec(k)[kSprX] == 200) ++mirrored;
  EXPECT_EQ(mirrored, 1);
}

TEST_F(ScoreboardTest, AMenuCursorOutsideTheListShowsNoScores) {
  KELO_Score[40] = 1234;
  // The cursors are below the list (-1), one past its end (3), and beyond the tables (600, inside
  // a 1000-long list). Both panels still draw, but no scores or markers appear.
  for (int m : {-1, 3, 600}) {
    KELO_MenuPos[2] = m;
    KELO_MenuPos[12] = m == 600 ? 1000 : 3;  // a list longer than the tables
    KELO_OnlineBoard = 1;
    Board();
    EXPECT_EQ(Panels(), 2) << m;
    EXPECT_TRUE(Markers().empty()) << m;
    EXPECT_FALSE(Shows("1234")) << m;
  }
}

// Each player uses 100 floats of the array: the score at offset 50 and the lives at offset 51.
class ShowScoresTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    KELO_ScorePlayers = players;
  }
  float players[1024] = {};
};

TEST_F(ShowScoresTest, OneColumnCentredWithLives) {
  players[50] = 4567.9f;
  players[51] = 2;
  Run([] { ShowScores(1, 1, 0, 0, 0, 0); });
  // The score 4567.9 is shown truncated, as 4567.
  EXPECT_EQ(Glyphs(), "4567");
  EXPECT_EQ(Images(90, 8), 2);
  std::vector<float> lifeX;
  for (int k = 0; k < Count(); ++k)
    if (Rec(k)[kSprSlot] == 90) lifeX.push_back(Rec(k)[kSprX]);
  // Two life icons, 16 apart.
  EXPECT_EQ(lifeX, (std::vector<float>{384, 400}));
  for (int k = 0; k < Count(); ++k) {
    if (Rec(k)[kSprSlot] == KELO_Font) {
      EXPECT_EQ(Rec(k)[kSprSizeX], 0.75f);
    }
  }

  Run([] { ShowScores(0, 1, 0, 0, 0, 0); });  // lives off
  EXPECT_EQ(Images(90, 8), 0);
}

TEST_F(ShowScoresTest, FiveColumnsAtHalfSize) {
  for (int p = 0; p < 5; ++p) players[100 * p + 50] = float(p + 1);
  Run([] { ShowScores(1, 1, 1, 1, 1, 1); });
  EXPECT_EQ(Glyphs(), "12345");
  std::vector<float> xs;
  for (int k = 0; k < Count(); ++k)
    if (Rec(k)[kSprSlot] == KELO_Font) {
      EXPECT_EQ(Rec(k)[kSprSizeX], 0.5f);
      xs.push_back(Rec(k)[kSprX]);
    }
  ASSERT_EQ(xs.size(), 5u);
  // Five columns spaced 160 apart.
  for (int i = 1; i < 5; ++i) EXPECT_NEAR(xs[i] - xs[i - 1], 160, 0.01) << i;
}

TEST_F(ShowScoresTest, ScreenshotModeHidesEverything) {
  players[50] = 10;
  players[51] = 3;
  KELO_ScreenshotMode = 1;
  Run([] { ShowScores(1, 1, 0, 0, 0, 0); });
  EXPECT_EQ(Count(), 0);
}

}  // namespace
