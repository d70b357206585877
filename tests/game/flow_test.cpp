// The game's screen flow run tick by tick on the test host: loading, the main menu and its
// difficulty list, starting, pausing and quitting a game, and recording its score.
#include "game/my_game.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/data_check.h"
#include "game/world.h"
#include "kelo/credits.h"
#include "kelo/ingame.h"
#include "kelo/kelo.h"
#include "kelo/online.h"
#include "kelo/options.h"
#include "kelo/scoreboard.h"
#include "support/kelo/test_host.h"

namespace {

class FlowTest : public ::testing::Test {
 protected:
  MyGame& Start() {
    // The recording device makes 1024-square surfaces unless told; the backdrop's four
    // frames need their real sheet.
    host.Graphics().SetSurfaceSize("vantix://data/617/menu.png", 2048, 2048);
    game = &host.Start<MyGame>();
    host.Frame();  // the first render pass sets the virtual screen
    return *game;
  }
  // Through loading to the main menu, with every control released.
  void ToMenu() {
    if (!game) Start();
    host.Ticks(kLoaderEnd + 1);
    ASSERT_EQ(KELO_Loader, 0);
    host.Ticks(30);  // the backdrop slides in
  }
  void Tap(int key) {
    host.Press(key);
    host.Tick();
    host.Release(key);
    host.Tick();
  }
  // The text the last handed-over sprite list shows, glyph by glyph (spaces not drawn).
  std::string Glyphs() const {
    std::string s;
    for (int k = 0; k < Bufferup; ++k) {
      const float* r = KELO_Buffer + k * kSprFloats;
      if (r[kSprKind] == kSprImage && KELO_Font != 0 && r[kSprSlot] == KELO_Font)
        s += char(int(r[kSprFrame]) + 32);
    }
    return s;
  }
  bool Shows(std::string text) const {
    std::erase(text, ' ');
    return Glyphs().find(text) != std::string::npos;
  }
  // From the main menu: "Start Game", a difficulty, and the one tick of the start.
  void StartGame(int difficulty) {
    Tap('Z');
    ASSERT_EQ(KELO_MenuPos[0], 2);
    int cursor = KELO_MenuPos[2];
    for (; cursor < difficulty - 1; ++cursor) Tap(KEY_DOWN);
    for (; cursor > difficulty - 1; --cursor) Tap(KEY_UP);
    Tap('Z');
    ASSERT_EQ(KELO_GameMode, 10);
  }

  TestHost host;
  MyGame* game = nullptr;
};

TEST_F(FlowTest, LoadingEndsByItselfAfter600Ticks) {
  Start();
  EXPECT_EQ(KELO_Loader, 1);
  host.Ticks(30);
  EXPECT_TRUE(Shows("....Loading...."));  // L is 31: 31 mod 4 + 1 stops on each side
  host.Ticks(59 - 30);
  EXPECT_FALSE(Shows("Epilepsy Warning"));
  host.Tick();  // L becomes 61: the warning from this tick on
  EXPECT_TRUE(Shows("Epilepsy Warning"));
  EXPECT_TRUE(Shows("Press Fire"));
  host.Ticks(600 - 60);
  EXPECT_EQ(KELO_Loader, 601);
  host.Tick();
  EXPECT_EQ(KELO_Loader, 0);
  EXPECT_TRUE(Shows("Start Game"));
  EXPECT_EQ(KELO_Set[100], 1);
}

TEST_F(FlowTest, FireEndsLoadingAfterTick60OnRelease) {
  Start();
  host.Press('Z');
  host.Ticks(59);
  EXPECT_EQ(KELO_Loader, 60);  // fire before tick 60 does nothing
  host.Ticks(100);
  EXPECT_EQ(KELO_Loader, 601);  // the warning stays up while fire is held
  EXPECT_TRUE(Shows("Epilepsy Warning"));
  host.Release('Z');
  host.Tick();
  EXPECT_EQ(KELO_Loader, 0);
  // The held fire did not also pick the first menu row.
  host.Ticks(5);
  EXPECT_EQ(KELO_MenuPos[0], 1);
  EXPECT_EQ(KELO_OptCred, 0);
}

TEST_F(FlowTest, MainMenuCursorMovesOneRowPerPressAndStopsAtTheEnds) {
  ToMenu();
  EXPECT_TRUE(Shows("> Start Game"));
  EXPECT_TRUE(Shows("Name - Enter Name"));
  EXPECT_TRUE(Shows("Quit"));
  Tap(KEY_UP);
  EXPECT_EQ(KELO_MenuPos[1], 0);
  host.Press(KEY_DOWN);
  host.Ticks(20);
  EXPECT_EQ(KELO_MenuPos[1], 1);  // held: one row
  host.Release(KEY_DOWN);
  host.Tick();
  for (int i = 0; i < 6; ++i) Tap(KEY_DOWN);
  EXPECT_EQ(KELO_MenuPos[1], 4);  // "Quit" is the last row
  EXPECT_TRUE(Shows("> Quit"));
}

TEST_F(FlowTest, WithoutTheQuitRowTheListHasFourRowsFromHMinus160) {
  ToMenu();
  HasQuit = 0;
  for (int i = 0; i < 6; ++i) Tap(KEY_DOWN);
  EXPECT_EQ(KELO_MenuPos[1], 3);
  EXPECT_FALSE(Shows("Quit"));
  float startY = -1;
  for (int k = 0; k < Bufferup; ++k) {
    const float* r = KELO_Buffer + k * kSprFloats;
    if (r[kSprSlot] == KELO_Font && r[kSprFrame] == 'S' - 32) {
      startY = r[kSprY];
      break;
    }
  }
  EXPECT_EQ(startY, 600 - 160);
}

TEST_F(FlowTest, MainMenuRowsOpenTheirScreens) {
  ToMenu();
  struct Case {
    int row, optCred, start47;
  } cases[] = {{1, 3, 0}, {2, 1, 128}, {3, 2, -1}};
  for (const Case& c : cases) {
    KELO_MenuPos[1] = c.row;
    KELO_MenuPos[47] = -1;
    Tap('Z');
    EXPECT_EQ(KELO_OptCred, c.optCred) << c.row;
    EXPECT_EQ(KELO_MenuPos[47], c.start47) << c.row;
    KELO_OptCred = 0;
    host.Ticks(2);
  }
}

TEST_F(FlowTest, APointerPressOnAnotherRowMovesTheCursorFirst) {
  ToMenu();
  const float optionsY = 600 - 200 + 40 * 2;
  host.VirtualPointer(230, optionsY, true);
  host.Tick();
  EXPECT_EQ(KELO_MenuPos[1], 2);
  EXPECT_EQ(KELO_OptCred, 0);
  host.VirtualPointer(230, optionsY, false);
  host.Tick();
  host.VirtualPointer(230, optionsY, true);
  host.Tick();
  EXPECT_EQ(KELO_OptCred, 1);
}

TEST_F(FlowTest, TheScoreboardSlidesInWithTheDifficultyList) {
  ToMenu();
  auto panelX = [] {
    for (int k = 0; k < Bufferup; ++k) {
      const float* r = KELO_Buffer + k * kSprFloats;
      if (r[kSprKind] == kSprImage && r[kSprSlot] == 82 && r[kSprSizeX] > 0) return r[kSprX];
    }
    return -1.f;
  };
  EXPECT_GT(panelX(), 800 + 128);  // off screen behind the main list
  Tap('Z');
  host.Ticks(30);
  // At rest the slide stands at W + 32 when the decor is drawn: the panel's centre on the
  // right edge, its left half (texts and chart) on the screen.
  EXPECT_EQ(panelX(), 800);
  EXPECT_TRUE(Shows("Top 5"));
}

TEST_F(FlowTest, TheDifficultyListSetsTheGameTypeAndItsStartingValues) {
  struct Case {
    int difficulty;
    float step, regen, drain;
  } cases[] = {{1, 0.2f, 0.15f, 0.2f}, {2, 0.2f, 0.1f, 0.25f}, {3, 0.3f, 0.075f, 0.3f}};
  ToMenu();
  for (const Case& c : cases) {
    StartGame(c.difficulty);
    EXPECT_EQ(KELO_GameType, c.difficulty);
    EXPECT_EQ(plr[kPlrIntervalStep], c.step);
    EXPECT_EQ(plr[kPlrHatchRegen], c.regen);
    EXPECT_EQ(plr[kPlrCuddleDrain], c.drain);
    EXPECT_EQ(plr[kPlrHatchHealth + 3], 99);
    EXPECT_EQ(plr[kPlrSpawnInterval], 60);
    EXPECT_EQ(KELO_LastTune, "Geometry");
    // Back to the menu for the next case.
    KELO_GameMode = 0;
    KELO_MenuPos[0] = 1;
    host.Ticks(3);
  }
}

TEST_F(FlowTest, PauseResumeAndQuitFromThePauseMenuRecordTheScore) {
  ToMenu();
  StartGame(2);
  host.Ticks(10);
  plr[kPlrScore] = 750;
  plr[kPlrScoreEvents] = 6;
  Tap(KEY_ESCAPE);
  EXPECT_EQ(KELO_Paused, 1);
  host.Ticks(20);
  EXPECT_TRUE(Shows("Paused"));
  Tap(KEY_ESCAPE);  // the pause key resumes too
  EXPECT_EQ(KELO_Paused, 0);

  Tap(KEY_ESCAPE);
  ASSERT_EQ(KELO_Paused, 1);
  KELO_MenuPos[40] = 1;  // resume
  Tap(KEY_UP);
  Tap('Z');  // quit
  EXPECT_EQ(KELO_Paused, 0);
  EXPECT_EQ(KELO_EndofGame, 3);  // the sequence runs from the tick of the quit
  EXPECT_EQ(KELO_EndReason, 2);
  host.Ticks(40);
  EXPECT_TRUE(Shows("Quit"));
  EXPECT_TRUE(Shows("Game"));
  // Mode 1 at the sequence's tick 90, the menu the tick after.
  host.Ticks(90 - 43);
  EXPECT_EQ(KELO_GameMode, 1);
  host.Tick();
  EXPECT_EQ(KELO_GameMode, 0);
  EXPECT_EQ(KELO_Score[40], 750);
  EXPECT_EQ(KELO_Score[50], 6);
  EXPECT_EQ(KELO_Score[45], 750);
  EXPECT_EQ(KELO_LastPlay, 2);
  EXPECT_EQ(KELO_LastRank, 0);
  EXPECT_EQ(KELO_Set[5], 1);
  EXPECT_FALSE(host.ReadState().empty());
  // The banner finishes over the menu.
  EXPECT_EQ(KELO_EndofGame, 91);
  host.Ticks(69);
  EXPECT_EQ(KELO_EndofGame, 160);
  host.Tick();
  EXPECT_EQ(KELO_EndofGame, 0);
  EXPECT_EQ(KELO_EndReason, 0);
}

TEST_F(FlowTest, OptionsOpenOverThePausedGameAndBackLeavesItPaused) {
  ToMenu();
  StartGame(1);
  host.Ticks(5);
  Tap(KEY_ESCAPE);
  ASSERT_EQ(KELO_Paused, 1);
  Tap(KEY_DOWN);  // from resume to options
  Tap('Z');
  ASSERT_EQ(KELO_OptCred, 1);
  host.Ticks(10);
  EXPECT_TRUE(Shows("Fullscreen [F11]"));
  EXPECT_EQ(KELO_GameMode, 10);
  // The back key leaves the options; held on, it must not also unpause the game.
  host.Press(KEY_ESCAPE);
  host.Ticks(5);
  EXPECT_EQ(KELO_OptCred, 0);
  EXPECT_EQ(KELO_Paused, 1);
  host.Release(KEY_ESCAPE);
  host.Tick();
  EXPECT_TRUE(Shows("Paused"));
  Tap(KEY_ESCAPE);
  EXPECT_EQ(KELO_Paused, 0);
  EXPECT_EQ(KELO_EndofGame, 0);
}

TEST_F(FlowTest, GotoMenuRecordsScoresInTheLocalTable) {
  Start();
  // A game type whose block lies outside the table records nothing and counts the game.
  for (int type : {-1, 500}) {
    KELO_GameType = type;
    plr[kPlrScore] = 5;
    game->GotoMenu();
    EXPECT_EQ(KELO_LastRank, -1);
  }
  EXPECT_EQ(KELO_Set[5], 2);
  struct Case {
    const char* what;
    std::vector<int> best;  // before
    float score;
    int rank;
    std::vector<int> bestAfter;
  } cases[] = {
      {"equal to the fifth", {500, 300, 100, 50, 40}, 40, -1, {500, 300, 100, 50, 40}},
      {"below an equal one", {500, 300, 100, 50, 0}, 100, 3, {500, 300, 100, 100, 50}},
      {"zero on an empty board", {0, 0, 0, 0, 0}, 0, -1, {0, 0, 0, 0, 0}},
      {"a new best", {500, 300, 100, 50, 0}, 900.7f, 0, {900, 500, 300, 100, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KELO_GameType = 3;
    for (int i = 0; i < 5; ++i) {
      KELO_Score[60 + i] = c.best[i];
      KELO_Score[70 + i] = 10 + i;  // the kill counts move with their scores
      KELO_Score[65 + i] = 1 + i;
    }
    plr[kPlrScore] = c.score;
    plr[kPlrScoreEvents] = 77;
    game->GotoMenu();
    EXPECT_EQ(KELO_LastRank, c.rank);
    EXPECT_EQ(KELO_LastPlay, 3);
    EXPECT_EQ(std::vector<int>(KELO_Score + 60, KELO_Score + 65), c.bestAfter);
    EXPECT_EQ((std::vector<int>(KELO_Score + 65, KELO_Score + 70)),
              (std::vector<int>{int(c.score), 1, 2, 3, 4}));
    if (c.rank >= 0) {
      EXPECT_EQ(KELO_Score[70 + c.rank], 77);
      if (c.rank < 4) {
        EXPECT_EQ(KELO_Score[70 + c.rank + 1], 10 + c.rank);
      }
    }
  }
}

TEST_F(FlowTest, ScoresAreSentAfterThe1st6th11thGameAndANewBest) {
  Start();
  KELO_Username[0] = 'K' - 32;  // a name, so sending is allowed
  KELO_Username[1] = 'i' - 32;
  KELO_Username[2] = 'm' - 32;
  KELO_Username[3] = 0;
  KELO_GameType = 1;
  KELO_Score[20] = 1000;
  std::vector<int> sentAfter;
  for (int g = 1; g <= 12; ++g) {
    KELO_CanSend = 1;
    KELO_WebQueue = 0;
    plr[kPlrScore] = g == 8 ? 5000.f : 10.f;  // game 8 is a new best
    game->GotoMenu();
    if (KELO_WebQueue == 1) sentAfter.push_back(g);
  }
  EXPECT_EQ(sentAfter, (std::vector<int>{1, 6, 8, 11}));
  EXPECT_EQ(KELO_Set[5], 12);
}

TEST_F(FlowTest, OptionsChangesAreSavedOnLeaving) {
  ToMenu();
  KELO_MenuPos[1] = 2;
  Tap('Z');
  ASSERT_EQ(KELO_OptCred, 1);
  host.Ticks(20);
  // Down to "Music" (row 3), one step left, then back.
  for (int i = 0; i < 3; ++i) Tap(KEY_DOWN);
  Tap(KEY_LEFT);
  EXPECT_EQ(KELO_Set[0], 6);
  EXPECT_TRUE(host.ReadState().empty() || host.ReadState().find("KELO_v2.0|6|") != 0);
  Tap(KEY_ESCAPE);
  EXPECT_EQ(KELO_OptCred, 0);
  EXPECT_EQ(host.ReadState().rfind("KELO_v2.0|6|7|", 0), 0u);
}

TEST_F(FlowTest, CreditsAndNameEntryReturnToTheMenu) {
  ToMenu();
  KELO_MenuPos[1] = 3;
  Tap('Z');
  ASSERT_EQ(KELO_OptCred, 2);
  host.Ticks(120);
  EXPECT_TRUE(Shows("A game by"));
  Tap('Z');
  EXPECT_EQ(KELO_OptCred, 0);

  KELO_MenuPos[1] = 1;
  host.Tick();
  Tap('Z');
  ASSERT_EQ(KELO_OptCred, 3);
  EXPECT_TRUE(Shows("Enter Your Name"));
  Tap(KEY_UP);  // the default "Name": N becomes O
  Tap('V');     // finish
  EXPECT_EQ(KELO_OptCred, 0);
  host.Ticks(2);
  EXPECT_TRUE(Shows("Name - Oame"));
}

TEST_F(FlowTest, AnEmptyDataFolderRunsTheWholeFlow) {
  // No font, no images, no sounds: every slot stays empty and the flow still runs.
  TempDir empty;
  TestHost::UseDataDir(empty.path());
  for (const char* name : {"bandwidth", "KELOLogo", "part-shapefull", "parts_shape",
                           "parts_smoke", "parts_cluster", "parts_stars", "Buttons", "icons",
                           "circle", "options", "scoreboard"})
    host.Graphics().SetMissing(std::string("vantix://data/common/") + name + ".png");
  for (const char* name : {"logo", "menu", "gfx", "wave"})
    host.Graphics().SetMissing(std::string("vantix://data/617/") + name + ".png");
  Start();
  host.Ticks(kLoaderEnd + 1);
  ASSERT_EQ(KELO_Loader, 0);
  for (int slot : {1, 2, 68, 69, 81, 82, 90, 91, 95, 99}) EXPECT_EQ(KELO_Img[slot], nullptr) << slot;
  EXPECT_EQ(KELO_SFX[99], nullptr);
  EXPECT_EQ(KELO_SFX[1], nullptr);

  host.Ticks(10);
  StartGame(1);
  host.Ticks(120);
  Tap(KEY_ESCAPE);
  KELO_MenuPos[40] = 0;
  Tap('Z');  // quit from the pause menu
  host.Ticks(100);
  EXPECT_EQ(KELO_GameMode, 0);
  EXPECT_EQ(KELO_Set[5], 1);
  // Each overlay runs on without its pictures and font: it stays up and draws its frame.
  for (int overlay = 1; overlay <= 3; ++overlay) {
    SCOPED_TRACE(overlay);
    KELO_OptCred = overlay;
    host.Ticks(30);
    EXPECT_EQ(KELO_OptCred, overlay);
    EXPECT_GT(Bufferup, 0);
    EXPECT_GT(host.Frame().Count("DrawRect"), 0);
  }
}

// ---- the data folder's check at start-up ------------------------------------------------

// Rectangles in the band at the top of the screen, where the hint is drawn.
int HintRects() {
  int n = 0;
  for (int k = 0; k < Bufferup; ++k) {
    const float* r = KELO_Buffer + k * kSprFloats;
    if (r[kSprKind] == kSprRect && r[kSprY] >= 0 && r[kSprY] < 80) ++n;
  }
  return n;
}

TEST_F(FlowTest, ACompleteDataFolderGivesNoHint) {
  ::testing::internal::CaptureStderr();
  Start();
  host.Ticks(3);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(DataHint().empty());
  EXPECT_EQ(HintRects(), 0);
}

TEST_F(FlowTest, AnAbsentDataFolderIsNamedOnStandardErrorAndTheLoadingScreen) {
  TempDir parent;
  const std::string folder = parent.File("data");
  TestHost::UseDataDir(folder);
  ::testing::internal::CaptureStderr();
  Start();
  host.Ticks(3);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Hatchwarden: the data folder " + folder +
                " is missing: the game runs without its pictures, font and sounds\n");
  ASSERT_EQ(DataHint().size(), 3u);
  EXPECT_EQ(DataHint()[1], folder);
  EXPECT_GT(HintRects(), 100);  // each run of lit font pixels is one rectangle
  host.Ticks(kLoaderWarning + 2);  // still there under the warning
  EXPECT_GT(HintRects(), 100);
  host.Ticks(kLoaderEnd);
  EXPECT_EQ(KELO_Loader, 0);  // and the game goes on
}

TEST_F(FlowTest, AMissingDataFileIsNamedOnStandardErrorAndTheLoadingScreen) {
  TempDir copy;
  std::filesystem::copy(TestHost::DataDir(), copy.path(),
                        std::filesystem::copy_options::recursive);
  std::filesystem::remove(copy.File("617/gfx.png"));
  TestHost::UseDataDir(copy.path());
  ::testing::internal::CaptureStderr();
  Start();
  host.Ticks(3);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Hatchwarden: missing from the data folder " + copy.path() +
                ": 617/gfx.png; the game runs without them\n");
  ASSERT_EQ(DataHint().size(), 3u);
  EXPECT_EQ(DataHint()[2], "617/gfx.png");
  EXPECT_GT(HintRects(), 20);
}

}  // namespace
