#include "tests/support/fixture.h"
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include "core/host.h"

static std::string errors, messages;

static void CollectError(const char* text) { errors += text; errors += "\n"; }
static void CollectMessage(const char* text) { messages += text; }

void TestHostInstall() {
  static HostDriver driver{};
  driver.print_error = CollectError;
  driver.message = CollectMessage;
  HostSetDriver(&driver);
}
const std::string& TestHostErrors() { return errors; }
const std::string& TestHostMessages() { return messages; }
void TestHostClear() { errors.clear(); messages.clear(); }

bool TestLimitFileSize(long bytes) {
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit;
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(bytes);
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

int TestRunCommand(const std::string& command, long file_size_limit, std::string* out) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    if (file_size_limit > 0 && !TestLimitFileSize(file_size_limit)) _exit(127);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
