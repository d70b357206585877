// Pausing, the pause menu and its toy, and the game-over sequence.
#include "kelo/ingame.h"

#include "tests/kelo/screens_fixture.h"

namespace {

class InGameTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    KELO_GameMode = 10;
    KELO_MusicPlaying = 1;  // as if a tune were playing
  }
  void Tick(int n = 1) { Run(InGame, n); }
  int Lines() const {
    int n = 0;
    for (int k = 0; k < Count(); ++k) n += Rec(k)[kSprKind] == kSprLine;
    return n;
  }
};

TEST_F(InGameTest, TheFirstEndReasonWins) {
  EndGame(3);
  EndGame(2);
  EXPECT_EQ(KELO_EndofGame, 1);
  EXPECT_EQ(KELO_EndReason, 3);
}

TEST_F(InGameTest, HoldingThePauseKeyTogglesOnce) {
  host.Press(KEY_ESCAPE);
  Tick(10);
  EXPECT_EQ(KELO_Paused, 1);
  EXPECT_EQ(KELO_MusicPlaying, 2);
  host.Release(KEY_ESCAPE);
  Tick();
  host.Press(KEY_ESCAPE);
  Tick();
  EXPECT_EQ(KELO_Paused, 0);
  EXPECT_EQ(KELO_MusicPlaying, 1);
}

TEST_F(InGameTest, AGameThatIsEndingCannotBePaused) {
  EndGame(0);
  host.Press(KEY_ESCAPE);
  Tick(3);
  EXPECT_EQ(KELO_Paused, 0);
  host.Release(KEY_ESCAPE);
  Tick();
  EXPECT_EQ(KELO_Paused, 0);
}

TEST_F(InGameTest, TouchingNearTheTopLeftCornerPauses) {
  // Measured from (0, 0), not from the icon at (24, 24).
  struct Case {
    float x, y;
    int paused;
  } cases[] = {{30, 30, 1}, {0, 47, 1}, {40, 40, 0}, {24, 60, 0}};
  for (const Case& c : cases) {
    KELO_Paused = 0;
    ReleasePointer();
    Tick();
    PressAt(c.x, c.y);
    Tick();
    EXPECT_EQ(KELO_Paused, c.paused) << c.x << "," << c.y;
  }
}

TEST_F(InGameTest, PauseMenuKeysQuitResumeAndOpenOptions) {
  struct Case {
    int downs;  // from the resume button
    int paused, ending, optCred;
  } cases[] = {{-1, 0, 1, 0}, {0, 0, 0, 0}, {1, 1, 0, 1}};
  for (const Case& c : cases) {
    KELO_Paused = 1;
    KELO_EndofGame = 0;
    KELO_OptCred = 0;
    KELO_MenuPos[40] = 1;
    Tick();  // nothing held: the menu's latch clears
    int key = c.downs < 0 ? KEY_UP : KEY_DOWN;
    if (c.downs != 0) {
      host.Press(key);
      Tick();
      host.Release(key);
      Tick();
    }
    host.Press('Z');
    Tick();
    host.Release('Z');
    EXPECT_EQ(KELO_Paused, c.paused) << c.downs;
    EXPECT_EQ(KELO_EndofGame, c.ending) << c.downs;
    if (c.ending) {
      EXPECT_EQ(KELO_EndReason, 2);  // "Quit" "Game"
    }
    EXPECT_EQ(KELO_OptCred, c.optCred) << c.downs;
    Tick();
  }
}

TEST_F(InGameTest, APressHeldFromBeforeDoesNotHitAPauseButton) {
  KELO_Paused = 1;
  KELO_MenuPos[41] = 64;  // the column shown
  KELO_MenuPos[42] = 40;
  // Held over the quit button since before the menu came up (as after the options' Back).
  PressAt(64, 300 - 128);
  LockKeys();
  Tick(5);
  EXPECT_EQ(KELO_EndofGame, 0);
  EXPECT_EQ(KELO_Paused, 1);
  ReleasePointer();
  Tick();
  PressAt(64, 300 - 128);
  Tick();
  EXPECT_EQ(KELO_EndofGame, 1);
  EXPECT_EQ(KELO_EndReason, 2);
}

TEST_F(InGameTest, PauseButtonsSlideInAndHideWithoutThePointer) {
  Tick();  // playing: the column waits hidden
  KELO_Paused = 1;
  Tick();
  EXPECT_EQ(KELO_MenuPos[41], -56);
  Tick(20);
  EXPECT_EQ(KELO_MenuPos[41], 64);
  Tick(600);
  EXPECT_EQ(KELO_MenuPos[41], -64);
  EXPECT_EQ(KELO_MenuPos[42], 600);
  // Unpausing resets the column for the next pause.
  KELO_Paused = 0;
  Tick();
  EXPECT_EQ(KELO_MenuPos[41], -64);
  EXPECT_EQ(KELO_MenuPos[42], 0);
}

TEST_F(InGameTest, TheToysTrailStaysInsideItsArray) {
  KELO_Paused = 1;
  paused[kToyHits] = 1e9f;  // whatever the state holds
  paused[kToyBallX] = 500;
  paused[kToyBallY] = 300;
  Tick();
  EXPECT_EQ(Lines(), kToyTrailMax - 1);
  paused[kToyHits] = -5;
  Tick();
  EXPECT_EQ(Lines(), 0);
}

TEST_F(InGameTest, TheToyBallBouncesOffTheArc) {
  KELO_Paused = 1;
  // Ball just inside the arc's middle dot (arc angle 0: straight up from the centre).
  const float cx = 800 - 256, cy = 300;
  paused[kToyBallX] = cx;
  paused[kToyBallY] = cy - 196 + 3;
  paused[kToyBallVY] = -1;
  paused[kToySpeed] = 3;
  paused[kToyCooldown] = -1;
  Tick();
  EXPECT_EQ(paused[kToyHits], 1);
  EXPECT_GT(paused[kToyBallVY], 0);  // now heading back down toward the centre
  EXPECT_FLOAT_EQ(paused[kToySpeed], 3.1f);
  EXPECT_EQ(paused[kToyTrail + 2], 20);
  EXPECT_EQ(paused[kToyCooldown], 19);
}

class GameOverTest : public ScreensTest {};

TEST_F(GameOverTest, TheSequenceStopsTheMusicReturnsToTheMenuAndEnds) {
  KELO_GameMode = 10;
  KELO_MusicPlaying = 1;
  EndGame(3);
  std::vector<std::pair<int, int>> modes;  // (tick, mode) at the changes
  for (int n = 2; n <= 161; ++n) {  // GameOver runs while the counter is above 0
    int before = KELO_GameMode;
    Run(GameOver);
    if (n == 59) {
      EXPECT_EQ(KELO_MusicPlaying, 1);
    }
    if (n == 60) {
      EXPECT_EQ(KELO_MusicPlaying, 0);
    }
    if (n == 41) {
      EXPECT_TRUE(Shows("YouGot"));
      EXPECT_TRUE(Shows("Cuddled"));
    }
    if (KELO_GameMode != before) modes.push_back({n, KELO_GameMode});
    if (n <= 160) {
      EXPECT_EQ(KELO_EndofGame, n);
    }
  }
  EXPECT_EQ(modes, (std::vector<std::pair<int, int>>{{90, 1}}));
  EXPECT_EQ(KELO_EndofGame, 0);
  EXPECT_EQ(KELO_EndReason, 0);
}

TEST_F(GameOverTest, TheBannerWordsComeInHoldAndLeave) {
  KELO_EndReason = 2;
  auto wordY = [&](char first) {
    for (int k = 0; k < Count(); ++k)
      if (Rec(k)[kSprSlot] == KELO_Font && Rec(k)[kSprFrame] == first - 32) return Rec(k)[kSprY];
    return -9999.f;
  };
  struct Case {
    int tick;
    float quitY;  // "Quit": H/2 - b - 36 with b = min(32 (t - 40), 0)
  } cases[] = {{41, 264}, {70, 264}, {91, 264}, {130, 264 + 320}};
  for (const Case& c : cases) {
    KELO_EndofGame = c.tick - 1;
    Run(GameOver);
    EXPECT_EQ(wordY('Q'), c.quitY) << c.tick;
  }
  // Tick 21 (t = 20): the first word is still 640 units below its place.
  KELO_EndofGame = 20;
  Run(GameOver);
  EXPECT_EQ(Images(KELO_Font, 'Q' - 32), 0);  // off screen, so not even queued
}

}  // namespace
