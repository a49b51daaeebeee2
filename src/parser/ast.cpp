#include "parser/ast.h"

#include <random>

namespace quarlen::parser::ast {

namespace {

std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Per-thread key source: seeded once from the entropy device, advanced for every hasher.
std::uint64_t next_key() {
  thread_local std::uint64_t state = [] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }();
  state += 0x9e3779b97f4a7c15ULL;
  return mix(state);
}

}  // namespace

SeededStringHash::SeededStringHash() : key(next_key()) {}

std::size_t SeededStringHash::operator()(std::string_view s) const noexcept {
  // FNV-1a over the bytes, started from the key, then a final avalanche with the key again.
  std::uint64_t h = key ^ 0xcbf29ce484222325ULL;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return static_cast<std::size_t>(mix(h ^ (key >> 1) ^ s.size()));
}

}  // namespace quarlen::parser::ast
