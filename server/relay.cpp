// The relay server on libuv. Groups are spread over a few loops, one thread
// each, by their game key: the first loop accepts and reads the logins and
// hands each connection to the loop of its group. Every client is hostile.
#include "server/relay.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <uv.h>
#include <vector>
#include <zlib.h>
#include "core/files/md5.h"
#include "server/parser.h"

namespace {

struct Group;

struct Client {
  uv_tcp_t tcp;
  ServerParser parser;
  Group* group = nullptr;
  int slot = 0;
  int local = 0;
  uint8_t pads[4] = {};
  bool has_frame = false;       // its pads for the open frame arrived
  bool logged_in = false;
  bool closing = false;
  bool kill = false;            // to be dropped once the current send loop ends
  const char* kill_reason = "too much unsent data";
  bool joining = false;         // in a running group, not yet playing
  bool counted = false;         // holds a place in the address table
  uint64_t clock_ms = 0;        // when it last owed nothing
  int frame_messages = 0;       // commands and chat lines in the open frame
  size_t queued = 0;            // bytes handed to libuv and not yet written
  bool released = false;        // its queued bytes no longer count
  std::string nick = "?";
  std::string address_key;  // the address the limits are kept for
  char address[64] = "?";
  int handoff = -1;             // the loop its group lives on, when not this one
  // Filled only for a hand-off, together with handoff.
  ServerLogin login;
};

struct Group {
  std::string key;              // the 16-byte game key
  std::vector<Client*> members;  // playing: every frame waits for their pads
  std::vector<Client*> joiners;  // joined a running game, not yet playing
  uint8_t used_slots = 0;
  std::string pending;          // this frame's messages before the end message
  bool cheats_pending = false;
  bool started = false;         // the first frame was answered
  uint64_t power_due = 0;       // when waiting joiners may come in, 0: none wait
  uint64_t last_power = 0;      // when joiners last came in
};

// A connection whose login was read on the accepting loop, on its way to
// the loop of its group.
struct Handoff {
  int fd;
  ServerLogin login;
  std::string early;            // bytes that came after the login
  char address[64];
  std::string address_key;
};

// One loop and what lives on it.
struct Server {
  int index = 0;
  uv_loop_t loop_storage;
  uv_loop_t* loop = nullptr;
  uv_tcp_t listener;            // the first loop only
  uv_timer_t timer;
  uv_signal_t sigint, sigterm;  // the first loop only
  uv_async_t inbox;
  std::mutex inbox_lock;
  std::vector<Handoff> arrivals;
  bool stop = false;
  std::map<std::string, Group*> groups;
  std::vector<Client*> clients;
  size_t queued_total = 0;  // bytes queued for this loop's clients
  // One buffer serves all clients of the loop, because libuv calls OnRead right after OnAlloc and
  // whatever must outlast that call is copied out.
  uint8_t read_buffer[65536];
};

// What is kept per address (an IPv6 address by its /64 network): the
// connections it holds, its logins of the current second, the back-off
// after failed logins and the refusals not yet logged.
struct AddressInfo {
  int connections = 0;
  uint64_t login_second = 0;
  int logins = 0;
  int failures = 0;  // failed logins in a row
  uint64_t blocked_until = 0;
  uint64_t last_failure = 0;
  uint64_t log_until = 0;  // refusals before this are counted, not logged
  int unlogged = 0;
  std::string last_reason;
  std::string shown;  // the address as the log shows it
};

// Read-only once the loops run, except the connection count.
struct Shared {
  ServerOptions options;
  std::string cheat_message;    // the whole $82 message, empty without --cheats
  uint8_t password_digest[16] = {};
  bool has_password = false;
  std::vector<Server*> loops;
  std::mutex address_lock;  // guards the two below
  int connections = 0;
  std::map<std::string, AddressInfo> addresses;
} shared;

// The loop that the current thread works on. The functions below reach their state through it, so
// it must be set before any of them runs on a thread.
thread_local Server* server;

// The kernel's send buffer of each client: what a client has not read stays
// in the queues counted against the limits, not in buffers that grow unseen.
const int kSocketSendBuffer = 64 * 1024;
// Messages of one frame beyond this are a flood: the sender is dropped.
const size_t kMaxPending = 64 * 1024;
// Commands and chat lines one client may add to one frame; four clients
// stay far below what a client accepts in one frame (kNetMaxMessagesPerFrame).
const int kMaxMessagesPerClientFrame = 64;
// A client joining a running group waits this long before it comes in with
// a power command to everyone, and comes in without one if it leaves first;
// joiners come in at most once per kJoinIntervalMs. Its first pads are due
// within kJoinGraceMs; the group never waits for them.
const uint64_t kJoinSettleMs = 2000, kJoinIntervalMs = 3000, kJoinGraceMs = 2000;
// Failed logins from one address: the next login is refused for 1 s, then
// 2 s, 4 s, ... up to 5 minutes; forgotten after 15 minutes without one.
const uint64_t kBackoffFirstMs = 1000, kBackoffMaxMs = 300000, kBackoffForgetMs = 900000;
// Refusals of one address are logged once per interval, then counted.
const uint64_t kRefusalLogMs = 5000;

// One write per line, so that the loops' lines never mix.
void Log(const char* format, const char* a, const char* b = "") {
  char text[512];
  int n = snprintf(text, sizeof text, "zorven-server: ");
  snprintf(text + n, sizeof text - size_t(n), format, a, b);
  fprintf(stderr, "%s\n", text);
}

uint64_t Now() { return uv_now(server->loop); }
// The clock of the address table, shared by the loops.
uint64_t SharedNow() { return uv_hrtime() / 1000000; }

void PutLe32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; i++) out->push_back(char(uint8_t(v >> (8 * i))));
}

// A chat message from the server itself (the client shows it on screen too).
std::string Notice(const std::string& text) {
  std::string m;
  PutLe32(&m, uint32_t(text.size()));
  m.push_back(char(kNetChat));
  return m + text;
}

// ---- Limits per address ---------------------------------------------------

// The key of the address table and the address as the log shows it. IPv4
// addresses mapped into IPv6 count as IPv4; an IPv6 host normally owns a
// whole /64 network, so that network is the key.
void PeerAddress(const sockaddr_storage& peer, std::string* key, char* shown, size_t shown_size) {
  if (peer.ss_family == AF_INET6) {
    sockaddr_in6 a = *reinterpret_cast<const sockaddr_in6*>(&peer);
    if (IN6_IS_ADDR_V4MAPPED(&a.sin6_addr)) {
      sockaddr_in v4 = {};
      v4.sin_family = AF_INET;
      memcpy(&v4.sin_addr, a.sin6_addr.s6_addr + 12, 4);
      uv_ip4_name(&v4, shown, shown_size);
      *key = shown;
      return;
    }
    uv_ip6_name(&a, shown, shown_size);
    memset(a.sin6_addr.s6_addr + 8, 0, 8);
    char net[64];
    uv_ip6_name(&a, net, sizeof net);
    *key = std::string(net) + "/64";
    return;
  }
  uv_ip4_name(reinterpret_cast<const sockaddr_in*>(&peer), shown, shown_size);
  *key = shown;
}

// Logs a refusal unless this address had one logged within the interval;
// those are counted and summed up when the interval ends (FlushRefusals).
void Refused(const std::string& key, const char* shown, const std::string& line, const char* reason) {
  bool log;
  {
    std::lock_guard<std::mutex> lock(shared.address_lock);
    AddressInfo& a = shared.addresses[key];
    if (a.shown.empty()) a.shown = shown;
    uint64_t now = SharedNow();
    log = now >= a.log_until;
    if (log) a.log_until = now + kRefusalLogMs;
    else a.unlogged++;
    a.last_reason = reason;
  }
  if (log) Log("%s", line.c_str());
}

void FlushRefusals() {
  uint64_t now = SharedNow();
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(shared.address_lock);
    for (auto it = shared.addresses.begin(); it != shared.addresses.end();) {
      AddressInfo& a = it->second;
      if (now >= a.log_until && a.unlogged > 0) {
        char text[256];
        snprintf(text, sizeof text, "refused %d more from %s in the last %d s (last: %s)", a.unlogged,
                 a.shown.c_str(), int(kRefusalLogMs / 1000), a.last_reason.c_str());
        lines.push_back(text);
        a.unlogged = 0;
      }
      if (a.failures && now - a.last_failure > kBackoffForgetMs) a.failures = 0;
      bool idle = a.connections == 0 && a.failures == 0 && a.unlogged == 0 && now >= a.log_until &&
                  now >= a.blocked_until && now / 1000 != a.login_second;
      it = idle ? shared.addresses.erase(it) : std::next(it);
    }
  }
  for (const std::string& line : lines) Log("%s", line.c_str());
}

// A new connection: within the total and the per-address limits, or the reason.
const char* AdmitConnection(const std::string& key, const char* shown) {
  std::lock_guard<std::mutex> lock(shared.address_lock);
  if (shared.connections >= shared.options.max_clients) return "too many clients";
  AddressInfo& a = shared.addresses[key];
  if (a.shown.empty()) a.shown = shown;
  if (a.connections >= shared.options.max_per_address) return "too many connections from this address";
  a.connections++;
  shared.connections++;
  return nullptr;
}

void ReleaseConnection(const std::string& key) {
  std::lock_guard<std::mutex> lock(shared.address_lock);
  shared.connections--;
  auto it = shared.addresses.find(key);
  if (it != shared.addresses.end()) it->second.connections--;
}

// A login, before its password is checked: null, or why it is refused.
const char* AdmitLogin(const std::string& key) {
  std::lock_guard<std::mutex> lock(shared.address_lock);
  AddressInfo& a = shared.addresses[key];
  uint64_t now = SharedNow();
  if (now < a.blocked_until) return "waiting after failed logins";
  if (now / 1000 != a.login_second) {
    a.login_second = now / 1000;
    a.logins = 0;
  }
  if (a.logins >= shared.options.login_rate) return "too many logins per second";
  a.logins++;
  return nullptr;
}

// Each failure in a row doubles the time the address has to wait.
void LoginFailed(const std::string& key) {
  std::lock_guard<std::mutex> lock(shared.address_lock);
  AddressInfo& a = shared.addresses[key];
  uint64_t now = SharedNow();
  uint64_t delay = kBackoffFirstMs << (a.failures < 16 ? a.failures : 16);
  a.failures++;
  a.last_failure = now;
  a.blocked_until = now + (delay < kBackoffMaxMs ? delay : kBackoffMaxMs);
}

void LoginSucceeded(const std::string& key) {
  std::lock_guard<std::mutex> lock(shared.address_lock);
  shared.addresses[key].failures = 0;
}

// ---- Clients and groups ---------------------------------------------------

void OnClosed(uv_handle_t* h) { delete static_cast<Client*>(h->data); }

void CompleteFrame(Group* g);
bool AddPending(Client* c, const std::string& message);

void RemoveFrom(std::vector<Client*>* list, Client* c) {
  for (size_t i = 0; i < list->size(); i++)
    if ((*list)[i] == c) list->erase(list->begin() + long(i));
}

void Leave(Client* c) {
  Group* g = c->group;
  if (!g) return;
  c->group = nullptr;
  bool was_joining = c->joining;
  RemoveFrom(&g->members, c);
  RemoveFrom(&g->joiners, c);
  for (int i = 0; i < c->local; i++) g->used_slots &= uint8_t(~(1u << (c->slot + i)));
  // No power command for a joiner that left before it came in.
  if (g->joiners.empty()) g->power_due = 0;
  if (g->members.empty() && g->joiners.empty()) {
    server->groups.erase(g->key);
    delete g;
    return;
  }
  if (!was_joining) {
    // The others are told, on screen and in the chat, inside the next frame.
    std::string notice = Notice("*** " + c->nick + " left the game.");
    if (g->pending.size() + notice.size() <= kMaxPending + shared.cheat_message.size()) g->pending += notice;
  }
  // The others no longer wait for this client, nor for a full group.
  g->started = true;
  CompleteFrame(g);
}

void Release(Client* c) {
  server->queued_total -= c->queued;
  c->queued = 0;
  c->released = true;
}

void Forget(Client* c, bool keep_count = false) {
  c->closing = true;
  Release(c);
  if (c->counted && !keep_count) ReleaseConnection(c->address_key);
  c->counted = false;
  for (size_t i = 0; i < server->clients.size(); i++)
    if (server->clients[i] == c) {
      server->clients[i] = server->clients.back();
      server->clients.pop_back();
      break;
    }
  uv_read_stop(reinterpret_cast<uv_stream_t*>(&c->tcp));
  uv_close(reinterpret_cast<uv_handle_t*>(&c->tcp), OnClosed);
}

// A connection that never got into a group is a refusal: logged at most
// once per interval for its address.
void Drop(Client* c, const char* why) {
  if (c->closing) return;
  std::string line = c->nick + " left (" + why + ")";
  if (c->logged_in) Log("%s", line.c_str());
  else Refused(c->address_key, c->address, line + " from " + c->address, why);
  Leave(c);
  Forget(c);
}

struct WriteRequest {
  uv_write_t req;
  size_t size;
  char data[1];
};

void OnWritten(uv_write_t* req, int status) {
  Client* c = static_cast<Client*>(req->data);
  WriteRequest* w = reinterpret_cast<WriteRequest*>(req);
  if (!c->released) {
    c->queued -= w->size;
    server->queued_total -= w->size;
  }
  free(w);
  if (status < 0 && status != UV_ECANCELED && !c->closing) Drop(c, uv_strerror(status));
}

// The loop's share of the output budget is reached: the clients furthest
// behind are marked for dropping until need more bytes fit.
void Shed(size_t need) {
  uint64_t budget = shared.options.max_output / shared.loops.size();
  std::vector<Client*> behind;
  for (Client* c : server->clients)
    if (c->queued > 0 && !c->kill && !c->closing) behind.push_back(c);
  std::sort(behind.begin(), behind.end(),
            [](const Client* a, const Client* b) { return a->queued > b->queued; });
  for (Client* c : behind) {
    if (server->queued_total + need <= budget) break;
    c->kill = true;
    c->kill_reason = "furthest behind when the output budget was reached";
    Release(c);
  }
}

// Queues data; a client whose unsent bytes pass the limit is marked for
// dropping, so one slow reader never holds the server.
void Send(Client* c, const std::string& data) {
  if (c->closing || c->kill || data.empty()) return;
  uv_stream_t* s = reinterpret_cast<uv_stream_t*>(&c->tcp);
  if (uv_stream_get_write_queue_size(s) + data.size() > shared.options.max_queued) {
    c->kill = true;
    return;
  }
  size_t done = 0;
  if (uv_stream_get_write_queue_size(s) == 0) {
    uv_buf_t b = uv_buf_init(const_cast<char*>(data.data()), unsigned(data.size()));
    int n = uv_try_write(s, &b, 1);
    if (n > 0) done = size_t(n);
    else if (n != UV_EAGAIN && n != UV_ENOSYS) {
      c->kill = true;
      return;
    }
  }
  if (done == data.size()) return;
  size_t rest = data.size() - done;
  if (server->queued_total + rest > shared.options.max_output / shared.loops.size()) {
    Shed(rest);
    if (c->kill) return;
  }
  WriteRequest* w = static_cast<WriteRequest*>(malloc(sizeof(WriteRequest) + rest));
  if (!w) {
    c->kill = true;
    return;
  }
  memcpy(w->data, data.data() + done, rest);
  w->size = rest;
  w->req.data = c;
  uv_buf_t b = uv_buf_init(w->data, unsigned(rest));
  if (uv_write(&w->req, s, &b, 1, OnWritten) != 0) {
    free(w);
    c->kill = true;
    return;
  }
  if (!c->released) {
    c->queued += rest;
    server->queued_total += rest;
  }
}

// A group has at most four members (one pad slot each at least).
const int kMaxMembers = 4;

// Drops the clients marked while sending (any group of this loop), at the
// end of each callback, when no group is being walked.
void DropKilled() {
  for (;;) {
    std::vector<Client*> killed;
    for (Client* c : server->clients)
      if (c->kill && !c->closing) killed.push_back(c);
    if (killed.empty()) return;
    for (Client* c : killed)
      if (!c->closing) Drop(c, c->kill_reason);
  }
}

// Joiners of a running group whose first pads arrived come in together,
// once they waited long enough: everyone starts again from power-on, the
// only state all machines share.
bool AdmitJoiners(Group* g, uint64_t now) {
  if (g->joiners.empty() || now < g->power_due) return false;
  std::vector<Client*> ready;
  for (Client* c : g->joiners)
    if (c->has_frame) ready.push_back(c);
  if (ready.empty()) return false;
  std::string names;
  for (Client* c : ready) {
    RemoveFrom(&g->joiners, c);
    c->joining = false;
    g->members.push_back(c);
    names += (names.empty() ? "" : ", ") + c->nick;
  }
  g->pending += Notice("*** " + names + " joined: the game starts again from power-on.");
  g->pending += std::string(4, '\0') + char(2);
  if (!shared.cheat_message.empty()) g->pending += shared.cheat_message;
  g->last_power = now;
  g->power_due = g->joiners.empty() ? 0 : now + kJoinIntervalMs;
  return true;
}

// All members sent their pads: every one gets the same sequence.
void CompleteFrame(Group* g) {
  if (!g->started && int(g->members.size()) < shared.options.group_size) return;
  for (Client* c : g->members)
    if (!c->has_frame) return;
  uint64_t now = Now();
  if (g->started && !AdmitJoiners(g, now) && g->members.empty()) return;
  uint8_t merged[4] = {};
  for (Client* c : g->members)
    for (int i = 0; i < c->local; i++) merged[c->slot + i] = c->pads[i];
  std::string out;
  out.swap(g->pending);
  g->cheats_pending = false;
  g->started = true;
  out.append(reinterpret_cast<const char*>(merged), 4);
  out.push_back(char(kNetEndOfFrame));
  Client* members[kMaxMembers];
  size_t count = g->members.size();
  std::copy(g->members.begin(), g->members.end(), members);
  for (size_t i = 0; i < count; i++) {
    members[i]->has_frame = false;
    members[i]->clock_ms = now;
    members[i]->frame_messages = 0;
    Send(members[i], out);
  }
}

bool AddPending(Client* c, const std::string& message) {
  Group* g = c->group;
  if (++c->frame_messages > kMaxMessagesPerClientFrame ||
      g->pending.size() + message.size() > kMaxPending + shared.cheat_message.size()) {
    c->kill = true;
    return false;
  }
  g->pending += message;
  return true;
}

// Slots for local players: the first free run of that length.
int FreeSlots(const Group* g, int local) {
  // With slot 0 used, two players first try mask 3, which collides, then mask 6, which gives slot
  // 1. With slots 0 and 2 used, two slots are free but not side by side, so the result is -1.
  for (int first = 0; first + local <= 4; first++) {
    uint8_t mask = uint8_t(((1u << local) - 1) << first);
    if ((g->used_slots & mask) == 0) return first;
  }
  return -1;
}

std::string Hex(const uint8_t* key) {
  char text[33];
  for (int i = 0; i < 16; i++) snprintf(text + 2 * i, 3, "%02x", key[i]);
  return text;
}

// FNV-1a of the key modulo the number of loops. The same key gives the same loop each time, which
// is what brings all members of a group together on one thread.
int LoopOf(const uint8_t* key) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < 16; i++) h = (h ^ key[i]) * 16777619u;
  return int(h % uint32_t(shared.loops.size()));
}

bool Join(Client* c, const ServerLogin& login);

bool OnLogin(void* ctx, const ServerLogin& login) {
  Client* c = static_cast<Client*>(ctx);
  c->nick = login.nick[0] ? login.nick : "(no name)";
  if (const char* why = AdmitLogin(c->address_key)) {
    Drop(c, why);
    return false;
  }
  if (shared.has_password) {
    if (memcmp(login.password, shared.password_digest, 16) != 0) {
      LoginFailed(c->address_key);
      Drop(c, "wrong password");
      return false;
    }
    LoginSucceeded(c->address_key);
  }
  int loop = LoopOf(login.game_key);
  if (loop != server->index) {
    c->handoff = loop;
    c->login = login;
    return false;   // OnRead passes it on
  }
  return Join(c, login);
}

bool Join(Client* c, const ServerLogin& login) {
  std::string key(reinterpret_cast<const char*>(login.game_key), 16);
  Group* g = server->groups[key];
  if (!g) {
    g = new Group;
    g->key = key;
    server->groups[key] = g;
  }
  int slot = FreeSlots(g, login.local_players);
  if (slot < 0) {
    if (g->members.empty() && g->joiners.empty()) {
      server->groups.erase(key);
      delete g;
    }
    Drop(c, "no free pad slots in its group");
    return false;
  }
  uint64_t now = Now();
  c->group = g;
  c->slot = slot;
  c->local = login.local_players;
  c->logged_in = true;
  c->clock_ms = now;
  g->used_slots |= uint8_t(((1u << c->local) - 1) << slot);
  fprintf(stderr, "zorven-server: %s joined from %s, game %s, pads %d-%d\n", c->nick.c_str(), c->address,
          Hex(login.game_key).c_str(), slot + 1, slot + c->local);
  Send(c, std::string(1, char(shared.options.divisor)));
  if (g->started) {
    // A running game goes on undisturbed: the joiner comes in later, with a
    // power command to everyone (AdmitJoiners).
    c->joining = true;
    g->joiners.push_back(c);
    if (g->power_due == 0) g->power_due = std::max(now + kJoinSettleMs, g->last_power + kJoinIntervalMs);
    Send(c, Notice("*** Joining a game under way: it starts again from power-on in a moment."));
  } else {
    g->members.push_back(c);
    int missing = shared.options.group_size - int(g->members.size());
    if (missing > 0)
      Send(c, Notice("*** Waiting for " + std::to_string(missing) +
                     (missing == 1 ? " more player." : " more players.")));
    if (!shared.cheat_message.empty() && !g->cheats_pending) {
      g->cheats_pending = true;
      g->pending += shared.cheat_message;
    }
  }
  if (c->kill) {
    Drop(c, c->kill_reason);
    return false;
  }
  return true;
}

bool OnPads(void* ctx, const uint8_t* pads, int count) {
  Client* c = static_cast<Client*>(ctx);
  if (c->has_frame) {
    Drop(c, "sent a frame before the last was answered");
    return false;
  }
  memcpy(c->pads, pads, size_t(count));
  c->has_frame = true;
  // The group does not wait for a joiner: its pads count once it came in.
  if (!c->joining) CompleteFrame(c->group);
  return !c->closing;
}

bool OnCommand(void* ctx, uint8_t code) {
  Client* c = static_cast<Client*>(ctx);
  // A joiner's machine does not play the group's game yet: its commands
  // would only disturb the others.
  if (c->joining) return true;
  std::string m(4, '\0');
  m.push_back(char(code));
  if (!AddPending(c, m)) {
    Drop(c, "flooding commands");
    return false;
  }
  return true;
}

bool OnChat(void* ctx, const char* text, size_t size) {
  Client* c = static_cast<Client*>(ctx);
  std::string line = "<" + c->nick + "> ";
  for (size_t i = 0; i < size; i++) {
    unsigned char ch = static_cast<unsigned char>(text[i]);
    line.push_back(ch < 0x20 || ch == 0x7F ? ' ' : char(ch));
  }
  std::string m;
  // The length covers the name as well: nick "Al" saying "hi" gives "<Al> hi", 7 bytes.
  PutLe32(&m, uint32_t(line.size()));
  m.push_back(char(kNetChat));
  m += line;
  if (!AddPending(c, m)) {
    Drop(c, "flooding chat");
    return false;
  }
  return true;
}

const ServerParserSink kSink = {OnLogin, OnPads, OnCommand, OnChat};

void OnAlloc(uv_handle_t*, size_t, uv_buf_t* buf) {
  *buf = uv_buf_init(reinterpret_cast<char*>(server->read_buffer), sizeof server->read_buffer);
}

// Moves a logged-in connection to the loop of its group: the socket is
// duplicated, this loop's handle closed, and the other loop woken. It keeps
// its place in the address table.
void HandOff(Client* c, const char* early, size_t size) {
  uv_os_fd_t fd;
  int copy = uv_fileno(reinterpret_cast<uv_handle_t*>(&c->tcp), &fd) == 0 ? dup(fd) : -1;
  if (copy < 0) {
    Drop(c, "cannot pass the connection on");
    return;
  }
  Handoff h;
  h.fd = copy;
  h.login = c->login;
  h.early.assign(early, size);
  memcpy(h.address, c->address, sizeof h.address);
  h.address_key = c->address_key;
  Forget(c, true);
  Server* to = shared.loops[size_t(c->handoff)];
  {
    std::lock_guard<std::mutex> lock(to->inbox_lock);
    to->arrivals.push_back(std::move(h));
  }
  uv_async_send(&to->inbox);
}

void OnRead(uv_stream_t* stream, ssize_t nread, const uv_buf_t* buf);

// Connections handed over by the accepting loop, and the stop request.
void OnInbox(uv_async_t*) {
  std::vector<Handoff> arrivals;
  {
    std::lock_guard<std::mutex> lock(server->inbox_lock);
    arrivals.swap(server->arrivals);
  }
  if (server->stop) {
    for (Handoff& h : arrivals) {
      close(h.fd);
      ReleaseConnection(h.address_key);
    }
    uv_stop(server->loop);
    return;
  }
  for (Handoff& h : arrivals) {
    Client* c = new Client;
    ServerParserAfterLogin(&c->parser, h.login.local_players);
    memcpy(c->address, h.address, sizeof c->address);
    c->address_key = h.address_key;
    c->counted = true;
    c->nick = h.login.nick[0] ? h.login.nick : "(no name)";
    uv_tcp_init(server->loop, &c->tcp);
    c->tcp.data = c;
    if (uv_tcp_open(&c->tcp, h.fd) != 0) {
      close(h.fd);
      ReleaseConnection(c->address_key);
      uv_close(reinterpret_cast<uv_handle_t*>(&c->tcp), OnClosed);
      continue;
    }
    uv_tcp_nodelay(&c->tcp, 1);
    c->clock_ms = Now();
    server->clients.push_back(c);
    if (!Join(c, h.login)) continue;
    uv_read_start(reinterpret_cast<uv_stream_t*>(&c->tcp), OnAlloc, OnRead);
    if (!h.early.empty() &&
        !ServerParse(&c->parser, reinterpret_cast<const uint8_t*>(h.early.data()), h.early.size(), &kSink, c) &&
        !c->closing)
      Drop(c, c->parser.error ? c->parser.error : "refused");
  }
  DropKilled();
}

void OnRead(uv_stream_t* stream, ssize_t nread, const uv_buf_t* buf) {
  Client* c = static_cast<Client*>(stream->data);
  if (nread == 0 || c->closing) return;
  if (nread < 0) {
    Drop(c, nread == UV_EOF ? "closed the connection" : uv_strerror(int(nread)));
    return;
  }
  if (!ServerParse(&c->parser, reinterpret_cast<const uint8_t*>(buf->base), size_t(nread), &kSink, c)) {
    if (c->handoff >= 0 && !c->closing) {
      HandOff(c, buf->base + c->parser.stopped_at, size_t(nread) - c->parser.stopped_at);
      return;
    }
    if (!c->closing) Drop(c, c->parser.error ? c->parser.error : "refused");
  }
  DropKilled();
}

void OnConnection(uv_stream_t* listener, int status) {
  if (status < 0) return;
  Client* c = new Client;
  ServerParserInit(&c->parser);
  uv_tcp_init(server->loop, &c->tcp);
  c->tcp.data = c;
  if (uv_accept(listener, reinterpret_cast<uv_stream_t*>(&c->tcp)) != 0) {
    uv_close(reinterpret_cast<uv_handle_t*>(&c->tcp), OnClosed);
    return;
  }
  sockaddr_storage peer = {};
  int len = sizeof peer;
  if (uv_tcp_getpeername(&c->tcp, reinterpret_cast<sockaddr*>(&peer), &len) == 0)
    PeerAddress(peer, &c->address_key, c->address, sizeof c->address);
  if (const char* why = AdmitConnection(c->address_key, c->address)) {
    Refused(c->address_key, c->address, std::string("refused a connection from ") + c->address + ": " + why,
            why);
    uv_close(reinterpret_cast<uv_handle_t*>(&c->tcp), OnClosed);
    return;
  }
  c->counted = true;
  uv_tcp_nodelay(&c->tcp, 1);
  int send_buffer = kSocketSendBuffer;
  uv_send_buffer_size(reinterpret_cast<uv_handle_t*>(&c->tcp), &send_buffer);
  c->clock_ms = Now();
  server->clients.push_back(c);
  uv_read_start(reinterpret_cast<uv_stream_t*>(&c->tcp), OnAlloc, OnRead);
}

// A client that owes the server its login or its pads and stays silent past
// the time-out is dropped; one waiting for an answer owes nothing. A joiner
// owes its first pads within a short grace.
void OnTick(uv_timer_t*) {
  uint64_t now = Now();
  std::vector<Client*> silent;
  for (Client* c : server->clients) {
    if (c->has_frame || c->closing) continue;
    uint64_t allowed = c->joining ? std::min<uint64_t>(kJoinGraceMs, shared.options.timeout_ms)
                                  : uint64_t(shared.options.timeout_ms);
    if (now - c->clock_ms > allowed) silent.push_back(c);
  }
  for (Client* c : silent)
    Drop(c, !c->logged_in ? "no login in time" : c->joining ? "no pads in time" : "silent");
  // Joiners whose time came while their group has no one else to wait for.
  std::vector<Group*> due;
  for (auto& kv : server->groups)
    if (kv.second->power_due && now >= kv.second->power_due) due.push_back(kv.second);
  for (Group* g : due) CompleteFrame(g);
  DropKilled();
  if (server->index == 0) FlushRefusals();
}

void OnSignal(uv_signal_t*, int) {
  // uv_stop has to be called on the loop's own thread, so the other loops get a flag and a
  // wake-up, and OnInbox stops them.
  for (size_t i = 1; i < shared.loops.size(); i++) {
    Server* s = shared.loops[i];
    {
      std::lock_guard<std::mutex> lock(s->inbox_lock);
      s->stop = true;
    }
    uv_async_send(&s->inbox);
  }
  uv_stop(server->loop);
}

bool LoadCheats(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    Log("cannot read the cheat file %s: %s", path.c_str(), strerror(errno));
    return false;
  }
  std::string text;
  char chunk[4096];
  size_t n;
  // Stops at most one chunk past the limit: enough to see that a file is too large without reading
  // all of it.
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() <= size_t(kNetMaxCheatBytes))
    text.append(chunk, n);
  bool failed = ferror(f);
  fclose(f);
  if (failed || text.size() > size_t(kNetMaxCheatBytes)) {
    Log("cannot use the cheat file %s: %s", path.c_str(), failed ? "read error" : "larger than 500000 bytes");
    return false;
  }
  // compressBound gives the worst case for the buffer; compress2 then replaces packed_size with
  // the length really used.
  uLongf packed_size = compressBound(uLong(text.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), 9) !=
          Z_OK ||
      packed_size + 4 > uLongf(kNetMaxCheatBytes)) {
    Log("cannot use the cheat file %s: %s", path.c_str(), "it does not pack small enough");
    return false;
  }
  std::string& m = shared.cheat_message;
  // The length counts the four bytes of the unpacked size as well as the packed data: 1000 packed
  // bytes give 1004.
  PutLe32(&m, uint32_t(packed_size + 4));
  m.push_back(char(kNetCheatFile));
  PutLe32(&m, uint32_t(text.size()));
  m.append(reinterpret_cast<const char*>(packed.data()), packed_size);
  return true;
}

bool Listen() {
  const ServerOptions& o = shared.options;
  sockaddr_storage addr;
  // A colon occurs only in IPv6 addresses. Both converters take numeric addresses, so a host name
  // ends in the error below.
  bool v6 = o.bind.find(':') != std::string::npos;
  int r = v6 ? uv_ip6_addr(o.bind.c_str(), o.port, reinterpret_cast<sockaddr_in6*>(&addr))
             : uv_ip4_addr(o.bind.c_str(), o.port, reinterpret_cast<sockaddr_in*>(&addr));
  if (r == 0) r = uv_tcp_init(server->loop, &server->listener);
  if (r == 0) r = uv_tcp_bind(&server->listener, reinterpret_cast<const sockaddr*>(&addr), 0);
  if (r == 0) r = uv_listen(reinterpret_cast<uv_stream_t*>(&server->listener), 511, OnConnection);
  if (r != 0) {
    Log("cannot listen on %s: %s", o.bind.c_str(), uv_strerror(r));
    return false;
  }
  // With port 0 the system picks the port, so the real one is asked for before it is printed.
  sockaddr_storage bound;
  int len = sizeof bound;
  uv_tcp_getsockname(&server->listener, reinterpret_cast<sockaddr*>(&bound), &len);
  int port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  printf("listening on %s:%d\n", o.bind.c_str(), port);
  // Flushed so that a program reading the port through a pipe gets the line at once.
  fflush(stdout);
  return true;
}

void CloseAny(uv_handle_t* h, void*) {
  if (uv_is_closing(h)) return;
  // Clients are the TCP handles other than the listener and were allocated one by one, so OnClosed
  // frees them. The other handles are part of Server and need no callback.
  bool client = h->type == UV_TCP && h != reinterpret_cast<uv_handle_t*>(&server->listener);
  uv_close(h, client ? OnClosed : nullptr);
}

// Closes what is left on this thread's loop.
void Shutdown() {
  for (auto& kv : server->groups) delete kv.second;
  server->groups.clear();
  uv_walk(server->loop, CloseAny, nullptr);
  // Closing finishes only inside the loop: this run delivers the callbacks that free the clients
  // and returns when no handle is left, which uv_loop_close requires.
  uv_run(server->loop, UV_RUN_DEFAULT);
  uv_loop_close(server->loop);
}

void StartLoop(Server* s, int index) {
  s->index = index;
  // The loop lives inside the Server and its handles point to it, so a Server must not move; that
  // is why shared.loops holds pointers.
  s->loop = &s->loop_storage;
  uv_loop_init(s->loop);
  s->listener.data = nullptr;
  uv_timer_init(s->loop, &s->timer);
  uv_timer_start(&s->timer, OnTick, 100, 100);
  uv_async_init(s->loop, &s->inbox, OnInbox);
}

}  // namespace

int ServerRun(const ServerOptions& options) {
  shared.options = options;
  int count = options.threads > 0 ? options.threads : 1;
  for (int i = 0; i < count; i++) {
    Server* s = new Server;
    StartLoop(s, i);
    shared.loops.push_back(s);
  }
  server = shared.loops[0];
  if (!options.password.empty()) {
    shared.has_password = true;
    Md5Digest(options.password.data(), options.password.size(), shared.password_digest);
  }
  // The stop signals are caught before "listening" is printed: whoever waits
  // for that line may stop the relay at once.
  uv_signal_init(server->loop, &server->sigint);
  uv_signal_init(server->loop, &server->sigterm);
  uv_signal_start(&server->sigint, OnSignal, SIGINT);
  uv_signal_start(&server->sigterm, OnSignal, SIGTERM);
  if ((!options.cheats_path.empty() && !LoadCheats(options.cheats_path)) || !Listen()) {
    for (Server* s : shared.loops) {
      server = s;
      Shutdown();
      delete s;
    }
    return 2;
  }
  std::vector<std::thread> threads;
  for (int i = 1; i < count; i++)
    threads.emplace_back([i] {
      server = shared.loops[size_t(i)];
      uv_run(server->loop, UV_RUN_DEFAULT);
      Shutdown();
    });
  uv_run(server->loop, UV_RUN_DEFAULT);
  for (std::thread& t : threads) t.join();
  Shutdown();
  for (Server* s : shared.loops) delete s;
  shared.loops.clear();
  return 0;
}
