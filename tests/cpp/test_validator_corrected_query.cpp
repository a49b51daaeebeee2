// The corrected query and the message templates, on hand-made findings: what Python only sees
// through whole validations.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "validator/validate.h"

namespace quarlen {
namespace {

ValidationDiagnostic error_with(const std::string& original, const std::string& replacement) {
  return ValidationDiagnostic{"e", Suggestion{original, replacement, "d"}, std::nullopt,
                              Severity::Error, DiagnosticCode::UnknownNodeLabel};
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
       {error_with(":Persn", ":Person"), error_without()},
       std::nullopt},
      {"warning without suggestion does not block",
       "MATCH (n:Persn) RETURN n",
       {warning(), error_with(":Persn", ":Person")},
       "MATCH (n:Person) RETURN n"},
      {"every occurrence replaced once",
       "MATCH (a:Persn), (b:Persn) RETURN a",
       {error_with(":Persn", ":Person"), error_with(":Persn", ":Person")},
       "MATCH (a:Person), (b:Person) RETURN a"},
      {"duplicate pair applied once",
       "MATCH (n:P) WHERE n.nam = 1 RETURN n.nam",
       {error_with("nam", "name"), error_with("nam", "name")},
       "MATCH (n:P) WHERE n.name = 1 RETURN n.name"},
      {"replacement text is not searched again",
       "RETURN n.nam",
       {error_with("nam", "namnam")},
       "RETURN n.namnam"},
      {"longest original first",
       "MATCH (a:Per), (b:Persn) RETURN a",
       {error_with(":Per", ":Pet"), error_with(":Persn", ":Person")},
       // :Persn goes first; the later :Per step then also rewrites the inserted :Person.
       "MATCH (a:Pet), (b:Petson) RETURN a"},
      {"equal lengths keep diagnostic order",
       "MATCH (a:Ab) RETURN a",
       {error_with(":Ab", ":Cd"), error_with(":Cd", ":Ef")},
       "MATCH (a:Ef) RETURN a"},
      {"each step works on the previous result",
       "MATCH (a:Abc) RETURN a",
       {error_with(":Abc", ":Xy"), error_with(":Xy", ":Z")},
       "MATCH (a:Z) RETURN a"},
      {"same original, different replacements both kept",
       "RETURN n.ab",
       {error_with("ab", "abc"), error_with("ab", "x")},
       "RETURN n.xc"},
      {"non-overlapping left to right", "aaaa", {error_with("aa", "b")}, "bb"},
      {"case-sensitive", "MATCH (n:persn) RETURN n", {error_with(":Persn", ":Person")},
       "MATCH (n:persn) RETURN n"},
      {"present even when nothing occurs",
       "MATCH (n: Persn) RETURN n",
       {error_with(":Persn", ":Person")},
       "MATCH (n: Persn) RETURN n"},
      {"inside string literals too",
       "MATCH (n:Persn) RETURN ':Persn'",
       {error_with(":Persn", ":Person")},
       "MATCH (n:Person) RETURN ':Person'"},
      {"non-ASCII bytes", "MATCH (n:Pérsn) RETURN n", {error_with(":Pérsn", ":Person")},
       "MATCH (n:Person) RETURN n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(corrected_query(c.query, c.diagnostics), c.expected) << c.name;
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
