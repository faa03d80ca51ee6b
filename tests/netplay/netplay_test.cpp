// End to end on 127.0.0.1: zorven-server with headless clients and raw
// sockets playing hostile clients. Ports are picked by the server (port 0).
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "core/netplay/net.h"
#include "tests/support/files.h"

// Runs the game server and the runner as separate processes and judges them by their exit status,
// their redirected output and the bytes they exchange over loopback. A test first starts the
// server through the fixture, which learns the port from the server's standard output; the helpers
// that connect need that port. Real clients are spawned and waited for, while raw sockets and the
// fake client build logins, pads and chat byte by byte to reach cases a proper client would not
// produce. Many checks look for exact wording in the server's log, so a changed message there
// breaks tests here. Several tests also depend on sleeps matched to the server's time limits.
extern char** environ;

namespace {

// A child process and the paths, not the contents, of the files that receive its standard output
// and error. The pid stays -1 until a spawn succeeds.
struct Process {
  pid_t pid = -1;
  std::string out, err;
};

// Starts args[0] with the given extra environment. No PATH search takes place, so args[0] has to
// be a usable path. The call does not wait; the returned pid has to be passed to Wait, or the
// child stays behind as a zombie.
Process Spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err,
              const std::vector<std::string>& env = {}) {
  Process p;
  p.out = out;
  p.err = err;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Descriptors 1 and 2 are replaced in the child alone. O_TRUNC means a second spawn with the
  // same paths starts from empty files, so text from an earlier run cannot satisfy a later check.
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The pointers lead into the strings of args, which the caller keeps alive for the whole call.
  // The cast is needed because posix_spawn takes non-const char pointers.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envs;
  for (char** e = environ; *e; e++) envs.push_back(*e);
  for (const std::string& e : env) envs.push_back(e);
  // Pointers are taken in a second pass, once envs has its final size. Taken while envs was still
  // growing, they could dangle, since a reallocation moves the strings and short ones store their
  // text inside the object.
  std::vector<char*> envp;
  for (std::string& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  // posix_spawn reports failure through its return value, and the pid is then unspecified, so it
  // is set back to -1 for callers that test for a positive pid.
  if (posix_spawn(&p.pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) p.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return p;
}

// Exit status, or -1 when it did not end within the limit (it is killed).
int Wait(Process* p, int limit_ms = 30000) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    int status;
    // With WNOHANG waitpid returns 0 while the child still runs, so only a match with the pid
    // means it has ended. A child that died from a signal has no exit status and also gives -1.
    if (waitpid(p->pid, &status, WNOHANG) == p->pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(limit_ms)) {
      kill(p->pid, SIGKILL);
      // This wait blocks, which is fine after SIGKILL, and it reaps the child so that no zombie is
      // left.
      waitpid(p->pid, &status, 0);
      return -1;
    }
    usleep(10000);
  }
}

// Gives each test its own temporary directory and at most one running server at a time. The server
// is stopped in TearDown, also when an assertion ended the test early.
class NetplayEndToEnd : public ::testing::Test {
 protected:
  std::string dir;
  Process server;
  // 0 means not known yet. StartServer polls only while it is 0, so a test that starts a second
  // server has to reset it first.
  int port = 0;

  void SetUp() override { dir = TestMakeTempDir("zorven-netplay"); }
  void TearDown() override {
    // The guard matters beyond tests without a server: kill with pid 0 signals the whole process
    // group, and with -1 every process the user may signal.
    if (server.pid > 0) {
      kill(server.pid, SIGTERM);
      Wait(&server, 5000);
    }
  }
  // Starts the server on a port of the system's choice and returns once that port is known. It
  // polls the server's standard output up to 300 times with 10 ms pauses, about three seconds, and
  // shows the server's error output if no port appeared.
  void StartServer(std::vector<std::string> extra, const std::vector<std::string>& env = {}) {
    std::vector<std::string> args = {ZORVEN_SERVER, "--port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    server = Spawn(args, dir + "/server.out", dir + "/server.err", env);
    ASSERT_GT(server.pid, 0);
    for (int i = 0; i < 300 && port == 0; i++) {
      std::string text = TestReadText(dir + "/server.out");
      size_t colon = text.rfind(':');
      // The number after the last colon is taken only once a newline is there. Without that
      // condition a half-written "...:41" of "...:41234" would be read as port 41.
      if (colon != std::string::npos && text.find('\n') != std::string::npos) port = atoi(text.c_str() + colon + 1);
      else usleep(10000);
    }
    ASSERT_GT(port, 0) << TestReadText(dir + "/server.err");
  }
  // Starts a runner that joins the fixture's server. The name is both the nickname and the stem of
  // the output files, so two clients running at the same time need different names.
  Process Client(const std::string& name, std::vector<std::string> extra, const std::vector<std::string>& env = {}) {
    std::vector<std::string> args = {ZORVEN_RUNNER, "--netplay", "127.0.0.1:" + std::to_string(port), "--nick",
                                     name};
    args.insert(args.end(), extra.begin(), extra.end());
    return Spawn(args, dir + "/" + name + ".out", dir + "/" + name + ".err", env);
  }
  // Reads the file afresh on each call, so a test can poll it while the server is still writing.
  std::string ServerLog() { return TestReadText(dir + "/server.err"); }
};

// Opens a plain TCP connection without logging in. Gives -1 when the connection fails; otherwise
// the caller owns the descriptor and closes it.
int RawConnect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Builds a login with an all-zero game hash and no password. Clients that pass the same key here
// end up in the same game, and different keys keep them apart.
std::vector<uint8_t> Login(const std::string& key, const std::string& nick, int local = 1) {
  uint8_t md5[16] = {};
  // Sized for the longest nickname. The builder returns how many bytes it used, and only those are
  // copied out.
  uint8_t out[kNetLoginFixedBytes + kNetMaxNickBytes];
  size_t n = NetBuildLogin(md5, key, "", local, nick, out);
  return std::vector<uint8_t>(out, out + n);
}

bool SendAll(int fd, const std::vector<uint8_t>& b) {
  // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
  // would end the whole test program. A partly sent buffer counts as failure too.
  return send(fd, b.data(), b.size(), MSG_NOSIGNAL) == ssize_t(b.size());
}

// Bytes received within the time limit; stops early at n bytes or a close.
std::vector<uint8_t> Receive(int fd, size_t n, int limit_ms, bool* closed) {
  std::vector<uint8_t> got;
  *closed = false;
  auto start = std::chrono::steady_clock::now();
  // A single recv can deliver up to 4096 bytes, so the result may be longer than n. If n bytes
  // arrive first, closed stays false even when the peer hangs up right after, which is why tests
  // that wait for a close ask for a very large n.
  while (got.size() < n) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      uint8_t buf[4096];
      ssize_t r = recv(fd, buf, sizeof buf, 0);
      // An orderly close (0) and an error such as a reset (-1) both count as closed.
      if (r <= 0) {
        *closed = true;
        break;
      }
      got.insert(got.end(), buf, buf + r);
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(limit_ms)) break;
  }
  return got;
}

// Drops the lines that start with "netplay:", which can differ between two clients of one game,
// and keeps the rest, such as the RAM dump, for comparison. A last line without a newline gets
// one.
std::string WithoutNetLines(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (line.rfind("netplay:", 0) != 0) out += line + "\n";
    pos = end + 1;
  }
  return out;
}

// A raw client of the relay, speaking the wire format directly.
struct FakeClient {
  // Owned by this object: the destructor closes it.
  int fd = -1;
  struct Frame {
    // The pads of all four slots, taken from the frame's end message.
    uint8_t pads[4] = {};
    // Codes of the messages in this frame other than chat, cheat files, ignored ones and the end
    // message, in order of arrival.
    std::vector<int> commands;
    std::vector<std::string> chat;
  };
  ~FakeClient() { Close(); }
  void Close() {
    if (fd >= 0) close(fd);
    // Resetting the descriptor lets Close run again, as the destructor does, without closing a
    // number that meanwhile belongs to another socket.
    fd = -1;
  }
  // Connects and logs in; true when the server answered with the divisor.
  bool Join(int port, const std::string& key, const std::string& nick, int local = 1,
            int receive_buffer = 0) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    // Has to come before connect, because TCP settles its window scaling while the connection is
    // set up. A small buffer makes unread answers pile up on the server's side soon.
    if (receive_buffer) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    if (!SendAll(fd, Login(key, nick, local))) return false;
    uint8_t divisor;
    // A refused login shows up here as a close before any byte, which makes Read fail. On failure
    // the descriptor is left for the destructor.
    return Read(&divisor, 1, 2000);
  }
  // Reads exactly n bytes, or fails on a close or when time runs out. The limit is looked at only
  // after a 20 ms poll without data, so a slow but steady sender can take longer in total. For n
  // of 0 it succeeds at once.
  bool Read(uint8_t* out, size_t n, int limit_ms) {
    auto start = std::chrono::steady_clock::now();
    while (n > 0) {
      pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        ssize_t r = recv(fd, out, n, 0);
        if (r <= 0) return false;
        out += r;
        n -= size_t(r);
      } else if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(limit_ms)) {
        return false;
      }
    }
    return true;
  }
  // One frame's sequence up to its end message.
  bool ReadFrame(Frame* f, int limit_ms = 2000) {
    *f = Frame{};
    for (;;) {
      // Each message starts with four bytes of value, lowest byte first, followed by a code. What
      // the value means depends on that code.
      uint8_t m[5];
      if (!Read(m, 5, limit_ms)) return false;
      uint32_t value = uint32_t(m[0] | m[1] << 8 | m[2] << 16 | m[3] << 24);
      // In the end message the four bytes are the pads themselves and not a length, so they are
      // copied as they came.
      if (m[4] == kNetEndOfFrame) {
        memcpy(f->pads, m, 4);
        return true;
      }
      if (m[4] == kNetChat || m[4] == kNetCheatFile) {
        std::string text(value, '\0');
        // Here the value is the length of the text that follows. A cheat file's text is read as
        // well, although it is thrown away, because the next message starts right behind it.
        if (value && !Read(reinterpret_cast<uint8_t*>(text.data()), value, limit_ms)) return false;
        if (m[4] == kNetChat) f->chat.push_back(text);
      } else if (m[4] != kNetIgnored) {
        f->commands.push_back(m[4]);
      }
    }
  }
  // Answers one frame for a client with one local player, whose pads are a single byte.
  bool Pads(uint8_t pad) { return SendAll(fd, {pad}); }
  // True when the server closed the connection within the limit.
  bool Closed(int limit_ms) {
    bool closed;
    // Reads and discards up to 16 MiB, so data still queued ahead of the close does not hide it.
    Receive(fd, 1 << 24, limit_ms, &closed);
    return closed;
  }
};

// Builds a client's chat message: 0xFF in place of a pad byte announces a command, then come the
// length in four bytes, the code and the text. For 1000 characters the length bytes are E8 03 00
// 00 and the packet has 1006 bytes. The two upper length bytes are fixed at 0, so the text must
// stay below 65536.
std::vector<uint8_t> ChatPacket(const std::string& text) {
  std::vector<uint8_t> p = {0xFF, uint8_t(text.size()), uint8_t(text.size() >> 8), 0, 0, kNetChat};
  for (char ch : text) p.push_back(uint8_t(ch));
  return p;
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  // The search goes on one character after each hit, so overlapping occurrences would count as
  // well.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

TEST_F(NetplayEndToEnd, TwoClientsPlayInLockStep) {
  // The line has 16 bytes with its newline, the size both clients must report below.
  ASSERT_TRUE(TestWriteFile(dir + "/cheats.txt", std::string("S 0300:05:Lives\n")));
  ASSERT_TRUE(TestWriteFile(dir + "/a.txt", std::string("0-400 Right\n30-60 A\n")));
  // Only bob's script asks for a reset, yet both outputs must show command 1: the command has to
  // reach the partner too.
  ASSERT_TRUE(TestWriteFile(dir + "/b.txt", std::string("0-599 Left\n250 reset\n300-320 Start\n")));
  StartServer({"--group-size", "2", "--cheats", dir + "/cheats.txt"});
  std::vector<std::string> common = {"--frames", "600", "--ram", "0:2048"};
  // Takes the list by value and appends the shared options, so both clients run the same number of
  // frames and dump the same RAM range.
  auto with = [&](std::vector<std::string> v, const std::string& script, const std::string& png) {
    v.insert(v.end(), common.begin(), common.end());
    v.insert(v.end(), {"--input", dir + "/" + script, "--png", dir + "/" + png});
    return v;
  };
  Process a = Client("alice", with({"--chat", "hello there"}, "a.txt", "a.png"));
  // Both clients are started before either is waited for, because they have to run at the same
  // time to share the game.
  Process b = Client("bob", with({}, "b.txt", "b.png"));
  ASSERT_EQ(Wait(&a), 0) << TestReadText(a.err);
  ASSERT_EQ(Wait(&b), 0) << TestReadText(b.err);
  std::string out_a = TestReadText(a.out), out_b = TestReadText(b.out);
  EXPECT_EQ(WithoutNetLines(out_a), WithoutNetLines(out_b));
  // Two empty outputs would also be equal, so the RAM dump's first line must be present. The
  // picture gets the same kind of check below.
  EXPECT_NE(WithoutNetLines(out_a).find("0000:"), std::string::npos) << out_a;
  EXPECT_EQ(TestReadFile(dir + "/a.png"), TestReadFile(dir + "/b.png"));
  EXPECT_FALSE(TestReadFile(dir + "/a.png").empty());
  for (const std::string& out : {out_a, out_b}) {
    EXPECT_NE(out.find("netplay: <alice> hello there"), std::string::npos) << out;
    EXPECT_NE(out.find("netplay: cheat file pushed (16 bytes"), std::string::npos) << out;
    EXPECT_NE(out.find("netplay: command 1"), std::string::npos) << out;
  }
  std::string log = ServerLog();
  EXPECT_NE(log.find("alice joined"), std::string::npos) << log;
  EXPECT_NE(log.find("bob joined"), std::string::npos) << log;
}

// A server given by name is looked up off the waiting loop and then played
// with as one given by address.
TEST_F(NetplayEndToEnd, ServerGivenByNameIsLookedUp) {
  StartServer({});
  // Spawned directly, because Client puts the numeric address on the command line and no lookup
  // would be needed.
  Process c = Spawn(
      {ZORVEN_RUNNER, "--netplay", "localhost:" + std::to_string(port), "--nick", "alice", "--frames", "30"},
      dir + "/alice.out", dir + "/alice.err");
  ASSERT_EQ(Wait(&c), 0) << TestReadText(c.err);
  std::string out = TestReadText(c.out);
  EXPECT_NE(out.find("*** Looking up host name..."), std::string::npos) << out;
  EXPECT_NE(out.find("*** Connection established."), std::string::npos) << out;
}

// The picture differs when the two clients do not see the same input: the
// comparison above is not trivially true.
TEST_F(NetplayEndToEnd, DifferentInputGivesADifferentPicture) {
  ASSERT_TRUE(TestWriteFile(dir + "/a.txt", std::string("0-400 Right\n")));
  StartServer({});
  Process a = Client("alice", {"--frames", "400", "--ram", "0:2048", "--input", dir + "/a.txt"});
  ASSERT_EQ(Wait(&a), 0) << TestReadText(a.err);
  // The other key puts bob in a game of his own, so alice's input cannot reach him. The printed
  // RAM dumps are then what differs.
  Process b = Client("bob", {"--frames", "400", "--ram", "0:2048", "--net-key", "other"});
  ASSERT_EQ(Wait(&b), 0) << TestReadText(b.err);
  EXPECT_NE(WithoutNetLines(TestReadText(a.out)), WithoutNetLines(TestReadText(b.out)));
}

TEST_F(NetplayEndToEnd, SilentClientIsDroppedAndTheOtherPlaysOn) {
  StartServer({"--group-size", "2", "--timeout-ms", "500"});
  // Connected before alice but not logged in yet, since the login needs the game hash, which is
  // known only after alice has joined.
  int silent = RawConnect(port);
  ASSERT_GE(silent, 0);
  // The game key of the built-in demo comes from the server's log of the
  // first client; the raw client logs in with it and stays silent.
  Process a = Client("alice", {"--frames", "120"});
  // Gives the runner time to start and log in, so that the line with the game's hash is in the
  // log.
  usleep(200000);
  std::string log = ServerLog();
  size_t at = log.find("game ");
  ASSERT_NE(at, std::string::npos) << log;
  // "game " has five characters, and the 32 hex digits after it stand for the 16 bytes of the
  // hash.
  std::string hex = log.substr(at + 5, 32);
  std::vector<uint8_t> login = Login("", "silent");
  // The hash sits right behind the login's four-byte length, so digits 0 and 1 go into byte 4 and
  // digits 30 and 31 into byte 19.
  for (int i = 0; i < 16; i++) login[4 + i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  ASSERT_TRUE(SendAll(silent, login));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Wait(&a, 10000), 0) << TestReadText(a.err);
  // Alice can finish only if the server stops waiting for the silent partner after its 500 ms. The
  // tighter limit here tells that apart from a run that merely ends at some time.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  bool closed;
  Receive(silent, 1 << 20, 2000, &closed);
  EXPECT_TRUE(closed);
  close(silent);
  EXPECT_NE(ServerLog().find("silent left (silent)"), std::string::npos) << ServerLog();
}

TEST_F(NetplayEndToEnd, BadStreamClosesOnlyThatConnection) {
  StartServer({});
  auto with = [](std::vector<uint8_t> a, std::vector<uint8_t> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<uint8_t> login = Login("k", "bad");
  // Each case is one broken byte stream that must end its own connection. The first length, FF FF
  // FF 7F, reads as 2147483647; the chat case announces 0x1000 = 4096 bytes but sends none of
  // them, so the refusal has to come from the header alone.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // Needed for the truncated login: the server cannot tell a short login from a slow one until
    // the sender has finished.
    bool close_after_send;
  } cases[] = {
      {"login length too large", {0xFF, 0xFF, 0xFF, 0x7F}, false},
      {"login length too small", {10, 0, 0, 0}, false},
      {"five local players", [&] { auto l = login; l[100] = 5; return l; }(), false},
      {"chat line too long", with(login, {0xFF, 0, 0x10, 0, 0, kNetChat}), false},
      {"command with a length", with(login, {0xFF, 1, 0, 0, 0, 1}), false},
      {"end-of-frame code from a client", with(login, {0xFF, 0, 0, 0, 0, 0}), false},
      {"two frames without an answer", with(login, {1, 2}), false},
      {"truncated login", std::vector<uint8_t>(login.begin(), login.begin() + 50), true},
  };
  // The good client sends its first pads with the login, before the
  // answer: both arrive (the login may be passed to another loop).
  int good = RawConnect(port);
  ASSERT_TRUE(SendAll(good, with(Login("k", "good"), {0x07})));
  bool closed;
  // Six bytes are the one-byte divisor and the five-byte end message, whose first byte holds this
  // client's pads.
  std::vector<uint8_t> first = Receive(good, 6, 2000, &closed);
  ASSERT_EQ(first.size(), 6u);
  EXPECT_EQ(first[0], 1) << "the divisor";
  EXPECT_EQ(first[1], 0x07);
  EXPECT_EQ(first[5], kNetEndOfFrame);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = RawConnect(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, c.bytes));
    // Closes only the sending direction. The server sees the end of input, while this side can
    // still receive and so notice the server's close.
    if (c.close_after_send) shutdown(fd, SHUT_WR);
    Receive(fd, 1 << 20, 3000, &closed);
    EXPECT_TRUE(closed);
    close(fd);
    // The good client still gets its frames answered.
    ASSERT_TRUE(SendAll(good, {0x01}));
    // The bad clients use the same key, so other messages can come before the frame's end. That is
    // why at least five bytes are accepted and only the last one is compared.
    std::vector<uint8_t> reply = Receive(good, 5, 2000, &closed);
    ASSERT_GE(reply.size(), 5u);
    EXPECT_FALSE(closed);
    EXPECT_EQ(reply.back(), kNetEndOfFrame);
  }
  close(good);
}

TEST_F(NetplayEndToEnd, PasswordIsChecked) {
  // The server takes its password from the command line, a file or its environment.
  ASSERT_TRUE(TestWriteFile(dir + "/password", std::string("open sesame\n")));
  // The same password given in three ways. The file's trailing newline must not count as part of
  // it, because the client sends the password without one.
  struct Case {
    const char* name;
    std::vector<std::string> args, env;
  } cases[] = {
      {"option", {"--password", "open sesame"}, {}},
      {"file", {"--password-file", dir + "/password"}, {}},
      {"environment", {}, {"ZORVEN_SERVER_PASSWORD=open sesame"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this StartServer would skip its polling loop and the clients would connect to the
    // previous server's port.
    port = 0;
    StartServer(c.args, c.env);
    Process wrong = Client("eve", {"--frames", "10"}, {"ZORVEN_NETPLAY_PASSWORD=guess"});
    EXPECT_NE(Wait(&wrong), 0);
    EXPECT_NE(TestReadText(wrong.out).find("refused"), std::string::npos) << TestReadText(wrong.out);
    EXPECT_NE(ServerLog().find("eve left (wrong password)"), std::string::npos) << ServerLog();
    // After a failed login the address waits a second, whatever it sends.
    usleep(1100000);
    Process right = Client("alice", {"--frames", "10"}, {"ZORVEN_NETPLAY_PASSWORD=open sesame"});
    EXPECT_EQ(Wait(&right), 0) << TestReadText(right.err);
    kill(server.pid, SIGTERM);
    Wait(&server, 5000);
    // The server has already been reaped, and the next round overwrites this entry. A 0 keeps
    // TearDown from signalling a process that is gone.
    server.pid = 0;
  }
}

// Guessing passwords: each wrong one doubles the wait of that address, and
// during the wait even the right password is refused unchecked.
TEST_F(NetplayEndToEnd, WrongPasswordsMakeTheAddressWaitLongerEachTime) {
  StartServer({"--password", "open sesame"});
  // Logs in as the same nickname on a new connection and reports whether the divisor came back.
  // The login is built here because the shared helper has no password parameter.
  auto attempt = [&](const char* password) {
    uint8_t md5[16] = {};
    uint8_t out[kNetLoginFixedBytes + kNetMaxNickBytes];
    size_t n = NetBuildLogin(md5, "", password, 1, "eve", out);
    int fd = RawConnect(port);
    bool ok = SendAll(fd, std::vector<uint8_t>(out, out + n));
    bool closed;
    std::vector<uint8_t> got = Receive(fd, 1, 1000, &closed);
    close(fd);
    return ok && got.size() == 1;
  };
  EXPECT_FALSE(attempt("guess"));
  EXPECT_FALSE(attempt("open sesame")) << "refused during the first second";
  usleep(1100000);
  EXPECT_FALSE(attempt("guess again"));
  usleep(1100000);
  // About 1.1 seconds of the two have passed. With the next pause it is 2.1, so the last attempt
  // succeeds, which also shows that a refusal during the wait does not start the wait again.
  EXPECT_FALSE(attempt("open sesame")) << "the second wait is two seconds";
  usleep(1000000);
  EXPECT_TRUE(attempt("open sesame"));
}

// One address cannot hold every connection nor flood the log: its
// connections beyond the cap are refused at once, the refusals are logged
// once per interval with a count, and the connections it gives back are
// its own again.
TEST_F(NetplayEndToEnd, OneAddressIsCappedAndItsRefusalsAreCounted) {
  StartServer({"--max-per-address", "3", "--max-clients", "100"});
  std::vector<int> idle;
  for (int i = 0; i < 3; i++) idle.push_back(RawConnect(port));
  // Lets the server accept the three idle connections first, so that they use up the cap and the
  // next ones are the refused ones.
  usleep(100000);
  for (int i = 0; i < 30; i++) {
    int fd = RawConnect(port);
    ASSERT_GE(fd, 0);
    bool closed;
    Receive(fd, 1, 1000, &closed);
    EXPECT_TRUE(closed) << i;
    close(fd);
  }
  EXPECT_EQ(CountOf(ServerLog(), "refused a connection from 127.0.0.1"), 1) << ServerLog();
  // Of the 30 refusals the first is logged at once, which leaves 29 for the summary.
  std::string summary = "refused 29 more from 127.0.0.1 in the last 5 s (last: too many connections";
  // Up to 80 pauses of 100 ms make 8 seconds, enough for the 5 second interval to run out.
  for (int i = 0; i < 80 && ServerLog().find(summary) == std::string::npos; i++) usleep(100000);
  EXPECT_NE(ServerLog().find(summary), std::string::npos) << ServerLog();
  for (int fd : idle) close(fd);
  usleep(100000);
  FakeClient honest;
  EXPECT_TRUE(honest.Join(port, "k", "honest")) << "the address's connections were given back";
}

TEST_F(NetplayEndToEnd, LoginsPerSecondFromOneAddressAreCapped) {
  StartServer({"--login-rate", "3"});
  // Start at the beginning of a second so that the attempts fall into one.
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  // Sleeps for the rest of the current second: at 5300000 microseconds the remainder is 300000, so
  // it waits 700000.
  usleep(useconds_t(1000000 - std::chrono::duration_cast<std::chrono::microseconds>(now).count() % 1000000));
  int admitted = 0;
  for (int i = 0; i < 6; i++) {
    // Destroyed at the end of each round, so what limits the attempts is the login rate and not
    // the number of open connections. Each key is different, which gives every login its own game.
    FakeClient c;
    if (c.Join(port, "k" + std::to_string(i), "c" + std::to_string(i))) admitted++;
  }
  EXPECT_GE(admitted, 3);
  EXPECT_LE(admitted, 4) << "at most the rate, or a little more across a second's edge";
  EXPECT_NE(ServerLog().find("too many logins per second"), std::string::npos) << ServerLog();
}

// Newcomers to a running pair: a client looping connect-login-close causes no
// power command, one that never sends pads stalls nobody and is dropped, and
// one that plays comes in after a moment with one power command to all.
// When a partner leaves the others are told.
TEST_F(NetplayEndToEnd, JoinersDoNotDisturbARunningGame) {
  // The general timeout is set to 10 seconds on purpose: a silent joiner that is dropped within a
  // few seconds must then have met the separate limit for newcomers. The high login rate lets the
  // twenty quick logins through.
  StartServer({"--group-size", "2", "--timeout-ms", "10000", "--login-rate", "100"});
  FakeClient a, b;
  ASSERT_TRUE(a.Join(port, "k", "a"));
  ASSERT_TRUE(b.Join(port, "k", "b"));
  int powers = 0;
  // One frame of the pair; false when it is not answered within the limit.
  auto frame = [&] {
    FakeClient::Frame fa, fb;
    // Both pads are sent before any answer is read, because the server completes the frame only
    // when it has the pads of both players.
    if (!a.Pads(0x01) || !b.Pads(0x02)) return false;
    if (!a.ReadFrame(&fa, 500) || !b.ReadFrame(&fb, 500)) return false;
    EXPECT_EQ(fa.commands, fb.commands);
    // Code 2 is the power command. It is counted from one client's answer only, which is enough as
    // both lists were just found equal.
    for (int code : fa.commands) powers += code == 2;
    return true;
  };
  ASSERT_TRUE(frame());
  for (int i = 0; i < 20; i++) {
    FakeClient loop;
    ASSERT_TRUE(loop.Join(port, "k", "loop")) << i;
    loop.Close();
    ASSERT_TRUE(frame()) << i;
    usleep(20000);
  }
  EXPECT_EQ(powers, 0) << "no power command for joiners that left at once";

  FakeClient silent;
  ASSERT_TRUE(silent.Join(port, "k", "silent"));
  auto start = std::chrono::steady_clock::now();
  // Frames are played for 2.6 seconds, each with a 500 ms limit, so any stall caused by the
  // newcomer fails here at once.
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2600)) {
    ASSERT_TRUE(frame()) << "the pair waited for a joiner's pads";
    usleep(16000);
  }
  EXPECT_TRUE(silent.Closed(1000));
  EXPECT_NE(ServerLog().find("silent left (no pads in time)"), std::string::npos) << ServerLog();
  EXPECT_EQ(powers, 0);

  FakeClient c;
  ASSERT_TRUE(c.Join(port, "k", "c"));
  ASSERT_TRUE(c.Pads(0x04));
  start = std::chrono::steady_clock::now();
  // Plays on until the first power command. 400 rounds of 16 ms are over 6 seconds, more than the
  // 4 seconds allowed below, so a late command is reported by that check.
  for (int i = 0; i < 400 && powers == 0; i++) {
    ASSERT_TRUE(frame());
    usleep(16000);
  }
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(1500)) << "a joiner first waits a moment";
  EXPECT_LT(waited, std::chrono::milliseconds(4000));
  FakeClient::Frame fc;
  // The newcomer's first frame has to carry the same single power command as the pair's, and the
  // pads in order of joining: slots 0, 1 and 2.
  ASSERT_TRUE(c.ReadFrame(&fc));
  EXPECT_EQ(powers, 1);
  EXPECT_EQ(std::count(fc.commands.begin(), fc.commands.end(), 2), 1);
  EXPECT_EQ(fc.pads[0], 0x01);
  EXPECT_EQ(fc.pads[1], 0x02);
  EXPECT_EQ(fc.pads[2], 0x04);

  FakeClient full;
  // Three of the four slots are taken, so a client with two local players does not fit.
  EXPECT_FALSE(full.Join(port, "k", "full", 2)) << "one pad slot is left";

  b.Close();
  // Both have had their last frame answered and may send again. The server must now complete the
  // frame without the partner that left.
  ASSERT_TRUE(a.Pads(0x01) && c.Pads(0x04));
  FakeClient::Frame fa;
  ASSERT_TRUE(a.ReadFrame(&fa));
  EXPECT_NE(std::find(fa.chat.begin(), fa.chat.end(), "*** b left the game."), fa.chat.end());
}

// Clients that never read: their unsent answers share one budget, and when
// it is reached the client furthest behind is dropped, not the others.
TEST_F(NetplayEndToEnd, OutputBudgetDropsTheClientFurthestBehind) {
  StartServer({"--threads", "1", "--max-output", "600000"});
  // Each frame of chat lines makes about 60 KB of answers.
  std::vector<uint8_t> burst;
  // 60 lines of 1006 bytes make 60360 bytes, and the single pad byte after them ends the frame, so
  // the server produces its answers.
  for (int i = 0; i < 60; i++) {
    std::vector<uint8_t> line = ChatPacket(std::string(1000, 'x'));
    burst.insert(burst.end(), line.begin(), line.end());
  }
  burst.push_back(0x01);
  // Stops when the server hangs up.
  auto flood = [&](FakeClient* c, int frames) {
    // The pause gives the server time to answer a frame before the next one arrives, since a
    // second frame without an answer would close the connection for another reason.
    for (int i = 0; i < frames && SendAll(c->fd, burst); i++) usleep(20000);
  };
  FakeClient small, large, honest;
  // Each client has its own key and so its own game. The two flooding ones get tiny receive
  // buffers, so their answers wait in the server and count against the budget.
  ASSERT_TRUE(small.Join(port, "small", "small", 1, 4096));
  ASSERT_TRUE(large.Join(port, "large", "large", 1, 4096));
  ASSERT_TRUE(honest.Join(port, "honest", "honest"));
  flood(&small, 4);
  // 4 frames leave about 240 KB for the first client and 14 about 840 KB for this one. The sum
  // passes 600000 while this one is further behind, so it is the one to be dropped.
  flood(&large, 14);
  usleep(200000);
  std::string log = ServerLog();
  EXPECT_NE(log.find("large left (furthest behind when the output budget was reached)"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("small left"), std::string::npos) << log;
  ASSERT_TRUE(honest.Pads(0x01));
  FakeClient::Frame f;
  EXPECT_TRUE(honest.ReadFrame(&f));
}

TEST_F(NetplayEndToEnd, UnreadablePasswordFileIsRefused) {
  // Spawned directly, because StartServer would wait for a port that a server refusing to start
  // does not print.
  Process p = Spawn({ZORVEN_SERVER, "--port", "0", "--password-file", dir + "/none"}, dir + "/s.out", dir + "/s.err");
  EXPECT_EQ(Wait(&p), 2);
  EXPECT_NE(TestReadText(dir + "/s.err").find(dir + "/none"), std::string::npos) << TestReadText(dir + "/s.err");
}

TEST_F(NetplayEndToEnd, ClientGivesUpOnASilentServer) {
  // A listener that never answers: connections complete in its backlog.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t len = sizeof a;
  // The address was bound with port 0, so the system chose one. It is read back and put into the
  // fixture's port, where Client finds it.
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  auto start = std::chrono::steady_clock::now();
  Process c = Client("alice", {"--frames", "10", "--net-timeout", "500"});
  int status = Wait(&c, 10000);
  auto waited = std::chrono::steady_clock::now() - start;
  close(listener);
  // Strictly positive: 0 would mean the client thought it had succeeded, and -1 that Wait had to
  // kill it.
  EXPECT_GT(status, 0);
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_NE(TestReadText(c.out).find("*** Connection lost."), std::string::npos) << TestReadText(c.out);
}

// A hostile server's chat and nicknames cannot steer the terminal: the
// runner shows control characters escaped, and a line break inside a line
// makes no new "netplay:" line.
TEST_F(NetplayEndToEnd, ServerTextReachesTheTerminalEscaped) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  // The literal is split after \x07 because a hex escape takes all hex digits that follow, and the
  // "e" of "eve" is one.
  const std::string evil =
      "<\x1b]0;owned\x07"
      "eve> \x1b[2Jhi\r\nnetplay: fake\x9b";
  // Answers the login and every frame; the first carries the chat line.
  std::thread fake([&] {
    pollfd p = {listener, POLLIN, 0};
    // The time limits here and in the reads below let the thread end even if the runner does not
    // connect or stops early; otherwise the join would hang.
    if (poll(&p, 1, 5000) <= 0) return;
    int fd = accept(listener, nullptr, nullptr);
    FakeClient peer;
    // Hands the descriptor over, so each early return of the thread also closes the connection and
    // the runner notices.
    peer.fd = fd;
    uint8_t head[4];
    if (!peer.Read(head, 4, 2000)) return;
    // The length counts the bytes behind it. Its lowest byte is enough here, as this login with
    // its short nickname stays below 256.
    std::vector<uint8_t> rest(head[0]);
    if (!peer.Read(rest.data(), rest.size(), 2000)) return;
    if (!SendAll(fd, {1})) return;  // the divisor
    for (int frame = 0; frame < 3; frame++) {
      uint8_t pad;
      if (!peer.Read(&pad, 1, 2000)) return;
      std::vector<uint8_t> out;
      if (frame == 0) {
        out = {uint8_t(evil.size()), 0, 0, 0, kNetChat};
        for (char ch : evil) out.push_back(uint8_t(ch));
      }
      // The end message with all pads released. The chat goes out ahead of it, so it belongs to
      // the first frame.
      out.insert(out.end(), {0, 0, 0, 0, kNetEndOfFrame});
      if (!SendAll(fd, out)) return;
    }
  });
  Process c = Client("alice", {"--frames", "3"});
  int status = Wait(&c, 15000);
  // Joined before the listener is closed, which the thread still uses, and before the checks.
  fake.join();
  close(listener);
  std::string out = TestReadText(c.out);
  EXPECT_EQ(status, 0) << TestReadText(c.err);
  EXPECT_NE(out.find("netplay: <\\x1b]0;owned\\x07eve> \\x1b[2Jhi\\x0d\\x0anetplay: fake\\x9b"),
            std::string::npos)
      << out;
  // Escape, bell and carriage return must not appear raw anywhere. Newlines are normal in the
  // output, so the injected one is checked separately by looking for a line that starts with the
  // fake text.
  EXPECT_EQ(out.find_first_of("\x1b\x07\r"), std::string::npos);
  EXPECT_EQ(out.find("\nnetplay: fake"), std::string::npos);
}

}  // namespace
