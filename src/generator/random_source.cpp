/*
 * Seeds RandomSource from a number through SplitMix64 or from entropy bytes, and advances its
 * four-word state in next(). index and int_in derive bounded values by multiplying a draw by the
 * bound and keeping the high part, and sample builds on index.
 */
#include "generator/random_source.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "entropy.h"

namespace quarlen::generator {

namespace {

// Shift counts must lie in 1..63, since a 64-bit shift by 64 is undefined; the callers pass 23 and
// 45.
constexpr std::uint64_t rotl(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

using u128 = unsigned __int128;

constexpr std::uint64_t kTwoTo32 = std::uint64_t{1} << 32;

// Uniform in 0..n-1 from the high word of draw * n: one draw, or a second one whose high word
// settles the carry when the first lands in the biased zone.
std::uint64_t below_on_full_draws(RandomSource& rng, std::uint64_t n) {
  const u128 m = static_cast<u128>(rng.next()) * n;
  std::uint64_t r = static_cast<std::uint64_t>(m >> 64);
  const std::uint64_t lo = static_cast<std::uint64_t>(m);
  // 0 - n wraps to 2^64 - n, and adding a second high word below n can carry into r only when lo
  // exceeds it, so only then is a second draw made.
  if (lo > 0 - n) {
    const std::uint64_t y_hi =
        static_cast<std::uint64_t>((static_cast<u128>(rng.next()) * n) >> 64);
    // lo + y_hi >= 2^64 exactly when the 64-bit sum wraps.
    if (lo + y_hi < lo) r += 1;
  }
  return r;
}

}  // namespace

RandomSource RandomSource::from_seed(std::uint64_t seed) {
  State state{};
  // seed advances once per word, so the four words are four successive SplitMix64 outputs.
  for (std::uint64_t& word : state) word = splitmix64(seed);
  return RandomSource(state);
}

RandomSource RandomSource::from_bytes(const std::array<unsigned char, 32>& bytes) {
  State state{};
  for (std::size_t w = 0; w < 4; ++w) {
    std::uint64_t word = 0;
    for (std::size_t b = 0; b < 8; ++b) {
      // The words are little-endian: byte w*8 is word w's lowest byte.
      word |= std::uint64_t{bytes[w * 8 + b]} << (8 * b);
    }
    state[w] = word;
  }
  // An all-zero state maps to itself under next() and would yield zero forever.
  if ((state[0] | state[1] | state[2] | state[3]) == 0) return from_seed(0);
  return RandomSource(state);
}

RandomSource RandomSource::from_entropy() {
  std::array<unsigned char, 32> bytes{};
  if (read_os_entropy(bytes.data(), bytes.size()) < bytes.size()) {
    throw std::runtime_error(
        std::string("seeding the query generator from the operating system failed: ") +
        std::strerror(errno));
  }
  return from_bytes(bytes);
}

std::uint64_t RandomSource::next() {
  // The output comes from the state before the update, and t keeps s_[1]'s old bits before s_[1]
  // changes.
  const std::uint64_t result = rotl(s_[0] + s_[3], 23) + s_[0];
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

std::uint64_t RandomSource::index(std::uint64_t n) {
  if (n < kTwoTo32) {
    const std::uint64_t x = next() >> 32;
    const std::uint64_t m = x * n;
    std::uint64_t r = m >> 32;
    const std::uint64_t lo = m & (kTwoTo32 - 1);
    if (lo > kTwoTo32 - n) {
      const std::uint64_t y = next() >> 32;
      if (lo + ((y * n) >> 32) >= kTwoTo32) r += 1;
    }
    return r;
  }
  // Lists of 2^32-1 entries or more: the same rule on full 64-bit draws.
  return below_on_full_draws(*this, n);
}

std::uint64_t RandomSource::int_in(std::uint64_t a, std::uint64_t b) {
  return a + below_on_full_draws(*this, b - a + 1);
}

std::vector<std::size_t> RandomSource::sample(std::size_t n, std::size_t k) {
  std::vector<std::size_t> picked;
  picked.reserve(k);
  // For j from n-k to n-1, t is drawn in 0..j. If t was already picked, that entry becomes j and t
  // is still appended, so the k indices stay distinct.
  for (std::size_t j = n - k; j < n; ++j) {
    const auto t = static_cast<std::size_t>(index(j + 1));
    for (std::size_t& p : picked) {
      if (p == t) {
        p = j;
        break;
      }
    }
    picked.push_back(t);
  }
  return picked;
}

}  // namespace quarlen::generator
