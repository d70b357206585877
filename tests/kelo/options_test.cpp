// The options screen: navigation, editing, scrolling and leaving with a save.
#include "kelo/options.h"

#include "tests/kelo/screens_fixture.h"

namespace {

class OptionsTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    KELO_OptCred = 1;
    KELO_MenuPos[kOptTarget] = 128;
    KELO_MenuPos[kOptPosition] = 128;
  }
  void Tick(int n = 1) { Run(Options, n); }
  // Taps a key: held one tick, released the next.
  void Tap(int key) {
    host.Press(key);
    Tick();
    host.Release(key);
    Tick();
  }
  int Row() const { return KELO_MenuPos[kOptRow]; }
};

TEST_F(OptionsTest, UpAndDownStopAtTheEndsOneRowPerPress) {
  struct Case {
    int console, lastRow;
  } cases[] = {{0, 7}, {1, 8}};
  for (const Case& c : cases) {
    isOuya = c.console;
    KELO_MenuPos[kOptRow] = 0;
    EXPECT_EQ(OptionRows(), c.lastRow + 1);
    Tap(KEY_UP);
    EXPECT_EQ(Row(), 0);
    host.Press(KEY_DOWN);
    Tick(10);  // held: one row only
    EXPECT_EQ(Row(), 1);
    host.Release(KEY_DOWN);
    for (int i = 0; i < 12; ++i) Tap(KEY_DOWN);
    EXPECT_EQ(Row(), c.lastRow) << c.console;
  }
}

TEST_F(OptionsTest, TheConsoleInsertsOverscanAsRowOne) {
  Tick();
  EXPECT_TRUE(Shows("Fullscreen [F11]"));
  EXPECT_FALSE(Shows("Overscan"));
  isOuya = 1;
  KELO_MenuPos[kOptRow] = 1;
  Tick();
  EXPECT_TRUE(Shows("Overscan"));
  // The highlighted overscan row marks the four corners: eight white rectangles.
  int corners = 0;
  for (int k = 0; k < Count(); ++k) {
    const float* r = Rec(k);
    if (r[kSprKind] != kSprRect || r[kSprAlpha] != 1 || r[kSprRed] != 255) continue;
    bool flushX = r[kSprX] == 0 || r[kSprX] + r[kSprW] == 800;
    bool flushY = r[kSprY] == 0 || r[kSprY] + r[kSprH] == 600;
    if (flushX && flushY) ++corners;
  }
  EXPECT_EQ(corners, 8);
}

TEST_F(OptionsTest, SelectOnTheSfxRowSwitchesBetweenOffAndFull) {
  KELO_MenuPos[kOptRow] = 2;  // SFX on a desktop
  KELO_Set[1] = 7;
  Tap('Z');
  EXPECT_EQ(KELO_Set[1], 0);
  Tap('Z');
  EXPECT_EQ(KELO_Set[1], 10);
  Tap(KEY_LEFT);
  EXPECT_EQ(KELO_Set[1], 9);
}

TEST_F(OptionsTest, ToggleRowsCopyTheirFlags) {
  KELO_MenuPos[kOptRow] = 6;  // Screenshot Mode, below the screen until the list scrolls
  Tick(60);
  Tap('Z');
  EXPECT_EQ(KELO_Set[23], 1);
  EXPECT_EQ(KELO_ScreenshotMode, 1);
  KELO_MenuPos[kOptRow] = 7;  // Framerate
  Tick(30);
  Tap('Z');
  EXPECT_EQ(KELO_Set[22], 1);
  EXPECT_EQ(KELO_DebugMode, 1);
}

TEST_F(OptionsTest, LeavingByTheBackRowResetsTheRowAndSaves) {
  KELO_MenuPos[kOptRow] = 0;
  KELO_Set[0] = 3;
  host.Press('Z');
  Tick();
  EXPECT_EQ(KELO_OptCred, 0);
  EXPECT_EQ(Row(), 0);
  std::string saved = host.ReadState();
  EXPECT_EQ(saved.rfind("KELO_v2.0|3|", 0), 0u) << saved.substr(0, 40);
  EXPECT_EQ(kdis[10], 1);  // every control must be released first
  EXPECT_EQ(mdis[3], 1);
}

TEST_F(OptionsTest, LeavingWithTheBackKeyKeepsTheRowAndSaves) {
  KELO_MenuPos[kOptRow] = 4;
  host.Press(KEY_ESCAPE);
  Tick();
  EXPECT_EQ(KELO_OptCred, 0);
  EXPECT_EQ(Row(), 4);
  EXPECT_FALSE(host.ReadState().empty());
}

TEST_F(OptionsTest, TheListStopsBelow128AndIsPulledBackFromAbove) {
  KELO_MenuPos[kOptTarget] = 1000;
  KELO_MenuPos[kOptPosition] = 0;
  Tick(60);
  EXPECT_EQ(KELO_MenuPos[kOptTarget], 128);
  EXPECT_LE(KELO_MenuPos[kOptPosition], 128);
  EXPECT_GT(KELO_MenuPos[kOptPosition], 120);

  // The end of the list above the middle: the target rises 8 a tick (the drag flag keeps
  // the highlighted row from pulling it as well).
  KELO_MenuPos[kOptTarget] = -700;
  KELO_MenuPos[kOptPosition] = -700;
  kdis[47] = 1;
  Tick();
  EXPECT_EQ(KELO_MenuPos[kOptTarget], -692);
  Tick();
  EXPECT_EQ(KELO_MenuPos[kOptTarget], -684);
}

TEST_F(OptionsTest, VelocityDecaysTowardZero) {
  struct Case {
    int v, next;
  } cases[] = {{8, 7}, {20, 7}, {-5, -4}, {0, 0}, {1, 0}};
  for (const Case& c : cases) {
    KELO_MenuPos[kOptVelocity] = c.v;
    Tick();
    EXPECT_EQ(KELO_MenuPos[kOptVelocity], c.next) << c.v;
  }
}

}  // namespace
