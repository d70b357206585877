#include "kelo/ingame.h"

#include <algorithm>
#include <cmath>

#include "framework/app.h"
#include "framework/audio.h"
#include "host/vt_random.h"
#include "kelo/buttons.h"
#include "kelo/controls.h"
#include "kelo/draw.h"
#include "kelo/options.h"
#include "kelo/sound.h"
#include "kelo/state.h"
#include "kelo/text.h"

float paused[kPausedSize];  // the pause toy; see the kToy... offsets

namespace {

// KELO_MenuPos elements of the pause menu.
constexpr int kPauseCursor = 40;  // 0 quit, 1 resume, 2 options
constexpr int kPauseColumnX = 41;
constexpr int kPauseTicks = 42;   // since the buttons last moved in, 0..600
constexpr int kPauseGears = 43;   // degrees
// Latches.
constexpr int kLatchPauseMenu = 1;
constexpr int kLatchPauseKey = 20;

constexpr float kToyRadius = 196;
constexpr int kIconSlot = 90;

const char* const kReasonWords[4][2] = {
    {"Game", "Over"}, {"Level", "Complete"}, {"Quit", "Game"}, {"You Got", "Cuddled"}};

void Pause() {
  KELO_Paused = 1;
  if (KELO_MusicPlaying == 1) PauseTune();
}

// One tick of the arc-and-ball toy, centred on (cx, cy).
void Toy(float cx, float cy, int ms) {
  const float W = float(jscrw), H = float(jscrh);
  float* t = paused;
  const float s = ControlX(-1, 0);

  // Arc spin, with a little friction, and the arc's angle.
  float spin = s * 0.25f + t[kToySpin];
  if (spin > 0) spin = std::max(0.f, spin - 0.02f);
  if (spin < 0) spin = std::min(0.f, spin + 0.02f);
  t[kToySpin] = std::clamp(spin, -4.f, 4.f);
  t[kToyArcAngle] = std::fmod(t[kToyArcAngle] + 4 * s, 360.f);

  float& bx = t[kToyBallX];
  float& by = t[kToyBallY];
  if (bx < -32 || bx > W + 32 || by < -32 || by > H + 32 || (bx == 0 && by == 0)) {
    float u1 = Rnd(), u2 = Rnd();
    bx = cx;
    by = cy;
    t[kToySpeed] = 3;
    float v = u2 * 1.5f + 1, a = u1 * 360;
    t[kToyBallVX] = v * KeloSin(a);
    t[kToyBallVY] = -v * KeloCos(a);
    if (t[kToyHits] > t[kToyBest]) t[kToyBest] = t[kToyHits];
    t[kToyHits] = 0;
  }

  SetCol(100, 255, 100);
  for (int i = -16; i <= 16; ++i) {
    float a = float(i) + t[kToyArcAngle];
    float dx = cx + kToyRadius * KeloSin(a), dy = cy - kToyRadius * KeloCos(a);
    Rect(dx, dy, 9, 9, 1, 1);
    if (std::fabs(dx - bx) < 10 && std::fabs(dy - by) < 10) {
      if (t[kToyCooldown] < 1) {
        // Back toward the centre, a little faster every hit.
        float back = t[kToyArcAngle] + 180;
        float speed = t[kToySpeed] - 1.5f + 1.5f * Rnd();
        t[kToyBallVX] = speed * KeloSin(back);
        t[kToyBallVY] = -speed * KeloCos(back);
        PlaySFX(kSfxMove);
        t[kToySpeed] += 0.1f;
        t[kToyHits] += 1;
        if (t[kToyHits] < kToyTrailMax) {
          int k = kToyTrail + kToyTrailStride * (int(t[kToyHits]) - 1);
          t[k] = a;
          t[k + 1] = Rnd() * 360;
          t[k + 2] = t[kToyHits] * 20;
        }
      }
      t[kToyCooldown] = 20;
    }
  }

  bx += t[kToyBallVX];
  by += t[kToyBallVY];
  t[kToyCooldown] -= 1;
  if (t[kToyCooldown] < 1 || t[kToyCooldown] > 20) t[kToyCooldown] = -1;
  Rect(bx, by, 13, 13, 1, 1);

  // The trail: a line from hit to hit around the ring; the hits stored as floats, so the
  // count is kept inside the recorded part whatever it holds.
  int recorded = std::clamp(int(t[kToyHits]), 0, kToyTrailMax - 1);
  float px = cx, py = cy;
  for (int h = 0; h < recorded; ++h) {
    float* rec = t + kToyTrail + kToyTrailStride * h;
    float x = cx + kToyRadius * KeloSin(rec[0]), y = cy - kToyRadius * KeloCos(rec[0]);
    InkRot(float(ms / 24) + rec[1], 1);
    Line(px, py, x, y);
    px = x;
    py = y;
    rec[0] += rec[2] * t[kToySpin] * 0.05f;
  }

  ResetDraw();
  SetSize(0.5f);
  // Right alignment centres the last glyph on the anchor: half a glyph further in.
  Text(W - 14, H - 8, String(int(t[kToyHits])) + ":" + String(int(t[kToyBest])), 2, 2);
}
}  // namespace

void keloInGameInit() { std::fill(std::begin(paused), std::end(paused), 0.f); }

void EndGame(int reason) {
  if (KELO_EndofGame != 0) return;  // the first reason wins
  KELO_EndofGame = 1;
  KELO_EndReason = reason;
}

void InGame() {
  if (!ChannelHeld(kChanEscape)) {
    kdis[kLatchPauseKey] = 0;
  } else if (kdis[kLatchPauseKey] == 0) {
    kdis[kLatchPauseKey] = 1;
    KELO_Paused = 1 - KELO_Paused;
    if (KELO_Paused == 1) {
      if (KELO_MusicPlaying == 1) PauseTune();
    } else if (KELO_MusicPlaying == 2) {
      ResumeTune();
    }
    LockKeys();
  }

  if (KELO_EndofGame > 0) {
    KELO_Paused = 0;  // a game that is ending cannot be paused
  } else {
    if (KELO_Paused == 1) Pause_Menu();
    if (KELO_Paused != 0) return;
  }

  KELO_MenuPos[kPauseColumnX] = -64;
  KELO_MenuPos[kPauseTicks] = 0;
  for (int e : {kToyArcAngle, kToyBallX, kToyBallY, kToyHits, kToyBest}) paused[e] = 0;

  ResetDraw();
  SetSize(0.4f);
  Alpha(KeyPadMouse <= 1 ? 0.1f : 0.5f);
  if (KELO_ScreenshotMode == 0) DrawImg(kIconSlot, 24, 24, 0);

  // The icon sits at (24, 24), but the touch zone is measured from the corner itself.
  for (int p = 0; p < 10; ++p) {
    const float* pt = KELO_Touch + 10 * p;
    if (pt[0] != 1) continue;
    if (std::sqrt(pt[1] * pt[1] + pt[2] * pt[2]) > 48) continue;
    if (mdis[0] == 0) {
      LockKeys();
      Pause();
    }
    break;
  }
}

void Pause_Menu() {
  const float W = float(jscrw), H = float(jscrh);
  const int ms = Millisecs();
  const float cx = W - 256, cy = H / 2;
  int* P = KELO_MenuPos;
  P[kPauseCursor] = std::clamp(P[kPauseCursor], 0, 2);

  // Backdrop rings.
  ResetDraw();
  Alpha(0.2f);
  SetRot(float(ms) / 48);
  DrawImg(91, cx, cy, 1);
  SetSize(1.5f);
  SetRot(-float(ms) / 51);
  DrawImg(91, cx, cy, 2);
  SetSize(2);
  SetRot(float(ms) / 62);
  DrawImg(91, cx, cy, 1);

  ResetDraw();
  Text(cx + 64 * KeloSin(float(ms / 40)), cy - 32 * KeloCos(float(ms / 30)), "Paused", 1, 1,
       float(ms) * 0.25f, 16);

  Toy(cx, cy, ms);

  // The button column.
  const float x = float(P[kPauseColumnX]);
  ResetDraw();
  SetSize(0.75f);
  int quit = Button(kIconSlot, x, H / 2 - 128, 1);
  int resume = Button(kIconSlot, x, H / 2, 3);
  int options = Button(kIconSlot, x, H / 2 + 128, 13);
  SetRot(float(P[kPauseGears]));
  options |= Button(kIconSlot, x, H / 2 + 128, 12);
  options |= Button(kIconSlot, x, H / 2 + 128, 14);
  ResetDraw();
  SetSize(1.025f);
  Alpha(0.5f);
  DrawImg(kIconSlot, x, H / 2 + 128.f * float(P[kPauseCursor]) - 128, 6);
  ResetDraw();
  if (P[kPauseCursor] == 2) P[kPauseGears] = (P[kPauseGears] + 1) % 360;

  // A pointer press still held from the screen before (the pause icon, the options'
  // Back row) must not land on a button here: presses count once the pointer was released.
  if (mdis[0] != 0) quit = resume = options = 0;

  bool up = ChannelHeld(kChanUp), down = ChannelHeld(kChanDown);
  bool select = ChannelHeld(kChanFire) || ChannelHeld(kChanSelect2);
  if (up && kdis[kLatchPauseMenu] == 0) {
    kdis[kLatchPauseMenu] = 1;
    P[kPauseTicks] = 0;
    if (P[kPauseCursor] > 0) {
      P[kPauseCursor] -= 1;
      PlaySFX(kSfxMove);
    }
  }
  if (down && kdis[kLatchPauseMenu] == 0) {
    kdis[kLatchPauseMenu] = 1;
    P[kPauseTicks] = 0;
    if (P[kPauseCursor] < 2) {
      P[kPauseCursor] += 1;
      PlaySFX(kSfxMove);
    }
  }
  if (!up && !down && !select) kdis[kLatchPauseMenu] = 0;
  if (select && kdis[kLatchPauseMenu] == 0) {
    if (P[kPauseCursor] == 0) quit = 1;
    if (P[kPauseCursor] == 1) resume = 1;
    if (P[kPauseCursor] == 2) options = 1;
  }

  if (quit) {
    LockKeys();
    KELO_Paused = 0;
    PlaySFX(kSfxSelect);
    EndGame(kEndQuit);
  } else if (resume) {
    LockKeys();
    KELO_Paused = 0;
    PlaySFX(kSfxSelect);
    if (KELO_MusicPlaying == 2) ResumeTune();
  } else if (options) {
    LockKeys();
    PlaySFX(kSfxSelect);
    KELO_OptCred = 1;
    KELO_MenuPos[kOptTarget] = 128;  // the list starts at its top, as from the menu
  }

  // The column slides in on use and hides after about ten seconds without the pointer.
  int& ticks = P[kPauseTicks];
  int& cx0 = P[kPauseColumnX];
  if (mdAll > 0) {
    ticks = 0;
    cx0 += 8;
  } else if (ticks < 30) {
    cx0 += 8;
  } else if (ticks >= 580) {
    cx0 -= 4;
  }
  cx0 = std::clamp(cx0, -64, 64);
  ticks = std::min(ticks + 1, 600);
}

void GameOver() {
  const float W = float(jscrw), H = float(jscrh);
  const int n = KELO_EndofGame + 1;
  KELO_EndofGame = n;
  const int t = n <= 90 ? n - 1 : 160 - n;
  const int b = std::min(int(32.f * float(t - 40)), 0);
  const int c = std::min(2 * b + 320, 0);

  // The menu's decor, closing over the screen and opening again.
  SetRot(45);
  SetCol(50, 50, 0, 0.75f);
  Tri(c - 124, -128, W + c + 132, H + 128, c - 124, H + 128);
  SetCol(50, 25, 0);
  Tri(-c - 128, -128, W - c + 132, -128, W - c + 132, H + 128);

  ResetDraw();
  SetSize(2);
  const int reason = KELO_EndReason >= 0 && KELO_EndReason <= 3 ? KELO_EndReason : 0;
  Text(0.35f * W, H / 2 - b - 36, kReasonWords[reason][0], 1, 1);
  Text(0.65f * W, H / 2 + b + 36, kReasonWords[reason][1], 1, 1);
  ResetDraw();

  if (n == 60) {
    StopMusic();
    KELO_MusicPlaying = 0;
  }
  if (n == 70) PlaySFX(96);
  if (n == 90) KELO_GameMode = 1;  // the next tick records the score and shows the menu
  if (n > 160) {
    KELO_EndofGame = 0;
    KELO_EndReason = 0;
  }
}
