#pragma once
// MD5 message digest (RFC 1321), used for the game-data digests.
#include <cstddef>
#include <cstdint>

struct Md5Context {
  uint32_t state[4];
  uint64_t length;        // bytes hashed so far
  uint8_t buffer[64];
};

void Md5Begin(Md5Context* ctx);
void Md5Add(Md5Context* ctx, const void* data, size_t size);
void Md5End(Md5Context* ctx, uint8_t digest[16]);
// One-shot digest of a buffer.
void Md5Digest(const void* data, size_t size, uint8_t digest[16]);
