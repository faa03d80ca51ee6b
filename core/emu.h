#pragma once
// Life of a loaded game and the frame loop: the top of the core. Nothing in
// core/ but emu.cpp includes this header; the units below it include the
// small headers it gathers here for the front-ends (see docs/architecture.md,
// "Layers of the core").
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include "core/console.h"
#include "core/files/replace.h"
#include "core/hooks.h"
#include "core/input/autofire.h"
#include "core/log.h"
#include "core/state/autosave.h"

enum class UiAction : int {
  StopAvi = 0, SaveState, LoadState, StopMovie, RecordMovie, PlayMovie,
  OpenGame, CloseGame, TasEditor, Reset, Power
};

bool EmuInitialize();
void EmuShutdown();
GameInfo* EmuLoadGame(const char* path);
// Loads an image already held in memory, under the given display name; used
// for the built-in demo cartridge and by tests.
GameInfo* EmuLoadGameFromMemory(const uint8_t* data, uint32_t size, const char* name);
GameInfo* EmuLoadDemoGame();
const uint8_t* EmuDemoCartridge(size_t* size);
// Closes the loaded game, writing what it keeps (battery save, cheats, a
// movie being recorded). False when one of those files could not be saved.
bool EmuCloseGame();
void EmuFrame(uint8_t** frame, int32_t** samples, int32_t* sample_count);
void EmuPower();
void EmuReset();
void EmuResetVideoSystem();
// VideoNtsc, VideoPal or VideoDendy (any other non-zero value is PAL).
void EmuSetVideoSystem(int system);
// The running system (VideoNtsc, VideoPal, VideoDendy); the Dendy's
// 50 Hz lines use the PAL line range.
int EmuGetVideoSystem(int* first_line, int* last_line);
void EmuSetRenderedLines(int ntsc_first, int ntsc_last, int pal_first, int pal_last);
uint32_t EmuGetDesiredFps();
bool EmuIsActionAllowed(UiAction action);
