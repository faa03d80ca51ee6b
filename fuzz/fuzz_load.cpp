// libFuzzer target: a game file, an optional IPS patch beside it, opened
// through GameFileOpen and offered to the loaders by EmuLoadGame.
//
// Input layout: byte 0 selects the case, the rest is split by byte 1:
//   bit 0 of byte 0: also write an IPS patch (the last part of the input);
//   bit 1: load from memory instead of from a file (no patch then);
//   bits 2-3: the file's name: game.nes, game.nes.gz, game.zip, game.nes
//             opened as "game.zip|game.nes";
//   bits 4-7 all set: write the loaded image back (InesSave), which syncs
//             the file and is slow, so only now and then.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "core/emu.h"
#include "core/files/names.h"
#include "core/host.h"
#include "core/ines.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string work_dir;

bool Setup() { return FuzzStartCore("zorven-fuzz", &work_dir); }

void WriteAll(const std::string& path, const uint8_t* data, size_t size) {
  if (!TestWriteFile(path, data, size)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  if (!ready || size < 2) return 0;
  uint8_t mode = data[0];
  size_t split = 2 + (size - 2) * data[1] / 256;
  const uint8_t* game = data + 2;
  size_t game_size = (mode & 1) ? split - 2 : size - 2;

  if (mode & 2) {
    EmuLoadGameFromMemory(game, static_cast<uint32_t>(game_size), "fuzz.nes");
    EmuCloseGame();
    return 0;
  }
  static const char* const names[4] = {"game.nes", "game.nes.gz", "game.zip", "game.zip"};
  int kind = (mode >> 2) & 3;
  std::string file = work_dir + "/" + names[kind];
  WriteAll(file, game, game_size);
  // The patch lies beside the file, or beside the archive for a member.
  std::string patch = (kind == 3 ? work_dir + "/game.nes" : file) + ".ips";
  if (mode & 1) WriteAll(patch, data + split, size - split);
  std::string open = kind == 3 ? file + "|game.nes" : file;
  if (EmuLoadGame(open.c_str()) && (mode & 0xF0) == 0xF0) InesSave((work_dir + "/saved.nes").c_str());
  EmuCloseGame();
  unlink(file.c_str());
  unlink(patch.c_str());
  return 0;
}
