#pragma once
// Devices in the runner: --port1/--port2/--expansion, the host data the
// devices read, and the device words of input scripts (docs/input-script.md).
#include <cstdio>
#include <string>
#include <vector>
#include "runner/options.h"

bool RunnerParsePortDevice(const char* name, int* type);
bool RunnerParseExpansionDevice(const char* name, int* type);
void RunnerPrintDeviceNames(FILE* out);

// Puts the devices into the ports (gamepads unless the options or the game
// say otherwise), each reading the runner's host data.
void RunnerSetupDevices(const RunnerOptions& opts);

// One device word of an input script line, for frames first..last.
struct DeviceWord {
  long first, last;
  int target;         // 0, 1: controller ports 1 and 2; 2: the expansion port
  int kind;           // DeviceWordKind
  int x, y;           // aim
  uint32_t value;     // button bit, key or mat number
  std::string text;   // barcode digits
};

// Parses one script word such as "2:aim=120,96" or "x:key=12" against the
// devices now in the ports. Returns false with the reason in *error.
bool RunnerParseDeviceWord(const std::string& word, long first, long last, DeviceWord* out,
                           std::string* error);
// Sets the host data of every device for `frame` from the script's words.
void RunnerApplyDeviceWords(const std::vector<DeviceWord>& words, long frame);
