#include "kelo/options.h"

#include <algorithm>
#include <cmath>

#include "kelo/buttons.h"
#include "kelo/controls.h"
#include "kelo/draw.h"
#include "kelo/name_entry.h"
#include "kelo/profile.h"
#include "kelo/sound.h"
#include "kelo/state.h"

namespace {
constexpr int kNoSetting = -1;

// Leaving: every control must be released before it acts again, and the profile is saved.
void Leave() {
  LockKeys();
  PlaySFX(kSfxSelect);
  KELO_OptCred = 0;
}
}  // namespace

void keloOptionsInit() {}

int OptionRows() { return isOuya == 1 ? 9 : 8; }

void Options() {
  const int W = jscrw, H = jscrh;
  const int o = isOuya == 1 ? 2 : 1;
  const int lastRow = o + 6;
  int* P = KELO_MenuPos;
  if (P[kOptRow] < 0) P[kOptRow] = 0;
  if (P[kOptRow] > lastRow) P[kOptRow] = lastRow;

  DrawMenuBackground();

  // Scrolling: the position eases toward the target; the velocity decays by one per tick.
  {
    int e = P[kOptPosition], f = P[kOptTarget], v = P[kOptVelocity];
    P[kOptPosition] = int(float(e) - float(e - f) * 0.125f);
    P[kOptTarget] = std::min(f, 128) + v;
    v = std::clamp(v, -8, 8);
    if (v > 0) v -= 1;
    if (v < 0) v += 1;
    P[kOptVelocity] = v;
  }
  const int pos = P[kOptPosition];
  auto rowY = [&](int k) { return pos + kOptRowStep * k; };

  if (Option(rowY(0), kNoSetting, 0, 0, "Back", 0, 0, 0) == 1) {
    P[kOptRow] = 0;
    Leave();
    Save();
  }
  if (isOuya == 1) {
    Option(rowY(1), kSetOverscan, 1, 3, "Overscan", 0, 10, 0);
    if (P[kOptRow] == 1) {
      // Mark the corners, so the margin can be set against the edges of the screen.
      SetCol(255, 255, 255, 1);
      Rect(0, 0, 64, 24);
      Rect(0, 0, 24, 64);
      Rect(W - 64, 0, 64, 24);
      Rect(W - 24, 0, 24, 64);
      Rect(0, H - 24, 64, 24);
      Rect(0, H - 64, 24, 64);
      Rect(W - 64, H - 24, 64, 24);
      Rect(W - 24, H - 64, 24, 64);
    }
  }
  if (Option(rowY(o), kNoSetting, o, 3, "Fullscreen [F11]", 0, 0, 0) == 1) FullscreenFlip();
  Option(rowY(o + 1), kSetSfxVolume, o + 1, 1, "SFX", 0, 10, 0);
  Option(rowY(o + 2), kSetMusicVolume, o + 2, 2, "Music", 0, 10, 0);
  Option(rowY(o + 3), kSetInvertLeftY, o + 3, 4, "Invert Y - Left Stick", 0, 1, 2);
  Option(rowY(o + 4), kSetInvertRightY, o + 4, 5, "Invert Y - Right Stick", 0, 1, 2);
  Option(rowY(o + 5), kSetScreenshot, o + 5, 3, "Screenshot Mode [F2]", 0, 1, 0);
  KELO_ScreenshotMode = KELO_Set[kSetScreenshot];
  Option(rowY(o + 6), kSetFramerate, o + 6, 47, "Framerate [F1]", 0, 1, 0);
  KELO_DebugMode = KELO_Set[kSetFramerate];

  // Pull the list back when its end has risen above the middle of the screen.
  if (rowY(o + 7) < H / 2) P[kOptTarget] += 8;

  if (mdAll > 0 && (kdis[kLatchOptPointerRow] == 0 || kdis[kLatchOptPointerRow] == -1)) {
    kdis[kLatchOptPointerRow] = -1;
    P[kOptVelocity] = int(2.f * float(msy) + float(P[kOptVelocity]));
    if (P[kOptVelocity] < -3 || P[kOptVelocity] > 3) kdis[kLatchOptDragged] = 1;
  }

  if (!ChannelHeld(kChanFire) && !ChannelHeld(kChanSelect2)) kdis[kLatchOptSelect] = 0;
  if (!ChannelHeld(kChanLeft) && !ChannelHeld(kChanRight)) kdis[kLatchOptSide] = 0;
  if (!ChannelHeld(kChanUp) && !ChannelHeld(kChanDown)) kdis[kLatchOptUpDown] = 0;
  if (mdAll == 0) {
    kdis[kLatchOptPointer] = 0;
    kdis[kLatchOptPointerRow] = 0;
  }

  if (ChannelHeld(kChanUp) && kdis[kLatchOptUpDown] == 0 && P[kOptRow] > 0) {
    P[kOptRow] -= 1;
    kdis[kLatchOptUpDown] = 1;
    PlaySFX(kSfxMove);
    kdis[kLatchOptDragged] = 0;
  }
  if (ChannelHeld(kChanDown) && kdis[kLatchOptUpDown] == 0 && P[kOptRow] < lastRow) {
    P[kOptRow] += 1;
    kdis[kLatchOptUpDown] = 1;
    PlaySFX(kSfxMove);
    kdis[kLatchOptDragged] = 0;
  }

  // Back keeps the highlighted row for the next visit.
  bool back = ChannelHeld(kChanBack) || ChannelHeld(kChanEscape);
  if (!back) kdis[kLatchOptBack] = 0;
  if (back && kdis[kLatchOptBack] == 0) {
    Leave();
    kdis[kLatchOptDragged] = 0;
    Save();
  }
}
