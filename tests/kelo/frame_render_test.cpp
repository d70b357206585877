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
#include "stb_image.h"
#include "stb_image_write.h"
#include "support/gl_window.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 640, kH = 480;

// Stands in front of the window's host: a clock that stands still (the stars are seeded
// from it, smoke sways with it) and the build's data folder behind the data scheme.
class FrameHost : public VtGame {
 public:
  FrameHost(VtGlfwGame& real, const std::string& dataDir) : real_(real), data_(dataDir) {}
  int Millisecs() override { return 1234; }
  int GetDeviceWidth() override { return real_.GetDeviceWidth(); }
  int GetDeviceHeight() override { return real_.GetDeviceHeight(); }
  String PathToFilePath(const String& path) override {
    if (path.StartsWith("vantix://data/")) return String::FromUtf8(data_ + "/") + path.Slice(14);
    return path;
  }
  VtBuffer LoadImageData(const String& path, int* w, int* h, int* depth) override {
    return real_.LoadImageData(PathToFilePath(path), w, h, depth);
  }

 private:
  VtGlfwGame& real_;
  std::string data_;
};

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

struct Rgba {
  std::vector<uint8_t> px;
  int w = 0, h = 0;
};

Rgba ReadFrame(gxtkGraphics& dev, int w, int h) {
  std::vector<int> argb(size_t(w) * h);
  dev.ReadPixels(argb, 0, 0, w, h, 0, w);
  Rgba out;
  out.w = w, out.h = h;
  out.px.resize(size_t(w) * h * 4);
  for (size_t i = 0; i < argb.size(); ++i) {
    uint32_t v = uint32_t(argb[i]);
    out.px[i * 4 + 0] = uint8_t(v >> 16);
    out.px[i * 4 + 1] = uint8_t(v >> 8);
    out.px[i * 4 + 2] = uint8_t(v);
    out.px[i * 4 + 3] = 255;  // the window has no meaningful alpha
  }
  return out;
}

TEST(FrameRender, OneFrameOfTheFrameworkMatchesTheReference) {
  // The game's data folder: bin/data of this build.
  const std::string dataDir = (fs::path(VT_TEST_BIN_DIR).parent_path() / "bin" / "data").string();
  ASSERT_TRUE(fs::exists(dataDir + "/common/bandwidth.png")) << "build the gamedata target";
  GlWindow window(kW, kH);
  ASSERT_TRUE(window.Ok());
  FrameHost host(window.Host(), dataDir);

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
  Rgba frame = ReadFrame(*dev, kW, kH);
  dev->EndRender();
  EXPECT_EQ(jscrw, 800);
  EXPECT_EQ(jscrh, 600);

  const std::string saved = std::string(VT_TEST_BIN_DIR) + "/kelo_frame.png";
  ASSERT_TRUE(stbi_write_png(saved.c_str(), kW, kH, 4, frame.px.data(), kW * 4));
  const std::string ref = std::string(VT_SOURCE_DIR) + "/tests/kelo/data/frame_reference.png";
  if (const char* u = std::getenv("VT_UPDATE_REFERENCE"); u && *u == '1') {
    ASSERT_TRUE(stbi_write_png(ref.c_str(), kW, kH, 4, frame.px.data(), kW * 4));
    GTEST_SKIP() << "wrote " << ref;
  }

  int rw = 0, rh = 0, rc = 0;
  stbi_uc* r = stbi_load(ref.c_str(), &rw, &rh, &rc, 4);
  ASSERT_TRUE(r) << "no reference image at " << ref;
  std::unique_ptr<stbi_uc, void (*)(void*)> refPx(r, stbi_image_free);
  ASSERT_EQ(rw, kW);
  ASSERT_EQ(rh, kH);

  // Rasterisers may differ at edges by a shade or a pixel; a missing or misplaced element
  // changes thousands of pixels by far more.
  long sum = 0;
  int far = 0;
  for (size_t i = 0; i < size_t(kW) * kH; ++i) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
      int d = std::abs(int(frame.px[i * 4 + c]) - int(r[i * 4 + c]));
      sum += d;
      worst = std::max(worst, d);
    }
    far += worst > 48;
  }
  const double mean = double(sum) / (double(kW) * kH * 3);
  EXPECT_LT(far, kW * kH / 200) << "pixels far from the reference; see " << saved;
  EXPECT_LT(mean, 2.0) << "mean difference per channel; see " << saved;

  // Landmarks, so that a reference made from a broken frame would not pass unnoticed
  // (window pixel = virtual unit x 0.8).
  auto at = [&](int x, int y, int c) { return int(frame.px[(size_t(y) * kW + x) * 4 + c]); };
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
