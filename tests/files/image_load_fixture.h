#pragma once
// The loader tests' fixture: the core initialised once, a quiet host and a
// scratch base directory for each test, images loaded from memory.
#include <cstdint>
#include <gtest/gtest.h>
#include "core/emu.h"
#include "tests/files/files_support.h"
#include "tests/support/fixture.h"

class ImageLoadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestHostInstall();
    static bool initialised = EmuInitialize();
    ASSERT_TRUE(initialised);
  }
  void SetUp() override {
    TestHostInstall();
    TestHostClear();
    EmuSetBaseDirectory(dir.path().c_str());
  }
  void TearDown() override {
    EmuCloseGame();
    EmuSetBaseDirectory(nullptr);
  }
  GameInfo* Load(const Bytes& image, const char* name = "game.nes") {
    return EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), name);
  }
  ScratchDir dir;
};
