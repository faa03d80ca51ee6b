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
  uint64_t clock_ms = 0;        // when it last owed nothing
  std::string nick = "?";
  char address[64] = "?";
  int handoff = -1;             // the loop its group lives on, when not this one
  ServerLogin login;
};

struct Group {
  std::string key;              // the 16-byte game key
  std::vector<Client*> members;
  uint8_t used_slots = 0;
  std::string pending;          // this frame's messages before the end message
  bool cheats_pending = false;
  bool started = false;         // the first frame was answered
};

// A connection whose login was read on the accepting loop, on its way to
// the loop of its group.
struct Handoff {
  int fd;
  ServerLogin login;
  std::string early;            // bytes that came after the login
  char address[64];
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
  uint8_t read_buffer[65536];
};

// Read-only once the loops run, except the connection count.
struct Shared {
  ServerOptions options;
  std::string cheat_message;    // the whole $82 message, empty without --cheats
  uint8_t password_digest[16] = {};
  bool has_password = false;
  std::vector<Server*> loops;
  std::atomic<int> connections{0};
} shared;

thread_local Server* server;

// Messages of one frame beyond this are a flood: the sender is dropped.
const size_t kMaxPending = 64 * 1024;

// One write per line, so that the loops' lines never mix.
void Log(const char* format, const char* a, const char* b = "") {
  char text[512];
  int n = snprintf(text, sizeof text, "zorven-server: ");
  snprintf(text + n, sizeof text - size_t(n), format, a, b);
  fprintf(stderr, "%s\n", text);
}

uint64_t Now() { return uv_now(server->loop); }

void PutLe32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; i++) out->push_back(char(uint8_t(v >> (8 * i))));
}

void OnClosed(uv_handle_t* h) { delete static_cast<Client*>(h->data); }

void CompleteFrame(Group* g);

void Leave(Client* c) {
  Group* g = c->group;
  if (!g) return;
  c->group = nullptr;
  for (size_t i = 0; i < g->members.size(); i++)
    if (g->members[i] == c) g->members.erase(g->members.begin() + long(i));
  for (int i = 0; i < c->local; i++) g->used_slots &= uint8_t(~(1u << (c->slot + i)));
  if (g->members.empty()) {
    server->groups.erase(g->key);
    delete g;
    return;
  }
  // The others no longer wait for this client, nor for a full group.
  g->started = true;
  CompleteFrame(g);
}

void Forget(Client* c) {
  c->closing = true;
  shared.connections--;
  for (size_t i = 0; i < server->clients.size(); i++)
    if (server->clients[i] == c) {
      server->clients[i] = server->clients.back();
      server->clients.pop_back();
      break;
    }
  uv_read_stop(reinterpret_cast<uv_stream_t*>(&c->tcp));
  uv_close(reinterpret_cast<uv_handle_t*>(&c->tcp), OnClosed);
}

void Drop(Client* c, const char* why) {
  if (c->closing) return;
  Log("%s left (%s)", c->nick.c_str(), why);
  Leave(c);
  Forget(c);
}

struct WriteRequest {
  uv_write_t req;
  char data[1];
};

void OnWritten(uv_write_t* req, int status) {
  Client* c = static_cast<Client*>(req->data);
  free(req);
  if (status < 0 && status != UV_ECANCELED && !c->closing) Drop(c, uv_strerror(status));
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
  WriteRequest* w = static_cast<WriteRequest*>(malloc(sizeof(WriteRequest) + rest));
  if (!w) {
    c->kill = true;
    return;
  }
  memcpy(w->data, data.data() + done, rest);
  w->req.data = c;
  uv_buf_t b = uv_buf_init(w->data, unsigned(rest));
  if (uv_write(&w->req, s, &b, 1, OnWritten) != 0) {
    free(w);
    c->kill = true;
  }
}

// A group has at most four members (one pad slot each at least).
const int kMaxMembers = 4;

void DropKilled(Client* const* members, size_t count) {
  for (size_t i = 0; i < count; i++)
    if (members[i]->kill) Drop(members[i], "too much unsent data");
}

// All members sent their pads: every one gets the same sequence.
void CompleteFrame(Group* g) {
  if (!g->started && int(g->members.size()) < shared.options.group_size) return;
  for (Client* c : g->members)
    if (!c->has_frame) return;
  uint8_t merged[4] = {};
  for (Client* c : g->members)
    for (int i = 0; i < c->local; i++) merged[c->slot + i] = c->pads[i];
  std::string out;
  out.swap(g->pending);
  g->cheats_pending = false;
  g->started = true;
  out.append(reinterpret_cast<const char*>(merged), 4);
  out.push_back(char(kNetEndOfFrame));
  uint64_t now = Now();
  Client* members[kMaxMembers];
  size_t count = g->members.size();
  std::copy(g->members.begin(), g->members.end(), members);
  for (size_t i = 0; i < count; i++) {
    members[i]->has_frame = false;
    members[i]->clock_ms = now;
    Send(members[i], out);
  }
  DropKilled(members, count);
}

bool AddPending(Client* c, const std::string& message) {
  Group* g = c->group;
  if (g->pending.size() + message.size() > kMaxPending + shared.cheat_message.size()) {
    c->kill = true;
    return false;
  }
  g->pending += message;
  return true;
}

// Slots for local players: the first free run of that length.
int FreeSlots(const Group* g, int local) {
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

int LoopOf(const uint8_t* key) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < 16; i++) h = (h ^ key[i]) * 16777619u;
  return int(h % uint32_t(shared.loops.size()));
}

bool Join(Client* c, const ServerLogin& login);

bool OnLogin(void* ctx, const ServerLogin& login) {
  Client* c = static_cast<Client*>(ctx);
  c->nick = login.nick[0] ? login.nick : "(no name)";
  if (shared.has_password && memcmp(login.password, shared.password_digest, 16) != 0) {
    Drop(c, "wrong password");
    return false;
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
    if (g->members.empty()) {
      server->groups.erase(key);
      delete g;
    }
    Drop(c, "no free pad slots in its group");
    return false;
  }
  c->group = g;
  c->slot = slot;
  c->local = login.local_players;
  c->logged_in = true;
  c->clock_ms = Now();
  g->used_slots |= uint8_t(((1u << c->local) - 1) << slot);
  g->members.push_back(c);
  fprintf(stderr, "zorven-server: %s joined from %s, game %s, pads %d-%d\n", c->nick.c_str(), c->address,
          Hex(login.game_key).c_str(), slot + 1, slot + c->local);
  Send(c, std::string(1, char(shared.options.divisor)));
  // A player joining a running game starts it again from power-on on
  // every machine of the group, the only state they all share.
  if (g->started) AddPending(c, std::string(4, '\0') + char(2));
  if (!shared.cheat_message.empty() && !g->cheats_pending) {
    g->cheats_pending = true;
    AddPending(c, shared.cheat_message);
  }
  if (c->kill) {
    Drop(c, "too much unsent data");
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
  Group* g = c->group;
  CompleteFrame(g);
  return !c->closing;
}

bool OnCommand(void* ctx, uint8_t code) {
  Client* c = static_cast<Client*>(ctx);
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
// duplicated, this loop's handle closed, and the other loop woken.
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
  Forget(c);
  shared.connections++;   // still the same connection
  Server* to = shared.loops[size_t(c->handoff)];
  {
    std::lock_guard<std::mutex> lock(to->inbox_lock);
    to->arrivals.push_back(std::move(h));
  }
  uv_async_send(&to->inbox);
}

void OnRead(uv_stream_t* stream, ssize_t nread, const uv_buf_t* buf);
void OnAlloc(uv_handle_t*, size_t, uv_buf_t* buf);

// Connections handed over by the accepting loop, and the stop request.
void OnInbox(uv_async_t*) {
  std::vector<Handoff> arrivals;
  {
    std::lock_guard<std::mutex> lock(server->inbox_lock);
    arrivals.swap(server->arrivals);
  }
  if (server->stop) {
    for (Handoff& h : arrivals) close(h.fd);
    uv_stop(server->loop);
    return;
  }
  for (Handoff& h : arrivals) {
    Client* c = new Client;
    ServerParserAfterLogin(&c->parser, h.login.local_players);
    memcpy(c->address, h.address, sizeof c->address);
    c->nick = h.login.nick[0] ? h.login.nick : "(no name)";
    uv_tcp_init(server->loop, &c->tcp);
    c->tcp.data = c;
    if (uv_tcp_open(&c->tcp, h.fd) != 0) {
      close(h.fd);
      shared.connections--;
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
    return;
  }
  if (c->kill) Drop(c, "too much unsent data");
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
  sockaddr_storage peer;
  int len = sizeof peer;
  if (uv_tcp_getpeername(&c->tcp, reinterpret_cast<sockaddr*>(&peer), &len) == 0) {
    if (peer.ss_family == AF_INET6)
      uv_ip6_name(reinterpret_cast<sockaddr_in6*>(&peer), c->address, sizeof c->address);
    else
      uv_ip4_name(reinterpret_cast<sockaddr_in*>(&peer), c->address, sizeof c->address);
  }
  if (shared.connections >= shared.options.max_clients) {
    Log("refused a connection from %s: %s", c->address, "too many clients");
    uv_close(reinterpret_cast<uv_handle_t*>(&c->tcp), OnClosed);
    return;
  }
  shared.connections++;
  uv_tcp_nodelay(&c->tcp, 1);
  c->clock_ms = Now();
  server->clients.push_back(c);
  uv_read_start(reinterpret_cast<uv_stream_t*>(&c->tcp), OnAlloc, OnRead);
}

// A client that owes the server its login or its pads and stays silent past
// the time-out is dropped; one waiting for an answer owes nothing.
void OnTick(uv_timer_t*) {
  uint64_t now = Now();
  std::vector<Client*> silent;
  for (Client* c : server->clients)
    if (!c->has_frame && now - c->clock_ms > uint64_t(shared.options.timeout_ms)) silent.push_back(c);
  for (Client* c : silent) Drop(c, c->logged_in ? "silent" : "no login in time");
}

void OnSignal(uv_signal_t*, int) {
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
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() <= size_t(kNetMaxCheatBytes))
    text.append(chunk, n);
  bool failed = ferror(f);
  fclose(f);
  if (failed || text.size() > size_t(kNetMaxCheatBytes)) {
    Log("cannot use the cheat file %s: %s", path.c_str(), failed ? "read error" : "larger than 500000 bytes");
    return false;
  }
  uLongf packed_size = compressBound(uLong(text.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), 9) !=
          Z_OK ||
      packed_size + 4 > uLongf(kNetMaxCheatBytes)) {
    Log("cannot use the cheat file %s: %s", path.c_str(), "it does not pack small enough");
    return false;
  }
  std::string& m = shared.cheat_message;
  PutLe32(&m, uint32_t(packed_size + 4));
  m.push_back(char(kNetCheatFile));
  PutLe32(&m, uint32_t(text.size()));
  m.append(reinterpret_cast<const char*>(packed.data()), packed_size);
  return true;
}

bool Listen() {
  const ServerOptions& o = shared.options;
  sockaddr_storage addr;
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
  sockaddr_storage bound;
  int len = sizeof bound;
  uv_tcp_getsockname(&server->listener, reinterpret_cast<sockaddr*>(&bound), &len);
  int port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  printf("listening on %s:%d\n", o.bind.c_str(), port);
  fflush(stdout);
  return true;
}

void CloseAny(uv_handle_t* h, void*) {
  if (uv_is_closing(h)) return;
  bool client = h->type == UV_TCP && h != reinterpret_cast<uv_handle_t*>(&server->listener);
  uv_close(h, client ? OnClosed : nullptr);
}

// Closes what is left on this thread's loop.
void Shutdown() {
  for (auto& kv : server->groups) delete kv.second;
  server->groups.clear();
  uv_walk(server->loop, CloseAny, nullptr);
  uv_run(server->loop, UV_RUN_DEFAULT);
  uv_loop_close(server->loop);
}

void StartLoop(Server* s, int index) {
  s->index = index;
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
  uv_signal_init(server->loop, &server->sigint);
  uv_signal_init(server->loop, &server->sigterm);
  uv_signal_start(&server->sigint, OnSignal, SIGINT);
  uv_signal_start(&server->sigterm, OnSignal, SIGTERM);
  uv_run(server->loop, UV_RUN_DEFAULT);
  for (std::thread& t : threads) t.join();
  Shutdown();
  for (Server* s : shared.loops) delete s;
  shared.loops.clear();
  return 0;
}
