#include "schema.h"

#include <algorithm>

#include "entropy.h"

namespace quarlen {

namespace {

// Each thread draws its two key words once from the operating system and then varies the first
// for every map it creates, so two maps never share a key.
struct ThreadKeys {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
  bool seeded = false;
};

void fill_from_os(ThreadKeys& keys) {
  std::uint64_t words[2];
  read_hash_keys(words);
  keys.k0 = words[0];
  keys.k1 = words[1];
  keys.seeded = true;
}

constexpr std::uint64_t rotl(std::uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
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
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view s) {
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
  std::uint64_t last = static_cast<std::uint64_t>(n & 0xFF) << 56;
  for (std::size_t b = 0; b < n - full; ++b) {
    last |= static_cast<std::uint64_t>(p[full + b]) << (8 * b);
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

NameSet make_set(std::vector<std::string> names) {
  NameSet set;
  for (std::string& name : names) set.insert(std::move(name));
  return set;
}

std::vector<std::string_view> sorted_set(const NameSet& set) {
  std::vector<std::string_view> names(set.begin(), set.end());
  sort_names(names);
  return names;
}

template <class Map>
std::vector<std::string_view> sorted_keys(const Map& map) {
  std::vector<std::string_view> names;
  names.reserve(map.size());
  for (const auto& entry : map) names.emplace_back(entry.first);
  sort_names(names);
  return names;
}

}  // namespace

SeededHash::SeededHash() {
  thread_local ThreadKeys keys;
  if (!keys.seeded) fill_from_os(keys);
  k0 = keys.k0;
  k1 = keys.k1;
  keys.k0 += 1;
}

std::size_t SeededHash::operator()(std::string_view s) const noexcept {
  return static_cast<std::size_t>(siphash13(k0, k1, s));
}

void sort_names(std::vector<std::string_view>& names) {
  // std::string_view compares as unsigned bytes (char_traits<char>::compare uses memcmp), which
  // is byte order with a proper prefix first.
  std::sort(names.begin(), names.end());
}

void Schema::add_node(std::string label, std::vector<std::string> properties) {
  nodes.insert_or_assign(std::move(label), make_set(std::move(properties)));
}

void Schema::add_relationship(std::string type, std::string source, std::string target,
                              std::vector<std::string> properties) {
  relationships.insert_or_assign(
      std::move(type),
      RelationshipDef{std::move(source), std::move(target), make_set(std::move(properties))});
}

std::vector<std::string_view> Schema::node_labels() const {
  return sorted_keys(nodes);
}

std::vector<std::string_view> Schema::rel_types() const {
  return sorted_keys(relationships);
}

std::vector<std::string_view> Schema::node_properties(std::string_view label) const {
  const NameSet* properties = label_properties(label);
  return properties == nullptr ? std::vector<std::string_view>{} : sorted_set(*properties);
}

std::vector<std::string_view> Schema::rel_properties(std::string_view type) const {
  const RelationshipDef* def = relationship(type);
  return def == nullptr ? std::vector<std::string_view>{} : sorted_set(def->properties);
}

std::optional<std::pair<std::string_view, std::string_view>> Schema::rel_src_tgt(
    std::string_view type) const {
  const RelationshipDef* def = relationship(type);
  if (def == nullptr) return std::nullopt;
  return std::pair<std::string_view, std::string_view>(def->source, def->target);
}

bool Schema::has_node_label(std::string_view label) const {
  return nodes.contains(label);
}

bool Schema::has_rel_type(std::string_view type) const {
  return relationships.contains(type);
}

const NameSet* Schema::label_properties(std::string_view label) const {
  auto it = nodes.find(label);
  return it == nodes.end() ? nullptr : &it->second;
}

const RelationshipDef* Schema::relationship(std::string_view type) const {
  auto it = relationships.find(type);
  return it == relationships.end() ? nullptr : &it->second;
}

Schema Schema::merge(const Schema& other) const {
  Schema result = *this;
  for (const auto& [label, properties] : other.nodes) {
    auto it = result.nodes.find(label);
    if (it == result.nodes.end()) {
      result.nodes.emplace(label, properties);
    } else {
      it->second.insert(properties.begin(), properties.end());
    }
  }
  for (const auto& [type, def] : other.relationships) {
    auto it = result.relationships.find(type);
    if (it == result.relationships.end()) {
      result.relationships.emplace(type, def);
    } else {
      it->second.properties.insert(def.properties.begin(), def.properties.end());
    }
  }
  return result;
}

}  // namespace quarlen
