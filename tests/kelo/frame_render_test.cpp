// One frame of the framework drawn for real: text in the game's font, an image, shapes, a
// skewed rectangle, particles and stars, through the OpenGL renderer in a window on the
// virtual X server. The frame is read back, saved as kelo_frame.png in the test build folder
// and compared with tests/kelo/data/frame_reference.png, allowing for small rasteriser
// differences. VT_UPDATE_REFERENCE=1 writes a new reference instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devices/gxtk_graphics.h"
#include "framework/app.h"
#include "framework/graphics.h"
#include "host/glfw_game.h"
#include "host/vt_random.h"
#include "kelo/kelo.h"
#include "support/gl_window.h"
#include "support/kelo/frame_capture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 640, kH = 480;

// The loading a game does for these slots.
void LoadSlots() {
  KELO_GameNum = 617;
  LoadFont(99, "bandwidth");
  LoadImg(70, "part-shapefull", 32, 32, 16);
  LoadImg(71, "parts_shape", 32, 32, 16);
  LoadImg(72, "parts_smoke", 32, 32, 16);
  LoadImg(74, "parts_stars", 32, 32, 16);
  LoadImg(91, "circle", 256, 256, 4);
}

// One update's worth of records, as a screen of the game would add them.
void DescribeFrame() {
  Sprtup = 0;
  ResetDraw();
  SetCLSCol(20, 28, 52, 1);
  // No framework update eases the background here: start at the target.
  for (int c = 0; c < 3; ++c)
    KELO_DrawStyle[kStyleBgRed + c] = KELO_DrawStyle[kStyleBgTargetRed + c];

  ResetStars();  // seeded from the still clock
  DoStars(0.25f, 0, 0, 0.5f);

  SetCol(200, 60, 40, 1);
  Rect(40, 40, 160, 90, 0, 0);
  Ink(4, 1);
  Oval(700, 90, 140, 80, 1, 1);
  Ink(6, 1);
  Alpha(0.7f);
  Tri(260, 60, 360, 160, 220, 170);
  Ink(9, 1);
  Alpha(1);
  Line(40, 200, 760, 210);
  SetSkew(0.4f, 0);
  Ink(3, 0.8f);
  Rect(440, 160, 120, 40, 1, 1);
  ResetDraw();

  SetSize(0.6f);
  SetRot(20);
  DrawImg(91, 680, 470, 1);
  ResetDraw();

  InkRot(200, 1, 1.2f);
  Text(400, 300, "Hatchwarden 0123", 1, 1);
  ResetDraw();
  SetSize(0.5f);
  SetRot(-8);
  // The escape character is 172: in UTF-8 source it is decoded, not taken byte by byte.
  Text(60, 400, String::FromUtf8("Press \u00acJ to fire\\nand \u00acW to move"), 0, 1, 45, 3);
  ResetDraw();

  Seed = 4242;
  for (int i = 0; i < 16; ++i) ThrowParticle(200, 500, kPartSpark, 1 + i % 9, i * 22.5f, 2);
  ThrowParticle(320, 520, kPartSmoke, 9, 0, 0);
  ThrowParticle(360, 520, kPartBouncer, 2, 45, 1);
  // A score pop-up as the game's score credit writes it.
  KELO_Partto = (KELO_Partto + 1) % kPartSlots;
  const float popup[kPartStride] = {kPartNumber, 520, 520, 0, 0, 0, 0, 1, 15, 3};
  std::copy(popup, popup + kPartStride, part + KELO_Partto * kPartStride);
  for (int t = 0; t < 6; ++t) DoParticles();  // let them spread a little
  Buffer();                                   // moves them once more and hands over
}

TEST(FrameRender, OneFrameOfTheFrameworkMatchesTheReference) {
  // The game's data folder: bin/data of this build.
  const std::string dataDir = (fs::path(VT_TEST_BIN_DIR).parent_path() / "bin" / "data").string();
  ASSERT_TRUE(fs::exists(dataDir + "/common/bandwidth.png")) << "build the gamedata target";
  GlWindow window(kW, kH);
  ASSERT_TRUE(window.Ok());
  StillClockHost host(window.Host(), dataDir, 1234);

  appInit();
  graphicsInit();
  randomInit();
  keloInit();
  auto dev = std::make_shared<gxtkGraphics>();
  SetGraphicsDevice(dev);
  ValidateDeviceWindow(false);
  ASSERT_EQ(DeviceWidth(), kW);
  ASSERT_EQ(DeviceHeight(), kH);

  LoadSlots();
  ASSERT_TRUE(KELO_Img[99]) << "the font did not load";
  ASSERT_TRUE(KELO_Img[91]);
  DescribeFrame();
  ASSERT_GT(Bufferup, 251 + 20);  // the stars, the shapes, the glyphs and the particles

  dev->BeginRender();
  BeginRender();
  RenderWorld();
  EndRender();
  const std::vector<uint8_t> frame = ReadFrameRgba(*dev, kW, kH);
  dev->EndRender();
  EXPECT_EQ(jscrw, 800);
  EXPECT_EQ(jscrh, 600);

  const std::string saved = std::string(VT_TEST_BIN_DIR) + "/kelo_frame.png";
  const std::string ref = std::string(VT_SOURCE_DIR) + "/tests/kelo/data/frame_reference.png";
  const ReferenceComparison cmp = CompareWithReference(frame, kW, kH, saved, ref);
  if (cmp.wroteReference) GTEST_SKIP() << "wrote " << ref;
  ASSERT_EQ(cmp.error, "");
  // Rasterisers may differ at edges by a shade or a pixel; a missing or misplaced element
  // changes thousands of pixels by far more.
  EXPECT_LT(cmp.far, kW * kH / 200) << "pixels far from the reference; see " << saved;
  EXPECT_LT(cmp.mean, 2.0) << "mean difference per channel; see " << saved;

  // Landmarks, so that a reference made from a broken frame would not pass unnoticed
  // (window pixel = virtual unit x 0.8).
  auto at = [&](int x, int y, int c) { return int(frame[(size_t(y) * kW + x) * 4 + c]); };
  auto count = [&](int x0, int y0, int x1, int y1, auto&& pick) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += pick(at(x, y, 0), at(x, y, 1), at(x, y, 2));
    return n;
  };
  EXPECT_NEAR(at(100, 60, 0), 200, 2);  // the red rectangle
  EXPECT_NEAR(at(100, 60, 1), 60, 2);
  EXPECT_NEAR(at(560, 72, 1), 255, 2);  // the green oval's centre
  EXPECT_NEAR(at(560, 72, 0), 25, 2);
  // The skewed rectangle: (465, 140) lies inside it only when it is sheared.
  EXPECT_NEAR(at(465, 140, 0), 204, 2);
  EXPECT_NEAR(at(465, 140, 2), 20, 2);
  // The title's glyphs: many bright cyan pixels; the ring image: many white ones.
  auto cyan = [](int r, int g, int b) { return g > 180 && b > 150 && r < 150; };
  auto white = [](int r, int g, int b) { return r > 220 && g > 220 && b > 220; };
  EXPECT_GT(count(150, 225, 490, 258, cyan), 1000);
  EXPECT_GT(count(480, 310, 610, 440, white), 1000);
}

}  // namespace
