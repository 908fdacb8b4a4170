// The game's entry: starts the library, loads the assets and runs every
// screen until the window is closed. Returns the process's exit status:
// -1 when the library cannot start (a second copy included), 1 when progress
// could not be saved, 0 otherwise.
#pragma once

int WinMain();
