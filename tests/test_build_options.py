"""What a build of the sources asks of the compiler: warnings are errors only in a build that asks
for it with the project's own option, never because of the environment a user's CI sets."""

import json
import os
import pathlib
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent

# (what the build is, variables added to the environment, CMake arguments, -Werror expected)
BUILDS = [
    ("a plain build", {}, [], False),
    ("a build in a CI service", {"CI": "true"}, [], False),
    ("a build in a CI service that turns the option off", {"CI": "true"},
     ["-DQUARLEN_WERROR=OFF"], False),
    ("a build that asks for it", {}, ["-DQUARLEN_WERROR=ON"], True),
]


@pytest.mark.parametrize("name, variables, arguments, werror", BUILDS, ids=[b[0] for b in BUILDS])
def test_warnings_are_errors_only_when_asked_for(tmp_path, name, variables, arguments, werror):
    if shutil.which("cmake") is None:
        pytest.skip("no cmake on PATH")
    # The configure step alone: the compile commands say which flags every source gets. A sanitizer
    # runtime preloaded into this interpreter stays out of the compiler's processes.
    env = {k: v for k, v in os.environ.items() if k not in ("CI", "LD_PRELOAD")} | variables
    run = subprocess.run(["cmake", "-S", str(ROOT), "-B", str(tmp_path),
                          "-DQUARLEN_BUILD_MODULE=OFF", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON",
                          *arguments], env=env, capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stdout + run.stderr
    commands = [entry["command"] for entry in
                json.loads((tmp_path / "compile_commands.json").read_text())]
    assert commands
    assert {" -Werror" in command for command in commands} == {werror}
