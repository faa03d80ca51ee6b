// Network play client over POSIX sockets.
#include "core/state/net.h"
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <vector>
#include "core/emu.h"
#include "core/exact/exact.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/md5.h"
#include "core/ppu/video.h"

NetSettings net_settings;
NetHooks net_hooks;
// A socket of -1 means that there is no connection; the functions that use the socket test for a
// negative value.
NetClient net_client = {false, 1, 1, 0, {0, 0, 0, 0}, -1};

namespace {

// Holds the client's own status lines as well as chat, oldest first. NetLog keeps it within
// kNetChatLines.
std::deque<std::string> chat_log;

// Numbers on the wire are little-endian; building them byte by byte works on any host and at any
// alignment. PutLe32 is the reverse.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

int TimeoutMs() { return net_settings.timeout_ms > 0 ? net_settings.timeout_ms : kNetDefaultTimeoutMs; }

// Can be called again without harm to other descriptors, because the number is forgotten once it
// is closed.
void CloseSocket() {
  if (net_client.socket >= 0) close(net_client.socket);
  net_client.socket = -1;
}

// Waits in 100 ms steps until the socket is readable; gives up after the
// time-out so that a server that stops answering cannot hold the emulator.
bool WaitReadable(int fd) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    int r = poll(&p, 1, 100);
    // A hang-up or error also counts as readable: the recv that follows then reports it at once
    // instead of waiting for the time-out.
    if (r > 0) return (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    // An interrupted poll goes on to the time check below, so signals cannot extend the wait.
    if (r < 0 && errno != EINTR) return false;
    auto waited = std::chrono::steady_clock::now() - start;
    if (std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() >= TimeoutMs()) return false;
  }
}

// The read function of a NetSource on a live connection; ctx points to the descriptor. It succeeds
// only with all n bytes. The time-out starts afresh for each piece that arrives.
bool SocketRead(void* ctx, uint8_t* buf, size_t n) {
  int fd = *static_cast<int*>(ctx);
  while (n > 0) {
    if (!WaitReadable(fd)) return false;
    ssize_t got = recv(fd, buf, n, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero bytes mean that the server has closed the connection.
    if (got <= 0) return false;
    buf += got;
    n -= size_t(got);
  }
  return true;
}

bool SocketSend(const uint8_t* data, size_t n) {
  if (net_client.socket < 0) return false;
  while (n > 0) {
    // Without MSG_NOSIGNAL, sending on a connection the other side has closed would raise SIGPIPE,
    // which by default ends the process.
    ssize_t sent = send(net_client.socket, data, n, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    // send may take only a part of the data, so the loop goes on with the rest.
    data += sent;
    n -= size_t(sent);
  }
  return true;
}

// The payload is a four-byte unpacked size followed by zlib data. Both sizes are checked before
// their buffers are allocated, and a false result makes NetExchange drop the connection.
bool ReadCheatFile(NetSource* source, uint32_t packed) {
  if (packed > kNetMaxCheatBytes || packed < 4) return false;
  std::vector<uint8_t> data(packed);
  if (!source->read(source->ctx, data.data(), packed)) return false;
  uint32_t size = Le32(data.data());
  if (size > kNetMaxCheatBytes) return false;
  // The additional byte stays zero and ends the text for a hook that reads it as a C string. The
  // buffer lives only until this function returns.
  std::vector<uint8_t> text(size + 1);
  uLongf out_size = size;
  int r = uncompress(text.data(), &out_size, data.data() + 4, packed - 4);
  // The data must unpack to exactly the announced size; a shorter result is refused too.
  if (r != Z_OK || out_size != size) return false;
  if (net_hooks.cheats_pushed) net_hooks.cheats_pushed(reinterpret_cast<const char*>(text.data()), size);
  return true;
}

bool ReadChat(NetSource* source, uint32_t length) {
  if (length > kNetMaxChatBytes) return false;
  std::string text(length, '\0');
  if (length && !source->read(source->ctx, reinterpret_cast<uint8_t*>(text.data()), length)) return false;
  NetLog(text);
  return true;
}

bool NetworkActivePlugin() { return net_client.active; }

void ExchangeHook(uint8_t pads[4]) { NetExchange(pads); }

// A socket connected within the time-out, or -1.
int ConnectWithin(const addrinfo* ai) {
  // The connect runs on a non-blocking socket, because a blocking one could wait far longer than
  // the time-out.
  int fd = socket(ai->ai_family, SOCK_STREAM, 0);
  if (fd < 0) {
    NetLog("*** Winsock: Error creating stream socket.");
    return -1;
  }
  int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int r = connect(fd, ai->ai_addr, ai->ai_addrlen);
  if (r != 0 && errno == EINPROGRESS) {
    pollfd p = {fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    r = -1;
    // A failed connect also makes the socket writable, so only SO_ERROR tells success from
    // failure.
    if (poll(&p, 1, TimeoutMs()) > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) r = 0;
  }
  if (r != 0) {
    close(fd);
    return -1;
  }
  // Back to blocking mode: SocketSend treats a send that would block as a failure.
  fcntl(fd, F_SETFL, flags);
  // A server that stops reading cannot block a send for longer either.
  timeval tv = {TimeoutMs() / 1000, (TimeoutMs() % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  return fd;
}

}  // namespace

// Connects the client to the emulator: the input code reaches NetExchange through this pointer.
void NetInstall() {
  input_network_exchange = ExchangeHook;
  emu_plugins.network_active = NetworkActivePlugin;
}

// Fills out, which needs room for kNetLoginFixedBytes + kNetMaxNickBytes, and returns the bytes
// used. The game digest is at offset 4, the password digest at 20, the player count at 100 and the
// nick after the fixed part.
size_t NetBuildLogin(const uint8_t game_md5[16], const std::string& game_key, const std::string& password,
                     int local_players, const std::string& nick, uint8_t* out) {
  size_t n = nick.size() < size_t(kNetMaxNickBytes) ? nick.size() : size_t(kNetMaxNickBytes);
  memset(out, 0, kNetLoginFixedBytes);
  // The length leaves out its own four bytes: offsets 4 to 100 are 97 bytes, so a five-letter nick
  // gives 102.
  PutLe32(out, uint32_t(97 + n));
  if (game_key.empty()) {
    memcpy(out + 4, game_md5, 16);
  } else {
    // A game key is hashed together with the game's MD5, so the same game with another key gives
    // another digest.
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
  // The login carries the MD5 of the open game, so there is nothing to send without one.
  if (!game_info) return false;
  if (net_client.socket >= 0) NetDisconnect();
  int local = net_settings.local_players;
  if (local < 1 || local > 4) local = 1;
  std::string port = std::to_string(net_settings.port);
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The first try takes only numeric addresses and needs no name lookup; the second, with the
  // flags cleared, resolves names.
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (getaddrinfo(net_settings.host.c_str(), port.c_str(), &hints, &found) != 0) {
    NetLog("*** Looking up host name...");
    hints.ai_flags = 0;
    found = nullptr;
    if (getaddrinfo(net_settings.host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
      NetLog("*** Winsock: Error getting host network information.");
      NetDisconnect();
      return false;
    }
  }
  NetLog("*** Connecting to remote host...");
  int fd = -1;
  // Tries the addresses in turn until one connects. Each has its own time-out, so several dead
  // ones add up.
  for (addrinfo* ai = found; ai && fd < 0; ai = ai->ai_next) fd = ConnectWithin(ai);
  freeaddrinfo(found);
  if (fd < 0) {
    NetLog("*** Winsock: Error connecting to remote host.");
    NetDisconnect();
    return false;
  }
  // Must be set before the login, because SocketSend takes the socket from net_client.
  net_client.socket = fd;
  NetLog("*** Sending initialization data to server...");
  uint8_t login[kNetLoginFixedBytes + kNetMaxNickBytes];
  size_t size = NetBuildLogin(game_info->md5, NetGroupKey(net_settings.game_key), net_settings.password, local,
                              net_settings.nick, login);
  uint8_t divisor = 0;
  // The server's answer is a single byte, the number of frames per exchange, which goes to
  // NetStart.
  if (!SocketSend(login, size) || !SocketRead(&net_client.socket, &divisor, 1)) {
    NetLog("*** The server refused the login or did not answer.");
    NetDisconnect();
    return false;
  }
  NetStart(local, divisor);
  NetLog("*** Connection established.");
  int one = 1;
  // The packets are a few bytes each; without TCP_NODELAY the system may hold them back to join
  // them. A failure here is reported, but the connection stays.
  if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) HostMessage("Nodelay fail\n");
  if (net_hooks.connection_changed) net_hooks.connection_changed(true);
  return true;
}

void NetStart(int local_players, int divisor) {
  if (net_hooks.cheats_start) net_hooks.cheats_start();
  net_client.active = true;
  memset(net_client.net_pads, 0, 4);
  net_client.local_players = local_players;
  // A divisor of 0 would exchange never; it means every frame.
  net_client.frame_divisor = uint8_t(divisor > 0 ? divisor : 1);
  // Zero makes the very first NetExchange call trade pads with the server.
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
  // NetConnect also calls this when a connection attempt fails; play has not started then, and
  // NetStop would only print its message.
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
  // Works on a copy, so that after a network error pads still holds the player's own input.
  memcpy(local, pads, 4);
  // A first byte equal to the mark would look like the start of a command packet, so that button
  // combination is sent as 0x0F.
  if (local[0] == kNetCommandMark) local[0] = 0x0F;
  // With a divisor of 3 the counter runs 0, 1, 2: one frame exchanges and the next two reuse
  // net_pads.
  if (net_client.divisor_counter == 0) {
    int fd = net_client.socket;
    NetSource source = {SocketRead, &fd};
    uint8_t merged[4];
    // Only the local players' bytes go out, but the answer holds the pads of all four players.
    if (!SocketSend(local, size_t(net_client.local_players)) || !NetReadSequence(&source, merged)) {
      NetError();
      return;   // local play continues with the player's own input
    }
    memcpy(net_client.net_pads, merged, 4);
  }
  // Frames between two exchanges play the last merged pads, so every client
  // keeps emulating the same input.
  net_client.divisor_counter = (net_client.divisor_counter + 1) % net_client.frame_divisor;
  memcpy(pads, net_client.net_pads, 4);
}

// Handles messages until the one that ends the frame. Byte 4 is the type; the first four bytes are
// the merged pads at the end of a frame, and the payload length for cheats and chat.
bool NetReadSequence(NetSource* source, uint8_t pads[4]) {
  for (;;) {
    uint8_t m[kNetMessageBytes];
    if (!source->read(source->ctx, m, kNetMessageBytes)) return false;
    uint32_t value = Le32(m);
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
        // Other codes go to the host as commands. No payload is read for them, so the next message
        // must follow directly.
        if (net_hooks.command) net_hooks.command(m[4]);
        break;
    }
  }
}

// The packet starts with as many bytes as a normal pad packet, the first being the mark, then the
// length and the code. With two players the length is at offset 2, the code at 6, and 7 bytes are
// sent.
void NetSendCommand(uint8_t code, uint32_t length) {
  uint8_t packet[4 + 5] = {};
  int local = net_client.local_players;
  // Keeps the offsets below inside the nine-byte packet.
  if (local < 1 || local > 4) local = 1;
  packet[0] = kNetCommandMark;
  PutLe32(packet + local, length);
  packet[local + 4] = code;
  // A failed send shows at the next exchange, which then ends the game.
  SocketSend(packet, size_t(local) + 5);
}

void NetSendText(const std::string& text) {
  // The length counts bytes, not characters, and the text must follow at once as its payload.
  NetSendCommand(kNetChat, uint32_t(text.size()));
  SocketSend(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool NetChatInput(std::string* line) {
  // Nothing happens until the line holds a line break. It is then cleared even without a
  // connection, and its text is dropped.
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
  // FIONREAD only counts the bytes that have arrived; they stay in the socket for the next read.
  return ioctl(net_client.socket, FIONREAD, &waiting) == 0 && waiting > 0;
}

void NetLog(const std::string& line) {
  chat_log.push_back(line);
  while (chat_log.size() > size_t(kNetChatLines)) chat_log.pop_front();
  // Called after the old lines are trimmed, so the host sees the final log.
  if (net_hooks.log_changed) net_hooks.log_changed();
}

std::string NetChatLogText() {
  std::string text;
  for (size_t i = 0; i < chat_log.size(); i++) {
    if (i) text += '\n';
    text += chat_log[i];
  }
  return text;
}

int NetChatLogCount() { return int(chat_log.size()); }
void NetChatLogClear() { chat_log.clear(); }
