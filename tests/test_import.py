import importlib.metadata
import pathlib
import tomllib

import quarlen

PYPROJECT = pathlib.Path(__file__).resolve().parent.parent / "pyproject.toml"


def test_package_reexports_native_module():
    import quarlen._quarlen as native

    assert quarlen.__all__ == native.__all__


def test_package_names_are_the_native_objects():
    import quarlen._quarlen as native

    assert {name: getattr(quarlen, name) for name in quarlen.__all__} == {
        name: getattr(native, name) for name in native.__all__}


def test_version_is_that_of_the_install_record_and_the_project():
    project = tomllib.loads(PYPROJECT.read_text())["project"]["version"]
    assert quarlen.__version__ == importlib.metadata.version("quarlen") == project
