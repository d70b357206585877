// The profile: first start, the save string and its repairs when read back, and the small
// random and text helpers. The state file is written and read by the host in the test
// host's working folder.
#include "kelo/profile.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "host/vt_random.h"
#include "kelo/kelo.h"
#include "support/kelo/test_host.h"

namespace {

std::vector<std::string> SplitBars(const std::string& s) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == '|') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

std::string JoinBars(const std::vector<std::string>& f) {
  std::string s;
  for (size_t i = 0; i < f.size(); ++i) s += (i ? "|" : "") + f[i];
  return s;
}

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.Start();
    host.SetDate({2026, 3, 9, 14, 5, 7, 0});
    KELO_GameNum = 617;
  }
  // A profile with something in every part, saved, then the globals back to start-up.
  std::vector<std::string> SavedFields() {
    for (int i = 0; i <= 200; ++i) KELO_Set[i] = i * 3 - 50;
    KELO_Set[23] = 1;
    KELO_Set[21] = 4;
    KELO_Set[22] = 1;
    const char* name = "Wren Kasimir";
    for (int i = 0; name[i]; ++i) KELO_Username[i] = name[i] - 32;
    KELO_UserIDA = 20250101;
    KELO_UserIDB = 123456789;
    for (int i = 0; i < kScoreLength; ++i) KELO_Score[i] = (i * 7919) % 100000 - 100;
    Save();
    return SplitBars(host.ReadState());
  }
  void Restart() {
    keloProfileInit();
    KELO_GameNum = 617;
  }
  void LoadText(const std::string& text) {
    host.WriteState(text);
    Load();
  }
  TestHost host;
};

TEST_F(ProfileTest, FirstStartDefaults) {
  Load();
  EXPECT_EQ(KELO_Set[0], 7);
  EXPECT_EQ(KELO_Set[1], 7);
  EXPECT_EQ(KELO_Set[11], 1);
  EXPECT_EQ(KELO_Set[12], 1);
  EXPECT_EQ(MyName(), "Enter Name   ");
  String id = MyUserID();
  ASSERT_EQ(id.Length(), 17);
  EXPECT_EQ(id.Slice(0, 8), "20260309");
  EXPECT_EQ(id.Slice(8, 14), "140507");  // hour, minute, second, then 0..999
  for (char16_t c : id) EXPECT_TRUE(c >= '0' && c <= '9');
  for (int s : KELO_Score) ASSERT_EQ(s, 0);

  std::string text = SaveString().ToUtf8();
  EXPECT_EQ(text.rfind("KELO_v2.0|7|7|", 0), 0u);
  EXPECT_EQ(text.back(), '|');
  EXPECT_EQ(SplitBars(text).size(), size_t(kSaveFields + 1));
}

TEST_F(ProfileTest, IdStartsWithTodaysDate) {
  host.SetDate({});  // the host's real local date
  auto today = [] {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &tm);
    return std::string(text);
  };
  // Read on both sides of the load, so a run across midnight still knows the right day.
  const std::string before = today();
  Load();
  const std::string after = today();
  const std::string id = MyUserID().Slice(0, 8).ToUtf8();
  EXPECT_TRUE(id == before || id == after) << id << " " << before << " " << after;
}

TEST_F(ProfileTest, ConsoleDefaults) {
  isOuya = 1;
  SetDefaults();
  EXPECT_EQ(KELO_Set[11], 0);
  EXPECT_EQ(KELO_Set[12], 0);
  EXPECT_EQ(KELO_Set[21], 5);
}

TEST_F(ProfileTest, SaveThenLoadRoundTrip) {
  SavedFields();
  std::vector<int> set(KELO_Set, KELO_Set + 201), name(KELO_Username, KELO_Username + 16),
      scores(KELO_Score, KELO_Score + kScoreLength);
  int a = KELO_UserIDA, b = KELO_UserIDB;
  Restart();
  Load();
  for (int i = 0; i <= 200; ++i) {
    int want = i == 23 || i == 21 ? 0 : i == 6 ? 617 : set[size_t(i)];
    ASSERT_EQ(KELO_Set[i], want) << "setting " << i;
  }
  EXPECT_EQ(std::vector<int>(KELO_Username, KELO_Username + 16), name);
  EXPECT_EQ(KELO_UserIDA, a);
  EXPECT_EQ(KELO_UserIDB, b);
  EXPECT_EQ(std::vector<int>(KELO_Score, KELO_Score + kScoreLength), scores);
  EXPECT_EQ(MyName(), "Wren Kasimir ");
  EXPECT_EQ(KELO_ScreenshotMode, 0);
  EXPECT_EQ(KELO_DebugMode, 1);
}

TEST_F(ProfileTest, ChangedScoreClearsOnlyItsBlock) {
  std::vector<std::string> f = SavedFields();
  std::vector<int> scores(KELO_Score, KELO_Score + kScoreLength);
  f[size_t(kFieldScores + 40 + 40 / 32)] = "77";       // score 40, in block 32..63
  f[size_t(kFieldScores + 9990 + 9990 / 32)] = "55";   // among the last 16: no check
  Restart();
  LoadText(JoinBars(f));
  for (int i = 0; i < kScoreLength; ++i) {
    int want = i >= 32 && i < 64 ? 0 : i == 9990 ? 55 : scores[size_t(i)];
    ASSERT_EQ(KELO_Score[i], want) << "score " << i;
  }
  EXPECT_EQ(KELO_UserIDB, 123456789);  // the rest of the profile stands
}

TEST_F(ProfileTest, ChangedNameGivesANewId) {
  std::vector<std::string> f = SavedFields();
  f[size_t(kFieldName + 5)] = std::to_string('Q' - 32);
  Restart();
  LoadText(JoinBars(f));
  EXPECT_EQ(MyName(), "Name Qasimir ");
  EXPECT_EQ(KELO_UserIDA, 20260309);
  EXPECT_EQ(MyUserID().Slice(8, 14), "140507");
  EXPECT_EQ(KELO_Set[5], 5 * 3 - 50);  // settings and scores are still read
}

TEST_F(ProfileTest, ChangedSettingRestoresTheDefaultsOnly) {
  std::vector<std::string> f = SavedFields();
  f[size_t(kFieldSettings + 0)] = "3";
  Restart();
  LoadText(JoinBars(f));
  EXPECT_EQ(KELO_Set[0], 7);
  EXPECT_EQ(KELO_Set[1], 7);
  EXPECT_EQ(KELO_Set[5], 5 * 3 - 50);
  EXPECT_EQ(KELO_UserIDB, 123456789);
}

TEST_F(ProfileTest, ForeignGameNumber) {
  std::vector<std::string> f = SavedFields();
  f[size_t(kFieldSettings + 6)] = "618";
  Restart();
  LoadText(JoinBars(f));
  EXPECT_EQ(KELO_Set[5], 5 * 3 - 50);  // read
  EXPECT_EQ(KELO_Set[0], 7);           // defaults win
  EXPECT_EQ(MyName(), "Enter Name   ");
  EXPECT_EQ(KELO_UserIDA, 20260309);
  for (int s : KELO_Score) ASSERT_EQ(s, 0);
}

TEST_F(ProfileTest, TruncatedSaves) {
  std::vector<std::string> f = SavedFields();
  std::vector<int> scores(KELO_Score, KELO_Score + kScoreLength);
  // Cut in the settings: those read stay, no checksum to check, the rest keep their values.
  Restart();
  KELO_Set[150] = 99;
  LoadText(JoinBars(std::vector<std::string>(f.begin(), f.begin() + 101)));
  EXPECT_EQ(KELO_Set[0], -50);
  EXPECT_EQ(KELO_Set[99], 99 * 3 - 50);
  EXPECT_EQ(KELO_Set[150], 99);
  // The name and id fields are missing: the new id and the default name stand.
  EXPECT_EQ(MyName(), "Enter Name   ");
  EXPECT_EQ(KELO_UserIDA, 20260309);

  // Cut in the scores: the scores read stay; the unfinished block is not checked.
  Restart();
  LoadText(JoinBars(std::vector<std::string>(f.begin(), f.begin() + kFieldScores + 50)));
  EXPECT_EQ(KELO_UserIDB, 123456789);
  for (int i = 0; i < 49; ++i) ASSERT_EQ(KELO_Score[i], scores[size_t(i)]) << i;
  for (int i = 49; i < kScoreLength; ++i) ASSERT_EQ(KELO_Score[i], 0) << i;
}

TEST_F(ProfileTest, GarbageAlwaysLoadsIntoAValidProfile) {
  std::string many = "KELO_v2.0";
  for (int i = 0; i < 30000; ++i) many += "|" + std::to_string((i % 1000) * 104729);
  const std::string cases[] = {
      "",
      "|||||",
      "KELO_v2.0",
      "KELO_v1.0|7|7|",
      "KELO_v2.0|abc|-99999999999999999999999|99999999999999999999|  -12x|+5|",
      std::string("KELO_v2.0|\xff\xfe\x00\x01|", 15),
      "\xef\xbb\xbfKELO_v2.0|1|2|",
      many,
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    Restart();
    LoadText(text);
    EXPECT_EQ(MyUserID().Length(), 17);
    EXPECT_EQ(MyName().Length(), 13);
    for (int c : KELO_Username) ASSERT_TRUE(c >= 0 && c < 95) << c;
  }
}

TEST_F(ProfileTest, ExtremeValuesWrapAndStayInRange) {
  // A save string whose sums wrap around the 32-bit range still checks out, and a name
  // element outside the character set reads as a space.
  KELO_Set[3] = INT_MAX;
  KELO_Set[4] = INT_MAX;
  KELO_Username[0] = 'A' - 32;
  KELO_Username[1] = 100000;
  KELO_Username[2] = -7;
  KELO_UserIDA = INT_MIN;
  KELO_UserIDB = INT_MAX;
  KELO_Score[0] = INT_MAX;
  KELO_Score[1] = INT_MIN;
  KELO_Score[2] = INT_MAX;
  Save();
  Restart();
  Load();
  EXPECT_EQ(KELO_Set[3], INT_MAX);
  EXPECT_EQ(KELO_UserIDA, INT_MIN);
  EXPECT_EQ(KELO_UserIDB, INT_MAX);
  EXPECT_EQ(KELO_Score[0], INT_MAX);
  EXPECT_EQ(KELO_Score[1], INT_MIN);
  EXPECT_EQ(MyName(), "A            ");
  EXPECT_EQ(MyUserID().Length(), 17);
}

TEST_F(ProfileTest, NameReadsAsThirteenCharacters) {
  EXPECT_EQ(MyName(), "             ");  // all zero: spaces
  NewUser();
  EXPECT_EQ(MyName(), "Enter Name   ");
  KELO_Username[4] = 'X' - 32;
  EXPECT_EQ(MyName(), "NameX        ");
}

// ---- two copies of the game in one folder ------------------------------------------------

namespace {

struct Game {
  int type, score, kills;
};

// A finished game recorded as the return to the menu records it: into the five best (an
// equal score below the listed one), at the head of the last five, and counted.
void Record(const Game& g) {
  int* b = KELO_Score + 20 * g.type;
  int r = 0;
  while (r < 5 && !(g.score > b[r])) ++r;
  if (r < 5) {
    for (int j = 4; j > r; --j) {
      b[j] = b[j - 1];
      b[10 + j] = b[10 + j - 1];
    }
    b[r] = g.score;
    b[10 + r] = g.kills;
  }
  for (int j = 9; j > 5; --j) b[j] = b[j - 1];
  b[5] = g.score;
  KELO_Set[kSetGamesPlayed] += 1;
}

// One copy of the game as a process of its own: it reads the profile when it starts, then
// waits; each Play records games and saves as the return to the menu does.
class Copy {
 public:
  Copy() {
    if (pipe(go_) != 0 || pipe(done_) != 0) ADD_FAILURE() << "pipe";
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) Serve();
    Wait();  // started and loaded
  }
  ~Copy() {
    close(go_[1]);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  void Play(std::vector<Game> games) {
    for (const Game& g : games) {
      int words[3] = {g.type, g.score, g.kills};
      ASSERT_EQ(write(go_[1], words, sizeof words), ssize_t(sizeof words));
    }
    int end[3] = {-1, 0, 0};
    ASSERT_EQ(write(go_[1], end, sizeof end), ssize_t(sizeof end));
    Wait();
  }

 private:
  [[noreturn]] void Serve() {
    close(go_[1]);
    keloProfileInit();
    KELO_GameNum = 617;
    Load();
    Signal();
    int words[3];
    while (read(go_[0], words, sizeof words) == ssize_t(sizeof words)) {
      if (words[0] >= 0) {
        Record({words[0], words[1], words[2]});
      } else {
        Save();
        Signal();
      }
    }
    _exit(0);
  }
  void Signal() { (void)!write(done_[1], "k", 1); }
  void Wait() {
    char c = 0;
    ASSERT_EQ(read(done_[0], &c, 1), 1);
  }
  pid_t pid_ = -1;
  int go_[2] = {-1, -1}, done_[2] = {-1, -1};
};

std::vector<int> Part(int type, int first) {
  return std::vector<int>(KELO_Score + 20 * type + first, KELO_Score + 20 * type + first + 5);
}

}  // namespace

// Copy B starts, copy A starts, A sets a new best and saves, then B plays and saves: both
// games are on the board, each once, and both were counted.
TEST_F(ProfileTest, TwoCopiesKeepEachOthersRecords) {
  Load();
  for (const Game& g : {Game{2, 500, 7}, Game{2, 300, 4}, Game{1, 50, 1}}) Record(g);
  Save();

  Copy b, a;
  a.Play({{2, 775, 11}});
  b.Play({{2, 120, 2}, {2, 640, 9}});

  Restart();
  Load();
  EXPECT_EQ(Part(2, 0), (std::vector<int>{775, 640, 500, 300, 120}));
  EXPECT_EQ(Part(2, 10), (std::vector<int>{11, 9, 7, 4, 2}));
  // The copy that saved last played last.
  EXPECT_EQ(Part(2, 5), (std::vector<int>{640, 120, 775, 300, 500}));
  EXPECT_EQ(Part(1, 0), (std::vector<int>{50, 0, 0, 0, 0}));
  EXPECT_EQ(KELO_Set[kSetGamesPlayed], 6);

  // A goes on: it takes B's games in as well, and nothing is counted twice.
  a.Play({{1, 90, 3}});
  a.Play({});
  Restart();
  Load();
  EXPECT_EQ(Part(2, 0), (std::vector<int>{775, 640, 500, 300, 120}));
  EXPECT_EQ(Part(2, 5), (std::vector<int>{640, 120, 775, 300, 500}));
  EXPECT_EQ(Part(1, 0), (std::vector<int>{90, 50, 0, 0, 0}));
  EXPECT_EQ(Part(1, 5), (std::vector<int>{90, 50, 0, 0, 0}));
  EXPECT_EQ(KELO_Set[kSetGamesPlayed], 7);
}

// Equal scores from the two copies are two games.
TEST_F(ProfileTest, TwoCopiesWithEqualScoresKeepBoth) {
  Load();
  Save();
  Copy a, b;
  a.Play({{3, 700, 5}});
  b.Play({{3, 700, 6}});

  Restart();
  Load();
  EXPECT_EQ(Part(3, 0), (std::vector<int>{700, 700, 0, 0, 0}));
  EXPECT_EQ(Part(3, 10), (std::vector<int>{6, 5, 0, 0, 0}));
  EXPECT_EQ(Part(3, 5), (std::vector<int>{700, 700, 0, 0, 0}));
  EXPECT_EQ(KELO_Set[kSetGamesPlayed], 2);
}

TEST(ProfileHelpers, RandAndSeed) {
  keloInit();
  SeedRnd(5);
  uint32_t s = 5;
  for (int i = 0; i < 21; ++i) s = s * 1664525u + 1013904223u;
  EXPECT_EQ(uint32_t(Seed), s);
  EXPECT_EQ(KELO_Seed, 5);
  std::set<int> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(Rand(1, 3));
  EXPECT_EQ(seen, (std::set<int>{1, 2, 3}));
  seen.clear();
  for (int i = 0; i < 1000; ++i) seen.insert(Rand(-2, 0));
  EXPECT_EQ(seen, (std::set<int>{-2, -1, 0}));
}

TEST(ProfileHelpers, LeftAndRight) {
  struct Case {
    int n;
    const char *left, *right;
  } cases[] = {{0, "", ""},      {2, "ab", "de"},  {5, "abcde", "abcde"}, {9, "abcde", "abcde"},
               {-2, "abc", "cde"}, {-5, "", ""},  {-9, "", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(Left("abcde", c.n), c.left) << c.n;
    EXPECT_EQ(Right("abcde", c.n), c.right) << c.n;
  }
}

}  // namespace
