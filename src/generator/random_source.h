#pragma once

// The generator's pseudo-random source: Xoshiro256++ seeded by SplitMix64, and the draw
// procedures built on it. Seeded output is reproduced bit for bit, so the number and order of
// next() calls each procedure makes is part of its contract and must not change.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarlen::generator {

class RandomSource {
 public:
  using State = std::array<std::uint64_t, 4>;

  explicit RandomSource(const State& state) : s_(state) {}

  // The four state words from SplitMix64 started at the seed.
  static RandomSource from_seed(std::uint64_t seed);
  // Four little-endian words from 32 bytes of operating-system entropy; an all-zero draw falls
  // back to the state of seed 0. Throws std::runtime_error when the entropy source fails.
  static RandomSource from_entropy();
  // As from_entropy, given the 32 bytes; split out so the fallback can be exercised.
  static RandomSource from_bytes(const std::array<unsigned char, 32>& bytes);

  const State& state() const { return s_; }

  // One Xoshiro256++ step.
  std::uint64_t next();

  // Uniform in 0..n-1, n >= 1: one draw, or two when the first lands in the biased zone.
  std::uint64_t index(std::uint64_t n);
  // Uniform in a..b inclusive (a <= b), on the full 64-bit draw.
  std::uint64_t int_in(std::uint64_t a, std::uint64_t b);
  // k distinct indices of 0..n-1 (k <= n) by Floyd's method, in the order the method yields.
  std::vector<std::size_t> sample(std::size_t n, std::size_t k);

 private:
  State s_;
};

}  // namespace quarlen::generator
