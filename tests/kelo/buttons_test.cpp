// Buttons, text buttons, the choice list and option rows, driven through the test host.
#include "kelo/buttons.h"

#include "kelo/online.h"
#include "tests/kelo/screens_fixture.h"

namespace {

using ButtonsTest = ScreensTest;

// Slots 0 and 100 both return 0 and add no draw records, even with the pointer held on the
// button's centre at (400, 300).
TEST_F(ButtonsTest, ButtonOutsideTheDrawableSlotsDrawsNothing) {
  PressAt(400, 300);
  int got[2] = {-1, -1};
  Run([&] {
    got[0] = Button(0, 400, 300, 1);
    got[1] = Button(100, 400, 300, 1);
  });
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[1], 0);
  EXPECT_EQ(Count(), 0);
}

TEST_F(ButtonsTest, ButtonHitBoxIsSquareFromTheImageWidth) {
  // A 128-wide image at size (0.5, 0.25): 64 wide and 32 high.
  struct Case {
    float x, y;
    int hit;
  } cases[] = {{400, 300, 1}, {431, 300, 1}, {434, 300, 0}, {400, 315, 1}, {400, 318, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    PressAt(c.x, c.y);
    int got = -1;
    Run([&] {
      SetSize(0.5f, 0.25f);
      got = Button(90, 400, 300, 3);
    });
    EXPECT_EQ(got, c.hit);
    // The image in slot 90, frame 3, is drawn exactly once per tick, whether or not the press
    // lands on it.
    EXPECT_EQ(Images(90, 3), 1);
  }
}

TEST_F(ButtonsTest, TextButtonHighlightsAndReportsPressesOnItsText) {
  int got = -1;
  PressAt(130, 200);  // on "> Go", which runs from x 100 to its right end
  Run([&] { got = TBut(100, 200, "Go", 1, 48); });
  EXPECT_EQ(got, 1);
  EXPECT_EQ(Glyphs(), ">Go");
  // A height of 40 centred on y 200 ends at 220, so 221 is just outside.
  PressAt(130, 221);  // outside the height 48 - 8 centred on y
  Run([&] { got = TBut(100, 200, "Go", 0); });
  EXPECT_EQ(got, 0);
  EXPECT_EQ(Glyphs(), "Go");
}

TEST_F(ButtonsTest, TextButtonWithoutAFontHasNoHitBox) {
  // With the font slot cleared, the pointer lying on the text does not count, and no glyphs are
  // drawn.
  KELO_Font = 0;
  PressAt(105, 200);
  int got = -1;
  Run([&] { got = TBut(100, 200, "Go", 1, 48); });
  EXPECT_EQ(got, 0);
  EXPECT_EQ(Count(), 0);
}

class MenuBasicTest : public ScreensTest {
 protected:
  // One tick of the difficulty list; its result.
  int Tick() {
    int r = 0;
    Run([&] { r = Menu_Basic({"Easy", "Normal", "Hard"}); });
    return r;
  }
  // This is a reference into the shared menu state, so tests set the cursor before a tick and read
  // it afterwards; it carries over between ticks.
  int& cursor = KELO_MenuPos[2];
};

TEST_F(MenuBasicTest, CursorWrapsAtBothEnds) {
  struct Case {
    int from, key, to;
  } cases[] = {{2, KEY_DOWN, 0}, {0, KEY_UP, 2}, {1, KEY_DOWN, 2}, {1, KEY_UP, 0}};
  for (const Case& c : cases) {
    cursor = c.from;
    host.Press(c.key);
    EXPECT_EQ(Tick(), -1);
    EXPECT_EQ(cursor, c.to) << c.from;
    host.Release(c.key);
    Tick();  // released: the latch clears
  }
  // After these ticks, the three-entry list leaves 3 in both KELO_Levels and KELO_MenuPos[12].
  EXPECT_EQ(KELO_Levels, 3);
  EXPECT_EQ(KELO_MenuPos[12], 3);
}

TEST_F(MenuBasicTest, FireChoosesOnceUntilEverythingIsReleased) {
  cursor = 1;
  host.Press(KEY_SPACE);
  EXPECT_EQ(Tick(), 2);  // rows count from 1
  // While space stays held, the choice is latched and every tick returns -1.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Tick(), -1);
  host.Release(KEY_SPACE);
  EXPECT_EQ(Tick(), -1);
  host.Press(KEY_SPACE);
  EXPECT_EQ(Tick(), 2);
}

TEST_F(MenuBasicTest, APressOnAnotherRowOnlyMovesTheCursor) {
  cursor = 1;
  // Rows are 48 high and stacked against the bottom of the 600-high screen: 456, 504, then 552 for
  // the third row, "Hard".
  const float hardY = 600 - 48 * 3 + 48 * 2;
  PressAt(220, hardY);
  EXPECT_EQ(Tick(), -1);
  EXPECT_EQ(cursor, 2);
  EXPECT_EQ(Tick(), -1);  // still held: latched
  ReleasePointer();
  Tick();
  PressAt(220, hardY);
  EXPECT_EQ(Tick(), 3);
}

TEST_F(MenuBasicTest, BackKeysAndTheBackIconReturnToTheMainList) {
  // Each back key is released and ticked before the next one, so the latch from one key does not
  // block the next.
  for (int key : {KEY_ESCAPE, int('C'), int('X')}) {
    KELO_MenuPos[0] = 2;
    host.Press(key);
    Tick();
    EXPECT_EQ(KELO_MenuPos[0], 1) << key;
    host.Release(key);
    Tick();
  }
  KELO_MenuPos[0] = 2;
  // (64, 64) lies on the back icon, which is drawn once from slot 90, frame 11.
  PressAt(64, 64);
  Tick();
  EXPECT_EQ(KELO_MenuPos[0], 1);
  EXPECT_EQ(Images(90, 11), 1);
}

class OptionTest : public ScreensTest {
 protected:
  int Row(int y, int setting, int row, int min, int max, int style = 0) {
    int r = -1;
    Run([&] { r = Option(y, setting, row, 1, "Row", min, max, style); });
    return r;
  }
};

TEST_F(OptionTest, SelectOnASliderSwitchesBetweenItsEnds) {
  // KELO_MenuPos[49] is set to match the row passed to Option, so the keys act on that row.
  KELO_MenuPos[49] = 3;
  struct Case {
    int from, to;
  } cases[] = {{0, 10}, {7, 0}, {10, 0}};
  for (const Case& c : cases) {
    KELO_Set[1] = c.from;
    // Clearing kdis[30] lets each case's press count. Select jumps to the maximum only from the
    // minimum; from any other value it goes to the minimum.
    kdis[30] = 0;
    host.Press('Z');
    EXPECT_EQ(Row(300, 1, 3, 0, 10), 1);
    EXPECT_EQ(KELO_Set[1], c.to) << c.from;
    host.Release('Z');
    host.Tick();
  }
}

TEST_F(OptionTest, LeftAndRightStepWithinTheRangeOncePerPress) {
  KELO_MenuPos[49] = 2;
  KELO_Set[0] = 9;
  host.Press(KEY_RIGHT);
  for (int i = 0; i < 4; ++i) Row(300, 0, 2, 0, 10);
  // Four held ticks move 9 only to 10, because the step happens once per press.
  EXPECT_EQ(KELO_Set[0], 10);
  host.Release(KEY_RIGHT);
  kdis[31] = 0;  // the options screen releases the latch
  Row(300, 0, 2, 0, 10);
  host.Press(KEY_RIGHT);
  Row(300, 0, 2, 0, 10);
  EXPECT_EQ(KELO_Set[0], 10);  // limited to the maximum
  // Another row's keys do nothing.
  KELO_MenuPos[49] = 5;
  host.Release(KEY_RIGHT);
  kdis[31] = 0;
  host.Press(KEY_LEFT);
  Row(300, 0, 2, 0, 10);
  EXPECT_EQ(KELO_Set[0], 10);
}

TEST_F(OptionTest, PointerSetsASliderMarkAndFlipsAToggle) {
  KELO_MenuPos[49] = 2;
  KELO_Set[0] = 7;
  // Marks sit 22 apart from 400 − 94 = 306, so the mark for 3 is at 306 + 66 = 372.
  PressAt(400 + 22 * 3 - 88 - 6, 300);  // the mark for 3
  Row(300, 0, 2, 0, 10);
  EXPECT_EQ(KELO_Set[0], 3);
  EXPECT_EQ(kdis[34], -2);

  ReleasePointer();
  host.Tick();
  // These latches are cleared so the next pointer press is taken.
  kdis[33] = kdis[34] = 0;
  KELO_Set[11] = 0;
  PressAt(400 + 72, 300);
  // Style 2 with a range of 0 to 1 acts as a toggle: the press at x 472 flips 0 to 1 and shows the
  // "Inverted" label.
  Row(300, 11, 2, 0, 1, 2);
  EXPECT_EQ(KELO_Set[11], 1);
  Row(300, 11, 2, 0, 1, 2);  // still held: latched
  EXPECT_EQ(KELO_Set[11], 1);
  EXPECT_TRUE(Shows("Inverted"));
}

TEST_F(OptionTest, APressOnAnotherRowHighlightsIt) {
  KELO_MenuPos[49] = 0;
  PressAt(300, 410);
  Row(400, 1, 4, 0, 10);
  EXPECT_EQ(KELO_MenuPos[49], 4);
}

TEST_F(OptionTest, RowsFarOffScreenNeitherDrawNorReact) {
  KELO_MenuPos[49] = 1;
  KELO_Set[1] = 5;
  host.Press('Z');
  // Both y values lie 97 beyond a screen edge: the row returns 0, draws nothing and leaves setting
  // 1 unchanged.
  for (int y : {-97, 600 + 97}) {
    EXPECT_EQ(Row(y, 1, 1, 0, 10), 0);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(KELO_Set[1], 5);
  }
  EXPECT_EQ(Row(-96, 1, 1, 0, 10), 1);  // on the edge of the band it still works
}

TEST_F(OptionTest, OnlyTheFirstRowIsActivatedByThePointer) {
  KELO_MenuPos[49] = 0;
  PressAt(100, 300);
  // Setting -1 with a 0 to 0 range returns 1 for row 0, while the same press on row 3 returns 0.
  EXPECT_EQ(Row(300, -1, 0, 0, 0), 1);
  KELO_MenuPos[49] = 3;
  EXPECT_EQ(Row(300, -1, 3, 0, 0), 0);
}

}  // namespace
