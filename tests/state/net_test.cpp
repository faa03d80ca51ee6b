// Network play client: the login packet, the message sequence and the
// exchange against a socket pair standing in for the server.
#include "core/netplay/net.h"
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>
#include "core/exact/exact.h"
#include "core/files/md5.h"
#include "core/ppu/video.h"

namespace {

// The sixteen bytes all differ and none is zero, so a digest copied to the wrong offset or left
// out of the packet cannot compare equal by luck.
const uint8_t kGameMd5[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Builds one five-byte server message: the value in little-endian order, then the code. Message(5,
// kNetChat) gives 5, 0, 0, 0 and the code. For chat and cheat files the value is the length of the
// payload that must follow; for kNetEndOfFrame it holds the four pads, the first in the lowest
// byte.
std::vector<uint8_t> Message(uint32_t value, uint8_t code) {
  return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24), code};
}

struct Buffer {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  static bool Read(void* ctx, uint8_t* out, size_t n) {
    Buffer* b = static_cast<Buffer*>(ctx);
    // A read is all or nothing: with too few bytes left it fails without moving pos. The
    // subtraction cannot wrap, because pos advances only by amounts that passed this check.
    if (b->bytes.size() - b->pos < n) return false;
    memcpy(out, b->bytes.data() + b->pos, n);
    b->pos += n;
    return true;
  }
  void Add(const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
  void Add(const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
};

// The hooks set in SetUp capture nothing, so they can report to a test only through these two
// namespace-level variables.
std::vector<int> commands_seen;
std::string pushed;

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    commands_seen.clear();
    pushed.clear();
    NetChatLogClear();
    net_hooks = NetHooks{};
    net_hooks.command = [](int code) { commands_seen.push_back(code); };
    net_hooks.cheats_pushed = [](const char* text, size_t size) {
      // The size is passed on explicitly, and the text is copied so that a test can compare it
      // after the callback has returned.
      pushed.assign(text, size);
      return true;
    };
  }
  void TearDown() override {
    // A test whose exchange ended the game already has -1 here, so the descriptor is closed only
    // if it is still open.
    if (net_client.socket >= 0) close(net_client.socket);
    net_client.socket = -1;
    net_client.active = false;
    net_hooks = NetHooks{};
    // Some tests shorten timeout_ms; restoring the defaults keeps that from leaking into the next
    // test.
    net_settings = NetSettings{};
  }
  bool ReadSequence(Buffer* b, uint8_t pads[4]) {
    NetSource source = {Buffer::Read, b};
    return NetReadSequence(&source, pads);
  }
  // A connected socket pair: the client's end goes into net_client.
  int StartWithPeer(int local, int divisor) {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    net_client.socket = fds[0];
    NetStart(local, divisor);
    // The caller owns this end and must close it; the client's end is closed by TearDown, by the
    // client on a lost connection, or by the test itself.
    return fds[1];
  }
};

// Offsets checked: 0 length, 4 group digest, 20 password digest, 36 to 99 zero, 100 number of
// local players, 101 nickname without a terminator.
TEST_F(NetTest, LoginPacketLayout) {
  struct Case {
    const char* key;
    const char* password;
    int local;
    const char* nick;
  } cases[] = {{"", "", 1, ""}, {"room", "", 2, "alice"}, {"", "secret", 4, "bob"}, {"room", "secret", 3, "c"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "/" + c.password + "/" + c.nick);
    uint8_t out[kNetLoginFixedBytes + kNetMaxNickBytes];
    size_t size = NetBuildLogin(kGameMd5, c.key, c.password, c.local, c.nick, out);
    size_t n = strlen(c.nick);
    ASSERT_EQ(size, 101 + n);
    // The length field does not count its own four bytes: "alice" makes a packet of 106 bytes with
    // 102 in the field.
    EXPECT_EQ(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24, int(97 + n));
    uint8_t key[16];
    // With a key the digest is the MD5 of the 16 raw game digest bytes followed by the key text;
    // without one the game digest goes in unhashed.
    if (*c.key) {
      std::string data(reinterpret_cast<const char*>(kGameMd5), 16);
      data += c.key;
      Md5Digest(data.data(), data.size(), key);
    } else {
      memcpy(key, kGameMd5, 16);
    }
    EXPECT_EQ(memcmp(out + 4, key, 16), 0);
    // An empty password is sent as sixteen zero bytes, not as the MD5 of an empty string.
    uint8_t pass[16] = {};
    if (*c.password) Md5Digest(c.password, strlen(c.password), pass);
    EXPECT_EQ(memcmp(out + 20, pass, 16), 0);
    for (int i = 36; i < 100; i++) EXPECT_EQ(out[i], 0) << i;
    EXPECT_EQ(out[100], c.local);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 101), n), c.nick);
  }
}

TEST_F(NetTest, LongNicknameIsCut) {
  uint8_t out[kNetLoginFixedBytes + kNetMaxNickBytes];
  EXPECT_EQ(NetBuildLogin(kGameMd5, "", "", 1, std::string(300, 'x'), out), size_t(101 + kNetMaxNickBytes));
  // The length must follow the cut name, not the 300 characters asked for. Comparing one byte is
  // enough only while the sum stays below 256.
  EXPECT_EQ(out[0], 97 + kNetMaxNickBytes);
}

// A login of the cycle-exact console lands in another group than a classic
// one of the same game and key; the classic login is the one it always was.
TEST_F(NetTest, GroupDigestCarriesTheConsole) {
  uint8_t classic[256], exact[256], plain[256];
  for (const char* key : {"", "room"}) {
    exact_mode = 0;
    NetBuildLogin(kGameMd5, NetGroupKey(key), "", 1, "nick", classic);
    // This login skips NetGroupKey, so the comparison below shows that the classic console leaves
    // the key's effect unchanged.
    NetBuildLogin(kGameMd5, key, "", 1, "nick", plain);
    exact_mode = 1;
    NetBuildLogin(kGameMd5, NetGroupKey(key), "", 1, "nick", exact);
    // exact_mode is global: left at 1, it would make the next key's classic login, and later
    // tests, run as the exact console.
    exact_mode = 0;
    EXPECT_EQ(memcmp(classic, plain, 101), 0) << key;
    EXPECT_NE(memcmp(classic + 4, exact + 4, 16), 0) << key;
  }
}

TEST_F(NetTest, SequenceHandlesEveryCodeBeforeThePads) {
  std::string cheat = "Infinite lives\n";
  std::vector<uint8_t> packed(compressBound(uLong(cheat.size())));
  // In and out value for compress: the room available before the call, the bytes actually written
  // after it.
  uLongf packed_size = packed.size();
  ASSERT_EQ(compress(packed.data(), &packed_size, reinterpret_cast<const Bytef*>(cheat.data()), uLong(cheat.size())),
            Z_OK);
  Buffer b;
  b.Add(Message(0, 1));         // reset
  b.Add(Message(7, kNetIgnored));
  b.Add(Message(5, kNetChat));
  b.Add(std::string("hello"));
  // The announced length covers the four-byte text size as well as the zlib stream, hence the 4
  // added.
  b.Add(Message(uint32_t(packed_size + 4), kNetCheatFile));
  auto size = Message(uint32_t(cheat.size()), 0);
  // Message is borrowed here for its little-endian value; the fifth byte, the code, is left out.
  b.bytes.insert(b.bytes.end(), size.begin(), size.begin() + 4);
  b.bytes.insert(b.bytes.end(), packed.begin(), packed.begin() + long(packed_size));
  b.Add(Message(0x04030201, 26));
  b.Add(Message(0xDDCCBBAA, kNetEndOfFrame));
  uint8_t pads[4];
  ASSERT_TRUE(ReadSequence(&b, pads));
  // Chat, ignored messages and cheat files are dealt with without reaching the command hook; codes
  // 1 and 26 arrive there in the order sent.
  EXPECT_EQ(commands_seen, (std::vector<int>{1, 26}));
  EXPECT_EQ(NetChatLogText(), "hello");
  EXPECT_EQ(pushed, cheat);
  EXPECT_EQ(pads[0], 0xAA);
  EXPECT_EQ(pads[3], 0xDD);
  // Nothing may be left over or skipped, or the next frame would start reading in the middle of a
  // message.
  EXPECT_EQ(b.pos, b.bytes.size());
}

// Each case must make the read fail. A cheat file of length 3 cannot even hold its four-byte text
// size, and "abc" announced as 4 bytes inflates to 3.
TEST_F(NetTest, SequenceLimitsAndTruncation) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"cheat file of 500001 bytes", Message(500001, kNetCheatFile)},
      {"cheat file too short for its size", Message(3, kNetCheatFile)},
      {"cheat text of 500001 bytes", [] {
         auto m = Message(8, kNetCheatFile);
         auto u = Message(500001, 0);
         m.insert(m.end(), u.begin(), u.begin() + 4);
         m.insert(m.end(), {0x78, 0x9c, 3, 0});
         return m;
       }()},
      {"inflated size not as announced", [] {
         std::string text = "abc";
         uint8_t z[64];
         uLongf zn = sizeof z;
         compress(z, &zn, reinterpret_cast<const Bytef*>(text.data()), 3);
         auto m = Message(uint32_t(zn + 4), kNetCheatFile);
         auto u = Message(4, 0);
         m.insert(m.end(), u.begin(), u.begin() + 4);
         m.insert(m.end(), z, z + zn);
         m.insert(m.end(), {0, 0, 0, 0, 0});
         return m;
       }()},
      {"chat of 100001 bytes", Message(100001, kNetChat)},
      {"chat cut short", [] {
         auto m = Message(10, kNetChat);
         m.insert(m.end(), {'h', 'i'});
         return m;
       }()},
      {"no end message", Message(0, 1)},
      {"half a message", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer b;
    b.bytes = c.bytes;
    uint8_t pads[4];
    EXPECT_FALSE(ReadSequence(&b, pads));
    // A refused cheat file must not reach the hook, not even in part.
    EXPECT_TRUE(pushed.empty());
  }
}

TEST_F(NetTest, ChatLogKeepsTheLast64Lines) {
  for (int i = 0; i < 70; i++) NetLog("line " + std::to_string(i));
  EXPECT_EQ(NetChatLogCount(), kNetChatLines);
  std::string text = NetChatLogText();
  EXPECT_EQ(text.substr(0, 7), "line 6\n");
  EXPECT_EQ(text.substr(text.size() - 7), "line 69");
}

TEST_F(NetTest, ChatInputSendsOnLineBreakWithoutCrLf) {
  int peer = StartWithPeer(1, 1);
  std::string line = "hi";
  // Without a line break nothing is submitted and the text stays, so the player can go on typing.
  EXPECT_FALSE(NetChatInput(&line));
  EXPECT_EQ(line, "hi");
  line = "hi\r\n";
  EXPECT_TRUE(NetChatInput(&line));
  EXPECT_TRUE(line.empty());
  uint8_t got[8];
  ASSERT_EQ(recv(peer, got, sizeof got, MSG_WAITALL), 8);
  // Chat goes out as 0xFF, the text length in four little-endian bytes, the code and the text. The
  // length is 2 because the line break is not sent.
  const uint8_t want[8] = {0xFF, 2, 0, 0, 0, kNetChat, 'h', 'i'};
  EXPECT_EQ(memcmp(got, want, 8), 0);
  close(peer);
}

// The client's exchange: which frames send, what is sent, what is played.
TEST_F(NetTest, ExchangeEveryDivisorFramesWithTheFFRule) {
  for (int divisor : {1, 2, 3}) {
    SCOPED_TRACE(divisor);
    int peer = StartWithPeer(2, divisor);
    for (int frame = 0; frame < 7; frame++) {
      bool exchanged = frame % divisor == 0;
      if (exchanged) {
        // The reply is queued before NetExchange, which waits for it on this same thread. Its
        // second pad carries the frame number, so a pad held over from an earlier frame can be
        // recognised.
        auto reply = Message(0x00000000u | uint32_t(frame) << 8 | 0x11, kNetEndOfFrame);
        ASSERT_EQ(send(peer, reply.data(), reply.size(), 0), 5);
      }
      uint8_t pads[4] = {0xFF, 0x80, 0x33, 0x44};
      NetExchange(pads);
      ASSERT_TRUE(NetActive());
      uint8_t sent[2] = {};
      // Not waiting matters on the frames between exchanges: nothing was sent, and a blocking read
      // would hang the test.
      ssize_t got = recv(peer, sent, sizeof sent, MSG_DONTWAIT);
      if (exchanged) {
        ASSERT_EQ(got, 2);
        // A pad of 0xFF, the byte that opens a chat packet, is sent as 0x0F; other values such as
        // 0x80 go unchanged. With two local players, pads three and four are not sent.
        EXPECT_EQ(sent[0], 0x0F);
        EXPECT_EQ(sent[1], 0x80);
      } else {
        EXPECT_EQ(got, -1) << "frame " << frame << " sent";
      }
      // The last frame that exchanged: with divisor 3, frame 5 gives 5 - 2 = 3, so the pads
      // received in frame 3 are still played.
      int last = frame - frame % divisor;
      EXPECT_EQ(pads[0], 0x11);
      EXPECT_EQ(pads[1], last);
      EXPECT_EQ(pads[2], 0);
    }
    close(peer);
    // The next StartWithPeer overwrites the socket field, so this descriptor has to be closed here
    // or it would leak.
    close(net_client.socket);
    net_client.socket = -1;
    net_client.active = false;
  }
}

TEST_F(NetTest, SilentServerEndsTheGameAfterTheTimeOut) {
  net_settings.timeout_ms = 300;
  // The peer stays open but silent, so it is the time-out that ends the game and not a hang-up.
  int peer = StartWithPeer(1, 1);
  video_state.message_text[0] = 0;
  uint8_t pads[4] = {0x01, 0, 0, 0};
  auto start = std::chrono::steady_clock::now();
  NetExchange(pads);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(NetActive());
  EXPECT_EQ(net_client.socket, -1);
  EXPECT_STREQ(video_state.message_text, "Network error/connection lost!");
  // The bounds leave slack around the 300 ms: a little early for timer rounding, much later for a
  // busy machine.
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::seconds(3));
  EXPECT_EQ(pads[0], 0x01) << "local play keeps the player's own input";
  EXPECT_NE(NetChatLogText().find("*** Connection lost."), std::string::npos);
  close(peer);
}

// A hostile server cannot hold the client inside one frame past its
// time-out, whatever it sends meanwhile, nor make it perform a flood of
// commands. The fake server gives up after a few seconds so that a client
// without the limit fails the test instead of hanging it.
TEST_F(NetTest, HostileServerCannotHoldTheFrame) {
  using Clock = std::chrono::steady_clock;
  // Writes what next() gives until the client hangs up or time runs out.
  auto feed = [](int fd, std::function<std::vector<uint8_t>()> next, int pause_ms) {
    auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(4)) {
      std::vector<uint8_t> b = next();
      if (b.empty()) break;
      size_t done = 0;
      while (done < b.size()) {
        // Polling in 10 ms steps lets the deadline be checked even while the socket buffer is
        // full.
        pollfd p = {fd, POLLOUT, 0};
        if (poll(&p, 1, 10) <= 0) {
          if (Clock::now() - start > std::chrono::seconds(4)) return;
          continue;
        }
        // Once the client hangs up, a plain send would raise SIGPIPE and end the whole test
        // program; with MSG_NOSIGNAL it returns an error and the feeder stops.
        ssize_t n = send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EAGAIN) continue;
        if (n <= 0) return;
        done += size_t(n);
      }
      if (pause_ms) usleep(unsigned(pause_ms) * 1000);
    }
  };
  std::vector<uint8_t> ignored = Message(0, kNetIgnored);
  size_t byte = 0;
  int sent_commands = 0;
  // The pauses are shorter than the 500 ms time-out, so a limit restarted by each arrival would
  // never expire. At 120 ms a byte, one whole message takes about 600 ms.
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> next;
    int pause_ms;
    const char* reason;
  } cases[] = {
      {"ignored messages without end", [&] { return ignored; }, 40, "did not answer in time"},
      {"one byte at a time", [&] { return std::vector<uint8_t>{ignored[byte++ % 5]}; }, 120,
       "did not answer in time"},
      {"power commands without end", [] { return Message(0, 2); }, 0, "too many messages"},
      {"a flood of commands, then the end",
       [&] {
         // Calls 1 to 3000 give a command, call 3001 the end of frame and call 3002 nothing. The
         // sequence is well formed, so the message limit has to refuse it.
         if (sent_commands > 3000) return std::vector<uint8_t>{};
         std::vector<uint8_t> m = ++sent_commands <= 3000 ? Message(0, 1) : Message(0, kNetEndOfFrame);
         return m;
       },
       0, "too many messages"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    commands_seen.clear();
    NetChatLogClear();
    net_settings.timeout_ms = 500;
    int peer = StartWithPeer(1, 1);
    // The feeder needs its own thread, because NetExchange blocks this one while it reads.
    std::thread server(feed, peer, c.next, c.pause_ms);
    uint8_t pads[4] = {0x01, 0, 0, 0};
    auto start = Clock::now();
    NetExchange(pads);
    auto waited = Clock::now() - start;
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
    EXPECT_FALSE(NetActive());
    EXPECT_LE(commands_seen.size(), size_t(kNetMaxMessagesPerFrame));
    EXPECT_NE(NetChatLogText().find(c.reason), std::string::npos) << NetChatLogText();
    // The join comes before the close: the feeder still uses the descriptor until it returns.
    server.join();
    close(peer);
  }
}

// Everything the server's text could use to steer a terminal or fake lines
// of the log is shown escaped; readable text, UTF-8 included, is kept.
TEST_F(NetTest, ServerTextIsShownEscaped) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"<bob> hi", "<bob> hi"},
      {"\x1b]0;title\x07\x1b[2J", "\\x1b]0;title\\x07\\x1b[2J"},
      {"one\r\ntwo\x7f", "one\\x0d\\x0atwo\\x7f"},
      {"caf\xc3\xa9 \xe3\x83\x9e", "caf\xc3\xa9 \xe3\x83\x9e"},
      {"c1 \xc2\x9b csi", "c1 \\xc2\\x9b csi"},
      {"cut \xe3\x83", "cut \\xe3\\x83"},
      {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xc0\\xaf \\xe0\\x80\\xaf"},
      {std::string("nul\0end", 7), "nul\\x00end"},
  };
  // Passing the length lets the text with an embedded zero byte through whole.
  for (const Case& c : cases) EXPECT_EQ(NetEscapeText(c.in.data(), c.in.size()), c.out) << c.in;

  // A received chat line reaches the log escaped; a server notice also goes
  // on screen, a player's line does not.
  Buffer b;
  // The trailing line break is part of the text, and must appear as \x0a instead of starting a new
  // log line.
  std::string evil = "\x1b[2J*** Connection established.\n";
  b.Add(Message(uint32_t(evil.size()), kNetChat));
  b.Add(evil);
  b.Add(Message(0, kNetEndOfFrame));
  video_state.message_text[0] = 0;
  uint8_t pads[4];
  ASSERT_TRUE(ReadSequence(&b, pads));
  EXPECT_EQ(NetChatLogText(), "\\x1b[2J*** Connection established.\\x0a");
  EXPECT_STREQ(video_state.message_text, "\\x1b[2J*** Connection established.\\x0a");
  Buffer player;
  player.Add(Message(8, kNetChat));
  player.Add(std::string("<bob> hi"));
  player.Add(Message(0, kNetEndOfFrame));
  // Cleared again, since the notice above left its text there and would hide whether the player's
  // line was shown.
  video_state.message_text[0] = 0;
  ASSERT_TRUE(ReadSequence(&player, pads));
  EXPECT_STREQ(video_state.message_text, "");
}

}  // namespace
