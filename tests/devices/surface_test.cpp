// Surfaces: the kept, premultiplied pixel store, textures made lazily (also at
// power-of-two sizes) and remade after a new OpenGL context, and partial updates.
#include "devices/gxtk_surface.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "devices/gxtk_graphics.h"
#include "stb_image_write.h"
#include "support/gl_window.h"
#include "support/test_support.h"

namespace {

VtBuffer Copy(const std::vector<uint8_t>& bytes) {
  VtBuffer buf(static_cast<uint8_t*>(std::malloc(bytes.size())));
  std::memcpy(buf.get(), bytes.data(), bytes.size());
  return buf;
}

std::vector<uint8_t> Store(const gxtkSurface& s) {
  const uint8_t* p = s.pixels.get();
  return std::vector<uint8_t>(p, p + s.width * s.height * s.depth);
}

// A 100 × 50 RGBA picture with something different in every row and column.
std::vector<uint8_t> Picture(int w, int h) {
  std::vector<uint8_t> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px.insert(px.end(), {uint8_t(x * 2), uint8_t(y * 5), uint8_t((x ^ y) & 255), uint8_t(x < 3 ? 100 : 255)});
  return px;
}

class SurfaceGlTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(win_.Ok()) << "needs a display"; }
  void TearDown() override { gxtkSurface::refuseNonPowerOfTwo = false; }
  // Draws the surface whole at (2, 3) on black and reads the window back.
  std::vector<int> DrawWhole(const std::shared_ptr<gxtkSurface>& s) {
    gxtkGraphics dev;
    dev.BeginRender();
    dev.SetColor(255, 255, 255);
    dev.SetAlpha(1);
    dev.Cls(0, 0, 0);
    dev.DrawSurface(s, 2, 3);
    dev.EndRender();
    std::vector<int> p(128 * 64);
    dev.ReadPixels(p, 0, 0, 128, 64, 0, 128);
    return p;
  }
  GlWindow win_{128, 64};
};

}  // namespace

TEST(Surface, SetDataPremultipliesDepthsTwoAndFour) {
  struct Case { int depth; std::vector<uint8_t> in, out; } cases[] = {
      {4, {200, 100, 50, 128, 90, 80, 70, 0, 1, 2, 3, 255}, {100, 50, 25, 128, 0, 0, 0, 0, 1, 2, 3, 255}},
      {2, {200, 128, 77, 0, 9, 255}, {100, 128, 0, 0, 9, 255}},
      {3, {200, 100, 50, 1, 2, 3, 4, 5, 6}, {200, 100, 50, 1, 2, 3, 4, 5, 6}},
      {1, {200, 100, 0}, {200, 100, 0}},
  };
  const int formats[] = {0, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
  for (const Case& c : cases) {
    gxtkSurface s;
    s.SetData(Copy(c.in), 3, 1, c.depth);
    EXPECT_EQ(Store(s), c.out) << "depth " << c.depth;
    EXPECT_EQ(s.glFormat, formats[c.depth]);
    EXPECT_EQ(s.textureSeq, -1);  // not bound by SetData
  }
}

TEST_F(SurfaceGlTest, LoadSurfaceDecodesAndPremultipliesAFile) {
  TempDir dir;
  std::vector<uint8_t> px = {200, 100, 50, 128, 10, 20, 30, 255};
  ASSERT_TRUE(stbi_write_png(dir.File("a.png").c_str(), 2, 1, 4, px.data(), 8));
  gxtkGraphics dev;
  auto s = dev.LoadSurface(String::FromUtf8(dir.File("a.png")));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Width(), 2);
  EXPECT_EQ(s->depth, 4);
  EXPECT_EQ(Store(*s), (std::vector<uint8_t>{100, 50, 25, 128, 10, 20, 30, 255}));
  EXPECT_EQ(s->textureSeq, vtGraphicsSeq);  // bound on load
  EXPECT_FALSE(dev.LoadSurface(String::FromUtf8(dir.File("missing.png"))));
  WriteFile(dir.File("bad.png"), "not an image");
  gxtkSurface untouched;
  EXPECT_FALSE(dev.LoadSurface(untouched, String::FromUtf8(dir.File("bad.png"))));
  EXPECT_EQ(untouched.width, 0);
}

TEST_F(SurfaceGlTest, PowerOfTwoTextureDrawsTheSamePixels) {
  auto plain = std::make_shared<gxtkSurface>();
  plain->SetData(Copy(Picture(100, 50)), 100, 50, 4);
  plain->Bind();
  EXPECT_EQ(plain->textureWidth, 100);
  auto want = DrawWhole(plain);

  gxtkSurface::refuseNonPowerOfTwo = true;
  auto padded = std::make_shared<gxtkSurface>();
  padded->SetData(Copy(Picture(100, 50)), 100, 50, 4);
  padded->Bind();
  EXPECT_EQ(padded->textureWidth, 128);
  EXPECT_EQ(padded->textureHeight, 64);
  EXPECT_EQ(padded->uScale, 1.0f / 128);
  EXPECT_EQ(padded->vScale, 1.0f / 64);
  auto got = DrawWhole(padded);
  EXPECT_EQ(got, want);
  EXPECT_EQ(got[(3 + 49) * 128 + 2 + 99], int(0xFF000000u | (198u << 16) | (245u << 8) | ((99u ^ 49u) & 255)));
}

TEST_F(SurfaceGlTest, TextureIsRemadeInANewContext) {
  auto s = std::make_shared<gxtkSurface>();
  s->SetData(Copy(Picture(20, 10)), 20, 10, 4);
  s->Bind();
  auto before = DrawWhole(s);
  int seq = vtGraphicsSeq;

  win_.Recreate(128, 64);
  ASSERT_EQ(vtGraphicsSeq, seq + 1);
  EXPECT_NE(s->textureSeq, vtGraphicsSeq);
  auto after = DrawWhole(s);  // the first draw remakes the texture from the kept store
  EXPECT_EQ(s->textureSeq, vtGraphicsSeq);
  EXPECT_EQ(after, before);
}

// After a new context: pixels written while a surface has no texture there reach the remade
// texture, and releasing a texture of the old context leaves the new context's alone.
TEST_F(SurfaceGlTest, TexturesOfAnOldContextAreNeitherUsedNorDeleted) {
  gxtkGraphics dev;
  auto s = dev.CreateSurface(2, 2);
  dev.WritePixels2(s, std::vector<int>(4, int(0xFFFF0000u)), 0, 0, 2, 2, 0, 2);
  auto old = std::make_shared<gxtkSurface>();
  old->SetData(Copy(Picture(2, 2)), 2, 2, 4);
  old->Bind();

  win_.Recreate(128, 64);
  dev.WritePixels2(s, {int(0xFF00FF00u)}, 1, 1, 1, 1, 0, 1);
  EXPECT_NE(s->textureSeq, vtGraphicsSeq);  // kept in the store for the next bind
  auto img = DrawWhole(s);
  EXPECT_EQ(img[3 * 128 + 2], int(0xFFFF0000u));
  EXPECT_EQ(img[4 * 128 + 3], int(0xFF00FF00u));

  // Names start again in the new context, so these may well reuse the old ones.
  auto fresh = std::make_shared<gxtkSurface>();
  fresh->SetData(Copy(Picture(2, 2)), 2, 2, 4);
  fresh->Bind();
  old->Discard();
  old.reset();
  EXPECT_TRUE(glIsTexture(s->texture));
  EXPECT_TRUE(glIsTexture(fresh->texture));
}

TEST_F(SurfaceGlTest, WritePixelsUpdatesStoreAndTexture) {
  gxtkGraphics dev;
  auto s = dev.CreateSurface(4, 4);  // no store yet
  EXPECT_FALSE(s->pixels);
  EXPECT_EQ(s->textureSeq, vtGraphicsSeq);
  // Whole rows (one upload) and a narrower rectangle (one upload per row).
  std::vector<int> red(16, int(0xFFFF0000u));
  dev.WritePixels2(s, red, 0, 0, 4, 4, 0, 4);
  std::vector<int> half = {0, int(0x80C86432u), int(0x80C86432u), 0, 0, int(0x80C86432u)};
  dev.WritePixels2(s, half, 1, 2, 2, 1, 1, 4);
  const uint8_t* p = s->pixels.get() + (2 * 4 + 1) * 4;
  EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{100, 50, 25, 128, 100, 50, 25, 128}));

  auto img = DrawWhole(s);
  EXPECT_EQ(img[3 * 128 + 2], int(0xFFFF0000u));
  int blended = img[(3 + 2) * 128 + 2 + 1];  // (100, 50, 25, 128) over black
  EXPECT_EQ(blended, int(0xFF643219u));

  // A rectangle reaching outside the surface is clipped, not written past the store.
  std::vector<int> green(64, int(0xFF00FF00u));
  dev.WritePixels2(s, green, 2, 2, 8, 8, 0, 8);
  EXPECT_EQ(s->pixels[(3 * 4 + 3) * 4 + 1], 255);
  EXPECT_EQ(s->pixels[(1 * 4 + 1) * 4 + 1], 0);
  // One starting left of and above it writes only its overlapping part, from the right source.
  std::vector<int> corner = {0, 0, 0, int(0xFF0000FFu)};
  dev.WritePixels2(s, corner, -1, -1, 2, 2, 0, 2);
  EXPECT_EQ(std::vector<uint8_t>(s->pixels.get(), s->pixels.get() + 8),
            (std::vector<uint8_t>{0, 0, 255, 255, 255, 0, 0, 255}));
  // Only RGBA surfaces take pixels.
  auto rgb = std::make_shared<gxtkSurface>();
  rgb->SetData(Copy({1, 2, 3}), 1, 1, 3);
  dev.WritePixels2(rgb, green, 0, 0, 1, 1, 0, 1);
  rgb->SetSubData(0, 0, 1, 1, reinterpret_cast<const uint32_t*>(green.data()), 1);
  EXPECT_EQ(Store(*rgb), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(SurfaceGlTest, DiscardDropsTextureAndStore) {
  auto s = std::make_shared<gxtkSurface>();
  s->SetData(Copy(Picture(2, 2)), 2, 2, 4);
  s->Bind();
  GLuint name = s->texture;
  EXPECT_TRUE(glIsTexture(name));
  EXPECT_EQ(s->Discard(), 0);
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_FALSE(s->pixels);
  EXPECT_EQ(s->textureSeq, -1);
  s->Bind();  // still usable; the new texture has no defined contents
  EXPECT_EQ(s->textureSeq, vtGraphicsSeq);
}
