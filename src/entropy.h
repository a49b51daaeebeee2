#pragma once

// Randomness from the operating system (Linux getrandom), and the SplitMix64 step that turns one
// seed into a stream of well-spread words.

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace quarlen {

// SplitMix64's increment: 2^64 divided by the golden ratio, rounded to odd.
inline constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ULL;

// SplitMix64's output function: a bijection of the 64-bit words in which every input bit
// affects every output bit.
constexpr std::uint64_t splitmix64_mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// One SplitMix64 step: advances `state` and returns the mix of its new value.
constexpr std::uint64_t splitmix64(std::uint64_t& state) {
  return splitmix64_mix(state += kGoldenGamma);
}

// Fills `size` bytes from the operating system's entropy source, going on after an interrupted
// call. Returns how many bytes it filled: fewer than `size` only when the source failed, with
// errno telling why.
inline std::size_t read_os_entropy(void* out, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t got = getrandom(bytes + filled, size - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

}  // namespace quarlen
