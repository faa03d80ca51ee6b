// Game Genie and Pro Action Replay codes both ways, and codes as users type them.
#include <gtest/gtest.h>
#include <string>
#include "core/cheats/cheat.h"

namespace {

struct GenieCase {
  const char* code;
  int addr, val, compare;
};

// Worked by hand from the letter values (A 0, P 1, Z 2, L 3, G 4, I 5, T 6,
// Y 7, E 8, O 9, X 10, U 11, K 12, S 13, V 14, N 15).
const GenieCase kGenieCases[] = {
    {"GAGAGA", 0x8044, 0x04, -1},
    {"SXIOPO", 0x91D9, 0xAD, -1},
    {"AAAAAA", 0x8000, 0x00, -1},
    {"NNNNNN", 0xFFFF, 0xFF, -1},
    {"PAAAAA", 0x8000, 0x01, -1},
    {"AAAAAE", 0x8000, 0x08, -1},      // the sixth letter's high bit is the value's bit 3
    {"AAEAAA", 0x8000, 0x00, -1},      // the third letter's high bit carries nothing in six letters
    {"AAAAAEAA", 0x8000, 0x00, 0x08},  // ... and the compare's bit 3 in eight
    {"AAEAAAAE", 0x8000, 0x08, 0x00},
    {"YEUZUGAA", 0xACB3, 0x07, 0x00},
    {"GOSSIPEN", 0xD1DD, 0x1C, 0xF0},
    {"NNNNNNNN", 0xFFFF, 0xFF, 0xFF},
};

TEST(GenieCodes, DecodeToKnownTriples) {
  for (const GenieCase& c : kGenieCases) {
    int addr, val, compare;
    ASSERT_TRUE(CheatDecodeGameGenie(c.code, &addr, &val, &compare)) << c.code;
    EXPECT_EQ(addr, c.addr) << c.code;
    EXPECT_EQ(val, c.val) << c.code;
    EXPECT_EQ(compare, c.compare) << c.code;
    // Lower case reads the same.
    std::string lower = c.code;
    for (char& ch : lower) ch = static_cast<char>(ch - 'A' + 'a');
    int a2, v2, c2;
    ASSERT_TRUE(CheatDecodeGameGenie(lower.c_str(), &a2, &v2, &c2));
    EXPECT_EQ(a2 * 1000 + v2, addr * 1000 + val) << lower;
  }
}

TEST(GenieCodes, EncodeGivesCodesThatDecodeBack) {
  for (const GenieCase& c : kGenieCases) {
    char code[9];
    ASSERT_TRUE(CheatEncodeGameGenie(c.addr, c.val, c.compare, code)) << c.code;
    EXPECT_EQ(strlen(code), c.compare < 0 ? 6u : 8u);
    int addr, val, compare;
    ASSERT_TRUE(CheatDecodeGameGenie(code, &addr, &val, &compare));
    EXPECT_EQ(addr, c.addr) << code;
    EXPECT_EQ(val, c.val) << code;
    EXPECT_EQ(compare, c.compare) << code;
  }
  // Every triple survives, not only the table's.
  for (int addr = 0x8000; addr <= 0xFFFF; addr += 0x0123) {
    for (int val : {0x00, 0x5A, 0xA5, 0xFF}) {
      for (int compare : {-1, 0x00, 0x3C, 0xFF}) {
        char code[9];
        ASSERT_TRUE(CheatEncodeGameGenie(addr, val, compare, code));
        int a, v, cmp;
        ASSERT_TRUE(CheatDecodeGameGenie(code, &a, &v, &cmp));
        ASSERT_EQ(a, addr);
        ASSERT_EQ(v, val);
        ASSERT_EQ(cmp, compare);
      }
    }
  }
}

TEST(GenieCodes, EightLetterCodesMarkTheThirdLetterAndRoundTripUnchanged) {
  for (const char* code : {"YEUZUGAA", "GOSSIPEN", "AAEAAAAE", "NNNNNNNN", "PIXKALEA"}) {
    int addr, val, compare;
    ASSERT_TRUE(CheatDecodeGameGenie(code, &addr, &val, &compare));
    char again[9];
    ASSERT_TRUE(CheatEncodeGameGenie(addr, val, compare, again));
    EXPECT_STREQ(again, code);
  }
  // Six-letter codes written by the encoder keep the third letter's high bit clear.
  char code[9];
  ASSERT_TRUE(CheatEncodeGameGenie(0x91D9, 0xAD, -1, code));
  EXPECT_STREQ(code, "SXIOPO");
}

TEST(GenieCodes, WrongLengthsAndLowAddressesAreRefused) {
  int a, v, c;
  for (const char* code : {"", "GAGAG", "GAGAGAG", "GAGAGAGAG"}) EXPECT_FALSE(CheatDecodeGameGenie(code, &a, &v, &c)) << code;
  // Other characters count as A.
  ASSERT_TRUE(CheatDecodeGameGenie("G?G?G?", &a, &v, &c));
  EXPECT_EQ(a, 0x8044);
  char code[9];
  EXPECT_FALSE(CheatEncodeGameGenie(0x7FFF, 0, -1, code));
  EXPECT_FALSE(CheatEncodeGameGenie(0x8000, 256, -1, code));
}

struct ParCase {
  const char* code;
  int addr, type;
};

TEST(ProActionReplayCodes, DecodeFoldTheAddressAndChooseTheKind) {
  const ParCase cases[] = {
      {"00001234", 0x3491, CheatReadSubstitute},
      {"0000FF00", 0x017E, CheatReadSubstitute},   // the low byte carries into the high one
      {"00000000", 0x007F, CheatOldStyle},         // zero page: written each frame
      {"ABCD8000", 0x00FF, CheatOldStyle},         // the first two bytes carry nothing
      {"0000817F", 0x7F00, CheatReadSubstitute},
  };
  for (const ParCase& c : cases) {
    int addr, val, compare, type;
    ASSERT_TRUE(CheatDecodeProActionReplay(c.code, &addr, &val, &compare, &type)) << c.code;
    EXPECT_EQ(addr, c.addr) << c.code;
    EXPECT_EQ(val, 0) << c.code;
    EXPECT_EQ(compare, -1) << c.code;
    EXPECT_EQ(type, c.type) << c.code;
    char again[9];
    ASSERT_TRUE(CheatEncodeProActionReplay(addr, 0, -1, again)) << c.code;
    int a2, v2, c2, t2;
    ASSERT_TRUE(CheatDecodeProActionReplay(again, &a2, &v2, &c2, &t2));
    EXPECT_EQ(a2, c.addr) << again;
  }
  int a, v, c, t;
  for (const char* bad : {"0000123", "000012345", "0000123G", ""}) EXPECT_FALSE(CheatDecodeProActionReplay(bad, &a, &v, &c, &t)) << bad;
  char code[9];
  EXPECT_FALSE(CheatEncodeProActionReplay(0x3491, 5, -1, code));   // the form holds no value
  EXPECT_FALSE(CheatEncodeProActionReplay(0x0010, 0, -1, code));   // nor every address
}

struct TypedCase {
  const char* text;
  CheatCodeForm form;
  int addr, val, compare;
};

TEST(TypedCodes, AllThreeFormsAreRecognised) {
  const TypedCase cases[] = {
      {"0300:05", CheatCodeForm::Raw, 0x0300, 0x05, -1},
      {"$c123:ff:7f", CheatCodeForm::Raw, 0xC123, 0xFF, 0x7F},
      {"10:5", CheatCodeForm::Raw, 0x0010, 0x05, -1},
      {"SXIOPO", CheatCodeForm::GameGenie, 0x91D9, 0xAD, -1},
      {"sxi-opo", CheatCodeForm::GameGenie, 0x91D9, 0xAD, -1},
      {"GOSS IPEN", CheatCodeForm::GameGenie, 0xD1DD, 0x1C, 0xF0},
      {"00001234", CheatCodeForm::ProActionReplay, 0x3491, 0x00, -1},
  };
  for (const TypedCase& c : cases) {
    CheatCode code;
    std::string error;
    ASSERT_TRUE(CheatParseCode(c.text, &code, &error)) << c.text << ": " << error;
    EXPECT_EQ(code.form, c.form) << c.text;
    EXPECT_EQ(code.addr, c.addr) << c.text;
    EXPECT_EQ(code.val, c.val) << c.text;
    EXPECT_EQ(code.compare, c.compare) << c.text;
  }
}

TEST(TypedCodes, BadCodesSayWhatIsWrong) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"", "no code"},
      {"12345:00", "more than four"},
      {"0300:123", "more than two"},
      {"0300:", "value must be"},
      {"0300:05:", "compare value"},
      {"0300:05:07:09", "compare value"},
      {"SXIOP", "six or eight letters"},
      {"1234567", "eight hexadecimal digits"},
      {"HELLO!", "not a code"},
  };
  for (const auto& c : cases) {
    CheatCode code;
    std::string error;
    EXPECT_FALSE(CheatParseCode(c.text, &code, &error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
  }
}

}  // namespace
