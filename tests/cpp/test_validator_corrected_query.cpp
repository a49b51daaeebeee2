// The corrected query and the message templates, on hand-made findings: what Python only sees
// through whole validations.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "diagnostics.h"
#include "parser/recognizer.h"
#include "validator/validate.h"

namespace quarlen {
namespace {

ValidationDiagnostic error_with(DiagnosticCode code, const std::string& original,
                                const std::string& replacement) {
  return ValidationDiagnostic{"e", Suggestion{original, replacement, "d"}, std::nullopt,
                              Severity::Error, code};
}

ValidationDiagnostic label(const std::string& original, const std::string& replacement) {
  return error_with(DiagnosticCode::UnknownNodeLabel, original, replacement);
}

ValidationDiagnostic rel_type(const std::string& original, const std::string& replacement) {
  return error_with(DiagnosticCode::UnknownRelType, original, replacement);
}

ValidationDiagnostic property(const std::string& original, const std::string& replacement) {
  return error_with(DiagnosticCode::UnknownNodePropertyOnVar, original, replacement);
}

ValidationDiagnostic error_without() {
  return ValidationDiagnostic{"e", std::nullopt, std::nullopt, Severity::Error,
                              DiagnosticCode::UnboundVariable};
}

ValidationDiagnostic warning() {
  return ValidationDiagnostic{"w", std::nullopt, std::nullopt, Severity::Warning,
                              DiagnosticCode::UnlabeledFullScan};
}

struct Case {
  const char* name;
  std::string query;
  std::vector<ValidationDiagnostic> diagnostics;
  std::optional<std::string> expected;
};

TEST(CorrectedQuery, Table) {
  const std::vector<Case> cases = {
      {"no findings", "MATCH (n) RETURN n", {}, std::nullopt},
      {"warnings only", "MATCH (n) RETURN n", {warning(), warning()}, std::nullopt},
      {"one error without suggestion",
       "MATCH (n:Persn) RETURN x",
       {label(":Persn", ":Person"), error_without()},
       std::nullopt},
      {"warning without suggestion does not block",
       "MATCH (n:Persn) RETURN n",
       {warning(), label(":Persn", ":Person")},
       "MATCH (n:Person) RETURN n"},
      {"every occurrence replaced once",
       "MATCH (a:Persn), (b:Persn) RETURN a",
       {label(":Persn", ":Person"), label(":Persn", ":Person")},
       "MATCH (a:Person), (b:Person) RETURN a"},
      {"duplicate pair applied once",
       "MATCH (n:P) WHERE n.nam = 1 RETURN n.nam",
       {property("nam", "name"), property("nam", "name")},
       "MATCH (n:P) WHERE n.name = 1 RETURN n.name"},
      {"replacement text is not searched again",
       "RETURN n.nam",
       {property("nam", "namnam"), property("namnam", "x")},
       "RETURN n.namnam"},
      {"a shorter name is not replaced inside a longer one",
       "MATCH (a:Per), (b:Persn) RETURN a",
       {label(":Per", ":Pet"), label(":Persn", ":Person")},
       "MATCH (a:Pet), (b:Person) RETURN a"},
      {"a replaced name is not replaced again",
       "MATCH (a:Abc) RETURN a",
       {label(":Abc", ":Xy"), label(":Xy", ":Z")},
       "MATCH (a:Xy) RETURN a"},
      {"same original, different replacements: the first wins",
       "RETURN n.ab",
       {property("ab", "abc"), property("ab", "x")},
       "RETURN n.abc"},
      {"whole names only",
       "MATCH (n:P) RETURN n.nam, n.name, n.nama, n.anam",
       {property("nam", "name")},
       "MATCH (n:P) RETURN n.name, n.name, n.nama, n.anam"},
      {"case-sensitive",
       "MATCH (n:persn) RETURN n",
       {label(":Persn", ":Person")},
       "MATCH (n:persn) RETURN n"},
      {"present even when nothing occurs",
       "MATCH (n:Person) RETURN n",
       {label(":Persn", ":Person")},
       "MATCH (n:Person) RETURN n"},
      {"blanks and comments after the colon",
       "MATCH (n: Persn), (m:/* c */ Persn), (o:// c\nPersn) RETURN n",
       {label(":Persn", ":Person")},
       "MATCH (n: Person), (m:/* c */ Person), (o:// c\nPerson) RETURN n"},
      {"not inside string literals or comments",
       "MATCH (n:Persn) /* :Persn */ WHERE n.x = ':Persn' // :Persn\nRETURN n",
       {label(":Persn", ":Person")},
       "MATCH (n:Person) /* :Persn */ WHERE n.x = ':Persn' // :Persn\nRETURN n"},
      {"property keys after a dot and as map keys, not in strings",
       "MATCH (n:P {nam: 'nam'}) SET n.nam = {nam: n. nam} RETURN n.`nam`",
       {property("nam", "name")},
       "MATCH (n:P {name: 'nam'}) SET n.name = {name: n. name} RETURN n.`nam`"},
      {"labels, types and keys are kept apart",
       "MATCH (n:Nam)-[:Nam]->(m {Nam: 1}) SET m:Nam RETURN n.Nam",
       {label(":Nam", ":Name")},
       "MATCH (n:Name)-[:Nam]->(m {Nam: 1}) SET m:Name RETURN n.Nam"},
      {"types after their colon, also after a bar with or without one",
       "MATCH ()-[:Knws|:Knws| /* : */ Knws|Knws]->() RETURN 1",
       {rel_type(":Knws", ":KNOWS")},
       "MATCH ()-[:KNOWS|:KNOWS| /* : */ KNOWS|KNOWS]->() RETURN 1"},
      {"a type is not a label",
       "MATCH (n:Knws)-[:Knws]->() RETURN n",
       {rel_type(":Knws", ":KNOWS")},
       "MATCH (n:Knws)-[:KNOWS]->() RETURN n"},
      {"names as written, backticks and all",
       "MATCH (n:`Pérsn`)-[:`K N`]->(m:Persn) RETURN n.`my key`, n.`Pérsn`",
       {label(":`Pérsn`", ":Person"), rel_type(":`K N`", ":KNOWS"), property("`my key`", "key")},
       "MATCH (n:Person)-[:KNOWS]->(m:Persn) RETURN n.key, n.`Pérsn`"},
      {"a suggestion without its colon renames no label",
       "MATCH (n:Persn) RETURN n",
       {label("Persn", "Person")},
       "MATCH (n:Persn) RETURN n"},
  };
  for (const Case& c : cases) {
    auto run = parser::CypherParser::parse(parser::Rule::cypher, c.query);
    const auto* parsed = std::get_if<parser::PairList>(&run);
    ASSERT_NE(parsed, nullptr) << c.name;
    EXPECT_EQ(corrected_query(*parsed, c.diagnostics), c.expected) << c.name;
  }
}

TEST(DiagnosticTable, CodesNamesAndSeverities) {
  struct Row {
    DiagnosticCode code;
    int number;
    const char* text;
    const char* name;
    Severity severity;
  };
  const Row rows[] = {
      {DiagnosticCode::ParseError, 0, "E101", "ParseError", Severity::Error},
      {DiagnosticCode::UnknownRelType, 4, "E211", "UnknownRelType", Severity::Error},
      {DiagnosticCode::PaginationTypeFloat, 17, "E614", "PaginationTypeFloat", Severity::Error},
      {DiagnosticCode::WrongArity, 18, "E603", "WrongArity", Severity::Error},
      {DiagnosticCode::CartesianProduct, 19, "W101", "CartesianProduct", Severity::Warning},
      {DiagnosticCode::UnboundedVarLength, 23, "W202", "UnboundedVarLength", Severity::Warning},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(static_cast<int>(r.code), r.number) << r.text;
    EXPECT_EQ(code_text(r.code), r.text);
    EXPECT_EQ(code_name(r.code), r.name);
    EXPECT_EQ(code_severity(r.code), r.severity) << r.text;
  }
  EXPECT_EQ(severity_name(Severity::Error), "error");
  EXPECT_EQ(severity_name(Severity::Warning), "warning");
}

TEST(DiagnosticTable, MessagesInsertValuesVerbatim) {
  EXPECT_EQ(format_message(DiagnosticCode::UnknownNodeLabel, {"Persn", ", did you mean :Person?"}),
            "Unknown node label: :Persn, did you mean :Person?");
  EXPECT_EQ(format_message(DiagnosticCode::UnknownNodeLabel, {"{}x", ""}),
            "Unknown node label: :{}x");
  EXPECT_EQ(format_message(DiagnosticCode::WrongArity, {"toUpper", "1", "2"}),
            "Function toUpper() expects 1 argument(s), got 2");
  EXPECT_EQ(format_message(DiagnosticCode::ParseError, {"line 1\nbad"}), "line 1\nbad");
}

TEST(Findings, PushKeepsListsInStep) {
  Findings f;
  f.push_warning(DiagnosticCode::UnlabeledFullScan, "w1");
  f.push_error(DiagnosticCode::UnknownNodeLabel, "e1",
               Suggestion{":A", ":B", "Replace :A with :B"});
  f.push_error(DiagnosticCode::UnknownNodeLabel, "e1");
  EXPECT_EQ(f.errors(), (std::vector<std::string>{"e1", "e1"}));
  EXPECT_EQ(f.warnings(), (std::vector<std::string>{"w1"}));
  ASSERT_EQ(f.diagnostics().size(), 3u);
  EXPECT_EQ(f.diagnostics()[0].severity, Severity::Warning);
  EXPECT_EQ(f.diagnostics()[1].severity, Severity::Error);
  EXPECT_TRUE(f.diagnostics()[1].suggestion.has_value());
  EXPECT_FALSE(f.diagnostics()[2].suggestion.has_value());
  for (const ValidationDiagnostic& d : f.diagnostics()) EXPECT_FALSE(d.position.has_value());
}

}  // namespace
}  // namespace quarlen
