// The credits list and roll.
#include "kelo/credits.h"

#include "tests/kelo/screens_fixture.h"

namespace {

TEST(AddCreditTest, EntriesBeyondTheListsRoomAreDropped) {
  keloCreditsInit();
  for (int e = 0; e < 300; ++e)
    AddCredit(String(e), "b", "c", "d", e == 203 ? "last" : "e");
  EXPECT_EQ(KELO_Creds, 1020);  // 204 whole entries
  EXPECT_EQ(KELO_Cred[1015], "203");
  EXPECT_EQ(KELO_Cred[1019], "last");
  EXPECT_TRUE(KELO_Cred[1020].Empty());  // the four spare lines stay as they were
  EXPECT_TRUE(KELO_Cred[1023].Empty());
}

TEST(AddCreditTest, TheFrameworkEntriesHaveTheirHeadingsInOrder) {
  keloCreditsInit();
  DefaultCredits();
  ASSERT_EQ(KELO_Creds, 65);
  EXPECT_EQ(KELO_Cred[0], "A game by");
  EXPECT_EQ(KELO_Cred[5], "Developed");
  EXPECT_EQ(KELO_Cred[6], "using");
  EXPECT_EQ(KELO_Cred[20], "Font");
  EXPECT_EQ(KELO_Cred[25], "Audio");
  EXPECT_EQ(KELO_Cred[60], "Thanks to");
  EXPECT_EQ(KELO_Cred[64], "Line Collision");
}

class CreditsTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    DefaultCredits();
    AddCredit("", "", "", "", "");  // as the game does
    KELO_OptCred = 2;
  }
  void Tick(int n = 1) { Run(Credits, n); }
  // The entries shown over n ticks, by their first line's index, in order of change.
  std::vector<int> Shown(int n) {
    std::vector<int> seq{KELO_CredTickB};
    for (int i = 0; i < n; ++i) {
      Tick();
      if (KELO_CredTickB != seq.back()) seq.push_back(KELO_CredTickB);
    }
    return seq;
  }
};

TEST_F(CreditsTest, TheRollCyclesThroughTheEntriesAndSkipsTheEmptyOne) {
  // A direction held: an entry every 72 ticks.
  host.Press(KEY_RIGHT);
  std::vector<int> seq = Shown(14 * 72);
  std::vector<int> want;
  for (int b = 0; b <= 60; b += 5) want.push_back(b);
  want.push_back(0);
  want.push_back(5);
  EXPECT_EQ(seq, want);
}

TEST_F(CreditsTest, AnEntryStaysUp360TicksWithoutInput) {
  KELO_CredTickA = -90;  // the start of an entry
  KELO_CredTickB = 10;
  Tick(360);
  EXPECT_EQ(KELO_CredTickB, 10);
  Tick();
  EXPECT_EQ(KELO_CredTickB, 15);
  EXPECT_EQ(KELO_CredTickA, -89);
}

TEST_F(CreditsTest, WithoutTheGamesEntryTheLastIsSkipped) {
  KELO_Creds = 65;
  KELO_CredTickB = 55;
  KELO_CredTickA = 270;
  Tick();
  EXPECT_EQ(KELO_CredTickB, 0);
}

TEST_F(CreditsTest, TheEntryIsShownWhileTheRingsAreOpen) {
  KELO_CredTickA = 90;  // fully open
  KELO_CredTickB = 20;
  Tick();
  EXPECT_TRUE(Shows("DejaVu Sans"));
  EXPECT_TRUE(Shows("Jim Lyles"));
  EXPECT_TRUE(Shows("Plays : 0"));
  EXPECT_EQ(Images(91, 0) + Images(91, 1) + Images(91, 2) + Images(91, 3), 4);
}

TEST_F(CreditsTest, TheComingHeadingsWrapToTheFirstEntries) {
  KELO_CredTickA = 90;
  KELO_CredTickB = 60;
  Tick();
  // The third heading line (two entries ahead) is the first entry's.
  std::string third;
  for (int k = 0; k < Count(); ++k)
    if (Rec(k)[kSprSlot] == KELO_Font && Rec(k)[kSprSizeX] == 0.25f &&
        Rec(k)[kSprY] == 600 - 192 + 24)
      third += char(int(Rec(k)[kSprFrame]) + 32);
  EXPECT_EQ(third, "Agameby");
}

TEST_F(CreditsTest, AnyButtonOrAHeldPointerLeaves) {
  struct Case {
    int key;  // 0 for the pointer
  } cases[] = {{0}, {'Z'}, {'X'}, {'C'}, {KEY_ESCAPE}};
  for (const Case& c : cases) {
    KELO_OptCred = 2;
    if (c.key)
      host.Press(c.key);
    else
      PressAt(400, 300);
    Tick();
    EXPECT_EQ(KELO_OptCred, 0) << c.key;
    if (c.key)
      host.Release(c.key);
    else
      ReleasePointer();
    Tick();
  }
}

}  // namespace
