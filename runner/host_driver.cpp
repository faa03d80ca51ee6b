// The runner's host driver: errors and core messages are printed to stderr;
// everything a desktop host would show (video mode changes, cheat window,
// video recording) does not exist here.
#include "runner/host_driver.h"
#include <cstdio>
#include <cstring>
#include "core/host.h"

namespace {

int error_count;
bool messages_quiet;

void PrintError(const char* text) {
  error_count++;
  size_t n = strlen(text);
  fprintf(stderr, "zorven-run: error: %s%s", text, n && text[n - 1] == '\n' ? "" : "\n");
}

void Message(const char* text) {
  if (!messages_quiet) fputs(text, stderr);
}

HostDriver runner_driver;

}  // namespace

void RunnerInstallHost(bool quiet_messages) {
  messages_quiet = quiet_messages;
  runner_driver = HostDriver{};
  runner_driver.print_error = PrintError;
  runner_driver.message = Message;
  HostSetDriver(&runner_driver);
}

int RunnerErrorCount() { return error_count; }
