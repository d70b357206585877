// The score protocol as the service reads and writes it: the query's escapes, the running-
// key scramble, the positional check of a score text and the answer's field layout.
//
// Pure functions over std::string; no I/O, no state. Safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scores {

constexpr int kDefaultGame = 617;
constexpr const char* kDefaultPhrase = "Owls nest in old oaks";
constexpr int kMaxLevels = 10;       // game types one score text may carry
constexpr int kMaxEvents = 1000000;  // score events per game: far beyond any real game
constexpr size_t kMaxScoreText = 1024;
constexpr int kPlaces = 5;           // entries per board in the answer

// The 64-entry table keyed on the phrase and the game number.
std::array<int, 64> ScrambleTable(const std::string& phrase, int game);
// Inverse of the game's running-key scramble. Every character must lie in 32..123.
std::optional<std::string> Unscramble(const std::string& text, const std::array<int, 64>& table);
// The game's own scramble (for tests and the load generator).
std::string Scramble(const std::string& text, const std::array<int, 64>& table);
// "*!X!*" tokens back to their characters; everything else as it stands.
std::string Unescape(const std::string& query);
std::string Escape(const std::string& text);
// Last 4 characters of "0000" + decimal.
std::string R4(int value);

struct LevelScore {
  int score = 0;
  int events = 0;
};

struct Submission {
  std::string player;  // 17 digits
  std::string name;    // 13 characters, 32..123; may hold "{"
  int game = 0;
  int version = 0;
  std::vector<LevelScore> levels;  // game type t at t - 1
};

// A score with e score events lies in 5e .. 5e(e+1)/2 and is a multiple of 5.
bool PlausibleScore(int score, int events);

// Checks an unscrambled score text field by field. On failure returns nothing and puts a
// short reason into `why`.
std::optional<Submission> ParseScoreText(const std::string& text, int game, std::string& why);

// Whole request: Game and Score query values as received (escaped, scrambled).
std::optional<Submission> ParseRequest(const std::string& gameValue, const std::string& scoreValue,
                                       int game, const std::array<int, 64>& table,
                                       std::string& why);

struct BoardEntry {
  std::string name;
  int score = 0;
  int events = 0;
  int64_t achieved = 0;  // Unix seconds when this best first arrived
  std::string replay;    // the id of the replay that verified it, or empty
};

// The answer: "OnlineScores", the game, then for each game type t the five places (name at
// field 22t - 20 + 4i, score after it, then its score events and the date), then t and the
// number of filled places. Every field is followed by "{"; a "{" in a name becomes "(".
std::string BuildAnswer(int game, const std::vector<std::vector<BoardEntry>>& boards);

// "YYYY-MM-DD" in UTC.
std::string DateText(int64_t unixSeconds);
// Text safe inside HTML element content and attribute values.
std::string HtmlEscape(const std::string& text);

}  // namespace scores
