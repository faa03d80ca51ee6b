// Readers of the editing tools: the text hooker's table files and the TAS
// editor's project files. Byte 0 picks the reader. A table that reads must
// write out and read back to the same entries; a project's markers (its own
// and its branches') come back in frame order.
#include <cstdint>
#include <cstdlib>
#include <string>
#include "tools/tas_editor.h"
#include "tools/text_hooker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t* body = data + 1;
  size_t n = size - 1;
  if (data[0] & 1) {
    MovieData movie;
    std::vector<TasMarker> markers;
    std::vector<TasBranch> branches;
    std::string error;
    if (TasParseProject(body, n, &movie, &markers, &branches, &error)) {
      for (size_t i = 1; i < markers.size(); i++)
        if (markers[i - 1].frame >= markers[i].frame) abort();
      // A branch's markers too, and its picture is whole or absent.
      for (const TasBranch& b : branches) {
        for (size_t i = 1; i < b.markers.size(); i++)
          if (b.markers[i - 1].frame >= b.markers[i].frame) abort();
        if (!b.picture.empty() && b.picture.size() != size_t(kTasPictureWidth) * kTasPictureHeight) abort();
      }
    } else if (error.empty()) {
      abort();
    }
    return 0;
  }
  TextHooker h;
  int line = 0;
  if (!TextHookerParseTable(body, n, &h, &line)) {
    if (line < 1) abort();
    return 0;
  }
  std::string text = TextHookerFormatTable(h);
  TextHooker again;
  if (!TextHookerParseTable(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &again, &line)) abort();
  // An entry spelling a mark's keyword reads back as that mark.
  auto keyword = [](const std::string& e) {
    std::string low;
    for (char c : e) low += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return low.rfind("maru", 0) == 0;
  };
  for (int t = 0; t < 256; t++)
    if (again.table[t] != h.table[t] && !keyword(h.table[t])) abort();
  return 0;
}
