#pragma once
// A small cartridge whose program reads one byte of each kind of memory
// every pass (cartridge space, console RAM, zero page) and copies it where a
// test can see it, and copies a page of RAM into the sprite memory by DMA;
// the core initialised once per program; helpers for files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/bus.h"
#include "core/cheats/cheat.h"
#include "core/cheats/genie.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/files/names.h"
#include "core/host.h"
#include "tests/support/fixture.h"

namespace cheat_test {

// What the program reads, and where it leaves what it read.
enum : uint32_t {
  kRomByte = 0x9000,     // holds kRomValue
  kRamByte = 0x0300,     // the program stores kRamValue there first
  kZeroPage = 0x0010,    // and kZpValue here
  kSeenRom = 0x0400, kSeenRam = 0x0401, kSeenZp = 0x0402,
  kPasses = 0x0500,      // counts passes of the loop
};
enum : uint8_t { kRomValue = 0x11, kRamValue = 0x22, kZpValue = 0x33, kChrByte = 0x5C };

// mapper 0 (NROM), or a board with work RAM (1 MMC1, 4 MMC3, 5 MMC5, 19 Namco 163).
inline std::vector<uint8_t> ReaderImage(int mapper = 0) {
  std::vector<uint8_t> image(16 + 32768 + 8192, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, static_cast<uint8_t>((mapper & 15) << 4),
                              static_cast<uint8_t>(mapper & 0xF0)};
  memcpy(image.data(), header, 16);
  uint8_t* prg = image.data() + 16;
  const uint8_t program[] = {
      0xA9, kRamValue, 0x8D, 0x00, 0x03,   // LDA #; STA $0300
      0xA9, kZpValue, 0x85, 0x10,          // LDA #; STA $10
      // loop ($8009):
      0xAD, 0x00, 0x90, 0x8D, 0x00, 0x04,  // LDA $9000; STA $0400
      0xAD, 0x00, 0x03, 0x8D, 0x01, 0x04,  // LDA $0300; STA $0401
      0xA5, 0x10, 0x8D, 0x02, 0x04,        // LDA $10;   STA $0402
      0xA9, 0x03, 0x8D, 0x14, 0x40,        // LDA #3;    STA $4014 (sprite DMA from $0300)
      0xEE, 0x00, 0x05,                    // INC $0500
      0x4C, 0x09, 0x80,                    // JMP loop
  };
  memcpy(prg, program, sizeof program);
  prg[kRomByte - 0x8000] = kRomValue;
  prg[0x7FFA] = 0x09; prg[0x7FFB] = 0x80;
  prg[0x7FFC] = 0x00; prg[0x7FFD] = 0x80;
  prg[0x7FFE] = 0x09; prg[0x7FFF] = 0x80;
  image[16 + 32768] = kChrByte;
  return image;
}

inline void RunFrames(int n) {
  for (int i = 0; i < n; i++) EmuFrame(nullptr, nullptr, nullptr);
}

inline std::string ReadText(const std::string& path) {
  std::string text;
  FILE* fp = fopen(path.c_str(), "rb");
  if (!fp) return text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, fp)) > 0) text.append(buf, n);
  fclose(fp);
  return text;
}

inline bool WriteText(const std::string& path, const std::string& text) {
  std::string dir = path.substr(0, path.find_last_of('/') + 1);
  HostMakeDirectories(dir.c_str());
  FILE* fp = fopen(path.c_str(), "wb");
  if (!fp) return false;
  bool ok = fwrite(text.data(), 1, text.size(), fp) == text.size();
  return fclose(fp) == 0 && ok;
}

inline bool FileExists(const std::string& path) {
  FILE* fp = fopen(path.c_str(), "rb");
  if (fp) fclose(fp);
  return fp != nullptr;
}

// The core with the reader cartridge loaded; every test starts without a
// cheat file and leaves none behind unless it means to.
class CheatConsole : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestHostInstall();
    static bool initialised = EmuInitialize();
    ASSERT_TRUE(initialised);
    // Tests run side by side as separate processes: each has a base folder
    // of its own for the cheat files and the Game Genie ROM.
    if (base_folder().empty()) {
      const char* home = getenv("ZORVEN_HOME");
      std::string parent = home && *home ? home : "/tmp";
      HostMakeDirectories((parent + "/").c_str());
      std::string tmpl = parent + "/cheat-XXXXXX";
      std::vector<char> name(tmpl.begin(), tmpl.end());
      name.push_back(0);
      ASSERT_NE(mkdtemp(name.data()), nullptr);
      base_folder() = name.data();
    }
    EmuSetBaseDirectory(base_folder().c_str());
  }
  static void TearDownTestSuite() {
    if (base_folder().empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(base_folder(), ignored);
    base_folder().clear();
  }
  static std::string& base_folder() {
    static std::string folder;
    return folder;
  }
  void SetUp() override {
    TestHostClear();
    emu_settings.game_genie = false;
    Load();
  }
  void TearDown() override {
    CheatFlushFile(true);
    EmuCloseGame();
    remove(CheatFileFor(name_).c_str());
    emu_settings.game_genie = false;
  }
  // Loads (again) the cartridge, after its cheat file got `cheat_file`
  // (null: no file).
  void Load(const char* cheat_file = nullptr, int mapper = 0) {
    EmuCloseGame();
    std::string path = CheatFileFor(name_);
    remove(path.c_str());
    if (cheat_file) {
      ASSERT_TRUE(WriteText(path, cheat_file));
    }
    image_ = ReaderImage(mapper);
    ASSERT_NE(EmuLoadGameFromMemory(image_.data(), static_cast<uint32_t>(image_.size()), name_), nullptr)
        << TestHostErrors();
  }
  static std::string CheatFileFor(const char* name) {
    EmuSetGameFileBase(name);
    return EmuMakeFileName(FileKind::CheatFile, 0, "cht");
  }
  std::string CheatPath() const { return CheatFileFor(name_); }
  const char* name_ = "cheatcart.nes";
  std::vector<uint8_t> image_;
};

}  // namespace cheat_test
