"""The native module: registration, class facts, argument binding errors, sub-interpreters."""

import ctypes
import os
import subprocess
import sys
import textwrap

import pytest

import quarlen._quarlen as native
from quarlen import Schema

REGISTRATION_ORDER = [
    "Schema",
    "Quarlen",
    "ValidationResult",
    "ValidationDiagnostic",
    "CypherGenerator",
    "QueryInfo",
    "parse_query",
]
CLASSES = REGISTRATION_ORDER[:-1]
WITHOUT_CONSTRUCTOR = ["ValidationResult", "ValidationDiagnostic", "QueryInfo"]


def test_all_holds_the_registered_names_in_order():
    assert native.__all__ == REGISTRATION_ORDER
    public = sorted(name for name in vars(native) if not name.startswith("__"))
    assert public == sorted(native.__all__)


def test_module_doc_is_empty():
    assert native.__doc__ == ""


def test_second_init_returns_the_same_module():
    init = ctypes.PyDLL(native.__file__).PyInit__quarlen
    init.restype = ctypes.py_object
    again = init()
    assert again is native
    assert again.Schema is Schema
    assert init() is native


def test_second_interpreter_gets_import_error():
    # Run in a child process: sub-interpreters should not share the test run's process state.
    code = textwrap.dedent(
        """
        import _interpreters
        import quarlen._quarlen
        probe = '''
        try:
            import quarlen._quarlen
        except ImportError as e:
            print("ImportError:", e)
        else:
            print("imported")
        '''
        iid = _interpreters.create(_interpreters.new_config("legacy"))
        _interpreters.exec(iid, probe)
        _interpreters.destroy(iid)
        import quarlen._quarlen as again
        print("main still works:", again.Schema({}, {}).node_labels())
        """
    )
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env,
                         timeout=60)
    assert out.returncode == 0, out.stderr
    lines = out.stdout.splitlines()
    assert lines[0].startswith("ImportError:") and "sub-interpreters" in lines[0]
    assert lines[1] == "main still works: []"


@pytest.mark.parametrize("name", CLASSES)
def test_class_facts(name):
    cls = getattr(native, name)
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == name and cls.__name__ == name
    assert cls.__bases__ == (object,)
    assert "__dict__" not in dir(cls) and "__weakref__" not in dir(cls)
    for slot in ("__eq__", "__lt__", "__hash__"):
        assert getattr(cls, slot) is getattr(object, slot)
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


@pytest.mark.parametrize("name", WITHOUT_CONSTRUCTOR)
def test_classes_without_constructor_cannot_be_instantiated(name):
    cls = getattr(native, name)
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        cls.__new__(cls)


def test_instances_compare_by_identity_and_are_closed():
    a, b = Schema({"A": []}, {}), Schema({"A": []}, {})
    assert a == a and a != b
    assert hash(a) == object.__hash__(a)
    with pytest.raises(AttributeError):
        a.anything = 1


def test_function_is_bound_to_the_module():
    assert native.parse_query.__module__ == "quarlen._quarlen"
    assert native.parse_query.__self__ is native
    assert type(native.parse_query("MATCH (n) RETURN n")).__module__ == "builtins"


# --- argument binding -----------------------------------------------------------------------

S = Schema({"Person": ["name"]}, {})


class IndexFails:
    """An integer-like whose conversion raises a TypeError with a cause."""

    def __index__(self):
        raise TypeError("no index here") from KeyError("root")


def call(target, *args, **kwargs):
    return lambda: target()(*args, **kwargs)


def cls(name):
    return lambda: getattr(native, name)


def method(class_name, method_name, *ctor_args):
    return lambda: getattr(getattr(native, class_name)(*ctor_args), method_name)


BINDING_ERRORS = [
    # missing
    (cls("Schema"), (), {}, TypeError,
     "Schema.__new__() missing 2 required positional arguments: 'nodes' and 'relationships'"),
    (cls("Schema"), ({},), {}, TypeError,
     "Schema.__new__() missing 1 required positional argument: 'relationships'"),
    (cls("Quarlen"), (), {}, TypeError,
     "Quarlen.__new__() missing 1 required positional argument: 'schema'"),
    (method("Schema", "merge", {}, {}), (), {}, TypeError,
     "Schema.merge() missing 1 required positional argument: 'other'"),
    (cls("CypherGenerator"), (), {"seed": 1}, TypeError,
     "CypherGenerator.__new__() missing 1 required positional argument: 'schema'"),
    # surplus
    (cls("Quarlen"), (S, S), {}, TypeError,
     "Quarlen.__new__() takes 1 positional arguments but 2 were given"),
    (method("Schema", "node_labels", {}, {}), (1,), {}, TypeError,
     "Schema.node_labels() takes 0 positional arguments but 1 was given"),
    (lambda: Schema.from_dict, ({}, {}), {}, TypeError,
     "Schema.from_dict() takes 1 positional arguments but 2 were given"),
    (cls("CypherGenerator"), (S, 1, 2), {}, TypeError,
     "CypherGenerator.__new__() takes from 1 to 2 positional arguments but 3 were given"),
    (cls("parse_query"), ("a", "b", "c"), {}, TypeError,
     "parse_query() takes 1 positional arguments but 3 were given"),
    # unexpected keyword (checked before anything is missing)
    (cls("parse_query"), (), {"q": "MATCH (n) RETURN n"}, TypeError,
     "parse_query() got an unexpected keyword argument 'q'"),
    (cls("Schema"), ({}, {}), {"edges": {}}, TypeError,
     "Schema.__new__() got an unexpected keyword argument 'edges'"),
    (method("Schema", "rel_types", {}, {}), (), {"self": 1}, TypeError,
     "Schema.rel_types() got an unexpected keyword argument 'self'"),
    # multiple values
    (method("Quarlen", "validate", S), ("RETURN 1",), {"query": "RETURN 1"}, TypeError,
     "Quarlen.validate() got multiple values for argument 'query'"),
    (cls("Schema"), ({},), {"nodes": {}}, TypeError,
     "Schema.__new__() got multiple values for argument 'nodes'"),
    # conversion: TypeError gets the parameter's name
    (cls("parse_query"), (1,), {}, TypeError,
     "argument 'query': 'int' object cannot be cast as 'str'"),
    (method("Schema", "has_rel_type", {}, {}), (None,), {}, TypeError,
     "argument 'rel_type': 'NoneType' object cannot be cast as 'str'"),
    (cls("Quarlen"), (), {"schema": {}}, TypeError,
     "argument 'schema': 'dict' object cannot be cast as 'Schema'"),
    (cls("CypherGenerator"), (S, 1.5), {}, TypeError,
     "argument 'seed': 'float' object cannot be interpreted as an integer"),
    (method("Quarlen", "validate_batch", S), ({"RETURN 1"},), {}, TypeError,
     "argument 'queries': 'set' object cannot be cast as 'Sequence'"),
    (method("Quarlen", "validate_batch", S), (["RETURN 1", 2],), {}, TypeError,
     "argument 'queries': 'int' object cannot be cast as 'str'"),
    # conversion: other errors pass unchanged
    (cls("parse_query"), ("MATCH (n:\ud800) RETURN n",), {}, UnicodeEncodeError, None),
    (method("Schema", "node_properties", {}, {}), ("\ud800",), {}, UnicodeEncodeError, None),
    (method("Quarlen", "validate_batch", S), (["\udc80"],), {}, UnicodeEncodeError, None),
    (cls("CypherGenerator"), (S, -1), {}, OverflowError, None),
    (cls("CypherGenerator"), (S,), {"seed": 2**64}, OverflowError, None),
]


@pytest.mark.parametrize(
    "target, args, kwargs, error, message",
    BINDING_ERRORS,
    ids=[(row[4] or row[3].__name__)[:60] for row in BINDING_ERRORS],
)
def test_binding_errors(target, args, kwargs, error, message):
    bound = target()
    with pytest.raises(error) as info:
        bound(*args, **kwargs)
    assert type(info.value) is error
    if message is not None:
        assert str(info.value) == message
    else:
        assert not str(info.value).startswith("argument ")


def test_str_is_not_a_sequence_of_queries():
    with pytest.raises(TypeError) as info:
        native.Quarlen(S).validate_batch("RETURN 1")
    assert str(info.value).startswith("argument 'queries': ")
    assert "str" in str(info.value)


def test_wrapped_conversion_error_keeps_its_cause():
    with pytest.raises(TypeError) as info:
        native.CypherGenerator(S, IndexFails())
    assert str(info.value) == "argument 'seed': no index here"
    assert type(info.value.__cause__) is KeyError


def test_text_signatures():
    assert Schema.__text_signature__ == "(nodes, relationships)"
    assert Schema.merge.__text_signature__ == "($self, other)"
    assert Schema.from_dict.__text_signature__ == "(d)"
    assert Schema.node_properties.__doc__ == "Return the list of properties declared for a node label."
