#pragma once
// Side-effect-free views of the console's memory for reports: CPU memory as
// the program would see it (without touching any register), and the
// background name table read as text.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Reads the byte the CPU would see at address, from RAM or the cartridge
// page tables (work RAM behind a board's handler through that handler).
// Returns false for registers and unmapped space.
bool RunnerPeek(uint32_t address, uint8_t* value);
// Reads a zero-terminated text starting at address (at most max bytes).
std::string RunnerPeekText(uint32_t address, size_t max);
// The 30 rows of the name table at $2000, tile N read as character
// N + offset; characters outside the printable range become spaces and rows
// lose trailing spaces. (Most test cartridges draw their font at the ASCII
// codes, a few 32 tiles lower: offset 32 reads those.)
std::vector<std::string> RunnerScreenRows(int offset = 0);
// The rows joined by newlines, without the trailing blank rows.
std::string RunnerScreenText(int offset = 0);
// Prints LEN bytes from ADDR as a hex dump, 16 bytes a line ("--" unreadable).
void RunnerPrintMemory(FILE* out, uint32_t address, uint32_t length);
