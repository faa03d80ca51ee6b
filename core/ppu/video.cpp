// STUB: replaced by the frame output implementation.
#include "core/ppu/video.h"
#include <cstdlib>
#include <cstring>
static uint8_t xbuf_block[65552], back_block[65552];
uint8_t* XBuf;
uint8_t* XBackBuf;
bool VideoInitialize() { XBuf = xbuf_block; XBackBuf = back_block; memset(XBuf, 0x80, 65536); return true; }
void VideoShutdown() {}
void VideoFinishFrame() {}
void VideoShowMessage(const char*, ...) {}
void VideoShowMovieMessage(const char*, ...) {}
void VideoClearMessage() {}
void VideoRequestSnapshot() {}
int VideoSaveSnapshot() { return 0; }
