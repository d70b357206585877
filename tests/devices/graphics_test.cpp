// The renderer against a real OpenGL context (Xvfb, Mesa): vertices it writes, batches it
// sends, and the pixels that reach the window.
#include "devices/gxtk_graphics.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "support/gl_window.h"

namespace {

constexpr int W = 64, H = 64;

int Argb(int r, int g, int b) { return int(0xFF000000u | unsigned(r) << 16 | unsigned(g) << 8 | unsigned(b)); }

// A bound surface from raw bytes of the given depth.
std::shared_ptr<gxtkSurface> MakeSurface(int w, int h, int depth, const std::vector<uint8_t>& bytes) {
  auto s = std::make_shared<gxtkSurface>();
  VtBuffer buf(static_cast<uint8_t*>(std::malloc(bytes.size())));
  std::memcpy(buf.get(), bytes.data(), bytes.size());
  s->SetData(std::move(buf), w, h, depth);
  s->Bind();
  return s;
}

// An opaque RGBA image whose pixel (x, y) is (10 + 20x, 10 + 20y, 200).
std::shared_ptr<gxtkSurface> Gradient(int w, int h) {
  std::vector<uint8_t> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.insert(px.end(), {uint8_t(10 + 20 * x), uint8_t(10 + 20 * y), 200, 255});
  return MakeSurface(w, h, 4, px);
}

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(win_.Ok()) << "needs a display";
    dev_ = std::make_shared<gxtkGraphics>();
    ASSERT_EQ(dev_->Width(), W);
    dev_->BeginRender();
    dev_->SetColor(255, 255, 255);
    dev_->SetAlpha(1);
    dev_->SetScissor(0, 0, W, H);
    dev_->Cls(0, 0, 0);
  }
  // Ends the frame and reads the whole window back, top row first.
  std::vector<int> Frame() {
    dev_->EndRender();
    std::vector<int> p(W * H);
    dev_->ReadPixels(p, 0, 0, W, H, 0, W);
    return p;
  }
  static int At(const std::vector<int>& p, int x, int y) { return p[y * W + x]; }
  static int Lit(const std::vector<int>& p) {
    int n = 0;
    for (int v : p) n += (v & 0xFFFFFF) != 0;
    return n;
  }

  GlWindow win_{W, H};
  std::shared_ptr<gxtkGraphics> dev_;
};

}  // namespace

// ---- vertices and packing ----------------------------------------------------------------

TEST_F(DeviceTest, VerticesOfPointsLinesAndRects) {
  dev_->DrawPoint(10, 10);
  EXPECT_EQ(dev_->vertices[0].x, 10.5f);
  EXPECT_EQ(dev_->vertices[0].y, 10.5f);
  dev_->DrawLine(1, 2, 3, 4);
  EXPECT_EQ(dev_->vertices[0].x, 1.5f);
  EXPECT_EQ(dev_->vertices[1].y, 4.5f);
  dev_->SetMatrix(2, 0, 0, 2, 5, 7);
  dev_->DrawRect(1, 1, 2, 3);  // corners transformed, no half-pixel offset
  float expect[4][2] = {{7, 9}, {11, 9}, {11, 15}, {7, 15}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(dev_->vertices[i].x, expect[i][0]) << i;
    EXPECT_EQ(dev_->vertices[i].y, expect[i][1]) << i;
  }
}

TEST_F(DeviceTest, ColourIsPackedPremultipliedAndTruncated) {
  struct Case { float r, g, b, a; uint8_t bytes[4]; } cases[] = {
      {255, 128, 0, 0.5f, {127, 64, 0, 127}},
      {255, 255, 255, 1, {255, 255, 255, 255}},
      {200, 100, 50, 0, {0, 0, 0, 0}},
      {99, 33, 1, 0.3f, {29, 9, 0, 76}},
  };
  for (const Case& c : cases) {
    dev_->SetAlpha(c.a);
    dev_->SetColor(c.r, c.g, c.b);
    uint8_t got[4];
    std::memcpy(got, &dev_->packedColor, 4);
    EXPECT_EQ(0, std::memcmp(got, c.bytes, 4)) << c.r << " " << c.a << ": " << int(got[0]) << ","
                                               << int(got[1]) << "," << int(got[2]) << "," << int(got[3]);
  }
}

TEST_F(DeviceTest, OvalSegmentCount) {
  struct Case { int m, n; } table[] = {{0, 12}, {11, 12}, {13, 12}, {15, 12}, {16, 16},
                                       {17, 16}, {1023, 1020}, {1024, 1024}, {1025, 1024}};
  for (auto c : table) EXPECT_EQ(gxtkGraphics::OvalSegments(c.m), c.n) << c.m;

  dev_->DrawOval(20, 30, 0, 0);  // degenerate: 12 vertices at the centre
  EXPECT_EQ(dev_->batchKind, 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(dev_->vertices[i].x, 20.0f);
  dev_->DrawOval(0, 0, 24, 24);
  EXPECT_EQ(dev_->batchKind, 24);
  EXPECT_EQ(dev_->vertices[0].x, 24.0f);  // starts at the right-most point
  EXPECT_EQ(dev_->vertices[0].y, 12.0f);
  EXPECT_LT(dev_->vertices[6].y, 0.5f);   // a quarter turn later: the top, counter-clockwise
  dev_->DrawOval(0, 0, 2000, 2000);
  EXPECT_EQ(dev_->batchKind, 1024);
  dev_->SetMatrix(3, 0, 0, 3, 0, 0);  // the estimate follows the transform: 36 + 36
  dev_->DrawOval(0, 0, 24, 24);
  EXPECT_EQ(dev_->batchKind, 72);
}

// ---- batching ----------------------------------------------------------------------------

TEST_F(DeviceTest, QuadsOfOneTextureBatchBy256) {
  auto tex = Gradient(2, 2);
  for (int i = 0; i < 256; ++i) dev_->DrawSurface(tex, float(i % 32), float(i / 32));
  EXPECT_EQ(dev_->batchCount, 1024);
  EXPECT_EQ(dev_->DrawCalls(), 0);
  dev_->DrawSurface(tex, 0, 0);  // the 257th sends the first 256
  EXPECT_EQ(dev_->DrawCalls(), 1);
  EXPECT_EQ(dev_->batchCount, 4);
  dev_->EndRender();
  EXPECT_EQ(dev_->DrawCalls(), 2);

  // 256 rectangles on distinct pixels: one call through the whole index list.
  dev_->BeginRender();
  EXPECT_EQ(dev_->LastFrameDrawCalls(), 2);
  dev_->Cls(0, 0, 0);
  for (int i = 0; i < 256; ++i) dev_->DrawRect(float(i % 32 * 2), float(i / 32 * 2), 1, 1);
  auto p = Frame();
  EXPECT_EQ(dev_->DrawCalls(), 1);
  EXPECT_EQ(Lit(p), 256);
  EXPECT_EQ(At(p, 62, 14), Argb(255, 255, 255));  // the last quad
}

// Colour, alpha and matrix reach the vertices as they are written, inside one batch.
TEST_F(DeviceTest, ColourAndMatrixChangesInsideOneBatch) {
  dev_->SetColor(255, 0, 0);
  dev_->DrawRect(0, 0, 2, 2);
  dev_->SetColor(0, 0, 255);
  dev_->SetAlpha(0.5f);
  dev_->SetMatrix(1, 0, 0, 1, 10, 0);
  dev_->DrawRect(0, 0, 2, 2);
  auto p = Frame();
  EXPECT_EQ(dev_->DrawCalls(), 1);
  EXPECT_EQ(At(p, 1, 1), Argb(255, 0, 0));
  EXPECT_EQ(At(p, 11, 1), Argb(0, 0, 127));
  EXPECT_EQ(At(p, 3, 1), Argb(0, 0, 0));
}

TEST_F(DeviceTest, WhatBreaksABatch) {
  std::vector<float> six(12, 1.0f), five(10, 1.0f);
  dev_->DrawPoly(six);
  dev_->DrawPoly(six);
  EXPECT_EQ(dev_->batchKind, 6);
  EXPECT_EQ(dev_->batchCount, 12);  // one batch of two polygons
  dev_->DrawPoly(five);
  EXPECT_EQ(dev_->batchCount, 5);
  EXPECT_EQ(dev_->DrawCalls(), 2);  // fans: one call per polygon

  dev_->DrawRect(0, 0, 1, 1);
  dev_->SetColor(1, 2, 3);
  dev_->SetAlpha(0.5f);
  dev_->SetMatrix(2, 0, 0, 2, 0, 0);
  dev_->DrawRect(0, 0, 1, 1);
  EXPECT_EQ(dev_->batchCount, 8);  // colour and matrix act on vertices, not batches

  auto a = Gradient(2, 2), b = Gradient(2, 2);
  dev_->DrawSurface(a, 0, 0);
  EXPECT_EQ(dev_->batchCount, 4);  // texture changed
  dev_->DrawSurface(b, 0, 0);
  EXPECT_EQ(dev_->batchCount, 4);
  for (auto send : {+[](gxtkGraphics& d) { d.SetBlend(0); },
                    +[](gxtkGraphics& d) { d.SetScissor(0, 0, W, H); },
                    +[](gxtkGraphics& d) { std::vector<int> p(1); d.ReadPixels(p, 0, 0, 1, 1, 0, 1); },
                    +[](gxtkGraphics& d) { d.EndRender(); }}) {
    dev_->DrawSurface(b, 0, 0);
    send(*dev_);
    EXPECT_EQ(dev_->batchCount, 0);
  }

  // Polygons of 1 to 4 vertices take kinds 1 to 4; out-of-range counts draw nothing.
  for (int n = 1; n <= 4; ++n) {
    dev_->DrawPoly(std::vector<float>(2 * n, 0.0f));
    EXPECT_EQ(dev_->batchKind, n);
  }
  dev_->Flush();
  dev_->DrawPoly({});
  dev_->DrawPoly(std::vector<float>(2 * 1025, 0.0f));
  dev_->DrawPoly2({}, b, 0, 0);
  dev_->DrawPoly2(std::vector<float>(4 * 1025, 0.0f), b, 0, 0);
  EXPECT_EQ(dev_->batchCount, 0);
  EXPECT_EQ(dev_->batchKind, 4);  // not even the batch was touched
  EXPECT_FALSE(dev_->batchSurface);
}

// ---- pixels ------------------------------------------------------------------------------

TEST_F(DeviceTest, PrimitivesLandOnTheirPixels) {
  dev_->DrawPoint(10, 10);
  auto p = Frame();
  EXPECT_EQ(At(p, 10, 10), Argb(255, 255, 255));
  EXPECT_EQ(Lit(p), 1);

  dev_->BeginRender();
  dev_->Cls(0, 0, 0);
  dev_->DrawLine(5, 20, 40, 20);
  p = Frame();
  EXPECT_EQ(At(p, 5, 20), Argb(255, 255, 255));
  EXPECT_EQ(At(p, 39, 20), Argb(255, 255, 255));
  EXPECT_EQ(Lit(p), 35);  // the last pixel of a line is not drawn

  dev_->BeginRender();
  dev_->Cls(0, 0, 0);
  dev_->DrawRect(8, 8, 16, 10);
  p = Frame();
  EXPECT_EQ(At(p, 8, 8), Argb(255, 255, 255));
  EXPECT_EQ(At(p, 23, 17), Argb(255, 255, 255));
  EXPECT_EQ(Lit(p), 160);
}

// Filled shapes cover about their area, in the right place.
TEST_F(DeviceTest, FilledShapesCoverTheirArea) {
  const float pi = 3.14159265f;
  auto regular = [](int n, float cx, float cy, float r) {
    std::vector<float> v;
    for (int i = 0; i < n; ++i) {
      float a = 2 * 3.14159265f * float(i) / float(n);
      v.push_back(cx + r * std::cos(a));
      v.push_back(cy + r * std::sin(a));
    }
    return v;
  };
  struct Case { const char* name; std::vector<float> poly; float area; int inX, inY, outX, outY; } cases[] = {
      {"triangle", {10, 10, 50, 10, 10, 50}, 800, 15, 15, 45, 45},
      {"pentagon", regular(5, 32, 32, 20), 2.5f * 400 * std::sin(2 * pi / 5), 32, 32, 5, 5},
      {"hexagon", regular(6, 32, 32, 20), 3.0f * 400 * std::sin(2 * pi / 6), 32, 32, 5, 5},
  };
  for (const Case& c : cases) {
    dev_->BeginRender();
    dev_->Cls(0, 0, 0);
    dev_->DrawPoly(c.poly);
    auto p = Frame();
    EXPECT_NEAR(Lit(p), c.area, c.area * 0.05f) << c.name;
    EXPECT_NE(At(p, c.inX, c.inY) & 0xFFFFFF, 0) << c.name;
    EXPECT_EQ(At(p, c.outX, c.outY) & 0xFFFFFF, 0) << c.name;
  }
  dev_->BeginRender();
  dev_->Cls(0, 0, 0);
  dev_->DrawOval(10, 20, 40, 20);
  auto p = Frame();
  EXPECT_NEAR(Lit(p), pi * 20 * 10, pi * 200 * 0.05f);
  EXPECT_NE(At(p, 30, 30) & 0xFFFFFF, 0);
  EXPECT_EQ(At(p, 11, 21) & 0xFFFFFF, 0);  // the box's corner lies outside the ellipse
}

TEST_F(DeviceTest, TexturedQuadsShowTheirTexels) {
  auto tex = Gradient(4, 3);
  dev_->DrawSurface(tex, 10, 20);
  dev_->DrawSurface2(tex, 40, 40, 1, 1, 3, 2);  // texels (1..3, 1..2)
  dev_->DrawRect(0, 0, 2, 2);                    // untextured between textured batches
  dev_->DrawSurface2(tex, 50, 5, 2, 0, 1, 1);
  auto p = Frame();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(p, 10 + x, 20 + y), Argb(10 + 20 * x, 10 + 20 * y, 200));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(At(p, 40 + x, 40 + y), Argb(10 + 20 * (x + 1), 10 + 20 * (y + 1), 200));
  EXPECT_EQ(At(p, 43, 40), Argb(0, 0, 0));
  EXPECT_EQ(At(p, 1, 1), Argb(255, 255, 255));
  EXPECT_EQ(At(p, 50, 5), Argb(50, 10, 200));
  EXPECT_EQ(Lit(p), 12 + 6 + 4 + 1);

  // A tint multiplies the texels.
  dev_->BeginRender();
  dev_->Cls(0, 0, 0);
  dev_->SetColor(255, 0, 255);
  dev_->DrawSurface(tex, 0, 0);
  p = Frame();
  EXPECT_EQ(At(p, 3, 2), Argb(70, 0, 200));
}

TEST_F(DeviceTest, TexturedPolygonUsesTexelsOfItsSourceRectangle) {
  auto tex = Gradient(4, 4);
  // A 2 × 2 quad (4 vertices) from texels (2..3, 1..2), drawn at (30, 30) scaled by 4.
  dev_->DrawPoly2({30, 30, 0, 0, 38, 30, 2, 0, 38, 38, 2, 2, 30, 38, 0, 2}, tex, 2, 1);
  auto p = Frame();
  EXPECT_EQ(At(p, 31, 31), Argb(50, 30, 200));
  EXPECT_EQ(At(p, 37, 37), Argb(70, 50, 200));
  EXPECT_EQ(Lit(p), 64);
}

TEST_F(DeviceTest, BlendModes) {
  dev_->Cls(0, 0, 255);
  dev_->SetColor(255, 0, 0);
  dev_->SetAlpha(0.5f);
  dev_->DrawRect(0, 0, 8, 8);  // premultiplied (127, 0, 0, 127) over blue
  dev_->SetBlend(1);
  dev_->SetColor(100, 50, 0);
  dev_->SetAlpha(1);
  dev_->DrawRect(16, 0, 8, 8);  // added to blue
  auto p = Frame();
  int over = At(p, 4, 4);
  EXPECT_EQ((over >> 16) & 255, 127);
  EXPECT_NEAR(over & 255, 128, 1);
  EXPECT_EQ(At(p, 20, 4), Argb(100, 50, 255));

  // A half-transparent texel over red: premultiplied on load, blended with ONE, 1 - A.
  dev_->BeginRender();
  dev_->SetBlend(0);
  dev_->Cls(255, 0, 0);
  dev_->SetColor(255, 255, 255);
  dev_->SetAlpha(1);
  dev_->DrawSurface(MakeSurface(1, 1, 4, {0, 0, 255, 128}), 0, 0);
  p = Frame();
  EXPECT_NEAR((At(p, 0, 0) >> 16) & 255, 127, 1);
  EXPECT_EQ(At(p, 0, 0) & 255, 128);
}

TEST_F(DeviceTest, ScissorUsesTopLeftOrigin) {
  dev_->SetScissor(10, 5, 20, 10);
  dev_->DrawRect(0, 0, W, H);
  auto p = Frame();
  EXPECT_EQ(Lit(p), 200);
  EXPECT_NE(At(p, 10, 5), Argb(0, 0, 0));
  EXPECT_NE(At(p, 29, 14), Argb(0, 0, 0));
  EXPECT_EQ(At(p, 10, 15), Argb(0, 0, 0));

  dev_->SetScissor(0, 0, W, H);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  dev_->SetScissor(0, 0, W, H - 1);
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(box[0], 0);
  EXPECT_EQ(box[1], 1);
  EXPECT_EQ(box[2], W);
  EXPECT_EQ(box[3], H - 1);
}

TEST_F(DeviceTest, ClsDropsPendingVertices) {
  dev_->DrawRect(0, 0, 10, 10);
  dev_->Cls(0, 0, 0);
  dev_->DrawRect(20, 20, 10, 10);
  auto p = Frame();
  EXPECT_EQ(At(p, 5, 5), Argb(0, 0, 0));
  EXPECT_EQ(At(p, 25, 25), Argb(255, 255, 255));
}

// An opaque rectangle over the whole window becomes a clear with the pixels the rectangle
// itself gives (drawn again as a polygon, which is never a clear); anything short of that
// stays a rectangle. What was pending before it is covered either way.
TEST_F(DeviceTest, OpaqueRectangleOverTheWindowIsAClear) {
  const float w = W, h = H;
  struct Case {
    const char* what;
    float alpha;
    int blend;
    float m[6];
    float x, y, w, h;
    bool clear;
  } cases[] = {
      {"the background's", 1, 0, {1, 0, 0, 1, 0, 0}, -128, -128, w + 256, h + 256, true},
      {"exactly the window", 1, 0, {1, 0, 0, 1, 0, 0}, 0, 0, w, h, true},
      {"scaled, negative size", 1, 0, {2, 0, 0, 2, 0, 0}, w / 2, h / 2, -w / 2, -h / 2, true},
      {"half a pixel short", 1, 0, {1, 0, 0, 1, 0, 0}, 0.5f, 0, w, h, false},
      {"translucent", 0.5f, 0, {1, 0, 0, 1, 0, 0}, 0, 0, w, h, false},
      {"added", 1, 1, {1, 0, 0, 1, 0, 0}, 0, 0, w, h, false},
      {"turned", 1, 0, {0.7f, 0.7f, -0.7f, 0.7f, w / 2, -h}, -2 * w, 0, 4 * w, 4 * h, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> frames[2];
    for (int asPolygon = 0; asPolygon < 2; ++asPolygon) {
      dev_->BeginRender();
      dev_->SetScissor(0, 0, W, H);
      dev_->SetMatrix(1, 0, 0, 1, 0, 0);
      dev_->Cls(20, 40, 60);
      dev_->SetColor(255, 255, 255);
      dev_->SetAlpha(1);
      dev_->DrawRect(3, 3, 4, 4);  // pending when the big one comes
      dev_->SetBlend(c.blend);
      dev_->SetMatrix(c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5]);
      dev_->SetColor(200, 100, 50);
      dev_->SetAlpha(c.alpha);
      const int clears = dev_->RectClears();
      if (asPolygon) {
        dev_->DrawPoly({c.x, c.y, c.x + c.w, c.y, c.x + c.w, c.y + c.h, c.x, c.y + c.h});
      } else {
        dev_->DrawRect(c.x, c.y, c.w, c.h);
      }
      EXPECT_EQ(dev_->RectClears() - clears, !asPolygon && c.clear ? 1 : 0);
      dev_->SetMatrix(1, 0, 0, 1, 0, 0);
      dev_->SetColor(0, 255, 0);
      dev_->DrawRect(10, 10, 4, 4);  // and something after it
      frames[asPolygon] = Frame();
    }
    EXPECT_EQ(frames[0], frames[1]);
    if (c.clear) {
      EXPECT_EQ(At(frames[0], 4, 4), Argb(200, 100, 50));
      EXPECT_EQ(At(frames[0], 11, 11), Argb(0, 255, 0));
    }
  }
  dev_->BeginRender();
}

TEST_F(DeviceTest, ReadPixelsGivesArgbTopRowFirst) {
  dev_->Cls(10, 20, 30);
  dev_->SetColor(200, 100, 50);
  dev_->DrawRect(2, 3, 2, 1);  // row 3 coloured, row 4 background
  dev_->EndRender();
  std::vector<int> p(5 + 4 * 2, -1);
  dev_->ReadPixels(p, 2, 3, 2, 2, 5, 4);
  std::vector<int> want = {-1, -1, -1, -1, -1, Argb(200, 100, 50), Argb(200, 100, 50), -1, -1,
                           Argb(10, 20, 30), Argb(10, 20, 30), -1, -1};
  EXPECT_EQ(p, want);
  // A destination too small for the rectangle is left alone.
  std::vector<int> small(3, -1);
  dev_->ReadPixels(small, 0, 0, 2, 2, 0, 2);
  EXPECT_EQ(small, std::vector<int>(3, -1));
}

// Between two textured batches of one texture, texturing stays on and nothing is rebound;
// a different texture in between is bound again.
TEST_F(DeviceTest, TexturesInTurnDrawTheirOwnTexels) {
  auto a = MakeSurface(1, 1, 4, {255, 0, 0, 255});
  auto b = MakeSurface(1, 1, 4, {0, 255, 0, 255});
  dev_->DrawSurface(a, 0, 0);
  dev_->SetBlend(0);  // sends the batch; the next one finds texturing on and a bound
  dev_->DrawSurface(a, 1, 0);
  dev_->DrawSurface(b, 2, 0);
  dev_->DrawSurface(a, 3, 0);
  dev_->DrawRect(4, 0, 1, 1);
  dev_->DrawSurface(a, 5, 0);
  auto p = Frame();
  int want[] = {Argb(255, 0, 0), Argb(255, 0, 0), Argb(0, 255, 0), Argb(255, 0, 0),
                Argb(255, 255, 255), Argb(255, 0, 0)};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(At(p, x, 0), want[x]) << x;
}

TEST_F(DeviceTest, StateThatChangesNoPixelIsNotSetAgain) {
  auto a = MakeSurface(1, 1, 4, {255, 0, 0, 255});
  auto b = MakeSurface(1, 1, 4, {0, 255, 0, 255});  // bound last
  for (int i = 0; i < 3; ++i) {
    dev_->DrawSurface(a, float(i), 0);
    dev_->SetBlend(0);  // a batch per quad, all of one texture
  }
  EXPECT_EQ(dev_->DrawCalls(), 3);
  EXPECT_EQ(dev_->StateChanges(), 2);  // texturing on once, a bound once
  dev_->DrawRect(0, 1, 1, 1);
  dev_->DrawSurface(a, 0, 2);
  dev_->EndRender();
  EXPECT_EQ(dev_->StateChanges(), 4);  // off for the rectangle, on again; a still bound
}

// ---- outlines and dropped frames ---------------------------------------------------------

// A 16 by 16 image: a tinted diamond with soft edges (alpha 40) inside a transparent margin.
std::shared_ptr<gxtkSurface> Diamond() {
  std::vector<uint8_t> px;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      int d = std::abs(2 * x - 15) + std::abs(2 * y - 15);
      uint8_t a = d < 11 ? 255 : d < 13 ? 40 : 0;
      px.insert(px.end(), {uint8_t(12 * x), uint8_t(12 * y), 180, a});
    }
  return MakeSurface(16, 16, 4, px);
}

// Outlines are off unless asked for: they save fragments but may move a sample that lies
// exactly on a texel edge to the texel beside it. Unscaled at whole pixels (every sample at a
// texel's centre) they draw the quad's pixels; enlarged 2.5 times from a whole pixel (samples
// on texel edges) they pick other texels at a few pixels of the soft edge.
TEST_F(DeviceTest, OutlinesAreOffAndMoveOnlySamplesOnTexelEdges) {
  EXPECT_FALSE(gxtkGraphics().outlines);
  auto tex = Diamond();
  auto draw = [&](bool outlines, float scale, float x, float y) {
    dev_->outlines = outlines;
    dev_->BeginRender();
    dev_->SetMatrix(1, 0, 0, 1, 0, 0);
    dev_->SetColor(90, 60, 30);
    dev_->SetAlpha(1);
    dev_->DrawRect(0, 0, W, H);  // a background that shows a fragment blended twice or lost
    dev_->SetColor(255, 255, 255);
    dev_->SetAlpha(0.7f);
    dev_->SetMatrix(scale, 0, 0, scale, x, y);
    dev_->DrawSurface2(tex, 0, 0, 0, 0, 16, 16);
    return Frame();
  };
  auto differing = [](const std::vector<int>& a, const std::vector<int>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  };
  EXPECT_EQ(differing(draw(false, 1, 3, 2), draw(true, 1, 3, 2)), 0);
  EXPECT_EQ(differing(draw(false, 3, 5, 4), draw(true, 3, 5, 4)), 0);  // samples at thirds
  const int moved = differing(draw(false, 2.5f, 20, 1), draw(true, 2.5f, 20, 1));
  EXPECT_LT(moved, 40);
  std::printf("outline at 2.5 times: %d of %d pixels took the texel beside\n", moved, W * H);

  // The diamond as its outline: 8 corners in 3 quads; turned or sheared, its quad.
  dev_->outlines = true;
  dev_->BeginRender();
  dev_->SetMatrix(2, 0, 0, 3, 0, 0);
  dev_->DrawSurface(tex, 10, 10);
  EXPECT_EQ(dev_->batchCount, 12);
  dev_->SetMatrix(1.7f, 0.9f, -0.9f, 1.7f, 40, 30);
  dev_->DrawSurface(tex, 0, 0);
  EXPECT_EQ(dev_->batchCount, 16);
  dev_->EndRender();
}

TEST_F(DeviceTest, FramesThatChangeNoPixelAreDropped) {
  auto tex = Gradient(4, 4);
  std::vector<uint8_t> clear(8 * 8 * 4, 0);
  auto empty = MakeSurface(8, 8, 4, clear);
  dev_->DrawSurface(tex, -4, 10);      // left of the window
  dev_->DrawSurface(tex, W, 10);       // right of it
  dev_->DrawSurface(tex, 10, H + 0.5f);  // below it
  dev_->DrawSurface(empty, 10, 10);    // no texel with alpha
  dev_->SetAlpha(0.001f);              // colour 0
  dev_->DrawSurface(tex, 10, 10);
  EXPECT_EQ(dev_->batchCount, 0);
  dev_->SetAlpha(1);
  dev_->DrawSurface(tex, -3.25f, 10);  // a quarter of a texel in the window
  dev_->SetMatrix(0.7f, 0.7f, -0.7f, 0.7f, 0, 0);
  dev_->DrawSurface(tex, -2, 1);  // rotated: its corner reaches into the window
  EXPECT_EQ(dev_->batchCount, 8);
  auto p = Frame();
  EXPECT_EQ(At(p, 0, 10), Argb(70, 10, 200));
}

// A large frame is drawn only in the strips of the window where it could show a texel with
// alpha, its own quad through the scissor: the same pixels, scaled or turned, under a scissor
// of the caller's or none, and the caller's scissor is back afterwards.
TEST_F(DeviceTest, LargeFramesDrawOnlyWhereTheyHaveAlpha) {
  // 32 by 32: two small opaque squares far apart, the rest transparent.
  std::vector<uint8_t> px(32 * 32 * 4, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if ((x >= 3 && x < 7 && y >= 4 && y < 8) || (x >= 25 && x < 29 && y >= 22 && y < 27)) {
        uint8_t* p = &px[(size_t(y) * 32 + x) * 4];
        p[0] = uint8_t(8 * x), p[1] = uint8_t(8 * y), p[2] = 90, p[3] = uint8_t(x % 2 ? 255 : 120);
      }
  auto tex = MakeSurface(32, 32, 4, px);
  dev_->cellsMinArea = 32 * 32;  // the window is small
  struct Case {
    float m[6];
    bool scissor;
  };
  const Case cases[] = {{{2, 0, 0, 2, 0, 0}, false},
                        {{1.9f, 0.3f, -0.3f, 1.9f, 6.5f, 0.25f}, false},
                        {{2.5f, 0, 0, 2.5f, -8, -8}, true}};
  for (const Case& c : cases) {
    std::vector<int> frames[2];
    int calls[2] = {};
    for (int pass = 0; pass < 2; ++pass) {
      dev_->cells = pass == 1;
      dev_->BeginRender();
      dev_->SetMatrix(1, 0, 0, 1, 0, 0);
      dev_->SetScissor(0, 0, W, H);
      dev_->SetColor(90, 60, 30);
      dev_->SetAlpha(1);
      dev_->DrawRect(0, 0, W, H);
      if (c.scissor) dev_->SetScissor(2, 3, 50, 40);
      dev_->SetColor(255, 255, 255);
      dev_->SetAlpha(0.8f);
      dev_->SetMatrix(c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5]);
      dev_->DrawSurface(tex, 0, 0);
      dev_->SetMatrix(1, 0, 0, 1, 0, 0);
      dev_->DrawRect(0, 0, W, H);  // still under the caller's scissor, or none
      calls[pass] = dev_->DrawCalls();
      frames[pass] = Frame();
    }
    int differ = 0;
    for (size_t i = 0; i < frames[0].size(); ++i) differ += frames[0][i] != frames[1][i];
    EXPECT_EQ(differ, 0) << c.m[0];
    // The two squares lie in strips of their own; under the scissor only the first shows.
    if (!c.scissor) {
      EXPECT_GT(calls[1], calls[0]) << "drawn in strips " << c.m[0];
    }
  }
  dev_->cells = true;
}
