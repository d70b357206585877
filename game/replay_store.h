// The kept replays, in replays/ beside the profile: the best game of each difficulty
// (best-1.hwr .. best-3.hwr) and the last five games (last-1.hwr newest .. last-5.hwr).
// Each file is written beside its name and renamed over it, like the profile, and no file
// larger than kReplayMaxBytes is written, so the folder never holds more than eight of them.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ReplayHeader;

constexpr const char* kReplayDir = "replays";
constexpr int kReplayLastKept = 5;

// Keeps a finished game's replay: as the last game, and as its difficulty's best when it
// scores more than the best kept so far (or none is kept): then true.
bool ReplayKeep(const std::vector<uint8_t>& bytes, const ReplayHeader& header);
// A whole file of at most kReplayMaxBytes (a larger one reads as its first kReplayMaxBytes
// + 1 bytes, which the reader refuses); false with a reason when it cannot be read.
bool ReplayReadFile(const std::string& path, std::vector<uint8_t>& out, std::string& error);
// The kept best replay with the highest score that reads back whole, or "" when none does.
std::string ReplayBestKept();
