// The client's reader of the server's message sequences: any bytes give
// whole frames or a refusal, a pushed cheat text is never beyond its limit,
// and the chat log holds no control characters (one line per entry).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include "core/netplay/net.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
};

bool Read(void* ctx, uint8_t* out, size_t n) {
  Input* in = static_cast<Input*>(ctx);
  if (in->size < n) return false;
  memcpy(out, in->data, n);
  in->data += n;
  in->size -= n;
  return true;
}

bool Pushed(const char*, size_t size) {
  if (size > size_t(kNetMaxCheatBytes)) abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  net_hooks = NetHooks{};
  net_hooks.cheats_pushed = Pushed;
  Input in = {data, size};
  NetSource source = {Read, &in};
  uint8_t pads[4];
  while (in.size > 0 && NetReadSequence(&source, pads)) {
  }
  if (NetChatLogCount() > kNetChatLines) abort();
  std::string log = NetChatLogText();
  int lines = log.empty() ? 0 : 1;
  for (unsigned char c : log) {
    if (c == '\n') lines++;
    else if (c < 0x20 || c == 0x7F) abort();
  }
  if (lines > NetChatLogCount()) abort();
  NetChatLogClear();
  return 0;
}
