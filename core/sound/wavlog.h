#pragma once
// The WAV log of the sound output (16-bit mono PCM at the sound rate).
#include <cstdint>

// Starts logging into path. The data goes into "path.part" first (the next
// free "path.partN" when one is left over from a run that stopped); the file
// header is brought up to date about once a second, so the partial file is a
// valid WAV even if the program stops. WavLogEnd moves it into place.
// Returns false (and reports why) when the file cannot be created.
bool WavLogBegin(const char* path);
// Appends the frame's count samples of apu_sound.output (called by ApuFlushFrame).
void WavLogWrite(int32_t count);
// Finishes the file; returns whether a log was open.
bool WavLogEnd();
bool WavLogActive();

// Set by the AVI recorder: receives each frame's samples while it records.
extern void (*avi_audio_sink)(const int16_t* samples, int32_t count);
