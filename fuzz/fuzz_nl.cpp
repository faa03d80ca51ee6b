// libFuzzer target: NL name files. The text is parsed; every entry must have
// an address text of "$" and four hex digits, and the per-address lines and
// the name substitution run over what was read.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "tools/symbols.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<NlError> errors;
  std::vector<NameEntry> list = NlParse(text, &errors);
  for (const NameEntry& e : list) {
    if (e.address_text.size() != 5 || e.address_text[0] != '$') abort();
    for (int i = 1; i < 5; i++)
      if (!isxdigit(static_cast<unsigned char>(e.address_text[i]))) abort();
  }
  for (const NlError& e : errors)
    if (e.code < 3 || e.code > 9) abort();
  if (list.size() > 200) list.resize(200);   // keeps the substitution cheap
  NlSetLists(list, list);
  for (uint32_t address : {0x0010u, 0x8000u, 0xC000u}) NlLinesFor(uint16_t(address));
  NlReplaceNames("LDA $0010 = #$05 @ $8000");
  NlClear();
  return 0;
}
