// Drawing kit of the data tool: an RGBA float canvas, shapes given as signed distance
// functions (anti-aliased fills, soft glows, neon strokes), text rasterised from a TrueType
// font into distance fields, and PNG output. Single-threaded; everything is deterministic
// (no clocks, no global random state).
#pragma once

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

struct Rgba {
  float r = 1, g = 1, b = 1, a = 1;  // straight (not premultiplied) colour, 0..1
};

inline Rgba Col(float r, float g, float b, float a = 1) { return {r, g, b, a}; }
inline Rgba WithAlpha(Rgba c, float a) { return {c.r, c.g, c.b, a}; }
inline Rgba Mix(Rgba x, Rgba y, float t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
          x.a + (y.a - x.a) * t};
}
inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float Smooth(float e0, float e1, float x) {
  float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

constexpr float kPi = 3.14159265358979f;

// Axis-aligned box in canvas pixels (x1, y1 exclusive).
struct Box {
  float x0, y0, x1, y1;
};
inline Box Around(float cx, float cy, float r) { return {cx - r, cy - r, cx + r, cy + r}; }
inline Box Grow(Box b, float m) { return {b.x0 - m, b.y0 - m, b.x1 + m, b.y1 + m}; }

class Canvas {
 public:
  Canvas() = default;
  Canvas(int w, int h) : w(w), h(h), px(size_t(w) * h * 4, 0.f) {}

  int w = 0, h = 0;
  std::vector<float> px;  // premultiplied RGBA, rows top to bottom

  float* At(int x, int y) { return &px[(size_t(y) * w + x) * 4]; }
  const float* At(int x, int y) const { return &px[(size_t(y) * w + x) * 4]; }

  // Source-over of colour c with its alpha scaled by k.
  void Over(int x, int y, Rgba c, float k) {
    float a = c.a * k;
    if (a <= 0) return;
    if (a > 1) a = 1;
    float* p = At(x, y);
    p[0] = c.r * a + p[0] * (1 - a);
    p[1] = c.g * a + p[1] * (1 - a);
    p[2] = c.b * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
  }

  // Whole canvas over a background colour.
  void Fill(Rgba c);
  // Draws `src` over this canvas with its top-left at (x, y), optionally scaled by alpha.
  void Blit(const Canvas& src, int x, int y, float alpha = 1);
  // Box-filter downscale by an integer factor.
  Canvas Downscale(int f) const;
  // Bilinear sample (premultiplied), clamped at the edges.
  void Sample(float x, float y, float out[4]) const;
  // Scales the alpha (and premultiplied colour) of every pixel by k(x, y).
  template <class F>
  void Mask(F&& k) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float m = Clamp01(k(x + 0.5f, y + 0.5f));
        float* p = At(x, y);
        for (int i = 0; i < 4; ++i) p[i] *= m;
      }
  }

  // Straight-alpha 8-bit RGBA, as stored in PNG files.
  std::vector<uint8_t> ToRgba8() const;
  bool WritePng(const std::string& path) const;
};

// ---- shapes ------------------------------------------------------------------------------
// A shape is a function (x, y) -> signed distance in pixels (negative inside). Painters
// visit only the given box, clipped to the canvas.

template <class F>
void ForBox(Canvas& c, Box b, F&& f) {
  int x0 = std::max(0, int(std::floor(b.x0))), y0 = std::max(0, int(std::floor(b.y0)));
  int x1 = std::min(c.w, int(std::ceil(b.x1))), y1 = std::min(c.h, int(std::ceil(b.y1)));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) f(x, y, x + 0.5f, y + 0.5f);
}

// Anti-aliased fill of the inside of d.
template <class D>
void FillShape(Canvas& c, Box b, D&& d, Rgba col) {
  ForBox(c, Grow(b, 1), [&](int x, int y, float fx, float fy) {
    float k = Clamp01(0.5f - d(fx, fy));
    if (k > 0) c.Over(x, y, col, k);
  });
}

// Fill whose colour depends on the position (gradients).
template <class D, class C>
void FillShapeWith(Canvas& c, Box b, D&& d, C&& colAt) {
  ForBox(c, Grow(b, 1), [&](int x, int y, float fx, float fy) {
    float k = Clamp01(0.5f - d(fx, fy));
    if (k > 0) c.Over(x, y, colAt(fx, fy), k);
  });
}

// Soft halo outside (and a flat plateau inside) of d, falling off over `radius` pixels.
template <class D>
void GlowShape(Canvas& c, Box b, D&& d, Rgba col, float radius) {
  ForBox(c, Grow(b, radius * 3), [&](int x, int y, float fx, float fy) {
    float v = d(fx, fy);
    float k = v <= 0 ? 1.f : std::exp(-v / radius);
    k *= k;
    if (k > 0.002f) c.Over(x, y, col, k);
  });
}

// Neon tube along the zero set of the unsigned distance u (a line, a ring, a path):
// a coloured halo, the tube itself, and a pale hot core.
template <class U>
void Neon(Canvas& c, Box b, U&& u, Rgba col, float width, float glow = -1) {
  if (glow < 0) glow = width * 1.6f;
  GlowShape(c, b, [&](float x, float y) { return u(x, y) - width * 0.5f; },
            WithAlpha(col, col.a * 0.55f), glow);
  FillShape(c, Grow(b, width), [&](float x, float y) { return u(x, y) - width * 0.5f; }, col);
  Rgba hot = Mix(col, Col(1, 1, 1, col.a), 0.65f);
  FillShape(c, Grow(b, width), [&](float x, float y) { return u(x, y) - width * 0.22f; }, hot);
}

// Distance helpers.
inline float Len(float x, float y) { return std::sqrt(x * x + y * y); }
inline float SdCircle(float x, float y, float cx, float cy, float r) {
  return Len(x - cx, y - cy) - r;
}
inline float UdRing(float x, float y, float cx, float cy, float r) {
  return std::fabs(Len(x - cx, y - cy) - r);
}
inline float UdSegment(float x, float y, float ax, float ay, float bx, float by) {
  float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
  float l2 = dx * dx + dy * dy;
  float t = l2 > 0 ? Clamp01((px * dx + py * dy) / l2) : 0;
  return Len(px - dx * t, py - dy * t);
}
inline float SdRoundBox(float x, float y, float cx, float cy, float hw, float hh, float r) {
  float qx = std::fabs(x - cx) - hw + r, qy = std::fabs(y - cy) - hh + r;
  return Len(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f) - r;
}
// Arc of radius r from angle a0 to a1 (radians, a0 < a1, y down so angles run clockwise).
float UdArc(float x, float y, float cx, float cy, float r, float a0, float a1);

// Closed or open polyline and polygon (signed, even-odd) over a point list.
struct Pt {
  float x, y;
};
float UdPolyline(float x, float y, const std::vector<Pt>& p, bool closed);
float SdPolygon(float x, float y, const std::vector<Pt>& p);
Box BoundsOf(const std::vector<Pt>& p);

// Regular polygon / star point lists.
std::vector<Pt> RegularPoly(float cx, float cy, float r, int n, float rot);
std::vector<Pt> StarPoly(float cx, float cy, float r0, float r1, int n, float rot);

// ---- distance fields ----------------------------------------------------------------------

// Signed distance field over a grid; values are output pixels, negative inside.
struct Field {
  int w = 0, h = 0;
  float ox = 0, oy = 0;  // canvas position of the field's top-left corner
  float step = 1;        // canvas pixels per field cell
  std::vector<float> d;
  float At(float x, float y) const;  // bilinear, canvas coordinates
  Box Bounds() const { return {ox, oy, ox + w * step, oy + h * step}; }
};

// Exact Euclidean distance field of a binary mask (1 inside), in cells, signed.
std::vector<float> SignedDistance(const std::vector<uint8_t>& inside, int w, int h);

// ---- text --------------------------------------------------------------------------------

class Font {
 public:
  bool Load(const std::string& path);
  // Field of one line of text, its pen starting at (x, baseline) on the canvas. emPx is
  // the font size in canvas pixels, sx a horizontal stretch, tracking extra pixels between
  // glyphs, embolden pixels added to every stroke, margin room kept around the ink.
  Field Text(const std::string& text, float x, float baseline, float emPx, float sx = 1,
             float tracking = 0, float embolden = 0, float margin = 16) const;
  // Same, centred on (cx, cy) both ways by the ink's bounds.
  Field TextCentred(const std::string& text, float cx, float cy, float emPx, float sx = 1,
                    float tracking = 0, float embolden = 0, float margin = 16) const;
  float Advance(int codepoint, float emPx) const;
  bool HasGlyph(int codepoint) const;

 private:
  std::vector<uint8_t> data_;
  std::vector<uint8_t> info_;  // stbtt_fontinfo, kept opaque here
};

// ---- deterministic noise ------------------------------------------------------------------

struct Rng {
  uint32_t s;
  explicit Rng(uint32_t seed) : s(seed * 2654435761u + 12345u) {}
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  float U() { return (Next() >> 8) * (1.f / 16777216.f); }  // [0, 1)
  float Range(float a, float b) { return a + (b - a) * U(); }
};

// Smooth value noise in [0, 1] with integer lattice `seed`.
float ValueNoise(float x, float y, uint32_t seed);

}  // namespace datagen
