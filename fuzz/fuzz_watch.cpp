// libFuzzer target: memory-watch files. The text is read into the 24
// watches; every field must stay within its length, every warning must
// name its line, and the file text built from the result must read back to
// the same watches.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "tools/ram_watch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> warnings;
  MemWatchLoadText(text, &warnings);
  for (const Watch& w : mem_watch.watches) {
    if (w.address_text.size() > size_t(kWatchAddressChars) || w.name.size() > size_t(kWatchNameChars)) abort();
    Watch parsed = w;
    MemWatchParse(&parsed);
    if (parsed.valid != w.valid || parsed.address != w.address) abort();
  }
  for (const std::string& warning : warnings)
    if (warning.compare(0, 5, "line ") != 0) abort();
  Watch first[kWatchCount];
  for (int i = 0; i < kWatchCount; i++) first[i] = mem_watch.watches[i];
  MemWatchLoadText(MemWatchFileText(), nullptr);
  // Fields without blanks read back exactly (blanks are stored as '|').
  auto plain = [](const std::string& f) { return f.find_first_of(" \t\r\v\f") == std::string::npos; };
  for (int i = 0; i < kWatchCount; i++) {
    if (!plain(first[i].address_text) || !plain(first[i].name)) continue;
    if (mem_watch.watches[i].address_text != first[i].address_text || mem_watch.watches[i].name != first[i].name)
      abort();
  }
  return 0;
}
