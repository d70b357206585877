// The real game walked through every screen with real key presses (tools/screens.sh on a
// virtual X server of its own), and the state file it wrote after the finished game.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const char* const kScreens[] = {"01-loading", "02-warning",   "03-menu",     "04-difficulty",
                                "05-game",    "06-pause",     "07-game-over", "08-options",
                                "09-credits", "10-name-entry", "11-menu-named"};

ChildResult Walk(const std::string& out, bool withData) {
  std::vector<std::string> argv = {"/bin/bash", std::string(VT_SOURCE_DIR) + "/tools/screens.sh",
                                   VT_GAME_EXE, out};
  if (!withData) argv.push_back("--no-data");
  // Its own X server: the walk needs the keyboard focus and the whole screen.
  return RunChild(argv, EnvironmentWithout({"DISPLAY", "HW_SCREENS_INNER"}), out, "", 110);
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// A decimal integer as the save string writes it: optional minus, no padding.
bool Decimal(const std::string& f) {
  size_t i = f.starts_with("-") ? 1 : 0;
  if (i == f.size()) return false;
  if (f[i] == '0' && f.size() > i + 1) return false;
  for (; i < f.size(); ++i)
    if (f[i] < '0' || f[i] > '9') return false;
  return true;
}

// Every field of the file the game wrote, and every checksum recomputed here from the
// fields before it.
void CheckSaveString(const std::string& text, int gamesPlayed) {
  const int gameNum = 617, M = gameNum + 1000, N = gameNum * 23 + 1237;
  std::vector<std::string> f = Split(text, '|');
  ASSERT_EQ(f.size(), 10535u);  // 10534 fields, each followed by "|"
  EXPECT_EQ(f.back(), "");
  EXPECT_EQ(f[0], "KELO_v2.0");
  std::vector<long long> v(f.size(), 0);
  for (size_t i = 1; i + 1 < f.size(); ++i) {
    ASSERT_TRUE(Decimal(f[i])) << "field " << i << ": '" << f[i] << "'";
    v[i] = std::stoll(f[i]);
  }
  int c = 0;
  for (int i = 1; i <= 201; ++i) c = int((c + v[i]) % M);
  EXPECT_EQ(v[202], c) << "settings checksum";
  c = 0;
  for (int i = 203; i <= 220; ++i) c = int((c + v[i]) % M);
  EXPECT_EQ(v[221], c) << "identity checksum";
  for (int b = 0; b < 312; ++b) {
    c = 0;
    for (int i = 32 * b; i < 32 * b + 32; ++i)
      c = int((i + 1 + v[222 + i + i / 32] + gameNum + c) % N);
    EXPECT_EQ(v[254 + 33 * b], c) << "block " << b;
  }
  EXPECT_EQ(v[1 + 5], gamesPlayed);  // KELO_Set[5]
  EXPECT_EQ(v[1 + 6], gameNum);      // KELO_Set[6]: the game's stamp
  EXPECT_EQ(v[1 + 100], 1);          // KELO_Set[100]: set by the loading screen
  EXPECT_EQ(std::to_string(v[219]).size(), 8u) << "the id's date half";
}

TEST(WalkTest, TheRealGameThroughEveryScreenAndItsStateFile) {
  TempDir out;
  ChildResult r = Walk(out.path(), true);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char* name : kScreens) {
    std::string png = out.File(std::string(name) + ".png");
    EXPECT_GT(std::filesystem::file_size(png), 1000u) << name;
  }
  CheckSaveString(ReadFile(out.File(".vantixstate")), 1);
}

TEST(WalkTest, AnEmptyDataFolderRunsTheWholeFlow) {
  TempDir out;
  ChildResult r = Walk(out.path(), false);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(std::filesystem::exists(out.File("11-menu-named.png")));
  CheckSaveString(ReadFile(out.File(".vantixstate")), 1);
}

}  // namespace
