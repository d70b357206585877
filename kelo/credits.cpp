#include "kelo/credits.h"

#include <algorithm>
#include <cmath>

#include "framework/app.h"
#include "kelo/buttons.h"
#include "kelo/controls.h"
#include "kelo/draw.h"
#include "kelo/name_entry.h"
#include "kelo/profile.h"
#include "kelo/sound.h"
#include "kelo/state.h"
#include "kelo/text.h"

String KELO_Cred[kCredLines];  // five lines per entry: a heading and four below it
int KELO_Creds;                // lines in use, 5 per entry
int KELO_CredTickA;            // animation angle, degrees
int KELO_CredTickB;            // first line of the entry on show

namespace {
float Clamp01(float v) { return std::clamp(v, 0.f, 1.f); }

constexpr int kLatchLeave = 38;
const char* const kStudio = "the Hatchwarden team";
const char* const kHandle = "Hatchwarden";  // short enough for the author block's corner
const char* const kSite = "Hatchwarden studio";
const char* const kLanguage = "C++20";
const char* const kLanguageSite = "isocpp.org";
}  // namespace

void keloCreditsInit() {
  std::fill(std::begin(KELO_Cred), std::end(KELO_Cred), String());
  KELO_Creds = 0;
  KELO_CredTickA = 0;
  KELO_CredTickB = 0;
}

void AddCredit(const String& line1, const String& line2, const String& line3,
               const String& line4, const String& line5) {
  // A full list keeps what it has: an entry that does not fit whole is dropped.
  if (KELO_Creds < 0 || KELO_Creds + 5 > kCredLines) return;
  const String* lines[5] = {&line1, &line2, &line3, &line4, &line5};
  for (int i = 0; i < 5; ++i) KELO_Cred[KELO_Creds + i] = *lines[i];
  KELO_Creds += 5;
}

// Every role is the studio's; the tools and libraries named are the ones the game is
// really built with.
void DefaultCredits() {
  AddCredit("A game by", "", kStudio, "", kSite);
  AddCredit("Developed", "using", kLanguage, kLanguageSite, "Every layer our own!");
  AddCredit("Many thanks to", "", "WG21 and GCC", "for the wonderful", "C++ language");
  AddCredit("Graphics", "", "Mostly by", kStudio, "");
  AddCredit("Font", "", "DejaVu Sans", "by", "Jim Lyles (Bitstream Vera)");
  AddCredit("Audio", "Sound Effects", "created with", "our own synthesiser", "tools/datagen");
  AddCredit("Sound Effects", "tweaked with", "OpenAL Soft", "", "");
  AddCredit("Music", "Created with", "libvorbis", "", "Xiph.Org");
  AddCredit("Built on", "", "GLFW", "OpenAL Soft", "stb");
  AddCredit("Free Software", "", "Join the Campaign", "", "debian.org");
  AddCredit("Special Hello", "to", "the GLFW team", "the OpenAL Soft team", "Thanks for Playing!");
  AddCredit("Hello to", "everyone at", "Debian", "", "Thanks for sticking around!");
  AddCredit("Thanks to", kStudio, "and its testers", "for help with", "Line Collision");
}

void Credits() {
  const float W = float(jscrw), H = float(jscrh);
  int& A = KELO_CredTickA;
  int& B = KELO_CredTickB;

  const bool fast = ChannelHeld(kChanUp) || ChannelHeld(kChanLeft) || ChannelHeld(kChanRight) || ChannelHeld(kChanDown);
  A += fast ? 5 : 1;
  if (A > 270) {
    A -= 360;
    B += 5;
  }
  // Lines in use, kept to the list whatever the count holds.
  const int creds = std::clamp(KELO_Creds, 0, kCredLines);
  if (B >= creds - 5 || B < 0) B = 0;

  DrawMenuBackground();

  const bool leave = ChannelHeld(kChanFire) || ChannelHeld(kChanSelect2) || ChannelHeld(kChanBack) ||
                     ChannelHeld(kChanEscape) || mdAll > 0;
  if (!leave) kdis[kLatchLeave] = 0;
  if (leave && kdis[kLatchLeave] == 0) {
    LockKeys();
    KELO_OptCred = 0;
    PlaySFX(kSfxSelect);
  }

  // Author block and "Created using" block. The logos' plates fill their frames, so they
  // go down first and the captions that overlap their edges stay readable on top.
  ResetDraw();
  DrawImg(90, 96, 128, 10);
  DrawImg(90, W - 96, H - 80, 9);
  SetSize(0.5f);
  Text(96, 24, "A Game by", 1, 1);
  Text(96, 52, kHandle, 1, 1);
  Text(96, 80, "for", 1, 1);
  Text(W - 96, H - 128, "Created using", 1, 1);
  Text(W - 96, H - 32, kLanguageSite, 1, 1);

  // Rings, opening and closing around the entry.
  const float s = KeloSin(float(A));
  const float ms = float(Millisecs());
  const float cx = W / 2, cy = H / 2;
  ResetDraw();
  SetSize(1.9f * Clamp01(10 * s + 9));
  SetCol(255, 255, 255, 0.1f);
  DrawImg(91, cx, cy, 3);
  SetSize(1.7f * Clamp01(10 * s + 8.5f));
  SetCol(255, 255, 0, 0.4f);
  SetRot(ms / 22);
  DrawImg(91, cx, cy, 1);
  const float r3 = 1.5f * Clamp01(10 * s + 8);
  SetSize(KeloSin(ms / 27.5f) * r3, r3);
  SetCol(255, 128, 0, 0.4f);
  SetRot(ms / 11.5f);
  DrawImg(91, cx, cy, 0);
  SetSize(1.3f * Clamp01(10 * s + 7.5f));
  SetCol(0, 128, 255, 0.4f);
  SetRot(-ms / 15);
  DrawImg(91, cx, cy, 2);

  // The entry.
  if (creds >= 5) {
    const float c = Clamp01(10 * s + 6);
    ResetDraw();
    SetSize(0.75f * c);
    for (int i = 0; i < 5; ++i)
      Text(cx, cy + 32 * c * float(i - 2), KELO_Cred[B + i], 1, 1);

    // The coming headings, fading out down the list.
    ResetDraw();
    SetSize(0.25f);
    for (int k = 16; k >= 0; --k) {
      Alpha(Clamp01(0.05f * k));
      int j = (B + 5 * (16 - k)) % creds;
      Text(8, H - 192 + 12.f * (16 - k), KELO_Cred[j], 0, 1);
    }
  }

  // Right alignment puts the last glyph's centre on the anchor, so the anchor stands half a
  // glyph in from the 4-unit margin to keep that glyph on the screen.
  ResetDraw();
  SetSize(0.5f);
  Text(W - 10, 4, String("Plays : ") + String(KELO_Set[kSetGamesPlayed]), 2, 0);
  Text(W - 10, 26, String(RealW) + ":" + String(RealH), 2, 0);
  ResetDraw();
}
