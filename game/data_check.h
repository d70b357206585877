// The start-up check of the data folder: which of the files the game loads are missing,
// said once on standard error and drawn on the loading screen, so that a player or packager
// who starts the executable without its data learns why the screens are blank. The game
// goes on either way. The hint is drawn with a small font of its own, since the game's
// font is one of the files that may be missing.
#pragma once

#include <string>
#include <vector>

#include "host/vt_string.h"

// The files under the data folder that the game loads, by their path in it.
std::vector<String> GameDataFiles();

// Checks `folder` (the data folder's path on disk) for the game's files. When some are
// missing, writes the one line on standard error and keeps the hint for the loading screen.
void CheckGameData(const std::string& folder);
// The hint's lines; empty when nothing is missing.
const std::vector<std::string>& DataHint();
// Adds the hint's records at the top of the screen (nothing when there is none).
void DrawDataHint();

// The messages: the game's title and the folder, then (for the second) the missing files.
extern const char* const kDataFolderMissing;  // "%s: the data folder %s is missing: ..."
extern const char* const kDataFilesMissing;   // "%s: missing from the data folder %s: %s; ..."

void dataCheckInit();
