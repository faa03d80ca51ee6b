/*
 * Gives tests a host that records output, a way to run shell commands, a small cartridge built in
 * memory and helpers that step the emulator. Host errors and messages gather in two strings shared
 * by the whole process, so a test clears them before checking what a single call reports.
 */
#include "tests/support/fixture.h"
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include "core/emu.h"
#include "core/host.h"

static std::string errors, messages;

static void CollectError(const char* text) { errors += text; errors += "\n"; }
static void CollectMessage(const char* text) { messages += text; }

void TestHostInstall() {
  // Static, so the pointer handed over stays valid after this function returns.
  static HostDriver driver{};
  driver.print_error = CollectError;
  driver.message = CollectMessage;
  HostSetDriver(&driver);
}
const std::string& TestHostErrors() { return errors; }
const std::string& TestHostMessages() { return messages; }
void TestHostClear() { errors.clear(); messages.clear(); }

bool TestLimitFileSize(long bytes) {
  // With the signal ignored, a write past the limit fails with an error instead of ending the
  // process.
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
    // Applied after the fork, so the limit binds the child and its command but not the test
    // itself.
    if (file_size_limit > 0 && !TestLimitFileSize(file_size_limit)) _exit(127);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // Leaves without running the exit handlers or flushing the stdio buffers copied from the
    // parent.
    _exit(127);
  }
  // While the parent held this end open, the read loop would never see the end of the output.
  // Reading comes before waitpid because a child with a full pipe would block and never exit.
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

// NROM: waits two frames, sets palette 0 to black and white, fills name-table
// rows 12-15, columns 12-19 (pixels 96-159 x 96-127) with a solid tile and
// turns the background on. CHR tile 1 is solid colour 1.
std::vector<uint8_t> TestWhiteBoxImage() {
  static const uint8_t program[] = {
      0x78, 0xA2, 0xFF, 0x9A, 0xA9, 0x00, 0x8D, 0x00, 0x20, 0x8D, 0x01, 0x20, 0x2C, 0x02, 0x20, 0x10,
      0xFB, 0x2C, 0x02, 0x20, 0x10, 0xFB, 0xA9, 0x3F, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20,
      0xA9, 0x0F, 0x8D, 0x07, 0x20, 0xA9, 0x30, 0x8D, 0x07, 0x20, 0x8D, 0x07, 0x20, 0x8D, 0x07, 0x20,
      0xA2, 0x8C, 0xA9, 0x21, 0x8D, 0x06, 0x20, 0x8E, 0x06, 0x20, 0xA9, 0x01, 0xA0, 0x08, 0x8D, 0x07,
      0x20, 0x88, 0xD0, 0xFA, 0x8A, 0x18, 0x69, 0x20, 0xAA, 0xE0, 0x0C, 0xD0, 0xE5, 0xA9, 0x00, 0x8D,
      0x05, 0x20, 0x8D, 0x05, 0x20, 0x8D, 0x00, 0x20, 0xA9, 0x0A, 0x8D, 0x01, 0x20, 0x4C, 0x5D, 0x80,
  };
  std::vector<uint8_t> image(16 + 0x8000 + 0x2000, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, 0x01};
  memcpy(image.data(), header, 16);
  uint8_t* prg = image.data() + 16;
  memcpy(prg, program, sizeof program);
  // The 32 KB of program sit at 0x8000, so offset 0x7FFA is address 0xFFFA. Each vector gets
  // 0x805D, then the low byte of reset is changed to make it 0x8000.
  for (int v = 0x7FFA; v < 0x8000; v += 2) {
    prg[v] = 0x5D;   // every vector: the final loop
    prg[v + 1] = 0x80;
  }
  prg[0x7FFC] = 0x00;   // reset: the start
  uint8_t* chr = prg + 0x8000;
  memset(chr + 16, 0xFF, 8);
  return image;
}

void TestRunFrames(int n) {
  for (int i = 0; i < n; i++) EmuFrame(nullptr, nullptr, nullptr);
}

int TestFramesUntil(uint16_t address, uint8_t value, int limit) {
  // Checks only after a frame has run, so a value already in place returns 1, not 0.
  for (int i = 1; i <= limit; i++) {
    TestRunFrames(1);
    if (RAM[address] == value) return i;
  }
  return -1;
}
