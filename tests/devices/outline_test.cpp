// Outlines around the texels with alpha of a frame: what they keep, what they leave out, and
// when a frame is drawn whole or not at all.
#include "devices/gxtk_outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// An RGBA store from rows of characters: '#' alpha 255, '+' alpha 1, '.' alpha 0.
struct Store {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  explicit Store(const std::vector<std::string>& rows) {
    h = int(rows.size());
    w = int(rows[0].size());
    for (const auto& r : rows)
      for (char c : r) px.insert(px.end(), {200, 100, 50, uint8_t(c == '#' ? 255 : c == '+' ? 1 : 0)});
  }
  bool Alpha(int x, int y) const { return px[(size_t(y) * w + x) * 4 + 3] != 0; }
};

// Whether point (x, y) lies inside or on the convex outline (corners run clockwise on screen).
bool Inside(const gxtkOutline& o, double x, double y) {
  for (int i = 0; i < o.count; ++i) {
    int j = (i + 1) % o.count;
    double cross = (o.x[j] - o.x[i]) * (y - o.y[i]) - (o.y[j] - o.y[i]) * (x - o.x[i]);
    if (cross < 0) return false;
  }
  return true;
}

double Area(const gxtkOutline& o) {
  double a = 0;
  for (int i = 0; i < o.count; ++i) {
    int j = (i + 1) % o.count;
    a += o.x[i] * o.y[j] - o.x[j] * o.y[i];
  }
  return a / 2;
}

TEST(Outline, HoldsEveryTexelWithAlphaAndHalfATexelAroundIt) {
  const std::vector<std::vector<std::string>> shapes = {
      {"........", "...##...", "..####..", ".######.", "..####..", "...##...", "........"},
      {"..........", "..........", "......#...", "..........", "..+.......", ".........."},
      {"........", ".#......", "........", "........", "......#.", "........"},
  };
  for (const auto& rows : shapes) {
    Store s(rows);
    gxtkOutline o = gxtkOutlineOf(s.px.data(), s.w, s.h, 4, 0, 0, s.w, s.h);
    ASSERT_GE(o.count, 3) << rows[1];
    ASSERT_LE(o.count, gxtkOutline::kMaxCorners);
    EXPECT_GT(Area(o), 0) << "corners run clockwise on screen, as the quad's do";
    for (int i = 0; i < o.count; ++i) {
      EXPECT_GT(o.x[i], 0);  // never on a side of the frame
      EXPECT_LT(o.x[i], s.w);
      EXPECT_GT(o.y[i], 0);
      EXPECT_LT(o.y[i], s.h);
    }
    EXPECT_LE(o.x[0] + o.y[0], o.x[1] + o.y[1]) << "starts at the top-left corner";
    // Every sample point within half a texel of a texel with alpha is inside.
    for (int y = 0; y < s.h; ++y) {
      for (int x = 0; x < s.w; ++x) {
        if (!s.Alpha(x, y)) continue;
        for (double dy : {-0.5, 0.0, 1.0, 1.5})
          for (double dx : {-0.5, 0.0, 1.0, 1.5})
            EXPECT_TRUE(Inside(o, x + dx, y + dy)) << x << "," << y << " " << rows[1];
      }
    }
  }
}

TEST(Outline, ADiscNeedsLessThanItsQuad) {
  std::vector<std::string> rows;
  for (int y = 0; y < 32; ++y) {
    std::string r;
    for (int x = 0; x < 32; ++x) r += std::hypot(x - 15.5, y - 15.5) < 12 ? '#' : '.';
    rows.push_back(r);
  }
  Store s(rows);
  gxtkOutline o = gxtkOutlineOf(s.px.data(), s.w, s.h, 4, 0, 0, 32, 32);
  EXPECT_EQ(o.count, 8);
  EXPECT_LT(Area(o), 0.6 * 32 * 32);
}

TEST(Outline, WholeQuadOrNothing) {
  Store touching({"#...", "....", "....", "...."});  // a texel on a side: the quad's own edges
  Store full({"####", "####", "####", "####"});
  Store empty({"....", "....", "....", "...."});
  Store dot({"........", "........", "........", "...#....", "........", "........",
             "........", "........"});
  EXPECT_EQ(gxtkOutlineOf(touching.px.data(), 4, 4, 4, 0, 0, 4, 4).count, gxtkOutline::kWholeQuad);
  EXPECT_EQ(gxtkOutlineOf(full.px.data(), 4, 4, 4, 0, 0, 4, 4).count, gxtkOutline::kWholeQuad);
  EXPECT_EQ(gxtkOutlineOf(empty.px.data(), 4, 4, 4, 0, 0, 4, 4).count, 0);
  // Depths without alpha, a frame outside the store, no store.
  EXPECT_EQ(gxtkOutlineOf(dot.px.data(), 8, 8, 3, 0, 0, 8, 8).count, gxtkOutline::kWholeQuad);
  EXPECT_EQ(gxtkOutlineOf(dot.px.data(), 8, 8, 4, 4, 0, 8, 8).count, gxtkOutline::kWholeQuad);
  EXPECT_EQ(gxtkOutlineOf(dot.px.data(), 8, 8, 4, -1, 0, 4, 4).count, gxtkOutline::kWholeQuad);
  EXPECT_EQ(gxtkOutlineOf(nullptr, 8, 8, 4, 0, 0, 8, 8).count, gxtkOutline::kWholeQuad);
  // A frame of the store: the dot lies in the frame (2, 2, 4, 4) and not in (4, 4, 4, 4).
  EXPECT_GT(gxtkOutlineOf(dot.px.data(), 8, 8, 4, 2, 2, 4, 4).count, 0);
  EXPECT_EQ(gxtkOutlineOf(dot.px.data(), 8, 8, 4, 4, 4, 4, 4).count, 0);
  // Luminance-alpha: the alpha is the second byte.
  std::vector<uint8_t> la(8 * 8 * 2, 0);
  la[(3 * 8 + 3) * 2 + 1] = 7;
  gxtkOutline o = gxtkOutlineOf(la.data(), 8, 8, 2, 0, 0, 8, 8);
  ASSERT_GT(o.count, 0);
  EXPECT_TRUE(Inside(o, 3.5, 3.5));
}

}  // namespace
