/*
 * Cuts one client's byte stream into logins, pads, commands and chat lines and hands each to a
 * sink callback. ServerParse gathers bytes in buf until the current stage has what it needs, then
 * runs that stage, which names the next stage and its length through Expect. Progress is kept in
 * ServerParser, so a message may be split over chunks at any byte, and one chunk may hold several
 * messages.
 */
#include "server/parser.h"
#include <cstring>

namespace {

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Leaves buf as it is: callers hand p->buf to a sink after this call, and the bytes last until the
// next ones are copied in.
void Expect(ServerParser* p, ServerParser::Stage stage, uint32_t need) {
  p->stage = stage;
  p->need = need;
  p->have = 0;
}

bool Fail(ServerParser* p, const char* why) {
  p->error = why;
  return false;
}

// The key is at 0, the password at 16, the player count at 96 and the nick from 97 on: a 100-byte
// login has a 3-byte nick.
bool LoginBody(ServerParser* p, const ServerParserSink* sink, void* ctx) {
  ServerLogin login = {};
  memcpy(login.game_key, p->buf, 16);
  memcpy(login.password, p->buf + 16, 16);
  login.local_players = p->buf[96];
  if (login.local_players < 1 || login.local_players > 4) return Fail(p, "local players not 1-4");
  uint32_t n = p->need - 97;
  for (uint32_t i = 0; i < n; i++) {
    uint8_t c = p->buf[97 + i];
    login.nick[i] = char(c < 0x20 || c == 0x7F ? '?' : c);   // no control bytes in the log
  }
  login.nick[n] = 0;
  p->local_players = login.local_players;
  Expect(p, ServerParser::Pads, uint32_t(p->local_players));
  return sink->login(ctx, login);
}

// The first byte of a pad packet is $FF only for a command: the rest of the
// packet is zero, then the length and the code follow.
bool PadsOrCommand(ServerParser* p, const ServerParserSink* sink, void* ctx) {
  if (p->buf[0] != kNetCommandMark) {
    Expect(p, ServerParser::Pads, uint32_t(p->local_players));
    return sink->pads(ctx, p->buf, p->local_players);
  }
  for (int i = 1; i < p->local_players; i++)
    if (p->buf[i] != 0) return Fail(p, "command packet with non-zero padding");
  Expect(p, ServerParser::CommandTail, 5);
  return true;
}

bool CommandTail(ServerParser* p, const ServerParserSink* sink, void* ctx) {
  uint32_t length = Le32(p->buf);
  uint8_t code = p->buf[4];
  if (code == kNetChat) {
    if (length > uint32_t(kServerMaxChatBytes)) return Fail(p, "chat line too long");
    // Delivered here because a ChatText stage of 0 bytes would not run until more input came.
    if (length == 0) {
      Expect(p, ServerParser::Pads, uint32_t(p->local_players));
      return sink->chat(ctx, "", 0);
    }
    Expect(p, ServerParser::ChatText, length);
    return true;
  }
  if (length != 0) return Fail(p, "command with a length");
  // Relayed from a client, these would reach the whole group as if the server had sent them.
  if (code == kNetEndOfFrame || code == kNetIgnored || code == kNetCheatFile || code == kNetCommandMark)
    return Fail(p, "command code reserved for the server");
  Expect(p, ServerParser::Pads, uint32_t(p->local_players));
  return sink->command(ctx, code);
}

}  // namespace

void ServerParserInit(ServerParser* p) {
  // Also clears error; callers tell a broken rule from a sink's stop by whether it is null.
  memset(p, 0, sizeof *p);
  Expect(p, ServerParser::LoginLength, 4);
}

void ServerParserAfterLogin(ServerParser* p, int local_players) {
  ServerParserInit(p);
  p->local_players = local_players;
  Expect(p, ServerParser::Pads, uint32_t(local_players));
}

bool ServerParse(ServerParser* p, const uint8_t* data, size_t size, const ServerParserSink* sink, void* ctx) {
  const uint8_t* begin = data;
  while (size > 0) {
    // With 1 of 4 bytes present, a 10-byte chunk gives 3 here and leaves 7 for the next stages.
    uint32_t take = p->need - p->have;
    if (take > size) take = uint32_t(size);
    memcpy(p->buf + p->have, data, take);
    p->have += take;
    data += take;
    size -= take;
    if (p->have < p->need) break;
    bool go = true;
    switch (p->stage) {
      case ServerParser::LoginLength: {
        uint32_t length = Le32(p->buf);
        // The lower bound keeps need - 97 from wrapping in LoginBody, the upper one keeps the nick
        // inside its array.
        if (length < 97 || length > uint32_t(97 + kNetMaxNickBytes)) return Fail(p, "login length out of range");
        Expect(p, ServerParser::LoginBody, length);
        break;
      }
      case ServerParser::LoginBody: go = LoginBody(p, sink, ctx); break;
      case ServerParser::Pads: go = PadsOrCommand(p, sink, ctx); break;
      case ServerParser::CommandTail: go = CommandTail(p, sink, ctx); break;
      case ServerParser::ChatText: {
        // Saved first, since Expect overwrites need.
        uint32_t n = p->need;
        Expect(p, ServerParser::Pads, uint32_t(p->local_players));
        go = sink->chat(ctx, reinterpret_cast<const char*>(p->buf), n);
        break;
      }
    }
    if (!go) {
      // Counts the message that stopped the reader as consumed: if it ended at byte 113 of 120, 7
      // bytes are left over for the owner.
      p->stopped_at = uint32_t(data - begin);
      return false;
    }
  }
  return true;
}
