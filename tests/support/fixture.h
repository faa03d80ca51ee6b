#pragma once
// Shared helpers for the tests: paths of the outside test cartridges and of
// the runner, and a quiet host driver.
#include <cstdint>
#include <string>
#include <vector>

inline std::string TestRomPath(const std::string& relative) {
  return std::string(ZORVEN_TESTROMS) + "/" + relative;
}
// Emulates n frames of the loaded game.
void TestRunFrames(int n);
// Emulates frames until RAM[address] == value, at most limit of them: the
// number of frames it took, or -1 when the value never came.
int TestFramesUntil(uint16_t address, uint8_t value, int limit);

// Installs a host driver that collects errors and messages instead of printing.
void TestHostInstall();
const std::string& TestHostErrors();
const std::string& TestHostMessages();
void TestHostClear();

// A full disk, as the program sees it: from now on no file of this process
// (and of the programs it starts) can grow beyond `bytes`; writes beyond
// fail with EFBIG instead of raising SIGXFSZ. Call it in a forked child.
bool TestLimitFileSize(long bytes);
// Runs a shell command with that limit (0: none); *out gets its stdout and
// stderr. Returns the exit status, or -1 when it did not exit.
int TestRunCommand(const std::string& command, long file_size_limit, std::string* out);
// An NROM image for the light-gun tests: after two frames it shows a white
// box (pixels 96-159 x 96-127, name-table rows 12-15, columns 12-19) on
// black, background only.
std::vector<uint8_t> TestWhiteBoxImage();
