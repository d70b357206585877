// A scripted player that plays the game through its keys, as a person at the keyboard
// would: through the loading screen and the menu to a difficulty, then steering with the
// arrows towards cuddlers and holding fire most of the time. Its choices come from its own
// random numbers, never from the game's. Used for the built-in demo (made at build time on
// the headless host) and by tests.
#pragma once

#include <cstdint>

#include "host/vt_headless.h"

class DemoPlayer {
 public:
  DemoPlayer(int difficulty, uint32_t seed);
  // Before each update: calls key(code, down) for every key to press or release now.
  template <class F>
  void Act(F&& key) {
    Decide();
    for (int i = 0; i < kKeys; ++i)
      if (want_[i] != held_[i]) {
        key(kKeyCodes[i], want_[i]);
        held_[i] = want_[i];
      }
  }
  // A game was played and the menu is back.
  bool Done() const { return played_ && stage_ == Stage::Back; }

  static constexpr int kKeys = 5;
  static constexpr int kKeyCodes[kKeys] = {38, 40, 37, 39, 90};  // up, down, left, right, Z

 private:
  enum class Stage { Loading, Menu, Playing, Back };
  void Decide();
  void Tap(int i);
  void Steer();
  float Next();

  int difficulty_;
  uint32_t state_;
  Stage stage_ = Stage::Loading;
  bool played_ = false;
  bool want_[kKeys] = {}, held_[kKeys] = {};
  int wait_ = 0;  // ticks with nothing pressed, between taps
  int hold_ = 0;
  bool fire_ = false;
  int dirX_ = 0, dirY_ = 0;
};

// Plays on the headless host, one update a tick, until the game is over and the menu back
// or maxTicks have passed.
inline void PlayOnHeadless(VtHeadlessGame& host, DemoPlayer& player, int maxTicks) {
  for (int n = 0; n < maxTicks && !player.Done(); ++n) {
    player.Act([&host](int key, bool down) {
      host.KeyEvent(down ? EVENT_KEY_DOWN : EVENT_KEY_UP, key);
    });
    host.Tick();
  }
}
