#pragma once
// Breakpoint conditions: a small expression language over the registers,
// the status flags, numbers and CPU memory.
//
//   connect:  compare { ("||" | "&&") compare }     (one precedence level)
//   compare:  sum { ("==" | "!=" | ">=" | "<=" | ">" | "<") sum }
//   sum:      product { ("+" | "-") product }
//   product:  primary { ("*" | "/") primary }
//   primary:  "#" hex | "$" hex | "$[" connect "]" | "(" connect ")"
//             | A | X | Y | P (the program counter) | N V U B D I Z C
//
// Numbers are hexadecimal (first digit 0-9 or A-F), at most FFFF; all
// operators are left-associative and both operands are always evaluated.
#include <cstdint>
#include <string>

enum : int { OperandNone = 0, OperandRegister = 1, OperandFlag = 2, OperandNumber = 3, OperandMemory = 4 };
enum : int {
  CondOpNone = 0, CondOpEqual, CondOpNotEqual, CondOpGreaterEqual, CondOpLessEqual, CondOpGreater,
  CondOpLess, CondOpAdd, CondOpSubtract, CondOpMultiply, CondOpDivide, CondOpOr, CondOpAnd,
};

// A node is its left operand alone (op none) or "left op right". An operand
// is a child node when the pointer is set, else the kind and value; a
// memory operand with a child reads memory at the child's value.
struct ConditionNode {
  ConditionNode* left;
  ConditionNode* right;
  int left_kind, left_value;
  int op;
  int right_kind, right_value;
};

// The registers and memory a condition is evaluated against.
struct ConditionContext {
  uint16_t pc;
  uint8_t a, x, y, p;
  uint8_t (*read)(uint16_t address);
};

// Null when the text is not a valid condition; then *error (when given)
// says why and where.
ConditionNode* DbgParseCondition(const char* text, std::string* error = nullptr);
void DbgFreeCondition(ConditionNode* node);
// Signed 32-bit result; division by zero gives 0.
int32_t DbgEvalConditionWith(const ConditionNode* node, const ConditionContext& context);
// Against the CPU's registers and DbgGetMem.
int32_t DbgEvalCondition(const ConditionNode* node);
