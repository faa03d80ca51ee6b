// The relay server's stream reader: any bytes, fed in chunks whose sizes the
// first byte chooses, end in a clean refusal or in events within the limits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "server/parser.h"

namespace {

int local_players;

bool Login(void*, const ServerLogin& login) {
  if (login.local_players < 1 || login.local_players > 4) abort();
  if (strlen(login.nick) > size_t(kNetMaxNickBytes)) abort();
  local_players = login.local_players;
  return true;
}
bool Pads(void*, const uint8_t* pads, int count) {
  if (count != local_players || pads[0] == kNetCommandMark) abort();
  return true;
}
bool Command(void*, uint8_t code) {
  if (code == kNetEndOfFrame || code == kNetCheatFile || code == kNetIgnored) abort();
  return true;
}
bool Chat(void*, const char*, size_t size) {
  if (size > size_t(kServerMaxChatBytes)) abort();
  return true;
}

const ServerParserSink kSink = {Login, Pads, Command, Chat};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t chunk = data[0] % 17 + 1;
  data++;
  size--;
  ServerParser parser;
  ServerParserInit(&parser);
  local_players = 0;
  while (size > 0) {
    size_t n = size < chunk ? size : chunk;
    if (!ServerParse(&parser, data, n, &kSink, nullptr)) {
      if (!parser.error) abort();
      break;
    }
    data += n;
    size -= n;
  }
  return 0;
}
