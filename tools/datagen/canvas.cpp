// Canvas, distance fields, text and PNG output of the data tool.
#include "tools/datagen/canvas.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "stb_image_write.h"
#include "stb_truetype.h"

namespace datagen {

// ---- canvas ------------------------------------------------------------------------------

void Canvas::Fill(Rgba c) {
  // Colours are stored premultiplied: r = 1 with a = 0.5 is stored as 0.5, 0.5.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float* p = At(x, y);
      p[0] = c.r * c.a;
      p[1] = c.g * c.a;
      p[2] = c.b * c.a;
      p[3] = c.a;
    }
}

// Source-over blending on premultiplied pixels; `alpha` scales the whole source, and source pixels
// that land outside this canvas are skipped.
void Canvas::Blit(const Canvas& src, int x, int y, float alpha) {
  for (int sy = 0; sy < src.h; ++sy) {
    int ty = y + sy;
    if (ty < 0 || ty >= h) continue;
    for (int sx = 0; sx < src.w; ++sx) {
      int tx = x + sx;
      if (tx < 0 || tx >= w) continue;
      const float* s = src.At(sx, sy);
      float* d = At(tx, ty);
      float a = s[3] * alpha;
      for (int i = 0; i < 3; ++i) d[i] = s[i] * alpha + d[i] * (1 - a);
      d[3] = a + d[3] * (1 - a);
    }
  }
}

// Box filter over f x f blocks; leftover rows and columns are dropped, e.g. a 10x10 canvas with f
// = 3 gives 3x3 from the first 9x9 pixels.
Canvas Canvas::Downscale(int f) const {
  Canvas out(w / f, h / f);
  float k = 1.f / float(f * f);
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (int j = 0; j < f; ++j)
        for (int i = 0; i < f; ++i) {
          const float* p = At(x * f + i, y * f + j);
          for (int c = 0; c < 4; ++c) acc[c] += p[c];
        }
      float* o = out.At(x, y);
      for (int c = 0; c < 4; ++c) o[c] = acc[c] * k;
    }
  return out;
}

void Canvas::Sample(float x, float y, float out[4]) const {
  // Pixel i has its centre at i + 0.5, so after the shift x = 1.5 gives x0 = 1 and fx = 0, which
  // is pixel 1 exactly.
  x -= 0.5f;
  y -= 0.5f;
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  float fx = x - x0, fy = y - y0;
  auto px_at = [&](int xx, int yy) {
    // Neighbours past the edge repeat the edge pixel.
    xx = std::clamp(xx, 0, w - 1);
    yy = std::clamp(yy, 0, h - 1);
    return At(xx, yy);
  };
  const float* a = px_at(x0, y0);
  const float* b = px_at(x0 + 1, y0);
  const float* c = px_at(x0, y0 + 1);
  const float* d = px_at(x0 + 1, y0 + 1);
  for (int i = 0; i < 4; ++i)
    out[i] = (a[i] * (1 - fx) + b[i] * fx) * (1 - fy) + (c[i] * (1 - fx) + d[i] * fx) * fy;
}

// Colours are divided back by alpha: a stored 0.25 with alpha 0.5 becomes 0.5, i.e. 128.
std::vector<uint8_t> Canvas::ToRgba8() const {
  std::vector<uint8_t> out(size_t(w) * h * 4);
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    const float* p = &px[i * 4];
    float a = Clamp01(p[3]);
    auto q = [](float v) { return uint8_t(std::lround(Clamp01(v) * 255.f)); };
    uint8_t a8 = q(a);
    if (a8 == 0) {
      // Fully transparent texels carry black: nearest sampling never shows them, and
      // constant runs compress well.
      out[i * 4 + 0] = out[i * 4 + 1] = out[i * 4 + 2] = out[i * 4 + 3] = 0;
      continue;
    }
    for (int c = 0; c < 3; ++c) out[i * 4 + c] = q(p[c] / a);
    out[i * 4 + 3] = a8;
  }
  return out;
}

bool Canvas::WritePng(const std::string& path) const {
  std::vector<uint8_t> rgba = ToRgba8();
  // This is a global stb setting and stays in force for every later PNG write.
  stbi_write_png_compression_level = 9;
  return stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4) != 0;
}

// ---- shapes ------------------------------------------------------------------------------

float UdArc(float x, float y, float cx, float cy, float r, float a0, float a1) {
  float a = std::atan2(y - cy, x - cx);
  // Bring a into [a0, a0 + 2pi).
  while (a < a0) a += 2 * kPi;
  while (a >= a0 + 2 * kPi) a -= 2 * kPi;
  // Inside the arc's angular span the nearest point lies on the circle; outside it one of the two
  // end points is nearest.
  if (a <= a1) return std::fabs(Len(x - cx, y - cy) - r);
  float e0x = cx + r * std::cos(a0), e0y = cy + r * std::sin(a0);
  float e1x = cx + r * std::cos(a1), e1y = cy + r * std::sin(a1);
  return std::min(Len(x - e0x, y - e0y), Len(x - e1x, y - e1y));
}

// Unsigned distance to the segments; with fewer than two points the result stays at the float
// maximum.
float UdPolyline(float x, float y, const std::vector<Pt>& p, bool closed) {
  float best = std::numeric_limits<float>::max();
  size_t n = p.size();
  for (size_t i = 0; i + 1 < n; ++i)
    best = std::min(best, UdSegment(x, y, p[i].x, p[i].y, p[i + 1].x, p[i + 1].y));
  // The closing edge is added only for three points or more, since with two it would repeat the
  // one segment.
  if (closed && n > 2) best = std::min(best, UdSegment(x, y, p[n - 1].x, p[n - 1].y, p[0].x, p[0].y));
  return best;
}

float SdPolygon(float x, float y, const std::vector<Pt>& p) {
  float d = UdPolyline(x, y, p, true);
  bool in = false;
  // Even-odd test with a ray to the right: each edge straddling y whose crossing lies right of x
  // toggles `in`; the straddle check keeps the division's denominator nonzero.
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    if (((p[i].y > y) != (p[j].y > y)) &&
        (x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x))
      in = !in;
  }
  return in ? -d : d;
}

Box BoundsOf(const std::vector<Pt>& p) {
  // The box starts inverted so the first point sets all four sides; an empty list returns it still
  // inverted.
  Box b{1e9f, 1e9f, -1e9f, -1e9f};
  for (const Pt& q : p) {
    b.x0 = std::min(b.x0, q.x);
    b.y0 = std::min(b.y0, q.y);
    b.x1 = std::max(b.x1, q.x);
    b.y1 = std::max(b.y1, q.y);
  }
  return b;
}

std::vector<Pt> RegularPoly(float cx, float cy, float r, int n, float rot) {
  std::vector<Pt> p;
  for (int i = 0; i < n; ++i) {
    // Angles run clockwise from straight up in y-down space: i = 0 with rot = 0 gives (cx, cy -
    // r).
    float a = rot + 2 * kPi * i / n;
    p.push_back({cx + r * std::sin(a), cy - r * std::cos(a)});
  }
  return p;
}

std::vector<Pt> StarPoly(float cx, float cy, float r0, float r1, int n, float rot) {
  std::vector<Pt> p;
  for (int i = 0; i < 2 * n; ++i) {
    // 2n vertices a half step apart, even ones at r0 and odd ones at r1.
    float a = rot + kPi * i / n;
    float r = (i % 2) ? r1 : r0;
    p.push_back({cx + r * std::sin(a), cy - r * std::cos(a)});
  }
  return p;
}

// ---- distance fields ----------------------------------------------------------------------

float Field::At(float x, float y) const {
  // Field cell centres sit at ox + (i + 0.5) * step.
  float fx = (x - ox) / step - 0.5f, fy = (y - oy) / step - 0.5f;
  // For a point off the grid the clamped distance, in world units, is added, so the field keeps
  // growing outside its box.
  float outside = 0;
  float cx = std::clamp(fx, 0.f, float(w - 1)), cy = std::clamp(fy, 0.f, float(h - 1));
  if (cx != fx || cy != fy) outside = Len(fx - cx, fy - cy) * step;
  // Capping at w - 2 keeps x0 + 1 inside; at cx = w - 1 this gives x0 = w - 2 and tx = 1. The
  // field needs at least 2x2 cells.
  int x0 = std::min(int(cx), w - 2), y0 = std::min(int(cy), h - 2);
  float tx = cx - x0, ty = cy - y0;
  auto v = [&](int i, int j) { return d[size_t(j) * w + i]; };
  float a = v(x0, y0) * (1 - tx) + v(x0 + 1, y0) * tx;
  float b = v(x0, y0 + 1) * (1 - tx) + v(x0 + 1, y0 + 1) * tx;
  return a * (1 - ty) + b * ty + outside;
}

// One-dimensional squared distance transform (lower envelope of parabolas).
static void Edt1d(const float* f, float* out, int n, std::vector<int>& v, std::vector<double>& z) {
  const double inf = 1e30;
  auto inter = [&](int q, int p) {
    // The position where the parabolas rooted at q and p, of heights f[q] and f[p], cross.
    return ((double(f[q]) + double(q) * q) - (double(f[p]) + double(p) * p)) / (2.0 * (q - p));
  };
  int k = 0;
  v[0] = 0;
  z[0] = -inf;
  z[1] = inf;
  for (int q = 1; q < n; ++q) {
    double s = inter(q, v[k]);
    // Parabolas whose interval starts at or beyond the crossing are hidden by the new one and
    // dropped.
    while (k > 0 && s <= z[k]) {
      --k;
      s = inter(q, v[k]);
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = inf;
  }
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (z[k + 1] < q) ++k;
    float dq = float(q - v[k]);
    out[q] = dq * dq + f[v[k]];
  }
}

// Squared distance from every cell to the nearest cell where `seed` is set.
static std::vector<float> Edt2d(const std::vector<uint8_t>& seed, int w, int h) {
  const float inf = 1e20f;
  std::vector<float> g(size_t(w) * h);
  // 1e20 stands for no seed found; seed cells start at zero.
  for (size_t i = 0; i < g.size(); ++i) g[i] = seed[i] ? 0.f : inf;
  // Scratch buffers are sized for the longer side and shared by both passes; z needs one extra
  // slot for the end marker.
  int n = std::max(w, h);
  std::vector<float> f(n), o(n);
  std::vector<int> v(n);
  std::vector<double> z(n + 1);
  // Columns first, then rows over the column results: squared distances add per axis, giving the
  // 2D squared Euclidean distance.
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) f[y] = g[size_t(y) * w + x];
    Edt1d(f.data(), o.data(), h, v, z);
    for (int y = 0; y < h; ++y) g[size_t(y) * w + x] = o[y];
  }
  for (int y = 0; y < h; ++y) {
    Edt1d(&g[size_t(y) * w], o.data(), w, v, z);
    std::copy(o.begin(), o.begin() + w, &g[size_t(y) * w]);
  }
  return g;
}

std::vector<float> SignedDistance(const std::vector<uint8_t>& inside, int w, int h) {
  std::vector<uint8_t> outside(inside.size());
  for (size_t i = 0; i < inside.size(); ++i) outside[i] = !inside[i];
  std::vector<float> toIn = Edt2d(inside, w, h), toOut = Edt2d(outside, w, h);
  std::vector<float> d(inside.size());
  // Half a cell moves the zero level from cell centres onto the boundary between cells.
  for (size_t i = 0; i < d.size(); ++i)
    d[i] = inside[i] ? -(std::sqrt(toOut[i]) - 0.5f) : (std::sqrt(toIn[i]) - 0.5f);
  return d;
}

// ---- text --------------------------------------------------------------------------------

static const stbtt_fontinfo* Info(const std::vector<uint8_t>& v) {
  return reinterpret_cast<const stbtt_fontinfo*>(v.data());
}

bool Font::Load(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fseek(f, 0, SEEK_END);
  long n = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  // The whole file is kept in data_; stb_truetype's font info points into that buffer, so data_
  // must not be resized after InitFont.
  data_.resize(size_t(n));
  bool ok = std::fread(data_.data(), 1, data_.size(), f) == data_.size();
  std::fclose(f);
  if (!ok) return false;
  info_.resize(sizeof(stbtt_fontinfo));
  auto* info = reinterpret_cast<stbtt_fontinfo*>(info_.data());
  // Index 0: the first font when the file is a collection.
  return stbtt_InitFont(info, data_.data(), stbtt_GetFontOffsetForIndex(data_.data(), 0)) != 0;
}

bool Font::HasGlyph(int cp) const { return stbtt_FindGlyphIndex(Info(info_), cp) != 0; }

float Font::Advance(int cp, float emPx) const {
  int adv = 0, lsb = 0;
  stbtt_GetCodepointHMetrics(Info(info_), cp, &adv, &lsb);
  // Font units become pixels for an em of emPx.
  return adv * stbtt_ScaleForMappingEmToPixels(Info(info_), emPx);
}

Field Font::Text(const std::string& text, float x, float baseline, float emPx, float sx,
                 float tracking, float embolden, float margin) const {
  // Glyphs are rasterised at four times the size and the distances divided by four afterwards.
  const int ss = 4;  // supersampling of the coverage mask
  const stbtt_fontinfo* info = Info(info_);
  float scale = stbtt_ScaleForMappingEmToPixels(info, emPx * ss);
  float scaleX = scale * sx;
  // Pen positions in supersampled pixels, relative to (x, baseline).
  struct G {
    int cp;
    float pen;
    int x0, y0, x1, y1;
  };
  std::vector<G> glyphs;
  float pen = 0;
  // The ink box of all glyphs in supersampled pixels, relative to the pen origin; y grows downward
  // from the baseline.
  int bx0 = 1 << 30, by0 = 1 << 30, bx1 = -(1 << 30), by1 = -(1 << 30);
  for (size_t i = 0; i < text.size(); ++i) {
    // Each byte is one code point, so a multi-byte UTF-8 character becomes several separate code
    // points.
    int cp = (unsigned char)text[i];
    G g{cp, pen, 0, 0, 0, 0};
    // The pen's fraction goes to stb as a subpixel shift and its integer part is added to the box
    // below.
    float shift = pen - std::floor(pen);
    stbtt_GetCodepointBitmapBoxSubpixel(info, cp, scaleX, scale, shift, 0, &g.x0, &g.y0, &g.x1,
                                        &g.y1);
    if (g.x1 > g.x0 && g.y1 > g.y0) {
      int px = int(std::floor(pen));
      bx0 = std::min(bx0, px + g.x0);
      by0 = std::min(by0, g.y0);
      bx1 = std::max(bx1, px + g.x1);
      by1 = std::max(by1, g.y1);
    }
    glyphs.push_back(g);
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(info, cp, &adv, &lsb);
    // Tracking is given in output pixels, hence times ss.
    pen += adv * scaleX + tracking * ss;
    if (i + 1 < text.size())
      pen += stbtt_GetCodepointKernAdvance(info, cp, (unsigned char)text[i + 1]) * scaleX;
  }
  Field fld;
  // Nothing inked, e.g. empty text or only spaces.
  if (bx1 <= bx0) {  // nothing to draw: a field that is outside everywhere
    fld.w = fld.h = 2;
    // 2x2 is the smallest size Field::At can interpolate over.
    fld.d.assign(4, 1e6f);
    fld.ox = x;
    fld.oy = baseline;
    return fld;
  }
  // Room for the margin and the emboldening in supersampled pixels: margin 2 with embolden 0.5
  // gives m = 10.
  int m = int(std::ceil((margin + embolden) * ss));
  int W = bx1 - bx0 + 2 * m, H = by1 - by0 + 2 * m;
  std::vector<uint8_t> cov(size_t(W) * H, 0), tmp;
  for (const G& g : glyphs) {
    int gw = g.x1 - g.x0, gh = g.y1 - g.y0;
    if (gw <= 0 || gh <= 0) continue;
    tmp.assign(size_t(gw) * gh, 0);
    float shift = g.pen - std::floor(g.pen);
    stbtt_MakeCodepointBitmapSubpixel(info, tmp.data(), gw, gh, gw, scaleX, scale, shift, 0,
                                      g.cp);
    int ox = int(std::floor(g.pen)) + g.x0 - bx0 + m, oy = g.y0 - by0 + m;
    for (int j = 0; j < gh; ++j)
      for (int i = 0; i < gw; ++i) {
        uint8_t& c = cov[size_t(oy + j) * W + ox + i];
        // Where glyphs overlap, the higher coverage wins.
        c = std::max(c, tmp[size_t(j) * gw + i]);
      }
  }
  std::vector<uint8_t> inside(cov.size());
  // Half coverage or more counts as inside.
  for (size_t i = 0; i < cov.size(); ++i) inside[i] = cov[i] >= 128;
  fld.d = SignedDistance(inside, W, H);
  // Back to output pixels; subtracting embolden moves the zero level out by that many pixels,
  // thickening the strokes.
  for (float& v : fld.d) v = v / ss - embolden;
  fld.w = W;
  fld.h = H;
  fld.step = 1.f / ss;
  // The origin is the outer corner of cell (0, 0), shifted back by the margin in output units.
  fld.ox = x + float(bx0 - m) / ss;
  fld.oy = baseline + float(by0 - m) / ss;
  return fld;
}

Field Font::TextCentred(const std::string& text, float cx, float cy, float emPx, float sx,
                        float tracking, float embolden, float margin) const {
  // Laid out at the origin first, then moved as a whole.
  Field f = Text(text, 0, 0, emPx, sx, tracking, embolden, margin);
  // The ink box is the field box less the margin.
  float mm = margin + embolden;
  float inkX0 = f.ox + mm, inkY0 = f.oy + mm;
  float inkW = f.w * f.step - 2 * mm, inkH = f.h * f.step - 2 * mm;
  // The shift puts the centre of the ink box on (cx, cy).
  f.ox += cx - (inkX0 + inkW * 0.5f);
  f.oy += cy - (inkY0 + inkH * 0.5f);
  return f;
}

// ---- noise -------------------------------------------------------------------------------

static float Hash(int x, int y, uint32_t seed) {
  // Unsigned multiplies wrap modulo 2^32, which mixes the lattice coordinates and the seed.
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // The low 24 bits map to [0, 1]; dividing by 2^24 - 1 makes all ones give exactly 1.
  return (h & 0xffffff) * (1.f / 16777215.f);
}

float ValueNoise(float x, float y, uint32_t seed) {
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  float fx = x - x0, fy = y - y0;
  // A smoothstep fade, so the slope is zero at lattice points and the noise has no creases there.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  float a = Hash(x0, y0, seed), b = Hash(x0 + 1, y0, seed);
  float c = Hash(x0, y0 + 1, seed), d = Hash(x0 + 1, y0 + 1, seed);
  // Bilinear blend of the four corner values with the faded weights.
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

}  // namespace datagen
