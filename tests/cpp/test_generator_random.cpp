// The generator's random source: known outputs and the number of draws each procedure takes.
// Seeded output is a compatibility promise, so these values must never change.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "generator/random_source.h"

using quarlen::generator::RandomSource;

namespace {

constexpr std::uint64_t rotr(std::uint64_t x, int k) {
  return (x >> k) | (x << (64 - k));
}

// A state whose first next() returns exactly `first` (s0 = 0, so the result is rotl(s3, 23)).
RandomSource first_draw_is(std::uint64_t first, std::uint64_t s1 = 0x0123456789ABCDEFULL,
                           std::uint64_t s2 = 0xFEDCBA9876543210ULL) {
  return RandomSource(RandomSource::State{0, s1, s2, rotr(first, 23)});
}

// How many next() calls separate `before` from `after` (up to a small bound).
int draws_between(RandomSource before, const RandomSource& after) {
  for (int count = 0; count <= 8; ++count) {
    if (before.state() == after.state()) return count;
    before.next();
  }
  return -1;
}

}  // namespace

TEST(RandomSource, SeedingBySplitMix64) {
  struct Case {
    std::uint64_t seed;
    RandomSource::State state;
  };
  const Case cases[] = {
      {0,
       {0xE220A8397B1DCDAFULL, 0x6E789E6AA1B965F4ULL, 0x06C45D188009454FULL,
        0xF88BB8A8724C81ECULL}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RandomSource::from_seed(c.seed).state(), c.state) << c.seed;
  }
}

TEST(RandomSource, KnownOutputsOfSeedZero) {
  RandomSource rng = RandomSource::from_seed(0);
  EXPECT_EQ(rng.next(), 0x53175D61490B23DFULL);
  EXPECT_EQ(rng.next(), 0x61DA6F3DC380D507ULL);
  EXPECT_EQ(rng.next(), 0x5C0FDF91EC9A7BFCULL);
}

TEST(RandomSource, SeedsNearTheWrapOfTheAdditionsDiffer) {
  // The additions wrap modulo 2^64; neighbouring and extreme seeds must still give distinct
  // states.
  std::set<RandomSource::State> states;
  for (std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{1}, ~std::uint64_t{0},
                             ~std::uint64_t{0} - 1, std::uint64_t{42}}) {
    states.insert(RandomSource::from_seed(seed).state());
  }
  EXPECT_EQ(states.size(), 5u);
}

TEST(RandomSource, EntropyBytesAreLittleEndianWords) {
  std::array<unsigned char, 32> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i + 1);
  const RandomSource::State expected = {0x0807060504030201ULL, 0x100F0E0D0C0B0A09ULL,
                                        0x1817161514131211ULL, 0x201F1E1D1C1B1A19ULL};
  EXPECT_EQ(RandomSource::from_bytes(bytes).state(), expected);
}

TEST(RandomSource, AllZeroEntropyFallsBackToSeedZero) {
  const std::array<unsigned char, 32> zeros{};
  EXPECT_EQ(RandomSource::from_bytes(zeros).state(), RandomSource::from_seed(0).state());
  // One non-zero byte is taken as it is.
  std::array<unsigned char, 32> one{};
  one[31] = 0x80;
  EXPECT_EQ(RandomSource::from_bytes(one).state(),
            (RandomSource::State{0, 0, 0, 0x8000000000000000ULL}));
}

TEST(RandomSource, EntropyStatesDiffer) {
  EXPECT_NE(RandomSource::from_entropy().state(), RandomSource::from_entropy().state());
}

TEST(RandomSource, IndexTakesASecondDrawOnlyInTheBiasedZone) {
  // high: the upper 32 bits of the first draw. The second draw, when taken, is whatever the
  // state yields next; the expected result covers both of its outcomes through `carry`.
  struct Case {
    std::uint64_t n;
    std::uint64_t high;
    std::uint64_t result_without_carry;
    int draws;
  };
  const Case cases[] = {
      {3, 0x00000000, 0, 1},
      {3, 0x55555555, 0, 2},  // 3 * high = 0xFFFFFFFF: low word 2^32-1 > 2^32-3
      {3, 0xAAAAAAAA, 1, 2},  // low word 2^32-2 > 2^32-3
      {3, 0xAAAAAAAB, 2, 1},  // low word 1
      {3, 0xFFFFFFFF, 2, 1},  // low word 2^32-3: not above the bound
      {5, 0x33333333, 0, 2},  // low word 2^32-1
      {4, 0xFFFFFFFF, 3, 1},  // powers of two never take a second draw
      {1, 0xFFFFFFFF, 0, 1},
  };
  for (const Case& c : cases) {
    for (std::uint64_t low : {std::uint64_t{0}, std::uint64_t{0xFFFFFFFF}}) {
      const RandomSource start = first_draw_is((c.high << 32) | low);
      RandomSource rng = start;
      const std::uint64_t got = rng.index(c.n);
      EXPECT_EQ(draws_between(start, rng), c.draws) << c.n << " " << c.high;
      std::uint64_t expected = c.result_without_carry;
      if (c.draws == 2) {
        RandomSource peek = start;
        peek.next();
        const std::uint64_t y = peek.next() >> 32;
        const std::uint64_t lo = (c.high * c.n) & 0xFFFFFFFFULL;
        if (lo + ((y * c.n) >> 32) >= (std::uint64_t{1} << 32)) expected += 1;
      }
      EXPECT_EQ(got, expected) << c.n << " " << c.high;
      EXPECT_LT(got, c.n);
    }
  }
}

TEST(RandomSource, IndexOfFourIsTheTopTwoBits) {
  RandomSource a = RandomSource::from_seed(9);
  RandomSource b = a;
  for (int i = 0; i < 64; ++i) EXPECT_EQ(a.index(4), b.next() >> 62);
}

TEST(RandomSource, IndexOfWideListsUsesTheFull64BitProduct) {
  // From 2^32 entries on, the result is the high word of first * n, plus the carry a second draw
  // settles when the low word lies above 2^64 - n.
  struct Case {
    std::uint64_t n;
    std::uint64_t first;
    std::uint64_t result_without_carry;
    int draws;
  };
  constexpr std::uint64_t k32 = std::uint64_t{1} << 32;
  const Case cases[] = {
      {k32 << 8, std::uint64_t{1} << 63, k32 << 7, 1},
      {k32, ~std::uint64_t{0}, k32 - 1, 1},          // low word 2^64-2^32: on the bound
      {3 * k32, 0x5555555555555555ULL, k32 - 1, 2},  // low word 2^64-2^32 > 2^64-3*2^32
      {~std::uint64_t{0}, ~std::uint64_t{0}, ~std::uint64_t{0} - 1, 1},  // low word 1
  };
  for (const Case& c : cases) {
    const RandomSource start = first_draw_is(c.first);
    RandomSource rng = start;
    const std::uint64_t got = rng.index(c.n);
    EXPECT_EQ(draws_between(start, rng), c.draws) << c.n;
    if (c.draws == 1) {
      EXPECT_EQ(got, c.result_without_carry) << c.n;
    } else {
      EXPECT_TRUE(got == c.result_without_carry || got == c.result_without_carry + 1) << got;
    }
    EXPECT_LT(got, c.n);
  }
}

TEST(RandomSource, IntInUsesTheFull64BitProduct) {
  struct Case {
    std::uint64_t a, b;
    std::uint64_t first;
    std::uint64_t expected;
    int draws;
  };
  const Case cases[] = {
      {1, 100, 0, 1, 1},
      {1, 100, ~std::uint64_t{0}, 100, 1},     // low 64 bits 2^64-100: not above the bound
      {1, 50, std::uint64_t{1} << 63, 26, 1},  // exactly half of 50
      {7, 7, 0x123456789ULL, 7, 1},            // n = 1: low 64 bits never exceed 2^64-1
  };
  for (const Case& c : cases) {
    const RandomSource start = first_draw_is(c.first);
    RandomSource rng = start;
    EXPECT_EQ(rng.int_in(c.a, c.b), c.expected) << c.a << ".." << c.b;
    EXPECT_EQ(draws_between(start, rng), c.draws) << c.a << ".." << c.b;
  }
}

TEST(RandomSource, IntInBiasedZoneTakesASecondDraw) {
  // x * 3 with x = 0x5555555555555555 has the low word 2^64-1 > 2^64-3.
  const RandomSource start = first_draw_is(0x5555555555555555ULL);
  RandomSource rng = start;
  const std::uint64_t got = rng.int_in(10, 12);
  EXPECT_EQ(draws_between(start, rng), 2);
  EXPECT_TRUE(got == 10 || got == 11) << got;
}

TEST(RandomSource, SampleIsFloydsMethod) {
  // Every index of 0..n-1 appears at most once, k of them, and the draws are one index(j + 1)
  // per step: for n = k = 1 there is exactly one draw, and sampling all n gives a permutation.
  for (std::size_t n = 1; n <= 6; ++n) {
    for (std::size_t k = 0; k <= n; ++k) {
      RandomSource rng = RandomSource::from_seed(n * 10 + k);
      const std::vector<std::size_t> picked = rng.sample(n, k);
      ASSERT_EQ(picked.size(), k);
      std::set<std::size_t> distinct(picked.begin(), picked.end());
      EXPECT_EQ(distinct.size(), k) << n << " " << k;
      for (std::size_t p : picked) EXPECT_LT(p, n);
    }
  }
}

TEST(RandomSource, SampleReplacesARepeatedPickByTheStepIndex) {
  // n = 2, k = 2: step j = 0 takes index(1) = 0 (one draw); step j = 1 takes index(2), the top
  // bit of the second draw. A repeated 0 moves the earlier entry to j: [1, 0]; a 1 gives [0, 1].
  for (std::uint64_t top_bit : {std::uint64_t{0}, std::uint64_t{1}}) {
    for (std::uint64_t seed = 0;; ++seed) {
      const RandomSource start = RandomSource::from_seed(seed);
      RandomSource look = start;
      look.next();
      if ((look.next() >> 63) != top_bit) continue;
      RandomSource rng = start;
      const std::vector<std::size_t> expected =
          top_bit == 0 ? std::vector<std::size_t>{1, 0} : std::vector<std::size_t>{0, 1};
      EXPECT_EQ(rng.sample(2, 2), expected) << top_bit;
      EXPECT_EQ(draws_between(start, rng), 2);
      break;
    }
  }
}
