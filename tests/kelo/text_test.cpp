// Text layout, the icon escapes, image slots and rstr.
#include "kelo/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/kelo/draw_fixture.h"

namespace {

class TextTest : public KeloDrawTest {
 protected:
  void SetUp() override {
    KeloDrawTest::SetUp();
    KELO_Font = 99;  // the records need no image behind the slot
    KELO_ImgD[99] = 128;
    ResetDraw();
  }
  // The glyph records written so far: (frame, x, y) each.
  std::vector<std::vector<float>> Glyphs() const {
    std::vector<std::vector<float>> out;
    for (int k = 0; k < Sprtup; ++k)
      out.push_back({Rec(k)[kSprFrame], Rec(k)[kSprX], Rec(k)[kSprY]});
    return out;
  }
};

using G = std::vector<std::vector<float>>;

TEST_F(TextTest, GlyphPositionsAnchorsAndReturnedX) {
  EXPECT_EQ(Text(100, 50, "AB", 0, 1), 168);
  EXPECT_EQ(Glyphs(), (G{{'A' - 32, 124, 50}, {'B' - 32, 146, 50}}));
  // Centred: measured 46 (the space and A; the last character is not counted).
  Sprtup = 0;
  Text(100, 50, "AB", 1, 1);
  EXPECT_EQ(Glyphs(), (G{{'A' - 32, 101, 50}, {'B' - 32, 123, 50}}));
  // Right-aligned, and the vertical anchors 22 units above and below.
  Sprtup = 0;
  Text(100, 50, "AB", 2, 0);
  Text(100, 50, "AB", 2, 2);
  EXPECT_EQ(Glyphs(), (G{{'A' - 32, 78, 72}, {'B' - 32, 100, 72}, {'A' - 32, 78, 28},
                         {'B' - 32, 100, 28}}));
}

TEST_F(TextTest, AdvancesFollowTheKernTable) {
  struct Case {
    const char* text;
    int end;  // x after the last glyph, from 0 with the leading space's 24
  };
  for (const Case& c : std::vector<Case>{{"il", 24 + 11 + 9},
                                         {"(j*\"", 24 + 15 + 18 + 23 + 17},
                                         {"Wm9", 24 + 66},
                                         {"\x7f", 24},
                                         {"\t", 24 + 28}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Text(0, 300, c.text, 0, 1), c.end);
  }
  // Codes above 141 advance 28 and, past frame 127, draw nothing.
  Sprtup = 0;
  EXPECT_EQ(Text(0, 300, String(u"\u00e9A", 2), 0, 1), 24 + 28 + 22);
  EXPECT_EQ(Glyphs(), (G{{'A' - 32, 52, 300}}));
}

TEST_F(TextTest, SizeScalesAdvancesAndTheMeasure) {
  SetSize(2, 3);
  EXPECT_EQ(Text(100, 100, "AB", 0, 1), 100 + 2 * 68);
  EXPECT_EQ(Glyphs(), (G{{'A' - 32, 148, 100}, {'B' - 32, 192, 100}}));
  EXPECT_EQ(Rec(0)[kSprSizeX], 2);
  EXPECT_EQ(Rec(0)[kSprSizeY], 3);
  // The measure truncates after each step: 0.7 x (24 + 22) counts 16 + 15 = 31, not 32.
  SetSize(0.7f, 0.7f);
  Sprtup = 0;
  Text(100, 100, "AB", 2, 1);
  EXPECT_FLOAT_EQ(Rec(0)[kSprX], 100 - 31 + 24 * 0.7f);
}

TEST_F(TextTest, RotationTurnsTheLine) {
  SetRot(90.7f);  // the layout turns by whole degrees, the glyphs keep the exact angle
  Text(100, 100, "AB", 0, 1);
  ASSERT_EQ(Sprtup, 2);
  EXPECT_NEAR(Rec(0)[kSprX], 100, 1e-4);
  EXPECT_NEAR(Rec(0)[kSprY], 100 - 17, 1e-4);  // each advance a lifts by a - 7
  EXPECT_NEAR(Rec(1)[kSprX], 100, 1e-4);
  EXPECT_NEAR(Rec(1)[kSprY], 100 - 17 - 15, 1e-4);
  EXPECT_FLOAT_EQ(Rec(0)[kSprRot], 90.7f);
}

TEST_F(TextTest, LineBreaks) {
  Text(100, 50, "a\\nb\\nc", 0, 1);
  EXPECT_EQ(Glyphs(), (G{{'a' - 32, 124, 50}, {'b' - 32, 138, 88}, {'c' - 32, 138, 126}}));
  // A backslash before anything else is an ordinary glyph.
  Sprtup = 0;
  EXPECT_EQ(Text(0, 50, "\\x", 0, 1), 24 + 22 + 22);
  EXPECT_EQ(Sprtup, 2);
}

TEST_F(TextTest, IconEscapes) {
  struct Case {
    const char16_t* text;
    int keyPadMouse, ms, frame;
  };
  for (const Case& c : std::vector<Case>{{u"\u00acJ", 0, 300, 112},
                                         {u"\u00acJ", 1, 300, 96},
                                         {u"\u00acJ", 1, 1199, 109},
                                         {u"\u00acU", 1, 100, 110},
                                         {u"\u00acW", 1, 100, 104},
                                         {u"\u00acQ", 1, 100, 102},
                                         {u"\u00acQ", 2, 100, 118},
                                         {u"\u00ac5", 1, 300, '5'},
                                         {u"\u00acz", 0, 300, 'z' + 16}}) {
    SCOPED_TRACE(c.frame);
    KeyPadMouse = c.keyPadMouse;
    host.ms = c.ms;
    Sprtup = 0;
    // The icon advances 56 after the space.
    EXPECT_EQ(Text(0, 300, c.text, 0, 1), 24 + 56);
    const int frame = c.frame <= 127 ? c.frame : -1;
    if (frame < 0) {
      EXPECT_EQ(Sprtup, 0);
    } else {
      EXPECT_EQ(Glyphs(), (G{{float(frame), 24, 300}}));
    }
  }
  // The measure counts an escape as 30: right-aligned at 300 it starts at 300 - 54.
  Sprtup = 0;
  KeyPadMouse = 1;
  EXPECT_EQ(Text(300, 300, u"\u00acJ", 2, 1), 246 + 24 + 56);
  // An escape at the very end shows nothing and does not read past the string.
  Sprtup = 0;
  EXPECT_EQ(Text(0, 300, u"A\u00ac", 0, 1), 24 + 22 + 56);
  EXPECT_EQ(Sprtup, 1);
}

TEST_F(TextTest, WaveAndTheVisibleAreaCull) {
  Text(100, 50, "AB", 0, 1, 30, 4);
  EXPECT_NEAR(Rec(0)[kSprY], 50 + 4 * std::sin((30 + 62) * 0.017453292), 1e-4);
  EXPECT_NEAR(Rec(1)[kSprY], 50 + 4 * std::sin((30 + 73) * 0.017453292), 1e-4);
  // Glyphs beyond the screen and its 128-unit margin cost no records.
  Sprtup = 0;
  Text(-200, 300, "ABCDEFGH", 0, 1);  // x -176 to -22, by 22
  EXPECT_EQ(Sprtup, 5);  // those right of -128
  Sprtup = 0;
  Text(100, 600 + 128, "AB", 0, 1);
  Text(100, -128, "AB", 0, 1);
  EXPECT_EQ(Sprtup, 0);
}

TEST_F(TextTest, NoFontNoRecords) {
  KELO_Font = 0;
  EXPECT_EQ(Text(100, 50, "AB", 0, 1), 0);
  EXPECT_EQ(Sprtup, 0);
  // A font slot DrawImg does not accept lays out but adds nothing.
  KELO_Font = 120;
  EXPECT_EQ(Text(100, 50, "AB", 0, 1), 168);
  EXPECT_EQ(Sprtup, 0);
}

TEST_F(TextTest, SlotsLoadFromTheGameOrCommonFolder) {
  KELO_GameNum = 617;
  graphics->SetMissing("vantix://data/617/gone.png");
  LoadImg(75, "star", 32, 32, 16);
  LoadImg(5, "hero", 64, 48, 3);
  LoadImg(6, "gone", 8, 8, 1);
  LoadImg(150, "x", 8, 8, 1);  // outside the slots: ignored
  LoadImg(-1, "x", 8, 8, 1);
  LoadFont(99, "bandwidth");
  EXPECT_EQ(graphics->Lines("LoadSurface"),
            (std::vector<std::string>{"LoadSurface vantix://data/common/star.png",
                                      "LoadSurface vantix://data/617/hero.png",
                                      "LoadSurface vantix://data/617/gone.png",
                                      "LoadSurface vantix://data/common/bandwidth.png"}));
  ASSERT_TRUE(KELO_Img[5]);
  EXPECT_EQ(KELO_Img[5]->Frames(), 3);
  EXPECT_EQ(KELO_Img[5]->handleX, 32);
  EXPECT_EQ(KELO_Img[5]->handleY, 24);
  EXPECT_EQ(KELO_ImgD[5], 3);
  EXPECT_EQ(KELO_ImgW[5], 64);
  EXPECT_EQ(KELO_ImgH[5], 48);
  EXPECT_FALSE(KELO_Img[6]);
  EXPECT_EQ(KELO_ImgD[6], 1);
  EXPECT_EQ(KELO_Font, 99);
  EXPECT_EQ(KELO_ImgD[99], 128);
  EXPECT_EQ(KELO_Img[99]->Frames(), 128);
  // A missing font still becomes the font; its glyphs are then skipped when drawn.
  graphics->SetMissing("vantix://data/common/nofont.png");
  LoadFont(98, "nofont");
  EXPECT_EQ(KELO_Font, 98);
  EXPECT_FALSE(KELO_Img[98]);
}

TEST_F(TextTest, Rstr) {
  struct Case {
    const char *str, *pad;
    int n;
    const char* out;
  };
  for (const Case& c : std::vector<Case>{{"42", "0", 5, "00042"},
                                         {"123456", " ", 4, "3456"},
                                         {"7", "ab", 3, "ab7"},
                                         {"7", "0", 0, ""},
                                         {"7", "0", -4, ""},
                                         {"7", "", 40, "7"}}) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(rstr(c.str, c.n, c.pad).ToUtf8(), c.out);
  }
  EXPECT_EQ(rstr("7", 100, "0").Length(), 25);
}

}  // namespace
