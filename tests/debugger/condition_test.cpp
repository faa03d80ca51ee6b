// Conditions: a table of texts parsed and evaluated against known
// registers and memory, and the malformed ones.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include "tools/condition.h"

namespace {

// Checks the condition parser and evaluator on their own, without a loaded game. A text is parsed
// into a tree, evaluated against the registers of its table row and the bytes served by Read, and
// then freed; a malformed text has to give a null tree and a reason. The map is shared state,
// filled by the evaluating test before its first evaluation.
std::map<uint16_t, uint8_t> memory;
// An address missing from the map reads as 0; find leaves the map as it is, where operator[] would
// insert an entry.
uint8_t Read(uint16_t address) {
  auto it = memory.find(address);
  return it == memory.end() ? 0 : it->second;
}

struct Case {
  const char* text;
  uint16_t pc;
  uint8_t a, x, y, p;
  int32_t want;
};

TEST(Condition, EvaluatesEveryOperandAndOperator) {
  memory = {{0x0300, 0x05}, {0x0203, 0x01}, {0x0010, 0x7F}, {0x0280, 0x42}, {0x0042, 0x09}};
  // Numbers are hexadecimal, so X < #10 holds for 0x0F and fails for 0x10. P is the program
  // counter, while the status byte p is seen through its flag letters. For $[$[#280]] the inner
  // read gives 0x42 and the outer one 9. Division truncates toward zero and gives 0 for a zero
  // divisor; products wrap at 32 bits, so the triple #FFFF product is 0x2FFFF.
  const Case cases[] = {
      {"A == #80", 0xC000, 0x80, 0, 0, 0, 1},
      {"A == #80", 0xC000, 0x7F, 0, 0, 0, 0},
      {"$0300 != #0 && X < #10", 0xC000, 0, 0x0F, 0, 0, 1},
      {"$0300 != #0 && X < #10", 0xC000, 0, 0x10, 0, 0, 0},
      {"$[X + #200] == #1", 0xC000, 0, 3, 0, 0, 1},
      {"$[$[#280]] == #9", 0xC000, 0, 0, 0, 0, 1},
      {"P >= #8000", 0x8000, 0, 0, 0, 0, 1},
      {"P >= #8000", 0x7FFF, 0, 0, 0, 0, 0},
      {"C", 0, 0, 0, 0, 0x01, 1},
      {"C", 0, 0, 0, 0, 0xFE, 0},
      {"N + V * #2 + U * #4 + B * #8", 0, 0, 0, 0, 0xF0, 15},
      {"D + I + Z", 0, 0, 0, 0, 0x0E, 3},
      {"Y - #1", 0, 0, 0, 0, 0, -1},
      {"#7 / #2", 0, 0, 0, 0, 0, 3},
      {"(#0 - #7) / #2", 0, 0, 0, 0, 0, -3},
      {"#5 / #0", 0, 0, 0, 0, 0, 0},
      {"#FFFF * #FFFF * #FFFF", 0, 0, 0, 0, 0, int32_t(0xFFFE0001u * 0xFFFFu)},
      {"#1 - #2 - #3", 0, 0, 0, 0, 0, -4},           // left-associative
      {"#2 + #3 * #4", 0, 0, 0, 0, 0, 14},           // product binds tighter
      {"#1 < #2 == #1", 0, 0, 0, 0, 0, 1},
      {"X > #3 || X <= #1", 0, 0, 2, 0, 0, 0},
      {"  A==#1||X==#2  ", 0, 1, 0, 0, 0, 1},
      // One precedence for || and &&: ((A == 1) || (X == 2)) && (Y == 3).
      {"A == #1 || X == #2 && Y == #3", 0, 1, 0, 0, 0, 0},
      {"A == #1 || X == #2 && Y == #3", 0, 1, 0, 3, 0, 1},
      {"$10 == #7f", 0, 0, 0, 0, 0, 1},             // lower case after the first digit
      {"#FFFF", 0, 0, 0, 0, 0, 0xFFFF},
  };
  for (const Case& c : cases) {
    std::string error;
    ConditionNode* tree = DbgParseCondition(c.text, &error);
    // A refused text ends the test here, before the null tree could reach the evaluator.
    ASSERT_NE(tree, nullptr) << c.text << ": " << error;
    ConditionContext context{c.pc, c.a, c.x, c.y, c.p, Read};
    EXPECT_EQ(DbgEvalConditionWith(tree, context), c.want) << c.text;
    DbgFreeCondition(tree);
  }
}

TEST(Condition, MalformedTextsAreRefusedWithAReason) {
  struct Bad {
    const char* text;
    const char* reason;
  };
  // A single =, | or & is no operator, so the parser stops after a complete A and reports the
  // rest. Names must be upper case, and so must the first digit of a number: $ff fails although
  // #7f is accepted.
  const Bad cases[] = {
      {"A = #1", "unexpected text"},  {"a == #1", "unexpected character"},
      {"$ff == #1", "hexadecimal number expected"}, {"(A == #1", "missing \")\""},
      {"$[X + #1 == #1", "missing \"]\""}, {"A ! #1", "unexpected text"},
      {"A | X", "unexpected text"},   {"A & X", "unexpected text"},
      {"#10000", "number above FFFF"}, {"", "operand expected"},
      {"A ==", "operand expected"},   {"Q", "unexpected character"},
      {"A == #1 )", "unexpected text"}, {"#", "hexadecimal number expected"},
  };
  for (const Bad& b : cases) {
    std::string error;
    EXPECT_EQ(DbgParseCondition(b.text, &error), nullptr) << b.text;
    EXPECT_NE(error.find(b.reason), std::string::npos) << b.text << " gave: " << error;
  }
}

TEST(Condition, DeepOrLongTextsAreRefusedInsteadOfExhaustingTheStack) {
  std::string deep(100000, '(');
  std::string error;
  EXPECT_EQ(DbgParseCondition(deep.c_str(), &error), nullptr);
  EXPECT_NE(error.find("nested too deeply"), std::string::npos);
  // No parentheses here, but left association would nest the tree 40000 levels deep, so the
  // nesting check on brackets alone would not catch it.
  std::string chain = "A";
  for (int i = 0; i < 40000; i++) chain += "+A";
  EXPECT_EQ(DbgParseCondition(chain.c_str(), &error), nullptr);
  EXPECT_NE(error.find("condition too long"), std::string::npos);
  // Fifty levels must still parse, which keeps the nesting limit from being set too low.
  std::string fine = std::string(50, '(') + "A" + std::string(50, ')');
  ConditionNode* tree = DbgParseCondition(fine.c_str());
  EXPECT_NE(tree, nullptr);
  DbgFreeCondition(tree);
}

}  // namespace
