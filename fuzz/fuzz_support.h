#pragma once
// The start shared by the fuzz targets that load games: a host that prints
// nothing and a scratch base directory of their own, so battery saves and
// the files they write never land in the user's folders.
#include <cstdlib>
#include <string>
#include "core/emu.h"
#include "core/files/names.h"
#include "core/host.h"
#include "tests/support/files.h"

inline void FuzzQuiet(const char*) {}

// Emulates n frames of the loaded game.
inline void FuzzRunFrames(int n) {
  for (int i = 0; i < n; i++) EmuFrame(nullptr, nullptr, nullptr);
}

// Initialises the core on a fresh folder /tmp/<prefix>-XXXXXX (aborts when
// none can be made); *dir gets the folder when asked.
inline bool FuzzStartCore(const std::string& prefix, std::string* dir = nullptr) {
  static HostDriver driver{};
  driver.print_error = FuzzQuiet;
  driver.message = FuzzQuiet;
  HostSetDriver(&driver);
  std::string made = TestMakeTempDir(prefix);
  if (made.empty()) abort();
  if (dir) *dir = made;
  EmuSetBaseDirectory(made.c_str());
  return EmuInitialize();
}
