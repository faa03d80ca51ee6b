// End to end on 127.0.0.1: zorven-server with headless clients and raw
// sockets playing hostile clients. Ports are picked by the server (port 0).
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

extern char** environ;

namespace {

struct Process {
  pid_t pid = -1;
  std::string out, err;
};

Process Spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err,
              const std::vector<std::string>& env = {}) {
  Process p;
  p.out = out;
  p.err = err;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envs;
  for (char** e = environ; *e; e++) envs.push_back(*e);
  for (const std::string& e : env) envs.push_back(e);
  std::vector<char*> envp;
  for (std::string& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (posix_spawn(&p.pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) p.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return p;
}

// Exit status, or -1 when it did not end within the limit (it is killed).
int Wait(Process* p, int limit_ms = 30000) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    int status;
    if (waitpid(p->pid, &status, WNOHANG) == p->pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(limit_ms)) {
      kill(p->pid, SIGKILL);
      waitpid(p->pid, &status, 0);
      return -1;
    }
    usleep(10000);
  }
}

class NetplayEndToEnd : public ::testing::Test {
 protected:
  std::string dir;
  Process server;
  int port = 0;

  void SetUp() override { dir = TestMakeTempDir("zorven-netplay"); }
  void TearDown() override {
    if (server.pid > 0) {
      kill(server.pid, SIGTERM);
      Wait(&server, 5000);
    }
  }
  void StartServer(std::vector<std::string> extra, const std::vector<std::string>& env = {}) {
    std::vector<std::string> args = {ZORVEN_SERVER, "--port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    server = Spawn(args, dir + "/server.out", dir + "/server.err", env);
    ASSERT_GT(server.pid, 0);
    for (int i = 0; i < 300 && port == 0; i++) {
      std::string text = TestReadText(dir + "/server.out");
      size_t colon = text.rfind(':');
      if (colon != std::string::npos && text.find('\n') != std::string::npos) port = atoi(text.c_str() + colon + 1);
      else usleep(10000);
    }
    ASSERT_GT(port, 0) << TestReadText(dir + "/server.err");
  }
  Process Client(const std::string& name, std::vector<std::string> extra, const std::vector<std::string>& env = {}) {
    std::vector<std::string> args = {ZORVEN_RUNNER, "--netplay", "127.0.0.1:" + std::to_string(port), "--nick",
                                     name};
    args.insert(args.end(), extra.begin(), extra.end());
    return Spawn(args, dir + "/" + name + ".out", dir + "/" + name + ".err", env);
  }
  std::string ServerLog() { return TestReadText(dir + "/server.err"); }
};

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

std::vector<uint8_t> Login(const std::string& key, const std::string& nick, int local = 1) {
  uint8_t md5[16] = {};
  uint8_t out[kNetLoginFixedBytes + kNetMaxNickBytes];
  size_t n = NetBuildLogin(md5, key, "", local, nick, out);
  return std::vector<uint8_t>(out, out + n);
}

bool SendAll(int fd, const std::vector<uint8_t>& b) {
  return send(fd, b.data(), b.size(), MSG_NOSIGNAL) == ssize_t(b.size());
}

// Bytes received within the time limit; stops early at n bytes or a close.
std::vector<uint8_t> Receive(int fd, size_t n, int limit_ms, bool* closed) {
  std::vector<uint8_t> got;
  *closed = false;
  auto start = std::chrono::steady_clock::now();
  while (got.size() < n) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      uint8_t buf[4096];
      ssize_t r = recv(fd, buf, sizeof buf, 0);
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

TEST_F(NetplayEndToEnd, TwoClientsPlayInLockStep) {
  ASSERT_TRUE(TestWriteFile(dir + "/cheats.txt", std::string("S 0300:05:Lives\n")));
  ASSERT_TRUE(TestWriteFile(dir + "/a.txt", std::string("0-400 Right\n30-60 A\n")));
  ASSERT_TRUE(TestWriteFile(dir + "/b.txt", std::string("0-599 Left\n250 reset\n300-320 Start\n")));
  StartServer({"--group-size", "2", "--cheats", dir + "/cheats.txt"});
  std::vector<std::string> common = {"--frames", "600", "--ram", "0:2048"};
  auto with = [&](std::vector<std::string> v, const std::string& script, const std::string& png) {
    v.insert(v.end(), common.begin(), common.end());
    v.insert(v.end(), {"--input", dir + "/" + script, "--png", dir + "/" + png});
    return v;
  };
  Process a = Client("alice", with({"--chat", "hello there"}, "a.txt", "a.png"));
  Process b = Client("bob", with({}, "b.txt", "b.png"));
  ASSERT_EQ(Wait(&a), 0) << TestReadText(a.err);
  ASSERT_EQ(Wait(&b), 0) << TestReadText(b.err);
  std::string out_a = TestReadText(a.out), out_b = TestReadText(b.out);
  EXPECT_EQ(WithoutNetLines(out_a), WithoutNetLines(out_b));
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

// The picture differs when the two clients do not see the same input: the
// comparison above is not trivially true.
TEST_F(NetplayEndToEnd, DifferentInputGivesADifferentPicture) {
  ASSERT_TRUE(TestWriteFile(dir + "/a.txt", std::string("0-400 Right\n")));
  StartServer({});
  Process a = Client("alice", {"--frames", "400", "--ram", "0:2048", "--input", dir + "/a.txt"});
  ASSERT_EQ(Wait(&a), 0) << TestReadText(a.err);
  Process b = Client("bob", {"--frames", "400", "--ram", "0:2048", "--net-key", "other"});
  ASSERT_EQ(Wait(&b), 0) << TestReadText(b.err);
  EXPECT_NE(WithoutNetLines(TestReadText(a.out)), WithoutNetLines(TestReadText(b.out)));
}

TEST_F(NetplayEndToEnd, SilentClientIsDroppedAndTheOtherPlaysOn) {
  StartServer({"--group-size", "2", "--timeout-ms", "500"});
  int silent = RawConnect(port);
  ASSERT_GE(silent, 0);
  // The game key of the built-in demo comes from the server's log of the
  // first client; the raw client logs in with it and stays silent.
  Process a = Client("alice", {"--frames", "120"});
  usleep(200000);
  std::string log = ServerLog();
  size_t at = log.find("game ");
  ASSERT_NE(at, std::string::npos) << log;
  std::string hex = log.substr(at + 5, 32);
  std::vector<uint8_t> login = Login("", "silent");
  for (int i = 0; i < 16; i++) login[4 + i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  ASSERT_TRUE(SendAll(silent, login));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Wait(&a, 10000), 0) << TestReadText(a.err);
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
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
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
    if (c.close_after_send) shutdown(fd, SHUT_WR);
    Receive(fd, 1 << 20, 3000, &closed);
    EXPECT_TRUE(closed);
    close(fd);
    // The good client still gets its frames answered.
    ASSERT_TRUE(SendAll(good, {0x01}));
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
    port = 0;
    StartServer(c.args, c.env);
    Process wrong = Client("eve", {"--frames", "10"}, {"ZORVEN_NETPLAY_PASSWORD=guess"});
    EXPECT_NE(Wait(&wrong), 0);
    EXPECT_NE(TestReadText(wrong.out).find("refused"), std::string::npos) << TestReadText(wrong.out);
    EXPECT_NE(ServerLog().find("eve left (wrong password)"), std::string::npos) << ServerLog();
    Process right = Client("alice", {"--frames", "10"}, {"ZORVEN_NETPLAY_PASSWORD=open sesame"});
    EXPECT_EQ(Wait(&right), 0) << TestReadText(right.err);
    kill(server.pid, SIGTERM);
    Wait(&server, 5000);
    server.pid = 0;
  }
}

TEST_F(NetplayEndToEnd, UnreadablePasswordFileIsRefused) {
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
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  auto start = std::chrono::steady_clock::now();
  Process c = Client("alice", {"--frames", "10", "--net-timeout", "500"});
  int status = Wait(&c, 10000);
  auto waited = std::chrono::steady_clock::now() - start;
  close(listener);
  EXPECT_GT(status, 0);
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_NE(TestReadText(c.out).find("*** Connection lost."), std::string::npos) << TestReadText(c.out);
}

}  // namespace
