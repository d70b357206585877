// Replays: a game played through its keys is recorded, and playing the recording back
// gives the same world tick by tick, whatever the clock, the window and the frame pacing;
// damaged and altered files are refused or disagree.
#include "game/replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "game/attract.h"
#include "game/demo_player.h"
#include "game/my_game.h"
#include "game/replay_store.h"
#include "game/world.h"
#include "host/vt_random.h"
#include "kelo/draw.h"
#include "kelo/ingame.h"
#include "kelo/particles.h"
#include "kelo/profile.h"
#include "kelo/state.h"
#include "support/kelo/test_host.h"

namespace {

uint64_t Fnv(uint64_t h, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

// The world arrays a game writes (grid is only ever cleared) and the random stream.
uint64_t WorldHash() {
  uint64_t h = 1469598103934665603ull;
  h = Fnv(h, plr, sizeof plr);
  h = Fnv(h, obj, sizeof(float) * kObjCleared);
  h = Fnv(h, part, sizeof part);
  h = Fnv(h, astar, sizeof astar);
  h = Fnv(h, &Seed, sizeof Seed);
  return h;
}

std::vector<uint8_t> ReadKept(const std::string& name) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(ReplayReadFile(std::string(kReplayDir) + "/" + name, bytes, error)) << error;
  return bytes;
}

class ReplayTest : public ::testing::TestWithParam<int> {
 protected:
  // Plays one whole game on `difficulty` through the keys with uneven pacing: the clock
  // jumps, frames come every one to four ticks, stalls of a second, and the window changes
  // size mid-game. Hashes the world every 60th recorded tick.
  // `aside`, when set, runs at the 300th tick of the game instead of the player's keys.
  void PlayRecorded(int difficulty, uint32_t seed, void (*aside)(TestHost&) = nullptr) {
    host_.Graphics().SetSurfaceSize("vantix://data/617/menu.png", 2048, 2048);
    game_ = &host_.Start<MyGame>();
    host_.Frame();
    DemoPlayer player(difficulty, seed);
    std::mt19937 pace(seed);
    int recorded = 0;
    for (int n = 0; n < 60 * 60 * 20 && !player.Done(); ++n) {
      player.Act([this](int key, bool down) { down ? host_.Press(key) : host_.Release(key); });
      if (wander_) host_.Pointer(float(pace() % 1024), float(pace() % 768), false);
      if (stick_) {
        // A restless stick, mostly outside its dead zone, and a button now and then.
        JoyInput j;
        j.x = float(int(pace() % 2001) - 1000) / 1000.0f;
        j.y = float(int(pace() % 2001) - 1000) / 1000.0f;
        j.buttons = pace() % 4 == 0 ? 1u : 0u;
        host_.Joystick(0, j);
      }
      host_.Advance(double(pace() % 40));  // late, as a busy machine would be
      if (pace() % 500 == 0) host_.Advance(1000);
      host_.Tick();
      if (pace() % 3 == 0) host_.Frame();
      if (n == 3000) host_.Resize(1920, 1080);  // fullscreen: a wider screen to play on
      if (n == 5000) host_.Resize(1024, 768);
      if (const Replay* r = ReplayRecording()) {
        (void)r;
        if (KELO_GameMode != 0) ++recorded;
        if (recorded == 300 && aside) {
          for (int key : DemoPlayer::kKeyCodes) host_.Release(key);
          aside(host_);
          recorded = -1000000;  // hashes only without the aside
        }
        if (recorded > 0 && recorded % 60 == 0 && KELO_GameMode != 0) live_.push_back(WorldHash());
      }
    }
    ASSERT_TRUE(player.Done()) << "the scripted game did not end";
  }

  TestHost host_{1024, 768};
  MyGame* game_ = nullptr;
  bool wander_ = false;  // the mouse moves about every tick, its button up
  bool stick_ = false;   // joystick 0 moves every tick
  std::vector<uint64_t> live_;
};

TEST_P(ReplayTest, ARecordedGameReplaysTheSameWorldUnderAnotherClockWindowAndPacing) {
  const int difficulty = GetParam();
  ASSERT_NO_FATAL_FAILURE(PlayRecorded(difficulty, 40u + uint32_t(difficulty)));
  const int* block = KELO_Score + 20 * difficulty;
  std::vector<uint8_t> bytes = ReadKept("last-1.hwr");
  Replay replay;
  std::string error;
  ASSERT_TRUE(ReplayDecode(bytes.data(), bytes.size(), replay, error)) << error;
  EXPECT_EQ(replay.header.difficulty, difficulty);
  EXPECT_EQ(replay.header.score, block[5]);  // the profile's last game
  EXPECT_EQ(replay.header.userId, MyUserID().ToUtf8());
  EXPECT_GT(replay.header.score, 0);
  EXPECT_LT(bytes.size(), 16u * 1024) << replay.header.ticks << " ticks";
  EXPECT_EQ(ReadKept("best-" + std::to_string(difficulty) + ".hwr"), bytes);
  const std::string profile = host_.ReadState();

  // Played back in a window of another shape, with another clock and other pacing.
  host_.Resize(640, 400);
  host_.Advance(123456);
  ReplayBegin(replay);
  std::vector<uint64_t> again;
  std::mt19937 pace(7);
  int t = 0;
  while (!ReplayFinished() && t < replay.header.ticks + 10) {
    host_.Advance(double(pace() % 70));
    host_.Tick();
    ++t;
    if (t % 60 == 0) again.push_back(WorldHash());
    if (pace() % 4 == 0) host_.Frame();
  }
  EXPECT_EQ(t, replay.header.ticks);
  EXPECT_EQ(KeloTrunc(plr[kPlrScore]), replay.header.score);
  EXPECT_EQ(KeloTrunc(plr[kPlrScoreEvents]), replay.header.events);
  ReplayEnd();
  KELO_GameMode = 0;
  ASSERT_EQ(again.size(), live_.size());
  for (size_t i = 0; i < live_.size(); ++i) ASSERT_EQ(again[i], live_[i]) << "tick " << 60 * (i + 1);

  // And once more straight through, with no frames at all, as --verify does.
  std::vector<uint64_t> third;
  ReplayResult r = ReplaySimulate(
      bytes.data(), bytes.size(), kReplayMaxTicks,
      [](int tick, void* ctx) {
        if (tick % 60 == 0) static_cast<std::vector<uint64_t>*>(ctx)->push_back(WorldHash());
      },
      &third);
  EXPECT_TRUE(r.Agrees(replay.header)) << r.error << " score " << r.score << " ticks " << r.ticks;
  EXPECT_EQ(third, live_);
  EXPECT_EQ(host_.ReadState(), profile) << "a replay changed the profile";
}

INSTANTIATE_TEST_SUITE_P(Difficulties, ReplayTest, ::testing::Values(1, 2, 3));

// A mouse that wanders between clicks costs the replay nothing; a drag (the pointer pad
// steering, the button firing) is in it and replays the same.
TEST_F(ReplayTest, AWanderingMouseAndADragReplay) {
  wander_ = true;
  ASSERT_NO_FATAL_FAILURE(PlayRecorded(1, 21, [](TestHost& h) {
    for (int t = 0; t < 240; ++t) {
      h.VirtualPointer(400 + 2.5f * float(t % 80), 300 + float(t % 50), true);
      h.Tick();
    }
    h.VirtualPointer(500, 300, false);
  }));
  std::vector<uint8_t> bytes = ReadKept("last-1.hwr");
  Replay replay;
  std::string error;
  ASSERT_TRUE(ReplayDecode(bytes.data(), bytes.size(), replay, error)) << error;
  EXPECT_LT(bytes.size(), 16u * 1024) << replay.header.ticks << " ticks";
  ReplayResult r = ReplaySimulate(bytes.data(), bytes.size());
  EXPECT_TRUE(r.Agrees(replay.header)) << r.error << " score " << r.score << "/"
                                       << replay.header.score << " ticks " << r.ticks << "/"
                                       << replay.header.ticks;
}

// Seven games: the last five kept newest first, the best one of its difficulty, nothing else.
TEST_F(ReplayTest, TheLastFiveAndTheBestAreKept) {
  host_.Graphics().SetSurfaceSize("vantix://data/617/menu.png", 2048, 2048);
  host_.Start<MyGame>();
  host_.Frame();
  std::vector<int> scores;
  for (int g = 0; g < 7; ++g) {
    DemoPlayer player(3, 100u + uint32_t(g));
    for (int n = 0; n < 60 * 60 * 10 && !player.Done(); ++n) {
      player.Act([this](int key, bool down) { down ? host_.Press(key) : host_.Release(key); });
      host_.Tick();
    }
    ASSERT_TRUE(player.Done());
    scores.push_back(KELO_Score[60 + 5]);  // Hard's last game
  }
  auto header = [](const std::string& name) {
    std::vector<uint8_t> b = ReadKept(name);
    Replay r;
    std::string error;
    EXPECT_TRUE(ReplayDecode(b.data(), b.size(), r, error)) << name << ": " << error;
    return r.header;
  };
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(header("last-" + std::to_string(i) + ".hwr").score, scores[size_t(7 - i)]) << i;
  EXPECT_EQ(header("best-3.hwr").score, *std::max_element(scores.begin(), scores.end()));
  EXPECT_EQ(header("best-3.hwr").score, KELO_Score[60]);  // the profile's best of Hard
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(kReplayDir)) {
    ++files;
    EXPECT_LE(std::filesystem::file_size(e.path()), kReplayMaxBytes);
  }
  EXPECT_EQ(files, 6u);  // five last games and one best; no temporary file left
}

// A joystick played every tick is in the replay too, and plays the same.
TEST_F(ReplayTest, AStickMovedEveryTickReplays) {
  stick_ = true;
  ASSERT_NO_FATAL_FAILURE(PlayRecorded(2, 33));
  std::vector<uint8_t> bytes = ReadKept("last-1.hwr");
  ReplayResult r = ReplaySimulate(bytes.data(), bytes.size());
  Replay replay;
  std::string error;
  ASSERT_TRUE(ReplayDecode(bytes.data(), bytes.size(), replay, error)) << error;
  EXPECT_TRUE(r.Agrees(replay.header)) << r.error << " score " << r.score << "/"
                                       << replay.header.score << " ticks " << r.ticks << "/"
                                       << replay.header.ticks;
  EXPECT_GT(bytes.size(), size_t(8 * replay.header.ticks)) << "the stick was not recorded";
}

// Pausing, the pause menu's options screen (a volume changed, F1 on the way), resuming: all
// of it is in the replay too.
TEST_F(ReplayTest, PauseOptionsAndFunctionKeysReplayToo) {
  bool sawOptions = false;
  static bool* saw = &sawOptions;
  ASSERT_NO_FATAL_FAILURE(PlayRecorded(2, 9, [](TestHost& h) {
    auto tap = [&h](int key) {
      h.Tap(key);
      h.Ticks(3);
    };
    tap(KEY_ESCAPE);  // paused, the cursor on "resume"
    tap(KEY_DOWN);    // "options"
    tap('Z');
    *saw = KELO_OptCred == 1;
    tap(KEY_DOWN);    // past "Fullscreen" to the SFX row
    tap(KEY_DOWN);
    tap(KEY_RIGHT);
    tap(KEY_F1);
    tap(KEY_ESCAPE);  // out of the options: the paused game again
    h.Ticks(20);
    tap(KEY_ESCAPE);  // resumed
  }));
  EXPECT_TRUE(sawOptions);
  EXPECT_EQ(KELO_Set[kSetSfxVolume], 8);
  EXPECT_EQ(KELO_DebugMode, 1);
  std::vector<uint8_t> bytes = ReadKept("last-1.hwr");
  Replay replay;
  std::string error;
  ASSERT_TRUE(ReplayDecode(bytes.data(), bytes.size(), replay, error)) << error;
  KELO_Set[kSetSfxVolume] = 3;  // the viewer's own settings
  KELO_DebugMode = KELO_Set[kSetFramerate] = 0;
  ReplayResult r = ReplaySimulate(bytes.data(), bytes.size());
  EXPECT_TRUE(r.Agrees(replay.header)) << r.error << " score " << r.score << "/"
                                       << replay.header.score << " ticks " << r.ticks << "/"
                                       << replay.header.ticks;
  EXPECT_EQ(KELO_Set[kSetSfxVolume], 3) << "the replay kept the recorded setting";
  EXPECT_EQ(KELO_DebugMode, 0);
}

// A short real game (Hard ends soonest) to alter.
class AlteredReplayTest : public ReplayTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(PlayRecorded(3, 5));
    bytes_ = ReadKept("last-1.hwr");
    std::string error;
    ASSERT_TRUE(ReplayDecode(bytes_.data(), bytes_.size(), replay_, error)) << error;
  }
  ReplayResult Simulate(const std::vector<uint8_t>& b) {
    return ReplaySimulate(b.data(), b.size());
  }
  std::vector<uint8_t> bytes_;
  Replay replay_;
};

TEST_F(AlteredReplayTest, TheUntouchedFileAgrees) {
  ReplayResult r = Simulate(bytes_);
  EXPECT_TRUE(r.Agrees(replay_.header)) << r.error << " score " << r.score << "/" << replay_.header.score << " events " << r.events << "/" << replay_.header.events << " ticks " << r.ticks << "/" << replay_.header.ticks;
}

TEST_F(AlteredReplayTest, ChangedInputOrClaimsDisagree) {
  struct Case {
    const char* what;
    void (*change)(Replay&);
  };
  const Case cases[] = {
      {"fire let go of after tick 200",
       [](Replay& r) {
         for (ReplayChange& c : r.changes)
           if (c.field == 0 && c.tick > 200) c.value &= ~(uint64_t(1) << 13);  // Z
       }},
      {"a higher score claimed", [](Replay& r) { r.header.score += 5; }},
      {"more score events claimed", [](Replay& r) { r.header.events += 1; }},
      {"fewer ticks claimed", [](Replay& r) { r.header.ticks -= 1; }},
      {"another seed", [](Replay& r) { r.start.seed += 1; }},
  };
  for (const Case& c : cases) {
    Replay altered = replay_;
    c.change(altered);
    std::vector<uint8_t> b = ReplayEncode(altered);  // a whole file, checksum and all
    ReplayResult r = Simulate(b);
    EXPECT_FALSE(r.ok && r.Agrees(altered.header)) << c.what;
  }
}

TEST_F(AlteredReplayTest, DamagedTruncatedAndForeignFilesAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;  // part of the error line
  };
  auto with = [this](size_t at, uint8_t x) {
    std::vector<uint8_t> b = bytes_;
    b[at] ^= x;
    return b;
  };
  Replay otherRules = replay_;
  otherRules.header.rules = kRulesVersion + 1;
  std::vector<uint8_t> cut(bytes_.begin(), bytes_.begin() + bytes_.size() / 2);
  std::vector<uint8_t> big = bytes_;
  big.resize(kReplayMaxBytes + 1);
  const Case cases[] = {
      {"an input byte", with(bytes_.size() - 10, 0x04), "checksum"},
      {"a header byte", with(30, 0x01), "checksum"},
      {"the checksum", with(bytes_.size() - 1, 0x80), "checksum"},
      {"cut in half", cut, "checksum"},
      {"only the magic", std::vector<uint8_t>(bytes_.begin(), bytes_.begin() + 6), "truncated"},
      {"empty", {}, "not a replay"},
      {"another magic", with(0, 0x20), "not a replay"},
      {"another format", with(4, 0x02), "format"},
      {"another rules version", ReplayEncode(otherRules), "rules version"},
      {"too large", big, "too large"},
  };
  for (const Case& c : cases) {
    ReplayResult r = Simulate(c.bytes);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.what << ": " << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
  }
}

}  // namespace

namespace {

// ---- attract mode ----------------------------------------------------------------------

class AttractTest : public ::testing::Test {
 protected:
  void ToMenu() {
    host_.Graphics().SetSurfaceSize("vantix://data/617/menu.png", 2048, 2048);
    host_.Start<MyGame>();
    host_.Frame();
    host_.Ticks(kLoaderEnd + 40);
    ASSERT_EQ(KELO_Loader, 0);
  }
  TestHost host_;
};

TEST_F(AttractTest, IdleMenuShowsTheDemoAndAKeyBringsTheMenuBackAsItWas) {
  ASSERT_NO_FATAL_FAILURE(ToMenu());
  host_.Tap(KEY_DOWN);  // the cursor on "Name", to see it kept
  ASSERT_EQ(KELO_MenuPos[1], 1);
  host_.Ticks(kAttractIdleTicks - 1);  // idle, but not yet long enough
  EXPECT_FALSE(AttractRunning());
  const std::vector<int> menu(std::begin(KELO_MenuPos), std::end(KELO_MenuPos));
  const int32_t seed = Seed;
  const std::string state = host_.ReadState();
  host_.Tick();
  host_.Ticks(300);
  ASSERT_TRUE(AttractRunning());
  EXPECT_EQ(KELO_GameMode, 10);  // the built-in demo, playing
  EXPECT_GT(ReplayRecording() == nullptr, 0) << "a demo is not recorded";

  host_.Tap(KEY_SPACE);
  EXPECT_FALSE(AttractRunning());
  EXPECT_EQ(KELO_GameMode, 0);
  host_.Ticks(2);
  EXPECT_EQ(KELO_OptCred, 0) << "the key that ended the demo acted on the menu";
  EXPECT_EQ(std::vector<int>(std::begin(KELO_MenuPos), std::end(KELO_MenuPos)), menu);
  EXPECT_EQ(Seed, seed);
  EXPECT_EQ(host_.ReadState(), state);
  std::vector<uint8_t> none;
  std::string error;
  EXPECT_FALSE(ReplayReadFile(std::string(kReplayDir) + "/last-1.hwr", none, error));
}

TEST_F(AttractTest, TheDemoEndsByItselfAndTheMenuComesBack) {
  ASSERT_NO_FATAL_FAILURE(ToMenu());
  host_.Ticks(kAttractIdleTicks);
  ASSERT_TRUE(AttractRunning());
  int t = 0;
  while (AttractRunning() && t < 60 * 60 * 10) host_.Tick(), ++t;
  EXPECT_FALSE(AttractRunning());
  EXPECT_EQ(KELO_GameMode, 0);
  EXPECT_EQ(KELO_Set[kSetGamesPlayed], 0);  // the demo's game counted for nothing
}

}  // namespace
