#pragma once

// The string hash of every map and set of names (the schema's, a map literal's, the validator's
// bindings): SipHash-1-3 under a random key per hasher, so that iteration order carries no meaning
// and no text can be chosen to collide. A copied map keeps its hasher and therefore its order.
// Transparent: maps and sets of std::string can be probed with a std::string_view without a copy.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <thread>

#include "entropy.h"

namespace quarlen {

struct SeededHash {
  using is_transparent = void;
  SeededHash();  // draws a fresh key from the calling thread's key state
  std::size_t operator()(std::string_view s) const noexcept;
  std::uint64_t k0;
  std::uint64_t k1;
};

namespace seeded_hash_detail {

// Each thread draws its two key words once from the operating system and then varies the first
// for every hasher it creates, so two hashers never share a key.
struct ThreadKeys {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
  bool seeded = false;
};

// Without an entropy source the keys still differ between threads and runs; hash order is never
// part of a contract, so this is a weaker but sound fallback.
inline void seed_from_os(ThreadKeys& keys) {
  std::uint64_t words[2] = {0, 0};
  if (read_os_entropy(words, sizeof words) < sizeof words) {
    words[0] ^=
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    words[1] ^= std::hash<std::thread::id>{}(std::this_thread::get_id()) * kGoldenGamma;
  }
  keys.k0 = words[0];
  keys.k1 = words[1];
  keys.seeded = true;
}

inline ThreadKeys& thread_keys() {
  thread_local ThreadKeys keys;
  if (!keys.seeded) seed_from_os(keys);
  return keys;
}

constexpr std::uint64_t rotl(std::uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  constexpr void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

// SipHash-1-3: one compression round per word, three finalisation rounds.
inline std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view s) {
  SipState st{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
              k1 ^ 0x7465646279746573ULL};
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size();
  std::size_t full = n & ~static_cast<std::size_t>(7);
  for (std::size_t i = 0; i < full; i += 8) {
    std::uint64_t m = 0;
    for (int b = 0; b < 8; ++b) m |= static_cast<std::uint64_t>(p[i + b]) << (8 * b);
    st.v3 ^= m;
    st.round();
    st.v0 ^= m;
  }
  // The last bytes, fewer than eight, by one jump rather than a loop: most names are short.
  std::uint64_t last = static_cast<std::uint64_t>(n & 0xFF) << 56;
  const unsigned char* tail = p + full;
  auto byte = [&](int b) { return static_cast<std::uint64_t>(tail[b]) << (8 * b); };
  switch (n - full) {
    case 7:
      last |= byte(6);
      [[fallthrough]];
    case 6:
      last |= byte(5);
      [[fallthrough]];
    case 5:
      last |= byte(4);
      [[fallthrough]];
    case 4:
      last |= byte(3);
      [[fallthrough]];
    case 3:
      last |= byte(2);
      [[fallthrough]];
    case 2:
      last |= byte(1);
      [[fallthrough]];
    case 1:
      last |= byte(0);
      break;
    default:
      break;
  }
  st.v3 ^= last;
  st.round();
  st.v0 ^= last;
  st.v2 ^= 0xFF;
  st.round();
  st.round();
  st.round();
  return st.v0 ^ st.v1 ^ st.v2 ^ st.v3;
}

}  // namespace seeded_hash_detail

inline SeededHash::SeededHash() {
  seeded_hash_detail::ThreadKeys& keys = seeded_hash_detail::thread_keys();
  k0 = keys.k0;
  k1 = keys.k1;
  keys.k0 += 1;
}

inline std::size_t SeededHash::operator()(std::string_view s) const noexcept {
  return static_cast<std::size_t>(seeded_hash_detail::siphash13(k0, k1, s));
}

}  // namespace quarlen
