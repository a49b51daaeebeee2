#include "validator/suggest.h"

#include <algorithm>
#include <cstdint>

#include "utf8.h"
#include "validator/lowercase.h"

namespace quarlen::validator {

namespace {

constexpr std::size_t kMaxDistance = 3;

// Levenshtein distance over bytes when it is at most `limit`, else a value above `limit`.
// An edit path that strays more than `limit` cells from the table's diagonal costs more than
// `limit`, so only that band is filled: each row costs at most 2 * limit + 1 cells, however long
// the names. Cells outside the band read as `limit + 1`. A completed row whose smallest value
// exceeds `limit` ends the search.
std::size_t bounded_distance(std::string_view a, std::string_view b, std::size_t limit,
                             std::vector<std::size_t>& prev, std::vector<std::size_t>& cur) {
  const std::size_t over = limit + 1;
  prev.assign(b.size() + 1, over);
  cur.assign(b.size() + 1, over);
  for (std::size_t j = 0; j <= std::min(b.size(), limit); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    const std::size_t lo = i > limit ? i - limit : 0;
    const std::size_t hi = std::min(b.size(), i + limit);
    if (lo > b.size()) return over;
    // The cell left of the band still holds a value from two rows up.
    if (lo == 0) {
      cur[0] = i;
    } else {
      cur[lo - 1] = over;
    }
    std::size_t row_min = lo == 0 ? cur[0] : over;
    for (std::size_t j = std::max<std::size_t>(lo, 1); j <= hi; ++j) {
      std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
      row_min = std::min(row_min, cur[j]);
    }
    if (row_min > limit) return over;
    std::swap(prev, cur);
  }
  return std::min(prev[b.size()], over);
}

std::size_t length_gap(std::size_t a, std::size_t b) {
  return a > b ? a - b : b - a;
}

}  // namespace

CandidateList::CandidateList(std::vector<std::string_view> sorted_names) {
  names.reserve(sorted_names.size());
  lowered.reserve(sorted_names.size());
  for (std::string_view name : sorted_names) {
    names.emplace_back(name);
    lowered.push_back(unicode_lower(name));
  }
}

std::ptrdiff_t CandidateList::find(std::string_view name) const {
  // A schema's lists are mostly short: they are scanned, comparing the bytes only of names of the
  // same length. Long ones are searched in their sorted order.
  constexpr std::size_t kScanned = 16;
  if (names.size() <= kScanned) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (std::string_view(names[i]) == name) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
  }
  auto it = std::lower_bound(names.begin(), names.end(), name,
                             [](const std::string& a, std::string_view b) { return a < b; });
  return it != names.end() && *it == name ? it - names.begin() : -1;
}

const std::string* closest_match(std::string_view target, const CandidateList& candidates) {
  if (candidates.names.empty()) return nullptr;
  std::string lowered_target = unicode_lower(target);
  // As many edits as the name has characters rewrite the whole name: a candidate that far away
  // shares nothing with it, so the distance has to stay below the name's length. The length
  // counts characters, the distance bytes: one changed character of several bytes is no closer
  // to a candidate for being long.
  const std::size_t characters = code_point_count(lowered_target);
  if (characters == 0) return nullptr;
  const std::size_t limit = std::min(kMaxDistance, characters - 1);
  std::vector<std::size_t> prev, cur;
  const std::string* best = nullptr;
  std::size_t best_distance = limit + 1;
  for (std::size_t i = 0; i < candidates.names.size(); ++i) {
    const std::string& lowered = candidates.lowered[i];
    if (length_gap(lowered.size(), lowered_target.size()) > limit) continue;
    std::size_t d = bounded_distance(lowered_target, lowered, limit, prev, cur);
    if (d < best_distance) {
      best = &candidates.names[i];
      best_distance = d;
    }
  }
  return best;
}

std::optional<Suggestion> label_suggestion(std::string_view written, const std::string* candidate,
                                           std::optional<SuggestionPlace> place) {
  if (candidate == nullptr) return std::nullopt;
  // Appended rather than ":" + text, which GCC 12's -Wrestrict misreads at -O3.
  std::string original(1, ':');
  original += written;
  std::string replacement(1, ':');
  replacement += *candidate;
  std::string description = "Replace " + original + " with " + replacement;
  return Suggestion{std::move(original), std::move(replacement), std::move(description), place};
}

std::optional<Suggestion> property_suggestion(std::string_view written,
                                              const std::string* candidate,
                                              std::optional<SuggestionPlace> place) {
  if (candidate == nullptr) return std::nullopt;
  std::string description =
      "Replace property '" + std::string(written) + "' with '" + *candidate + "'";
  return Suggestion{std::string(written), *candidate, std::move(description), place};
}

SchemaIndex::SchemaIndex(const Schema& schema)
    : labels_(schema.node_labels()), rel_types_(schema.rel_types()) {
  nodes_.reserve(labels_.names.size());
  for (const std::string& label : labels_.names) {
    nodes_.push_back(Node{CandidateList(schema.node_properties(label))});
  }
  relationships_.reserve(rel_types_.names.size());
  for (const std::string& type : rel_types_.names) {
    const RelationshipDef& def = *schema.relationship(type);
    relationships_.push_back(
        Relationship{def.source, def.target, CandidateList(schema.rel_properties(type))});
  }
}

const SchemaIndex::Node* SchemaIndex::node(std::string_view label) const {
  const std::ptrdiff_t i = labels_.find(label);
  return i < 0 ? nullptr : &nodes_[static_cast<std::size_t>(i)];
}

const SchemaIndex::Relationship* SchemaIndex::relationship(std::string_view type) const {
  const std::ptrdiff_t i = rel_types_.find(type);
  return i < 0 ? nullptr : &relationships_[static_cast<std::size_t>(i)];
}

}  // namespace quarlen::validator
