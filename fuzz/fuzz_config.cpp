// Configuration reader: any text parses and assigns without harm, and what
// it then writes reads back to the same values and the same text.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include "host/config.h"
#include "host/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto settings = std::make_unique<HostSettings>();
  ConfigFile file;
  file.Parse(text);
  file.Assign(ConfigTable(settings.get()));
  file.Store(ConfigTable(settings.get()));
  std::string written = file.Format();

  auto again = std::make_unique<HostSettings>();
  ConfigFile reread;
  reread.Parse(written);
  if (reread.Assign(ConfigTable(again.get())).bad_values != 0) abort();
  reread.Store(ConfigTable(again.get()));
  if (reread.Format() != written) abort();
  return 0;
}
