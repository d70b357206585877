/*
 * Draws the menu panel for the difficulty under the menu cursor. The panel shows that difficulty's
 * local best five, with the last game's line swaying, and a chart of its last five games scaled to
 * the best score. When KELO_OnlineBoard is 1 it also shows a mirrored panel of the online best
 * five from KELO_OnName and KELO_OnScore. ShowScores spreads each player's score and up to three
 * lives icons across equal screen columns, reading the array the game registers in
 * KELO_ScorePlayers. Both functions leave the draw state reset.
 */
#include "kelo/scoreboard.h"

#include <cmath>

#include "framework/app.h"
#include "kelo/controls.h"
#include "kelo/draw.h"
#include "kelo/online.h"
#include "kelo/profile.h"
#include "kelo/state.h"
#include "kelo/text.h"

int KELO_LastPlay;                    // difficulty of the last finished game; 0 none
int KELO_LastRank;                    // its place 0..4 among the best, or -1
const float* KELO_ScorePlayers;       // the game's players' array, or none

namespace {
// KELO_MenuPos elements of the difficulty list.
constexpr int kMenuCursor = 2;
constexpr int kMenuItems = 12;

// Right-aligned in 8 characters.
String Score8(int v) { return rstr(String(v), 8, " "); }

// Chart colours, newest game first.
const float kChart[5][3] = {{255, 25.5f, 25.5f},
                            {255, 127.5f, 25.5f},
                            {255, 255, 25.5f},
                            {25.5f, 255, 25.5f},
                            {25.5f, 255, 255}};

// The line of the last game's place sways a little.
void Sway(float& x, float& y) {
  float ms = float(Millisecs());
  x += 3 * KeloSin(ms / 3);
  y -= KeloCos(ms / 4.5f);
}
}  // namespace

void keloScoreboardInit() {
  KELO_LastPlay = 0;
  KELO_LastRank = 0;
  KELO_ScorePlayers = nullptr;
}

// Cursor m shows difficulty t = m + 1, so cursor 2 reads block 60..79, with the best scores at
// 60..64 and the last games at 65..69.
void Draw_Scoreboard(float x, float y) {
  const int y0 = int(y - 96);
  const int m = KELO_MenuPos[kMenuCursor];
  const int t = m + 1;
  // The block must lie inside both score tables whatever the menu state holds.
  const bool valid = m >= 0 && m < KELO_MenuPos[kMenuItems] &&
                     kScoreBlock * t + kScoreBlock <= kScoreLength &&
                     kScoreBlock * t + kScoreBlock <= kOnlineTableLength;

  ResetDraw();
  DrawImg(82, x, y, 0);
  SetSize(0.5f);
  Text(x - 64, float(y0), "Top 5", 1, 1);
  if (valid) {
    const int base = kScoreBlock * t;
    for (int i = 0; i < kScorePlaces; ++i) {
      float lx = x - 56, ly = float(y0 + 40 + 28 * i);
      if (t == KELO_LastPlay && i == KELO_LastRank) Sway(lx, ly);
      Text(lx, ly, Score8(KELO_Score[base + kScoreBest + i]), 1, 1);
    }
    // Each chart point sits 40 pixels above the baseline times last over best. A best of 2000 and
    // a last game of 1000 put it 20 pixels up, and a best of 0 divides by 1 instead.
    const float scale = KELO_Score[base] != 0 ? float(KELO_Score[base]) : 1.f;
    SetSize(0.4f);
    for (int i = 0; i < 5; ++i) {
      SetCol(kChart[i][0], kChart[i][1], kChart[i][2]);
      SetRot(15.f * i);
      DrawImg(74, x - 100 + 22.f * i,
              float(jscrh) - 78 - (float(KELO_Score[base + kScoreLast + i]) / scale) * 40, 0);
    }
  }

  if (KELO_OnlineBoard == 1) {
    const float ox = float(jscrw) - x;
    ResetDraw();
    SetSize(-1, 1);  // the local panel mirrored
    DrawImg(82, ox, y, 0);
    SetSize(0.45f);
    Text(ox + 64, float(y0), "Online", 1, 1);
    if (valid) {
      for (int i = 0; i < kScorePlaces; ++i) {
        const int j = kScoreBlock * t + i;
        float lx = ox, ly = float(y0 + 30 + 38 * i);
        // Matching is by value against the local best, so every online entry with that score
        // sways.
        if (KELO_OnScore[j] == KELO_Score[kScoreBlock * t]) Sway(lx, ly);
        SetSize(0.45f);
        Text(lx + 6, ly, KELO_OnName[j], 0, 1);
        Text(lx + 56, ly + 16, Score8(KELO_OnScore[j]), 1, 1);
      }
    }
  }
  ResetDraw();
}

void ShowScores(int lives, int p1, int p2, int p3, int p4, int p5) {
  (void)p1;  // player 1 is always shown
  ResetDraw();
  if (KELO_ScreenshotMode != 0 || KELO_ScorePlayers == nullptr) return;
  const float* plr = KELO_ScorePlayers;
  // Players 0..count-1 are drawn whichever of p2..p5 were positive, so p3 alone gives players 0
  // and 1. With jscrw 1280 and three players, the columns centre at 213, 639 and 1065.
  const int count = 1 + (p2 > 0) + (p3 > 0) + (p4 > 0) + (p5 > 0);
  const int w = jscrw / count;
  for (int k = 1; k <= count; ++k) {
    const int p = k - 1;
    const float x = float(w / 2 + (k - 1) * w);
    SetSize(0.15f);
    SetCol(255, 255, 255, 0.75f);
    if (lives == 1) {
      const int n = int(plr[100 * p + 51]);
      if (n >= 1) DrawImg(90, x - 16, 36, 8);
      if (n >= 2) DrawImg(90, x, 36, 8);
      if (n >= 3) DrawImg(90, x + 16, 36, 8);
    }
    SetSize(count > 2 ? 0.5f : 0.75f);
    SetCol(100, 255, 100, 0.75f);
    Text(x, 16, String(int(plr[100 * p + 50])), 1, 1);
  }
  ResetDraw();
}
