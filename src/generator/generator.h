#pragma once

// The query generator: random Cypher texts of thirteen fixed kinds, built from fixed templates
// and a schema's names. With a seed, the sequence of outputs is reproducible bit for bit.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error.h"
#include "generator/random_source.h"
#include "schema.h"

namespace quarlen::generator {

class CypherGenerator {
 public:
  // The kind names in their fixed order.
  static constexpr std::array kKinds = {
#define X(id, name) std::string_view(name),
#include "generator/query_kinds.def"
#undef X
  };

  enum class Kind {
#define X(id, name) id,
#include "generator/query_kinds.def"
#undef X
  };

  // The kind of the given name (exact, case-sensitive), or a Generator error for an unknown name.
  static std::variant<Kind, CypherError> kind_named(std::string_view query_type);

  // Takes its own copy of the schema. Without a seed the random source is seeded from the
  // operating system; that is the only failure (std::runtime_error).
  CypherGenerator(Schema schema, std::optional<std::uint64_t> seed);

  // One query of the named kind (exact, case-sensitive), or a Generator error for an unknown
  // kind, in which case no draw is made.
  std::variant<std::string, CypherError> generate(std::string_view query_type);
  // One query of the kind.
  std::string generate(Kind kind) { return render(kind); }

  // The random state, so a caller can undo the draws of a call that fails after generating.
  const RandomSource& rng() const { return rng_; }
  void set_rng(const RandomSource& rng) { rng_ = rng; }

 private:
  std::string render(Kind kind);
  std::string pick_label();
  std::optional<std::string> choose(const std::vector<std::string>& list);
  std::string maybe_limit();
  // A property of the label, as the query writes it.
  std::optional<std::string> pick_node_prop(const std::string& label);
  std::string gen_property_map(const std::string& label);
  std::string gen_scalar_value();
  std::string gen_string_value();
  const std::vector<std::string>* props_of(const std::string& label) const;

  std::vector<std::string> known_labels_;
  std::vector<std::string> known_rel_types_;
  Schema schema_;
  // Ordered by label; only key look-ups and the sorted lists reach the output.
  std::map<std::string, std::vector<std::string>, std::less<>> node_props_;
  RandomSource rng_;
};

}  // namespace quarlen::generator
