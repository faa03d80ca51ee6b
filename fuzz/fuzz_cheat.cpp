// Cheat readers: the cheat file (a whole file, then each line alone) and the
// code forms users type. A line that parses must write out and read back to
// the same line; a decoded code must encode back to the same cheat.
#include <cstdint>
#include <cstdlib>
#include <string>
#include "core/cheats/cheat.h"
#include "core/host.h"

static void CheckLine(const char* data, size_t size) {
  CheatInfo c;
  if (!CheatParseLine(data, size, &c)) return;
  std::string line = CheatFormatLine(c);
  CheatInfo again;
  if (!CheatParseLine(line.data(), line.size(), &again)) abort();
  if (CheatFormatLine(again) != line) abort();
}

static void CheckCode(const std::string& text) {
  CheatCode code;
  std::string error;
  if (!CheatParseCode(text.c_str(), &code, &error)) {
    if (error.empty()) abort();
    return;
  }
  if (code.addr < 0 || code.addr > 0xFFFF || code.val < 0 || code.val > 255 || code.compare > 255) abort();
  char out[9];
  if (code.form == CheatCodeForm::GameGenie) {
    if (!CheatEncodeGameGenie(code.addr, code.val, code.compare, out)) abort();
    int a, v, c;
    if (!CheatDecodeGameGenie(out, &a, &v, &c) || a != code.addr || v != code.val || c != code.compare) abort();
  }
  if (code.form == CheatCodeForm::ProActionReplay) {
    if (!CheatEncodeProActionReplay(code.addr, code.val, code.compare, out)) abort();
    int a, v, c, t;
    if (!CheatDecodeProActionReplay(out, &a, &v, &c, &t) || a != code.addr) abort();
  }
}

static void Quiet(const char*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HostDriver driver{};
  driver.print_error = Quiet;
  driver.message = Quiet;
  HostSetDriver(&driver);
  const char* text = reinterpret_cast<const char*>(data);
  // The whole file into the list, then the list out and back again.
  CheatLoadText(text, size, "fuzz");
  int count = CheatCount();
  std::string file;
  for (int i = 0; i < count; i++) {
    CheatInfo c;
    if (!CheatGet(i, &c)) abort();
    file += CheatFormatLine(c);
  }
  CheatFlushFile(true);
  CheatLoadText(file.data(), file.size(), "fuzz");
  if (CheatCount() != count) abort();
  CheatFlushFile(true);
  size_t start = 0;
  for (size_t i = 0; i <= size; i++) {
    if (i == size || data[i] == '\n') {
      CheckLine(text + start, i - start);
      start = i + 1;
    }
  }
  if (size <= 64) CheckCode(std::string(text, size));
  return 0;
}
