// Peripheral devices. The first two bytes choose a port device and an
// expansion device; the next line of text is a list of input-script device
// words, parsed and applied for a few frames' worth of host data; the rest
// drives the ports byte by byte: writes of $4016, reads of $4016/$4017 and
// frame updates.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "core/input/devices.h"
#include "core/input/input.h"
#include "runner/device_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  RunnerOptions opts;
  opts.port_devices[0] = data[0] % InputPortTypeCount;
  opts.port_devices[1] = (data[0] / InputPortTypeCount) % InputPortTypeCount;
  opts.expansion_device = data[1] % InputFcTypeCount;
  RunnerSetupDevices(opts);
  size_t pos = 2;
  std::vector<DeviceWord> words;
  std::string line;
  while (pos < size && data[pos] != '\n') line += static_cast<char>(data[pos++]);
  pos++;
  size_t start = 0;
  while (start < line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    DeviceWord w;
    std::string error;
    if (RunnerParseDeviceWord(line.substr(start, end - start), 0, 3, &w, &error) && error.empty())
      words.push_back(w);
    start = end + 1;
  }
  long frame = 0;
  RunnerApplyDeviceWords(words, frame);
  InputUpdateFrame();
  for (; pos < size; pos++) {
    const uint8_t b = data[pos];
    switch (b >> 6) {
      case 0: InputWriteStrobe(0x4016, b & 7); break;
      case 1: InputReadPort(0x4016); break;
      case 2: InputReadPort(0x4017); break;
      default:
        RunnerApplyDeviceWords(words, ++frame);
        InputUpdateFrame();
        break;
    }
  }
  return 0;
}
