// The game's desktop icon at the hicolor theme's sizes: the craft in its ring with the four
// spinning hatches around it, in the neon look of the game's own pictures. Each size is
// drawn on its own at four times its resolution and box-filtered down, with strokes kept
// at least a pixel or so wide so the small sizes stay legible rather than being shrunk.
#include <cstdio>

#include "tools/datagen/datagen.h"

namespace datagen {

namespace {


constexpr int kSuper = 4;  // drawing resolution over the output's

// Draws in a 256-unit design square mapped onto a canvas of any size.
struct Pen {
  Canvas& c;
  float k;     // canvas pixels per design unit
  float minW;  // narrowest stroke, in design units

  float W(float w) const { return std::max(w, minW); }
  Pt P(float x, float y) const { return {x * k, y * k}; }

  void Ring(float cx, float cy, float r, float w, Rgba col, float glow) {
    float x = cx * k, y = cy * k, rr = r * k;
    Neon(c, Around(x, y, rr + W(w) * k),
         [=](float px, float py) { return UdRing(px, py, x, y, rr); }, col, W(w) * k,
         glow * k);
  }
  void Line(float ax, float ay, float bx, float by, float w, Rgba col, float glow) {
    Pt a = P(ax, ay), b = P(bx, by);
    Box box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    Neon(c, Grow(box, W(w) * k),
         [=](float px, float py) { return UdSegment(px, py, a.x, a.y, b.x, b.y); }, col,
         W(w) * k, glow * k);
  }
  void Disc(float cx, float cy, float r, Rgba col) {
    float x = cx * k, y = cy * k, rr = r * k;
    FillShape(c, Around(x, y, rr), [=](float px, float py) { return SdCircle(px, py, x, y, rr); },
              col);
  }
};

void DrawIcon(Canvas& c, int size) {
  Pen pen{c, c.w / 256.f, 256.f / size * 1.2f};
  const bool small = size <= 32;
  const float k = pen.k;

  // Rounded dark plate with a violet core and a magenta rim.
  auto plate = [=](float x, float y) {
    return SdRoundBox(x, y, 128 * k, 128 * k, 120 * k, 120 * k, (small ? 36 : 44) * k);
  };
  FillShapeWith(c, Box{0, 0, float(c.w), float(c.h)}, plate, [=](float x, float y) {
    float v = Clamp01(Len(x - 128 * k, y - 110 * k) / (190 * k));
    return Mix(Col(0.12f, 0.07f, 0.28f), Col(0.02f, 0.015f, 0.06f), v);
  });
  float rim = pen.W(small ? 7 : 4) * k;
  Neon(c, Box{0, 0, float(c.w), float(c.h)},
       [=](float x, float y) { return std::fabs(plate(x, y) + rim * 1.4f); }, kMagenta, rim,
       rim * 1.5f);

  // Four hatches on the diagonals, each turned a little further, as if spinning.
  const float hd = 66, hr = small ? 26 : 24;
  for (int i = 0; i < 4; ++i) {
    float hx = 128 + (i % 3 == 0 ? -hd : hd), hy = 128 + (i < 2 ? -hd : hd);
    if (small) {
      pen.Disc(hx, hy, hr, Mix(kYellow, kInk, 0.55f));
      pen.Ring(hx, hy, hr - 4, 8, kYellow, 4);
      continue;
    }
    pen.Ring(hx, hy, hr, 6, kYellow, 7);
    for (int b = 0; b < 3; ++b) {
      float a = b * 2 * kPi / 3 + 0.35f + i * 0.5f;
      pen.Line(hx, hy, hx + (hr - 5) * std::sin(a), hy - (hr - 5) * std::cos(a), 5, kYellow, 4);
    }
  }

  // The ring the craft lives in.
  pen.Ring(128, 128, small ? 44 : 42, small ? 9 : 6, kCyan, small ? 6 : 10);

  // The craft: the same arrowhead as the game's sprite, pointing up.
  std::vector<Pt> hull, cockpit;
  const float s = small ? 2.5f : 2.2f;  // sprite units (36 a side) to design units
  for (Pt p : {Pt{18, 3}, Pt{30, 30}, Pt{18, 24}, Pt{6, 30}})
    hull.push_back(pen.P(128 + (p.x - 18) * s, 128 + (p.y - 18) * s));
  for (Pt p : {Pt{18, 9}, Pt{22, 19}, Pt{18, 17}, Pt{14, 19}})
    cockpit.push_back(pen.P(128 + (p.x - 18) * s, 128 + (p.y - 18) * s));
  auto hullD = [&](float x, float y) { return SdPolygon(x, y, hull); };
  float outline = pen.W(3) * k;
  GlowShape(c, BoundsOf(hull), hullD, WithAlpha(kCyan, 0.7f), 4 * k);
  FillShape(c, Grow(BoundsOf(hull), outline),
            [&](float x, float y) { return hullD(x, y) - outline; }, kInk);
  FillShape(c, BoundsOf(hull), hullD, Col(0.55f, 0.95f, 1));
  if (!small)
    FillShape(c, BoundsOf(cockpit), [&](float x, float y) { return SdPolygon(x, y, cockpit); },
              kWhite);

  // Nothing outside the plate.
  c.Mask([&](float x, float y) { return 0.5f - plate(x, y); });
}

}  // namespace

const std::vector<int>& AppIconSizes() {
  static const std::vector<int> sizes = {16, 32, 48, 64, 128, 256};
  return sizes;
}

// The window's icons, as C++ source for the game to build in: the same drawings at the
// sizes a window system shows in title bars, task bars and switchers (the largest menu
// size is left to the menu entry, to keep the executable small).
bool MakeIconSource(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "datagen: cannot write %s\n", path.c_str());
    return false;
  }
  std::fprintf(f, "// Written by datagen --icon-source: the game's icon, RGBA rows top to bottom.\n"
                  "#include \"game/game_icon.h\"\n\nnamespace {\n");
  std::vector<int> sizes;
  for (int size : AppIconSizes())
    if (size <= 128) sizes.push_back(size);
  for (int size : sizes) {
    Canvas big(size * kSuper, size * kSuper);
    DrawIcon(big, size);
    std::vector<uint8_t> rgba = big.Downscale(kSuper).ToRgba8();
    std::fprintf(f, "const unsigned char kIcon%d[] = {", size);
    for (size_t i = 0; i < rgba.size(); ++i)
      std::fprintf(f, "%s%u,", i % 24 ? "" : "\n", unsigned(rgba[i]));
    std::fprintf(f, "\n};\n");
  }
  std::fprintf(f, "}  // namespace\n\nconst VtIconImage kGameIcons[] = {\n");
  for (int size : sizes) std::fprintf(f, "    {%d, %d, kIcon%d},\n", size, size, size);
  std::fprintf(f, "};\nconst int kGameIconCount = %d;\n", int(sizes.size()));
  return std::fclose(f) == 0;
}

bool MakeAppIcons(const std::string& dir) {
  for (int size : AppIconSizes()) {
    Canvas big(size * kSuper, size * kSuper);
    DrawIcon(big, size);
    std::string path = dir + "/hatchwarden-" + std::to_string(size) + ".png";
    if (!big.Downscale(kSuper).WritePng(path)) {
      std::fprintf(stderr, "datagen: cannot write %s\n", path.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace datagen
