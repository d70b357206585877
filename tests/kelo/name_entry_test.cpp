// Name entry: the character steps, the cursor, the repeat timing and finishing.
#include "kelo/name_entry.h"

#include "kelo/online.h"
#include "tests/kelo/screens_fixture.h"

namespace {

// Turns a printable character into the code the name stores: space is 0, so 'A' (65) is 33.
int Code(char c) { return c - 32; }

TEST(NameCharTest, StepsThroughTheCharacterSet) {
  // Each case gives the expected step forward and back from one code. A space steps to 'A' or back
  // to '9', '~' wraps forward to 'A', and '>' steps forward to a space, so the steps do not follow
  // plain code order.
  struct Case {
    int from, next, prev;
  } cases[] = {
      {0, Code('A'), Code('9')},        {Code('~'), Code('A'), Code('}')},
      {Code('!'), Code('"'), Code('~')}, {Code('A'), Code('B'), Code('@')},
      {Code('@'), Code('A'), 0},         {Code('>'), 0, Code('=')},
      {Code('Z'), Code('['), Code('Y')}, {Code('0'), Code('1'), Code('/')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextNameChar(c.from), c.next) << c.from;
    EXPECT_EQ(PrevNameChar(c.from), c.prev) << c.from;
  }
  // Codes 0 to 94 run from space to '~', which is every character the set holds.
  for (int c = 0; c <= 94; ++c) {  // "?" is never produced
    EXPECT_NE(NextNameChar(c), Code('?'));
    EXPECT_NE(PrevNameChar(c), Code('?'));
  }
}

class NameEntryTest : public ScreensTest {
 protected:
  // The cursor starts on the first box, and KELO_OptCred starts at 3 so that finishing can be seen
  // as it drops to 0.
  void SetUp() override {
    ScreensTest::SetUp();
    KELO_OptCred = 3;
    KELO_MenuPos[47] = 0;
  }
  void Tick(int n = 1) { Run(EnterName, n); }
  // Releasing and ticking again makes the next Tap a fresh press rather than a held key, so it is
  // never caught by the repeat delay.
  void Tap(int key) {
    host.Press(key);
    Tick();
    host.Release(key);
    Tick();
  }
  // A reference into the menu state, so setting it moves the screen's own cursor.
  int& cursor = KELO_MenuPos[47];
  void SetName(const std::string& s) {
    // All 16 slots are written and those past the text are zeroed, so slots 13 to 15 start at 0.
    for (int i = 0; i < 16; ++i) KELO_Username[i] = i < int(s.size()) ? Code(s[i]) : 0;
  }
  std::string Name() const {
    std::string s;
    // Only the 13 shown positions are read; code 0 comes back as a space.
    for (int i = 0; i < 13; ++i) s += char(KELO_Username[i] + 32);
    return s;
  }
};

// Left from 0 wraps to 12 and right from 12 wraps to 0. 'Z' on the last box stays, and 'X' moves
// back one except on box 0.
TEST_F(NameEntryTest, CursorMovesAndWraps) {
  struct Case {
    int from, key, to;
  } cases[] = {{0, KEY_LEFT, 12}, {12, KEY_RIGHT, 0}, {12, 'Z', 12},
               {5, KEY_RIGHT, 6}, {5, 'X', 4},        {0, 'X', 0}};
  for (const Case& c : cases) {
    SetName("ABCDEFGHIJKLM");
    cursor = c.from;
    Tap(c.key);
    EXPECT_EQ(cursor, c.to) << c.from << " " << c.key;
  }
}

TEST_F(NameEntryTest, DeleteClearsAndSelectCopiesIntoASpace) {
  SetName("AB");
  cursor = 0;
  Tap('X');  // delete on position 0: cleared, stays on 0
  EXPECT_EQ(Name(), " B           ");
  EXPECT_EQ(cursor, 0);

  SetName("AB");
  cursor = 1;
  Tap('Z');  // B followed by a space: copied
  EXPECT_EQ(Name(), "ABB          ");
  EXPECT_EQ(cursor, 2);
  cursor = 0;
  Tap('Z');  // A followed by a letter: the cursor only moves
  EXPECT_EQ(Name(), "ABB          ");
  EXPECT_EQ(cursor, 1);
}

TEST_F(NameEntryTest, HoldingUpRepeatsAfter30Then15ThenEvery2) {
  SetName("");
  Tick();  // nothing held: the first delay is 30
  host.Press(KEY_UP);
  std::vector<int> steps;
  int last = KELO_Username[0];
  // Tick 0 is the press itself; then 30 ticks, then 15 more, then a step every 2 ticks.
  for (int t = 0; t < 52; ++t) {
    Tick();
    if (KELO_Username[0] != last) steps.push_back(t);
    last = KELO_Username[0];
  }
  EXPECT_EQ(steps, (std::vector<int>{0, 30, 45, 47, 49, 51}));
  host.Release(KEY_UP);
  Tick();
  host.Press(KEY_DOWN);  // after a release the delay starts over
  Tick();
  int afterOne = KELO_Username[0];
  // The new press stepped on its first tick, and 29 more ticks leave it unchanged; the 30th steps.
  Tick(29);
  EXPECT_EQ(KELO_Username[0], afterOne);
  Tick();
  EXPECT_NE(KELO_Username[0], afterOne);
}

TEST_F(NameEntryTest, UpOnASpaceGivesAAndDownGivesNine) {
  SetName("");
  Tap(KEY_UP);
  EXPECT_EQ(Name()[0], 'A');
  SetName("");
  Tap(KEY_DOWN);
  EXPECT_EQ(Name()[0], '9');
}

TEST_F(NameEntryTest, FinishingSavesAndAsksForTheScoresToBeSent) {
  struct Case {
    int key;
  } cases[] = {{'V'}, {KEY_ESCAPE}, {KEY_ENTER}};
  for (const Case& c : cases) {
    SetName("Kim");
    cursor = 2;
    KELO_OptCred = 3;
    KELO_ForceSend = 0;
    host.Press(c.key);
    Tick();
    EXPECT_EQ(KELO_OptCred, 0) << c.key;
    EXPECT_EQ(KELO_ForceSend, 1);
    EXPECT_EQ(cursor, 2);  // Enter is a fire key too, but it only finishes
    EXPECT_EQ(Name(), "Kim          ");
    std::string saved = host.ReadState();
    EXPECT_NE(saved.find("|43|73|77|0|"), std::string::npos);  // K, i, m, space
    host.Release(c.key);
    Tick();
  }
}

TEST_F(NameEntryTest, ANameOfSpacesIsKeptAsThirteenSpaces) {
  SetName("");
  host.Press('V');
  Tick();
  EXPECT_EQ(MyName().ToUtf8(), std::string(13, ' '));
}

TEST_F(NameEntryTest, PointerPicksABoxAndTheArrowsStepIt) {
  SetName("AAAA");
  // Boxes start at x = 208 and are 32 units apart, so box 3 is at 304.
  PressAt(400 - 192 + 32 * 3, 300);  // box 3
  Tick();
  EXPECT_EQ(cursor, 3);
  ReleasePointer();
  Tick();
  PressAt(400 - 192 + 32 * 3 - 8, 300 - 8 - 60);  // the ">" above the raised box
  Tick();
  EXPECT_EQ(Name().substr(0, 4), "AAAB");
}

TEST_F(NameEntryTest, ACursorOutsideTheNameIsBroughtBack) {
  SetName("AB");
  cursor = 400;  // whatever the menu state held
  host.Press('X');
  Tick();
  EXPECT_GE(cursor, 0);
  EXPECT_LE(cursor, 12);
  // An out-of-range cursor must write nothing past the 13 name positions.
  EXPECT_EQ(KELO_Username[13], 0);
  EXPECT_EQ(KELO_Username[15], 0);
}

}  // namespace
