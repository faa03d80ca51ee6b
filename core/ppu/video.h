#pragma once
// The frame buffer, the finishing step with its overlays, and snapshots.
#include <cstdint>

extern uint8_t* XBuf;        // 256 x 240 palette indices (block of 65552 bytes)
extern uint8_t* XBackBuf;    // the last finished picture, for paused frames

bool VideoInitialize();
void VideoShutdown();
void VideoFinishFrame();
void VideoShowMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VideoShowMovieMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VideoClearMessage();
void VideoRequestSnapshot();
int VideoSaveSnapshot();
