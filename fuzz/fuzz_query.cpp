// libFuzzer target: one query text through the parser, the name collector, the validator against
// a small movie schema, and the result's JSON form; checks that parsing and validation agree, that
// the recognizer's shortcuts give what a run without them gives, that a correction parses again and
// that the query's pairs moved onto a correction are the run over it, that validating a corrected
// query reports nothing the query did not, and that a correction kept without validating it is one
// that validating it keeps, also against a schema whose names need backticks and one whose keys
// are a short edit from each other's.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "parser/grammar.h"
#include "parser/names.h"
#include "parser/parse.h"
#include "quoted_text.h"
#include "schema_json.h"
#include "text_forms.h"
#include "validator/semantic.h"
#include "validator/suggest.h"
#include "validator/validate.h"

namespace {

quarlen::validator::Quarlen validator_for(std::string_view schema_json) {
  std::string error;
  auto schema = quarlen::read_schema_json(schema_json, error);
  if (!schema) __builtin_trap();
  return quarlen::validator::Quarlen(std::move(*schema));
}

const quarlen::validator::Quarlen& movie_validator() {
  static const quarlen::validator::Quarlen validator =
      validator_for(R"({"nodes":{"Person":["name","born"],"Movie":["title","released","tagline"],)"
                    R"("Genre":["name"]},"relationships":{"ACTED_IN":["Person","Movie",["roles"]],)"
                    R"("DIRECTED":["Person","Movie",[]],"IN_GENRE":["Movie","Genre",[]],)"
                    R"("FOLLOWS":["Person","Person",["since"]]}})");
  return validator;
}

// Names a query writes between backticks (a blank, a dash, a backtick, a leading digit), each a
// short edit away from a movie schema name, so that the movie queries of the corpus draw
// suggestions of them.
const quarlen::validator::Quarlen& quoted_validator() {
  static const quarlen::validator::Quarlen validator =
      validator_for(R"({"nodes":{"Per son":["na me","born-"],"2Movie":["title`","released"]},)"
                    R"("relationships":{"ACTED`IN":["Per son","2Movie",["roles"]],)"
                    R"("DIRECTED-":["Per son","2Movie",[]]}})");
  return validator;
}

// Labels and types that declare keys a short edit from each other's, so that a variable read
// through two of them meets a key one declares and another suggests a rename of.
const quarlen::validator::Quarlen& near_validator() {
  static const quarlen::validator::Quarlen validator =
      validator_for(R"({"nodes":{"Person":["name","born"],"Dog":["nam","age"],)"
                    R"("Cat":["nme","agee"]},"relationships":{"OWNS":["Person","Dog",["since"]],)"
                    R"("LIKES":["Dog","Cat",["sinse"]]}})");
  return validator;
}

void check_result(const quarlen::ValidationResult& result) {
  std::vector<std::string_view> errors = result.errors();
  if (result.is_valid != errors.empty()) __builtin_trap();
  if (result.syntax_errors().size() > 1) __builtin_trap();
  if (errors.size() != result.syntax_errors().size() + result.semantic_errors().size()) {
    __builtin_trap();
  }
  if (result.fixed_query && result.is_valid) __builtin_trap();
  std::string json = quarlen::result_to_json(result);
  if (json.empty() || json.front() != '{' || json.back() != '}') __builtin_trap();
  std::string repr;
  for (std::string_view message : errors) quarlen::append_quoted(repr, message);
}

void check_same_pairs(const quarlen::parser::PairList& a, const quarlen::parser::PairList& b) {
  const auto& x = a.raw();
  const auto& y = b.raw();
  if (x.size() != y.size()) __builtin_trap();
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i].rule != y[i].rule || x[i].start != y[i].start || x[i].end != y[i].end ||
        x[i].subtree_end != y[i].subtree_end) {
      __builtin_trap();
    }
  }
}

// Whether validating `fixed` reports only findings (code and message) that `had` has.
bool reports_nothing_new(const quarlen::validator::Quarlen& validator, std::string_view fixed,
                         const std::vector<quarlen::ValidationDiagnostic>& had) {
  quarlen::ValidationResult again = validator.validate(fixed);
  return std::all_of(again.diagnostics.begin(), again.diagnostics.end(),
                     [&](const quarlen::ValidationDiagnostic& d) {
                       return std::any_of(
                           had.begin(), had.end(), [&](const quarlen::ValidationDiagnostic& o) {
                             return o.code == d.code && o.message_text() == d.message_text();
                           });
                     });
}

// validate keeps a correction without validating it where the query's own semantic pass shows
// that the renames cannot report anything new. Both ways are taken here on every correction: that
// shortcut never keeps one that validating it would drop, and validate keeps exactly the
// corrections that the shortcut or validating them keeps.
void check_recheck_skipped(const quarlen::validator::Quarlen& validator, std::string_view query,
                           const std::string& fixed,
                           std::span<const quarlen::parser::Rewritten> rewritten,
                           const quarlen::ValidationResult& result) {
  auto parsed = quarlen::parser::parse(query);
  const auto* tree = std::get_if<quarlen::parser::ast::CypherQuery>(&parsed);
  if (tree == nullptr) __builtin_trap();
  const quarlen::validator::SchemaIndex index(validator.schema());
  quarlen::validator::SemanticValidator semantic(index);
  if (const auto* regular = std::get_if<quarlen::parser::ast::CypherQuery::Regular>(&tree->node)) {
    semantic.validate_regular_query(regular->query);
  }
  const bool needs_check = quarlen::validator::correction_needs_check(
      query, fixed, rewritten, result.diagnostics, semantic.renamed_keys_may_report());
  const bool nothing_new = reports_nothing_new(validator, fixed, result.diagnostics);
  if (!needs_check && !nothing_new) __builtin_trap();
  const bool kept = fixed == query || !needs_check || nothing_new;
  if (kept != (result.fixed_query == fixed)) __builtin_trap();
}

// A correction writes the suggested names as a query must write them: it parses again, also the
// ones validate drops for their findings. Where every renamed name keeps its form (plain or
// quoted), the query's pairs moved onto the correction are the ones a run over it gives. A
// corrected query that validate keeps reports no finding (code and message) that the query did
// not.
void check_correction(const quarlen::validator::Quarlen& validator, std::string_view query,
                      const quarlen::ValidationResult& result) {
  std::optional<quarlen::parser::PairList> pairs;
  (void)quarlen::parser::parse_with_detail(query, pairs);
  if (pairs) {
    std::vector<quarlen::parser::Rewritten> rewritten;
    if (std::optional<std::string> raw =
            quarlen::validator::corrected_query(*pairs, result.diagnostics, &rewritten)) {
      if (!std::holds_alternative<quarlen::parser::ast::CypherQuery>(
              quarlen::parser::parse(*raw))) {
        __builtin_trap();
      }
      const bool same_forms =
          std::all_of(rewritten.begin(), rewritten.end(), [&](const quarlen::parser::Rewritten& r) {
            return (query[r.start] == '`') == ((*raw)[r.new_start] == '`');
          });
      check_recheck_skipped(validator, query, *raw, rewritten, result);
      if (same_forms) {
        auto again = quarlen::parser::CypherParser::parse(quarlen::parser::Rule::cypher, *raw);
        const auto* run = std::get_if<quarlen::parser::PairList>(&again);
        if (run == nullptr) __builtin_trap();
        check_same_pairs(std::move(*pairs).moved_to(*raw, rewritten), *run);
      }
    }
  }
  if (!result.fixed_query) return;
  quarlen::ValidationResult again = validator.validate(*result.fixed_query);
  check_result(again);
  if (again.count(quarlen::MessageList::SyntaxErrors) != 0) __builtin_trap();
  for (const quarlen::ValidationDiagnostic& d : again.diagnostics) {
    bool had = std::any_of(result.diagnostics.begin(), result.diagnostics.end(),
                           [&](const quarlen::ValidationDiagnostic& o) {
                             return o.code == d.code && o.message_text() == d.message_text();
                           });
    if (!had) __builtin_trap();
  }
}

// The recognizer with its shortcuts against a run with failure bookkeeping throughout and no
// shortcut but the retry cache (without which some texts take exponential time): the same pairs,
// or the same failure.
void check_shortcuts(std::string_view query) {
  using quarlen::parser::PairList;
  using quarlen::parser::SyntaxFailure;
  namespace detail = quarlen::parser::detail;
  constexpr detail::RunOptions kReference{
      .pass_over = false, .untracked_first = false, .fold_levels = false, .call_lookahead = false};
  // Operands' levels are joined into few records in every text here, as in long texts, and every
  // stored result moves into the cache, as large ones do; the reference copies small ones.
  auto shipped = detail::parse_with_options(quarlen::parser::Rule::cypher, query,
                                            {.copy_results_up_to = 0, .join_from = 0});
  auto reference = detail::parse_with_options(quarlen::parser::Rule::cypher, query, kReference);
  if (shipped.index() != reference.index()) __builtin_trap();
  if (const auto* pairs = std::get_if<PairList>(&shipped)) {
    check_same_pairs(*pairs, std::get<PairList>(reference));
  } else {
    const auto& a = std::get<SyntaxFailure>(shipped);
    const auto& b = std::get<SyntaxFailure>(reference);
    if (a.position != b.position || a.expected != b.expected || a.message != b.message) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view query(reinterpret_cast<const char*>(data), size);
  check_shortcuts(query);

  auto parsed = quarlen::parser::parse(query);
  bool parses = std::holds_alternative<quarlen::parser::ast::CypherQuery>(parsed);
  if (parses)
    (void)quarlen::parser::collect_names(std::get<quarlen::parser::ast::CypherQuery>(parsed));

  quarlen::ValidationResult result = movie_validator().validate(query);
  check_result(result);
  // Validation parses the same text with the same grammar: a syntax finding exactly when the
  // plain parse fails.
  if (parses != (result.count(quarlen::MessageList::SyntaxErrors) == 0)) __builtin_trap();
  check_correction(movie_validator(), query, result);
  if (!parses) return 0;

  quarlen::ValidationResult quoted = quoted_validator().validate(query);
  check_result(quoted);
  check_correction(quoted_validator(), query, quoted);

  quarlen::ValidationResult near = near_validator().validate(query);
  check_result(near);
  check_correction(near_validator(), query, near);
  return 0;
}
