// The draw state, the sprite list, the hand-over and the render pass, over the recording
// graphics device.
#include "kelo/draw.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/kelo/draw_fixture.h"

namespace {

using DrawTest = KeloDrawTest;

// The calls of the last pass to some operations, in order, as text lines.
std::vector<std::string> Only(const RecordingGraphics& g, const std::vector<std::string>& ops) {
  std::vector<std::string> out;
  for (const auto& c : g.Calls())
    for (const auto& op : ops)
      if (c.op == op) out.push_back(FormatCall(c));
  return out;
}

TEST_F(DrawTest, VirtualScreenFollowsTheWindowShape) {
  struct Case {
    int w, h;
    float scale;
    int vw, vh;
  };
  for (const Case& c : std::vector<Case>{{1024, 768, 1.28f, 800, 600},
                                         {1280, 720, 1.6f, 800, 450},
                                         {1920, 1080, 2.4f, 799, 449},
                                         {768, 1024, 1.28f, 600, 800}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Resize(c.w, c.h);
    Render();
    EXPECT_FLOAT_EQ(KELO_Scale, c.scale);
    EXPECT_EQ(jscrw, c.vw);
    EXPECT_EQ(jscrh, c.vh);
    EXPECT_EQ(RealW, c.w);
    EXPECT_EQ(WRealH, c.h);
    // The background covers the window and a margin; the base matrix is the scale.
    auto rects = graphics->Lines("DrawRect");
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], "DrawRect -128 -128 " + std::to_string(c.w + 256) + " " +
                            std::to_string(c.h + 256));
    EXPECT_EQ(GetMatrix(), (std::vector<float>{c.scale, 0, 0, c.scale, 0, 0}));
  }
}

TEST_F(DrawTest, OrientationIsThatOfThePreviousPass) {
  Resize(768, 1024);
  Render();
  EXPECT_EQ(KELO_Orientation, 0);  // still the 800 x 600 of start-up
  Render();
  EXPECT_EQ(KELO_Orientation, 1);
}

TEST_F(DrawTest, ColourSizeAndAlphaSetters) {
  ResetDraw();
  Alpha(0.4f);
  SetCol(300, -5, 128, kKeepAlpha);
  EXPECT_FLOAT_EQ(KELO_DrawStyle[kStyleRed], 255);
  EXPECT_FLOAT_EQ(KELO_DrawStyle[kStyleGreen], 0);
  EXPECT_FLOAT_EQ(KELO_DrawStyle[kStyleBlue], 128);
  EXPECT_FLOAT_EQ(KELO_DrawStyle[kStyleAlpha], 0.4f);
  SetCol(1, 2, 3, 7);
  EXPECT_FLOAT_EQ(KELO_DrawStyle[kStyleAlpha], 1);
  Alpha(-2);
  EXPECT_FLOAT_EQ(KELO_DrawStyle[kStyleAlpha], 0);
  SetSize(2);
  EXPECT_FLOAT_EQ(KELO_DrawStyle[kStyleSizeY], 2);
  SetSize(2, 3);
  EXPECT_FLOAT_EQ(KELO_DrawStyle[kStyleSizeY], 3);
  SetCLSCol(400, -1, 20, 3);
  EXPECT_FLOAT_EQ(KELO_DrawStyle[kStyleBgTargetRed], 255);
  EXPECT_FLOAT_EQ(KELO_DrawStyle[kStyleBgTargetGreen], 0);
  EXPECT_FLOAT_EQ(KELO_DrawStyle[kStyleBgTargetBlue], 20);
  EXPECT_FLOAT_EQ(KELO_DrawStyle[kStyleBgAlpha], 1);
}

TEST_F(DrawTest, InkPaletteAndHues) {
  struct Case {
    int type;
    float brightness, r, g, b;
  };
  for (const Case& c : std::vector<Case>{{2, 1, 255, 127.5f, 25.5f},
                                         {9, 0.5f, 127.5f, 127.5f, 127.5f},
                                         {0, 1, 76.5f, 76.5f, 76.5f},
                                         {10, 1, 76.5f, 76.5f, 76.5f},
                                         {7, 2, 255, 51, 255}}) {
    SCOPED_TRACE(c.type);
    ResetDraw();
    Alpha(0.25f);
    Ink(c.type, c.brightness);
    EXPECT_FLOAT_EQ(KELO_DrawStyle[kStyleRed], c.r);
    EXPECT_FLOAT_EQ(KELO_DrawStyle[kStyleGreen], c.g);
    EXPECT_FLOAT_EQ(KELO_DrawStyle[kStyleBlue], c.b);
    EXPECT_FLOAT_EQ(KELO_DrawStyle[kStyleAlpha], 0.25f);
  }
  InkRot(0, 1, 1);
  EXPECT_NEAR(KELO_DrawStyle[kStyleRed], 255, 1e-3);
  EXPECT_NEAR(KELO_DrawStyle[kStyleGreen], 63.75, 1e-3);
  EXPECT_NEAR(KELO_DrawStyle[kStyleBlue], 63.75, 1e-3);
  InkRot(240, 1, 0.5f);  // darker: green leads, the others clamp at 0
  EXPECT_NEAR(KELO_DrawStyle[kStyleRed], 0, 1e-3);
  EXPECT_NEAR(KELO_DrawStyle[kStyleGreen], 127.5, 1e-3);
  EXPECT_NEAR(KELO_DrawStyle[kStyleBlue], 0, 1e-3);
  KELO_DrawStyle[kStyleBgAlpha] = 0;
  BGRot(120, 1, 1);
  EXPECT_NEAR(KELO_DrawStyle[kStyleBgTargetRed], 63.75, 1e-3);
  EXPECT_NEAR(KELO_DrawStyle[kStyleBgTargetBlue], 255, 1e-3);
  EXPECT_FLOAT_EQ(KELO_DrawStyle[kStyleBgAlpha], 1);
}

TEST_F(DrawTest, RecordsCarryTheDrawStateAndTheirFields) {
  ResetDraw();
  SetCol(10, 20, 30, 0.5f);
  SetSize(2, 3);
  SetRot(45);
  struct Case {
    float ax, ay, x, y;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 100, 100}, {1, 1, 75, 90}, {2, 2, 50, 80}}) {
    Sprtup = 0;
    Rect(100, 100, 50, 20, c.ax, c.ay);
    Oval(100, 100, 50, 20, c.ax, c.ay);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(Rec(k)[kSprKind], k == 0 ? kSprRect : kSprOval);
      EXPECT_EQ(Rec(k)[kSprX], c.x);
      EXPECT_EQ(Rec(k)[kSprY], c.y);
      EXPECT_EQ(Rec(k)[kSprW], 50);
      EXPECT_EQ(Rec(k)[kSprH], 20);
    }
  }
  EXPECT_EQ(std::vector<float>(Rec(0), Rec(0) + 9),
            (std::vector<float>{0.5f, 10, 20, 30, 2, 3, 45, 0, 0}));
  Sprtup = 0;
  Line(1, 2, 3, 4);
  Triangle(5, 6, 7, 8, 9, 10);
  EXPECT_EQ(std::vector<float>(Rec(0) + kSprKind, Rec(0) + kSprY2 + 1),
            (std::vector<float>{kSprLine, 0, 1, 2, 3, 4}));
  EXPECT_EQ(std::vector<float>(Rec(1) + kSprX, Rec(1) + kSprY3 + 1),
            (std::vector<float>{5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(Rec(1)[kSprKind], kSprTri);
}

TEST_F(DrawTest, DrawImgTakesTheFrameModuloAndOnlyDrawableSlots) {
  KELO_ImgD[5] = 4;
  DrawImg(5, 10, 20, 7);
  EXPECT_EQ(Sprtup, 1);
  EXPECT_EQ(std::vector<float>(Rec(0) + kSprKind, Rec(0) + kSprFrame + 1),
            (std::vector<float>{kSprImage, 5, 10, 20, 3}));
  for (int slot : {0, 100, 149, -1, 100000}) DrawImg(slot, 0, 0, 0);
  EXPECT_EQ(Sprtup, 1);
  // A slot never loaded (no frame count) counts as one frame.
  KELO_ImgD[6] = 0;
  DrawImg(6, 0, 0, 5);
  KELO_ImgD[7] = -3;
  DrawImg(7, 0, 0, 5);
  EXPECT_EQ(Rec(1)[kSprFrame], 0);
  EXPECT_EQ(Rec(2)[kSprFrame], 0);
}

TEST_F(DrawTest, TheListKeepsAtMost5001Records) {
  ResetDraw();  // alpha 1: records of alpha 0 would not reach the device
  for (int i = 0; i < 6000; ++i) Rect(float(i), 0, 1, 1);
  EXPECT_EQ(Sprtup, kSprLastIndex + 1);
  SetSkew(1, 1);  // no room for the skew record either
  EXPECT_EQ(Sprtup, kSprLastIndex + 1);
  EXPECT_EQ(Rec(kSprLastIndex)[kSprX], 5000);
  Buffer();
  EXPECT_EQ(Bufferup, 5001);
  Render();
  // The background, then no more than 4999 of the records.
  EXPECT_EQ(graphics->Count("DrawRect"), 1 + kSprMaxDrawn);
  EXPECT_EQ(KELO_Data[kDataRecordsDrawn], kSprMaxDrawn);
  // A count pushed past the list by other code hands over no more than the list holds.
  Sprtup = 100000;
  Buffer();
  EXPECT_EQ(Bufferup, kSprLastIndex + 1);
}

TEST_F(DrawTest, BufferHandsOverOnlyMoreThan15Records) {
  ResetDraw();  // alpha 1: records of alpha 0 would not reach the device
  for (int i = 0; i < 16; ++i) Rect(float(i), 0, 1, 1);
  Buffer();
  EXPECT_EQ(Bufferup, 16);
  EXPECT_EQ(Sprtup, 0);
  // An update of 10 records leaves the previous list on screen.
  for (int i = 0; i < 10; ++i) Oval(0, 0, 1, 1);
  Buffer();
  EXPECT_EQ(Bufferup, 16);
  EXPECT_EQ(Sprtup, 10);
  Render();
  EXPECT_EQ(graphics->Count("DrawRect"), 17);
  EXPECT_EQ(graphics->Count("DrawOval"), 0);
  Render();  // every pass draws the same list again
  EXPECT_EQ(graphics->Count("DrawRect"), 17);
}

TEST_F(DrawTest, SkewRecordsShearWhatFollowsUntilReset) {
  ResetDraw();
  for (int i = 0; i < 14; ++i) Line(0, 0, 1, 1);
  SetSkew(0.5f, 0);
  Rect(10, 10, 5, 5);
  ResetDraw();
  Rect(20, 20, 5, 5);
  ResetDraw();  // no skew left: no further record
  EXPECT_EQ(Sprtup, 18);
  EXPECT_EQ(Rec(14)[kSprKind], kSprSkew);
  EXPECT_EQ(Rec(14)[kSprSkewX], 0.5f);
  EXPECT_EQ(Rec(16)[kSprKind], kSprSkew);
  EXPECT_EQ(Rec(16)[kSprSkewX], 0);
  Buffer();
  Render();
  auto lines = Only(*graphics, {"SetMatrix", "DrawRect"});
  // The identity for the background, the base for the lines, then the records' skews.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "SetMatrix 1 0 0 1 0 0", "DrawRect -128 -128 1280 1024",
                       "SetMatrix 1.28 0 0 1.28 0 0", "SetMatrix 1.28 0 0.5 1.28 0 0",
                       "DrawRect 10 10 5 5", "SetMatrix 1.28 0 0 1.28 0 0", "DrawRect 20 20 5 5"}));
}

TEST_F(DrawTest, BackgroundColourAndPause) {
  KELO_DrawStyle[kStyleBgRed] = 10;
  KELO_DrawStyle[kStyleBgGreen] = 20;
  KELO_DrawStyle[kStyleBgBlue] = 30;
  KELO_DrawStyle[kStyleBgAlpha] = 0.5f;
  Render();
  auto before = Only(*graphics, {"SetColor", "SetAlpha", "DrawRect"});
  // After BeginRender's white and alpha 1: the background colour, then its rectangle.
  EXPECT_EQ(std::vector<std::string>(before.begin() + 2, before.begin() + 5),
            (std::vector<std::string>{"SetColor 10 20 30", "SetAlpha 0.5",
                                      "DrawRect -128 -128 1280 1024"}));
  KELO_Paused = 1;
  Render();
  auto paused = Only(*graphics, {"SetColor", "SetAlpha", "DrawRect"});
  EXPECT_EQ(std::vector<std::string>(paused.begin() + 2, paused.begin() + 4),
            (std::vector<std::string>{"SetColor 0 0 0", "SetAlpha 1"}));
  EXPECT_EQ(graphics->Count("Cls"), 0);  // the rectangle is the only clear
}

TEST_F(DrawTest, RecordsReachTheDeviceInOrderWithTheirColour) {
  ResetDraw();
  SetCol(255, 0, 0, 0.5f);
  Tri(0, 0, 10, 0, 0, 10);
  SetCol(0, 255, 0, 1);
  Line(1, 2, 3, 4);
  Oval(5, 6, 7, 8);
  for (int i = 0; i < 13; ++i) Rect(0, 0, 1, 1);
  Buffer();
  Render();
  auto lines = Only(*graphics, {"SetColor", "SetAlpha", "DrawPoly", "DrawLine", "DrawOval"});
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.begin() + 13),
            (std::vector<std::string>{"SetAlpha 0.5", "SetColor 255 0 0", "DrawPoly 0 0 10 0 0 10",
                                      "SetAlpha 1", "SetColor 0 255 0", "DrawLine 1 2 3 4",
                                      "SetAlpha 1", "SetColor 0 255 0", "DrawOval 5 6 7 8"}));
}

TEST_F(DrawTest, ImageRecordsDrawTheirFrameAndSkipWhatCannotBeDrawn) {
  graphics->SetSurfaceSize("vantix://data/617/hero.png", 64, 32);
  graphics->SetMissing("vantix://data/617/gone.png");
  KELO_GameNum = 617;
  LoadImg(5, "hero", 32, 32, 2);
  LoadImg(6, "gone", 32, 32, 2);
  LoadImg(7, "hero", 32, 32, 0);  // a frame count of 0: an image without frames
  ResetDraw();
  SetRot(90);
  SetSize(2, 3);
  DrawImg(5, 100, 50, 3);  // frame 1
  DrawImg(6, 100, 50, 0);
  DrawImg(7, 100, 50, 0);
  for (int i = 0; i < 13; ++i) Line(0, 0, 1, 1);
  Buffer();
  Render();
  auto draws = graphics->Lines("DrawSurface2");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0], "DrawSurface2 0 0 32 0 32 32 vantix://data/617/hero.png");
  // The matrix of that draw: scale, then (100, 50), rotation and size, then the handle.
  auto calls = graphics->Calls("SetMatrix");
  const auto& m = calls[1].args;
  EXPECT_NEAR(m[0], 0, 1e-5);       // ix: cos 90 * 2 * 1.28
  EXPECT_NEAR(m[1], -2.56, 1e-5);   // iy
  EXPECT_NEAR(m[2], 3.84, 1e-5);    // jx
  EXPECT_NEAR(m[4], 100 * 1.28 + 3.84 * -16, 1e-3);
  EXPECT_NEAR(m[5], 50 * 1.28 + 2.56 * 16, 1e-3);
}

TEST_F(DrawTest, StatisticsAndCameraEasing) {
  aimx = 80;
  aimy = -16;
  Render();
  EXPECT_FLOAT_EQ(KELO_ScrollX, -10);
  EXPECT_FLOAT_EQ(scrx, 10);
  EXPECT_FLOAT_EQ(scry, -2);
  Render();
  EXPECT_FLOAT_EQ(scrx, 10 + 70 * 0.125f);
  EXPECT_EQ(KELO_Data[kDataRendersTotal], 2);
  // The rate is sampled once a full second has passed.
  host.ms = 999;
  Render();
  EXPECT_EQ(KELO_Data[kDataRendersPerSec], 0);
  host.ms = 1000;
  Render();
  EXPECT_EQ(KELO_Data[kDataRendersPerSec], 4);
  EXPECT_EQ(KELO_Data[kDataRendersCounted], 0);
  EXPECT_EQ(KELO_Data[kDataRenderSampleMs], 1000);
}

TEST_F(DrawTest, OverscanShrinksAndShiftsTheBase) {
  KELO_Set[kSetOverscan] = 5;
  Render();
  auto m = GetMatrix();
  const float f = (1 - 10.0f / 101) * 1.28f;
  EXPECT_FLOAT_EQ(m[0], f);
  EXPECT_FLOAT_EQ(m[3], f);
  EXPECT_FLOAT_EQ(m[4], 50 * f);
  EXPECT_FLOAT_EQ(m[5], 50 * 768.0f / 1024 * f);
}

TEST_F(DrawTest, AWindowOfNoSizeKeepsTheVirtualScreen) {
  Render();
  Resize(0, 0);
  Render();
  EXPECT_EQ(jscrw, 800);
  EXPECT_EQ(jscrh, 600);
  EXPECT_EQ(KELO_Scale, 0);
}

TEST_F(DrawTest, DebugModeAddsTheStatisticsLine) {
  KELO_Font = 99;
  KELO_ImgD[99] = 128;
  KELO_DebugMode = 1;
  KELO_Data[kDataUpdatesPerSec] = 60;
  KELO_Data[kDataRendersPerSec] = 59.9f;
  KELO_Data[kDataRecordsDrawn] = 3;
  Buffer();
  // "Update 60 - Render 59 (3 sprites)": 27 glyphs besides the spaces, at half size.
  ASSERT_EQ(Bufferup, 27);
  const float* first = KELO_Buffer;
  EXPECT_EQ(first[kSprFrame], 'U' - 32);
  EXPECT_EQ(first[kSprX], 16 + 12);
  EXPECT_EQ(first[kSprY], 600 - 32 + 11);
  EXPECT_EQ(first[kSprSizeX], 0.5f);
}

}  // namespace

// Records that can change no pixel never reach the device: alpha 0, an image of size 0, a
// rectangle or oval without area.
TEST_F(DrawTest, RecordsThatDrawNothingAreSkipped) {
  ResetDraw();
  for (int i = 0; i < 16; ++i) Line(0, 0, 1, 1);
  Alpha(0);
  Rect(10, 10, 5, 5);
  Line(0, 0, 9, 9);
  Tri(0, 0, 9, 0, 0, 9);
  SetSkew(0.5f, 0);
  Alpha(1);
  Rect(10, 10, 0, 5);
  Oval(10, 10, 5, 0);
  SetSize(0, 1);
  DrawImg(1, 10, 10, 0);
  Rect(20, 20, 5, 5);
  Buffer();
  Render();
  EXPECT_EQ(graphics->Count("DrawLine"), 16);
  EXPECT_EQ(graphics->Count("DrawRect"), 2);  // the background and the last rectangle
  EXPECT_EQ(graphics->Count("DrawOval"), 0);
  EXPECT_EQ(graphics->Count("DrawPoly"), 0);
}

// A pass from the same records, background, window and images makes the picture the window
// shows already: when the host keeps it, nothing reaches the device. Any change is drawn,
// and so is every pass when the host cannot keep it or the background lets the last picture
// through.
TEST_F(DrawTest, APassLikeTheLastIsKeptWhenTheHostCan) {
  graphics->SetSurfaceSize("vantix://data/617/hero.png", 64, 32);
  KELO_GameNum = 617;
  auto scene = [](float x) {
    ResetDraw();
    for (int i = 0; i < 16; ++i) Rect(x, 10, 5, 5);
    DrawImg(5, 100, 50, 0);
    Buffer();
  };
  auto drawn = [&] {
    Render();
    return graphics->Count("DrawRect") > 0;
  };
  KELO_DrawStyle[kStyleBgAlpha] = 1;
  host.keep = true;
  scene(1);
  EXPECT_TRUE(drawn());
  EXPECT_FALSE(drawn());
  scene(1);  // the same list handed over again
  EXPECT_FALSE(drawn());
  EXPECT_EQ(host.kept, 2);

  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"a record", [&] { scene(2); }},
      {"the window", [&] { Resize(800, 600); }},
      {"the background", [] { KELO_DrawStyle[kStyleBgRed] = 5; }},
      {"the pause", [] { KELO_Paused = 1; }},
      {"the overscan", [] { KELO_Set[kSetOverscan] = 3; }},
      {"an image in a slot", [] { LoadImg(5, "hero", 32, 32, 2); }},
      {"the graphics context", [] { ++vtGraphicsSeq; }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_TRUE(drawn());
    EXPECT_FALSE(drawn());
  }

  KELO_Paused = 0;
  KELO_DrawStyle[kStyleBgAlpha] = 0.5f;  // the last picture shows through: never the same
  EXPECT_TRUE(drawn());
  EXPECT_TRUE(drawn());
  KELO_DrawStyle[kStyleBgAlpha] = 1;
  EXPECT_TRUE(drawn());
  host.keep = false;
  EXPECT_TRUE(drawn());
  EXPECT_TRUE(drawn());
}
