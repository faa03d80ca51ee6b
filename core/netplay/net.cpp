// Network play client over POSIX sockets.
#include "core/netplay/net.h"
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>
#include "core/console.h"
#include "core/exact/exact.h"
#include "core/files/md5.h"
#include "core/hooks.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/ppu/video.h"

NetSettings net_settings;
NetHooks net_hooks;
NetClient net_client = {false, 1, 1, 0, {0, 0, 0, 0}, -1};

namespace {

// What the client keeps between calls: the chat lines, how deep the waits for
// the server are nested, whether the user asked to stop waiting, and why the
// last sequence was refused (or null).
struct NetWork {
  std::deque<std::string> chat_log;
  int waiting_depth;
  int waits;  // WaitScope: NetConnect and the exchange waiting for the server
  bool cancel_requested;
  const char* sequence_failure;
};
NetWork net_work;

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

int TimeoutMs() { return net_settings.timeout_ms > 0 ? net_settings.timeout_ms : kNetDefaultTimeoutMs; }

using Clock = std::chrono::steady_clock;

// One wait for the server: its end, whatever arrives meanwhile.
struct Wait {
  int fd;
  Clock::time_point deadline;
  const char* failure;  // why it ended early, for the chat log
  bool pump;            // the waiting hook runs (connecting and exchanges only)
};

Wait WaitFromNow(int fd, bool pump = true) {
  return Wait{fd, Clock::now() + std::chrono::milliseconds(TimeoutMs()), nullptr, pump};
}

void CloseSocket() {
  if (net_client.socket >= 0) close(net_client.socket);
  net_client.socket = -1;
}

// Waits in short steps until the socket is ready for events; the owner's
// waiting hook runs between the steps. False at the deadline, on a cancel or
// a socket failure.
bool WaitReady(Wait* w, short events) {
  for (;;) {
    if (net_work.cancel_requested) {
      w->failure = "*** Cancelled.";
      return false;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(w->deadline - Clock::now()).count();
    if (left <= 0) {
      w->failure = "*** The server did not answer in time.";
      return false;
    }
    pollfd p = {w->fd, events, 0};
    int r = poll(&p, 1, int(left < int64_t(kNetWaitStepMs) ? left : int64_t(kNetWaitStepMs)));
    if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (r < 0 && errno != EINTR) return false;
    if (w->pump && net_hooks.waiting && net_work.waiting_depth == 0) {
      net_work.waiting_depth++;
      net_hooks.waiting();
      net_work.waiting_depth--;
    }
  }
}

bool SocketRead(void* ctx, uint8_t* buf, size_t n) {
  Wait* w = static_cast<Wait*>(ctx);
  while (n > 0) {
    if (!WaitReady(w, POLLIN)) return false;
    ssize_t got = recv(w->fd, buf, n, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) return false;
    buf += got;
    n -= size_t(got);
  }
  return true;
}

// Sends within the wait's deadline: a server that stops reading cannot hold
// the client either.
bool SocketSendWithin(Wait* w, const uint8_t* data, size_t n) {
  if (w->fd < 0) return false;
  while (n > 0) {
    ssize_t sent = send(w->fd, data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitReady(w, POLLOUT)) return false;
      continue;
    }
    if (sent <= 0) return false;
    data += sent;
    n -= size_t(sent);
  }
  return true;
}

// A command or chat line between exchanges: bounded by the time-out, with
// no windows running meanwhile (nothing may close the socket under it).
bool SocketSend(const uint8_t* data, size_t n) {
  Wait w = WaitFromNow(net_client.socket, false);
  return SocketSendWithin(&w, data, n);
}

bool ReadCheatFile(NetSource* source, uint32_t packed) {
  if (packed > kNetMaxCheatBytes || packed < 4) {
    net_work.sequence_failure = "*** The server sent a bad cheat file.";
    return false;
  }
  std::vector<uint8_t> data(packed);
  if (!source->read(source->ctx, data.data(), packed)) return false;
  uint32_t size = Le32(data.data());
  if (size > kNetMaxCheatBytes) {
    net_work.sequence_failure = "*** The server sent a bad cheat file.";
    return false;
  }
  std::vector<uint8_t> text(size + 1);
  uLongf out_size = size;
  int r = uncompress(text.data(), &out_size, data.data() + 4, packed - 4);
  if (r != Z_OK || out_size != size) {
    net_work.sequence_failure = "*** The server sent a bad cheat file.";
    return false;
  }
  if (net_hooks.cheats_pushed) net_hooks.cheats_pushed(reinterpret_cast<const char*>(text.data()), size);
  return true;
}

bool ReadChat(NetSource* source, uint32_t length) {
  if (length > kNetMaxChatBytes) {
    net_work.sequence_failure = "*** The server sent a chat line beyond 100000 bytes.";
    return false;
  }
  std::string text(length, '\0');
  if (length && !source->read(source->ctx, reinterpret_cast<uint8_t*>(text.data()), length)) return false;
  std::string shown = NetEscapeText(text.data(), text.size());
  NetLog(shown);
  // A line that is not a player's ("<nick> text") is the server's notice,
  // such as a partner leaving: it goes on screen too.
  if (!shown.empty() && shown[0] != '<') VideoShowMessage("%s", shown.c_str());
  return true;
}

bool NetworkActivePlugin() { return net_client.active; }

void ExchangeHook(uint8_t pads[4]) { NetExchange(pads); }

// A socket connected before the wait's deadline, or -1.
int ConnectWithin(const addrinfo* ai, Wait* w) {
  int fd = socket(ai->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    NetLog("*** Winsock: Error creating stream socket.");
    return -1;
  }
  int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int r = connect(fd, ai->ai_addr, ai->ai_addrlen);
  if (r != 0 && errno == EINPROGRESS) {
    int err = 0;
    socklen_t len = sizeof err;
    r = -1;
    w->fd = fd;
    if (WaitReady(w, POLLOUT) && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) r = 0;
  }
  if (r != 0) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, flags);
  return fd;
}

// A host-name lookup on a thread of its own, so that the windows keep
// running and the user can cancel it. The thread signals through a pipe the
// wait can poll; a lookup given up (cancelled or out of time) is freed by the
// thread when it ends.
struct HostLookup {
  std::mutex lock;
  bool abandoned = false;
  addrinfo* found = nullptr;
  int rc = EAI_FAIL;
  int pipe_fds[2] = {-1, -1};
  ~HostLookup() {
    if (found) freeaddrinfo(found);
    for (int fd : pipe_fds)
      if (fd >= 0) close(fd);
  }
};

bool LookUpHost(const std::string& host, const std::string& port, addrinfo** out) {
  auto lookup = std::make_shared<HostLookup>();
  if (pipe2(lookup->pipe_fds, O_CLOEXEC) != 0) return false;
  std::thread([lookup, host, port] {
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    std::lock_guard<std::mutex> hold(lookup->lock);
    lookup->rc = rc;
    lookup->found = rc == 0 ? found : nullptr;
    if (!lookup->abandoned) {
      char done = 1;
      if (write(lookup->pipe_fds[1], &done, 1) != 1) lookup->rc = EAI_SYSTEM;
    }
  }).detach();
  Wait wait = WaitFromNow(lookup->pipe_fds[0]);
  bool ready = WaitReady(&wait, POLLIN);
  std::lock_guard<std::mutex> hold(lookup->lock);
  if (!ready || lookup->rc != 0 || !lookup->found) {
    lookup->abandoned = true;
    return false;
  }
  *out = lookup->found;
  lookup->found = nullptr;
  return true;
}

// Marks NetConnect and the exchange as waiting for the server.
struct WaitScope {
  WaitScope() { net_work.waits++; }
  ~WaitScope() {
    if (--net_work.waits == 0) net_work.cancel_requested = false;
  }
};

}  // namespace

void NetInstall() {
  input_hooks.network_exchange = ExchangeHook;
  emu_plugins.network_active = NetworkActivePlugin;
}

size_t NetBuildLogin(const uint8_t game_md5[16], const std::string& game_key, const std::string& password,
                     int local_players, const std::string& nick, uint8_t* out) {
  size_t n = nick.size() < size_t(kNetMaxNickBytes) ? nick.size() : size_t(kNetMaxNickBytes);
  memset(out, 0, kNetLoginFixedBytes);
  PutLe32(out, uint32_t(97 + n));
  if (game_key.empty()) {
    memcpy(out + 4, game_md5, 16);
  } else {
    Md5Context ctx;
    Md5Begin(&ctx);
    Md5Add(&ctx, game_md5, 16);
    Md5Add(&ctx, game_key.data(), game_key.size());
    Md5End(&ctx, out + 4);
  }
  if (!password.empty()) Md5Digest(password.data(), password.size(), out + 20);
  out[100] = uint8_t(local_players);
  memcpy(out + kNetLoginFixedBytes, nick.data(), n);
  return kNetLoginFixedBytes + n;
}

// The group's digest carries the console: players of the cycle-exact one
// form groups of their own (classic logins are as they always were).
std::string NetGroupKey(const std::string& game_key) {
  return exact_mode ? game_key + "\naccuracy 1" : game_key;
}

bool NetConnect() {
  if (!game_info) return false;
  if (net_client.socket >= 0) NetDisconnect();
  WaitScope scope;
  net_work.cancel_requested = false;
  uint8_t md5[16];
  memcpy(md5, game_info->md5, 16);
  int local = net_settings.local_players;
  if (local < 1 || local > 4) local = 1;
  std::string port = std::to_string(net_settings.port);
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (getaddrinfo(net_settings.host.c_str(), port.c_str(), &hints, &found) != 0) {
    NetLog("*** Looking up host name...");
    found = nullptr;
    if (!LookUpHost(net_settings.host, port, &found)) {
      NetLog(net_work.cancel_requested ? "*** Cancelled."
                                       : "*** Winsock: Error getting host network information.");
      NetDisconnect();
      return false;
    }
  }
  NetLog("*** Connecting to remote host...");
  // Connecting and the login share one time-out.
  Wait wait = WaitFromNow(-1);
  int fd = -1;
  for (addrinfo* ai = found; ai && fd < 0 && !net_work.cancel_requested; ai = ai->ai_next)
    fd = ConnectWithin(ai, &wait);
  freeaddrinfo(found);
  if (fd < 0) {
    NetLog(net_work.cancel_requested ? "*** Cancelled." : "*** Winsock: Error connecting to remote host.");
    NetDisconnect();
    return false;
  }
  net_client.socket = fd;
  wait.fd = fd;
  NetLog("*** Sending initialization data to server...");
  uint8_t login[kNetLoginFixedBytes + kNetMaxNickBytes];
  size_t size = NetBuildLogin(md5, NetGroupKey(net_settings.game_key), net_settings.password, local,
                              net_settings.nick, login);
  uint8_t divisor = 0;
  bool ok = SocketSendWithin(&wait, login, size) && SocketRead(&wait, &divisor, 1);
  // The windows ran meanwhile: the game may have been closed or changed.
  if (ok && (!game_info || memcmp(game_info->md5, md5, 16) != 0)) {
    ok = false;
    wait.failure = "*** The game was closed while connecting.";
  }
  if (!ok) {
    NetLog(wait.failure ? wait.failure : "*** The server refused the login or did not answer.");
    NetDisconnect();
    return false;
  }
  NetStart(local, divisor);
  NetLog("*** Connection established.");
  int one = 1;
  if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) HostMessage("Nodelay fail\n");
  if (net_hooks.connection_changed) net_hooks.connection_changed(true);
  return true;
}

bool NetWaiting() { return net_work.waits > 0; }

void NetCancel() {
  if (net_work.waits > 0) {
    net_work.cancel_requested = true;  // the waiting call disconnects
    return;
  }
  if (net_client.socket >= 0 || net_client.active) NetDisconnect();
}

void NetStart(int local_players, int divisor) {
  if (net_hooks.cheats_start) net_hooks.cheats_start();
  net_client.active = true;
  memset(net_client.net_pads, 0, 4);
  net_client.local_players = local_players;
  // A divisor of 0 would exchange never; it means every frame.
  net_client.frame_divisor = uint8_t(divisor > 0 ? divisor : 1);
  net_client.divisor_counter = 0;
}

void NetStop() {
  if (!net_client.active) {
    HostMessage("Check your code!\n");
    return;
  }
  net_client.active = false;
  if (net_hooks.cheats_stop) net_hooks.cheats_stop();
}

void NetDisconnect() {
  NetLog("*** Connection lost.");
  if (net_hooks.connection_changed) net_hooks.connection_changed(false);
  CloseSocket();
  if (net_client.active) NetStop();
}

void NetError() {
  VideoShowMessage("Network error/connection lost!");
  NetDisconnect();
}

bool NetActive() { return net_client.active; }

void NetExchange(uint8_t pads[4]) {
  if (!net_client.active) return;
  uint8_t local[4];
  memcpy(local, pads, 4);
  if (local[0] == kNetCommandMark) local[0] = 0x0F;
  if (net_client.divisor_counter == 0) {
    // The whole exchange, whatever arrives meanwhile, ends by one deadline
    // counted from its start.
    WaitScope scope;
    Wait wait = WaitFromNow(net_client.socket);
    NetSource source = {SocketRead, &wait};
    uint8_t merged[4];
    bool ok =
        SocketSendWithin(&wait, local, size_t(net_client.local_players)) && NetReadSequence(&source, merged);
    if (!ok) {
      bool cancelled = net_work.cancel_requested;
      NetLog(wait.failure                ? wait.failure
             : net_work.sequence_failure ? net_work.sequence_failure
                                         : "*** The server closed the connection.");
      if (cancelled) NetDisconnect();
      else NetError();
      return;   // local play continues with the player's own input
    }
    memcpy(net_client.net_pads, merged, 4);
  }
  // Frames between two exchanges play the last merged pads, so every client
  // keeps emulating the same input.
  net_client.divisor_counter = (net_client.divisor_counter + 1) % net_client.frame_divisor;
  memcpy(pads, net_client.net_pads, 4);
}

bool NetReadSequence(NetSource* source, uint8_t pads[4]) {
  net_work.sequence_failure = nullptr;
  for (int count = 1;; count++) {
    uint8_t m[kNetMessageBytes];
    if (!source->read(source->ctx, m, kNetMessageBytes)) return false;
    uint32_t value = Le32(m);
    if (m[4] != kNetEndOfFrame && count > kNetMaxMessagesPerFrame) {
      net_work.sequence_failure = "*** The server sent too many messages in one frame.";
      return false;
    }
    switch (m[4]) {
      case kNetEndOfFrame:
        memcpy(pads, m, 4);
        return true;
      case kNetIgnored: break;
      case kNetCheatFile:
        if (!ReadCheatFile(source, value)) return false;
        break;
      case kNetChat:
        if (!ReadChat(source, value)) return false;
        break;
      default:
        if (net_hooks.command) net_hooks.command(m[4]);
        break;
    }
  }
}

void NetSendCommand(uint8_t code, uint32_t length) {
  uint8_t packet[4 + 5] = {};
  int local = net_client.local_players;
  if (local < 1 || local > 4) local = 1;
  packet[0] = kNetCommandMark;
  PutLe32(packet + local, length);
  packet[local + 4] = code;
  // A failed send shows at the next exchange, which then ends the game.
  SocketSend(packet, size_t(local) + 5);
}

void NetSendText(const std::string& text) {
  NetSendCommand(kNetChat, uint32_t(text.size()));
  SocketSend(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool NetChatInput(std::string* line) {
  if (line->find_first_of("\r\n") == std::string::npos) return false;
  std::string text;
  for (char c : *line)
    if (c != '\r' && c != '\n') text += c;
  line->clear();
  if (net_client.socket >= 0) NetSendText(text);
  return true;
}

bool NetDataWaiting() {
  if (net_client.socket < 0) return false;
  int waiting = 0;
  return ioctl(net_client.socket, FIONREAD, &waiting) == 0 && waiting > 0;
}

void NetLog(const std::string& line) {
  net_work.chat_log.push_back(line);
  while (net_work.chat_log.size() > size_t(kNetChatLines)) net_work.chat_log.pop_front();
  if (net_hooks.log_changed) net_hooks.log_changed();
}

std::string NetChatLogText() {
  std::string text;
  for (size_t i = 0; i < net_work.chat_log.size(); i++) {
    if (i) text += '\n';
    text += net_work.chat_log[i];
  }
  return text;
}

int NetChatLogCount() { return int(net_work.chat_log.size()); }
void NetChatLogClear() { net_work.chat_log.clear(); }

std::string NetEscapeText(const char* text, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  std::string out;
  out.reserve(size);
  size_t i = 0;
  while (i < size) {
    uint8_t c = p[i];
    // The length of a well-formed UTF-8 sequence at i with a code point
    // that is printable (not C0, DEL or C1), or 0.
    size_t n = 0;
    if (c >= 0x20 && c < 0x7F) {
      n = 1;
    } else if (c >= 0xC2 && c <= 0xF4) {
      size_t want = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      uint32_t cp = c & (want == 2 ? 0x1F : want == 3 ? 0x0F : 0x07);
      size_t k = 1;
      for (; k < want && i + k < size && (p[i + k] & 0xC0) == 0x80; k++) cp = cp << 6 | (p[i + k] & 0x3F);
      bool overlong = (want == 3 && cp < 0x800) || (want == 4 && cp < 0x10000);
      bool bad = cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x80 && cp <= 0x9F);
      if (k == want && !overlong && !bad) n = want;
    }
    if (n == 0) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      i++;
      continue;
    }
    out.append(text + i, n);
    i += n;
  }
  return out;
}
