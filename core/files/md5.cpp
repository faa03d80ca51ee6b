// MD5 message digest (RFC 1321).
#include "core/files/md5.h"
#include <cstring>

namespace {

// Hashes data that arrives in pieces of any size into a 16-byte digest. Md5Begin comes first, then
// Md5Add as often as needed, then Md5End; Md5Digest runs all three over one buffer. Md5Add hands
// each full 64-byte block to Md5Block, which updates the state words, and keeps the remainder in
// the context's buffer. Md5End pads through Md5Add and so alters the context, which needs Md5Begin
// before it is used again.
const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
const uint8_t kShift[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

// n must stay within 1 to 31, since a shift by 32 is undefined; kShift holds 4 to 23.
inline uint32_t Rotate(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void Md5Block(uint32_t state[4], const uint8_t block[64]) {
  uint32_t m[16];
  // Words are little-endian on any host. The top byte is cast first because shifting a byte of 128
  // or more by 24 would overflow int.
  for (int i = 0; i < 16; i++)
    m[i] = block[i * 4] | (block[i * 4 + 1] << 8) | (block[i * 4 + 2] << 16) |
           (static_cast<uint32_t>(block[i * 4 + 3]) << 24);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  // One step: rotate the working words and mix in f, the constant and word g.
  auto step = [&](int i, uint32_t f, int g) __attribute__((always_inline)) {
    uint32_t t = d;
    d = c;
    c = b;
    b = b + Rotate(a + f + kSine[i] + m[g], kShift[i]);
    a = t;
  };
  for (int i = 0; i < 16; i++) step(i, (b & c) | (~b & d), i);
  // The word index wraps modulo 16: i = 16 gives 81 & 15 = 1, i = 17 gives 6.
  for (int i = 16; i < 32; i++) step(i, (d & b) | (~d & c), (5 * i + 1) & 15);
  for (int i = 32; i < 48; i++) step(i, b ^ c ^ d, (3 * i + 5) & 15);
  for (int i = 48; i < 64; i++) step(i, c ^ (b | ~d), (7 * i) & 15);
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void Md5Begin(Md5Context* ctx) {
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
  ctx->length = 0;
}

void Md5Add(Md5Context* ctx, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t used = ctx->length & 63;
  ctx->length += size;
  // A partly filled buffer must be completed first, to keep the bytes in order.
  if (used) {
    size_t take = 64 - used < size ? 64 - used : size;
    memcpy(ctx->buffer + used, p, take);
    p += take;
    size -= take;
    if (used + take < 64) return;
    Md5Block(ctx->state, ctx->buffer);
  }
  for (; size >= 64; p += 64, size -= 64) Md5Block(ctx->state, p);
  if (size) memcpy(ctx->buffer, p, size);
}

void Md5End(Md5Context* ctx, uint8_t digest[16]) {
  // Taken before padding, because Md5Add also counts the pad bytes in length.
  uint64_t bits = ctx->length * 8;
  static const uint8_t pad[64] = {0x80};
  size_t used = ctx->length & 63;
  // Pads to 56 modulo 64, leaving 8 bytes for the bit count: 3 used bytes take 53, 60 take 60 and
  // spill into another block. At least one byte, the 0x80, is added.
  Md5Add(ctx, pad, used < 56 ? 56 - used : 120 - used);
  uint8_t tail[8];
  for (int i = 0; i < 8; i++) tail[i] = static_cast<uint8_t>(bits >> (8 * i));
  Md5Add(ctx, tail, 8);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) digest[i * 4 + j] = static_cast<uint8_t>(ctx->state[i] >> (8 * j));
}

void Md5Digest(const void* data, size_t size, uint8_t digest[16]) {
  Md5Context ctx;
  Md5Begin(&ctx);
  Md5Add(&ctx, data, size);
  Md5End(&ctx, digest);
}
