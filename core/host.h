#pragma once
// The driver interface: the callbacks every front-end supplies. The core only
// calls the Host* functions below; a front-end fills a HostDriver and installs
// it with HostSetDriver. Entries left null fall back to quiet defaults
// (errors and messages go to stderr), so a test or the headless runner only
// fills what it needs.
#include <cstdint>

struct GameFile;
struct ArchiveInfo;

struct HostDriver {
  void (*print_error)(const char* text);
  void (*message)(const char* text);
  void (*make_directories)(const char* path);
  void (*video_changed)();
  void (*network_close)();
  void (*cheat_search_frame)();
  void (*record_video_frame)();
  // Archive support; null means "not an archive the host recognises".
  bool (*archive_scan)(const char* path, ArchiveInfo* out);
  GameFile* (*archive_open)(const ArchiveInfo* info, const char* archive_path,
                            const char* member, int index);
  // Host settings the core reads ("frameAdvanceLagSkip", "soundoptions").
  bool frame_advance_lag_skip;
  int sound_options;
};

void HostSetDriver(const HostDriver* driver);  // null restores the defaults
const HostDriver* HostGetDriver();

// Read at each presented frame: input devices draw their cursors when set.
extern bool host_input_aids;

void HostPrintError(const char* text);
void HostMessage(const char* text);
void HostMakeDirectories(const char* path);
void HostVideoChanged();
void HostNetworkClose();
void HostCheatSearchFrame();
void HostRecordVideoFrame();
bool HostArchiveScan(const char* path, ArchiveInfo* out);
GameFile* HostArchiveOpen(const ArchiveInfo* info, const char* archive_path, const char* member,
                          int index);
