"""ValidationResult and ValidationDiagnostic: properties, invariants, dict, JSON and text forms."""

import json

import pytest

from quarlen import Quarlen, Schema, ValidationDiagnostic, ValidationResult


@pytest.fixture(scope="module")
def validator():
    return Quarlen(
        Schema(
            {"Person": ["name", "age"], "Movie": ["title"]},
            {"ACTED_IN": ("Person", "Movie", ["role"])},
        )
    )


@pytest.fixture(scope="module")
def person_only():
    return Quarlen(Schema({"Person": ["name"]}, {}))


SYNTAX_ERROR = "MATCH (n:Person RETURN n"

# Queries covering every shape of result: valid, warnings only, semantic errors with and without
# suggestions, syntax errors, and texts with characters that the JSON and repr forms escape.
QUERIES = [
    "MATCH (p:Person) RETURN p.name",
    "MATCH (n) RETURN n",
    "MATCH (p:Persn) RETURN p",
    "MATCH (p:Persn), (q:Persn) RETURN p, q",
    "MATCH (p:Person) RETURN p.nmae",
    "MATCH (p:Xyz) RETURN p",
    "MATCH (p:Person)-[:ACTED_IN]->(m:Movie) RETURN p.name, m.title",
    "MATCH (p:Persn)-[:ACTD_IN]->(m:Movie) RETURN m.titel",
    "MATCH (n:`we\"ird\\label`) RETURN n",
    "MATCH (n:`caf\u00e9\u00a0x`) RETURN n",
    "MATCH (n:`tab\there`) RETURN n",
    "RETURN x",
    SYNTAX_ERROR,
    "",
    "MATCH (n)\nRETRN n",
]


def test_syntax_error_result(validator):
    r = validator.validate(SYNTAX_ERROR)
    assert not r.is_valid and not r and len(r) == 1
    [d] = r.diagnostics
    assert (d.code, d.code_name, d.severity) == ("E101", "ParseError", "error")
    assert r.errors == r.syntax_errors == [d.message]
    assert r.semantic_errors == [] and r.warnings == []
    assert r.fixed_query is None
    assert isinstance(d.position_line, int) and isinstance(d.position_col, int)
    assert d.position_line >= 1 and d.position_col >= 1
    assert d.suggestion_original is d.suggestion_replacement is d.suggestion_description is None


@pytest.mark.parametrize(
    "query, line, col",
    [
        ("", 1, 1),
        ("MATCH (n)\nRETRN n", 2, 1),
        ("MATCH (n)\r\n  RETRN n", 2, 3),
        ("RETURN 'caf\u00e9' +", 1, 16),
    ],
)
def test_syntax_error_position(validator, query, line, col):
    [d] = validator.validate(query).diagnostics
    assert d.code == "E101"
    assert (d.position_line, d.position_col) == (line, col)


def test_semantic_error_has_no_position(person_only):
    [d] = person_only.validate("MATCH (p:Persn) RETURN p").diagnostics
    assert d.code == "E201"
    assert d.position_line is None and d.position_col is None


@pytest.mark.parametrize("query", QUERIES)
def test_result_invariants(validator, query):
    r = validator.validate(query)
    assert r.errors == r.syntax_errors + r.semantic_errors
    assert not (r.syntax_errors and r.semantic_errors)
    assert len(r.syntax_errors) <= 1
    ds = r.diagnostics
    assert [d.message for d in ds if d.severity == "error"] == r.errors
    assert [d.message for d in ds if d.severity == "warning"] == r.warnings
    for d in ds:
        assert d.severity == ("error" if d.code.startswith("E") else "warning")
        suggestion = (d.suggestion_original, d.suggestion_replacement, d.suggestion_description)
        assert all(s is None for s in suggestion) or all(isinstance(s, str) for s in suggestion)
        assert (d.position_line is None) == (d.position_col is None)
        assert d.position_line is None or d.code == "E101"
    assert r.is_valid is (not r.errors)
    assert bool(r) is r.is_valid
    assert len(r) == len(r.errors)
    if r.is_valid:
        assert r.fixed_query is None
    if r.fixed_query is not None:
        assert all(d.suggestion_replacement is not None for d in ds if d.severity == "error")


def test_warnings_only_result_is_true_with_length_zero(validator):
    r = validator.validate("MATCH (n) RETURN n")
    assert r.warnings and not r.errors
    assert r.is_valid and bool(r) and len(r) == 0
    assert all(d.severity == "warning" for d in r.diagnostics)
    assert "W201" in [d.code for d in r.diagnostics]
    assert r.fixed_query is None


def expected_json_object(r):
    """The to_dict form with absent optional diagnostic members left out."""
    obj = r.to_dict()
    obj["diagnostics"] = [
        {k: v for k, v in d.items() if v is not None} for d in obj["diagnostics"]
    ]
    return obj


@pytest.mark.parametrize("query", QUERIES)
def test_json_is_compact_sorted_and_matches_dict(validator, query):
    r = validator.validate(query)
    text = r.to_json()
    # Python's writer with these options escapes exactly ", \ and characters below U+0020.
    assert text == json.dumps(
        expected_json_object(r), sort_keys=True, separators=(",", ":"), ensure_ascii=False
    )


def test_json_worked_example(person_only):
    r = person_only.validate("MATCH (p:Persn) RETURN p")
    assert r.to_json() == (
        '{"diagnostics":[{"code":"E201","code_name":"UnknownNodeLabel",'
        '"message":"Unknown node label: :Persn, did you mean :Person?","severity":"error",'
        '"suggestion_description":"Replace :Persn with :Person","suggestion_original":":Persn",'
        '"suggestion_replacement":":Person"}],'
        '"errors":["Unknown node label: :Persn, did you mean :Person?"],'
        '"fixed_query":"MATCH (p:Person) RETURN p","is_valid":false,'
        '"semantic_errors":["Unknown node label: :Persn, did you mean :Person?"],'
        '"syntax_errors":[],"warnings":[]}'
    )


def test_json_of_valid_result(validator):
    assert validator.validate("MATCH (p:Person) RETURN p.name").to_json() == (
        '{"diagnostics":[],"errors":[],"fixed_query":null,"is_valid":true,'
        '"semantic_errors":[],"syntax_errors":[],"warnings":[]}'
    )


def test_json_of_syntax_error_puts_position_after_message(validator):
    text = validator.validate(SYNTAX_ERROR).to_json()
    diagnostic = text[text.index("[{") + 1 : text.index("}]") + 1]
    keys = list(json.loads(diagnostic))
    assert keys == ["code", "code_name", "message", "position_col", "position_line", "severity"]


@pytest.mark.parametrize(
    "label, in_json",
    [
        ('`q"uote`', '`q\\"uote`'),
        ("`back\\slash`", "`back\\\\slash`"),
        ("`line\nfeed`", "`line\\nfeed`"),
        ("`caf\u00e9`", "`caf\u00e9`"),
        ("`del\x7f`", "`del\x7f`"),
        ("`esc\x1b`", "`esc\\u001b`"),
    ],
)
def test_json_escapes(person_only, label, in_json):
    text = person_only.validate(f"MATCH (p:{label}) RETURN p").to_json()
    assert f'"Unknown node label: :{in_json}"' in text


def test_dict_forms(person_only):
    r = person_only.validate("MATCH (p:Persn) RETURN p")
    d = r.to_dict()
    assert list(d) == [
        "is_valid", "errors", "syntax_errors", "semantic_errors", "warnings", "fixed_query",
        "diagnostics",
    ]
    assert d["is_valid"] is False
    assert d["fixed_query"] == "MATCH (p:Person) RETURN p"
    [diag] = r.diagnostics
    assert d["diagnostics"] == [diag.to_dict()]
    assert diag.to_dict() == {
        "code": "E201",
        "code_name": "UnknownNodeLabel",
        "severity": "error",
        "message": "Unknown node label: :Persn, did you mean :Person?",
        "suggestion_original": ":Persn",
        "suggestion_replacement": ":Person",
        "suggestion_description": "Replace :Persn with :Person",
        "position_line": None,
        "position_col": None,
    }
    assert list(diag.to_dict()) == list(d["diagnostics"][0])


def test_dict_of_syntax_error_has_all_nine_keys(validator):
    [diag] = validator.validate(SYNTAX_ERROR).diagnostics
    d = diag.to_dict()
    assert len(d) == 9
    assert d["suggestion_original"] is d["suggestion_replacement"] is None
    assert d["suggestion_description"] is None
    assert (d["position_line"], d["position_col"]) == (diag.position_line, diag.position_col)


def test_valid_result_dict(validator):
    d = validator.validate("MATCH (p:Person) RETURN p").to_dict()
    assert d == {
        "is_valid": True, "errors": [], "syntax_errors": [], "semantic_errors": [],
        "warnings": [], "fixed_query": None, "diagnostics": [],
    }


def test_result_repr(person_only):
    assert repr(person_only.validate("MATCH (p:Person) RETURN p")) == (
        "ValidationResult(is_valid=true, errors=[])"
    )
    assert repr(person_only.validate("MATCH (p:Persn) RETURN p")) == (
        'ValidationResult(is_valid=false, errors=["Unknown node label: :Persn, did you mean '
        ':Person?"])'
    )


def test_result_repr_escapes_but_diagnostic_repr_does_not(person_only):
    r = person_only.validate('MATCH (p:`a"b\\c\nd`) RETURN p')
    message = 'Unknown node label: :`a"b\\c\nd`'
    assert r.errors == [message]
    assert repr(r) == (
        'ValidationResult(is_valid=false, errors=["Unknown node label: :`a\\"b\\\\c\\nd`"])'
    )
    [d] = r.diagnostics
    assert repr(d) == f"ValidationDiagnostic(code='E201', severity='error', message='{message}')"


def test_diagnostic_repr_with_suggestion(person_only):
    [d] = person_only.validate("MATCH (p:Persn) RETURN p").diagnostics
    assert repr(d) == (
        "ValidationDiagnostic(code='E201', severity='error', message='Unknown node label: "
        ":Persn, did you mean :Person?', suggestion=':Person')"
    )


def test_warning_repr(validator):
    r = validator.validate("MATCH (n) RETURN n")
    d = next(d for d in r.diagnostics if d.code == "W201")
    assert repr(d) == (
        "ValidationDiagnostic(code='W201', severity='warning', message='MATCH contains an "
        "unlabeled node with no WHERE clause; this will scan all nodes in the graph')"
    )


def test_lists_are_fresh_on_every_read(person_only):
    r = person_only.validate("MATCH (p:Persn) RETURN p")
    for name in ("errors", "semantic_errors", "syntax_errors", "warnings"):
        first = getattr(r, name)
        first.append("x")
        assert getattr(r, name) == first[:-1]
    listed = r.diagnostics
    listed.clear()
    assert len(r.diagnostics) == 1
    first, second = r.diagnostics[0], r.diagnostics[0]
    assert first is not second and first != second
    assert first.to_dict() == second.to_dict()


def test_diagnostic_outlives_its_result(person_only):
    d = person_only.validate("MATCH (p:Persn) RETURN p").diagnostics[0]
    assert d.suggestion_replacement == ":Person"


@pytest.mark.parametrize(
    "attribute",
    ["is_valid", "errors", "syntax_errors", "semantic_errors", "warnings", "fixed_query",
     "diagnostics"],
)
def test_result_properties_are_read_only(validator, attribute):
    r = validator.validate("RETURN 1")
    with pytest.raises(AttributeError):
        setattr(r, attribute, None)
    with pytest.raises(AttributeError):
        delattr(r, attribute)


def test_methods_take_no_arguments(validator):
    r = validator.validate(SYNTAX_ERROR)
    for method in (r.to_dict, r.to_json, r.diagnostics[0].to_dict):
        with pytest.raises(TypeError):
            method(1)
