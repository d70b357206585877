// Where a frame's fragments go: the screen area each sprite record of the handed-over list
// (KELO_Buffer) covers, clipped to the window, summed by record kind and image slot. The
// shapes are those the render pass gives the device: the background rectangle, each image
// frame's quad (and, beside it, the outline the device draws in its place), rectangles,
// ovals, triangles and one-pixel-wide lines, through the base matrix, the skew records and
// each image's rotation, size and handle. Records and frames that reach no pixel count as
// nothing. (Fragment counts run higher than these areas where many shapes are thin: the
// rasteriser shades whole blocks of pixels along a line.)
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "devices/gxtk_graphics.h"
#include "framework/app.h"
#include "framework/graphics.h"
#include "kelo/draw.h"
#include "kelo/profile.h"

namespace coverage {

struct P {
  double x, y;
};

// The polygon's part inside [0, w] x [0, h] (Sutherland-Hodgman, one side at a time).
inline std::vector<P> ClipToWindow(std::vector<P> poly, double w, double h) {
  auto side = [&](auto inside, auto cross) {
    std::vector<P> out;
    for (size_t i = 0; i < poly.size(); ++i) {
      const P& a = poly[i];
      const P& b = poly[(i + 1) % poly.size()];
      const bool ia = inside(a), ib = inside(b);
      if (ia) out.push_back(a);
      if (ia != ib) out.push_back(cross(a, b));
    }
    poly.swap(out);
  };
  auto atX = [](const P& a, const P& b, double x) {
    return P{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)};
  };
  auto atY = [](const P& a, const P& b, double y) {
    return P{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y};
  };
  side([](const P& p) { return p.x >= 0; }, [&](const P& a, const P& b) { return atX(a, b, 0); });
  side([&](const P& p) { return p.x <= w; }, [&](const P& a, const P& b) { return atX(a, b, w); });
  side([](const P& p) { return p.y >= 0; }, [&](const P& a, const P& b) { return atY(a, b, 0); });
  side([&](const P& p) { return p.y <= h; }, [&](const P& a, const P& b) { return atY(a, b, h); });
  return poly;
}

inline double Area(const std::vector<P>& poly) {
  double a = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const P& p = poly[i];
    const P& q = poly[(i + 1) % poly.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return std::fabs(a) * 0.5;
}

// A 2-D matrix (ix, iy, jx, jy, tx, ty) as the graphics module keeps it.
struct M {
  double ix = 1, iy = 0, jx = 0, jy = 1, tx = 0, ty = 0;
  P operator()(double x, double y) const { return {x * ix + y * jx + tx, x * iy + y * jy + ty}; }
  // This matrix after `m` acts first, as Transform composes.
  M Then(const M& m) const {
    return {m.ix * ix + m.iy * jx, m.ix * iy + m.iy * jy, m.jx * ix + m.jy * jx,
            m.jx * iy + m.jy * jy, m.tx * ix + m.ty * jx + tx, m.tx * iy + m.ty * jy + ty};
  }
};

struct Row {
  int records = 0;
  double quad = 0;     // window pixels covered by what the records describe
  double outline = 0;  // the same with each image frame as the device's outline
};

// Covered area of the current KELO_Buffer in a w x h window, by row name.
inline std::map<std::string, Row> Measure(int w, int h, const char* const* slotNames) {
  std::map<std::string, Row> rows;
  const double W = w, H = h;
  auto add = [&](const std::string& name, const std::vector<P>& quad, const std::vector<P>& out) {
    Row& r = rows[name];
    r.records += 1;
    r.quad += Area(ClipToWindow(quad, W, H));
    r.outline += Area(ClipToWindow(out, W, H));
  };
  std::vector<P> bg = {{-128, -128}, {W + 128, -128}, {W + 128, H + 128}, {-128, H + 128}};
  add("background", bg, bg);

  const float o = float(KELO_Set[kSetOverscan]);
  const double f = (1 - 2 * o / 101) * KELO_Scale;
  M base{f, 0, 0, f, 0, 0};
  base = base.Then(M{1, 0, 0, 1, 10 * o, w > 0 ? 10 * o * double(h) / w : 0});
  const int n = std::min(Bufferup, kSprMaxDrawn);
  for (int k = 0; k < n; ++k) {
    const float* rec = KELO_Buffer + k * kSprFloats;
    const int kind = KeloTrunc(rec[kSprKind]);
    if (kind == kSprSkew) {
      base = M{KELO_Scale, rec[kSprSkewY], rec[kSprSkewX], KELO_Scale, 0, 0};
      continue;
    }
    if (!(rec[kSprAlpha] > 0)) continue;
    const float x = rec[kSprX], y = rec[kSprY], a = rec[kSprW], b = rec[kSprH];
    switch (kind) {
      case kSprImage: {
        const int slot = KeloTrunc(rec[kSprSlot]), frame = KeloTrunc(rec[kSprFrame]);
        if (slot < 0 || slot >= kImgSlots || !KELO_Img[slot]) break;
        const Image& img = *KELO_Img[slot];
        if (frame < 0 || frame >= img.Frames()) break;
        const double rad = double(rec[kSprRot] * 0.017453292f);  // as the graphics module turns
        const double c = std::cos(rad), s = std::sin(rad);
        const M m = base.Then(M{1, 0, 0, 1, x, y})
                        .Then(M{c, -s, s, c, 0, 0})
                        .Then(M{rec[kSprSizeX], 0, 0, rec[kSprSizeY], 0, 0})
                        .Then(M{1, 0, 0, 1, -img.handleX, -img.handleY});
        const double fw = img.width, fh = img.height;
        std::vector<P> quad = {m(0, 0), m(fw, 0), m(fw, fh), m(0, fh)};
        std::vector<P> out = quad;
        const gxtkOutline& ol = img.surface->OutlineOf(img.frames[frame]->x,
                                                       img.frames[frame]->y, img.width,
                                                       img.height);
        if (ol.count == 0) out.clear();
        if (ol.count > 0 && m.iy == 0 && m.jx == 0) {  // the device outlines upright frames
          out.clear();
          for (int i = 0; i < ol.count; ++i) out.push_back(m(ol.x[i], ol.y[i]));
        }
        char name[64];
        std::snprintf(name, sizeof name, "image %d %s", slot,
                      slotNames && slotNames[slot] ? slotNames[slot] : "");
        add(name, quad, out);
        break;
      }
      case kSprRect:
      case kSprTri: {
        std::vector<P> poly;
        if (kind == kSprRect) {
          poly = {base(x, y), base(x + a, y), base(x + a, y + b), base(x, y + b)};
        } else {
          poly = {base(x, y), base(rec[kSprX2], rec[kSprY2]), base(rec[kSprX3], rec[kSprY3])};
        }
        add(kind == kSprRect ? "rectangle" : "triangle", poly, poly);
        break;
      }
      case kSprOval: {
        std::vector<P> poly;
        for (int i = 0; i < 64; ++i) {
          const double t = i * 2 * M_PI / 64;
          poly.push_back(base(x + a / 2 + a / 2 * std::cos(t), y + b / 2 - b / 2 * std::sin(t)));
        }
        add("oval", poly, poly);
        break;
      }
      case kSprLine: {
        const P p = base(x, y), q = base(a, b);
        const double len = std::hypot(q.x - p.x, q.y - p.y);
        if (len == 0) break;
        const double nx = -(q.y - p.y) / len * 0.5, ny = (q.x - p.x) / len * 0.5;
        std::vector<P> poly = {{p.x + nx, p.y + ny}, {q.x + nx, q.y + ny},
                               {q.x - nx, q.y - ny}, {p.x - nx, p.y - ny}};
        add("line", poly, poly);
        break;
      }
      default:
        break;
    }
  }
  return rows;
}

// The table of one scene: screens covered (window areas) per row, whole quads and outlines.
inline void Print(const char* scene, int w, int h, const char* const* slotNames) {
  const auto rows = Measure(w, h, slotNames);
  const double screen = double(w) * h;
  double q = 0, o = 0;
  for (const auto& [name, r] : rows) q += r.quad, o += r.outline;
  std::printf("coverage of %s at %d x %d: %.2f screens as quads, %.2f as outlines\n", scene, w,
              h, q / screen, o / screen);
  std::printf("  %-26s %8s %10s %10s\n", "kind and slot", "records", "quads", "outlines");
  std::vector<std::pair<std::string, Row>> sorted(rows.begin(), rows.end());
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return a.second.quad > b.second.quad; });
  for (const auto& [name, r] : sorted)
    std::printf("  %-26s %8d %10.3f %10.3f\n", name.c_str(), r.records, r.quad / screen,
                r.outline / screen);
}

}  // namespace coverage
