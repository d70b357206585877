// The menu's scoreboard panel (local top five, last-five chart, online top five) and the
// in-game score and lives display. Main thread only.
#pragma once

// The difficulty of the last finished game and the place 0..4 it took, or -1. Not saved.
extern int KELO_LastPlay;
extern int KELO_LastRank;

// Layout of one difficulty's block in KELO_Score.
constexpr int kScoreBlock = 20;
constexpr int kScoreBest = 0;    // five best, best first
constexpr int kScoreLast = 5;    // last five games, newest first
constexpr int kScoreEvents = 10; // score events of the five best

void Draw_Scoreboard(float x, float y);
void ShowScores(int lives, int p1, int p2, int p3, int p4, int p5);

void keloScoreboardInit();
