// zorven-netplay-load: a bounded load test of zorven-server on loopback.
// Starts the server on a free port, connects GROUPS two-player groups
// (2 x GROUPS clients), plays SECONDS at 60 frames per second and stops. For
// every frame of every client it measures the time from the moment both
// players of the group had sent their pads to the moment the client has
// the answer: the server's added latency (plus this program's own loop,
// so an upper bound). Prints the percentiles and the server's peak memory.
//   zorven-netplay-load SERVER [GROUPS (500)] [SECONDS (10)]
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "core/netplay/net.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Player {
  int fd = -1;
  bool logged_in = false;   // the divisor byte arrived
  bool waiting = false;     // sent its pads, no answer yet
  int have = 0;             // bytes of the answer received
};

struct Worker {
  std::vector<float> latency;
  long late = 0, lost = 0;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// User plus system CPU seconds of a process.
double CpuSeconds(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* f = fopen(path.c_str(), "r");
  if (!f) return -1;
  char text[1024] = {};
  size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[n] = 0;
  const char* p = strrchr(text, ')');
  if (!p) return -1;
  unsigned long utime = 0, stime = 0;
  // Fields after the name: state, then 10 numbers, then utime and stime.
  if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return -1;
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

long PeakKiB(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE* f = fopen(path.c_str(), "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "VmHWM:", 6) == 0) kib = atol(line + 6);
  fclose(f);
  return kib;
}

int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: zorven-netplay-load SERVER [GROUPS] [SECONDS]\n");
    return 2;
  }
  int groups = argc > 2 ? atoi(argv[2]) : 500;
  int seconds = argc > 3 ? atoi(argv[3]) : 10;
  if (groups < 1 || groups > 5000 || seconds < 1 || seconds > 120) {
    fprintf(stderr, "zorven-netplay-load: GROUPS 1-5000, SECONDS 1-120\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  // The server, on a free port it reports on its standard output.
  int out[2];
  if (pipe(out) != 0) return 1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  // Its log of a thousand joins and leaves is not wanted here.
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::string clients = std::to_string(groups * 2 + 16);
  // Every client comes from the loopback address: its per-address limits
  // are lifted to the whole load.
  const char* args[] = {argv[1],
                        "--port",
                        "0",
                        "--max-clients",
                        clients.c_str(),
                        "--max-per-address",
                        clients.c_str(),
                        "--login-rate",
                        "100000",
                        "--group-size",
                        "2",
                        nullptr};
  pid_t server;
  if (posix_spawn(&server, argv[1], &fa, nullptr, const_cast<char**>(args), environ) != 0) {
    fprintf(stderr, "zorven-netplay-load: cannot start %s\n", argv[1]);
    return 2;
  }
  close(out[1]);
  char line[128] = {};
  ssize_t n = read(out[0], line, sizeof line - 1);
  const char* colon = n > 0 ? strrchr(line, ':') : nullptr;
  int port = colon ? atoi(colon + 1) : 0;
  if (port <= 0) {
    fprintf(stderr, "zorven-netplay-load: the server did not report its port\n");
    kill(server, SIGTERM);
    return 1;
  }

  int players = groups * 2;
  int threads = groups >= 64 ? 4 : 1;
  std::vector<Player> p(static_cast<size_t>(players));
  for (int i = 0; i < players; i++) {
    p[i].fd = Connect(port);
    if (p[i].fd < 0) {
      fprintf(stderr, "zorven-netplay-load: connection %d failed\n", i);
      kill(server, SIGTERM);
      return 1;
    }
    uint8_t login[kNetLoginFixedBytes + kNetMaxNickBytes];
    uint8_t key[16] = {};
    int g = i / 2;   // both players of group g log in with key g
    memcpy(key, &g, sizeof g);
    size_t size = NetBuildLogin(key, "", "", 1, "p" + std::to_string(i), login);
    if (send(p[i].fd, login, size, MSG_NOSIGNAL) != ssize_t(size)) return 1;
  }

  // Groups send at staggered moments across the frame, as players who are
  // not in step with one another do: group g at g/GROUPS of each frame.
  // Each thread plays every threads-th group.
  const auto frame = std::chrono::nanoseconds(1000000000 / 60);
  const int frames = seconds * 60;
  const auto start = Clock::now() + std::chrono::milliseconds(300);
  std::vector<Worker> workers(static_cast<size_t>(threads));
  std::vector<std::thread> running;
  for (int t = 0; t < threads; t++) {
    running.emplace_back([&, t] {
      Worker& w = workers[size_t(t)];
      int ep = epoll_create1(0);
      std::vector<int> mine;
      for (int g = t; g < groups; g += threads) mine.push_back(g);
      for (int g : mine)
        for (int k = 0; k < 2; k++) {
          epoll_event ev = {};
          ev.events = EPOLLIN;
          ev.data.u32 = uint32_t(g * 2 + k);
          epoll_ctl(ep, EPOLL_CTL_ADD, p[size_t(g * 2 + k)].fd, &ev);
        }
      std::vector<Clock::time_point> sent_at(static_cast<size_t>(groups));
      w.latency.reserve(mine.size() * 2 * size_t(frames));
      long total = long(frames) * long(mine.size()), cursor = 0;
      auto due = [&](long k) {
        return start + frame * (k / long(mine.size())) + frame * mine[size_t(k % long(mine.size()))] / groups;
      };
      while (cursor < total) {
        auto until = due(cursor) - Clock::now();
        long ns = std::max<long>(0, long(std::chrono::duration_cast<std::chrono::nanoseconds>(until).count()));
        timespec timeout = {ns / 1000000000, ns % 1000000000};
        epoll_event events[256];
        int got = epoll_pwait2(ep, events, 256, &timeout, nullptr);
        auto now = Clock::now();
        for (int e = 0; e < got; e++) {
          uint32_t index = events[e].data.u32;
          Player& pl = p[index];
          uint8_t buf[64];
          ssize_t r = recv(pl.fd, buf, sizeof buf, 0);
          if (r <= 0) {
            if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
              epoll_ctl(ep, EPOLL_CTL_DEL, pl.fd, nullptr);
              w.lost++;
            }
            continue;
          }
          size_t at = 0;
          if (!pl.logged_in) {
            pl.logged_in = true;
            at = 1;
          }
          pl.have += int(r - ssize_t(at));
          if (pl.waiting && pl.have >= kNetMessageBytes) {
            pl.have -= kNetMessageBytes;
            pl.waiting = false;
            w.latency.push_back(float(Ms(now - sent_at[index / 2])));
          }
        }
        // Every group whose moment has come: both players send, if they
        // have their last answer.
        for (now = Clock::now(); cursor < total && due(cursor) <= now; cursor++) {
          int g = mine[size_t(cursor % long(mine.size()))];
          uint8_t pad = uint8_t(cursor / long(mine.size()));
          if (pad == kNetCommandMark) pad = 0x0F;
          for (int k = 0; k < 2; k++) {
            Player& pl = p[size_t(g * 2 + k)];
            if (!pl.logged_in || pl.waiting) {
              w.late++;
              continue;
            }
            // The group's frame is complete once the second pad leaves.
            if (k == 1) sent_at[size_t(g)] = Clock::now();
            if (send(pl.fd, &pad, 1, MSG_NOSIGNAL) == 1) pl.waiting = true;
          }
        }
      }
      close(ep);
    });
  }
  for (std::thread& t : running) t.join();
  std::vector<float> latency;
  long late = 0, lost = 0;
  for (Worker& w : workers) {
    latency.insert(latency.end(), w.latency.begin(), w.latency.end());
    late += w.late;
    lost += w.lost;
  }
  double elapsed = Ms(Clock::now() - start) / 1000;
  long peak = PeakKiB(server);
  double server_cpu = CpuSeconds(server);
  for (Player& pl : p) close(pl.fd);
  kill(server, SIGTERM);
  int status = 0;
  waitpid(server, &status, 0);

  std::sort(latency.begin(), latency.end());
  auto pct = [&](double q) { return latency.empty() ? 0.0 : double(latency[size_t(q * double(latency.size() - 1))]); };
  printf("groups: %d (clients %d, %d client threads), frames: %d at 60/s, %.1f s\n", groups, players, threads,
         frames, elapsed);
  printf("answers: %zu, late sends skipped: %ld, connections lost: %ld\n", latency.size(), late, lost);
  printf("added latency ms: p50 %.3f, p90 %.3f, p99 %.3f, p99.9 %.3f, max %.3f\n", pct(0.5), pct(0.9), pct(0.99),
         pct(0.999), latency.empty() ? 0.0 : double(latency.back()));
  printf("server peak memory: %.1f MiB, server CPU: %.2f s\n", peak / 1024.0, server_cpu);
  bool ok = pct(0.99) < 5.0 && peak >= 0 && peak < 200 * 1024 && lost == 0 &&
            latency.size() >= size_t(players) * size_t(frames) * 9 / 10;
  printf("verdict: %s\n", ok ? "within the limits (p99 < 5 ms, memory < 200 MiB)" : "OUT OF LIMITS");
  return ok ? 0 : 1;
}
