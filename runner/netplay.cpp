// Network play in the runner: the chat log and pushed cheat files are
// printed ("netplay: ..." lines); echoed commands are performed.
#include "runner/netplay.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <zlib.h>
#include "core/cheats/cheat.h"
#include "core/emu.h"
#include "core/netplay/net.h"

namespace {

bool ended_early;
std::string pushed_cheats;   // kept for the run only, never saved

void PrintLog() {
  std::string text = NetChatLogText();
  size_t newline = text.rfind('\n');
  printf("netplay: %s\n", text.c_str() + (newline == std::string::npos ? 0 : newline + 1));
  fflush(stdout);
}

void PerformCommand(int code) {
  if (code == kNetCmdReset) EmuReset();
  else if (code == kNetCmdPower) EmuPower();
  printf("netplay: command %d\n", code);
}

// A pushed file replaces the cheat list for the network game; it is never
// saved, and at the end the game's own file is read again.
bool CheatsPushed(const char* text, size_t size) {
  pushed_cheats.assign(text, size);
  CheatFlushFile(true);
  CheatLoadText(text, size, "the server's cheat file");
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(text), uInt(size));
  printf("netplay: cheat file pushed (%zu bytes, crc %08lx)\n", size, crc);
  return true;
}

void ConnectionChanged(bool connected) {
  if (!connected && NetActive()) ended_early = true;
}

}  // namespace

bool RunnerNetBegin(const RunnerOptions& opts) {
  if (opts.netplay_host.empty()) return true;
  NetInstall();
  net_hooks = NetHooks{};
  net_hooks.log_changed = PrintLog;
  net_hooks.command = PerformCommand;
  net_hooks.cheats_pushed = CheatsPushed;
  net_hooks.cheats_stop = [] {
    CheatFlushFile(true);
    CheatLoadFile(nullptr);
  };
  net_hooks.connection_changed = ConnectionChanged;
  net_settings.host = opts.netplay_host;
  net_settings.port = opts.netplay_port;
  net_settings.nick = opts.net_nick;
  net_settings.local_players = opts.net_local_players;
  net_settings.game_key = opts.net_game_key;
  // The password comes from the environment, never from the command line,
  // where other users could read it.
  const char* password = getenv("ZORVEN_NETPLAY_PASSWORD");
  net_settings.password = password ? password : "";
  net_settings.timeout_ms = opts.net_timeout_ms;
  if (!NetConnect()) {
    fprintf(stderr, "zorven-run: cannot play through %s:%d (see the netplay lines above)\n",
            opts.netplay_host.c_str(), opts.netplay_port);
    return false;
  }
  return true;
}

void RunnerNetFrame(const RunnerOptions& opts, int frame) {
  if (frame == 0 && !opts.net_chat.empty() && NetActive()) NetSendText(opts.net_chat);
}

bool RunnerNetCommand(int code) {
  if (!NetActive()) return false;
  NetSendCommand(uint8_t(code), 0);
  return true;
}

bool RunnerNetEnd(const RunnerOptions& opts, int frames_run) {
  if (opts.netplay_host.empty()) return true;
  if (ended_early) {
    fprintf(stderr, "zorven-run: the network game ended before frame %d\n", frames_run);
    return false;
  }
  NetDisconnect();
  return true;
}
