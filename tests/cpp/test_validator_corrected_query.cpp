// The corrected query and the message templates, on hand-made findings: what Python only sees
// through whole validations.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "diagnostics.h"
#include "parser/recognizer.h"
#include "validator/validate.h"

namespace quarlen::validator {
namespace {

// Where the n-th (0-based) writing of `name` starts in `query`.
std::uint32_t at(std::string_view query, std::string_view name, int nth = 0) {
  // Each further search starts one past the previous hit. For the query "MATCH (a:Persn),
  // (b:Persn) RETURN a", the first "Persn" is found at 9 and nth 1 gives 20. An absent name fails
  // the EXPECT, and npos is then cut down to 32 bits.
  std::size_t found = query.find(name);
  while (nth-- > 0) found = query.find(name, found + 1);
  EXPECT_NE(found, std::string_view::npos) << name;
  return static_cast<std::uint32_t>(found);
}

// Every suggestion here carries message "e" and description "d", so only the code, texts and place
// differ between cases. A null place gives a suggestion with nowhere to apply.
ValidationDiagnostic error_with(DiagnosticCode code, const std::string& original,
                                const std::string& replacement,
                                std::optional<SuggestionPlace> place) {
  return make_diagnostic(code, "e", Suggestion{original, replacement, "d", place});
}

// The place offset points at the name itself, after the colon (9 in "MATCH (n:Persn)"), while
// original keeps the colon. The false flag marks a single writing, unlike map_key.
ValidationDiagnostic label(const std::string& original, const std::string& replacement,
                           std::uint32_t start) {
  return error_with(DiagnosticCode::UnknownNodeLabel, original, replacement,
                    SuggestionPlace{start, false});
}

ValidationDiagnostic rel_type(const std::string& original, const std::string& replacement,
                              std::uint32_t start) {
  return error_with(DiagnosticCode::UnknownRelType, original, replacement,
                    SuggestionPlace{start, false});
}

ValidationDiagnostic property(const std::string& original, const std::string& replacement,
                              std::uint32_t start) {
  return error_with(DiagnosticCode::UnknownNodePropertyOnVar, original, replacement,
                    SuggestionPlace{start, false});
}

// The place is the offset of the map's '{' with the flag true, standing for that map's own
// writings of the key.
ValidationDiagnostic map_key(const std::string& original, const std::string& replacement,
                             std::uint32_t map_start) {
  return error_with(DiagnosticCode::UnknownNodeProperty, original, replacement,
                    SuggestionPlace{map_start, true});
}

// An error without a suggestion; in the table, one of these beside a suggested fix leaves no
// corrected query.
ValidationDiagnostic error_without() {
  return make_diagnostic(DiagnosticCode::UnboundVariable, "e");
}

// A warning, which never blocks a correction and never supplies one.
ValidationDiagnostic warning() {
  return make_diagnostic(DiagnosticCode::UnlabeledFullScan, "w");
}

struct Case {
  const char* name;
  std::string query;
  std::vector<ValidationDiagnostic> diagnostics;
  // nullopt means no corrected query at all, which differs from a corrected query equal to the
  // input.
  std::optional<std::string> expected;
};

// Places as the checks record them; what the checks record is seen from Python.
TEST(CorrectedQuery, Table) {
  const std::string two = "MATCH (a:Persn), (b:Persn) RETURN a";
  const std::string props = "MATCH (p:P), (m:M) RETURN p.nme, m.nme, p.nme";
  const std::string maps = "CREATE (n:P {nam: 1, x: {nam: 2}, nam: 3}) SET n.x = {nam: 4}";
  const std::string both = "MATCH (n:P:Q) RETURN n.nme";
  const std::string quoted = "MATCH (n:`Pérsn`)-[:`K N`]->(m) RETURN n.`my key`";
  const std::string alternative = "MATCH ()-[:A|Knws|:Knws]->() RETURN 1";
  // Traced examples: duplicates at offset 9 rename once. The two "nme" places in both get
  // different replacements, so both are left as written. maps renames only the outer map's two
  // "nam" keys, not the nested or later map. Offsets 24, 6 and 9 in the unchanged case fall on a
  // dot, a parenthesis and a label, not on a name of the finding's kind. A bare "Knws" after a bar
  // is still renamed from ":Knws", and "Movie Star" gains backticks.
  const std::vector<Case> cases = {
      {"no findings", "MATCH (n) RETURN n", {}, std::nullopt},
      {"warnings only", "MATCH (n) RETURN n", {warning(), warning()}, std::nullopt},
      {"one error without suggestion",
       "MATCH (n:Persn) RETURN x",
       {label(":Persn", ":Person", 9), error_without()},
       std::nullopt},
      {"warning without suggestion does not block",
       "MATCH (n:Persn) RETURN n",
       {warning(), label(":Persn", ":Person", 9)},
       "MATCH (n:Person) RETURN n"},
      {"each finding renames its own place only",
       two,
       {label(":Persn", ":Person", at(two, "Persn", 1))},
       "MATCH (a:Persn), (b:Person) RETURN a"},
      {"one place reported twice is renamed once",
       two,
       {label(":Persn", ":Person", 9), label(":Persn", ":Person", 9)},
       "MATCH (a:Person), (b:Persn) RETURN a"},
      {"one written name, two suggestions, each at its places",
       props,
       {property("nme", "name", at(props, "nme")), property("nme", "nmb", at(props, "nme", 1)),
        property("nme", "name", at(props, "nme", 2))},
       "MATCH (p:P), (m:M) RETURN p.name, m.nmb, p.name"},
      {"one place, two different suggestions: left as written",
       both,
       {property("nme", "name", at(both, "nme")), property("nme", "nmb", at(both, "nme"))},
       both},
      {"a map key's place is the map's own writings of it",
       maps,
       {map_key("nam", "name", at(maps, "{"))},
       "CREATE (n:P {name: 1, x: {nam: 2}, name: 3}) SET n.x = {nam: 4}"},
      {"a map key and a property read are different places",
       "MATCH (n:P {nam: 1}) RETURN n.nam",
       {map_key("nam", "name", 11)},
       "MATCH (n:P {name: 1}) RETURN n.nam"},
      {"a place where the name is not written renames nothing",
       "MATCH (n:Persn) RETURN n.Persn",
       {label(":Persn", ":Person", 24), property("Persn", "Person", 9),
        map_key("Persn", "Person", 6)},
       "MATCH (n:Persn) RETURN n.Persn"},
      {"a suggestion without a place renames nothing",
       "MATCH (n:Persn) RETURN n",
       {error_with(DiagnosticCode::UnknownNodeLabel, ":Persn", ":Person", std::nullopt)},
       "MATCH (n:Persn) RETURN n"},
      {"a suggestion without its colon renames no label",
       "MATCH (n:Persn) RETURN n",
       {label("Persn", "Person", 9)},
       "MATCH (n:Persn) RETURN n"},
      {"a type after a bar, with or without its colon",
       alternative,
       {rel_type(":Knws", ":KNOWS", at(alternative, "Knws")),
        rel_type(":Knws", ":KNOWS", at(alternative, "Knws", 1))},
       "MATCH ()-[:A|KNOWS|:KNOWS]->() RETURN 1"},
      {"names as written, backticks and all",
       quoted,
       {label(":`Pérsn`", ":Person", at(quoted, "`P")),
        rel_type(":`K N`", ":KNOWS", at(quoted, "`K")),
        property("`my key`", "key", at(quoted, "`my"))},
       "MATCH (n:Person)-[:KNOWS]->(m) RETURN n.key"},
      {"a replacement that needs backticks gets them",
       "MATCH (n:MovieStar) RETURN n",
       {label(":MovieStar", ":Movie Star", 9)},
       "MATCH (n:`Movie Star`) RETURN n"},
  };
  // Every query must parse to a PairList, because corrected_query works on the parsed pairs and
  // not on the raw text.
  for (const Case& c : cases) {
    auto run = parser::CypherParser::parse(parser::Rule::cypher, c.query);
    const auto* parsed = std::get_if<parser::PairList>(&run);
    ASSERT_NE(parsed, nullptr) << c.name;
    EXPECT_EQ(corrected_query(*parsed, c.diagnostics), c.expected) << c.name;
  }
}

// The rows of diagnostics.def as written, in their order.
struct DefRow {
  DiagnosticCode code;
  std::string_view text;
  std::string_view name;
  Severity severity;
};
// Each QUARLEN_DIAGNOSTIC row of diagnostics.def expands to one initializer in file order, with
// its renames and message_template columns dropped.
constexpr DefRow kDefRows[] = {
#define QUARLEN_DIAGNOSTIC(id, code, name, severity, renames, message_template) \
  {DiagnosticCode::id, code, name, Severity::severity},
#include "diagnostics.def"
#undef QUARLEN_DIAGNOSTIC
};

// Row i must hold enum value i, so the enumerators follow the file's row order, and the three
// lookup functions must read back that same row.
TEST(DiagnosticTable, EachCodeIsNumberedByItsRow) {
  ASSERT_EQ(std::size(kDefRows), kDiagnosticCodeCount);
  for (std::size_t i = 0; i < std::size(kDefRows); ++i) {
    const DefRow& row = kDefRows[i];
    EXPECT_EQ(static_cast<std::size_t>(row.code), i) << row.text;
    EXPECT_EQ(code_text(row.code), row.text);
    EXPECT_EQ(code_name(row.code), row.name);
    EXPECT_EQ(code_severity(row.code), row.severity) << row.text;
  }
}

// Literal expectations that do not come from the .def file, so a change to one of these rows fails
// here even though the row-by-row test still passes.
TEST(DiagnosticTable, CodesNamesAndSeverities) {
  struct Row {
    DiagnosticCode code;
    const char* text;
    const char* name;
    Severity severity;
  };
  const Row rows[] = {
      {DiagnosticCode::ParseError, "E101", "ParseError", Severity::Error},
      {DiagnosticCode::UnknownRelType, "E211", "UnknownRelType", Severity::Error},
      {DiagnosticCode::PaginationTypeFloat, "E614", "PaginationTypeFloat", Severity::Error},
      {DiagnosticCode::WrongArity, "E603", "WrongArity", Severity::Error},
      {DiagnosticCode::CartesianProduct, "W101", "CartesianProduct", Severity::Warning},
      {DiagnosticCode::UnboundedVarLength, "W202", "UnboundedVarLength", Severity::Warning},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(code_text(r.code), r.text);
    EXPECT_EQ(code_name(r.code), r.name);
    EXPECT_EQ(code_severity(r.code), r.severity) << r.text;
  }
  EXPECT_EQ(severity_name(Severity::Error), "error");
  EXPECT_EQ(severity_name(Severity::Warning), "warning");
}

TEST(DiagnosticTable, MessagesInsertValuesVerbatim) {
  // The template supplies the label's colon and its own text. The values go in unchanged: "{}x" is
  // not read as a placeholder again, an empty value adds nothing, and a newline survives.
  EXPECT_EQ(format_message(DiagnosticCode::UnknownNodeLabel, {"Persn", ", did you mean :Person?"}),
            "Unknown node label: :Persn, did you mean :Person?");
  EXPECT_EQ(format_message(DiagnosticCode::UnknownNodeLabel, {"{}x", ""}),
            "Unknown node label: :{}x");
  EXPECT_EQ(format_message(DiagnosticCode::WrongArity, {"toUpper", "1", "2"}),
            "Function toUpper() expects 1 argument(s), got 2");
  EXPECT_EQ(format_message(DiagnosticCode::ParseError, {"line 1\nbad"}), "line 1\nbad");
}

TEST(Findings, PushKeepsListsInStep) {
  // push_warning and push_error append in call order and attach no position.
  Findings f;
  f.push_warning(DiagnosticCode::UnlabeledFullScan, "w1");
  f.push_error(DiagnosticCode::UnknownNodeLabel, "e1",
               Suggestion{":A", ":B", "Replace :A with :B"});
  f.push_error(DiagnosticCode::UnknownNodeLabel, "e1");
  f.push_error(DiagnosticCode::UnboundVariable, "w1");
  ValidationResult r;
  r.diagnostics = f.take_diagnostics();
  // errors() keeps the error messages in push order and skips the warning. None of them is a
  // ParseError, so semantic_errors matches errors and syntax_errors is empty.
  EXPECT_EQ(r.errors(), (std::vector<std::string_view>{"e1", "e1", "w1"}));
  EXPECT_EQ(r.semantic_errors(), r.errors());
  EXPECT_TRUE(r.syntax_errors().empty());
  EXPECT_EQ(r.warnings(), (std::vector<std::string_view>{"w1"}));
  EXPECT_EQ(r.count(MessageList::Errors), 3u);
  ASSERT_EQ(r.diagnostics.size(), 4u);
  EXPECT_EQ(r.diagnostics[0].severity, Severity::Warning);
  EXPECT_EQ(r.diagnostics[1].severity, Severity::Error);
  // Only the push that was given a Suggestion carries one; the second "e1" error has none.
  EXPECT_NE(r.diagnostics[1].suggestion, nullptr);
  EXPECT_EQ(r.diagnostics[2].suggestion, nullptr);
  for (const ValidationDiagnostic& d : r.diagnostics) EXPECT_FALSE(d.position.has_value());
  // Equal messages are one text, whatever the finding's code or severity.
  EXPECT_EQ(r.diagnostics[1].message, r.diagnostics[2].message);
  EXPECT_EQ(r.diagnostics[0].message, r.diagnostics[3].message);
  EXPECT_NE(r.diagnostics[0].message, r.diagnostics[1].message);
}

}  // namespace
}  // namespace quarlen::validator
