// The cheap look at an uploaded replay the service takes before spending a verifier on it:
// magic, format, rules version, checksum and the header fields a board entry is matched
// on. The re-simulation itself runs in hatchwarden-verify (server/verify_main.cpp).
//
// Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace scores {

// The game's replay file as far as the service reads it; verify_main.cpp checks that these
// equal the game's own.
constexpr int kReplayFormatRead = 1;
constexpr int kReplayRules = 1;
constexpr size_t kMaxReplayUpload = 65536;

struct ReplayClaim {
  int game = 0;
  int difficulty = 0;
  int rules = 0;
  std::string player;  // 17 digits
  std::string name;
  int ticks = 0, score = 0, events = 0;
};

uint32_t Crc32(const uint8_t* data, size_t size);

// False with a short reason in `why` for anything that is not a whole replay of game
// `game` under the rules the verifier plays.
bool CheckReplay(const std::string& bytes, int game, ReplayClaim& out, std::string& why);

// The name under which a replay is kept: 16 random hex digits (a hash could be forced to
// collide with another player's replay).
std::string NewReplayId();
bool IsReplayId(const std::string& text);

}  // namespace scores
