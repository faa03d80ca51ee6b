#pragma once
// zorven-server: the network-play relay. Clients with the same game key form
// a group; the server merges their pads in lock step, echoes commands and
// relays chat inside each frame's message sequence, and can push a cheat file.
#include <cstdint>
#include <string>

struct ServerOptions {
  int port = 4046;
  std::string bind = "127.0.0.1";
  std::string password;
  int divisor = 1;
  std::string cheats_path;
  int timeout_ms = 10000;           // silence allowed from a client
  uint32_t max_queued = 1u << 20;   // bytes waiting to be sent to one client
  // Bytes waiting to be sent to all clients together, shared evenly by the
  // loops; when it is reached the clients furthest behind are dropped.
  uint64_t max_output = 64u << 20;
  int max_clients = 4096;
  int max_per_address = 16;  // connections from one address at once
  int login_rate = 4;        // logins per second from one address
  int group_size = 1;        // clients a group waits for before its first frame
  int threads = 4;           // loops the groups are spread over
};

// Runs until SIGINT/SIGTERM. Prints "listening on ADDR:PORT" once bound.
// Returns the exit status.
int ServerRun(const ServerOptions& options);
