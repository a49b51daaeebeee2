#pragma once

// Did-you-mean search over sorted candidate names, and the schema's names prepared for it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "schema.h"

namespace quarlen::validator {

// Names sorted in ascending byte order, each with its full Unicode lower-case form.
struct CandidateList {
  std::vector<std::string> names;
  std::vector<std::string> lowered;

  CandidateList() = default;
  explicit CandidateList(std::vector<std::string_view> sorted_names);
  bool contains(std::string_view name) const { return find(name) >= 0; }  // exact, case-sensitive
  // The position of `name` in `names` (exact, case-sensitive), or -1.
  std::ptrdiff_t find(std::string_view name) const;
};

// The best candidate for `target`: the smallest byte-level edit distance between the lowered
// texts, at most 3 and smaller than the number of characters (code points) of the lowered
// target; ties keep the earlier (smaller) name. Null when there is none. Linear in the names'
// lengths: only distances up to 3 are ever computed.
const std::string* closest_match(std::string_view target, const CandidateList& candidates);

// ":" + written name -> ":" + candidate, for labels and relationship types, at `place`.
std::optional<Suggestion> label_suggestion(std::string_view written, const std::string* candidate,
                                           std::optional<SuggestionPlace> place);
// written key -> candidate, for property keys, at `place`.
std::optional<Suggestion> property_suggestion(std::string_view written,
                                              const std::string* candidate,
                                              std::optional<SuggestionPlace> place);

// The schema's names as the checks look them up: sorted once per validator, not once per query,
// and found by a scan or a binary search over them (no hash, so no text can be chosen to make a
// look-up slow). Owns copies of every name, so it stays valid however the schema it came from is
// moved.
class SchemaIndex {
 public:
  struct Node {
    CandidateList properties;
  };
  struct Relationship {
    std::string source;
    std::string target;
    CandidateList properties;
  };

  explicit SchemaIndex(const Schema& schema);

  const CandidateList& labels() const { return labels_; }
  const CandidateList& rel_types() const { return rel_types_; }
  const Node* node(std::string_view label) const;                 // null when undeclared
  const Relationship* relationship(std::string_view type) const;  // null when undeclared

 private:
  CandidateList labels_;
  CandidateList rel_types_;
  std::vector<Node> nodes_;                  // in the order of labels_
  std::vector<Relationship> relationships_;  // in the order of rel_types_
};

}  // namespace quarlen::validator
