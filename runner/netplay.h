#pragma once
// zorven-run --netplay: plays through a relay server with the scripted input.
#include "runner/options.h"

// Connects after the game is loaded; false when the server cannot be reached
// or refuses (the reason is printed).
bool RunnerNetBegin(const RunnerOptions& opts);
// Before frame f: sends the chat line of --chat on the first frame.
void RunnerNetFrame(const RunnerOptions& opts, int frame);
// Sends a console command through the server when a network game runs;
// false when there is none (the caller performs it locally).
bool RunnerNetCommand(int code);
// After the run: disconnects; false when the network game ended early.
bool RunnerNetEnd(const RunnerOptions& opts, int frames_run);
