#pragma once
// A plain 64 KiB bus for the CPU tests: every address reads and writes one
// array through handlers that log each access; console RAM is the first
// 2 KiB of the same array, so zero-page and stack stores (which bypass the
// handlers) show up in the log through the write-watch hook.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/sound/apu.h"

namespace cpu_test {

inline uint8_t memory[65536];
inline std::vector<std::string> access_log;
inline bool logging = true;

inline std::string Hex(uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s(digits, '0');
  for (int i = digits - 1; i >= 0; i--, value >>= 4) s[i] = kDigits[value & 15];
  return s;
}

inline uint8_t LoggedRead(uint32_t address) {
  if (logging) access_log.push_back("R " + Hex(address, 4));
  return memory[address];
}

inline void LoggedWrite(uint32_t address, uint8_t value) {
  if (logging) access_log.push_back("W " + Hex(address, 4) + "=" + Hex(value, 2));
  memory[address] = value;
}

// Runs after every store, through a handler or straight into RAM.
inline void LoggedWatch(uint32_t address) {
  if (logging) access_log.push_back("watch " + Hex(address, 4));
}

// Powers the sound unit with its frame interrupt inhibited, so that its
// per-instruction clock raises no lines while the tests run.
inline void QuietSoundUnit() {
  BusSetReader(0, 0xFFFF, nullptr);
  BusSetWriter(0, 0xFFFF, nullptr);
  ApuInitialize();
  ApuPower();
  bus_writers[0x4017](0x4017, 0x40);
}

class CpuBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QuietSoundUnit();
    for (uint32_t a = 0; a < 65536; a++) {
      bus_readers[a] = LoggedRead;
      bus_writers[a] = LoggedWrite;
    }
    memset(memory, 0, sizeof memory);
    RAM = memory;
    static const ToolHooks watch{.bus_write_watch = LoggedWatch};
    ToolHooksInstall(&watch);
    SetVector(0xFFFC, 0x8000);
    SetVector(0xFFFA, 0xA000);
    SetVector(0xFFFE, 0x9000);
    CpuInitialize();
    CpuPower();
    pal_active = 0;
    EmuClearGameHooks();
    access_log.clear();
    logging = true;
  }
  void TearDown() override {
    ToolHooksRemoveAll();
    EmuClearGameHooks();
    RAM = nullptr;
  }

  static void SetVector(uint32_t address, uint16_t target) {
    memory[address] = static_cast<uint8_t>(target);
    memory[address + 1] = static_cast<uint8_t>(target >> 8);
  }
  static void Load(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); i++) memory[(address + i) & 0xFFFF] = bytes[i];
  }
  // One pass of the run loop: the interrupt check, then one instruction
  // unless an interrupt sequence used up the budget.
  static void Step() {
    cpu.cycle_budget = 0;
    CpuRun(1);
  }
  // Starts at an address without going through the reset vector.
  static void StartAt(uint16_t pc) {
    cpu.irq_lines = 0;
    cpu.pc = pc;
    cpu.s = 0xFD;
    cpu.p = cpu.p_before = FlagI;
  }
};

}  // namespace cpu_test
