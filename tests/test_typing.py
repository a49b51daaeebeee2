"""The type stub as a user's type checker reads it: ordinary code passes `mypy --strict`, and what
the module refuses at run time fails type-checking wherever a type can say so."""

import json
import os
import pathlib
import re
import site
import subprocess
import sys

import pytest

import quarlen
from support import run_mypy

mypy = pytest.importorskip("mypy")

EXAMPLE = pathlib.Path(__file__).resolve().parent.parent / "examples" / "typed_checks.py"

PRELUDE = """\
from collections import defaultdict
from collections.abc import Sequence

from quarlen import CypherGenerator, Quarlen, Schema, parse_query

schema = Schema({"Person": ["name"]}, {"KNOWS": ("Person", "Person", [])})
validator = Quarlen(schema)
result = validator.validate("MATCH (p:Person) RETURN p.name")
diagnostic = validator.validate("MATCH (n) RETURN n").diagnostics[0]
generator = CypherGenerator(schema, seed=1)
"""

# (what the code does, the code, the error code mypy gives on its last line or None when it must
# pass, the exception it raises when run or None when it runs).
CASES = [
    ("dicts of lists, as variables",
     'nodes = {"Person": ["name", "born"], "Movie": ["title"]}\n'
     'rels = {"ACTED_IN": ("Person", "Movie", ["roles"])}\n'
     "Schema(nodes, rels)", None, None),
    ("dicts of tuples, as variables",
     'nodes = {"Person": ("name", "born")}\nrels = {"KNOWS": ("Person", "Person", ())}\n'
     "Schema(nodes, rels)", None, None),
    ("lists and tuples in one dict",
     'nodes = {"Person": ["name"], "Movie": ("title",)}\nSchema(nodes, {})', None, None),
    ("a dict annotated with Sequence",
     'nodes: dict[str, Sequence[str]] = {"Person": ["name"]}\nSchema(nodes, {})', None, None),
    ("a dict subclass",
     "nodes: defaultdict[str, list[str]] = defaultdict(list)\nSchema(nodes, {})", None, None),
    ("the dict form read back", "Schema.from_dict(schema.to_dict())", None, None),
    ("a tuple of queries", 'validator.validate_batch(("RETURN 1", "RETURN 2"))', None, None),
    ("the corrected query after a None test",
     "if result.fixed_query is not None:\n    result.fixed_query.strip()", None, None),
    ("bytes as a query", 'validator.validate(b"RETURN 1")', "arg-type", TypeError),
    ("bytes to parse_query", 'parse_query(b"RETURN 1")', "arg-type", TypeError),
    ("bytes in a list of queries", 'validator.validate_batch([b"RETURN 1"])', "list-item", TypeError),
    ("a set of queries", 'validator.validate_batch({"RETURN 1"})', "arg-type", TypeError),
    ("bytes as schema JSON", 'Schema.from_json(b"{}")', "arg-type", TypeError),
    ("a list as the relationship triple",
     'rels = {"KNOWS": ["Person", "Person", ["since"]]}\nSchema({}, rels)', "arg-type",
     TypeError),
    ("a relationship pair without properties",
     'rels = {"KNOWS": ("Person", "Person")}\nSchema({}, rels)', "arg-type", TypeError),
    ("property names that are not str", 'Schema({"Person": [1, 2]}, {})', "type-var",
     TypeError),
    ("a list as the nodes", 'Schema([("Person", ["name"])], {})', "arg-type", TypeError),
    ("a dict where a Schema is wanted", 'Quarlen({"nodes": {}, "relationships": {}})',
     "arg-type", TypeError),
    ("a str as the seed", 'CypherGenerator(schema, seed="1")', "arg-type", TypeError),
    ("a str as the count", 'generator.generate_batch("create", "2")', "arg-type", TypeError),
    ("the optional corrected query used as str", "result.fixed_query.strip()", "union-attr",
     AttributeError),
    ("the optional position used as int", "diagnostic.position_line + 1", "operator",
     TypeError),
    ("the endpoints of an undeclared type unpacked",
     'source, target = schema.rel_endpoints("LIKES")', "misc", TypeError),
    ("a result's property assigned", "result.is_valid = True", "misc", AttributeError),
    ("a diagnostic's property assigned", 'diagnostic.code = "E000"', "misc", AttributeError),
    ("the validator's schema assigned", "validator.schema = schema", "misc", AttributeError),
    ("a QueryInfo property assigned", 'parse_query("RETURN 1").errors = []', "misc",
     AttributeError),
]


@pytest.fixture(scope="module")
def case_errors(tmp_path_factory):
    """Every case as a function of one file, checked in one mypy run: {case: the error codes on its
    last line}, with errors on any other line under the key (line, "elsewhere")."""
    folder = tmp_path_factory.mktemp("typing")
    lines = PRELUDE.splitlines()
    last_lines = {}
    for number, (name, code, _, _) in enumerate(CASES):
        lines.append(f"\n\ndef case_{number}() -> None:")
        lines.extend("    " + line for line in code.splitlines())
        last_lines[len("\n".join(lines).splitlines())] = name
    path = folder / "cases.py"
    path.write_text("\n".join(lines) + "\n")
    run = run_mypy([path], folder / "cache")
    errors = {name: [] for name, *_ in CASES}
    for line, error in re.findall(r"^\S*cases\.py:(\d+): error: .*\[([\w-]+)\]$", run.stdout, re.M):
        errors.setdefault(last_lines.get(int(line), (line, "elsewhere")), []).append(error)
    assert run.returncode in (0, 1), run.stdout + run.stderr
    return errors, run.stdout


@pytest.mark.parametrize("name, code, error, exception", CASES, ids=[c[0] for c in CASES])
def test_stub_types_what_the_module_accepts_and_refuses(case_errors, name, code, error, exception):
    errors, report = case_errors
    assert not [key for key in errors if isinstance(key, tuple)], report
    assert errors[name] == ([] if error is None else [error]), report
    namespace = {}
    exec(PRELUDE, namespace)
    if exception is None:
        exec(code, namespace)
    else:
        with pytest.raises(exception):
            exec(code, namespace)


def test_typed_example_passes_strict_checking_and_runs(tmp_path):
    run = run_mypy([EXAMPLE], tmp_path)
    assert run.returncode == 0, run.stdout + run.stderr
    subprocess.run([sys.executable, str(EXAMPLE)], capture_output=True, text=True, check=True)


# Programs that use the package as a whole, each in a file of its own: (what the program does, its
# code, the error code mypy gives on its last line or None when it must pass, and the rule pyright
# in strict mode finds broken there or None). Both checkers see exactly the names the package
# exports, with their types.
PROGRAMS = [
    ("every name by a star import",
     "from quarlen import *\n\n"
     'schema = Schema({"Person": ["name"]}, {"KNOWS": ("Person", "Person", [])})\n'
     'result: ValidationResult = Quarlen(schema).validate("MATCH (p:Person) RETURN p.name")\n'
     "diagnostics: list[ValidationDiagnostic] = result.diagnostics\n"
     'info: QueryInfo = parse_query("MATCH (p:Person) RETURN p")\n'
     'texts: list[str] = CypherGenerator(schema, seed=1).generate_batch("create", 2)',
     None, None),
    ("every name through the package",
     "import quarlen\n\n"
     'schema = quarlen.Schema({"Person": ["name"]}, {})\n'
     'result: quarlen.ValidationResult = quarlen.Quarlen(schema).validate("RETURN 1")\n'
     "diagnostics: list[quarlen.ValidationDiagnostic] = result.diagnostics\n"
     'info: quarlen.QueryInfo = quarlen.parse_query("RETURN 1")\n'
     'texts: list[str] = quarlen.CypherGenerator(schema).generate_batch("create", 2)\n'
     "names: list[str] = quarlen.__all__\n"
     "version: str = quarlen.__version__",
     None, None),
    ("the version used as a number", "import quarlen\n\nnumber = quarlen.__version__ + 1",
     "operator", "reportOperatorIssue"),
    ("the panic exception, which the module does not export",
     "from quarlen import *\n\npanic: type[BaseException] = PanicException", "name-defined",
     "reportUndefinedVariable"),
]


@pytest.fixture(scope="module")
def program_files(tmp_path_factory):
    """Every program as a file of its own: {program: its path, the number of its last line}."""
    folder = tmp_path_factory.mktemp("programs")
    files = {}
    for number, (name, code, _, _) in enumerate(PROGRAMS):
        path = folder / f"program_{number}.py"
        path.write_text(code + "\n")
        files[name] = path, len(code.splitlines())
    return folder, files


@pytest.mark.parametrize("name, code, error, rule", PROGRAMS, ids=[p[0] for p in PROGRAMS])
def test_program_passes_mypy_and_runs(program_files, tmp_path, name, code, error, rule):
    folder, files = program_files
    path, last = files[name]
    run = run_mypy([path], tmp_path)
    found = re.findall(rf"^\S*{path.name}:(\d+): error: .*\[([\w-]+)\]$", run.stdout, re.M)
    assert found == ([] if error is None else [(str(last), error)]), run.stdout + run.stderr
    if error is None:
        subprocess.run([sys.executable, str(path)], capture_output=True, text=True, check=True)


@pytest.fixture(scope="module")
def pyright_findings(program_files):
    """pyright in strict mode over every program, against the quarlen that this interpreter
    imports: {file name: [(line, rule)]} for its errors and warnings."""
    pytest.importorskip("pyright")
    folder, _ = program_files
    # pyright refuses a star import from any installed library, whatever the library exports; the
    # rule is one of style, the same for every package, and is left out so that what the programs
    # show is what pyright sees of quarlen's names.
    config = {"typeCheckingMode": "strict", "pythonVersion": "3.13", "pythonPlatform": "Linux",
              "reportWildcardImportFromLibrary": "none"}
    package_parent = str(pathlib.Path(quarlen.__file__).parent.parent)
    if package_parent not in site.getsitepackages():
        config["extraPaths"] = [package_parent]
    (folder / "pyrightconfig.json").write_text(json.dumps(config))
    # The checker's own look for a newer release of itself would go to the network. A sanitizer
    # runtime preloaded into this interpreter stays out of the checker's Node.js.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    env["PYRIGHT_PYTHON_IGNORE_WARNINGS"] = "1"
    run = subprocess.run([sys.executable, "-m", "pyright", "--outputjson", "--pythonpath",
                          sys.executable, "--project", str(folder)], cwd=folder, env=env,
                         capture_output=True, text=True, timeout=300)
    assert run.returncode in (0, 1), run.stdout + run.stderr
    findings = {}
    for item in json.loads(run.stdout)["generalDiagnostics"]:
        if item["severity"] in ("error", "warning"):
            findings.setdefault(pathlib.Path(item["file"]).name, []).append(
                (item["range"]["start"]["line"] + 1, item.get("rule", item["message"])))
    return findings


@pytest.mark.parametrize("name, code, error, rule", PROGRAMS, ids=[p[0] for p in PROGRAMS])
def test_program_passes_pyright(program_files, pyright_findings, name, code, error, rule):
    path, last = program_files[1][name]
    findings = pyright_findings.get(path.name, [])
    if rule is None:
        assert findings == []
    else:
        # Strict mode adds that what a wrong line makes has an unknown type.
        assert (last, rule) in findings and {line for line, _ in findings} == {last}, findings
