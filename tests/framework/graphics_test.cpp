// The graphics module: matrix and stack, images cut into frames, paths, fonts, and drawing
// through the delegate's render brackets onto a real window.
#include "framework/graphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "framework/app.h"
#include "framework/app_internal.h"
#include "stb_image_write.h"
#include "support/gl_window.h"
#include "support/test_support.h"

namespace {

// A surface of the given size with no pixels and no texture: enough to cut frames from.
std::shared_ptr<gxtkSurface> Blank(int w, int h) {
  auto s = std::make_shared<gxtkSurface>();
  s->width = w;
  s->height = h;
  return s;
}

std::vector<std::pair<int, int>> FramesOf(const Image& img) {
  std::vector<std::pair<int, int>> out;
  for (auto& f : img.frames) out.emplace_back(f->x, f->y);
  return out;
}

class GraphicsModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { graphicsInit(); }
};

int Argb(int r, int g, int b) { return int(0xFF000000u | unsigned(r) << 16 | unsigned(g) << 8 | unsigned(b)); }

}  // namespace

TEST(FixDataPath, AddsTheDataSchemeToBareNames) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"common/x.png", "vantix://data/common/x.png"},
      {"x.png", "vantix://data/x.png"},
      {"./x.png", "./x.png"},
      {"/x.png", "/x.png"},
      {"vantix://data/x.png", "vantix://data/x.png"},
      {"a/b:/c.png", "vantix://data/a/b:/c.png"},  // ":/" after the first "/" is no scheme
  };
  for (auto c : cases) EXPECT_EQ(FixDataPath(c.in).ToUtf8(), c.out) << c.in;
}

TEST_F(GraphicsModuleTest, TransformAppliesTheGivenMatrixFirst) {
  Translate(100, 0);
  Scale(2, 2);
  auto m = GetMatrix();
  // The local point (1, 0) lands at (102, 0).
  EXPECT_EQ(1 * m[0] + 0 * m[2] + m[4], 102.0f);
  EXPECT_EQ(1 * m[1] + 0 * m[3] + m[5], 0.0f);
  EXPECT_TRUE(graphicsmod::context->transformed);

  SetMatrix(1, 0, 0, 1, 0, 0);
  EXPECT_FALSE(graphicsmod::context->transformed);
  Rotate(90);  // the x axis turns to point up the screen
  m = GetMatrix();
  EXPECT_NEAR(m[0], 0, 1e-6);
  EXPECT_NEAR(m[1], -1, 1e-6);
  EXPECT_NEAR(m[2], 1, 1e-6);
  Transform2({1, 0, 0, 1, 5, 0});  // moves along the rotated x axis
  EXPECT_NEAR(GetMatrix()[5], -5, 1e-5);
}

TEST_F(GraphicsModuleTest, MatrixStackGrowsAndPopsBalance) {
  for (int i = 0; i < 40; ++i) {  // more than the 32 of the first stack
    SetMatrix(1, 0, 0, 1, float(i), 0);
    PushMatrix();
  }
  EXPECT_EQ(graphicsmod::context->matrixSp, 240);
  EXPECT_GE(graphicsmod::context->matrixStack.size(), 240u);
  for (int i = 39; i >= 0; --i) {
    SetMatrix(9, 9, 9, 9, 9, 9);
    PopMatrix();
    EXPECT_EQ(GetMatrix()[4], float(i));
  }
  PopMatrix();  // unpaired: leaves the matrix and the stack alone
  EXPECT_EQ(graphicsmod::context->matrixSp, 0);
  EXPECT_EQ(GetMatrix()[4], 0.0f);
}

TEST_F(GraphicsModuleTest, FramesAreCutLeftToRightThenDown) {
  auto strip = std::make_shared<Image>();
  strip->Init2(Blank(100, 20), 0, 0, 20, 20, 5, 0, nullptr, 0, 0, 100, 20);
  EXPECT_EQ(FramesOf(*strip), (std::vector<std::pair<int, int>>{{0, 0}, {20, 0}, {40, 0}, {60, 0}, {80, 0}}));

  auto grid = std::make_shared<Image>();
  grid->Init2(Blank(50, 40), 0, 0, 20, 20, 4, 0, nullptr, 0, 0, 50, 40);
  EXPECT_EQ(FramesOf(*grid), (std::vector<std::pair<int, int>>{{0, 0}, {20, 0}, {0, 20}, {20, 20}}));

  auto inner = std::make_shared<Image>();  // within a source rectangle at (5, 7)
  inner->Init2(Blank(64, 64), 10, 0, 10, 10, 2, 0, grid, 5, 7, 20, 20);
  EXPECT_EQ(FramesOf(*inner), (std::vector<std::pair<int, int>>{{15, 7}, {5, 17}}));
  EXPECT_EQ(inner->source, grid);

  auto even = std::make_shared<Image>();
  even->Init(Blank(90, 10), 3, 0);
  EXPECT_EQ(even->width, 30);
  EXPECT_EQ(FramesOf(*even), (std::vector<std::pair<int, int>>{{0, 0}, {30, 0}, {60, 0}}));
}

TEST_F(GraphicsModuleTest, ImageErrors) {
  struct Case { const char* name; void (*body)(); const char* message; } cases[] = {
      {"sixth frame of a 100 x 20 strip",
       [] { std::make_shared<Image>()->Init2(Blank(100, 20), 0, 0, 20, 20, 6, 0, nullptr, 0, 0, 100, 20); },
       kImageFrameOutside},
      {"frame wider than the source",
       [] { std::make_shared<Image>()->Init2(Blank(10, 40), 0, 0, 20, 20, 1, 0, nullptr, 0, 0, 10, 40); },
       kImageFrameOutside},
      {"second Init",
       [] { std::make_shared<Image>()->Init(Blank(4, 4), 1, 0)->Init(Blank(4, 4), 1, 0); },
       kImageAlreadyInitialized},
      {"Init2 after Init",
       [] { std::make_shared<Image>()->Init(Blank(4, 4), 1, 0)->Init2(Blank(4, 4), 0, 0, 1, 1, 1, 0, nullptr, 0, 0, 4, 4); },
       kImageAlreadyInitialized},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(IsRuntimeError(RunInChild(c.body), c.message)) << c.name;
  }
}

TEST_F(GraphicsModuleTest, FlagsPadCentreAndWholeSurface) {
  auto padded = std::make_shared<Image>();
  padded->Init2(Blank(98, 16), 0, 0, 98, 16, 1, Image::PadX | Image::HandleAtCentre, nullptr, 0, 0, 98, 16);
  EXPECT_EQ(padded->width, 96);
  EXPECT_EQ(padded->frames[0]->x, 1);
  EXPECT_EQ(padded->handleX, 48);
  EXPECT_EQ(padded->handleY, 8);
  EXPECT_EQ(padded->flags, Image::PadX);  // the centre bit is consumed; not the whole surface

  auto both = std::make_shared<Image>();
  both->Init(Blank(12, 12), 2, Image::PadX | Image::PadY);
  EXPECT_EQ(both->width, 4);
  EXPECT_EQ(both->height, 10);
  EXPECT_EQ(FramesOf(*both), (std::vector<std::pair<int, int>>{{1, 1}, {7, 1}}));

  auto whole = std::make_shared<Image>();
  whole->Init(Blank(30, 20), 1, 0);
  EXPECT_EQ(whole->flags, Image::WholeSurface);
  auto two = std::make_shared<Image>();
  two->Init(Blank(30, 20), 2, 0);
  EXPECT_EQ(two->flags, 0);

  whole->SetHandle(3, 4);
  EXPECT_EQ(whole->handleX, 3);
}

TEST_F(GraphicsModuleTest, StateIsKeptOutsideARenderPass) {
  SetColor(1, 2, 3);  // no render device: recorded, nothing drawn, no crash
  SetScissor(1.7f, 2, 3, 4);
  DrawRect(0, 0, 1, 1);
  EXPECT_EQ(graphicsmod::context->colorB, 3);
  EXPECT_EQ(graphicsmod::context->scissorX, 1.7f);
  EXPECT_FALSE(LoadImage("x.png"));  // no device yet
}

// ---- on a window -------------------------------------------------------------------------

namespace {

class Drawer : public App {
 public:
  std::function<void()> draw;
  int OnRender() override {
    if (draw) draw();
    return 0;
  }
};

class RenderTest : public ::testing::Test {
 protected:
  static constexpr int W = 64, H = 64;
  void SetUp() override {
    ASSERT_TRUE(win_.Ok()) << "needs a display";
    appInit();
    graphicsInit();
    app_ = std::make_unique<Drawer>();  // after appInit: one application per module state
    delegate_.graphicsDevice = std::make_shared<gxtkGraphics>();
    SetGraphicsDevice(delegate_.graphicsDevice);
  }
  // One frame through the delegate's render brackets; the window read back.
  std::vector<int> Render(std::function<void()> draw) {
    app_->draw = [draw] {
      Cls(0, 0, 0);
      draw();
    };
    delegate_.RenderGame();
    std::vector<int> p(W * H);
    delegate_.graphicsDevice->ReadPixels(p, 0, 0, W, H, 0, W);
    return p;
  }
  static int At(const std::vector<int>& p, int x, int y) { return p[y * W + x]; }

  GlWindow win_{W, H};
  std::unique_ptr<Drawer> app_;
  GameDelegate delegate_;
  TempDir dir_;
};

// An 8 × 8 picture in four coloured quadrants: red top-left, green top-right, blue
// bottom-right, white bottom-left.
std::string Quadrants(const TempDir& dir) {
  std::vector<uint8_t> px;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool right = x >= 4, bottom = y >= 4;
      uint8_t c[4] = {0, 0, 0, 255};
      if (!right && !bottom) c[0] = 255;
      if (right && !bottom) c[1] = 255;
      if (right && bottom) c[2] = 255;
      if (!right && bottom) c[0] = c[1] = c[2] = 255;
      px.insert(px.end(), c, c + 4);
    }
  std::string path = dir.File("quad.png");
  stbi_write_png(path.c_str(), 8, 8, 4, px.data(), 32);
  return path;
}

}  // namespace

TEST_F(RenderTest, RenderBracketsResetTheContext) {
  PushMatrix();
  Translate(5, 5);
  PushMatrix();
  auto p = Render([] {
    EXPECT_FALSE(graphicsmod::context->transformed);
    EXPECT_EQ(graphicsmod::context->matrixSp, 0);
    EXPECT_EQ(graphicsmod::renderDevice, graphicsmod::device);
    DrawRect(1, 1, 2, 2);
  });
  EXPECT_FALSE(graphicsmod::renderDevice);
  EXPECT_EQ(At(p, 1, 1), Argb(255, 255, 255));  // white, alpha 1
  EXPECT_EQ(delegate_.graphicsDevice->DrawCalls(), 1);
}

TEST_F(RenderTest, WholeImageSubRectangleAndFrames) {
  auto whole = LoadImage(String::FromUtf8(Quadrants(dir_)));
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->flags & Image::WholeSurface);
  auto frames = LoadImage2(String::FromUtf8(Quadrants(dir_)), 4, 4, 4, Image::HandleAtCentre);
  ASSERT_TRUE(frames);
  EXPECT_EQ(FramesOf(*frames), (std::vector<std::pair<int, int>>{{0, 0}, {4, 0}, {0, 4}, {4, 4}}));

  auto p = Render([&] {
    DrawImage(whole, 10, 10, 0);
    DrawImage(frames, 40, 40, 3);  // blue quadrant centred on (40, 40)
    // Texel coordinates of a polygon count from its frame's corner: frame 1 is green.
    DrawPoly2({50, 10, 0, 0, 54, 10, 4, 0, 54, 14, 4, 4, 50, 14, 0, 4}, frames, 1);
  });
  EXPECT_EQ(At(p, 10, 10), Argb(255, 0, 0));
  EXPECT_EQ(At(p, 17, 10), Argb(0, 255, 0));
  EXPECT_EQ(At(p, 17, 17), Argb(0, 0, 255));
  EXPECT_EQ(At(p, 10, 17), Argb(255, 255, 255));
  EXPECT_EQ(At(p, 38, 38), Argb(0, 0, 255));
  EXPECT_EQ(At(p, 41, 41), Argb(0, 0, 255));
  EXPECT_EQ(At(p, 37, 38), Argb(0, 0, 0));
  EXPECT_EQ(At(p, 42, 42), Argb(0, 0, 0));
  EXPECT_EQ(At(p, 50, 10), Argb(0, 255, 0));
  EXPECT_EQ(At(p, 53, 13), Argb(0, 255, 0));
  EXPECT_EQ(delegate_.graphicsDevice->DrawCalls(), 2);  // one texture, one texture change

  EXPECT_FALSE(LoadImage(String::FromUtf8(dir_.File("none.png"))));
  EXPECT_FALSE(LoadImage2(String::FromUtf8(dir_.File("none.png")), 4, 4, 1, 0));
}

TEST_F(RenderTest, DrawImage2RotatesAndScalesAboutTheHandle) {
  auto img = LoadImage(String::FromUtf8(Quadrants(dir_)), 1, Image::HandleAtCentre);
  ASSERT_TRUE(img);
  auto p = Render([&] {
    Translate(2, 0);  // the surrounding matrix still applies, and comes back afterwards
    DrawImage2(img, 30, 32, 90, 2, 2, 0);
    DrawRect(0, 0, 1, 1);
  });
  // A quarter turn counter-clockwise, 16 × 16 around (32, 32): top-left quadrant (red) goes
  // to the bottom left, top-right (green) to the top left, and so on.
  EXPECT_EQ(At(p, 28, 36), Argb(255, 0, 0));
  EXPECT_EQ(At(p, 28, 28), Argb(0, 255, 0));
  EXPECT_EQ(At(p, 36, 28), Argb(0, 0, 255));
  EXPECT_EQ(At(p, 36, 36), Argb(255, 255, 255));
  EXPECT_EQ(At(p, 24, 24), Argb(0, 255, 0));
  EXPECT_EQ(At(p, 39, 39), Argb(255, 255, 255));
  EXPECT_EQ(At(p, 23, 32), Argb(0, 0, 0));
  EXPECT_EQ(At(p, 40, 32), Argb(0, 0, 0));
  EXPECT_EQ(At(p, 2, 0), Argb(255, 255, 255));
}

TEST_F(RenderTest, ColourAlphaBlendAndScissorReachTheDevice) {
  auto p = Render([] {
    SetColor(200, 100, 50);
    SetAlpha(0.5f);
    DrawRect(0, 0, 4, 4);  // (100, 50, 25) over black
    SetBlend(1);
    SetAlpha(1);
    DrawRect(2, 0, 4, 4);  // added
    SetBlend(0);
    SetScissor(10.9f, 10.2f, 5.5f, 5);  // truncated to (10, 10, 5, 5)
    SetColor(0, 255, 0);
    DrawRect(0, 0, 64, 64);
  });
  EXPECT_EQ(At(p, 0, 0), Argb(100, 50, 25));
  EXPECT_EQ(At(p, 3, 0), Argb(255, 150, 75));
  EXPECT_EQ(At(p, 10, 10), Argb(0, 255, 0));
  EXPECT_EQ(At(p, 14, 14), Argb(0, 255, 0));
  EXPECT_EQ(At(p, 15, 14), Argb(0, 0, 0));
  EXPECT_EQ(At(p, 9, 10), Argb(0, 0, 0));
}

TEST_F(RenderTest, FontWithoutItsFileIsNone) {
  SetFont(nullptr, 40);
  EXPECT_FALSE(GetFont());
  EXPECT_EQ(graphicsmod::context->firstChar, 32);

  // With a font image it is used, and the default is loaded once.
  auto font = LoadImage(String::FromUtf8(Quadrants(dir_)), 2, Image::PadX);
  ASSERT_TRUE(font);
  SetFont(font, 48);
  EXPECT_EQ(GetFont(), font);
  EXPECT_EQ(graphicsmod::context->firstChar, 48);
}

TEST_F(RenderTest, StartGameInstallsTheDeviceAndTheDefaultFont) {
  GameDelegate started;
  started.StartGame();
  ASSERT_TRUE(started.graphicsDevice);
  EXPECT_EQ(GetGraphicsDevice(), started.graphicsDevice);
  EXPECT_EQ(started.graphicsDevice->Width(), W);  // read from the host's window
  EXPECT_EQ(graphicsmod::context->firstChar, 32);
}
