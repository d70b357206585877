// The replay options of the command line: `--verify FILE` re-simulates a replay with no
// display and prints what it makes of it; `--replay FILE` plays one in the window.
#pragma once

class MyGame;

// -1 when the command line asks for neither, or the window is to play the replay given
// with --replay (the game then starts as usual); otherwise the process's exit status.
int ReplayCommandLine(int argc, char** argv);
// A replay given with --replay is waiting for the window (MyGame sends and saves nothing).
bool ReplayWatchPending();
// At the start of every update: begins the watched replay once, and leaves the program
// when it is over or the viewer presses Escape.
void ReplayWatchUpdate(MyGame& game);
