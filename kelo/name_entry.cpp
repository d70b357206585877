#include "kelo/name_entry.h"

#include <algorithm>
#include <cmath>

#include "framework/app.h"
#include "framework/input.h"
#include "kelo/buttons.h"
#include "kelo/controls.h"
#include "kelo/draw.h"
#include "kelo/online.h"
#include "kelo/profile.h"
#include "kelo/sound.h"
#include "kelo/state.h"
#include "kelo/text.h"

namespace {

constexpr int kNameCursor = 47;  // KELO_MenuPos element: the edited position
constexpr int kLastPos = kNameChars - 1;
// Latches.
constexpr int kLatchGeneral = 0;
constexpr int kLatchRepeat = 1;  // ticks until the held direction steps again
constexpr int kLatchDelay = 2;   // the next repeat delay
constexpr int kFirstDelay = 30;
constexpr int kKeyEnter = 13;
constexpr int kCodeEscape = 172;
}  // namespace

void keloNameEntryInit() {}

// Up from a space runs through the letters and the symbols after them and wraps to "A";
// down runs through the digits and the symbols before them, then "~" down to "@".
int NextNameChar(int c) {
  if (c == 0 || c == 94) return 33;
  if (c == 30) return 0;
  return c + 1;
}

int PrevNameChar(int c) {
  if (c == 0) return 25;
  if (c == 1) return 94;
  if (c == 32) return 0;
  return c - 1;
}

void DrawMenuBackground() {
  const float t = float(Millisecs()) * 0.015625f;
  BGRot(t, 1.0f, 0.4f);
  float c = std::fmod(t, 64.f);
  if (c < 0) c += 64;
  SetCol(255, 255, 255);
  Alpha(0.2f);
  for (int i = -1; i <= 14; ++i)
    for (int j = 0; j <= 14; ++j) DrawImg(81, 64.f * i + c, 64.f * j - c, 48);
  ResetDraw();
}

void EnterName() {
  const float W = float(jscrw), H = float(jscrh);
  int& cursor = KELO_MenuPos[kNameCursor];
  cursor = std::clamp(cursor, 0, kLastPos);

  DrawMenuBackground();

  bool anyHeld = false;
  for (int ch : {kChanFire, kChanSelect2, kChanBack, kChanFinish, kChanEscape, kChanUp,
                 kChanLeft, kChanRight, kChanDown})
    anyHeld = anyHeld || ChannelHeld(ch);
  if (!anyHeld) kdis[kLatchGeneral] = 0;

  SetSize(1.25f);
  Text(W / 2, H / 2 - 128, "Enter Your Name", 1, 1);
  ResetDraw();

  bool wantNext = false, wantPrev = false;
  for (int i = 0; i < kNameChars; ++i) {
    float x = W / 2 - 192 + 32.f * i;
    float y = H / 2;
    if (i == cursor) {
      SetCol(100, 200, 100, 0.75f);
      y -= 8;
    } else {
      SetCol(180, 100, 0, 0.5f);
    }
    Rect(x - 16, y - 16, 30, 30);
    if (mdAll > 0 && MouseIn(x - 16, y - 16, 30, 30)) cursor = i;

    // Our font centres each glyph in its frame, so the character goes on the box's centre
    // (x - 1, y - 1) to stand inside its box.
    SetCol(255, 255, 255, 1);
    int c = KELO_Username[i];
    if (KELO_Font >= 1 && KELO_Font <= kImgDrawable)
      DrawImg(KELO_Font, x - 1, y - 1, c >= 0 && c < 129 ? c : 0);

    if (i == cursor) {
      SetRot(90);
      Text(x, y - 60, ">", 1, 1);
      Text(x, y + 60, "<", 1, 1);
      SetRot(0);
      if (kdis[kLatchGeneral] == 0 && MouseIn_Centered(x - 8, y - 60, 64, 40)) wantNext = true;
      if (kdis[kLatchGeneral] == 0 && MouseIn_Centered(x - 8, y + 60, 64, 40)) wantPrev = true;
    }
  }
  ResetDraw();

  // A held direction steps at once, again after 30 ticks, after 15 more, then every 2.
  const bool up = ChannelHeld(kChanUp), down = ChannelHeld(kChanDown);
  kdis[kLatchRepeat] = std::max(kdis[kLatchRepeat] - 1, 0);
  if (!up && !down && !wantNext && !wantPrev) {
    kdis[kLatchRepeat] = 0;
    kdis[kLatchDelay] = kFirstDelay;
  }
  if (kdis[kLatchRepeat] == 0) {
    int& c = KELO_Username[cursor];
    bool stepped = false;
    if (down || wantPrev) {
      c = PrevNameChar(std::clamp(c, 0, 94));
      stepped = true;
    } else if (up || wantNext) {
      c = NextNameChar(std::clamp(c, 0, 94));
      stepped = true;
    }
    if (stepped) {
      kdis[kLatchRepeat] = kdis[kLatchDelay];
      kdis[kLatchDelay] = std::max(kdis[kLatchDelay] - 15, 2);
      PlaySFX(kSfxMove);
    }
  }

  if (ChannelHeld(kChanLeft) && kdis[kLatchGeneral] == 0) {
    cursor -= 1;
    PlaySFX(kSfxMove);
    kdis[kLatchGeneral] = 1;
  }
  if (ChannelHeld(kChanRight) && kdis[kLatchGeneral] == 0) {
    cursor += 1;
    PlaySFX(kSfxMove);
    kdis[kLatchGeneral] = 1;
  }
  if (!ChannelHeld(kChanRight) && ChannelHeld(kChanSelect2) && kdis[kLatchGeneral] == 0) {
    KELO_Username[std::clamp(cursor, 0, kLastPos)] = 0;
    cursor = std::max(cursor - 1, 0);
    PlaySFX(kSfxMove);
    kdis[kLatchGeneral] = 1;
  }
  // Enter is a fire key too, but it finishes rather than moving on.
  const bool enter = KeyDown(kKeyEnter);
  if (ChannelHeld(kChanFire) && kdis[kLatchGeneral] == 0 && !enter) {
    int remembered = KELO_Username[std::clamp(cursor, 0, kLastPos)];
    cursor = std::min(cursor + 1, kLastPos);
    PlaySFX(kSfxMove);
    kdis[kLatchGeneral] = 1;
    // Repeating the last letter into an empty box lets a name be typed by changing it.
    if (KELO_Username[cursor] == 0) KELO_Username[cursor] = remembered;
  }
  if (cursor < 0) cursor = kLastPos;
  if (cursor > kLastPos) cursor = 0;

  // Finish button; its glyph alternates between the pad's and the keyboard's.
  SetSize(0.75f);
  DrawImg(90, 48, 38, 11);
  const bool click = MouseIn_Centered(48, 38, KELO_ImgW[90] * 0.75f, KELO_ImgW[90] * 0.75f);
  KeyPadMouse = Millisecs() % 2000 < 1000 ? 1 : 0;
  SetSize(0.5f);
  Text(48, 84, "Finish", 1, 1);
  Text(48, 66, String::FromChar(kCodeEscape) + "I", 1, 1);
  ResetDraw();

  if (kdis[kLatchGeneral] == 0 && (ChannelHeld(kChanFinish) || ChannelHeld(kChanEscape) || enter || click)) {
    KELO_ForceSend = 1;
    KELO_OptCred = 0;
    PlaySFX(kSfxSelect);
    LockKeys();
    Save();
  }
}
