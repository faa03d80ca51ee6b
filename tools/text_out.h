#pragma once
// Small writers for the per-instruction text of the disassembler and the
// trace logger: faster than printf, since they run for every logged line.
#include <cstdint>

struct TextOut {
  char* at;
  void Char(char c) { *at++ = c; }
  void Text(const char* s) {
    while (*s) *at++ = *s++;
  }
  void Hex2(uint32_t v) {
    static const char kDigits[] = "0123456789ABCDEF";
    at[0] = kDigits[(v >> 4) & 15];
    at[1] = kDigits[v & 15];
    at += 2;
  }
  void Hex4(uint32_t v) {
    Hex2(v >> 8);
    Hex2(v);
  }
  void Spaces(int n) {
    while (n-- > 0) *at++ = ' ';
  }
};
