/*
 * Builds Cypher query texts from a schema and a random source. The constructor copies the schema's
 * labels, relationship types and per-label properties; generate resolves a kind name; render fills
 * that kind's template through helpers that all draw from rng_. Where the schema has no labels or
 * properties, the text falls back to the label Node or to a form without properties, and no draw
 * is made for the missing part.
 */
#include "generator/generator.h"

#include <algorithm>
#include <utility>

#include "parser/name_forms.h"

namespace quarlen::generator {

namespace {

using parser::quoted_name;

// Sample values; their positions are the indices the draws select.
constexpr std::array<std::string_view, 5> kQuotedNames = {"\"Alice\"", "\"Bob\"", "\"Carol\"",
                                                          "\"Orvik\"", "\"hello\""};
// It has four entries, so the top two bits of a draw (0..3) index it directly.
constexpr std::array<std::string_view, 4> kParameters = {"$name", "$id", "$value", "$limit"};

// Stands in for the label when the schema declares none, and for the endpoints of a type
// without an entry.
constexpr std::string_view kFallbackLabel = "Node";

// These are coin flips on one draw: a draw below kHalf has probability one half, and a draw below
// kQuarter has probability one quarter.
constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
constexpr std::uint64_t kQuarter = std::uint64_t{1} << 62;

std::vector<std::string> copy_names(const std::vector<std::string_view>& views) {
  return {views.begin(), views.end()};
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

RandomSource seeded(std::optional<std::uint64_t> seed) {
  return seed ? RandomSource::from_seed(*seed) : RandomSource::from_entropy();
}

}  // namespace

// Members initialise in declaration order, so the names are copied out of `schema` before it is
// moved into schema_.
CypherGenerator::CypherGenerator(Schema schema, std::optional<std::uint64_t> seed)
    : known_labels_(copy_names(schema.node_labels())),
      known_rel_types_(copy_names(schema.rel_types())),
      schema_(std::move(schema)),
      rng_(seeded(seed)) {
  for (const std::string& label : known_labels_) {
    node_props_.emplace(label, copy_names(schema_.node_properties(label)));
  }
}

std::variant<CypherGenerator::Kind, CypherError> CypherGenerator::kind_named(
    std::string_view query_type) {
  const auto found = std::find(kKinds.begin(), kKinds.end(), query_type);
  if (found == kKinds.end()) {
    return CypherError::generator("Unknown query type: " + std::string(query_type));
  }
  // kKinds and Kind expand the same list in the same order, so the position is the enumerator.
  return static_cast<Kind>(found - kKinds.begin());
}

std::variant<std::string, CypherError> CypherGenerator::generate(std::string_view query_type) {
  auto kind = kind_named(query_type);
  if (auto* error = std::get_if<CypherError>(&kind)) return std::move(*error);
  return render(std::get<Kind>(kind));
}

// An empty list returns nothing without drawing; otherwise it makes exactly one index draw.
std::optional<std::string> CypherGenerator::choose(const std::vector<std::string>& list) {
  if (list.empty()) return std::nullopt;
  return list[rng_.index(list.size())];
}

std::string CypherGenerator::pick_label() {
  return choose(known_labels_).value_or(std::string(kFallbackLabel));
}

const std::vector<std::string>* CypherGenerator::props_of(const std::string& label) const {
  const auto it = node_props_.find(label);
  if (it == node_props_.end() || it->second.empty()) return nullptr;
  return &it->second;
}

std::string CypherGenerator::maybe_limit() {
  // This is one draw in 0..2, and only 0 adds a LIMIT, whose value takes a second draw in 1..50.
  if (rng_.index(3) != 0) return {};
  return " LIMIT " + std::to_string(rng_.int_in(1, 50));
}

std::optional<std::string> CypherGenerator::pick_node_prop(const std::string& label) {
  const std::vector<std::string>* props = props_of(label);
  // A non-null props is never empty, so choose here always returns a name.
  if (props == nullptr) return std::nullopt;
  return quoted_name(*choose(*props));
}

std::string CypherGenerator::gen_scalar_value() {
  // The top two bits pick one of four forms, a quarter of draws each; the integer, boolean and
  // parameter forms each draw once more.
  switch (rng_.next() >> 62) {
    case 0:
      return std::string(kQuotedNames[rng_.index(kQuotedNames.size())]);
    case 1:
      return std::to_string(rng_.int_in(1, 100));
    case 2:
      return rng_.next() < kHalf ? "true" : "false";
    default:
      return std::string(kParameters[rng_.next() >> 62]);
  }
}

std::string CypherGenerator::gen_string_value() {
  // Two times in three it returns a quoted name picked by a further draw's top two bits, otherwise
  // one of the first three parameters.
  if (rng_.index(3) != 0) return std::string(kQuotedNames[rng_.next() >> 62]);
  return std::string(kParameters[rng_.index(3)]);
}

std::string CypherGenerator::gen_property_map(const std::string& label) {
  const std::vector<std::string>* props = props_of(label);
  if (props == nullptr) return {};
  const std::size_t n = props->size();
  // With 5 properties, index(3) gives 0..2, so k is 1..3; with 1 property, index(1) still draws
  // and k is 1.
  const std::size_t k = static_cast<std::size_t>(rng_.index(std::min<std::size_t>(n, 3))) + 1;
  std::vector<std::string> entries;
  // The range expression runs once, so all k index draws precede the value draws inside the loop.
  for (std::size_t i : rng_.sample(n, k)) {
    entries.push_back(quoted_name((*props)[i]) + ": " + gen_scalar_value());
  }
  return " {" + join(entries, ", ") + "}";
}

std::string CypherGenerator::render(Kind kind) {
  // The relationship kinds draw a type instead of a label when the schema has types.
  if ((kind == Kind::MatchRelationship || kind == Kind::CreateRelationship) &&
      !known_rel_types_.empty()) {
    const std::string drawn = *choose(known_rel_types_);
    const std::string type = quoted_name(drawn);
    std::string source(kFallbackLabel);
    std::string target(kFallbackLabel);
    if (const RelationshipDef* def = schema_.relationship(drawn)) {
      source = quoted_name(def->source);
      target = quoted_name(def->target);
    }
    if (kind == Kind::CreateRelationship) {
      return "MATCH (a:" + source + "),(b:" + target + ") CREATE (a)-[r:" + type +
             "]->(b) RETURN r";
    }
    // Every relationship MATCH makes this draw; one time in four it falls below kQuarter and
    // becomes OPTIONAL MATCH.
    const char* optional = rng_.next() < kQuarter ? "OPTIONAL " : "";
    // The parentheses make the right side a std::string before the const char* is added to it.
    return optional +
           ("MATCH (a:" + source + ")-[r:" + type + "]->(b:" + target + ") RETURN a, r, b");
  }

  // For every node kind, the label draw comes first, before any kind-specific draw.
  const std::string label = pick_label();
  const std::string written = quoted_name(label);
  const std::string match = "MATCH (n:" + written + ")";
  switch (kind) {
    case Kind::MatchReturn:
      return match + " RETURN n" + maybe_limit();
    case Kind::MatchWhereReturn: {
      const auto prop = pick_node_prop(label);
      if (!prop) return match + " RETURN n" + maybe_limit();
      const std::string value = gen_string_value();
      return match + " WHERE n." + *prop + " = " + value + " RETURN n." + *prop + maybe_limit();
    }
    case Kind::Create:
      return "CREATE (n:" + written + gen_property_map(label) + ") RETURN n";
    case Kind::Merge:
      return "MERGE (n:" + written + gen_property_map(label) + ") RETURN n";
    case Kind::Aggregation: {
      const auto prop = pick_node_prop(label);
      if (!prop) return match + " RETURN count(n) AS result";
      return match + " RETURN count(n." + *prop + ") AS result";
    }
    // The relationship kinds reach here only when the schema has no relationship types.
    case Kind::MatchRelationship:
      return match + " RETURN n";
    case Kind::CreateRelationship:
      return "CREATE (n:" + written + ") RETURN n";
    case Kind::MatchSet: {
      const auto prop = pick_node_prop(label);
      if (!prop) return match + " RETURN n";
      return match + " SET n." + *prop + " = " + gen_string_value() + " RETURN n";
    }
    case Kind::MatchDelete:
      return match + " DETACH DELETE n";
    case Kind::WithChain: {
      const auto prop = pick_node_prop(label);
      if (!prop) return match + " WITH n AS val RETURN count(*)";
      return match + " WITH n." + *prop + " AS val RETURN count(*)";
    }
    case Kind::DistinctReturn: {
      const auto prop = pick_node_prop(label);
      // The limit is drawn before the test, so it is drawn whether or not a property exists.
      const std::string limit = maybe_limit();
      if (!prop) return match + " RETURN DISTINCT n" + limit;
      return match + " RETURN DISTINCT n." + *prop + limit;
    }
    case Kind::OrderBy: {
      const auto prop = pick_node_prop(label);
      // The direction is drawn even when no property exists and the plain ORDER BY n form ignores
      // it.
      const char* direction = rng_.next() >= kHalf ? " DESC" : "";
      const std::string limit = maybe_limit();
      if (!prop) return match + " RETURN n ORDER BY n" + limit;
      return match + " RETURN n ORDER BY n." + *prop + direction + limit;
    }
    case Kind::Unwind: {
      const auto prop = pick_node_prop(label);
      // Two to four values (index(3) + 2) are drawn whether or not the label has a property; only
      // the property-less form uses them.
      const auto count = rng_.index(3) + 2;
      std::vector<std::string> values;
      for (std::uint64_t i = 0; i < count; ++i) values.push_back(gen_scalar_value());
      if (!prop) return "UNWIND [" + join(values, ", ") + "] AS item RETURN item";
      return match + " UNWIND n." + *prop + " AS item RETURN item";
    }
  }
  // Only a value outside the enumeration reaches here, and it gives an empty text.
  return {};
}

}  // namespace quarlen::generator
