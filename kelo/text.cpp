// Image slots, the bitmap font and text layout. See kelo/text.h.
#include "kelo/text.h"

#include <algorithm>

#include "framework/app.h"
#include "framework/graphics.h"
#include "kelo/controls.h"
#include "kelo/profile.h"

// ---- globals -----------------------------------------------------------------------------
float KELO_ImgW[kImgSlots];            // frame width given to LoadImg
float KELO_ImgH[kImgSlots];            // frame height given to LoadImg
int KELO_Font = 0;                     // the font's slot; 0 while none
int KELO_FontKern[kFontKernCount];     // advances of codes 32..143

static void SetKern(const char* chars, int advance) {
  for (const char* c = chars; *c; ++c) KELO_FontKern[*c - 32] = advance;
}

void keloTextInit() {
  std::fill(std::begin(KELO_ImgW), std::end(KELO_ImgW), 0.0f);
  std::fill(std::begin(KELO_ImgH), std::end(KELO_ImgH), 0.0f);
  KELO_Font = 0;
  std::fill(std::begin(KELO_FontKern), std::end(KELO_FontKern), 22);
  SetKern(" ", 24);
  SetKern("!',.:;`l|", 9);
  SetKern("i", 11);
  SetKern("()[]", 15);
  SetKern("\"", 17);
  SetKern("j{}", 18);
  SetKern("*", 23);
  for (int c = 127; c <= 143; ++c) KELO_FontKern[c - 32] = 0;
}

// ---- slots -------------------------------------------------------------------------------

String ImagePath(int slot, const String& name) {
  // Slots 70 and up are the framework's common images; below, the game's own folder.
  if (slot > 69) return String("common/") + name + ".png";
  return String(KELO_GameNum) + "/" + name + ".png";
}

void LoadImg(int slot, const String& name, int w, int h, int frames) {
  if (slot < 0 || slot >= kImgSlots) return;
  KELO_ImgD[slot] = frames;
  KELO_ImgW[slot] = float(w);
  KELO_ImgH[slot] = float(h);
  // A count of 0 or below gives an image without frames; nothing draws from it.
  KELO_Img[slot] = LoadImage2(ImagePath(slot, name), w, h, std::max(frames, 0),
                              Image::HandleAtCentre);
}

void LoadFont(int slot, const String& name) {
  if (slot < 0 || slot >= kImgSlots) return;
  KELO_Img[slot] = LoadImage2(ImagePath(slot, name), kFontFrameSize, kFontFrameSize,
                              kFontFrames, Image::HandleAtCentre);
  KELO_ImgD[slot] = kFontFrames;
  KELO_Font = slot;
}

// ---- text --------------------------------------------------------------------------------

// Advance of a character code in the width measure and in the layout.
static int Kern(int c) { return c >= 32 && c <= 141 ? KELO_FontKern[c - 32] : 0; }

// Icon frame of the escape letter e (before the +16 of the keyboard set), and its blink
// frame, or -1 for none.
static void IconFrames(int e, int& frame, int& blink) {
  blink = -1;
  switch (e) {
    case 'J': frame = 96, blink = 109; break;
    case 'K': frame = 97, blink = 109; break;
    case 'L': frame = 98, blink = 109; break;
    case 'I': frame = 99, blink = 109; break;
    case 'U': frame = 100, blink = 110; break;
    case 'O': frame = 101, blink = 110; break;
    case 'Q': frame = 102; break;
    case 'E': frame = 103; break;
    case 'F': frame = 104; break;
    case 'W': frame = 105, blink = 104; break;
    case 'S': frame = 106, blink = 104; break;
    case 'A': frame = 107, blink = 104; break;
    case 'D': frame = 108, blink = 104; break;
    default: frame = e; break;
  }
}

int Text(float x, float y, const String& str, float ax, float ay, float wavePhase,
         float waveAmp) {
  if (KELO_Font == 0) return 0;
  const String s = String(" ") + str;
  const int n = s.Length();
  const float sx = KELO_DrawStyle[kStyleSizeX];
  const float sy = KELO_DrawStyle[kStyleSizeY];
  // The layout turns by whole degrees; the glyph records keep the exact rotation.
  const float theta = float(KeloTrunc(KELO_DrawStyle[kStyleRot]));
  const float cs = KeloCos(theta), sn = KeloSin(theta);

  // Measured width: every character but the last; an escape counts 30 and hides the next.
  int width = 0;
  for (int i = 0; i < n - 1; ++i) {
    int c = s[i];
    float w = float(Kern(c));
    if (c == kTextEscape) {
      w = 30;
      ++i;
    }
    width = KeloTrunc(float(width) + w * sx);
  }
  const float L = float(width);

  const float x0 = x - 0.5f * ax * L * cs;
  const float y0 = y + 0.5f * ax * L * sn;
  const float X0 = x0 - 22 * (ay - 1) * sx * sn;
  const float Y0 = y0 - 22 * (ay - 1) * sy * cs;

  float X = X0, Y = Y0;
  int lines = 0;
  const bool blinkPhase = (Millisecs() % 500 + 500) % 500 < 200;
  for (int i = 0; i < n; ++i) {
    int c = s[i];
    if (c == 0) continue;
    int frame, advance;
    if (c == kTextEscape) {
      advance = 56;
      if (i + 1 < n) {
        int blink;
        IconFrames(s[++i], frame, blink);
        if (KeyPadMouse != 1) {
          frame += 16;
        } else if (blink >= 0 && blinkPhase) {
          frame = blink;
        }
      } else {
        frame = 0;  // an escape with nothing after it shows nothing
      }
    } else if (c == '\\' && i + 1 < n && s[i + 1] == 'n') {
      ++i;
      ++lines;
      const float k = float(KELO_FontKern['\\' - 32]);
      X = X0 + lines * k * sy * sn + (k + 16) * sx * cs;
      Y = Y0 + lines * (k + 16) * sy * cs;
      continue;
    } else {
      frame = c - 32;
      advance = c >= 32 && c <= 141 ? Kern(c) : 28;
    }
    if (frame >= 1 && frame <= 127 && X > -128 && X < float(jscrw + 128) && Y > -128 &&
        Y < float(jscrh + 128) && KELO_Font >= 1 && KELO_Font <= kImgDrawable) {
      float dy = waveAmp > 0 ? waveAmp * KeloSin(wavePhase + 0.5f * X) : 0;
      DrawImg(KELO_Font, X, Y + dy, frame);
    }
    X += advance * sx * cs;
    Y -= (advance - 7) * sx * sn;
  }
  return KeloTrunc(X);
}

String rstr(const String& str, int n, const String& pad) {
  String padded;
  for (int i = 0; i < 24; ++i) padded += pad;
  padded += str;
  int len = padded.Length();
  n = std::clamp(n, 0, len);
  return padded.Slice(len - n);
}
