#pragma once
// The relay server's reader of one client's byte stream: the login, then
// per-frame pads, commands and chat lines. Every field has a fixed limit and
// the reader keeps only a fixed buffer, so no peer can make it allocate.
#include <cstddef>
#include <cstdint>
#include "core/netplay/net.h"

enum : int {
  kServerMaxChatBytes = 1024,
  kServerLoginMaxBytes = kNetLoginFixedBytes + kNetMaxNickBytes,
};

struct ServerLogin {
  uint8_t game_key[16];
  uint8_t password[16];
  int local_players;
  char nick[kNetMaxNickBytes + 1];
};

// What the reader hands to its owner; each returns false to stop reading
// (the connection was closed meanwhile).
struct ServerParserSink {
  bool (*login)(void* ctx, const ServerLogin& login);
  bool (*pads)(void* ctx, const uint8_t* pads, int count);
  bool (*command)(void* ctx, uint8_t code);
  bool (*chat)(void* ctx, const char* text, size_t size);
};

struct ServerParser {
  enum Stage : uint8_t { LoginLength, LoginBody, Pads, CommandTail, ChatText } stage;
  int local_players;
  uint32_t need;      // bytes the current stage still waits for
  uint32_t have;
  uint8_t buf[kServerMaxChatBytes > kServerLoginMaxBytes ? kServerMaxChatBytes : kServerLoginMaxBytes];
  const char* error;  // why the stream was refused
  uint32_t stopped_at; // where in the last chunk a sink asked to stop
};

void ServerParserInit(ServerParser* p);
// A reader for a stream whose login was read elsewhere: next come pads.
void ServerParserAfterLogin(ServerParser* p, int local_players);
// Feeds received bytes. False when the stream breaks a rule (p->error says
// which) or a sink asked to stop; the connection is then to be closed.
bool ServerParse(ServerParser* p, const uint8_t* data, size_t size, const ServerParserSink* sink, void* ctx);
