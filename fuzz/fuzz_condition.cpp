// libFuzzer target: breakpoint condition texts, parsed and, when valid,
// evaluated against fixed registers and a memory view of the input's bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include "tools/condition.h"

namespace {

const uint8_t* memory_bytes;
size_t memory_size;

uint8_t Read(uint16_t address) { return memory_size ? memory_bytes[address % memory_size] : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  ConditionNode* tree = DbgParseCondition(text.c_str(), &error);
  if (!tree) {
    if (error.empty()) abort();   // every refusal says why
    return 0;
  }
  memory_bytes = data;
  memory_size = size;
  ConditionContext context{0xC000, 0x80, 0x01, 0xFF, 0xA5, Read};
  DbgEvalConditionWith(tree, context);
  DbgFreeCondition(tree);
  return 0;
}
