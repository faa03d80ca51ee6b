// Movie readers: the text/binary movie parser with the header byte strings,
// and the legacy converter. A movie that parses must write out and parse
// back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include "core/state/movie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MovieData m;
  std::string error;
  if (MovieParse(data, size, &m, &error)) {
    for (bool binary : {false, true}) {
      std::string text = MovieFormat(m, binary);
      MovieData again;
      if (!MovieParse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &again, &error)) abort();
      if (again.records.size() != m.records.size()) abort();
      if (MovieFormat(again, binary) != text) abort();
    }
  }
  // Long legacy movies are legal but slow to expand; keep the runs short.
  uint32_t frames = size >= 16 ? data[12] | data[13] << 8 | data[14] << 16 | uint32_t(data[15]) << 24 : 0;
  MovieData legacy;
  if (frames <= 5000 && MovieConvertLegacyData(data, size, &legacy) == 0) {
    std::string text = MovieFormat(legacy, false);
    MovieData again;
    if (!MovieParse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &again, &error)) abort();
  }
  return 0;
}
