// The condition parser (recursive descent into ConditionNode trees) and
// the evaluator.
#include "tools/condition.h"
#include <cstdlib>
#include <cstring>
#include "core/cpu.h"
#include "tools/debugger.h"

namespace {

// Nesting deeper than this, or more operands than kMaxOperands, is refused,
// so that no text can exhaust the stack (parsing, evaluating and freeing
// recurse through the tree).
constexpr int kMaxDepth = 100;
constexpr int kMaxOperands = 500;

struct Parser {
  const char* text;
  const char* at;
  int depth = 0;
  int operands = 0;
  std::string error;

  // The first message is kept. The column is taken from the current position, counting from 1, so
  // call this before moving on: "A + " stops on its terminator at offset 4 and reports column 5.
  void Fail(const char* why) {
    if (!error.empty()) return;
    error = std::string(why) + " at column " + std::to_string(at - text + 1);
  }
  void SkipSpaces() {
    while (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n') at++;
  }
};

// calloc matters: zeroed fields mean no children, OperandNone and CondOpNone, so callers fill in
// just what differs. The result may be null.
ConditionNode* NewNode() { return static_cast<ConditionNode*>(calloc(1, sizeof(ConditionNode))); }

ConditionNode* Leaf(int kind, int value) {
  ConditionNode* n = NewNode();
  if (n) {
    n->left_kind = kind;
    n->left_value = value;
  }
  return n;
}

// The first digit must be 0-9 or an upper-case letter; later digits may be lower case, so "1a" is
// read and "a1" is not.
int HexDigit(char c, bool first) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (!first && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A hex number of any length whose value is at most FFFF.
bool ReadHex(Parser& p, int* value) {
  if (HexDigit(*p.at, true) < 0) {
    p.Fail("hexadecimal number expected");
    return false;
  }
  long v = 0;
  int d;
  for (bool first = true; (d = HexDigit(*p.at, first)) >= 0; first = false) {
    v = v * 16 + d;
    // Checked after each digit, so v stays small however many digits follow, and leading zeros
    // cost nothing.
    if (v > 0xFFFF) {
      p.Fail("number above FFFF");
      return false;
    }
    p.at++;
  }
  *value = int(v);
  return true;
}

ConditionNode* ParseConnect(Parser& p);

ConditionNode* ParseNested(Parser& p, char close) {
  // The caller has already consumed the opening bracket. depth counts the brackets open now, so it
  // drops again once the inner expression is parsed.
  if (++p.depth > kMaxDepth) {
    p.Fail("expression nested too deeply");
    return nullptr;
  }
  ConditionNode* inner = ParseConnect(p);
  p.depth--;
  if (!inner) return nullptr;
  p.SkipSpaces();
  if (*p.at != close) {
    p.Fail(close == ')' ? "missing \")\"" : "missing \"]\"");
    DbgFreeCondition(inner);
    return nullptr;
  }
  p.at++;
  return inner;
}

ConditionNode* ParsePrimary(Parser& p) {
  p.SkipSpaces();
  // A bracketed group counts as an operand as well as its contents. This limit also bounds the
  // tree's height: a long chain such as "#1+#1+#1" adds a level per operator without adding to
  // depth.
  if (++p.operands > kMaxOperands) {
    p.Fail("condition too long");
    return nullptr;
  }
  char c = *p.at;
  int value = 0;
  if (c == '#') {
    p.at++;
    if (!ReadHex(p, &value)) return nullptr;
    return Leaf(OperandNumber, value);
  }
  if (c == '$') {
    p.at++;
    if (*p.at == '[') {
      p.at++;
      ConditionNode* address = ParseNested(p, ']');
      if (!address) return nullptr;
      ConditionNode* n = NewNode();
      if (!n) {
        DbgFreeCondition(address);
        return nullptr;
      }
      // The address expression becomes the left child, and the memory kind tells Operand to read
      // at its value instead of using that value itself.
      n->left = address;
      n->left_kind = OperandMemory;
      return n;
    }
    if (!ReadHex(p, &value)) return nullptr;
    return Leaf(OperandMemory, value);
  }
  if (c == '(') {
    p.at++;
    return ParseNested(p, ')');
  }
  // The test for c comes first because strchr also finds the terminating zero, which would turn
  // the end of the text into a register.
  if (c && strchr("AXYP", c)) {
    p.at++;
    return Leaf(OperandRegister, c);
  }
  if (c && strchr("NVUBDIZC", c)) {
    p.at++;
    return Leaf(OperandFlag, c);
  }
  p.Fail(c ? "unexpected character" : "operand expected");
  return nullptr;
}

typedef ConditionNode* (*ParseLevel)(Parser&);

// The operator at the parser's position among those of one level, or 0.
// A lone "=", "!", "|" or "&" is no operator and fails the parse.
int ReadOperator(Parser& p, const char* const* names, const int* codes, int count) {
  p.SkipSpaces();
  for (int i = 0; i < count; i++) {
    size_t n = strlen(names[i]);
    if (strncmp(p.at, names[i], n) == 0) {
      p.at += n;
      return codes[i];
    }
  }
  return 0;
}

ConditionNode* ParseBinary(Parser& p, ParseLevel next, const char* const* names, const int* codes,
                           int count) {
  // Parses one precedence level, with next handling the tighter one. The tree so far becomes the
  // left child of each new node, which gives left association: "#8 - #3 - #2" is built as (8 - 3)
  // - 2 and yields 3.
  ConditionNode* left = next(p);
  while (left) {
    int op = ReadOperator(p, names, codes, count);
    if (!op) break;
    ConditionNode* right = next(p);
    ConditionNode* n = right ? NewNode() : nullptr;
    // Reached when the right side failed to parse or no node could be allocated. Both subtrees are
    // still owned here, and freeing a null one does nothing.
    if (!n) {
      DbgFreeCondition(left);
      DbgFreeCondition(right);
      return nullptr;
    }
    n->left = left;
    n->op = op;
    n->right = right;
    left = n;
  }
  return left;
}

ConditionNode* ParseProduct(Parser& p) {
  static const char* const kNames[] = {"*", "/"};
  static const int kCodes[] = {CondOpMultiply, CondOpDivide};
  return ParseBinary(p, ParsePrimary, kNames, kCodes, 2);
}
ConditionNode* ParseSum(Parser& p) {
  static const char* const kNames[] = {"+", "-"};
  static const int kCodes[] = {CondOpAdd, CondOpSubtract};
  return ParseBinary(p, ParseProduct, kNames, kCodes, 2);
}
ConditionNode* ParseCompare(Parser& p) {
  // Two-character operators first, so that ">=" is not read as ">".
  static const char* const kNames[] = {"==", "!=", ">=", "<=", ">", "<"};
  static const int kCodes[] = {CondOpEqual, CondOpNotEqual, CondOpGreaterEqual, CondOpLessEqual,
                               CondOpGreater, CondOpLess};
  return ParseBinary(p, ParseSum, kNames, kCodes, 6);
}
ConditionNode* ParseConnect(Parser& p) {
  // Both operators share this level, so "#1 || #0 && #0" groups as (1 || 0) && 0 and gives 0.
  static const char* const kNames[] = {"||", "&&"};
  static const int kCodes[] = {CondOpOr, CondOpAnd};
  return ParseBinary(p, ParseCompare, kNames, kCodes, 2);
}

int32_t Operand(const ConditionNode* child, int kind, int value, const ConditionContext& c) {
  // A child's value is used as it is, or as an address cut to 16 bits: "$[#FFFF + #2]" computes
  // 10001 hex and reads address 0001.
  if (child) {
    int32_t v = DbgEvalConditionWith(child, c);
    return kind == OperandMemory ? c.read(uint16_t(v)) : v;
  }
  switch (kind) {
    case OperandRegister:
      if (value == 'A') return c.a;
      if (value == 'X') return c.x;
      if (value == 'Y') return c.y;
      return c.pc;
    case OperandFlag: {
      // A letter's index is its bit number in the status register: N is at index 7, so the result
      // is bit 7 of p.
      static const char kLetters[] = "CZIDBUVN";   // bit 0 upward
      const char* at = strchr(kLetters, value);
      return at ? (c.p >> (at - kLetters)) & 1 : 0;
    }
    case OperandNumber: return value;
    case OperandMemory: return c.read(uint16_t(value));
    default: return 0;
  }
}

uint8_t ReadDebugMemory(uint16_t address) { return DbgGetMem(address); }

}  // namespace

ConditionNode* DbgParseCondition(const char* text, std::string* error) {
  Parser p;
  // Null text is parsed as empty and fails with "operand expected" at column 1.
  p.text = p.at = text ? text : "";
  ConditionNode* tree = ParseConnect(p);
  if (tree) {
    p.SkipSpaces();
    if (*p.at) {
      p.Fail("unexpected text");
      DbgFreeCondition(tree);
      tree = nullptr;
    }
  } else if (p.error.empty()) {
    p.Fail("out of memory");
  }
  if (!tree && error) *error = p.error;
  return tree;
}

void DbgFreeCondition(ConditionNode* node) {
  // Accepts null, which ends the recursion and lets error paths pass a child that was not built.
  if (!node) return;
  DbgFreeCondition(node->left);
  DbgFreeCondition(node->right);
  free(node);
}

int32_t DbgEvalConditionWith(const ConditionNode* n, const ConditionContext& c) {
  int32_t l = Operand(n->left, n->left_kind, n->left_value, c);
  if (n->op == CondOpNone) return l;
  int32_t r = Operand(n->right, n->right_kind, n->right_value, c);
  // Arithmetic wraps as 32-bit two's complement.
  uint32_t ul = uint32_t(l), ur = uint32_t(r);
  switch (n->op) {
    // Comparisons are signed, so with A = 1 and X = 2 the condition "A - X < #0" sees -1 and
    // holds.
    case CondOpEqual: return l == r;
    case CondOpNotEqual: return l != r;
    case CondOpGreaterEqual: return l >= r;
    case CondOpLessEqual: return l <= r;
    case CondOpGreater: return l > r;
    case CondOpLess: return l < r;
    case CondOpAdd: return int32_t(ul + ur);
    case CondOpSubtract: return int32_t(ul - ur);
    case CondOpMultiply: return int32_t(ul * ur);
    case CondOpDivide:
      if (r == 0) return 0;
      // Dividing the lowest 32-bit value by -1 overflows in C++, so the negation is done unsigned
      // and wraps back to the same value.
      if (r == -1) return int32_t(0u - ul);
      return l / r;
    case CondOpOr: return l != 0 || r != 0;
    case CondOpAnd: return l != 0 && r != 0;
  }
  return 0;
}

int32_t DbgEvalCondition(const ConditionNode* node) {
  // The initialisers follow the field order of ConditionContext. Memory goes through DbgGetMem, so
  // evaluating a condition does not trigger PPU register reads.
  ConditionContext c{cpu.pc, cpu.a, cpu.x, cpu.y, cpu.p, ReadDebugMemory};
  return DbgEvalConditionWith(node, c);
}
