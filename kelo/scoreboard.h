// The menu's scoreboard panel (local top five, last-five chart, online top five) and the
// in-game score and lives display. Main thread only.
#pragma once

// The difficulty of the last finished game and the place 0..4 it took, or -1. Not saved.
extern int KELO_LastPlay;
extern int KELO_LastRank;

// Offsets in one difficulty's block of KELO_Score (kScoreBlock floats, kelo/profile.h).
constexpr int kScoreBest = 0;    // five best, best first
constexpr int kScoreLast = 5;    // last five games, newest first
constexpr int kScoreEvents = 10; // score events of the five best
constexpr int kScorePlaces = 5;

// The players' array ShowScores reads: the game's world registers its `plr` here at
// start-up (the framework cannot reach the game's layer); none draws no players.
// Player p (0..4) has its score at 100p + 50, lives at 100p + 51.
extern const float* KELO_ScorePlayers;

void Draw_Scoreboard(float x, float y);
void ShowScores(int lives, int p1, int p2, int p3, int p4, int p5);

void keloScoreboardInit();
