// Replays: every game is recorded as the input its ticks read (KELO_Input) plus the state
// the menu hands to a new game, kept as a small file, and played back by the same game
// code: watched in the window, verified on the headless host, or shown as the menu's demo.
//
// File, all integers little-endian:
//   "HWRP", format version (u16)
//   header: game number (u16), difficulty (u8), rules version (u16), user id (17 digits),
//           name (u8 length + UTF-8), date (u16 year, u8 month, day, hour, minute, second),
//           ticks (u32), final score (i32), score events (i32)
//   start:  the state a game starts from (ReplayStart, fixed layout)
//   inputs: u32 length, then records: varint gap in ticks, u8 count, count x (u8 field,
//           value); each record changes the fields of KELO_Input from that tick on
//   CRC-32 (u32) of everything before it
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kelo/controls.h"

constexpr int kReplayFormat = 1;
// Raised whenever a change to the game would make an old recording play differently.
constexpr int kRulesVersion = 1;
// Larger files are refused, and not kept. Keys take a few kilobytes for three minutes; a
// stick or a pointer held and moved every tick takes about 12 bytes a tick.
constexpr size_t kReplayMaxBytes = 1024 * 1024;
constexpr int kReplayMaxTicks = 60 * 60 * 60 * 4;  // four hours of play

// KELO_Set elements a game's ticks read: the volumes, the stick inversions, overscan, the
// framerate display and screenshot mode.
constexpr int kReplaySettings[7] = {0, 1, 11, 12, 21, 22, 23};

// What a new game inherits from the menu before its first tick.
struct ReplayStart {
  int32_t seed = 0;        // the clock value the game's stars and random numbers started from
  int32_t ticks = 0;       // KELO_Ticks
  int32_t particleCursor = 0;
  uint64_t keyLatches = 0, pointerLatches = 0;  // kdis, mdis: bit i element i
  float analog[kControlSets][2] = {};           // channels 21 and 22 of each set
  int32_t pointerPrevX = 0, pointerPrevY = 0, pointerMoveX = 0, pointerMoveY = 0;
  int32_t padCentreX = 0, padCentreY = 0;
  float padX = 0, padY = 0;
  int32_t menuPos[50] = {};
  float toySpin = 0, toyCooldown = 0;
  // The settings the controls and the options screen read (kReplaySettings).
  int32_t settings[7] = {};
  int32_t controlMethod = 0;                  // KeyPadMouse
};

struct ReplayHeader {
  int gameNumber = 0;
  int difficulty = 0;  // 1 Easy, 2 Normal, 3 Hard
  int rules = 0;
  std::string userId;  // 17 digits
  std::string name;    // UTF-8
  int date[6] = {};    // year, month, day, hour, minute, second
  int ticks = 0;
  int score = 0;
  int events = 0;
};

// One change of the input: from `tick` on, field `field` has `value` (raw bits for floats).
struct ReplayChange {
  int tick;
  uint8_t field;
  uint64_t value;
};

struct Replay {
  ReplayHeader header;
  ReplayStart start;
  std::vector<ReplayChange> changes;  // in tick order
};

// The CRC-32 a replay file ends with, over the bytes before it.
uint32_t ReplayChecksum(const uint8_t* data, size_t size);
// The bytes of a replay file; empty when the replay would exceed kReplayMaxBytes.
std::vector<uint8_t> ReplayEncode(const Replay& replay);
// Reads a replay file; false with a one-line reason in `error` for anything that is not a
// whole, undamaged replay of this game's rules.
bool ReplayDecode(const uint8_t* data, size_t size, Replay& out, std::string& error);

// Plays the changes back tick by tick.
class ReplayCursor {
 public:
  explicit ReplayCursor(const Replay& replay) : replay_(&replay) {}
  // The input of the next tick.
  const KeloInput& Next();
  int Tick() const { return tick_; }  // ticks given so far

 private:
  const Replay* replay_;
  KeloInput input_;
  size_t next_ = 0;
  int tick_ = 0;
};

// ---- the re-simulation ----------------------------------------------------------------
struct ReplayResult {
  bool ok = false;      // the file was read; the figures below are the simulation's
  std::string error;    // why not, one line
  int score = 0, events = 0, ticks = 0;
  bool ended = false;   // the game ended in its last recorded tick
  // Equal to what the file claims.
  bool Agrees(const ReplayHeader& h) const {
    return ok && ended && score == h.score && events == h.events && ticks == h.ticks;
  }
};
// Re-simulates a replay file on the headless host (made here when the process has no host
// yet) and says what the game made of it; stops after tickCap ticks. `onTick`, when set,
// is called after every tick with the tick's number (from 1). For a verifier executable:
// needs nothing but the game's libraries.
ReplayResult ReplaySimulate(const uint8_t* data, size_t size, int tickCap = kReplayMaxTicks,
                            void (*onTick)(int tick, void* ctx) = nullptr, void* ctx = nullptr);

// ---- the game's side ---------------------------------------------------------------------
// Begins playing `replay` with this update's input: the start state in place, a game of its
// difficulty starting, its input in place of the player's, nothing saved or sent. Whoever
// began it ends it (ReplayEnd) and puts back whatever else it needs, as the menu's demo does.
void ReplayBegin(const Replay& replay);
bool ReplayRunning();
// The recorded ticks have all run (the next update would leave the game).
bool ReplayFinished();
void ReplayEnd();

// Called by MyGame at the start of every update: starts recording when a game starts.
void ReplayBeforeUpdate();
// Called by GotoMenu: the finished game's recording, with its score, into replays/.
void ReplayGameFinished();
// The recording of the current game so far (tests).
const Replay* ReplayRecording();

void gameReplayInit();
