// Reading the saved profile from any text: never past an array, no signed overflow, always
// a usable profile (a 13-character name, a 17-digit id, name codes a font can show), and
// what it read saves and reads back the same, also after merging another copy's save.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <vector>

#include "framework/app.h"
#include "host/vt_game.h"
#include "kelo/controls.h"
#include "kelo/profile.h"

namespace {

// The host's saved state, served from memory.
class FuzzHost : public VtGame {
 public:
  String LoadState() override { return state; }
  int SaveState(const String& s) override {
    state = s;
    return 0;
  }
  String state;
};

FuzzHost& Host() {
  static FuzzHost* host = [] {
    auto* h = new FuzzHost();  // becomes VtGame::_game
    appInit();
    return h;
  }();
  return *host;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzHost& host = Host();
  FuzzedDataProvider in(data, size);
  keloProfileInit();
  keloControlsInit();
  isOuya = in.ConsumeBool() ? 1 : 0;
  KELO_GameNum = in.ConsumeBool() ? 617 : in.ConsumeIntegral<int>();
  // Either one text, or two: the second is what another copy of the game saved meanwhile,
  // which the save reads back and merges.
  const bool otherCopy = in.ConsumeBool();
  std::vector<uint8_t> text =
      otherCopy ? in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, size))
                : in.ConsumeRemainingBytes<uint8_t>();
  host.state = String::Decode(text.data(), text.size());
  Load();
  Check(MyName().Length() == 13);
  Check(MyUserID().Length() == 17);
  for (int c : KELO_Username) Check(c >= 0 && c < 95);
  if (otherCopy) {
    std::vector<uint8_t> other = in.ConsumeRemainingBytes<uint8_t>();
    host.state = String::Decode(other.data(), other.size());
  }

  // Saved and read back, the profile comes back as it was saved.
  Save();
  std::vector<int> set(KELO_Set, KELO_Set + kSetSaved);
  std::vector<int> name(KELO_Username, KELO_Username + kUsernameLength);
  std::vector<int> scores(KELO_Score, KELO_Score + kScoreLength);
  int a = KELO_UserIDA, b = KELO_UserIDB;
  // What every full read repairs (another game's save stops before).
  set[kSetScreenshot] = 0;
  if (isOuya == 0 && set[kSetOverscan] > 0) set[kSetOverscan] = 0;
  Load();
  Check(std::vector<int>(KELO_Set, KELO_Set + kSetSaved) == set);
  Check(std::vector<int>(KELO_Username, KELO_Username + kUsernameLength) == name);
  Check(KELO_UserIDA == a && KELO_UserIDB == b);
  Check(std::vector<int>(KELO_Score, KELO_Score + kScoreLength) == scores);
  return 0;
}
