#pragma once

// The graph schema: node labels with their property names, and relationship types with their
// source label, target label and property names.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "seeded_hash.h"

namespace quarlen {

using NameSet = std::unordered_set<std::string, SeededHash, std::equal_to<>>;

struct RelationshipDef {
  std::string source;
  std::string target;
  NameSet properties;
};

class Schema {
 public:
  using NodeMap = std::unordered_map<std::string, NameSet, SeededHash, std::equal_to<>>;
  using RelMap = std::unordered_map<std::string, RelationshipDef, SeededHash, std::equal_to<>>;

  NodeMap nodes;
  RelMap relationships;

  // Insertion with map and set semantics: an existing label or type gets the new value in place of
  // its old one; duplicate property names collapse.
  void add_node(std::string label, std::vector<std::string> properties);
  void add_relationship(std::string type, std::string source, std::string target,
                        std::vector<std::string> properties);

  // Sorted look-ups (ascending byte order). The views refer to the schema's own texts.
  std::vector<std::string_view> node_labels() const;
  std::vector<std::string_view> rel_types() const;
  std::vector<std::string_view> node_properties(std::string_view label) const;
  std::vector<std::string_view> rel_properties(std::string_view type) const;
  std::optional<std::pair<std::string_view, std::string_view>> rel_src_tgt(
      std::string_view type) const;

  // Key probes (exact, case-sensitive).
  bool has_node_label(std::string_view label) const;
  bool has_rel_type(std::string_view type) const;
  const NameSet* label_properties(std::string_view label) const;     // null when undeclared
  const RelationshipDef* relationship(std::string_view type) const;  // null when undeclared

  // A new schema: self's entries, with other's added. A label or type declared by both gets the
  // union of the property sets; a type keeps self's endpoints.
  Schema merge(const Schema& other) const;
};

// Sorts views of names in ascending byte order.
void sort_names(std::vector<std::string_view>& names);

}  // namespace quarlen
