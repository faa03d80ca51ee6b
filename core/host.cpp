// The driver interface: the core calls these, the front-end fills them in.
#include "core/host.h"
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include "core/files/file.h"

// Passes the core's requests on to the installed driver, reached through one static pointer that
// all the functions share. A wrapper tests both that pointer and the entry it needs, so a missing
// driver and a half-filled one behave alike. Without an entry, text goes to stderr, directories
// are made here, archive calls report failure and the other notifications do nothing.
bool host_input_aids;
// Only the pointer is kept, so the HostDriver must outlive its installation.
static const HostDriver* driver;

void HostSetDriver(const HostDriver* d) { driver = d; }
const HostDriver* HostGetDriver() { return driver; }

void HostPrintError(const char* text) {
  if (driver && driver->print_error) driver->print_error(text);
  else fprintf(stderr, "%s\n", text);
}

void HostMessage(const char* text) {
  if (driver && driver->message) driver->message(text);
  else fputs(text, stderr);
}

// Creates every directory prefix of path; runs of separators are skipped and
// errors ignored (the open that follows reports the real failure).
static void MakeDirectoryPrefixes(const char* path) {
  std::string p(path);
  for (size_t i = 1; i < p.size(); i++) {
    // The text after the last slash is never created: "a//b/f" makes "a" and "a//b" but not "f".
    if (p[i] != '/' || p[i - 1] == '/') continue;
    mkdir(p.substr(0, i).c_str(), 0777);
  }
}

void HostMakeDirectories(const char* path) {
  if (driver && driver->make_directories) driver->make_directories(path);
  else MakeDirectoryPrefixes(path);
}

void HostVideoChanged() {
  if (driver && driver->video_changed) driver->video_changed();
}
void HostNetworkClose() {
  if (driver && driver->network_close) driver->network_close();
}
void HostCheatSearchFrame() {
  if (driver && driver->cheat_search_frame) driver->cheat_search_frame();
}
void HostRecordVideoFrame() {
  if (driver && driver->record_video_frame) driver->record_video_frame();
}
bool HostArchiveScan(const char* path, ArchiveInfo* out) {
  if (driver && driver->archive_scan) return driver->archive_scan(path, out);
  out->format = -1;
  return false;
}
GameFile* HostArchiveOpen(const ArchiveInfo* info, const char* archive_path, const char* member,
                          int index) {
  if (driver && driver->archive_open) return driver->archive_open(info, archive_path, member, index);
  return nullptr;
}
