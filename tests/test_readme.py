"""The README as a user reads it: every Python block runs and passes `mypy --strict`, and every
output it shows (the `#` lines directly under a print call) is what the build prints. So is the
shown output of examples/validate.py, the table of diagnostic codes is the module's own, and the
layout map names every file of its folders."""

import ast
import fnmatch
import json
import pathlib
import re
import subprocess
import sys

import pytest

from quarlen import Quarlen, Schema
from support import DIAGNOSTICS_DEF, diagnostic_codes, run_mypy

ROOT = pathlib.Path(__file__).resolve().parent.parent
README = (ROOT / "README.md").read_text()
BLOCKS = re.findall(r"^```python\n(.*?)^```$", README, re.M | re.S)

# Runs the blocks given on stdin one after the other in one namespace, as a reader pasting them
# into one interpreter would, and writes what each print call printed, by block and line, as JSON.
RUNNER = r"""
import builtins, io, json, sys, traceback

blocks = json.load(sys.stdin)
printed, failure = [], None
original_print = builtins.print


def recording_print(*args, file=None, **kwargs):
    if file is not None:
        return original_print(*args, file=file, **kwargs)
    text = io.StringIO()
    original_print(*args, file=text, **kwargs)
    printed.append([index, sys._getframe(1).f_lineno, text.getvalue()])


builtins.print = recording_print
namespace = {"__name__": "__main__"}
for index, code in enumerate(blocks):
    try:
        exec(compile(code, f"README block {index}", "exec"), namespace)
    except BaseException:
        failure = [index, traceback.format_exc()]
        break
builtins.print = original_print
json.dump({"printed": printed, "failure": failure}, sys.stdout)
"""


def shown_outputs(code):
    """{line of a print call: the lines its `#` comments show}, for the print calls that have
    comment lines directly under them (a lone `#` shows an empty line)."""
    lines = code.splitlines()
    shown = {}
    for node in ast.walk(ast.parse(code)):
        if not (isinstance(node, ast.Expr) and isinstance(node.value, ast.Call)
                and isinstance(node.value.func, ast.Name) and node.value.func.id == "print"):
            continue
        comments = []
        for line in lines[node.end_lineno:]:
            if not line.strip().startswith("#"):
                break
            comments.append(re.sub(r"^# ?", "", line.strip()).rstrip())
        if comments:
            shown[node.lineno] = comments
    return shown


@pytest.fixture(scope="module")
def readme_run():
    run = subprocess.run([sys.executable, "-c", RUNNER], input=json.dumps(BLOCKS),
                         capture_output=True, text=True, timeout=300, cwd=ROOT)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)


def test_readme_has_python_blocks():
    assert len(BLOCKS) >= 5


@pytest.mark.parametrize("index", range(len(BLOCKS)))
def test_readme_block_prints_what_it_shows(readme_run, index):
    failure = readme_run["failure"]
    assert failure is None or failure[0] > index, failure and failure[1]
    for line, shown in shown_outputs(BLOCKS[index]).items():
        text = "".join(t for i, at, t in readme_run["printed"] if (i, at) == (index, line))
        assert text, f"block {index}, line {line}: the print call printed nothing"
        printed = [out.rstrip() for out in text.removesuffix("\n").split("\n")]
        assert printed == shown, f"block {index}, line {line}"


def test_readme_blocks_pass_strict_type_checking(tmp_path):
    pytest.importorskip("mypy")
    # As they run: one after the other, each seeing the names of those before it.
    path = tmp_path / "readme_blocks.py"
    path.write_text("\n".join(BLOCKS))
    run = run_mypy([path], tmp_path / "cache")
    assert run.returncode == 0, run.stdout + run.stderr


def test_validate_example_prints_what_the_readme_shows():
    shown = re.search(r"<!-- the output of examples/validate.py -->\n```text\n(.*?)^```$", README,
                      re.M | re.S)
    assert shown, "the README shows no output of examples/validate.py"
    run = subprocess.run([sys.executable, str(ROOT / "examples" / "validate.py")],
                         capture_output=True, text=True, check=True, timeout=60)
    assert run.stdout == shown.group(1)


# The table of codes: | code | name | severity | suggestion | found when | example |
TABLE_ROWS = re.findall(r"^\| ([EW]\d{3}) \| `(\w+)` \| (\w+) \| (\w+) \| [^|]+ \| `([^`]+)` \|$",
                        README, re.M)
EXAMPLE_SCHEMA = Schema(
    {"Person": ["name", "born"], "Movie": ["title", "released"]},
    {"ACTED_IN": ("Person", "Movie", ["roles"])},
)


def test_readme_table_lists_every_code_as_the_module_defines_it():
    renames = dict(re.findall(r'^QUARLEN_DIAGNOSTIC\(\s*\w+,\s*"(\w+)",\s*"\w+",\s*\w+,\s*(\w+),',
                              DIAGNOSTICS_DEF.read_text(), re.M))
    table = {code: (name, severity, suggestion) for code, name, severity, suggestion, _ in TABLE_ROWS}
    expected = {code: (name, severity, "no" if renames[code] == "None" else "yes")
                for code, (name, severity) in diagnostic_codes().items()}
    assert table == expected
    assert [row[0] for row in TABLE_ROWS] == sorted(expected)


@pytest.mark.parametrize("code, example", [(row[0], row[4]) for row in TABLE_ROWS])
def test_readme_table_example_reports_its_code(code, example):
    result = Quarlen(EXAMPLE_SCHEMA).validate(example)
    assert [d.code for d in result.diagnostics] == [code]


# The layout map: one bullet per folder, "- `folder/`...", up to the next section. Files are named
# in backticks by their name or by a pattern (`ast.*`, `grammar_*.cpp`); the scripts of tools/
# have no extension and are named as they are. The test suites are described, not listed.
LAYOUT = README[README.index("## Layout\n"):]
LAYOUT = LAYOUT[:LAYOUT.index("\n## ", 1)]
MAP = {folder: re.findall(r"`([^`]+)`", text)
       for folder, text in re.findall(r"^- `([\w/]+/)`(.*?)(?=^- |\Z)", LAYOUT, re.M | re.S)}
LISTED_ONLY_BY_KIND = {"tests/", "tests/cpp/"}


def named_files(folder):
    """The backticked words of a folder's bullet that name files."""
    shape = r"[\w-]+\.[\w.*]+|[\w-]*\*[\w.*]*" + (r"|[a-z][a-z-]*" if folder == "tools/" else "")
    return [word for word in MAP[folder] if re.fullmatch(shape, word)]


def files_of(folder):
    return sorted(p.name for p in (ROOT / folder).iterdir()
                  if p.is_file() and not p.name.startswith("."))


def test_layout_map_has_the_folders():
    assert {"src/", "src/parser/", "src/validator/", "src/generator/", "src/bindings/",
            "python/quarlen/", "tools/"} <= set(MAP)


@pytest.mark.parametrize("folder", sorted(set(MAP) - LISTED_ONLY_BY_KIND))
def test_layout_map_names_every_file_of_its_folder(folder):
    names = named_files(folder)
    unnamed = [f for f in files_of(folder) if not any(fnmatch.fnmatchcase(f, n) for n in names)]
    assert not unnamed, f"{folder}: not in the layout map: {unnamed}"


@pytest.mark.parametrize("folder", sorted(MAP))
def test_every_file_the_layout_map_names_exists(folder):
    # A bullet may name a file of another mapped folder, as the parser's does the shared headers.
    everywhere = [f for other in MAP for f in files_of(other)]
    missing = [name for name in named_files(folder)
               if not any(fnmatch.fnmatchcase(f, name) for f in files_of(folder))
               and not any(fnmatch.fnmatchcase(f, name) for f in everywhere)]
    assert not missing, f"{folder}: named in the layout map, but no such file: {missing}"
