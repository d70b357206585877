// The player profile and its save string.
//
// The save string comes from a file anyone can edit, so it is read as untrusted text: every
// field is converted without overflow, every index is bounded by the arrays, and the sums
// wrap as 32-bit integers do without relying on signed overflow.
#include "kelo/profile.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"
#include "host/vt_random.h"
#include "kelo/controls.h"
#include "kelo/state.h"

const char* const kSaveTag = "KELO_v2.0";

int KELO_Set[kSetLength] = {};
int KELO_Username[kUsernameLength] = {};
int KELO_UserIDA = 0;
int KELO_UserIDB = 0;
int KELO_Score[kScoreLength] = {};
int KELO_GameNum = 0;
int KELO_Seed = 123456;

namespace {
void ForgetDisk();
}  // namespace

void keloProfileInit() {
  std::fill(std::begin(KELO_Set), std::end(KELO_Set), 0);
  std::fill(std::begin(KELO_Username), std::end(KELO_Username), 0);
  KELO_UserIDA = 0;
  KELO_UserIDB = 0;
  std::fill(std::begin(KELO_Score), std::end(KELO_Score), 0);
  KELO_GameNum = 0;
  KELO_Seed = 123456;
  ForgetDisk();
}

namespace {

constexpr int kNameDefault[4] = {46, 65, 77, 69};  // "Name" less 32
constexpr int kNameCodes = 95;                      // characters 32 to 126

// 32-bit arithmetic that wraps like the hardware does, without signed overflow.
int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t WrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
// Remainder of truncating division; a modulus of 0 (a game number of -1000) leaves the
// value as it is rather than trapping, and -1 gives 0 where INT_MIN % -1 would trap.
int32_t Mod(int32_t a, int32_t m) {
  if (m == 0) return a;
  if (m == -1) return 0;
  return a % m;
}

void Step() { Seed = int32_t(uint32_t(Seed) * 1664525u + 1013904223u); }
double Unit() { return double(uint32_t(Seed) >> 8) * (1.0 / 16777216.0); }

// The leading decimal integer of a field, as the C library's atoi reads it on this system
// (the first 63 units as bytes; a value past the 64-bit range saturates; the result keeps
// the low 32 bits), computed without undefined behaviour.
int32_t FieldToInt(std::u16string_view f) {
  size_t n = std::min<size_t>(f.size(), 63);
  size_t i = 0;
  auto byte = [&](size_t k) { return char(f[k] & 0xFF); };
  while (i < n && (byte(i) == ' ' || (byte(i) >= '\t' && byte(i) <= '\r'))) ++i;
  bool neg = false;
  if (i < n && (byte(i) == '+' || byte(i) == '-')) neg = byte(i++) == '-';
  uint64_t v = 0;
  const uint64_t limit = neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  for (; i < n && byte(i) >= '0' && byte(i) <= '9'; ++i) {
    uint64_t d = uint64_t(byte(i) - '0');
    v = v > (limit - d) / 10 ? limit : v * 10 + d;
  }
  if (neg) v = uint64_t(0) - v;
  return int32_t(uint32_t(v));
}

int32_t SettingsModulus() { return WrapAdd(KELO_GameNum, 1000); }
int32_t ScoreModulus() { return WrapAdd(WrapMul(KELO_GameNum, 23), 1237); }

int32_t ScoreSum(int i, int32_t score, int32_t c) {
  int32_t s = WrapAdd(WrapAdd(WrapAdd(i + 1, score), KELO_GameNum), c);
  return Mod(s, ScoreModulus());
}

// The save string's fields, in place.
std::vector<std::u16string_view> SplitFields(std::u16string_view text) {
  std::vector<std::u16string_view> out;
  size_t start = 0;
  for (;;) {
    size_t bar = text.find(u'|', start);
    if (bar == std::u16string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
}

// The score table of a save string into `scores`: a field that is missing leaves its
// element as it is; a block whose checksum fails reads as zeros.
void ReadScores(const std::vector<std::u16string_view>& f, int* scores) {
  const int n = int(f.size());
  int k = kFieldScores;
  int32_t c = 0;
  for (int i = 0; i < kScoreLength; ++i) {
    if (k < n) scores[i] = FieldToInt(f[size_t(k)]);
    c = ScoreSum(i, scores[i], c);
    if (i % kScoreChecksumRun == kScoreChecksumRun - 1 && k + 1 < n) {
      if (FieldToInt(f[size_t(k + 1)]) != c) std::fill(scores + i - 31, scores + i + 1, 0);
      k += 2;
      c = 0;
    } else {
      ++k;
    }
  }
}

// ---- two copies of the game -------------------------------------------------------------
//
// Two copies started in one folder share one profile. Each remembers the text it last read
// from or wrote to the disk and the records in it (the base). Before a save it reads the
// disk again; when another copy has saved since, the other copy's new records (its records
// less the base) are merged into this copy's: new best scores enter the top fives, its new
// games enter the last fives after this copy's own (this copy has just finished one, so its
// games count as the most recent), and the games played are summed. Settings, name and id
// stay this copy's. The result is then written once, by the host's atomic save.

struct Records {
  int played = 0;
  int scores[kScoreLength] = {};
};

String& DiskText() {
  static String& text = *new String();
  return text;
}
Records& Base() {
  static Records& base = *new Records();
  return base;
}

void RememberDisk(const String& text) {
  DiskText() = text;
  Base().played = KELO_Set[kSetGamesPlayed];
  std::copy(std::begin(KELO_Score), std::end(KELO_Score), Base().scores);
}

void ForgetDisk() {
  DiskText() = String();
  Base() = Records();
}

// The records of another copy's save string; false when it is not a save of this game.
bool ReadRecords(const String& text, Records* out) {
  const std::vector<std::u16string_view> f = SplitFields(text.View());
  if (String(f[0]) != kSaveTag || int(f.size()) <= kFieldSettings + kSetGameStamp) return false;
  if (FieldToInt(f[kFieldSettings + kSetGameStamp]) != KELO_GameNum) return false;
  out->played = FieldToInt(f[kFieldSettings + kSetGamesPlayed]);
  ReadScores(f, out->scores);
  return true;
}

constexpr int kBest = 0;       // 5 best scores of a block, best first
constexpr int kLast = 5;       // 5 last games, newest first
constexpr int kBestKills = 10; // the score events of each best score
constexpr int kFive = 5;

// Games a list of the last five gained over the base's list: the smallest shift that
// lines the old entries up with the base (all five when none does).
int NewGames(const int* last, const int* base) {
  for (int k = 0; k < kFive; ++k) {
    if (std::equal(last + k, last + kFive, base)) return k;
  }
  return kFive;
}

void MergeBlock(int* mine, const int* disk, const int* base) {
  // Best scores: each of the disk's entries not in the base goes into this copy's five as
  // a game of its own would (an equal score below the listed one).
  bool used[kFive] = {};
  for (int d = 0; d < kFive; ++d) {
    int b = 0;
    while (b < kFive && (used[b] || base[kBest + b] != disk[kBest + d] ||
                         base[kBestKills + b] != disk[kBestKills + d]))
      ++b;
    if (b < kFive) {
      used[b] = true;
      continue;
    }
    int r = 0;
    while (r < kFive && !(disk[kBest + d] > mine[kBest + r])) ++r;
    if (r == kFive) continue;
    for (int j = kFive - 1; j > r; --j) {
      mine[kBest + j] = mine[kBest + j - 1];
      mine[kBestKills + j] = mine[kBestKills + j - 1];
    }
    mine[kBest + r] = disk[kBest + d];
    mine[kBestKills + r] = disk[kBestKills + d];
  }
  // Last games: this copy's new ones, the other copy's new ones, then the base's.
  const int ours = NewGames(mine + kLast, base + kLast);
  const int theirs = NewGames(disk + kLast, base + kLast);
  if (theirs == 0) return;
  int merged[kFive];
  int m = 0;
  for (int i = 0; i < ours && m < kFive; ++i) merged[m++] = mine[kLast + i];
  for (int i = 0; i < theirs && m < kFive; ++i) merged[m++] = disk[kLast + i];
  for (int i = 0; m < kFive; ++i) merged[m++] = base[kLast + i];
  std::copy(merged, merged + kFive, mine + kLast);
}

void MergeFromDisk() {
  const String text = LoadState();
  if (text == DiskText()) return;
  auto read = std::make_unique<Records>();  // 40 KB: not on the stack
  Records& disk = *read;
  if (ReadRecords(text, &disk)) {
    const Records& base = Base();
    // Its games since the base (none when the count went down: a hand-edited file).
    const int64_t theirs = int64_t(disk.played) - int64_t(base.played);
    if (theirs > 0) KELO_Set[kSetGamesPlayed] = WrapAdd(KELO_Set[kSetGamesPlayed], int32_t(theirs));
    for (int t = 0; t < kScoreLength; t += kScoreBlock) {
      if (std::equal(disk.scores + t, disk.scores + t + kScoreBlock, base.scores + t)) continue;
      MergeBlock(KELO_Score + t, disk.scores + t, base.scores + t);
    }
    // From here on the other copy's save is the base: its records are in ours now.
    DiskText() = text;
    Base() = disk;
  }
}

}  // namespace

void SetDefaults() {
  KELO_Set[kSetMusicVolume] = 7;
  KELO_Set[kSetSfxVolume] = 7;
  KELO_Set[kSetInvertLeftY] = 1;
  if (isOuya == 1) {
    KELO_Set[kSetInvertLeftY] = 0;
    KELO_Set[kSetInvertRightY] = 0;
    KELO_Set[kSetOverscan] = 5;
  } else {
    KELO_Set[kSetInvertRightY] = 1;
    KELO_Set[kSetOverscan] = 0;
  }
  KELO_Set[kSetFramerate] = 0;
}

void SeedRnd(int seed) {
  KELO_Seed = seed == kClockSeed ? Millisecs() : seed;
  Seed = KELO_Seed;
  for (int i = 0; i < 21; ++i) Step();
}

int Rand(float low, float high) {
  Step();
  double v = double(low) + Unit() * (double(high) + 0.99 - double(low));
  if (!(v > -2147483648.0)) return INT32_MIN;  // NaN and below the range
  if (v >= 2147483647.0) return INT32_MAX;
  return int(std::floor(v));
}

void NewUser() {
  SeedRnd(kClockSeed);
  for (int i = 0; i < 4; ++i) KELO_Username[i] = kNameDefault[i];
  std::vector<int> date(7, 0);
  GetDate(date);
  int day = date[2] % 100, hour = date[3] % 100, minute = date[4] % 100, second = date[5] % 100;
  KELO_UserIDA = WrapAdd(WrapMul(date[0], 10000), date[1] * 100 + day);
  Step();
  int r = int(std::floor(Unit() * 999.99));
  int32_t b = hour * 10000000 + minute * 100000 + second * 1000 + r;
  KELO_UserIDB = WrapAdd(KELO_UserIDB, b);
}

String MyName() {
  char16_t units[kNameChars];
  for (int i = 0; i < kNameChars; ++i) units[i] = char16_t(WrapAdd(KELO_Username[i], 32));
  String name(units, kNameChars);
  if (name == "Name         ") name = "Enter Name";
  return (name + "             ").Slice(0, kNameChars);
}

String MyUserID() {
  const String zeros("00000000000000000");
  return Right(zeros + String(KELO_UserIDA), 8) + Right(zeros + String(KELO_UserIDB), 9);
}

String SaveString() {
  std::string out;
  out.reserve(64 * 1024);
  auto field = [&out](int32_t v) {
    out += std::to_string(v);
    out += '|';
  };
  out += kSaveTag;
  out += '|';
  const int32_t m = SettingsModulus();
  int32_t c = 0;
  for (int i = 0; i < kSetSaved; ++i) {
    field(KELO_Set[i]);
    c = Mod(WrapAdd(c, KELO_Set[i]), m);
  }
  field(c);
  c = 0;
  for (int i = 0; i < kUsernameLength; ++i) {
    field(KELO_Username[i]);
    c = Mod(WrapAdd(c, KELO_Username[i]), m);
  }
  field(KELO_UserIDA);
  c = Mod(WrapAdd(c, KELO_UserIDA), m);
  field(KELO_UserIDB);
  c = Mod(WrapAdd(c, KELO_UserIDB), m);
  field(c);
  c = 0;
  for (int i = 0; i < kScoreLength; ++i) {
    field(KELO_Score[i]);
    c = ScoreSum(i, KELO_Score[i], c);
    if (i % kScoreChecksumRun == kScoreChecksumRun - 1) {
      field(c);
      c = 0;
    }
  }
  return String(out.data(), int(out.size()));
}

void Save() {
  if (KELO_Replaying) return;  // a replay's options screen must not touch the profile
  KELO_Set[kSetGameStamp] = KELO_GameNum;
  MergeFromDisk();
  const String text = SaveString();
  if (SaveState(text) == 0) RememberDisk(text);
}

namespace {

void LoadText(const String& text) {
  const std::vector<std::u16string_view> f = SplitFields(text.View());
  const int n = int(f.size());
  auto at = [&f](int pos) { return FieldToInt(f[size_t(pos)]); };

  SetDefaults();
  KELO_UserIDA = 0;
  NewUser();
  if (String(f[0]) != kSaveTag) return;

  const int32_t m = SettingsModulus();
  int32_t c = 0;
  for (int pos = kFieldSettings; pos < kFieldSettings + kSetSaved && pos < n; ++pos) {
    KELO_Set[pos - kFieldSettings] = at(pos);
    c = Mod(WrapAdd(c, KELO_Set[pos - kFieldSettings]), m);
  }
  if (n > kFieldSettingsSum && at(kFieldSettingsSum) != c) SetDefaults();
  if (KELO_Set[kSetGameStamp] != KELO_GameNum) {
    SetDefaults();  // another game's save: none of its name, id or scores
    return;
  }

  c = 0;
  for (int pos = kFieldName; pos < kFieldName + kUsernameLength && pos < n; ++pos) {
    KELO_Username[pos - kFieldName] = at(pos);
    c = Mod(WrapAdd(c, KELO_Username[pos - kFieldName]), m);
  }
  if (n > kFieldUserIDA) {
    KELO_UserIDA = at(kFieldUserIDA);
    c = Mod(WrapAdd(c, KELO_UserIDA), m);
  }
  if (n > kFieldUserIDB) {
    KELO_UserIDB = at(kFieldUserIDB);
    c = Mod(WrapAdd(c, KELO_UserIDB), m);
  }
  if (n > kFieldIdentitySum && at(kFieldIdentitySum) != c) {
    KELO_UserIDA = 0;
    KELO_UserIDB = 0;
    NewUser();
  } else if (KELO_UserIDA == 0) {
    NewUser();
  }
  // A hand-edited name element outside the character set reads as a space, so that no
  // screen turns it into a font frame or an index outside its arrays.
  for (int& ch : KELO_Username)
    if (ch < 0 || ch >= kNameCodes) ch = 0;

  if (isOuya == 0 && KELO_Set[kSetOverscan] > 0) KELO_Set[kSetOverscan] = 0;
  KELO_Set[kSetScreenshot] = 0;
  KELO_ScreenshotMode = 0;
  KELO_DebugMode = KELO_Set[kSetFramerate];

  ReadScores(f, KELO_Score);
}

}  // namespace

void Load() {
  const String text = LoadState();
  LoadText(text);
  RememberDisk(text);
}

String Left(const String& text, int n) {
  int len = text.Length();
  if (n >= len) return text;
  if (n >= 0) return text.Slice(0, n);
  int keep = len + n;  // n is negative here, so no overflow
  return keep > 0 ? text.Slice(0, keep) : String();
}

String Right(const String& text, int n) {
  int len = text.Length();
  if (n >= len) return text;
  if (n > 0) return text.Slice(len - n);
  if (n == 0) return String();
  if (n <= -len) return String();
  return text.Slice(-n);
}
