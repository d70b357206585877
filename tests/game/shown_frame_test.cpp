// The real program under an X server of its own: a still menu is not drawn again while the
// window shows it, yet what changes is drawn, and a window hidden and shown again gets its
// picture back at once.
#include <gtest/gtest.h>

#include <string>

#include "real_game.h"
#include "support/test_support.h"

namespace {

TEST(ShownFrameTest, AStillMenuStaysOnScreenAndChangesAreDrawn) {
  if (!HaveWindowTools()) GTEST_SKIP() << "needs xdotool, xvfb-run and imagemagick";
  TempDir cwd;
  // Pixels differing between two shots (exactly, no fuzz).
  const std::string script = R"(
    "$GAME" > game.log 2>&1 & game=$!
    w=$(xdotool search --sync --onlyvisible --name Hatchwarden | head -n 1)
    shot() { import -window root "$1"; }
    diff() { d=$(compare -metric AE "$1" "$2" null: 2>&1 || true); echo "$3 ${d%%.*}"; }
    sleep 14; shot menu.png
    sleep 1.5; shot still.png; diff menu.png still.png still
    # Hidden and shown again: no picture until the game draws it; it must not wait.
    xdotool windowunmap --sync "$w"; sleep 0.3; xdotool windowmap --sync "$w"; sleep 0.25
    shot mapped.png; diff menu.png mapped.png mapped
    press() { xdotool keydown "$1"; sleep 0.2; xdotool keyup "$1"; sleep 1; }
    xdotool windowfocus --sync "$w"; press Down; shot down.png; diff menu.png down.png down
    press Up; shot up.png; diff menu.png up.png up
    xdotool key F4
    wait $game; echo "game exit $?"
  )";
  ChildResult r = RunChild({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 640x480x24 -noreset",
                            "/bin/sh", "-c", script},
                           RealGameEnv(), cwd.path(), "", 60);
  auto differing = [&](const std::string& what) {
    size_t at = r.out.find(what + " ");
    return at == std::string::npos ? -1L : std::atol(r.out.c_str() + at + what.size() + 1);
  };
  EXPECT_EQ(differing("still"), 0) << r.out << r.err;
  EXPECT_EQ(differing("mapped"), 0) << r.out << r.err;
  EXPECT_GT(differing("down"), 100) << r.out << r.err;  // the cursor moved down a row
  EXPECT_EQ(differing("up"), 0) << r.out << r.err;      // and back: the first picture again
  EXPECT_NE(r.out.find("game exit 0"), std::string::npos) << r.out;
}

}  // namespace
