/*
 * Builds, queries and merges a Schema. The add functions turn property vectors into NameSets, and
 * a label or type already present is replaced whole. The unordered maps and sets have no useful
 * order, so every listing copies names into string_view vectors and sorts them with sort_names;
 * those views borrow the schema's own strings. The probe functions return null or false for
 * undeclared keys, and the listing functions build on them. merge copies self, then folds in other
 * entry by entry.
 */
#include "schema.h"

#include <algorithm>

namespace quarlen {

namespace {

// Duplicate names collapse to one entry; an empty vector gives an empty set.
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
  // An undeclared label and a declared label with no properties both give an empty vector;
  // has_node_label tells them apart.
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
  // The pair borrows def's strings, so it is usable only while that entry stays in the schema.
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

// For example, self {A:{x}} merged with other {A:{y}, B:{}} gives {A:{x,y}, B:{}}.
Schema Schema::merge(const Schema& other) const {
  Schema result = *this;
  for (const auto& [label, properties] : other.nodes) {
    auto it = result.nodes.find(label);
    if (it == result.nodes.end()) {
      result.nodes.emplace(label, properties);
    } else {
      // Inserting a range into a set skips names already present, so the result is the union.
      it->second.insert(properties.begin(), properties.end());
    }
  }
  for (const auto& [type, def] : other.relationships) {
    auto it = result.relationships.find(type);
    if (it == result.relationships.end()) {
      result.relationships.emplace(type, def);
    } else {
      // Only the property sets are joined; other's source and target for a shared type are
      // ignored.
      it->second.properties.insert(def.properties.begin(), def.properties.end());
    }
  }
  return result;
}

}  // namespace quarlen
