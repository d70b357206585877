// Text, the bitmap font and image slots.
//
// Images live in numbered slots (KELO_Img, kelo/draw.h) loaded from the data folder; the
// font is itself a slot of 128 frames of 64 x 64. Text lays a string out glyph by glyph with
// its own advance table and adds one image record per visible glyph to the sprite list;
// nothing here draws directly. Main thread only.
#pragma once

#include "host/vt_string.h"
#include "kelo/draw.h"

constexpr int kFontKernCount = 112;  // character codes 32 to 143
constexpr int kFontFrames = 128;
constexpr int kFontFrameSize = 64;
constexpr int kTextEscape = 172;     // followed by a letter: a button icon

extern float KELO_ImgW[kImgSlots];  // frame width and height given to LoadImg
extern float KELO_ImgH[kImgSlots];
extern int KELO_Font;                       // slot holding the font; 0 while none
extern int KELO_FontKern[kFontKernCount];   // advance of codes 32..143, in font units
// KELO_GameNum (kelo/profile.h) names the game's image folder; KeyPadMouse
// (kelo/controls.h) chooses the icon set of the escapes.

void keloTextInit();  // every global above to its initial value (the advance table too)

// Slot > 69: "common/<name>.png"; otherwise "<KELO_GameNum>/<name>.png". Slots outside
// 0..149 are ignored.
void LoadImg(int slot, const String& name, int w, int h, int frames);
// The data file behind an image slot, by the rule above.
String ImagePath(int slot, const String& name);
void LoadFont(int slot, const String& name);

// Adds the glyph records of str and returns the x after the last glyph, truncated. ax, ay:
// 0 left/top, 1 centre, 2 right/bottom. With no font loaded it adds nothing and returns 0.
int Text(float x, float y, const String& str, float ax = 0, float ay = 0, float wavePhase = 0,
         float waveAmp = 0);

// The last n characters of 24 copies of pad followed by str.
String rstr(const String& str, int n, const String& pad);
