// The draw state, the sprite list and the render pass. See kelo/draw.h.
#include "kelo/draw.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "framework/app.h"
#include "framework/graphics.h"
#include "host/vt_string.h"
#include "kelo/controls.h"
#include "kelo/particles.h"
#include "kelo/profile.h"
#include "kelo/text.h"

// ---- globals -----------------------------------------------------------------------------
float KELO_DrawStyle[50];                  // kStyle... elements
float KELO_Draw[kSprListFloats];           // the list the update writes
int Sprtup = 0;                            // records in KELO_Draw
float KELO_Buffer[kSprListFloats];         // the list the render pass draws
int Bufferup = 0;                          // records in KELO_Buffer
std::shared_ptr<Image> KELO_Img[kImgSlots];
int KELO_ImgD[kImgSlots];                  // frames per slot; raised to 1 by the render pass
int KELO_TargetSize = 800;
float KELO_Scale = 0;                      // window pixels per virtual unit
int KELO_NoDraw = 0;
int jscrw = 800, jscrh = 600;              // virtual screen
int RealW = 0, RealH = 0, WRealW = 0, WRealH = 0;
int KELO_Orientation = 0;                  // 1: portrait at the start of the last pass
float scrx = 0, scry = 0;                  // camera
float aimx = 0, aimy = 0;                  // camera target
float KELO_ScrollX = 0, KELO_ScrollY = 0;  // camera's last step
float KELO_Data[50];                       // statistics
ShownFrame KELO_Shown;                     // what the window shows, for the next pass

void keloDrawInit() {
  std::fill(std::begin(KELO_DrawStyle), std::end(KELO_DrawStyle), 0.0f);
  std::fill(std::begin(KELO_Draw), std::end(KELO_Draw), 0.0f);
  Sprtup = 0;
  std::fill(std::begin(KELO_Buffer), std::end(KELO_Buffer), 0.0f);
  Bufferup = 0;
  for (auto& img : KELO_Img) img.reset();
  std::fill(std::begin(KELO_ImgD), std::end(KELO_ImgD), 0);
  KELO_TargetSize = 800;
  KELO_Scale = 0;
  KELO_NoDraw = 0;
  jscrw = 800;
  jscrh = 600;
  RealW = RealH = WRealW = WRealH = 0;
  KELO_Orientation = 0;
  scrx = scry = aimx = aimy = 0;
  KELO_ScrollX = KELO_ScrollY = 0;
  std::fill(std::begin(KELO_Data), std::end(KELO_Data), 0.0f);
  KELO_Shown = ShownFrame();
}

static float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// ---- draw state --------------------------------------------------------------------------

void SetCol(float r, float g, float b, float a) {
  KELO_DrawStyle[kStyleRed] = Clamp(r, 0, 255);
  KELO_DrawStyle[kStyleGreen] = Clamp(g, 0, 255);
  KELO_DrawStyle[kStyleBlue] = Clamp(b, 0, 255);
  if (a != kKeepAlpha) KELO_DrawStyle[kStyleAlpha] = Clamp(a, 0, 1);
}

void Alpha(float a) { KELO_DrawStyle[kStyleAlpha] = Clamp(a, 0, 1); }

void SetSize(float sx, float sy) {
  KELO_DrawStyle[kStyleSizeX] = sx;
  KELO_DrawStyle[kStyleSizeY] = sy == kSameSize ? sx : sy;
}

void SetRot(float degrees) { KELO_DrawStyle[kStyleRot] = degrees; }

// Starts record Sprtup with the draw state and its kind; nullptr once the list is full.
static float* NewRecord(int kind) {
  if (KELO_NoDraw || Sprtup > kSprLastIndex || Sprtup < 0) return nullptr;
  float* rec = KELO_Draw + Sprtup * kSprFloats;
  std::copy(KELO_DrawStyle, KELO_DrawStyle + 9, rec);
  rec[kSprKind] = float(kind);
  ++Sprtup;
  return rec;
}

void SetSkew(float kx, float ky) {
  KELO_DrawStyle[kStyleSkewX] = kx;
  KELO_DrawStyle[kStyleSkewY] = ky;
  NewRecord(kSprSkew);
}

void Ink(int type, float brightness) {
  // The 0.1 and 0.3 factors are the float constants.
  static const float kPalette[10][3] = {
      {0.3f, 0.3f, 0.3f},  // any other type: grey
      {1, 0.1f, 0.1f},     // red
      {1, 0.5f, 0.1f},     // orange
      {1, 1, 0.1f},        // yellow
      {0.1f, 1, 0.1f},     // green
      {0.1f, 1, 1},        // cyan
      {0.1f, 0.1f, 1},     // blue
      {0.5f, 0.1f, 1},     // purple
      {1, 0.1f, 0.5f},     // pink
      {1, 1, 1},           // white
  };
  const float* f = kPalette[type >= 1 && type <= 9 ? type : 0];
  for (int c = 0; c < 3; ++c)
    KELO_DrawStyle[kStyleRed + c] = Clamp(f[c] * brightness * 255, 0, 255);
}

// The colour of a hue angle: three cosines 120 degrees apart.
static void HueColour(float hue, float amount, float brightness, float* out) {
  float a = 0.5f * amount;
  float b = brightness - 1;
  for (int c = 0; c < 3; ++c) {
    float v = KeloCos(hue + 120.0f * c) * a + 0.5f + b;
    out[c] = Clamp(v * 255, 0, 255);
  }
}

void InkRot(float hue, float amount, float brightness) {
  HueColour(hue, amount, brightness, KELO_DrawStyle + kStyleRed);
}

void BGRot(float hue, float amount, float brightness) {
  HueColour(hue, amount, brightness, KELO_DrawStyle + kStyleBgTargetRed);
  KELO_DrawStyle[kStyleBgAlpha] = 1;
}

void ResetDraw() {
  if (Sprtup > 0 && (KELO_DrawStyle[kStyleSkewX] != 0 || KELO_DrawStyle[kStyleSkewY] != 0)) {
    // Records added later must not inherit the skew at render time.
    KELO_DrawStyle[kStyleSkewX] = 0;
    KELO_DrawStyle[kStyleSkewY] = 0;
    NewRecord(kSprSkew);
  }
  KELO_DrawStyle[kStyleAlpha] = 1;
  KELO_DrawStyle[kStyleRed] = KELO_DrawStyle[kStyleGreen] = KELO_DrawStyle[kStyleBlue] = 255;
  KELO_DrawStyle[kStyleSizeX] = KELO_DrawStyle[kStyleSizeY] = 1;
  KELO_DrawStyle[kStyleRot] = 0;
  KELO_DrawStyle[kStyleSkewX] = KELO_DrawStyle[kStyleSkewY] = 0;
}

void SetCLSCol(int r, int g, int b, float a) {
  KELO_DrawStyle[kStyleBgTargetRed] = float(std::clamp(r, 0, 255));
  KELO_DrawStyle[kStyleBgTargetGreen] = float(std::clamp(g, 0, 255));
  KELO_DrawStyle[kStyleBgTargetBlue] = float(std::clamp(b, 0, 255));
  KELO_DrawStyle[kStyleBgAlpha] = Clamp(a, 0, 1);
}

// ---- records -----------------------------------------------------------------------------

void DrawImg(int slot, float x, float y, int frame) {
  if (slot < 1 || slot > kImgDrawable) return;
  float* rec = NewRecord(kSprImage);
  if (!rec) return;
  // A slot never loaded has no frame count yet; count it as one frame.
  int frames = KELO_ImgD[slot] > 0 ? KELO_ImgD[slot] : 1;
  rec[kSprSlot] = float(slot);
  rec[kSprX] = x;
  rec[kSprY] = y;
  rec[kSprFrame] = float(frame % frames);
}

static void Box(int kind, float x, float y, float w, float h, float ax, float ay) {
  float* rec = NewRecord(kind);
  if (!rec) return;
  rec[kSprX] = x - w * ax * 0.5f;
  rec[kSprY] = y - h * ay * 0.5f;
  rec[kSprW] = w;
  rec[kSprH] = h;
}

void Rect(float x, float y, float w, float h, float ax, float ay) {
  Box(kSprRect, x, y, w, h, ax, ay);
}

void Oval(float x, float y, float w, float h, float ax, float ay) {
  Box(kSprOval, x, y, w, h, ax, ay);
}

// Points go to consecutive elements from kSprX: first, second and third point.
static_assert(kSprY == kSprX + 1 && kSprX2 == kSprX + 2 && kSprY2 == kSprX + 3 &&
              kSprX3 == kSprX + 4 && kSprY3 == kSprX + 5);
static void Points(int kind, std::initializer_list<float> xy) {
  float* rec = NewRecord(kind);
  if (rec) std::copy(xy.begin(), xy.end(), rec + kSprX);
}

void Line(float x1, float y1, float x2, float y2) { Points(kSprLine, {x1, y1, x2, y2}); }

void Tri(float x1, float y1, float x2, float y2, float x3, float y3) {
  Points(kSprTri, {x1, y1, x2, y2, x3, y3});
}

void Triangle(float x1, float y1, float x2, float y2, float x3, float y3) {
  Tri(x1, y1, x2, y2, x3, y3);
}

// ---- hand-over ---------------------------------------------------------------------------

void Buffer() {
  DoParticles();
  if (KELO_DebugMode == 1) {
    ResetDraw();
    KELO_DrawStyle[kStyleSizeX] = KELO_DrawStyle[kStyleSizeY] = 0.5f;
    if (KELO_Font != 0) {
      String line = String("Update ") + String(KeloTrunc(KELO_Data[kDataUpdatesPerSec])) +
                    " - Render " + String(KeloTrunc(KELO_Data[kDataRendersPerSec])) + " (" +
                    String(KeloTrunc(KELO_Data[kDataRecordsDrawn])) + " sprites)";
      Text(16, float(jscrh - 32), line, 0, 0);
    }
  }
  // Fewer records than this mean an update that drew (almost) nothing, such as a frame
  // between screens: the previous picture stays.
  if (Sprtup > kSprHandOverMin) {
    // Sprtup is public: whatever it was set to, copy no more than the list holds.
    Bufferup = std::min(Sprtup, kSprLastIndex + 1);
    std::copy(KELO_Draw, KELO_Draw + Bufferup * kSprFloats, KELO_Buffer);
    Sprtup = 0;
  }
}

// ---- render pass -------------------------------------------------------------------------

// The virtual screen from the window size. The divisions run in extended precision, so
// 1920 x 1080 gives 799 x 449 as it always has.
static void VirtualScreen(int w, int h) {
  RealW = WRealW = w;
  RealH = WRealH = h;
  long double target = KELO_TargetSize;
  long double scale = std::max(w / target, h / target);
  if (KELO_Replaying && jscrw > 0 && jscrh > 0 && (int(w / scale) != jscrw || int(h / scale) != jscrh)) {
    // A replay keeps the screen it was played on, fitted into this window.
    scale = std::min((long double)w / jscrw, (long double)h / jscrh);
    KELO_Scale = float(scale);
    return;
  }
  KELO_Scale = float(scale);
  // A window of no size (minimised) keeps the last virtual screen instead of dividing by 0.
  if (!(scale > 0)) return;
  jscrw = int(w / scale);
  jscrh = int(h / scale);
}

// Whether a drawing record can change no pixel: alpha 0 adds nothing under either blend,
// and an image of size 0 or a rectangle or oval without area covers nothing.
static bool DrawsNothing(const float* rec, int kind) {
  if (kind == kSprSkew) return false;
  if (!(rec[kSprAlpha] > 0)) return true;
  if (kind == kSprImage) return rec[kSprSizeX] == 0 || rec[kSprSizeY] == 0;
  if (kind == kSprRect || kind == kSprOval) return rec[kSprW] == 0 || rec[kSprH] == 0;
  return false;
}

static void DrawRecord(const float* rec) {
  const int kind = KeloTrunc(rec[kSprKind]);
  if (DrawsNothing(rec, kind)) return;
  SetAlpha(rec[kSprAlpha]);
  SetColor(rec[kSprRed], rec[kSprGreen], rec[kSprBlue]);
  switch (kind) {
    case kSprImage: {
      int slot = KeloTrunc(rec[kSprSlot]);
      int frame = KeloTrunc(rec[kSprFrame]);
      if (slot < 0 || slot >= kImgSlots) break;
      const std::shared_ptr<Image>& img = KELO_Img[slot];
      // A slot whose file failed to load, or a frame it does not have, draws nothing.
      if (!img || frame < 0 || frame >= img->Frames()) break;
      DrawImage2(img, rec[kSprX], rec[kSprY], rec[kSprRot], rec[kSprSizeX], rec[kSprSizeY],
                 frame);
      break;
    }
    case kSprRect:
      DrawRect(rec[kSprX], rec[kSprY], rec[kSprW], rec[kSprH]);
      break;
    case kSprOval:
      DrawOval(rec[kSprX], rec[kSprY], rec[kSprW], rec[kSprH]);
      break;
    case kSprTri: {
      static std::vector<float> verts(6);
      std::copy(rec + kSprX, rec + kSprY3 + 1, verts.begin());
      DrawPoly(verts);
      break;
    }
    case kSprLine:
      DrawLine(rec[kSprX], rec[kSprY], rec[kSprX2], rec[kSprY2]);
      break;
    case kSprSkew:
      // Replaces the base matrix, overscan included, for the rest of the pass.
      SetMatrix(KELO_Scale, rec[kSprSkewY], rec[kSprSkewX], KELO_Scale, 0, 0);
      break;
    default:
      break;
  }
}

// Whether a pass would draw exactly the picture of the last one drawn. Only an opaque
// background makes the picture the records' alone (it covers every pixel); the images are
// compared by the objects in their slots, which stay alive in KELO_Shown meanwhile.
static bool SameAsShown(const ShownFrame& now) {
  const ShownFrame& was = KELO_Shown;
  if (!was.valid || now.bg[3] != 1) return false;
  if (now.width != was.width || now.height != was.height ||
      now.graphicsSeq != was.graphicsSeq || now.overscan != was.overscan ||
      now.scale != was.scale || std::memcmp(now.bg, was.bg, sizeof now.bg) != 0)
    return false;
  const size_t floats = size_t(Bufferup) * kSprFloats;
  if (was.records.size() != floats ||
      (floats > 0 && std::memcmp(was.records.data(), KELO_Buffer, floats * sizeof(float)) != 0))
    return false;
  for (int i = 0; i < kImgSlots; ++i)
    if (KELO_Img[i].get() != was.images[i].get()) return false;
  return true;
}

static void RememberShown(const ShownFrame& now) {
  ShownFrame& was = KELO_Shown;
  was.valid = now.bg[3] == 1;
  if (!was.valid) return;
  was.width = now.width;
  was.height = now.height;
  was.graphicsSeq = now.graphicsSeq;
  std::memcpy(was.bg, now.bg, sizeof was.bg);
  was.overscan = now.overscan;
  was.scale = now.scale;
  was.records.assign(KELO_Buffer, KELO_Buffer + size_t(Bufferup) * kSprFloats);
  for (int i = 0; i < kImgSlots; ++i)
    if (was.images[i] != KELO_Img[i]) was.images[i] = KELO_Img[i];
}

void RenderWorld() {
  KELO_Orientation = jscrh > jscrw ? 1 : 0;
  for (int i = 0; i <= kImgDrawable; ++i)
    if (KELO_ImgD[i] < 1) KELO_ImgD[i] = 1;
  Bufferup = std::clamp(Bufferup, 0, kSprMaxDrawn);

  KELO_Data[kDataRendersTotal] += 1;
  KELO_Data[kDataRendersCounted] += 1;
  if (std::abs(float(Millisecs()) - KELO_Data[kDataRenderSampleMs]) >= 1000) {
    KELO_Data[kDataRendersPerSec] = KELO_Data[kDataRendersCounted];
    KELO_Data[kDataRendersCounted] = 0;
    KELO_Data[kDataRenderSampleMs] = float(Millisecs());
  }

  int w = DeviceWidth(), h = DeviceHeight();
  VirtualScreen(w, h);

  // The background rectangle is the frame's only clear: a background alpha below 1 lets
  // the previous picture show through.
  ShownFrame now;
  now.width = w;
  now.height = h;
  now.graphicsSeq = vtGraphicsSeq;
  if (KELO_Paused == 1) {
    now.bg[3] = 1;
  } else {
    for (int i = 0; i < 3; ++i) now.bg[i] = KELO_DrawStyle[kStyleBgRed + i];
    now.bg[3] = KELO_DrawStyle[kStyleBgAlpha];
  }
  now.overscan = float(KELO_Set[kSetOverscan]);
  now.scale = KELO_Scale;
  if (SameAsShown(now) && KeepShownFrame()) {
    // The window shows this very picture already: nothing to draw.
  } else {
    SetColor(now.bg[0], now.bg[1], now.bg[2]);
    SetAlpha(now.bg[3]);
    DrawRect(-128, -128, float(w + 256), float(h + 256));

    float o = now.overscan;
    float f = (1 - 2 * o / 101) * KELO_Scale;
    SetMatrix(f, 0, 0, f, 0, 0);
    Transform(1, 0, 0, 1, 10 * o, w > 0 ? 10 * o * float(h) / float(w) : 0);
    SetBlend(0);

    for (int k = 0; k < Bufferup; ++k) DrawRecord(KELO_Buffer + k * kSprFloats);
    RememberShown(now);
  }

  ResetDraw();
  KELO_Data[kDataRecordsDrawn] = float(Bufferup);

  KELO_ScrollX = (scrx - aimx) * 0.125f;
  scrx -= KELO_ScrollX;
  KELO_ScrollY = (scry - aimy) * 0.125f;
  scry -= KELO_ScrollY;
}
