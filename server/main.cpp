// zorven-server command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "server/relay.h"

namespace {

// The defaults here are plain text, not read from ServerOptions, so a changed default or limit has
// to be changed here too.
void Help(FILE* out) {
  fputs(
      "usage: zorven-server [--port N] [--bind ADDR] [--password TEXT | --password-file FILE]\n"
      "                     [--divisor K] [--cheats FILE] [--timeout-ms MS] [--max-clients N]\n"
      "                     [--max-per-address N] [--login-rate N] [--max-output BYTES]\n"
      "                     [--group-size N] [--threads N]\n"
      "  --port N         TCP port (default 4046; 0 picks a free one)\n"
      "  --bind ADDR      address to listen on (default 127.0.0.1)\n"
      "  --password TEXT  clients must log in with this password (other users can see a\n"
      "                   command line: prefer --password-file or ZORVEN_SERVER_PASSWORD)\n"
      "  --password-file FILE  the password is the first line of FILE\n"
      "  --divisor K      frames per exchange, 1-255 (default 1)\n"
      "  --cheats FILE    cheat file pushed to every group when a client joins\n"
      "  --timeout-ms MS  a client silent this long is dropped (default 10000)\n"
      "  --max-clients N  connections accepted at once (default 4096)\n"
      "  --max-per-address N  connections from one address at once (default 16)\n"
      "  --login-rate N   logins per second from one address (default 4); after a wrong\n"
      "                   password an address waits 1 s, then 2 s, 4 s, ... (at most 5 min)\n"
      "  --max-output BYTES  unsent answers to all clients together (default 67108864);\n"
      "                   when it is reached the clients furthest behind are dropped\n"
      "  --group-size N   a new group waits for N clients before its first frame (default 1);\n"
      "                   a client joining a running group comes in after 2 s with a\n"
      "                   power command to everyone (at most once per 3 s)\n"
      "  --threads N      event loops the groups are spread over (default 4)\n",
      out);
}

// Accepts text only when strtol consumes it to the end: "12x" stops at the x and is refused, and
// empty text is caught by the *text test. A value too large for long comes back as LONG_MAX, which
// a smaller high then refuses. *out keeps its old value on failure.
bool Number(const char* text, long low, long high, int* out) {
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (!*text || *end || v < low || v > high) return false;
  *out = int(v);
  return true;
}

// The first line of the file, without its line end.
bool ReadPasswordFile(const char* path, std::string* out) {
  FILE* f = fopen(path, "rb");
  if (!f) {
    fprintf(stderr, "zorven-server: cannot read the password file %s: %s\n", path, strerror(errno));
    return false;
  }
  char line[256];
  // fgets returns null only when it got no byte or the read failed.
  bool ok = fgets(line, sizeof line, f) != nullptr;
  fclose(f);
  if (!ok) {
    fprintf(stderr, "zorven-server: the password file %s is empty\n", path);
    return false;
  }
  // strcspn gives the index of the first CR or LF, so "abc\r\n" is cut at 3. Without a line end it
  // gives the length, and the write lands on the terminator already there.
  line[strcspn(line, "\r\n")] = 0;
  *out = line;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ServerOptions o;
  // Kept apart from the password itself, so that an option, even with an empty value, wins over
  // the environment.
  bool password_given = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") { Help(stdout); return 0; }
    // Help is the one option without a value, so it is tested before this. An unknown name in last
    // place is also reported here.
    if (i + 1 >= argc) {
      fprintf(stderr, "zorven-server: %s needs a value (see --help)\n", a.c_str());
      return 2;
    }
    // Steps i onto the value, and the loop's own i++ then reaches the next option.
    const char* v = argv[++i];
    bool ok = true;
    if (a == "--port") ok = Number(v, 0, 65535, &o.port);
    else if (a == "--bind") o.bind = v;
    else if (a == "--password") {
      // The copy must come before the memset, because v points at the same bytes of argv.
      o.password = v;
      password_given = true;
      memset(argv[i], 'x', strlen(argv[i]));   // out of the process list from now on
    } else if (a == "--password-file") {
      // Returns at once because ReadPasswordFile has already printed the reason.
      if (!ReadPasswordFile(v, &o.password)) return 2;
      password_given = true;
    }
    else if (a == "--divisor") ok = Number(v, 1, 255, &o.divisor);
    else if (a == "--cheats") o.cheats_path = v;
    else if (a == "--timeout-ms") ok = Number(v, 100, 3600000, &o.timeout_ms);
    else if (a == "--max-clients") ok = Number(v, 1, 100000, &o.max_clients);
    else if (a == "--max-per-address") ok = Number(v, 1, 100000, &o.max_per_address);
    else if (a == "--login-rate") ok = Number(v, 1, 100000, &o.login_rate);
    else if (a == "--max-output") {
      // Number writes an int while max_output is 64 bits wide, hence the detour. The relay splits
      // the budget evenly over its loops: 67108864 with 4 threads gives each 16777216.
      int bytes = 0;
      ok = Number(v, 65536, 2147483647, &bytes);
      o.max_output = uint64_t(bytes);
    } else if (a == "--group-size") ok = Number(v, 1, 4, &o.group_size);
    else if (a == "--threads") ok = Number(v, 1, 64, &o.threads);
    else {
      fprintf(stderr, "zorven-server: unknown option %s (see --help)\n", a.c_str());
      return 2;
    }
    if (!ok) {
      fprintf(stderr, "zorven-server: bad value \"%s\" for %s\n", v, a.c_str());
      return 2;
    }
  }
  if (!password_given) {
    if (const char* env = getenv("ZORVEN_SERVER_PASSWORD")) o.password = env;
  }
  // The result is the exit status: 2 also when the cheat file or the listening address fails, 0
  // after a normal stop.
  return ServerRun(o);
}
