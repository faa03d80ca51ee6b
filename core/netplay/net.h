#pragma once
// Network play client: one TCP connection to a relay server. Once per
// exchange the client sends its local pads and reads the server's message
// sequence (commands, chat, a pushed cheat file) up to the end message that
// carries the merged pads of all players. Runs on the emulation thread and
// blocks it while it waits: one exchange (or the connection and the login)
// ends by the time-out counted from its start, whatever arrives meanwhile,
// and the waiting hook lets the owner keep its windows alive.
#include <cstddef>
#include <cstdint>
#include <string>

enum : int {
  kNetDefaultPort = 4046,
  kNetDefaultTimeoutMs = 10000,
  kNetLoginFixedBytes = 101,   // the login without the nickname
  kNetMaxNickBytes = 64,       // longer nicknames are cut (the server refuses them)
  kNetMaxCheatBytes = 500000,  // pushed cheat file, packed and unpacked
  kNetMaxChatBytes = 100000,
  kNetChatLines = 64,
  kNetMessageBytes = 5,
  // A frame's sequence with more messages than this is a flood: the game ends.
  kNetMaxMessagesPerFrame = 1024,
  kNetWaitStepMs = 20,  // the waiting hook runs this often during a wait
};

// Codes of the server's messages and of the client's commands.
enum : uint8_t {
  kNetEndOfFrame = 0x00,
  kNetIgnored = 0x81,
  kNetCheatFile = 0x82,
  kNetChat = 0x90,
  kNetCommandMark = 0xFF,
};

// The "Network Play" settings (configuration keys netplayhost, remotetport,
// netplaynick, netgamekey, netpassword, netlocalplayers, nettimeout).
struct NetSettings {
  std::string host;
  int port = kNetDefaultPort;
  std::string nick;
  std::string game_key;
  std::string password;          // never written to the configuration file
  int local_players = 1;         // 1-4
  int timeout_ms = kNetDefaultTimeoutMs;
};
extern NetSettings net_settings;

// The console commands network play carries (NetSendCommand's code, the
// code NetHooks::command performs); every client performs them alike.
enum : int {
  kNetCmdReset = 1,
  kNetCmdPower = 2,
  kNetCmdInsertCoin = 7,
  kNetCmdDip0 = 8,  // to kNetCmdDip0 + 7: toggle VS System DIP switch 0-7
  kNetCmdFdsEject = 24,
  kNetCmdFdsSide = 26,
};

// What the client asks of its owner (host or runner); null entries do nothing.
struct NetHooks {
  void (*log_changed)();                       // a chat-log line was added
  void (*connection_changed)(bool connected);  // the "Connect"/"Disconnect" button
  void (*command)(int code);                   // perform an echoed console command
  // The cheat list: at start the game's file is written back and read again,
  // at the end the list is discarded unsaved and the game's file read again;
  // a pushed file replaces the list (it is never saved).
  void (*cheats_start)();
  void (*cheats_stop)();
  bool (*cheats_pushed)(const char* text, size_t size);
  // Runs every kNetWaitStepMs while the client waits for the server (while
  // connecting and inside an exchange), so that the owner can keep its
  // windows alive; NetCancel from inside it ends the wait.
  void (*waiting)();
};
extern NetHooks net_hooks;

struct NetClient {
  bool active;
  int local_players;
  uint8_t frame_divisor;
  int divisor_counter;
  uint8_t net_pads[4];
  int socket;                    // -1: none
};
extern NetClient net_client;

// Installs the input exchange and the plugin slot (once, at start-up).
void NetInstall();

// The login packet into out (room for kNetLoginFixedBytes + kNetMaxNickBytes);
// returns its size.
size_t NetBuildLogin(const uint8_t game_md5[16], const std::string& game_key, const std::string& password,
                     int local_players, const std::string& nick, uint8_t* out);

// Connects to net_settings.host:port with the loaded game, sends the login
// and starts the game. Progress and failures go to the chat log.
// The game key a login carries for the console in force.
std::string NetGroupKey(const std::string& game_key);
bool NetConnect();
// True while NetConnect or an exchange waits for the server.
bool NetWaiting();
// Ends the connection as Disconnect does. Called from the waiting hook, it
// ends the wait first: the waiting call then disconnects.
void NetCancel();
void NetStart(int local_players, int divisor);
void NetStop();
void NetDisconnect();
void NetError();
bool NetActive();

// The per-frame exchange, from the input update.
void NetExchange(uint8_t pads[4]);
void NetSendCommand(uint8_t code, uint32_t length);
void NetSendText(const std::string& text);
// The chat input line: when it holds a line break, CR and LF are removed,
// the text is sent and the line cleared; returns true when it sent.
bool NetChatInput(std::string* line);
// Received data is already waiting: the host skips frame timing.
bool NetDataWaiting();

// Text from the server as it is shown: control characters (C0, DEL, C1) and
// bytes that are not UTF-8 become \xNN escapes, so that nothing a server
// sends can steer a terminal or add lines to the log.
std::string NetEscapeText(const char* text, size_t size);

// The chat log: the last 64 lines.
void NetLog(const std::string& line);
std::string NetChatLogText();
int NetChatLogCount();
void NetChatLogClear();

// Reading one frame's message sequence from any byte source (the socket, or
// a buffer in tests): read(ctx, buf, n) reads exactly n bytes or fails.
struct NetSource {
  bool (*read)(void* ctx, uint8_t* buf, size_t n);
  void* ctx;
};
// Handles every message up to the end of the frame and stores its pads.
// False on a read failure, a length beyond its limit or more than
// kNetMaxMessagesPerFrame messages. Chat lines that do not come from a player
// ("<nick> ...") are the server's notices and are also shown on screen.
bool NetReadSequence(NetSource* source, uint8_t pads[4]);
