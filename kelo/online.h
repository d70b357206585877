// Online scores: the score text, its scrambling and escapes, the one request to the score
// service at a time, and the online top five its answer fills.
//
// Main thread only; the request's socket work runs on the net layer's worker threads and
// completes through UpdateAsyncEvents. The service's address is a value of the build
// (SCORE_SERVICE, "host:port"). KELO_GameNum lives with the profile (kelo/profile.h) and
// KELO_AllowName with the controls (kelo/controls.h); this unit only reads them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/vt_string.h"

class HttpRequest;

constexpr int kScrambleLength = 64;
constexpr int kOnlineTableLength = 10000;  // same block layout as KELO_Score
constexpr int kOnlineBlock = 20;           // elements per game type
constexpr int kOnlinePlaces = 5;           // entries per game type in the answer

extern String KELO_ScrambleWord;                  // key phrase; "Gravlin" until the game sets its own
extern int KELO_Scramble[kScrambleLength];        // running-key table, 0..91
extern int KELO_GameVersion;                      // version sent with the scores
extern int KELO_Levels;                           // game types sent and read, 1..
extern int KELO_CanSend;                          // 1 while no request is out
extern int KELO_ForceSend;                        // 1: the next update sends the scores
extern int KELO_WebQueue;                         // 0 idle, 1 request out, 2 answered
extern String KELO_WebReceived;                   // "N/A" while out, then the answer's text
extern int KELO_OnlineBoard;                      // 1 once a valid answer was stored
extern int KELO_OnScore[kOnlineTableLength];      // online scores, 20 per game type
extern String KELO_OnName[kOnlineTableLength];    // online names, same layout
extern std::shared_ptr<HttpRequest> webRequest;   // the last request started

// "host:port" of the score service, as built.
extern const char* const kScoreService;

void keloOnlineInit();

void SetGameNumber(int number);
void SetScrambleWord(const String& phrase);
void Rescramble();
String Scramble(const String& text);

// The text SendScores scrambles: id, name, game, version, kind, per game type the best
// score and its score events, "KELO"; every field followed by "{".
String ScoreText(int kind);
// Every character that has a token replaced by its "*!X!*" token.
String EscapeQuery(const String& query);
// "http://" + service + "/Scores.php?Game=" + 4-digit game number + "&Score=".
String ScoreBaseURL();

void SendScores(int kind);
// A new best's replay, uploaded with POST /replays once the service has answered the next
// score request (so its board entry is there to be verified). Three wait at most, the
// oldest dropped; the uploads' answers and failures are ignored.
void QueueReplayUpload(std::vector<uint8_t> bytes);
// Uploads waiting and in flight (tests).
int ReplayUploadsPending();
void GetURL(const String& base, const String& query, int escape);
void OnHttpRequestComplete(HttpRequest* request);
void ManageOnline(const String& answer);

// The game's hooks: UpdateOnline after the screen's work in every update (a forced send),
// ResumeOnline when the game resumes from a suspension.
void UpdateOnline();
void ResumeOnline();
