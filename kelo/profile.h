// The player profile: settings, name, the 17-digit user id and the local score table, saved
// as one checksummed text through the host's saved state and repaired piece by piece when
// read back. Also the shared random helpers (SeedRnd, Rand) and Left/Right. Main thread only.
#pragma once

#include "host/vt_string.h"

constexpr int kSetLength = 256;
constexpr int kSetSaved = 201;          // elements 0..200 are saved
constexpr int kUsernameLength = 16;     // 0..12 the name, 13..15 saved but unused
constexpr int kNameChars = 13;
constexpr int kScoreLength = 10000;
constexpr int kScoreBlock = 20;         // elements per game type
constexpr int kScoreChecksumRun = 32;   // a block checksum after every 32 scores

// Settings indices.
constexpr int kSetMusicVolume = 0;
constexpr int kSetSfxVolume = 1;
constexpr int kSetGamesPlayed = 5;
constexpr int kSetGameStamp = 6;
constexpr int kSetInvertLeftY = 11;
constexpr int kSetInvertRightY = 12;
constexpr int kSetOverscan = 21;
constexpr int kSetFramerate = 22;
constexpr int kSetScreenshot = 23;
constexpr int kSetLoaded = 100;

// Save-string layout, by field position.
extern const char* const kSaveTag;      // "KELO_v2.0"
constexpr int kFieldSettings = 1;       // 1..201
constexpr int kFieldSettingsSum = 202;
constexpr int kFieldName = 203;         // 203..218
constexpr int kFieldUserIDA = 219;
constexpr int kFieldUserIDB = 220;
constexpr int kFieldIdentitySum = 221;
constexpr int kFieldScores = 222;       // score i at 222 + i + i/32
constexpr int kSaveFields = 10534;

extern int KELO_Set[kSetLength];
extern int KELO_Username[kUsernameLength];  // character code - 32 per element
extern int KELO_UserIDA;                    // yyyymmdd of creation
extern int KELO_UserIDB;                    // hhmmss and a random 0..999
extern int KELO_Score[kScoreLength];        // 20 per game type, block t at 20t
extern int KELO_GameNum;                    // the game's number (617), set before Load
extern int KELO_Seed;                       // last seed given to SeedRnd (initial 123456)

void SetDefaults();
void NewUser();
String MyName();    // exactly 13 characters; "Enter Name   " when none was entered
String MyUserID();  // exactly 17 digits
void Load();
void Save();
String SaveString();  // the text Save hands to the host
void SeedRnd(int seed);
int Rand(float low, float high);
String Left(const String& text, int n);
String Right(const String& text, int n);

void keloProfileInit();
