// Every picture of the data folder, drawn in code: neon lines and rings on dark, white
// where the game tints an image with its own colours.
#include <cstdio>
#include <functional>

#include "tools/datagen/datagen.h"

namespace datagen {

// Lists each picture with the frame size its loader cuts it into and the frame count. Every maker
// below draws a sheet whose grid gives exactly that count: for example 128 frames of 64 × 64 come
// from a 16 × 8 sheet of 1024 × 512, and 49 frames of 68 × 68 from a 7 × 7 sheet of 476 × 476.
const std::vector<ImageFile>& ImageList() {
  // A function-local static, so the table is built on the first call and the same vector is
  // returned by reference after that.
  static const std::vector<ImageFile> list = {
      {"common/bandwidth.png", 64, 64, 128},   {"common/KELOLogo.png", 1024, 1024, 1},
      {"common/part-shapefull.png", 32, 32, 16}, {"common/parts_shape.png", 32, 32, 16},
      {"common/parts_smoke.png", 32, 32, 16},  {"common/parts_cluster.png", 32, 32, 16},
      {"common/parts_stars.png", 32, 32, 16},  {"common/Buttons.png", 64, 64, 16},
      {"common/icons.png", 128, 128, 16},      {"common/circle.png", 256, 256, 4},
      {"common/options.png", 68, 68, 49},      {"common/scoreboard.png", 256, 256, 1},
      {"617/logo.png", 1024, 512, 1},          {"617/menu.png", 1024, 1024, 4},
      {"617/gfx.png", 36, 36, 49},             {"617/wave.png", 256, 256, 1},
      {"tovo_font.png", 12, 18, 96},
  };
  return list;
}

// The DejaVu faces (Debian's fonts-dejavu-core) derive from Bitstream Vera, whose licence
// lets us render and ship their glyphs as pictures.
bool Fonts::Load(const std::string& dir) {
  // The && chain stops at the first face that fails to load and leaves the later faces unloaded;
  // the result is true only when all three loaded.
  return bold.Load(dir + "/DejaVuSans-Bold.ttf") &&
         condensed.Load(dir + "/DejaVuSansCondensed-Bold.ttf") &&
         mono.Load(dir + "/DejaVuSansMono-Bold.ttf");
}

namespace {


// ---- painting helpers ---------------------------------------------------------------------

void NeonLine(Canvas& c, float ax, float ay, float bx, float by, float w, Rgba col,
              float glow = -1) {
  // The segment's own bounding box. Neon grows it again by the glow reach and by the stroke width,
  // so only the stroke width is added here.
  Box b{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
  // With the default glow of -1, Neon uses 1.6 times the width as the halo radius.
  Neon(c, Grow(b, w), [=](float x, float y) { return UdSegment(x, y, ax, ay, bx, by); }, col,
       w, glow);
}

// The box spans the whole circle plus the stroke width. The halo beyond it is covered by Neon's
// own growth of the box.
void NeonRing(Canvas& c, float cx, float cy, float r, float w, Rgba col, float glow = -1) {
  Neon(c, Around(cx, cy, r + w), [=](float x, float y) { return UdRing(x, y, cx, cy, r); },
       col, w, glow);
}

// Angles are in radians as UdArc takes them. The paint box covers the whole circle, not just the
// arc, so a short arc still visits every pixel around the full ring.
void NeonArc(Canvas& c, float cx, float cy, float r, float a0, float a1, float w, Rgba col,
             float glow = -1) {
  Neon(c, Around(cx, cy, r + w),
       [=](float x, float y) { return UdArc(x, y, cx, cy, r, a0, a1); }, col, w, glow);
}

// p is captured by reference. A braced list passed in lives until the end of the full call, so it
// outlasts the synchronous painting.
void NeonPath(Canvas& c, const std::vector<Pt>& p, bool closed, float w, Rgba col,
              float glow = -1) {
  Neon(c, Grow(BoundsOf(p), w), [&](float x, float y) { return UdPolyline(x, y, p, closed); },
       col, w, glow);
}

// A plain anti-aliased disc. FillShape grows the box by one pixel so the soft edge is not clipped.
void Disc(Canvas& c, float cx, float cy, float r, Rgba col) {
  FillShape(c, Around(cx, cy, r), [=](float x, float y) { return SdCircle(x, y, cx, cy, r); },
            col);
}

// Subtracting half of w from the unsigned ring distance turns the zero circle into a solid band w
// pixels wide, centred on radius r.
void Ring(Canvas& c, float cx, float cy, float r, float w, Rgba col) {
  FillShape(c, Around(cx, cy, r + w),
            [=](float x, float y) { return UdRing(x, y, cx, cy, r) - w * 0.5f; }, col);
}

// A flat capsule stroke of width w with round ends. It has no glow, unlike NeonLine.
void Line(Canvas& c, float ax, float ay, float bx, float by, float w, Rgba col) {
  Box b{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
  FillShape(c, Grow(b, w),
            [=](float x, float y) { return UdSegment(x, y, ax, ay, bx, by) - w * 0.5f; }, col);
}

// Fills the polygon with even-odd inside rules as SdPolygon defines them. The box is the point
// list's bounds.
void Poly(Canvas& c, const std::vector<Pt>& p, Rgba col) {
  FillShape(c, BoundsOf(p), [&](float x, float y) { return SdPolygon(x, y, p); }, col);
}

// A shape filled with `fill` inside a dark outline `line` pixels wide.
template <class D>
void Outlined(Canvas& c, Box b, D&& d, Rgba fill, float line, Rgba lineCol = kInk) {
  // The outline is the shape grown by `line` pixels, and it is painted first. The fill drawn next
  // covers all of it except that outer band; in the other order the ink would bury the fill.
  FillShape(c, Grow(b, line), [&](float x, float y) { return d(x, y) - line; }, lineCol);
  FillShape(c, b, d, fill);
}

// Text field painted as the game's letters: soft shadow, dark outline, pale fill.
void PaintLetters(Canvas& c, const Field& f, Rgba top, Rgba bottom, float outline,
                  float shadow) {
  // The gradient runs over the field's full box, margin included, so its ends lie a little beyond
  // the ink's top and bottom.
  Box b = f.Bounds();
  float y0 = b.y0, y1 = b.y1;
  // The shadow halo grows from the outlined shape, not the bare letters, so it starts where the
  // dark outline ends.
  if (shadow > 0)
    GlowShape(c, b, [&](float x, float y) { return f.At(x, y) - outline; },
              WithAlpha(kInk, 0.55f), shadow);
  // Ink grown by `outline` pixels sits under the fill; with outline 0 the letters get no dark
  // edge.
  if (outline > 0)
    FillShape(c, b, [&](float x, float y) { return f.At(x, y) - outline; }, kInk);
  // Colour is chosen by height alone: `top` at the field's top edge, easing smoothly to `bottom`
  // at its lower edge.
  FillShapeWith(c, b, [&](float x, float y) { return f.At(x, y); },
                [&](float, float y) { return Mix(top, bottom, Smooth(y0, y1, y)); });
}

// Neon-lit text: coloured halo, coloured body, pale core.
void PaintNeonText(Canvas& c, const Field& f, Rgba col, float glow) {
  // Three passes over the same field: halo, body, and a core shrunk by 1.2 pixels.
  Box b = f.Bounds();
  GlowShape(c, b, [&](float x, float y) { return f.At(x, y); }, WithAlpha(col, 0.6f), glow);
  FillShape(c, b, [&](float x, float y) { return f.At(x, y); }, col);
  // Adding 1.2 to the distance moves the zero set 1.2 pixels inward, so the pale core keeps a
  // coloured border of that width.
  FillShape(c, b, [&](float x, float y) { return f.At(x, y) + 1.2f; },
            Mix(col, kWhite, 0.6f));
}

// A sheet of frames, each drawn on its own canvas so nothing bleeds into a neighbour.
class Sheet {
 public:
  // The grid is cols × rows frames of fw × fh pixels, all on one canvas, starting transparent.
  Sheet(int fw, int fh, int cols, int rows) : fw(fw), fh(fh), cols(cols), all(fw * cols, fh * rows) {}
  // Frame i goes to column i % cols and row i / cols. For example, with 16 columns of 64, frame 97
  // lands at (64, 384).
  void Put(int i, const Canvas& f) { all.Blit(f, (i % cols) * fw, (i / cols) * fh); }
  // Runs `draw` at once on a fresh transparent canvas of one frame, so a lambda may capture loop
  // variables by reference.
  template <class F>
  void Draw(int i, F&& draw) {
    // Anything drawn past the frame's edge is clipped here instead of spilling into the
    // neighbouring frame on the sheet.
    Canvas f(fw, fh);
    draw(f);
    Put(i, f);
  }
  int fw, fh, cols;
  Canvas all;
};

// Joins the data folder and a relative name with a slash. On failure it reports the full path on
// standard error and returns false, so callers can keep going and combine results.
bool Write(const Canvas& c, const std::string& dir, const char* name) {
  std::string path = dir + "/" + name;
  if (!c.WritePng(path)) {
    std::fprintf(stderr, "datagen: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// ---- the game font ------------------------------------------------------------------------

// Keycap with a letter, as the keyboard's button glyph.
void Keycap(Canvas& c, const Fonts& F, const std::string& label, bool pressed) {
  // A pressed key lowers only the top face by 3 pixels. The sides stay put, so the key looks
  // pushed in.
  float dy = pressed ? 3 : 0;
  auto side = [&](float x, float y) { return SdRoundBox(x, y, 32, 35, 21, 20, 7); };
  auto top = [&](float x, float y) { return SdRoundBox(x, y, 32, 31 + dy, 19, 17, 6); };
  // Order matters: the side body grown by 2.5 pixels in ink forms the outline, then the grey side,
  // then the top face over both.
  FillShape(c, Box{8, 8, 56, 60}, [&](float x, float y) { return side(x, y) - 2.5f; }, kInk);
  FillShape(c, Box{10, 12, 54, 58}, side, Col(0.55f, 0.55f, 0.6f));
  // The top face fades from white at y = 14 to pale grey at y = 48.
  FillShapeWith(c, Box{12, 12, 52, 50}, top, [&](float, float y) {
    return Mix(kWhite, Col(0.82f, 0.82f, 0.86f), Smooth(14, 48, y));
  });
  if (!label.empty()) {
    // The letter is centred on the top face's centre, which also moves with dy. It is drawn 26
    // pixels high with 0.3 pixels of embolden and a 4 pixel margin.
    Field f = F.bold.TextCentred(label, 32, 31 + dy, 26, 1, 0, 0.3f, 4);
    FillShape(c, f.Bounds(), [&](float x, float y) { return f.At(x, y); }, kInk);
  }
}

// Game-pad face buttons as a diamond; `lit` is 0 bottom, 1 right, 2 left, 3 top, -1 none.
void FaceButtons(Canvas& c, int lit) {
  // Offsets from the frame centre in the order bottom, right, left, top. This is the meaning of
  // `lit`.
  const float off[4][2] = {{0, 14}, {14, 0}, {-14, 0}, {0, -14}};
  // One light for every button: the position alone says which one to press.
  const Rgba cols[4] = {kCyan, kCyan, kCyan, kCyan};
  // The unlit buttons come first and the lit one is skipped. It is drawn afterwards, larger, so
  // its outline covers any overlap.
  for (int i = 0; i < 4; ++i) {
    float x = 32 + off[i][0], y = 32 + off[i][1];
    if (i == lit) continue;
    Disc(c, x, y, 9.5f, kInk);
    Disc(c, x, y, 7.5f, Col(0.75f, 0.75f, 0.8f));
    Disc(c, x, y, 5, Col(0.3f, 0.3f, 0.36f));
  }
  // A lit value of -1 leaves all four buttons dark.
  if (lit >= 0) {
    float x = 32 + off[lit][0], y = 32 + off[lit][1];
    // The halo is placed first so the lit button's dark ring and face sit on top of it.
    GlowShape(c, Around(x, y, 10), [=](float px, float py) { return SdCircle(px, py, x, y, 9); },
              WithAlpha(cols[lit], 0.7f), 4);
    Disc(c, x, y, 11.5f, kInk);
    Disc(c, x, y, 9.5f, Mix(cols[lit], kWhite, 0.25f));
    // A small pale highlight offset up and to the left of the lit button's centre.
    Disc(c, x - 2.5f, y - 2.5f, 3.5f, Mix(cols[lit], kWhite, 0.8f));
  }
}

void Bumper(Canvas& c, const Fonts& F, const std::string& label, bool lit) {
  // An unlit bumper sits 4 pixels lower than a lit one, so lit bumpers read as raised.
  float dy = lit ? 0 : 4;
  auto d = [&](float x, float y) { return SdRoundBox(x, y, 32, 30 + dy, 22, 11, 9); };
  Box b{8, 16, 56, 46};
  // Only a lit bumper gets the orange halo. Its face is also tinted orange instead of grey.
  if (lit)
    GlowShape(c, b, d, WithAlpha(kOrange, 0.6f), 4);
  Outlined(c, b, d, lit ? Mix(kOrange, kWhite, 0.3f) : Col(0.45f, 0.45f, 0.5f), 2.5f);
  if (!label.empty()) {
    // The label follows the bumper's vertical shift.
    Field f = F.bold.TextCentred(label, 32, 30 + dy, 22, 1, 0, 0.3f, 4);
    FillShape(c, f.Bounds(), [&](float x, float y) { return f.At(x, y); }, kInk);
  }
}

// Small pill buttons of the pad's centre: 0 the menu (three lines), 1 the start (a triangle).
void Pill(Canvas& c, int kind) {
  // A fully rounded pill: the corner radius of 12 equals its half height.
  auto d = [&](float x, float y) { return SdRoundBox(x, y, 32, 32, 20, 12, 12); };
  Outlined(c, Box{10, 18, 54, 46}, d, Col(0.85f, 0.85f, 0.9f), 2.5f);
  // Kind 0 gives three bars at y = 26, 32 and 38. Any other kind gives the triangle.
  if (kind == 0) {
    for (int i = -1; i <= 1; ++i) Line(c, 24, 32 + 6.f * i, 40, 32 + 6.f * i, 3, kInk);
  } else {
    Poly(c, {{27, 24}, {27, 40}, {40, 32}}, kInk);
  }
}

// Analogue stick seen from above, pushed by (dx, dy) (0, 0 for centred).
void Stick(Canvas& c, float dx, float dy) {
  // The base is drawn first; the arrow and then the knob are painted over it.
  Disc(c, 32, 32, 25, kInk);
  Disc(c, 32, 32, 22.5f, Col(0.35f, 0.35f, 0.42f));
  Ring(c, 32, 32, 18, 2, Col(0.6f, 0.6f, 0.7f));
  // The knob moves 9 pixels per unit of push. A push of (0, -1) puts it at (32, 23).
  float kx = 32 + dx * 9, ky = 32 + dy * 9;
  // Only a pushed stick shows an arrow; the centred stick draws the knob alone.
  if (dx != 0 || dy != 0) {
    // Arrow beyond the knob in the push direction.
    float ax = 32 + dx * 23, ay = 32 + dy * 23, px = -dy, py = dx;
    GlowShape(c, Around(ax, ay, 8), [=](float x, float y) { return SdCircle(x, y, ax, ay, 5); },
              WithAlpha(kCyan, 0.5f), 3);
    // The tip lies 6 pixels further out and the base corners 3 back, 7 to each side. For a push of
    // (0, -1): tip (32, 3), base (39, 12) and (25, 12).
    Poly(c, {{ax + dx * 6, ay + dy * 6}, {ax - dx * 3 + px * 7, ay - dy * 3 + py * 7},
             {ax - dx * 3 - px * 7, ay - dy * 3 - py * 7}},
         Mix(kCyan, kWhite, 0.3f));
  }
  // The knob is drawn last so it covers the base and sits in front of any arrow glow.
  Disc(c, kx, ky, 13, kInk);
  Disc(c, kx, ky, 11, Col(0.9f, 0.9f, 0.95f));
  Ring(c, kx, ky, 6.5f, 2, Col(0.55f, 0.55f, 0.62f));
}

// How far the game's text walk advances after each character, in font units.
float TextAdvance(char c) {
  // Characters not listed advance 22, and that value is treated as the normal width when glyphs
  // are centred and widened below.
  switch (c) {
    case ' ': return 24;
    case '!': case '\'': case ',': case '.': case ':': case ';': case '`': case 'l': case '|':
      return 9;
    case 'i': return 11;
    case '(': case ')': case '[': case ']': return 15;
    case '"': return 17;
    case 'j': case '{': case '}': return 18;
    case '*': return 23;
    default: return 22;
  }
}

// A 16 × 8 sheet of 64 pixel frames. Frames 1..94 hold the printable characters after the space,
// 96..127 the pad and key glyphs, and frames 0 and 95 stay empty.
bool MakeGameFont(const std::string& dir, const Fonts& F) {
  Sheet s(64, 64, 16, 8);
  // The condensed face keeps wide letters from needing as much narrowing.
  const Font& font = F.condensed;
  float em = 33;
  // Cap height, to put every glyph on one baseline with capitals centred in the frame.
  Field h = font.Text("H", 0, 0, em, 1, 0, 0, 0);
  // The field of "H" is drawn with the pen at baseline 0 and no margin. Its top edge sits above
  // the baseline at a negative y, so negating oy gives the cap height.
  float capH = -h.oy;
  // Putting the baseline half a cap height below 32 centres capital letters vertically in the 64
  // pixel frame.
  float baseline = 32 + capH * 0.5f;
  // f runs from 1 to 94, giving characters 33 ('!') to 126 ('~').
  for (int f = 1; f < 95; ++f) {
    std::string ch(1, char(f + 32));
    float sx = 1;
    // Embolden 0.6 and margin 8. The ink width below is taken as the field's span less 8.6 on each
    // side.
    Field g = font.Text(ch, 0, baseline, em, sx, 0, 0.6f, 8);
    float inkW = g.w * g.step - 2 * 8.6f;
    const float maxW = 25;  // wide letters are narrowed so neighbours keep apart
    // Letters wider than 25 pixels are squeezed to 25. Ink 30 wide gets sx = 25 / 30 ≈ 0.83, and
    // the field is rebuilt at that stretch.
    if (inkW > maxW) {
      sx = maxW / inkW;
      // The field is rebuilt rather than scaled, so the outline and embolden keep their pixel
      // widths.
      g = font.Text(ch, 0, baseline, em, sx, 0, 0.6f, 8);
      inkW = g.w * g.step - 2 * 8.6f;
    }
    // Most characters advance 22: a narrow letter among them is widened a little so the
    // gaps look even.
    float adv = TextAdvance(ch[0]);
    // Only normal-advance glyphs with ink between 4 and 15 pixels are widened. The stretch is
    // capped at 1.3: ink 10 wide gets 1.3, not 1.5, and ink 12.5 wide gets 1.2.
    const float minW = 15;
    // Ink of 4 pixels or less is left alone, so very small marks are not stretched.
    if (adv == 22 && inkW < minW && inkW > 4) {
      sx = std::min(minW / inkW, 1.3f);
      g = font.Text(ch, 0, baseline, em, sx, 0, 0.6f, 8);
      inkW = g.w * g.step - 2 * 8.6f;
    }
    // The text walk puts a glyph at its pen and then advances by its own width: a glyph
    // with a short advance sits left of the frame's centre, so the gaps on both its sides
    // match between ordinary neighbours.
    float centre = 32 + (adv - 22) * 0.5f;
    // Moves the field so the ink's midpoint (ox + 8.6 + inkW / 2) lands on `centre`. For '.' with
    // advance 9, centre is 32 + (9 - 22) / 2 = 25.5.
    g.ox += centre - (g.ox + 8.6f + inkW * 0.5f);
    // g is captured by reference; Draw runs the lambda before the next loop pass replaces g.
    s.Draw(f, [&](Canvas& c) {
      // White at the top fading to a cool grey at the bottom, with a 3 pixel ink outline and a 2.5
      // pixel soft shadow.
      PaintLetters(c, g, kWhite, Col(0.8f, 0.82f, 0.88f), 3, 2.5f);
    });
  }
  // Game-pad glyphs 96..111 and keyboard glyphs 112..127 (the icon escape's table).
  s.Draw(96, [&](Canvas& c) { FaceButtons(c, 0); });
  // Frames 96..99 light bottom, right, left and top in that order, matching FaceButtons' `lit`
  // numbering.
  s.Draw(97, [&](Canvas& c) { FaceButtons(c, 1); });
  s.Draw(98, [&](Canvas& c) { FaceButtons(c, 2); });
  s.Draw(99, [&](Canvas& c) { FaceButtons(c, 3); });
  // Frames 100 and 101 are the two lit bumpers labelled L and R.
  s.Draw(100, [&](Canvas& c) { Bumper(c, F, "L", true); });
  s.Draw(101, [&](Canvas& c) { Bumper(c, F, "R", true); });
  // Frame 102 is the three-bar pill and 103 the triangle pill.
  s.Draw(102, [&](Canvas& c) { Pill(c, 0); });
  s.Draw(103, [&](Canvas& c) { Pill(c, 1); });
  // Frame 104 is the centred stick. Frames 105..108 are pushed up, down, left and right, with y
  // growing downward.
  s.Draw(104, [&](Canvas& c) { Stick(c, 0, 0); });
  s.Draw(105, [&](Canvas& c) { Stick(c, 0, -1); });
  s.Draw(106, [&](Canvas& c) { Stick(c, 0, 1); });
  s.Draw(107, [&](Canvas& c) { Stick(c, -1, 0); });
  s.Draw(108, [&](Canvas& c) { Stick(c, 1, 0); });
  // Frame 109 shows the face buttons with none lit.
  s.Draw(109, [&](Canvas& c) { FaceButtons(c, -1); });
  // Frame 110 is an unlit bumper with no label.
  s.Draw(110, [&](Canvas& c) { Bumper(c, F, "", false); });
  s.Draw(111, [&](Canvas& c) {  // a whole pad, for texts that name the pad itself
    // The pad body is the union (min) of a wide rounded bar and two round grips below it.
    auto d = [](float x, float y) {
      return std::min(SdRoundBox(x, y, 32, 30, 25, 11, 10),
                      std::min(SdCircle(x, y, 17, 40, 9), SdCircle(x, y, 47, 40, 9)));
    };
    // The grown box (4..60, 16..52) covers the grips, which reach y = 49.
    Outlined(c, Box{4, 16, 60, 52}, d, Col(0.85f, 0.85f, 0.9f), 2.5f);
    // These two strokes form the direction cross on the left. The two dots on the right are face
    // buttons.
    Line(c, 15, 30, 23, 30, 3, kInk);
    Line(c, 19, 26, 19, 34, 3, kInk);
    Disc(c, 44, 27, 2.5f, kInk);
    Disc(c, 49, 32, 2.5f, kInk);
  });
  // Thirteen letters for frames 112..124, in this order.
  const char* keys = "JKLIUOQEFWSAD";
  // i is captured by reference, which is fine because Draw calls the lambda before i changes.
  for (int i = 0; i < 13; ++i)
    s.Draw(112 + i, [&](Canvas& c) { Keycap(c, F, std::string(1, keys[i]), false); });
  // Frames 125 and 126 are a blank key, raised and pressed.
  s.Draw(125, [&](Canvas& c) { Keycap(c, F, "", false); });
  s.Draw(126, [&](Canvas& c) { Keycap(c, F, "", true); });
  s.Draw(127, [&](Canvas& c) {  // the space bar
    // The space bar is a wide key: 56 pixels across against the normal key's 42.
    auto d = [](float x, float y) { return SdRoundBox(x, y, 32, 34, 28, 11, 6); };
    // The same three layers as Keycap: an ink outline grown by 2.5, the grey side, and a white top
    // face set 3 pixels higher.
    FillShape(c, Box{2, 20, 62, 48}, [&](float x, float y) { return d(x, y) - 2.5f; }, kInk);
    FillShape(c, Box{2, 20, 62, 48}, d, Col(0.55f, 0.55f, 0.6f));
    FillShape(c, Box{4, 20, 60, 44},
              [](float x, float y) { return SdRoundBox(x, y, 32, 31, 26, 8, 5); }, kWhite);
  });
  // All 128 frames go into one 1024 × 512 PNG.
  return Write(s.all, dir, "common/bandwidth.png");
}

// The runtime's default font: 96 glyphs side by side, each with a clear column either side.
bool MakeDefaultFont(const std::string& dir, const Fonts& F) {
  // 96 cells of 12 × 18 in one row, giving a 1152 × 18 sheet.
  const int fw = 12, fh = 18;
  Canvas sheet(fw * 96, fh);
  // i from 1 to 94 fills the cells of characters 33..126. Cells 0 and 95 stay empty.
  for (int i = 1; i < 95; ++i) {
    std::string ch(1, char(32 + i));
    // Mono face at 15 pixels, pen at x = 0 with baseline y = 14, and a 3 pixel margin.
    Field g = F.mono.Text(ch, 0, 14, 15, 1, 0, 0, 3);
    // Mono glyphs share one advance: centre the advance box in the 10 drawn columns.
    float adv = F.mono.Advance(32 + i, 15);
    // Puts the pen at the cell's first drawn column plus half the room left over. An advance of 9
    // puts it at 12i + 1.5.
    g.ox += fw * i + 1 + (10 - adv) * 0.5f;
    Canvas& c = sheet;
    // The box covers drawn columns 12i + 1 .. 12i + 10. FillShape still grows it by a pixel, which
    // can reach the border columns; the loop below clears those.
    FillShape(c, Box{float(fw * i + 1), 0, float(fw * i + fw - 1), float(fh)},
              [&](float x, float y) { return g.At(x, y); }, kWhite);
  }
  // The border columns stay clear: the loader skips them.
  for (int i = 0; i < 96; ++i)
    for (int y = 0; y < fh; ++y)
      for (int x : {fw * i, fw * i + fw - 1}) {
        // Both border columns of every cell are zeroed in all four channels, including
        // anti-aliasing that spilled into them.
        float* p = sheet.At(x, y);
        p[0] = p[1] = p[2] = p[3] = 0;
      }
  return Write(sheet, dir, "tovo_font.png");
}

// ---- logos --------------------------------------------------------------------------------

// The studio's mark: a ring holding three swirling blades, centred on (cx, cy), radius r.
void StudioMark(Canvas& c, float cx, float cy, float r, float line) {
  // The outer ring's halo is 2.2 times the line width.
  NeonRing(c, cx, cy, r, line, kCyan, line * 2.2f);
  const Rgba cols[3] = {kMagenta, kYellow, kCyan};
  // Three blades spaced a third of a turn apart, each with its own colour.
  for (int i = 0; i < 3; ++i) {
    // A blade: a tapering swirl from the hub out towards the ring.
    float a = i * 2 * kPi / 3;
    std::vector<Pt> p;
    std::vector<float> hw;
    // 17 samples along a spiral. The radius grows from 0.16r to 0.8r while the angle turns by 1.35
    // radians.
    for (int k = 0; k <= 16; ++k) {
      float t = k / 16.f;
      float rr = r * (0.16f + 0.64f * t), aa = a + 1.35f * t;
      // x uses sin and y uses -cos, so angle 0 points straight up and the spiral turns clockwise
      // on screen.
      p.push_back({cx + rr * std::sin(aa), cy - rr * std::cos(aa)});
      // The half width tapers from 0.11r at the hub to 0.05r at the tip.
      hw.push_back(r * (0.11f - 0.06f * t));
    }
    // Distance to the chain of 16 segments, each thickened by the mean half width of its two ends.
    // The minimum over segments gives one tapered stroke.
    auto d = [&](float x, float y) {
      float best = 1e9f;
      for (size_t k = 0; k + 1 < p.size(); ++k)
        best = std::min(best, UdSegment(x, y, p[k].x, p[k].y, p[k + 1].x, p[k + 1].y) -
                                  0.5f * (hw[k] + hw[k + 1]));
      return best;
    };
    // Growing the box by 0.12r covers the widest half width of 0.11r.
    Box b = Grow(BoundsOf(p), r * 0.12f);
    GlowShape(c, b, d, WithAlpha(cols[i], 0.55f), line * 1.6f);
    FillShape(c, b, d, cols[i]);
    // Adding 0.45 × line shrinks the shape, leaving a coloured edge around a pale core.
    FillShape(c, b, [&](float x, float y) { return d(x, y) + line * 0.45f; },
              Mix(cols[i], kWhite, 0.6f));
  }
  // The white hub covers the inner ends of the blades; a thin neon ring is drawn around it.
  Disc(c, cx, cy, r * 0.12f, kWhite);
  NeonRing(c, cx, cy, r * 0.12f, line * 0.4f, kCyan);
}

bool MakeStudioLogo(const std::string& dir, const Fonts& F) {
  // A 1024 square. The dark plate is a rounded square 960 wide with 110 pixel corners, centred.
  Canvas c(1024, 1024);
  auto plate = [](float x, float y) { return SdRoundBox(x, y, 512, 512, 480, 480, 110); };
  FillShapeWith(c, Box{32, 32, 992, 992}, plate, [](float x, float y) {
    // The gradient's bright spot is at (512, 420), above the centre, and fully dark 700 pixels
    // away.
    float v = Clamp01(Len(x - 512, y - 420) / 700);
    return Mix(Col(0.1f, 0.07f, 0.24f), Col(0.02f, 0.015f, 0.06f), v);
  });
  // Faint grid on the plate.
  for (int i = 1; i < 16; ++i) {
    float p = 32 + i * 60.f;
    Line(c, p, 40, p, 984, 2, WithAlpha(kViolet, 0.12f));
    Line(c, 40, p, 984, p, 2, WithAlpha(kViolet, 0.12f));
  }
  // The zero set of |plate + 14| is the curve 14 pixels inside the plate's edge, so the rim tube
  // sits just within the plate.
  Neon(c, Box{32, 32, 992, 992}, [&](float x, float y) { return std::fabs(plate(x, y) + 14); },
       kMagenta, 8, 14);
  // The mark has radius 260 at (512, 400), leaving room below for the word.
  StudioMark(c, 512, 400, 260, 22);
  // The studio's word is centred at (512, 820): 230 pixels high, stretch 1.05, tracking 30,
  // embolden 1, margin 40.
  Field word = F.bold.TextCentred("KELO", 512, 820, 230, 1.05f, 30, 1, 40);
  PaintNeonText(c, word, kMagenta, 16);
  // Outside the plate stays clear.
  c.Mask([&](float x, float y) { return 0.5f - plate(x, y); });
  return Write(c, dir, "common/KELOLogo.png");
}

bool MakeTitleLogo(const std::string& dir, const Fonts& F) {
  // A 1024 × 512 canvas with transparent background outside the backing band.
  Canvas c(1024, 512);
  // Backing glow band and two rules.
  FillShapeWith(c, Box{0, 0, 1024, 512},
                [](float x, float y) { return SdRoundBox(x, y, 512, 256, 500, 236, 60); },
                [](float x, float y) {
                  // v is the elliptical radius, 0 at the centre and 1 at the band's half sizes.
                  // Alpha 0.85 × (1 - v²) gives 0.85 in the middle and nothing at the ellipse's
                  // rim.
                  float v = Clamp01(Len((x - 512) / 500, (y - 256) / 236));
                  return WithAlpha(Col(0.06f, 0.03f, 0.16f), 0.85f * (1 - v * v));
                });
  // The rule ends at x = 90 and 934, the outer edges of the hatch rings of radius 30 drawn at 60
  // and 964.
  NeonLine(c, 90, 262, 934, 262, 7, kCyan, 10);
  // The upper word: 225 pixels high with tracking 10, embolden 2 and margin 30. The lower word
  // below it is 172 pixels high.
  Field hatch = F.bold.TextCentred("HATCH", 512, 138, 225, 1.0f, 10, 2, 30);
  Field warden = F.bold.TextCentred("WARDEN", 512, 385, 172, 1.0f, 8, 2, 30);
  for (const Field* f : {&hatch, &warden}) {
    Box b = f->Bounds();
    // The halo grows from the letters widened by 6 pixels; its colour depends on which word this
    // is.
    GlowShape(c, b, [&](float x, float y) { return f->At(x, y) - 6; },
              WithAlpha(f == &hatch ? kMagenta : kCyan, 0.7f), 16);
    // Ink grown by 7 pixels makes the outline. The halo started at 6, so it shows just outside
    // that outline.
    FillShape(c, b, [&](float x, float y) { return f->At(x, y) - 7; }, kInk);
    // The 30 pixel insets cancel the 30 pixel margin, so the gradient spans roughly the ink's own
    // height.
    float y0 = b.y0 + 30, y1 = b.y1 - 30;
    // Fields are compared by address to pick the colours: warm gold to magenta for the upper word,
    // pale cyan to blue for the lower.
    FillShapeWith(c, b, [&](float x, float y) { return f->At(x, y); }, [&](float, float y) {
      float t = Smooth(y0, y1, y);
      return f == &hatch ? Mix(Col(1, 0.85f, 0.35f), kMagenta, t)
                         : Mix(Col(0.75f, 1, 1), Col(0.2f, 0.55f, 1), t);
    });
    // A bright edge along the top of every letter.
    FillShape(c, b, [&](float x, float y) { return std::max(f->At(x, y), -f->At(x, y - 5)); },
              WithAlpha(kWhite, 0.5f));
  }
  // Spinning-hatch rings at both ends of the rule.
  for (float x : {60.f, 964.f}) {
    // Three spokes of length 22 a third of a turn apart, starting 0.3 radians round. They match
    // the hatch in the icon.
    NeonRing(c, x, 262, 30, 6, kYellow, 8);
    for (int k = 0; k < 3; ++k) {
      float a = k * 2 * kPi / 3 + 0.3f;
      NeonLine(c, x, 262, x + 22 * std::sin(a), 262 - 22 * std::cos(a), 5, kYellow, 5);
    }
  }
  return Write(c, dir, "617/logo.png");
}

// ---- particles ----------------------------------------------------------------------------

bool MakeParticles(const std::string& dir) {
  // Results are combined with &=, so every sheet is still drawn and written after one fails.
  bool ok = true;
  // Debris: solid white shapes, shaded so a tint still shows their facets.
  {
    Sheet s(32, 32, 4, 4);
    for (int i = 0; i < 16; ++i)
      s.Draw(i, [&](Canvas& c) {
        // Polygons with 3 to 7 corners. Each frame seeds its own generator with 100 + i, so the
        // shapes repeat from run to run.
        int n = 3 + i % 5;
        Rng rng(100 + i);
        std::vector<Pt> p;
        for (int k = 0; k < n; ++k) {
          // Corners are spread evenly with up to ±0.3 radians of jitter and radii of 9 to 14
          // pixels.
          float a = 2 * kPi * k / n + rng.Range(-0.3f, 0.3f);
          float r = rng.Range(9, 14);
          p.push_back({16 + r * std::sin(a), 16 - r * std::cos(a)});
        }
        // Frames 12..15 replace the polygon with a star of 4 or 5 points, alternating with i's
        // parity.
        if (i >= 12) p = StarPoly(16, 16, 14, 6, 4 + i % 2, i * 0.4f);
        FillShapeWith(c, BoundsOf(p), [&](float x, float y) { return SdPolygon(x, y, p); },
                      [](float x, float y) {
                        // The shade follows (x + y) / 2 from 4 to 28: white at the top-left, grey
                        // at the bottom-right, so facets still show under a tint.
                        return Mix(kWhite, Col(0.62f, 0.62f, 0.66f), Smooth(4, 28, x * 0.5f + y * 0.5f));
                      });
        // A thin bright closed edge around the fill.
        NeonPath(c, p, true, 1.2f, WithAlpha(kWhite, 0.9f), 1.5f);
      });
    ok &= Write(s.all, dir, "common/part-shapefull.png");
  }
  // Sparks: hot white cores with a soft halo and rays.
  {
    Sheet s(32, 32, 4, 4);
    for (int i = 0; i < 16; ++i)
      s.Draw(i, [&](Canvas& c) {
        // 2 to 4 rays, each a full line through the centre, so 2 rays make a four-armed spark.
        int rays = 2 + i % 3;
        float rot = i * 0.37f;
        GlowShape(c, Around(16, 16, 4), [](float x, float y) { return SdCircle(x, y, 16, 16, 3); },
                  WithAlpha(kWhite, 0.7f), 3.5f);
        for (int k = 0; k < rays; ++k) {
          // Rays are spaced by half a turn over their count, since each already runs both ways.
          float a = rot + kPi * k / rays;
          // Half lengths of 13, 12, 11 and 10 repeat every four frames.
          float l = 13 - (i % 4);
          NeonLine(c, 16 - l * std::sin(a), 16 - l * std::cos(a), 16 + l * std::sin(a),
                   16 + l * std::cos(a), 2.2f, kWhite, 2);
        }
        Disc(c, 16, 16, 4.5f, kWhite);
      });
    ok &= Write(s.all, dir, "common/parts_shape.png");
  }
  // Smoke: soft, lumpy puffs that fade to nothing at the frame's edge.
  {
    Sheet s(32, 32, 4, 4);
    for (int i = 0; i < 16; ++i)
      s.Draw(i, [&](Canvas& c) {
        ForBox(c, Box{0, 0, 32, 32}, [&](int x, int y, float fx, float fy) {
          // r is 0 at the centre and 1 at 15 pixels out.
          float r = Len(fx - 16, fy - 16) / 15;
          // Two noise octaves, weighted 0.6 and 0.4, with per-frame offsets and seeds so each puff
          // differs.
          float n = ValueNoise(fx / 6 + i * 7, fy / 6, 900 + i) * 0.6f +
                    ValueNoise(fx / 3, fy / 3 + i * 5, 950 + i) * 0.4f;
          // Alpha falls as 1 - r² and is lumped by noise between 0.35 and 0.8 of that.
          float a = Clamp01(1 - r * r) * (0.35f + 0.45f * n);
          // Because the edges are reversed, this factor is 1 out to r = 0.8 and 0 from r = 1, so
          // the puff fades to nothing inside the frame.
          a *= Smooth(1, 0.8f, r);
          // Grey from 0.75 to 1, following the same noise.
          float g = 0.75f + 0.25f * n;
          c.Over(x, y, Col(g, g, g), a);
        });
      });
    ok &= Write(s.all, dir, "common/parts_smoke.png");
  }
  // Clusters: small bunches of dots.
  {
    Sheet s(32, 32, 4, 4);
    for (int i = 0; i < 16; ++i)
      s.Draw(i, [&](Canvas& c) {
        Rng rng(300 + i);
        // 3 to 7 dots per frame from seed 300 + i. Each dot lies within 9 pixels of the centre
        // with a radius of 2.5 to 4.5.
        int n = 3 + i % 5;
        for (int k = 0; k < n; ++k) {
          float a = rng.Range(0, 2 * kPi), r = rng.Range(0, 9);
          float x = 16 + r * std::sin(a), y = 16 + r * std::cos(a), rr = rng.Range(2.5f, 4.5f);
          GlowShape(c, Around(x, y, rr), [=](float px, float py) { return SdCircle(px, py, x, y, rr); },
                    WithAlpha(kWhite, 0.35f), 2);
          Disc(c, x, y, rr, kWhite);
        }
      });
    ok &= Write(s.all, dir, "common/parts_cluster.png");
  }
  // Stars: chunky bright cores (they are drawn at 0.15 of their size), a few spikes.
  {
    Sheet s(32, 32, 4, 4);
    // Four tints that cycle with i % 4.
    const Rgba tints[4] = {kWhite, Col(0.8f, 0.9f, 1), Col(1, 0.95f, 0.8f), Col(1, 0.85f, 0.95f)};
    for (int i = 0; i < 16; ++i)
      s.Draw(i, [&](Canvas& c) {
        Rgba t = tints[i % 4];
        GlowShape(c, Around(16, 16, 8), [](float x, float y) { return SdCircle(x, y, 16, 16, 7); },
                  WithAlpha(t, 0.5f), 3.5f);
        // Frames come in fours: kind 0 is a plain disc, and kinds 1..3 are stars with 4, 5 and 6
        // points.
        int kind = i / 4;
        if (kind == 0) {
          Disc(c, 16, 16, 9, t);
        } else {
          auto p = StarPoly(16, 16, 15, 7, kind == 1 ? 4 : (kind == 2 ? 5 : 6), i * 0.2f);
          Poly(c, p, t);
          Disc(c, 16, 16, 7.5f, t);
        }
        // A white centre of radius 4 on every star, whatever the tint.
        Disc(c, 16, 16, 4, kWhite);
      });
    ok &= Write(s.all, dir, "common/parts_stars.png");
  }
  return ok;
}

// ---- interface pictures -------------------------------------------------------------------

// Round button plate: dark disc, neon rim.
void Plate(Canvas& c, float cx, float cy, float r, Rgba rim) {
  // The halo's falloff scales with the plate, 0.12 of its radius.
  GlowShape(c, Around(cx, cy, r), [=](float x, float y) { return SdCircle(x, y, cx, cy, r); },
            WithAlpha(rim, 0.35f), r * 0.12f);
  FillShapeWith(c, Around(cx, cy, r), [=](float x, float y) { return SdCircle(x, y, cx, cy, r); },
                [=](float x, float y) {
                  // The gradient's bright spot sits 0.4r above the centre, so the plate looks lit
                  // from above; it is fully dark 1.6r from that spot.
                  float v = Clamp01(Len(x - cx, y - cy + r * 0.4f) / (r * 1.6f));
                  return Mix(Col(0.16f, 0.12f, 0.32f), Col(0.03f, 0.02f, 0.09f), v);
                });
  // The rim tube is centred 0.07r inside the edge and is 0.09r wide.
  NeonRing(c, cx, cy, r - r * 0.07f, r * 0.09f, rim, r * 0.1f);
}

// Symbols shared by the buttons and the icons, drawn in a box of half-size s at (cx, cy).
void Symbol(Canvas& c, int sym, float cx, float cy, float s, Rgba col) {
  // The stroke width is 0.22 of the half size; glows use the same value.
  float w = s * 0.22f;
  // tube takes its points by value, so braced lists can be passed directly. `closed` joins the
  // last point back to the first.
  auto tube = [&](std::vector<Pt> p, bool closed = false) { NeonPath(c, p, closed, w, col, w); };
  // Symbol numbers without a case draw nothing.
  switch (sym) {
    case 0:  // pause
      // Pause bars are 1.3 times the usual stroke so they read as solid.
      NeonLine(c, cx - s * 0.3f, cy - s * 0.5f, cx - s * 0.3f, cy + s * 0.5f, w * 1.3f, col, w);
      NeonLine(c, cx + s * 0.3f, cy - s * 0.5f, cx + s * 0.3f, cy + s * 0.5f, w * 1.3f, col, w);
      break;
    case 1:  // quit: a cross
      NeonLine(c, cx - s * 0.45f, cy - s * 0.45f, cx + s * 0.45f, cy + s * 0.45f, w, col, w);
      NeonLine(c, cx + s * 0.45f, cy - s * 0.45f, cx - s * 0.45f, cy + s * 0.45f, w, col, w);
      break;
    case 2: {  // play / resume
      std::vector<Pt> p = {{cx - s * 0.35f, cy - s * 0.55f}, {cx - s * 0.35f, cy + s * 0.55f},
                           {cx + s * 0.6f, cy}};
      // The play triangle gets a halo, a pale fill, then its neon outline on top.
      GlowShape(c, BoundsOf(p), [&](float x, float y) { return SdPolygon(x, y, p); },
                WithAlpha(col, 0.5f), w);
      Poly(c, p, Mix(col, kWhite, 0.45f));
      tube(p, true);
      break;
    }
    case 3:  // back: a hooked return arrow
      // A half circle right of centre. The top and bottom bars meet its two ends at y = cy - 0.47s
      // and cy + 0.37s.
      NeonArc(c, cx + s * 0.05f, cy - s * 0.05f, s * 0.42f, -kPi * 0.5f, kPi * 0.5f, w, col, w);
      tube({{cx + s * 0.05f, cy - s * 0.47f}, {cx - s * 0.5f, cy - s * 0.47f}});
      // The arrowhead, an open V whose point is at the end of the top bar.
      tube({{cx - s * 0.25f, cy - s * 0.72f}, {cx - s * 0.52f, cy - s * 0.47f},
            {cx - s * 0.25f, cy - s * 0.22f}});
      tube({{cx + s * 0.05f, cy + s * 0.37f}, {cx - s * 0.35f, cy + s * 0.37f}});
      break;
    case 4: {  // gear
      std::vector<Pt> p;
      int teeth = 8;
      // 32 points, four per tooth. Points with k % 4 equal to 1 or 2 sit on the outer radius 0.62s
      // and the other two on the inner 0.46s, so each tooth is flat topped.
      for (int k = 0; k < teeth * 4; ++k) {
        float a = 2 * kPi * k / (teeth * 4);
        float r = (k % 4 == 1 || k % 4 == 2) ? s * 0.62f : s * 0.46f;
        p.push_back({cx + r * std::sin(a), cy - r * std::cos(a)});
      }
      tube(p, true);
      NeonRing(c, cx, cy, s * 0.2f, w, col, w);
      break;
    }
    case 5:  // up
      tube({{cx - s * 0.5f, cy + s * 0.25f}, {cx, cy - s * 0.3f}, {cx + s * 0.5f, cy + s * 0.25f}});
      break;
    case 6:  // down
      tube({{cx - s * 0.5f, cy - s * 0.25f}, {cx, cy + s * 0.3f}, {cx + s * 0.5f, cy - s * 0.25f}});
      break;
    case 7:  // tick
      tube({{cx - s * 0.5f, cy}, {cx - s * 0.12f, cy + s * 0.4f}, {cx + s * 0.55f, cy - s * 0.4f}});
      break;
    case 8: {  // speaker
      std::vector<Pt> p = {{cx - s * 0.6f, cy - s * 0.2f}, {cx - s * 0.3f, cy - s * 0.2f},
                           {cx + s * 0.05f, cy - s * 0.5f}, {cx + s * 0.05f, cy + s * 0.5f},
                           {cx - s * 0.3f, cy + s * 0.2f}, {cx - s * 0.6f, cy + s * 0.2f}};
      // The speaker body gets a faint fill, then its outline.
      Poly(c, p, WithAlpha(col, 0.35f));
      tube(p, true);
      // Two sound waves as arcs of radius 0.3s and 0.55s, each spanning ±0.8 radians.
      NeonArc(c, cx + s * 0.05f, cy, s * 0.3f, -0.8f, 0.8f, w * 0.8f, col, w);
      NeonArc(c, cx + s * 0.05f, cy, s * 0.55f, -0.8f, 0.8f, w * 0.8f, col, w);
      break;
    }
    case 9: {  // music: two joined notes
      float x0 = cx - s * 0.35f, x1 = cx + s * 0.4f;
      // Note heads are discs of radius 0.2s set left of their stems. The stems and the slanted
      // beam form one path.
      Disc(c, x0 - s * 0.12f, cy + s * 0.38f, s * 0.2f, col);
      Disc(c, x1 - s * 0.12f, cy + s * 0.28f, s * 0.2f, col);
      tube({{x0 + s * 0.05f, cy + s * 0.38f}, {x0 + s * 0.05f, cy - s * 0.4f},
            {x1 + s * 0.05f, cy - s * 0.55f}, {x1 + s * 0.05f, cy + s * 0.28f}});
      break;
    }
    case 10:  // display: a screen on a stand
      tube({{cx - s * 0.6f, cy - s * 0.45f}, {cx + s * 0.6f, cy - s * 0.45f},
            {cx + s * 0.6f, cy + s * 0.25f}, {cx - s * 0.6f, cy + s * 0.25f}}, true);
      tube({{cx - s * 0.25f, cy + s * 0.55f}, {cx + s * 0.25f, cy + s * 0.55f}});
      tube({{cx, cy + s * 0.25f}, {cx, cy + s * 0.55f}});
      break;
    case 11:  // framerate: a gauge with a needle
      // A half circle gauge centred 0.2s below the middle. The needle starts at the same point,
      // which gets a small disc.
      NeonArc(c, cx, cy + s * 0.2f, s * 0.55f, -kPi, 0, w, col, w);
      tube({{cx, cy + s * 0.2f}, {cx + s * 0.35f, cy - s * 0.2f}});
      Disc(c, cx, cy + s * 0.2f, w, col);
      break;
    case 12:  // star
      // A five-point star with inner radius 0.26s against outer 0.6s, drawn as an outline only.
      tube(StarPoly(cx, cy, s * 0.6f, s * 0.26f, 5, 0), true);
      break;
  }
}

// Analogue stick icon of the options: a ring, a knob, and L or R.
void StickIcon(Canvas& c, const Fonts& F, float cx, float cy, float s, const char* side) {
  // All sizes scale with s: the ring at 0.55s, the knob at 0.32s, and a letter half of s high.
  NeonRing(c, cx, cy, s * 0.55f, s * 0.12f, kCyan, s * 0.12f);
  Disc(c, cx, cy - s * 0.05f, s * 0.32f, Col(0.85f, 0.9f, 1));
  Field f = F.bold.TextCentred(side, cx, cy - s * 0.05f, s * 0.5f, 1, 0, 0, 4);
  FillShape(c, f.Bounds(), [&](float x, float y) { return f.At(x, y); }, kInk);
  // Two yellow ticks, one below and one above the ring.
  NeonLine(c, cx, cy + s * 0.62f, cx, cy + s * 0.9f, s * 0.1f, kYellow, s * 0.08f);
  NeonLine(c, cx - s * 0.08f, cy - s * 0.8f, cx + s * 0.08f, cy - s * 0.8f, s * 0.1f, kYellow,
           s * 0.08f);
}

bool MakeButtons(const std::string& dir) {
  Sheet s(64, 64, 4, 4);
  // Frames 0..7 use these symbols and rims. Frames 8..15 repeat them as the highlighted state.
  const int syms[8] = {2, 0, 3, 1, 4, 5, 6, 7};
  const Rgba rims[8] = {kGreen, kCyan, kYellow, kRed, kViolet, kCyan, kCyan, kGreen};
  for (int i = 0; i < 16; ++i)
    s.Draw(i, [&](Canvas& c) {
      // A hot button lightens its rim and draws the symbol pure white.
      bool hot = i >= 8;
      Rgba rim = rims[i % 8];
      Plate(c, 32, 32, 27, hot ? Mix(rim, kWhite, 0.4f) : rim);
      Symbol(c, syms[i % 8], 32, 32, 16, hot ? kWhite : Mix(rim, kWhite, 0.35f));
    });
  return Write(s.all, dir, "common/Buttons.png");
}

bool MakeIcons(const std::string& dir, const Fonts& F) {
  Sheet s(128, 128, 4, 4);
  // The inner lambda captures sym and rim by reference, which is fine because s.Draw runs it
  // before `button` returns.
  auto button = [&](int i, int sym, Rgba rim) {
    s.Draw(i, [&](Canvas& c) {
      Plate(c, 64, 64, 56, rim);
      Symbol(c, sym, 64, 64, 34, Mix(rim, kWhite, 0.35f));
    });
  };
  button(0, 0, kCyan);      // pause
  button(1, 1, kRed);       // quit
  button(2, 2, kGreen);     // play
  button(3, 2, kGreen);     // resume
  button(4, 9, kViolet);    // music
  button(5, 8, kViolet);    // sound
  // A ring of radius 55 sits just outside a 56-pixel plate's rim tube. Four short white marks
  // point in from the diagonals between radii 46 and 60.
  s.Draw(6, [&](Canvas& c) {  // cursor highlight: a bright ring just outside a button
    NeonRing(c, 64, 64, 55, 7, kYellow, 6);
    for (int k = 0; k < 4; ++k) {
      float a = k * kPi / 2 + kPi / 4;
      NeonLine(c, 64 + 46 * std::sin(a), 64 - 46 * std::cos(a), 64 + 60 * std::sin(a),
               64 - 60 * std::cos(a), 6, kWhite, 4);
    }
  });
  button(7, 12, kYellow);  // star
  s.Draw(8, [&](Canvas& c) {  // a life: the craft, solid and bold (drawn very small)
    // The craft's arrowhead scaled up to fill the 128-pixel frame.
    std::vector<Pt> p = {{64, 10}, {110, 112}, {64, 88}, {18, 112}};
    GlowShape(c, BoundsOf(p), [&](float x, float y) { return SdPolygon(x, y, p); },
              WithAlpha(kCyan, 0.6f), 6);
    // A 5 pixel ink outline so the shape stays readable when drawn small.
    Outlined(c, BoundsOf(p), [&](float x, float y) { return SdPolygon(x, y, p); },
             Mix(kCyan, kWhite, 0.5f), 5);
  });
  s.Draw(9, [&](Canvas& c) {  // the language's logo: braces around a spark
    Rgba col = kGreen;
    // Two mirrored open paths, each with a point at mid-height, form the braces.
    NeonPath(c, {{44, 18}, {30, 22}, {30, 56}, {18, 64}, {30, 72}, {30, 106}, {44, 110}}, false,
             8, col, 8);
    NeonPath(c, {{84, 18}, {98, 22}, {98, 56}, {110, 64}, {98, 72}, {98, 106}, {84, 110}},
             false, 8, col, 8);
    auto p = StarPoly(64, 64, 24, 8, 4, 0);
    GlowShape(c, BoundsOf(p), [&](float x, float y) { return SdPolygon(x, y, p); },
              WithAlpha(kYellow, 0.6f), 6);
    Poly(c, p, Mix(kYellow, kWhite, 0.5f));
  });
  s.Draw(10, [&](Canvas& c) {  // the studio's logo
    // A nearly opaque dark rounded plate behind the mark, so it reads on any background.
    FillShape(c, Box{4, 4, 124, 124},
              [](float x, float y) { return SdRoundBox(x, y, 64, 64, 60, 60, 16); },
              WithAlpha(kPlate, 0.9f));
    StudioMark(c, 64, 52, 34, 4);
    // The studio's word below the mark, 26 pixels high, with neon glow 3.
    Field w = F.bold.TextCentred("KELO", 64, 107, 26, 1.05f, 3, 0.3f, 8);
    PaintNeonText(c, w, kMagenta, 3);
  });
  button(11, 3, kYellow);  // back / finish
  // Options gears, three layers drawn on top of each other and turned together.
  s.Draw(13, [&](Canvas& c) { Plate(c, 64, 64, 56, kViolet); });
  s.Draw(12, [&](Canvas& c) {
    std::vector<Pt> p;
    // 40 points, four per tooth, give 10 teeth between radii 31 and 40.
    for (int k = 0; k < 40; ++k) {
      float a = 2 * kPi * k / 40;
      float r = (k % 4 == 1 || k % 4 == 2) ? 40.f : 31.f;
      p.push_back({64 + r * std::sin(a), 64 - r * std::cos(a)});
    }
    NeonPath(c, p, true, 6, kCyan, 5);
  });
  s.Draw(14, [&](Canvas& c) {
    std::vector<Pt> p;
    for (int k = 0; k < 24; ++k) {
      // 24 points give 6 teeth between radii 14 and 20, turned 0.13 radians off the outer gear's
      // start.
      float a = 2 * kPi * k / 24 + 0.13f;
      float r = (k % 4 == 1 || k % 4 == 2) ? 20.f : 14.f;
      p.push_back({64 + r * std::sin(a), 64 - r * std::cos(a)});
    }
    NeonPath(c, p, true, 5, kYellow, 4);
    NeonRing(c, 64, 64, 6, 4, kWhite, 3);
  });
  button(15, 7, kGreen);  // tick
  return Write(s.all, dir, "common/icons.png");
}

bool MakeCircles(const std::string& dir) {
  // A 2 × 2 sheet of 256-pixel frames, 512 square in all.
  Sheet s(256, 256, 2, 2);
  s.Draw(0, [&](Canvas& c) {  // disc: the arena's floor
    // A faint floor disc of radius 118 at 0.28 alpha.
    FillShape(c, Around(128, 128, 120), [](float x, float y) { return SdCircle(x, y, 128, 128, 118); },
              WithAlpha(kWhite, 0.28f));
    // Inner rings at a quarter, half and three quarters of 118: 29.5, 59 and 88.5.
    for (int k = 1; k <= 3; ++k) Ring(c, 128, 128, 118.f * k / 4, 3, WithAlpha(kWhite, 0.35f));
    NeonRing(c, 128, 128, 118, 8, kWhite, 5);
  });
  s.Draw(1, [&](Canvas& c) {  // ring with dashes, so its turning shows
    NeonRing(c, 128, 128, 110, 6, kWhite, 5);
    for (int k = 0; k < 12; ++k) {
      // Twelve dashes on the inner radius. Every third is 0.35 radians long and the rest 0.15, so
      // the ring's rotation can be seen.
      float a0 = k * 2 * kPi / 12, a1 = a0 + (k % 3 == 0 ? 0.35f : 0.15f);
      NeonArc(c, 128, 128, 92, a0, a1, 9, kWhite, 4);
    }
  });
  s.Draw(2, [&](Canvas& c) {  // the hatch: an iris of bold blades in a thick rim
    NeonRing(c, 128, 128, 104, 20, kWhite, 6);
    for (int k = 0; k < 4; ++k) {
      float a = k * kPi / 2;
      // One blade in local coordinates: from the hub out to 98 pixels, wider and lopsided at the
      // outer end.
      std::vector<Pt> p = {{0, -14}, {98, -34}, {98, 20}, {0, 14}};
      for (Pt& q : p) {
        float x = q.x, y = q.y;
        // A standard rotation by a about the frame centre. The four blades are a quarter turn
        // apart.
        q = {128 + x * std::cos(a) - y * std::sin(a), 128 + x * std::sin(a) + y * std::cos(a)};
      }
      FillShape(c, BoundsOf(p), [&](float x, float y) { return SdPolygon(x, y, p); },
                WithAlpha(kWhite, 0.85f));
    }
    // The hub disc covers the blades' inner ends; a grey ring is drawn around it.
    Disc(c, 128, 128, 22, kWhite);
    Ring(c, 128, 128, 22, 6, WithAlpha(Col(0.5f, 0.5f, 0.5f), 0.9f));
  });
  s.Draw(3, [&](Canvas& c) {  // a large soft disc
    ForBox(c, Box{0, 0, 256, 256}, [&](int x, int y, float fx, float fy) {
      float r = Len(fx - 128, fy - 128) / 124;
      // Alpha 0.4 + 0.6r⁴ rises toward the rim (0.44 at r = 0.5, about 0.79 at r = 0.9). It is cut
      // to nothing between r = 0.96 and 1.
      if (r < 1) c.Over(x, y, kWhite, (0.4f + 0.6f * r * r * r * r) * Smooth(1, 0.96f, r));
    });
  });
  return Write(s.all, dir, "common/circle.png");
}

bool MakeOptions(const std::string& dir, const Fonts& F) {
  // A 7 × 7 sheet of 68-pixel frames. Only frames 0..5, 47 and 48 are drawn; the rest stay
  // transparent.
  Sheet s(68, 68, 7, 7);
  auto icon = [&](int i, int sym, Rgba col) {
    // The symbols are drawn bare with half size 26, without a plate.
    s.Draw(i, [&](Canvas& c) { Symbol(c, sym, 34, 34, 26, col); });
  };
  icon(0, 3, kYellow);   // back
  icon(1, 8, kGreen);    // sound effects
  icon(2, 9, kMagenta);  // music
  icon(3, 10, kCyan);    // display
  // Frames 4 and 5 show the left and right stick icons.
  s.Draw(4, [&](Canvas& c) { StickIcon(c, F, 34, 34, 30, "L"); });
  s.Draw(5, [&](Canvas& c) { StickIcon(c, F, 34, 34, 30, "R"); });
  icon(47, 11, kOrange);  // framerate
  s.Draw(48, [&](Canvas& c) {
    // Background tile, laid every 64 units: only the left and top edge lines are drawn
    // (at 2, where the neighbour's edge would fall), so overlapping tiles show each line once.
    Line(c, 2, 2, 2, 66, 2, kWhite);
    // Both lines run from 2 to 66, one full 64 step, so a tile's lines meet the next tile's at its
    // own 2.
    Line(c, 2, 2, 66, 2, 2, kWhite);
    // A small centre dot with four faint marks, 8 to 14 pixels out, on the axes.
    Disc(c, 34, 34, 3, kWhite);
    for (int k = 0; k < 4; ++k) {
      float a = k * kPi / 2;
      Line(c, 34 + 8 * std::sin(a), 34 + 8 * std::cos(a), 34 + 14 * std::sin(a),
           34 + 14 * std::cos(a), 2, WithAlpha(kWhite, 0.6f));
    }
  });
  return Write(s.all, dir, "common/options.png");
}

bool MakeScoreboard(const std::string& dir) {
  Canvas c(256, 256);
  // The body and a tab at the top-left are joined by min into one outline.
  auto body = [](float x, float y) { return SdRoundBox(x, y, 128, 136, 118, 110, 18); };
  auto tab = [](float x, float y) { return SdRoundBox(x, y, 64, 32, 56, 22, 12); };
  auto all = [&](float x, float y) { return std::min(body(x, y), tab(x, y)); };
  // The fill darkens from top to bottom across the canvas at 0.82 alpha.
  FillShapeWith(c, Box{4, 4, 252, 252}, all, [](float, float y) {
    return WithAlpha(Mix(Col(0.12f, 0.08f, 0.28f), Col(0.03f, 0.02f, 0.1f), Clamp01(y / 256)), 0.82f);
  });
  // The cyan rim runs 5 pixels inside the joined outline.
  Neon(c, Box{4, 4, 252, 252}, [&](float x, float y) { return std::fabs(all(x, y) + 5); },
       kCyan, 3.5f, 4);
  // Row guides behind the five scores.
  for (int i = 0; i < 5; ++i) {
    // Rows are 28 pixels apart from y = 72. The guides sit 13 below each row start, at 85, 113,
    // 141, 169 and 197.
    float y = 72 + 28.f * i;
    Line(c, 26, y + 13, 230, y + 13, 1.5f, WithAlpha(kViolet, 0.45f));
  }
  return Write(c, dir, "common/scoreboard.png");
}

// ---- the game's own pictures -----------------------------------------------------------------

// Backdrop panels: 0 the base (translucent so the stars behind it show), 1 a neon floor
// rising from below, 2 arcs and circuit lines, 3 a spare magenta haze.
bool MakeMenu(const std::string& dir) {
  // A 2 × 2 sheet of 1024-pixel panels, 2048 square in all.
  Sheet s(1024, 1024, 2, 2);
  s.Draw(0, [&](Canvas& c) {
    ForBox(c, Box{0, 0, 1024, 1024}, [&](int x, int y, float fx, float fy) {
      // r is 1 at 560 pixels from the centre, so the corners reach about 1.29.
      float r = Len(fx - 512, fy - 512) / 560;
      float n = ValueNoise(fx / 180, fy / 180, 7) * 0.6f + ValueNoise(fx / 60, fy / 60, 8) * 0.4f;
      Rgba col = Mix(Col(0.08f, 0.04f, 0.2f), Col(0.02f, 0.06f, 0.16f), n);
      // Alpha grows toward the edges: about 0.25 in the middle and about 0.85 at the corners, with
      // up to 0.1 more from noise.
      c.Over(x, y, col, 0.25f + 0.6f * Smooth(0.2f, 1.1f, r) + 0.1f * n);
    });
    // Rings at radii 200, 340, 480 and 620, each fainter than the last (alpha 0.15 down to 0.06).
    for (int k = 1; k <= 4; ++k)
      Ring(c, 512, 512, 140.f * k + 60, 2, WithAlpha(kViolet, 0.18f - 0.03f * k));
  });
  s.Draw(1, [&](Canvas& c) {
    const float horizon = 600, vx = 512;
    // Only the band from 60 pixels above the horizon to the bottom is painted; the area above
    // stays clear.
    ForBox(c, Box{0, horizon - 60, 1024, 1024}, [&](int x, int y, float fx, float fy) {
      float t = (fy - horizon) / (1024 - horizon);
      // Above the horizon the alpha fades in from 0 to 0.5 over the 60-pixel band. Below it, it
      // rises from 0.55 to 0.85 at the bottom edge.
      float a = fy < horizon ? 0.5f * Smooth(horizon - 60, horizon, fy) : 0.55f + 0.3f * t;
      c.Over(x, y, Col(0.1f, 0.02f, 0.18f), a);
      (void)fx;
    });
    // Floor lines: rays from the vanishing point and rows bunching toward the horizon.
    for (int k = -12; k <= 12; ++k) {
      float bx = vx + k * 110.f;
      Rgba col = WithAlpha(kMagenta, 0.55f);
      NeonLine(c, vx + k * 12.f, horizon, bx, 1024, 2.5f, col, 4);
    }
    for (int k = 1; k <= 9; ++k) {
      // Rows are placed at horizon + 424 t², so they crowd toward the horizon. For k = 3, t = 1/3
      // and y ≈ 647.
      float t = k / 9.f, y = horizon + (1024 - horizon) * t * t;
      // Near rows are wider and brighter: 1.5 + 2t pixels wide at alpha 0.35 + 0.3t.
      NeonLine(c, 0, y, 1024, y, 1.5f + 2 * t, WithAlpha(kMagenta, 0.35f + 0.3f * t), 4);
    }
    // A bright cyan horizon line drawn last, over the rays' starts.
    NeonLine(c, 0, horizon, 1024, horizon, 5, kCyan, 14);
  });
  s.Draw(2, [&](Canvas& c) {
    for (int k = 0; k < 5; ++k) {
      float r = 220 + 70.f * k;
      // Five arc pairs at radii 220..500, alternating cyan and magenta. Each is echoed half a turn
      // away in violet, 0.4 radians shorter.
      float a0 = -kPi + k * 0.5f, a1 = a0 + 1.2f + 0.25f * k;
      NeonArc(c, 512, 512, r, a0, a1, 3, WithAlpha(k % 2 ? kCyan : kMagenta, 0.16f), 6);
      NeonArc(c, 512, 512, r, a0 + kPi, a1 + kPi - 0.4f, 2.5f, WithAlpha(kViolet, 0.13f), 5);
    }
    // A fixed seed, so the traces come out the same on every run.
    Rng rng(42);
    for (int k = 0; k < 14; ++k) {  // circuit traces running off the edges
      // Each trace starts within 140 pixels of the left or right edge and heads toward the centre.
      float y = rng.Range(40, 984), x = rng.U() < 0.5f ? rng.Range(0, 140) : rng.Range(884, 1024);
      float dx = x < 512 ? 1.f : -1.f, l1 = rng.Range(40, 120), l2 = rng.Range(30, 80);
      // A straight run, then a 45-degree bend up or down alternating with k, ending on a pad disc.
      std::vector<Pt> p = {{x, y}, {x + dx * l1, y}, {x + dx * (l1 + l2), y + (k % 2 ? l2 : -l2)}};
      NeonPath(c, p, false, 2.5f, WithAlpha(kCyan, 0.2f), 4);
      Disc(c, p[2].x, p[2].y, 5, WithAlpha(kCyan, 0.3f));
    }
  });
  s.Draw(3, [&](Canvas& c) {
    ForBox(c, Box{0, 0, 1024, 1024}, [&](int x, int y, float fx, float fy) {
      float n = ValueNoise(fx / 140, fy / 140, 11);
      // The haze fades from magenta at the centre toward dark blue as r grows. Its alpha follows
      // the noise.
      float r = Len(fx - 512, fy - 512) / 600;
      c.Over(x, y, Mix(Col(0.25f, 0.03f, 0.22f), Col(0.05f, 0.02f, 0.15f), r), 0.3f + 0.5f * n * (1 - r * 0.5f));
    });
  });
  return Write(s.all, dir, "617/menu.png");
}

bool MakeWave(const std::string& dir) {
  // A single 256-pixel frame.
  Canvas c(256, 256);
  ForBox(c, Box{0, 0, 256, 256}, [&](int x, int y, float fx, float fy) {
    float r = Len(fx - 128, fy - 128) / 112;
    // Alpha 0.22r³ keeps the centre clear and builds toward the ring. At r = 0.5 it is about 0.03.
    if (r < 1) c.Over(x, y, Col(0.6f, 0.95f, 1), 0.22f * r * r * r);
  });
  NeonRing(c, 128, 128, 112, 9, Mix(kCyan, kWhite, 0.3f), 5);
  // Eight short dashes of 0.3 radians, an eighth of a turn apart, inside the ring.
  for (int k = 0; k < 8; ++k) {
    float a0 = k * kPi / 4, a1 = a0 + 0.3f;
    NeonArc(c, 128, 128, 96, a0, a1, 4, kWhite, 3);
  }
  return Write(c, dir, "617/wave.png");
}

// ---- the craft and the cuddlers ---------------------------------------------------------------

void Craft(Canvas& c) {
  // The arrowhead in the 36-pixel frame, nose at (18, 3), with a notch at its back.
  std::vector<Pt> hull = {{18, 3}, {30, 30}, {18, 24}, {6, 30}};
  GlowShape(c, BoundsOf(hull), [&](float x, float y) { return SdPolygon(x, y, hull); },
            WithAlpha(kCyan, 0.7f), 2);
  // A 1.5-pixel ink outline around a pale cyan hull, drawn after the halo.
  Outlined(c, BoundsOf(hull), [&](float x, float y) { return SdPolygon(x, y, hull); },
           Col(0.55f, 0.95f, 1), 1.5f);
  std::vector<Pt> cockpit = {{18, 9}, {22, 19}, {18, 17}, {14, 19}};
  Poly(c, cockpit, kWhite);
  // The flame runs from inside the notch to just past the bottom edge and is drawn last so it
  // shows over the hull.
  Line(c, 18, 27, 18, 32, 3, kOrange);  // engine flame
}

// One cuddler: body shape 0..6, hue, eye style; all drawn at 36 x 36 for 18-unit display.
void Cuddler(Canvas& c, int shape, Rgba body, int eyes, int mouth) {
  // cy is one pixel below the frame centre, leaving room above for the ears, antennae and curl.
  const float cx = 18, cy = 19;
  // A std::function holds whichever shape lambda the switch picks, since each lambda has its own
  // type.
  std::function<float(float, float)> d;
  // Shape numbers 6 and above all fall to the pear drop.
  switch (shape) {
    case 0:  // round blob
      d = [=](float x, float y) { return SdCircle(x, y, cx, cy, 12.5f); };
      break;
    case 1:  // squarish block
      d = [=](float x, float y) { return SdRoundBox(x, y, cx, cy, 12, 11, 5); };
      break;
    case 2:  // ghost with a wavy hem
      d = [=](float x, float y) {
        float top = SdCircle(x, y, cx, cy - 2, 11.5f);
        float box = SdRoundBox(x, y, cx, cy + 4, 11.5f, 8, 1);
        float hem = y - (cy + 11 - 2.5f * std::cos((x - cx) * 0.9f));
        // The min joins the dome and the box. The max then removes everything below the hem, a
        // curve rising and falling by 2.5 pixels across the width.
        return std::max(std::min(top, box), hem);
      };
      break;
    case 3:  // spiky urchin
      d = [=](float x, float y) {
        float a = std::atan2(y - cy, x - cx);
        // The radius swings 2.5 pixels around 11 with eight lobes, from 8.5 to 13.5. The result is
        // only an approximate distance.
        return Len(x - cx, y - cy) - (11 + 2.5f * std::cos(a * 8));
      };
      break;
    case 4:  // cat: round with two ears
      d = [=](float x, float y) {
        float head = SdCircle(x, y, cx, cy + 1, 11.5f);
        // Each ear is a triangle, rebuilt for every sampled point, and joined to the head by min.
        std::vector<Pt> e1 = {{cx - 12, cy - 3}, {cx - 10, cy - 16}, {cx - 2, cy - 9}};
        std::vector<Pt> e2 = {{cx + 12, cy - 3}, {cx + 10, cy - 16}, {cx + 2, cy - 9}};
        return std::min(head, std::min(SdPolygon(x, y, e1), SdPolygon(x, y, e2)));
      };
      break;
    case 5:  // bug with antennae balls
      d = [=](float x, float y) {
        float b = SdRoundBox(x, y, cx, cy + 2, 12, 10, 9);
        float a1 = UdSegment(x, y, cx - 4, cy - 6, cx - 8, cy - 14) - 1.3f;
        float a2 = UdSegment(x, y, cx + 4, cy - 6, cx + 8, cy - 14) - 1.3f;
        float b1 = SdCircle(x, y, cx - 8, cy - 14, 2.8f), b2 = SdCircle(x, y, cx + 8, cy - 14, 2.8f);
        // The braced list picks the least of the body, both antenna stalks and both balls.
        return std::min({b, a1, a2, b1, b2});
      };
      break;
    default:  // pear drop with a leaf curl on top
      d = [=](float x, float y) {
        float bottom = SdCircle(x, y, cx, cy + 3, 11);
        float top = SdCircle(x, y, cx, cy - 5, 7.5f);
        // A smooth minimum of the two circles over 5 pixels. Far from the join, k reaches 0 or 1
        // and picks the nearer circle; near the join the -5k(1 - k) term rounds the waist.
        float k = Clamp01(0.5f + 0.5f * (top - bottom) / 5);
        float blend = top * (1 - k) + bottom * k - 5 * k * (1 - k);
        // The curl is a half arc of radius 4 above the head, thickened to a 3-pixel stroke.
        float curl = UdArc(x, y, cx + 4, cy - 14, 4, -kPi, 0) - 1.5f;
        return std::min(blend, curl);
      };
      break;
  }
  // The whole frame except a one-pixel border, so the glow and outline cannot reach the edge.
  Box b{1, 1, 35, 35};
  GlowShape(c, b, d, WithAlpha(body, 0.55f), 1.6f);
  // A 1.6-pixel ink outline under the body.
  FillShape(c, b, [&](float x, float y) { return d(x, y) - 1.6f; }, kInk);
  FillShapeWith(c, b, d, [&](float x, float y) {
    // The body is lit from a point up and left of centre: light at that point, darker and inked 16
    // pixels away.
    float t = Clamp01(Len(x - (cx - 4), y - (cy - 5)) / 16);
    return Mix(Mix(body, kWhite, 0.45f), Mix(body, kInk, 0.25f), t);
  });
  // Face.
  float ey = cy - 1;
  // Each eye is an ink rim, a white eyeball, a pupil pushed down and right, and a small highlight
  // up and left.
  auto eye = [&](float x, float r) {
    Disc(c, x, ey, r + 1, kInk);
    Disc(c, x, ey, r, kWhite);
    Disc(c, x + 0.6f, ey + 0.8f, r * 0.55f, kInk);
    Disc(c, x - r * 0.3f, ey - r * 0.35f, r * 0.28f, kWhite);
  };
  // Eye styles 3 and above fall to three small eyes.
  switch (eyes) {
    case 0:
      eye(cx - 5, 3.4f);
      eye(cx + 5, 3.4f);
      break;
    case 1:  // one big eye
      eye(cx, 5.2f);
      break;
    case 2:  // happy closed eyes
      // Closed eyes are upper half arcs, drawn as thin ink strokes with a short glow.
      NeonArc(c, cx - 5, ey + 1.5f, 2.8f, -kPi, 0, 1.8f, kInk, 0.5f);
      NeonArc(c, cx + 5, ey + 1.5f, 2.8f, -kPi, 0, 1.8f, kInk, 0.5f);
      break;
    default:  // three small eyes
      eye(cx - 6, 2.5f);
      eye(cx, 2.8f);
      eye(cx + 6, 2.5f);
      break;
  }
  float my = cy + 6.5f;
  switch (mouth) {
    case 0:  // smile
      // The smile is the lower arc from 0.3 to π - 0.3, thickened 0.9 pixels each side.
      FillShape(c, Box{cx - 5, my - 3, cx + 5, my + 4},
                [=](float x, float y) { return UdArc(x, y, cx, my - 2.5f, 3.5f, 0.3f, kPi - 0.3f) - 0.9f; },
                kInk);
      break;
    case 1:  // open "o"
      // An ink mouth with a smaller red disc inside, set a little low.
      Disc(c, cx, my + 0.5f, 2.3f, kInk);
      Disc(c, cx, my + 1, 1.2f, kRed);
      break;
    case 2:  // cat mouth "w"
      FillShape(c, Box{cx - 5, my - 2, cx + 5, my + 3}, [=](float x, float y) {
        // Two small lower half arcs side by side make the "w".
        return std::min(UdArc(x, y, cx - 1.6f, my - 1, 1.6f, 0, kPi),
                        UdArc(x, y, cx + 1.6f, my - 1, 1.6f, 0, kPi)) - 0.8f;
      }, kInk);
      break;
    default:  // tongue out
      FillShape(c, Box{cx - 5, my - 3, cx + 5, my + 4},
                [=](float x, float y) { return UdSegment(x, y, cx - 3, my - 1, cx + 3, my - 1) - 0.9f; },
                kInk);
      // A pink tongue disc drawn over the straight mouth line, just right of centre.
      Disc(c, cx + 1, my + 0.8f, 1.8f, Col(1, 0.45f, 0.6f));
      break;
  }
  // Blush.
  if (eyes != 1) {
    Disc(c, cx - 9, cy + 4, 1.8f, WithAlpha(Col(1, 0.4f, 0.55f), 0.6f));
    Disc(c, cx + 9, cy + 4, 1.8f, WithAlpha(Col(1, 0.4f, 0.55f), 0.6f));
  }
}

bool MakeSprites(const std::string& dir) {
  // A 7 × 7 sheet of 36-pixel frames. Frame 0 is the craft, frames 7..34 the 28 cuddlers, and the
  // rest stay empty.
  Sheet s(36, 36, 7, 7);
  s.Draw(0, [&](Canvas& c) { Craft(c); });
  const Rgba hues[8] = {kRed, kOrange, kYellow, kGreen, kCyan, kBlue, kViolet, kMagenta};
  for (int k = 0; k < 28; ++k) {
    // Every shape appears four times with varying looks. For k = 8: shape 1, hue 1 (orange), eyes
    // 2, mouth 1. For k = 0: shape 0, red, eyes 0, mouth 0.
    int shape = k % 7, hue = (k * 3 + k / 7) % 8, eyes = (k / 7 + shape) % 4, mouth = (k + k / 7) % 4;
    // The lambda captures shape, hue, eyes and mouth by reference, which holds because Draw calls
    // it before the next pass.
    s.Draw(7 + k, [&](Canvas& c) { Cuddler(c, shape, hues[hue], eyes, mouth); });
  }
  return Write(s.all, dir, "617/gfx.png");
}

}  // namespace

// Every maker runs even after one fails, because results are combined with &=. The result is true
// only when every file was written.
bool MakeImages(const std::string& dir, const Fonts& F) {
  bool ok = true;
  ok &= MakeGameFont(dir, F);
  ok &= MakeDefaultFont(dir, F);
  ok &= MakeStudioLogo(dir, F);
  ok &= MakeTitleLogo(dir, F);
  ok &= MakeParticles(dir);
  ok &= MakeButtons(dir);
  ok &= MakeIcons(dir, F);
  ok &= MakeCircles(dir);
  ok &= MakeOptions(dir, F);
  ok &= MakeScoreboard(dir);
  ok &= MakeMenu(dir);
  ok &= MakeWave(dir);
  ok &= MakeSprites(dir);
  return ok;
}

}  // namespace datagen
