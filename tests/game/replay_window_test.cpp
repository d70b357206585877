// Replays of the real program under an X server of its own: a game played with key presses
// writes a replay that --verify (with no display) scores as the saved profile does; an idle
// menu shows the demo, a key press brings the menu back, and the profile is untouched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

bool HaveTools() {
  return access("/usr/bin/xdotool", X_OK) == 0 && access("/usr/bin/xvfb-run", X_OK) == 0 &&
         access("/usr/bin/compare", X_OK) == 0;
}

std::vector<std::string> GameEnv() {
  auto env = EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "ALSOFT_DRIVERS"});
  env.push_back("ALSOFT_DRIVERS=null");
  env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
  env.push_back(std::string("GAME=") + VT_GAME_EXE);
  return env;
}

// Score i of a save string stands at field 222 + i + i / 32.
long SavedScore(const std::string& state, int i) {
  size_t from = 0;
  int field = 0;
  const int want = 222 + i + i / 32;
  for (size_t bar; (bar = state.find('|', from)) != std::string::npos; from = bar + 1, ++field)
    if (field == want) return std::atol(state.substr(from, bar - from).c_str());
  return -1;
}

TEST(ReplayWindowTest, AGamePlayedWithKeysVerifiesToTheSavedScore) {
  if (!HaveTools()) GTEST_SKIP() << "needs xdotool, xvfb-run and imagemagick";
  TempDir cwd;
  const char* script = R"(
    "$GAME" > game.log 2>&1 & game=$!
    w=$(xdotool search --sync --onlyvisible --name Hatchwarden | head -n 1)
    xdotool windowfocus --sync "$w"
    press() { xdotool keydown "$1"; sleep 0.5; xdotool keyup "$1"; sleep 0.7; }
    xdotool keydown z; sleep 6; xdotool keyup z
    sleep 1; press z        # "Start Game": the difficulty list, on "Normal"
    press Down; press z     # "Hard"
    xdotool keydown z keydown Right
    for i in $(seq 1 900); do [ -s replays/last-1.hwr ] && break; sleep 0.1; done
    xdotool keyup z keyup Right
    sleep 0.5
    xdotool key F4
    wait $game; echo "game exit $?"
    env -u DISPLAY "$GAME" --verify replays/last-1.hwr; echo "verify exit $?"
  )";
  ChildResult r = RunChild({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24 -noreset",
                            "/bin/sh", "-c", script},
                           GameEnv(), cwd.path(), "", 110);
  ASSERT_NE(r.out.find("verify exit 0"), std::string::npos)
      << r.out << r.err << ReadFile(cwd.File("game.log"));
  const std::string state = ReadFile(cwd.File(".vantixstate"));
  const long score = SavedScore(state, 60 + 5);  // Hard's last game
  EXPECT_GT(score, 0);
  EXPECT_NE(r.out.find("score " + std::to_string(score) + " events "), std::string::npos)
      << r.out << " saved " << score;
}

TEST(ReplayWindowTest, AnIdleMenuShowsTheDemoAndAKeyBringsTheMenuBack) {
  if (!HaveTools()) GTEST_SKIP() << "needs xdotool, xvfb-run and imagemagick";
  TempDir cwd;
  // A profile from before; the demo must leave it as it is, and keep no replay.
  const std::string profile = "KELO_v2.0|5|6|";
  WriteFile(cwd.File(".vantixstate"), profile);
  const std::string shot = std::string(VT_TEST_BIN_DIR) + "/attract.png";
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
                           GameEnv(), cwd.path(), "", 115);
  EXPECT_NE(r.out.find("demo\n"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("menu\n"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("game exit 0"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(cwd.File(".vantixstate")), profile);
  EXPECT_NE(access(cwd.File("replays").c_str(), F_OK), 0) << "the demo kept a replay";
}

}  // namespace
