// libFuzzer target: hex-editor table files. A refused file must name a line
// within the text and bring back the default table; an accepted one marks
// the table loaded.
#include <cstdint>
#include <cstdlib>
#include <string>
#include "tools/hex_editor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  int bad_line = 0;
  bool ok = HexLoadTableText(text, &bad_line);
  if (ok != hex.table_loaded) abort();
  if (!ok) {
    if (bad_line < 1 || size_t(bad_line) > size) abort();
    if (hex.char_table[0x41] != 'A' || hex.char_table[0] != '.') abort();
  }
  hex.find_as_text = true;
  hex.find_text = text.substr(0, 59);
  HexFindPattern(hex.find_text, true);
  return 0;
}
