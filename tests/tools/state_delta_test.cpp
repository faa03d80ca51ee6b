// Backward state deltas: pairs of states that rebuild exactly (sizes that
// differ, pictures that scroll, nothing alike), what they cost, and deltas
// that must never rebuild a wrong state (cut short, damaged, another base).
#include <gtest/gtest.h>
#include <cstdint>
#include <functional>
#include <vector>
#include "tools/state_delta.h"

namespace {

using Bytes = std::vector<uint8_t>;

const size_t kRow = 256, kRows = 240, kPicture = kRow * kRows;

uint32_t Next(uint32_t* seed) {
  *seed = *seed * 1664525u + 1013904223u;
  return *seed >> 24;
}

Bytes Noise(size_t n, uint32_t seed) {
  Bytes b(n);
  for (uint8_t& v : b) v = uint8_t(Next(&seed));
  return b;
}

// A state-like buffer: some registers, then a picture of textured tiles
// seen through a scroll position, then a little more.
Bytes Scene(int scroll_x, int scroll_y) {
  Bytes b = Noise(3000, 7);
  Bytes tiles = Noise(64, 11);
  for (size_t y = 0; y < kRows; y++)
    for (size_t x = 0; x < kRow; x++) {
      size_t wx = x + size_t(scroll_x), wy = y + size_t(scroll_y);
      b.push_back(uint8_t(tiles[(wy % 8) * 8 + wx % 8] + (wx / 8 + wy / 8 * 3) % 5));
    }
  Bytes tail = Noise(500, 13);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

Bytes Delta(const Bytes& older, const Bytes& newer) {
  Bytes out(StateDeltaBound(older.size()));
  size_t n = StateDeltaEncode(older.data(), older.size(), newer.data(), newer.size(), out.data());
  EXPECT_LE(n, out.size());
  out.resize(n);
  return out;
}

bool Rebuilds(const Bytes& newer, const Bytes& delta, Bytes* older) {
  return StateDeltaApply(newer.data(), newer.size(), delta.data(), delta.size(), older);
}

struct Pair {
  const char* what;
  std::function<Bytes()> older, newer;
  size_t most;   // bytes the delta may take
};

TEST(StateDeltaTest, EveryPairRebuildsExactlyAndCostsLittleWhenAlike) {
  Bytes base = Noise(80000, 1);
  auto sparse = [base] {
    Bytes b = base;
    for (size_t i = 100; i < b.size(); i += 4000) b[i] ^= 0x40;
    return b;
  };
  auto flat = [] {
    Bytes b(kPicture, 0x0F);
    for (size_t y = 0; y < kRows; y += 16) std::fill(b.begin() + y * kRow, b.begin() + y * kRow + 40, 0x21);
    return b;
  };
  const Pair pairs[] = {
      {"the same state", [base] { return base; }, [base] { return base; }, 40},
      {"a byte here and there", sparse, [base] { return base; }, 20 * 12 + 40},
      {"nothing alike", [] { return Noise(70000, 2); }, [] { return Noise(70000, 3); }, 70000 + 40},
      {"no older bytes", [] { return Bytes(); }, [base] { return base; }, 12},
      {"no newer bytes", [] { return Noise(5000, 4); }, [] { return Bytes(); }, 5000 + 40},
      {"older longer", [base] { return base; }, [base] { return Bytes(base.begin(), base.end() - 300); },
       300 + 40},
      {"older shorter", [base] { return Bytes(base.begin(), base.end() - 300); }, [base] { return base; },
       40},
      {"scrolled 3 pixels sideways", [] { return Scene(0, 0); }, [] { return Scene(3, 0); }, 2500},
      {"scrolled 5 rows up", [] { return Scene(0, 0); }, [] { return Scene(0, 5); }, 2500},
      {"scrolled both ways", [] { return Scene(10, 10); }, [] { return Scene(8, 11); }, 2500},
      {"flat colour and repeated rows, newer unrelated", flat, [] { return Noise(kPicture, 5); }, 2000},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.what);
    Bytes older = p.older(), newer = p.newer();
    Bytes delta = Delta(older, newer);
    EXPECT_LE(delta.size(), p.most);
    Bytes rebuilt(7, 0xEE);   // whatever was there before goes
    ASSERT_TRUE(Rebuilds(newer, delta, &rebuilt));
    EXPECT_TRUE(rebuilt == older);
  }
}

// Run edges at every place within a word and a 16-byte block, on both
// sides of the first picture row (where runs from the row above may start),
// up to the last partial word. The newer state never repeats a byte, never
// matches itself a row down or at a scroll distance; the older one is it
// with one stretch changed, so the delta's runs are known exactly.
struct Stretch {
  size_t size, at, length;
  bool repeat;  // the stretch repeats the byte before it; else every byte flipped
};

Bytes Ramp(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = uint8_t(i * 37 + 5 + (i / kRow) * 101);
  return b;
}

void PutRun(Bytes* out, uint8_t kind, size_t count) {
  out->push_back(kind);
  for (; count >= 0x80; count >>= 7) out->push_back(uint8_t(count | 0x80));
  out->push_back(uint8_t(count));
}

// The expected delta: runs shorter than four bytes stay in the literal.
Bytes Expected(const Bytes& older, const Stretch& s) {
  Bytes d(STATE_DELTA_HEADER);
  for (int k = 0; k < 4; k++) {
    d[k] = uint8_t(older.size() >> (8 * k));
    d[4 + k] = uint8_t(older.size() >> (8 * k));
    d[8 + k] = uint8_t(StateDeltaHash(older.data(), older.size()) >> (8 * k));
  }
  size_t end = s.at + s.length, rest = s.size - end;
  size_t literal_from = s.at < 4 ? 0 : s.at;
  size_t literal_to = s.repeat ? s.at : (rest < 4 ? s.size : end);
  if (literal_from > 0) PutRun(&d, 0, literal_from);
  if (literal_to > literal_from) {
    PutRun(&d, 4, literal_to - literal_from);
    d.insert(d.end(), older.begin() + long(literal_from), older.begin() + long(literal_to));
  }
  if (s.repeat) PutRun(&d, 1, s.length);
  if (literal_to < s.size && rest >= 4) PutRun(&d, 0, rest);
  if (literal_to < s.size && rest > 0 && rest < 4) {
    PutRun(&d, 4, rest);
    d.insert(d.end(), older.end() - long(rest), older.end());
  }
  return d;
}

TEST(StateDeltaTest, RunsStartAndEndAtEveryPlaceInAWord) {
  std::vector<Stretch> cases;
  for (size_t size : {40u, 61u, 300u, 307u, 320u})
    for (size_t length : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 31u})
      for (bool repeat : {false, true}) {
        if (repeat && length < 4) continue;
        // From the start, around the first row, and against the end.
        std::vector<size_t> starts;
        for (size_t at = 0; at < 18; at++) starts.push_back(at);
        for (size_t at = 246; at < 270; at++) starts.push_back(at);
        for (size_t back = 0; back < 18; back++)
          starts.push_back(size - length - std::min(back, size - length));
        for (size_t at : starts) {
          if (at + length > size || (at == 0 && repeat)) continue;
          // A literal past 32 bytes is no longer tried at every byte.
          size_t from = at < 4 ? 0 : at, to = repeat ? at : (size - at - length < 4 ? size : at + length);
          if (to - from <= 32) cases.push_back({size, at, length, repeat});
        }
      }
  for (const Stretch& s : cases) {
    Bytes newer = Ramp(s.size), older = newer;
    for (size_t i = s.at; i < s.at + s.length; i++) older[i] = s.repeat ? older[s.at - 1] : older[i] ^ 0x80;
    Bytes delta = Delta(older, newer), out;
    EXPECT_EQ(delta, Expected(older, s)) << "size " << s.size << ", " << s.length << " bytes from " << s.at
                                         << (s.repeat ? " repeated" : " changed");
    ASSERT_TRUE(Rebuilds(newer, delta, &out));
    EXPECT_EQ(out, older);
  }
}

// A delta with every kind of run in it: scrolled picture, sprites that
// moved, a changed register block and a longer tail.
struct Damaged : ::testing::Test {
  Bytes older = Scene(4, 2), newer = Scene(5, 2);
  void SetUp() override {
    for (size_t i = 0; i < 12; i++) older[3000 + 40 * kRow + i * 300] ^= 0x33;
    for (size_t i = 0; i < 50; i++) older[i * 7] ^= 0x81;
    Bytes more = Noise(40, 9);
    older.insert(older.end(), more.begin(), more.end());
  }
};

TEST_F(Damaged, ACutOrChangedDeltaNeverRebuildsAWrongState) {
  Bytes delta = Delta(older, newer);
  ASSERT_LT(delta.size(), 3000u);
  Bytes out;
  for (size_t n = 0; n < delta.size(); n++) {
    Bytes cut(delta.begin(), delta.begin() + long(n));
    EXPECT_FALSE(Rebuilds(newer, cut, &out)) << "cut to " << n;
  }
  // A changed distance may still find the same bytes; a wrong result never.
  for (size_t i = 0; i < delta.size(); i++)
    for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
      Bytes bad = delta;
      bad[i] ^= flip;
      if (Rebuilds(newer, bad, &out)) {
        EXPECT_TRUE(out == older) << "byte " << i << " ^ " << int(flip);
      }
    }
}

TEST_F(Damaged, ADeltaIsRefusedOnAnyOtherBase) {
  Bytes delta = Delta(older, newer);
  Bytes out;
  ASSERT_TRUE(Rebuilds(newer, delta, &out));
  Bytes shorter(newer.begin(), newer.end() - 1);
  Bytes other = newer;
  other[3000 + 100 * kRow] ^= 1;
  Bytes garbage = Noise(newer.size(), 77);
  for (const Bytes* base : {&shorter, &other, &garbage}) EXPECT_FALSE(Rebuilds(*base, delta, &out));
  // A delta claiming a state larger than any is refused before anything is sized.
  Bytes huge = delta;
  huge[3] = 0x7F;
  EXPECT_FALSE(Rebuilds(newer, huge, &out));
}

}  // namespace
