/*
 * Saves and loads one input preset as the raw bytes of its ButtonBinding table, so the struct's
 * memory layout is the file format.
 */
#include "host/presets.h"
#include <cstdio>
#include <cstring>
#include "host/config.h"

// Three characters after a dot pass as an extension: "pad1.cfg" is kept, while "pad1.json" has "j"
// in that place and becomes "pad1.json.pre".
std::string PresetFileName(const std::string& chosen) {
  if (chosen.size() < 4 || chosen[chosen.size() - 4] != '.') return chosen + ".pre";
  return chosen;
}

bool PresetExport(const std::string& path, const ButtonBinding preset[4][kPadButtons]) {
  std::string data(reinterpret_cast<const char*>(preset), kPresetBytes);
  return ConfigWriteFileAtomic(path, data);
}

bool PresetImport(const std::string& path, ButtonBinding preset[4][kPadButtons]) {
  FILE* fp = fopen(path.c_str(), "rb");
  if (!fp) return false;
  static uint8_t buffer[kPresetBytes];
  size_t got = fread(buffer, 1, sizeof buffer, fp);
  fclose(fp);
  if (got != sizeof buffer) return false;
  memcpy(preset, buffer, sizeof buffer);
  // Counts beyond four alternatives cannot be used: keep them in range.
  for (int p = 0; p < 4; p++)
    for (int b = 0; b < kPadButtons; b++)
      if (preset[p][b].count > 4) preset[p][b].count = 4;
  return true;
}
