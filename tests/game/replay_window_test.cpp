// Replays of the real program under an X server of its own: a game played with key presses
// writes a replay that --verify (with no display) scores as the saved profile does; an idle
// menu shows the demo, a key press brings the menu back, and the profile is untouched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "real_game.h"
#include "support/test_support.h"

namespace {

// Score i of a save string stands at field 222 + i + i / 32.
long SavedScore(const std::string& state, int i) {
  // Walks the '|'-separated fields from field 0, so for i = 65 it wants field 222 + 65 + 2 = 289;
  // only fields closed by a '|' are read, and atol turns a non-numeric field into 0.
  size_t from = 0;
  int field = 0;
  const int want = 222 + i + i / 32;
  for (size_t bar; (bar = state.find('|', from)) != std::string::npos; from = bar + 1, ++field)
    if (field == want) return std::atol(state.substr(from, bar - from).c_str());
  // A save with too few fields gives -1, which fails the EXPECT_GT below.
  return -1;
}

TEST(ReplayWindowTest, AGamePlayedWithKeysVerifiesToTheSavedScore) {
  if (!HaveWindowTools()) GTEST_SKIP() << "needs xdotool, xvfb-run and imagemagick";
  TempDir cwd;
  // Holds z through loading, picks "Start Game" and "Hard", then holds fire and Left until the
  // first replay file is non-empty (at most 900 polls of 0.1 s), quits with F4 and verifies that
  // replay with DISPLAY unset.
  const char* script = R"(
    "$GAME" > game.log 2>&1 & game=$!
    w=$(xdotool search --sync --onlyvisible --name Hatchwarden | head -n 1)
    xdotool windowfocus --sync "$w"
    press() { xdotool keydown "$1"; sleep 0.5; xdotool keyup "$1"; sleep 0.7; }
    xdotool keydown z; sleep 6; xdotool keyup z
    sleep 1; press z        # "Start Game": the difficulty list, on "Normal"
    press Down; press z     # "Hard"
    xdotool keydown z keydown Left
    for i in $(seq 1 900); do [ -s replays/last-1.hwr ] && break; sleep 0.1; done
    xdotool keyup z keyup Left
    sleep 0.5
    xdotool key F4
    wait $game; echo "game exit $?"
    env -u DISPLAY "$GAME" --verify replays/last-1.hwr; echo "verify exit $?"
  )";
  // xvfb-run -a takes a free server number, so the game gets an X server of its own at 1024x768.
  ChildResult r = RunChild({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24 -noreset",
                            "/bin/sh", "-c", script},
                           RealGameEnv(), cwd.path(), "", 110);
  // ASSERT, because the score check below means nothing if verifying failed; the game's log is
  // printed to show why.
  ASSERT_NE(r.out.find("verify exit 0"), std::string::npos)
      << r.out << r.err << ReadFile(cwd.File("game.log"));
  const std::string state = ReadFile(cwd.File(".vantixstate"));
  const long score = SavedScore(state, 60 + 5);  // Hard's last game
  EXPECT_GT(score, 0);
  // The trailing " events " keeps a saved 12 from matching a verified 123.
  EXPECT_NE(r.out.find("score " + std::to_string(score) + " events "), std::string::npos)
      << r.out << " saved " << score;
}

TEST(ReplayWindowTest, AnIdleMenuShowsTheDemoAndAKeyBringsTheMenuBack) {
  if (!HaveWindowTools()) GTEST_SKIP() << "needs xdotool, xvfb-run and imagemagick";
  TempDir cwd;
  // A profile from before; the demo must leave it as it is, and keep no replay.
  const std::string profile = "KELO_v2.0|5|6|";
  WriteFile(cwd.File(".vantixstate"), profile);
  // Kept under VT_TEST_BIN_DIR, not the working directory, so the demo's screenshot can be looked
  // at after the run.
  const std::string shot = std::string(VT_TEST_BIN_DIR) + "/attract.png";
  // After 14 s the menu is shot, then the screen is polled every 1.5 s, up to 60 times, until more
  // than 20000 pixels differ at 10% fuzz; a space press should then bring back a picture within
  // that bound of the menu.
  const std::string script = R"(
    "$GAME" > game.log 2>&1 & game=$!
    w=$(xdotool search --sync --onlyvisible --name Hatchwarden | head -n 1)
    shot() { import -window root "$1"; }
    differs() { d=$(compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 || true); [ "${d%%.*}" -gt 20000 ]; }
    # Loading ends by itself; then the menu, left alone.
    sleep 14; shot menu.png
    for i in $(seq 1 60); do sleep 1.5; shot now.png; differs menu.png now.png && break; done
    differs menu.png now.png && echo demo
    sleep 1; shot ")" + shot + R"("
    xdotool windowfocus --sync "$w"; xdotool key space
    sleep 1.5; shot back.png
    differs menu.png back.png || echo menu
    xdotool key F4
    wait $game; echo "game exit $?"
  )";
  ChildResult r = RunChild({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 640x480x24 -noreset",
                            "/bin/sh", "-c", script},
                           RealGameEnv(), cwd.path(), "", 115);
  // "demo" is echoed only once the screen has moved away from the still menu.
  EXPECT_NE(r.out.find("demo\n"), std::string::npos) << r.out << r.err;
  // "menu" is echoed only if the shot after the key press does not differ from the first menu
  // shot.
  EXPECT_NE(r.out.find("menu\n"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("game exit 0"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(cwd.File(".vantixstate")), profile);
  // access returns nonzero when no replays directory was made.
  EXPECT_NE(access(cwd.File("replays").c_str(), F_OK), 0) << "the demo kept a replay";
}

std::string DemoFile() {
  const std::string exe = VT_GAME_EXE;
  // The demo replay lies in data/ next to the game executable.
  return exe.substr(0, exe.rfind('/')) + "/data/demo.hwr";
}

TEST(ReplayCommandTest, VerifyPrintsWhatTheReplayMakesAndBadFilesGetOneLine) {
  TempDir cwd;
  const std::string demo = ReadFile(DemoFile());
  // At least 100 bytes, so byte 9 and the 7-byte cut below lie inside the file.
  ASSERT_GT(demo.size(), 100u);
  // --verify needs no window, so every display variable is taken away.
  auto env = EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY"});
  ChildResult good = RunChild({VT_GAME_EXE, "--verify", DemoFile()}, env, cwd.path());
  EXPECT_EQ(good.status, 0) << good.out << good.err;
  // rfind from position 0 tests that the output starts with "score ".
  EXPECT_EQ(good.out.rfind("score ", 0), 0u) << good.out;
  EXPECT_NE(good.out.find(" events "), std::string::npos);
  EXPECT_NE(good.out.find(" ticks "), std::string::npos);

  std::string otherRules = demo;
  otherRules[9] = char(otherRules[9] + 1);  // the rules version, low byte
  // Cutting the last 7 bytes leaves a file the game must reject by its checksum.
  WriteFile(cwd.File("truncated.hwr"), demo.substr(0, demo.size() - 7));
  WriteFile(cwd.File("rules.hwr"), otherRules);
  WriteFile(cwd.File("noise.hwr"), std::string(300, 'x'));
  struct Case {
    const char* option;
    const char* file;
    const char* says;
  };
  const Case cases[] = {
      {"--verify", "truncated.hwr", "checksum"},
      {"--verify", "rules.hwr", "rules version"},
      {"--verify", "noise.hwr", "not a replay"},
      {"--verify", "missing.hwr", "cannot be opened"},
      {"--replay", "truncated.hwr", "checksum"},  // refused before any window opens
  };
  // Each bad file must exit with 1, print nothing on stdout and exactly one line on stderr naming
  // the fault.
  for (const Case& c : cases) {
    ChildResult r = RunChild({VT_GAME_EXE, c.option, c.file}, env, cwd.path());
    EXPECT_EQ(r.status, 1) << c.option << " " << c.file << ": " << r.out << r.err;
    EXPECT_EQ(r.out, "") << c.file;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.file << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // Neither good nor bad verifying may write a profile.
  EXPECT_NE(access(cwd.File(".vantixstate").c_str(), F_OK), 0) << "verifying saved a profile";
}

TEST(ReplayWindowTest, AWatchedReplayPlaysInTheWindowAndEscapeLeaves) {
  if (!HaveWindowTools()) GTEST_SKIP() << "needs xdotool, xvfb-run and imagemagick";
  TempDir cwd;
  // After 5 s, kill -0 checks that the game still runs the replay; Escape must then end it with
  // status 0.
  const std::string script = R"(
    "$GAME" --replay ")" + DemoFile() + R"(" > game.log 2>&1 & game=$!
    w=$(xdotool search --sync --onlyvisible --name Hatchwarden | head -n 1)
    sleep 5; kill -0 $game && echo playing
    xdotool windowfocus --sync "$w"; xdotool key Escape
    wait $game; echo "game exit $?"
  )";
  ChildResult r = RunChild({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 640x480x24 -noreset",
                            "/bin/sh", "-c", script},
                           RealGameEnv(), cwd.path(), "", 60);
  EXPECT_NE(r.out.find("playing\n"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("game exit 0"), std::string::npos) << r.out << ReadFile(cwd.File("game.log"));
  // Watching a replay must leave no profile and no replays directory behind.
  EXPECT_NE(access(cwd.File(".vantixstate").c_str(), F_OK), 0) << "watching saved a profile";
  EXPECT_NE(access(cwd.File("replays").c_str(), F_OK), 0) << "watching kept a replay";
}

}  // namespace
