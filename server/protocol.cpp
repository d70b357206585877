// The score protocol of the service. See protocol.h.
#include "server/protocol.h"

#include <cstring>
#include <ctime>

namespace scores {

namespace {

// Character and the letter of its "*!X!*" token.
constexpr std::pair<char, char> kTokens[] = {
    {'&', 'A'}, {'\\', 'B'}, {'\'', 'C'}, {'`', 'D'}, {'"', 'E'}, {'/', 'F'}, {'>', 'G'},
    {'#', 'H'}, {'^', 'I'},  {'{', 'J'},  {'}', 'K'}, {'<', 'L'}, {'|', 'M'}, {'%', 'P'},
    {'?', 'Q'}, {'+', 'R'},  {'$', 'S'},  {',', 'T'}, {' ', 'U'},
};

// An empty string is refused, so a missing field never passes as a number.
bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A decimal field of 1..10 digits that fits an int.
std::optional<int> Decimal(const std::string& s) {
  // The ten-digit cap keeps stoll in range, and the bound then refuses values such as 9999999999
  // that exceed int. Leading zeros are accepted: "0007" gives 7.
  if (!AllDigits(s) || s.size() > 10) return std::nullopt;
  long long v = std::stoll(s);
  if (v > 2147483647LL) return std::nullopt;
  return int(v);
}

}  // namespace

// Each entry mixes the position, one phrase byte (cycling when the phrase is shorter than 64) and
// the game number, reduced mod 92. For an empty phrase or a non-positive game, the
// value-initialised table is returned unchanged.
std::array<int, 64> ScrambleTable(const std::string& phrase, int game) {
  std::array<int, 64> table{};
  if (phrase.empty() || game <= 0) return table;
  for (int i = 0; i < 64; ++i)
    table[i] = (i + (unsigned char)phrase[i % phrase.size()] + game) % 92;
  return table;
}

// A running sum of table entries (mod 92) is added to each character's offset from 32, and the
// table repeats every 64 characters. Input outside 32..123 is sent as offset 0, so the output
// always lies in 32..123, but such a character does not round-trip.
std::string Scramble(const std::string& text, const std::array<int, 64>& table) {
  std::string out(text.size(), ' ');
  int a = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    int c = (unsigned char)text[i];
    int v = (c >= 32 && c <= 123) ? c - 32 : 0;
    a = (a + table[i % 64]) % 92;
    out[i] = char((v + a) % 92 + 32);
  }
  return out;
}

// Subtracts the same running sum that Scramble adds. Adding 92 before the second mod brings a
// negative difference back into 0..91. A single byte outside 32..123 refuses the whole text.
std::optional<std::string> Unscramble(const std::string& text, const std::array<int, 64>& table) {
  std::string out(text.size(), ' ');
  int a = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    int o = (unsigned char)text[i];
    if (o < 32 || o > 123) return std::nullopt;
    a = (a + table[i % 64]) % 92;
    out[i] = char(((o - 32 - a) % 92 + 92) % 92 + 32);
  }
  return out;
}

// i + 4 < size ensures that all five token characters exist. An unknown letter, or a short or
// broken token, is copied through one character at a time, so "*!Z!*" stays as it is.
std::string Unescape(const std::string& query) {
  std::string out;
  out.reserve(query.size());
  for (size_t i = 0; i < query.size(); ++i) {
    if (query[i] == '*' && i + 4 < query.size() && query[i + 1] == '!' && query[i + 3] == '!' &&
        query[i + 4] == '*') {
      char letter = query[i + 2];
      bool found = false;
      for (auto [c, l] : kTokens)
        if (l == letter) {
          out += c;
          found = true;
          break;
        }
      if (found) {
        i += 4;
        continue;
      }
    }
    out += query[i];
  }
  return out;
}

// Only characters listed in kTokens are turned into tokens. Every other character, "*" and "!"
// included, passes through unchanged.
std::string Escape(const std::string& text) {
  std::string out;
  for (char ch : text) {
    bool done = false;
    for (auto [c, l] : kTokens)
      if (c == ch) {
        out += "*!";
        out += l;
        out += "!*";
        done = true;
        break;
      }
    if (!done) out += ch;
  }
  return out;
}

// Pads and keeps the last four characters: 617 gives "0617", 7 gives "0007", and 12345 gives
// "2345".
std::string R4(int value) {
  std::string s = "0000" + std::to_string(value);
  return s.substr(s.size() - 4);
}

// Uses long long because e can reach a million and 5e(e+1)/2 would overflow int. Example: e = 3
// allows only 15, 20, 25 or 30.
bool PlausibleScore(int score, int events) {
  if (score < 0 || events < 0 || events > kMaxEvents || score % 5 != 0) return false;
  long long e = events;
  return score >= 5 * e && score <= 5 * e * (e + 1) / 2;
}

std::optional<Submission> ParseScoreText(const std::string& text, int game, std::string& why) {
  auto fail = [&](const char* reason) -> std::optional<Submission> {
    why = reason;
    return std::nullopt;
  };
  // The length cap comes first, so the field split below runs over at most kMaxScoreText
  // characters.
  if (text.size() > kMaxScoreText) return fail("score text too long");
  // The id and the name stand at fixed places: the name may itself hold "{".
  if (text.size() < 32 || text[17] != '{' || text[31] != '{') return fail("bad id or name field");
  Submission s;
  s.player = text.substr(0, 17);
  if (!AllDigits(s.player)) return fail("bad player id");
  s.name = text.substr(18, 13);
  for (char c : s.name)
    if ((unsigned char)c < 32 || (unsigned char)c > 123) return fail("bad name");

  // Requiring the "KELO{" ending means the last field is closed by "{", so the split loop collects
  // every field and nothing trails after it.
  std::string rest = text.substr(32);
  if (rest.size() < 5 || rest.compare(rest.size() - 5, 5, "KELO{") != 0)
    return fail("score text does not end with KELO");
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t p = rest.find('{'); p != std::string::npos; p = rest.find('{', start)) {
    fields.push_back(rest.substr(start, p - start));
    start = p + 1;
  }
  // game, version, kind, 2 per game type, "KELO"
  if (fields.size() < 6 || (fields.size() - 4) % 2 != 0) return fail("wrong number of fields");
  size_t levels = (fields.size() - 4) / 2;
  if (levels > size_t(kMaxLevels)) return fail("too many game types");
  // Must equal R4 of the configured game exactly, so an unpadded "617" is refused.
  if (fields[0] != R4(game)) return fail("wrong game number");
  s.game = game;
  if (fields[1].size() != 4 || !AllDigits(fields[1])) return fail("bad version");
  s.version = std::stoi(fields[1]);
  if (fields[2] != "0000") return fail("unknown kind");
  for (size_t t = 0; t < levels; ++t) {
    auto score = Decimal(fields[3 + 2 * t]);
    auto events = Decimal(fields[4 + 2 * t]);
    if (!score || !events) return fail("bad score field");
    if (!PlausibleScore(*score, *events)) return fail("implausible score");
    s.levels.push_back({*score, *events});
  }
  if (fields.back() != "KELO") return fail("score text does not end with KELO");
  return s;
}

// The cheap checks run first: the game number, then the length after unescaping, then
// unscrambling. The field parse that fills why comes last.
std::optional<Submission> ParseRequest(const std::string& gameValue, const std::string& scoreValue,
                                       int game, const std::array<int, 64>& table,
                                       std::string& why) {
  auto g = Decimal(gameValue);
  // The size test refuses more than four digits, so "00617" fails even though its value matches.
  if (!g || gameValue.size() > 4) {
    why = "bad Game";
    return std::nullopt;
  }
  if (*g != game) {
    why = "wrong game number";
    return std::nullopt;
  }
  std::string scrambled = Unescape(scoreValue);
  if (scrambled.size() > kMaxScoreText) {
    why = "score text too long";
    return std::nullopt;
  }
  auto text = Unscramble(scrambled, table);
  if (!text) {
    why = "bad characters in Score";
    return std::nullopt;
  }
  return ParseScoreText(*text, game, why);
}

// gmtime_r converts in UTC and writes into the caller's tm, so concurrent callers do not share a
// result buffer.
std::string DateText(int64_t unixSeconds) {
  time_t t = time_t(unixSeconds);
  struct tm tm {};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// Example layout: game type t = 1 uses fields 2..21 for its five places, with its t and count at
// 22 and 23. Type t = 2 then starts at 24.
std::string BuildAnswer(int game, const std::vector<std::vector<BoardEntry>>& boards) {
  size_t levels = boards.size();
  std::vector<std::string> f(2 + 22 * levels);
  f[0] = "OnlineScores";
  f[1] = R4(game);
  for (size_t t = 1; t <= levels; ++t) {
    const auto& board = boards[t - 1];
    for (size_t i = 0; i < size_t(kPlaces); ++i) {
      size_t at = 22 * t - 20 + 4 * i;
      if (i < board.size()) {
        std::string name = board[i].name;
        // "{" ends every field, so a "{" inside a name would shift the client's split. It becomes
        // "(".
        for (char& c : name)
          if (c == '{') c = '(';
        f[at] = name;
        f[at + 1] = std::to_string(board[i].score);
        f[at + 2] = std::to_string(board[i].events);
        f[at + 3] = DateText(board[i].achieved);
      } else {
        // An empty place leaves name, events and date empty but gives a score of "0".
        f[at + 1] = "0";
      }
    }
    f[22 * t] = std::to_string(t);
    // At most kPlaces entries are reported as filled, even when the board holds more.
    f[22 * t + 1] = std::to_string(std::min(board.size(), size_t(kPlaces)));
  }
  std::string out;
  for (auto& field : f) {
    out += field;
    out += '{';
  }
  return out;
}

// Escapes both quote kinds as well as &, < and >, so the result can stand in element text and in
// either kind of quoted attribute.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace scores
