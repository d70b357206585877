// The virtual screen, the draw state and the sprite list.
//
// Nothing draws during the update: game and framework code add 20-float sprite records to
// KELO_Draw with the draw state current at that moment; Buffer hands the list over at the
// end of the update and RenderWorld draws the handed-over list through the graphics module,
// scaled from the virtual screen (longer side 800 units) to the window. Main thread only.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "kelo/state.h"  // the callers' sentinels kKeepAlpha and kSameSize

class Image;

// ---- sprite records ----------------------------------------------------------------------
// Record k occupies elements kSprFloats*k .. kSprFloats*k + 19 of KELO_Draw and KELO_Buffer.
constexpr int kSprFloats = 20;
constexpr int kSprListFloats = 150000;  // 7500 records of room in each list
constexpr int kSprLastIndex = 5000;     // records are added while Sprtup <= this
constexpr int kSprMaxDrawn = 4999;      // the render pass draws at most this many
constexpr int kSprHandOverMin = 15;     // Buffer hands over only more records than this

// Elements 0..8 copy KELO_DrawStyle[0..8].
constexpr int kSprAlpha = 0;
constexpr int kSprRed = 1;
constexpr int kSprGreen = 2;
constexpr int kSprBlue = 3;
constexpr int kSprSizeX = 4;
constexpr int kSprSizeY = 5;
constexpr int kSprRot = 6;
constexpr int kSprSkewX = 7;
constexpr int kSprSkewY = 8;
constexpr int kSprKind = 9;
constexpr int kSprSlot = 10;   // image slot (kind 1)
constexpr int kSprX = 11;      // x (kinds 1-3); first point x (kinds 4, 5)
constexpr int kSprY = 12;      // y; first point y
constexpr int kSprFrame = 13;  // frame (kind 1)
constexpr int kSprW = 13;      // width (kinds 2, 3)
constexpr int kSprH = 14;      // height (kinds 2, 3)
constexpr int kSprX2 = 13;     // second point (kinds 4, 5)
constexpr int kSprY2 = 14;
constexpr int kSprX3 = 15;     // third point (kind 4)
constexpr int kSprY3 = 16;

// Record kinds.
constexpr int kSprImage = 1;
constexpr int kSprRect = 2;
constexpr int kSprOval = 3;
constexpr int kSprTri = 4;
constexpr int kSprLine = 5;
constexpr int kSprSkew = 101;  // draws nothing: sets the skew for the records after it

// ---- draw state: KELO_DrawStyle elements -------------------------------------------------
constexpr int kStyleAlpha = 0;   // 0 to 1
constexpr int kStyleRed = 1;     // 0 to 255
constexpr int kStyleGreen = 2;
constexpr int kStyleBlue = 3;
constexpr int kStyleSizeX = 4;
constexpr int kStyleSizeY = 5;
constexpr int kStyleRot = 6;     // degrees
constexpr int kStyleSkewX = 7;
constexpr int kStyleSkewY = 8;
constexpr int kStyleBgRed = 11;  // current background colour, eased toward the target
constexpr int kStyleBgGreen = 12;
constexpr int kStyleBgBlue = 13;
constexpr int kStyleBgAlpha = 14;
constexpr int kStyleBgTargetRed = 15;
constexpr int kStyleBgTargetGreen = 16;
constexpr int kStyleBgTargetBlue = 17;

// ---- KELO_Data elements ------------------------------------------------------------------
constexpr int kDataUpdatesPerSec = 1;
constexpr int kDataRendersPerSec = 2;
constexpr int kDataRecordsDrawn = 3;
constexpr int kDataUpdateSampleMs = 6;
constexpr int kDataRenderSampleMs = 7;
constexpr int kDataUpdatesCounted = 8;
constexpr int kDataRendersCounted = 9;
constexpr int kDataUpdatesTotal = 48;
constexpr int kDataRendersTotal = 49;

// Image slots: 1-69 the game's own, 70-99 the framework's common images; 100-149 exist
// but DrawImg ignores them.
constexpr int kImgSlots = 150;
constexpr int kImgDrawable = 99;

// Degrees to radians, as the graphics module turns them.
constexpr float kKeloDegToRad = 0.017453292f;
// Sine and cosine of degrees: the angle scaled in float, the function in double, the result
// rounded to float.
inline float KeloSin(float degrees) { return float(std::sin(double(degrees * kKeloDegToRad))); }
inline float KeloCos(float degrees) { return float(std::cos(double(degrees * kKeloDegToRad))); }
// Truncation toward zero that saturates at the int range (NaN gives 0), for indices and
// counts computed from floats that game state may have pushed anywhere.
inline int KeloTrunc(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483648.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return int(v);
}

// ---- globals -----------------------------------------------------------------------------
extern float KELO_DrawStyle[50];
extern float KELO_Draw[kSprListFloats];    // written during the update
extern int Sprtup;                         // records in KELO_Draw
extern float KELO_Buffer[kSprListFloats];  // drawn by the render pass
extern int Bufferup;                       // records in KELO_Buffer
extern std::shared_ptr<Image> KELO_Img[kImgSlots];  // loaded by LoadImg / LoadFont
extern int KELO_ImgD[kImgSlots];                    // frame count of each slot
extern int KELO_TargetSize;                // 800: virtual length of the longer side
extern float KELO_Scale;                   // window pixels per virtual unit; 0 before a pass
// 1 where nothing will ever be rendered (a replay verified on the headless host): no
// records are made, since only the render pass reads them.
extern int KELO_NoDraw;
extern int jscrw, jscrh;                   // virtual screen; 800 x 600 before a pass
extern int RealW, RealH, WRealW, WRealH;   // window size in pixels; 0 before a pass
extern int KELO_Orientation;               // 1 when the virtual screen was taller than wide
extern float scrx, scry;                   // camera, eased toward aimx, aimy per render pass
extern float aimx, aimy;                   // camera target, set by the game
extern float KELO_ScrollX, KELO_ScrollY;   // the camera's last step
extern float KELO_Data[50];                // statistics (kData... elements)
// KELO_Paused (kelo/state.h) and KELO_DebugMode (kelo/controls.h) are read here too.

// What the last pass drew from, when its background was opaque: a pass from the same is
// the same picture, and the host may keep showing it (KeepShownFrame).
struct ShownFrame {
  bool valid = false;
  int width = 0, height = 0, graphicsSeq = 0;
  float bg[4] = {0, 0, 0, 0};  // background red, green, blue and alpha as drawn
  float overscan = 0, scale = 0;
  std::vector<float> records;
  std::shared_ptr<Image> images[kImgSlots];
};
extern ShownFrame KELO_Shown;

void keloDrawInit();  // every global above to its initial value

// ---- draw state --------------------------------------------------------------------------
void SetCol(float r, float g, float b, float a = kKeepAlpha);
void Alpha(float a);
void SetSize(float sx, float sy = kSameSize);
void SetRot(float degrees);
void SetSkew(float kx, float ky);  // also adds a kind-101 record
void Ink(int type, float brightness = 1);
void InkRot(float hue, float amount, float brightness = 1);
void ResetDraw();
void SetCLSCol(int r, int g, int b, float a);  // target background colour
void BGRot(float hue, float amount, float brightness = 1);

// ---- records (each adds at most one record) ----------------------------------------------
void DrawImg(int slot, float x, float y, int frame = 0);
void Rect(float x, float y, float w, float h, float ax = 0, float ay = 0);
void Oval(float x, float y, float w, float h, float ax = 0, float ay = 0);
void Line(float x1, float y1, float x2, float y2);
void Tri(float x1, float y1, float x2, float y2, float x3, float y3);
void Triangle(float x1, float y1, float x2, float y2, float x3, float y3);

// ---- hand-over and render pass -----------------------------------------------------------
void Buffer();       // end of every update: particles, statistics line, hand-over
void RenderWorld();  // the whole render pass, between BeginRender and EndRender
