// The few services Linux gives differently: the executable's own file name, opening an
// address with the desktop's handler, and a millisecond wait of the calling thread.
#pragma once

#include <string>

// Full file name of the running executable (from /proc/self/exe); empty if unknown.
std::string vtExecutablePath();
// Starts the desktop's opener ("xdg-open") on `url` without a shell, and does not wait.
// Returns false when it could not be started.
bool vtOpenUrl(const std::string& url);
// Waits `ms` milliseconds (0 or less returns at once), resuming after signals.
void vtSleepMs(int ms);
