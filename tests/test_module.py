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


INSTANCES = {
    "Schema": lambda: Schema({"A": []}, {}),
    "Quarlen": lambda: native.Quarlen(Schema({"A": []}, {})),
    "ValidationResult": lambda: native.Quarlen(Schema({}, {})).validate("MATCH (n:B) RETURN n"),
    "ValidationDiagnostic":
        lambda: native.Quarlen(Schema({}, {})).validate("MATCH (n:B) RETURN n").diagnostics[0],
    "CypherGenerator": lambda: native.CypherGenerator(Schema({"A": []}, {}), 1),
    "QueryInfo": lambda: native.parse_query("RETURN 1"),
}


@pytest.mark.parametrize("name", CLASSES)
def test_instances_compare_by_identity_and_are_closed(name):
    a, b = INSTANCES[name](), INSTANCES[name]()
    assert type(a) is getattr(native, name)
    assert a == a and a != b
    assert hash(a) == object.__hash__(a)
    assert not hasattr(a, "__dict__")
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


def cls(name):
    return lambda: getattr(native, name)


def method(class_name, method_name, *ctor_args):
    return lambda: getattr(getattr(native, class_name)(*ctor_args), method_name)


def static(class_name, method_name):
    return lambda: getattr(getattr(native, class_name), method_name)


CAST = "argument '{}': '{}' object cannot be cast as '{}'"
NOT_INTEGER = "argument '{}': '{}' object cannot be interpreted as an integer"
LOOKUPS = [("has_node_label", "label"), ("has_rel_type", "rel_type"), ("node_properties", "label"),
           ("rel_properties", "rel_type"), ("rel_endpoints", "rel_type")]
RENDERINGS = ["to_prompt", "to_markdown", "to_cypher_context"]

# Every binding error of every callable: (callable, args, kwargs, error, message). A message of
# None is an error that passes unchanged, without a parameter's name before it.
BINDING_ERRORS = [
    # --- Schema
    (cls("Schema"), (), {}, TypeError,
     "Schema.__new__() missing 2 required positional arguments: 'nodes' and 'relationships'"),
    (cls("Schema"), ({},), {}, TypeError,
     "Schema.__new__() missing 1 required positional argument: 'relationships'"),
    # unexpected keyword (checked before anything is missing)
    (cls("Schema"), ({}, {}), {"edges": {}}, TypeError,
     "Schema.__new__() got an unexpected keyword argument 'edges'"),
    (cls("Schema"), ({},), {"nodes": {}}, TypeError,
     "Schema.__new__() got multiple values for argument 'nodes'"),
    (method("Schema", "merge", {}, {}), (), {}, TypeError,
     "Schema.merge() missing 1 required positional argument: 'other'"),
    (method("Schema", "merge", {}, {}), (None,), {}, TypeError,
     CAST.format("other", "NoneType", "Schema")),
    (method("Schema", "merge", {}, {}), ({"nodes": {}, "relationships": {}},), {}, TypeError,
     CAST.format("other", "dict", "Schema")),
    (method("Schema", "merge", {}, {}), (Schema,), {}, TypeError,
     CAST.format("other", "type", "Schema")),
    (method("Schema", "node_labels", {}, {}), (1,), {}, TypeError,
     "Schema.node_labels() takes 0 positional arguments but 1 was given"),
    (method("Schema", "rel_types", {}, {}), (), {"self": 1}, TypeError,
     "Schema.rel_types() got an unexpected keyword argument 'self'"),
    (static("Schema", "from_dict"), ({}, {}), {}, TypeError,
     "Schema.from_dict() takes 1 positional arguments but 2 were given"),
    (method("Schema", "has_rel_type", {}, {}), (None,), {}, TypeError,
     CAST.format("rel_type", "NoneType", "str")),
    *[(method("Schema", name, {}, {}), (b"Person",), {}, TypeError,
       CAST.format(parameter, "bytes", "str")) for name, parameter in LOOKUPS],
    (static("Schema", "from_json"), (1,), {}, TypeError, CAST.format("json_str", "int", "str")),
    (static("Schema", "from_json"), (b"{}",), {}, TypeError,
     CAST.format("json_str", "bytes", "str")),
    (static("Schema", "from_json"), (), {}, TypeError,
     "Schema.from_json() missing 1 required positional argument: 'json_str'"),
    (static("Schema", "from_json"), (), {"text": "[{},{}]"}, TypeError,
     "Schema.from_json() got an unexpected keyword argument 'text'"),
    (method("Schema", "to_json", {}, {}), (1,), {}, TypeError,
     "Schema.to_json() takes 0 positional arguments but 1 was given"),
    *[(method("Schema", name, {}, {}), (1,), {}, TypeError,
       f"Schema.{name}() takes 0 positional arguments but 1 was given") for name in RENDERINGS],
    # --- Quarlen
    (cls("Quarlen"), (), {}, TypeError,
     "Quarlen.__new__() missing 1 required positional argument: 'schema'"),
    (cls("Quarlen"), (S, S), {}, TypeError,
     "Quarlen.__new__() takes 1 positional arguments but 2 were given"),
    (cls("Quarlen"), (1,), {}, TypeError, CAST.format("schema", "int", "Schema")),
    (cls("Quarlen"), (), {"schema": {}}, TypeError, CAST.format("schema", "dict", "Schema")),
    (cls("Quarlen"), (S,), {"schema": S}, TypeError,
     "Quarlen.__new__() got multiple values for argument 'schema'"),
    (cls("Quarlen"), (), {"schema": S, "strict": True}, TypeError,
     "Quarlen.__new__() got an unexpected keyword argument 'strict'"),
    (method("Quarlen", "validate", S), (), {}, TypeError,
     "Quarlen.validate() missing 1 required positional argument: 'query'"),
    (method("Quarlen", "validate", S), (None,), {}, TypeError,
     CAST.format("query", "NoneType", "str")),
    (method("Quarlen", "validate", S), (b"RETURN 1",), {}, TypeError,
     CAST.format("query", "bytes", "str")),
    (method("Quarlen", "validate", S), ("RETURN 1",), {"query": "RETURN 1"}, TypeError,
     "Quarlen.validate() got multiple values for argument 'query'"),
    (method("Quarlen", "validate", S), ("a", "b"), {}, TypeError,
     "Quarlen.validate() takes 1 positional arguments but 2 were given"),
    (method("Quarlen", "validate_batch", S), (), {}, TypeError,
     "Quarlen.validate_batch() missing 1 required positional argument: 'queries'"),
    (method("Quarlen", "validate_batch", S), ({"RETURN 1"},), {}, TypeError,
     CAST.format("queries", "set", "Sequence")),
    (method("Quarlen", "validate_batch", S), ({"RETURN 1": 1},), {}, TypeError,
     CAST.format("queries", "dict", "Sequence")),
    (method("Quarlen", "validate_batch", S), ((q for q in ["RETURN 1"]),), {}, TypeError,
     CAST.format("queries", "generator", "Sequence")),
    (method("Quarlen", "validate_batch", S), (iter(["RETURN 1"]),), {}, TypeError,
     CAST.format("queries", "list_iterator", "Sequence")),
    (method("Quarlen", "validate_batch", S), (5,), {}, TypeError,
     CAST.format("queries", "int", "Sequence")),
    (method("Quarlen", "validate_batch", S), (["RETURN 1", 2],), {}, TypeError,
     CAST.format("queries", "int", "str")),
    (method("Quarlen", "validate_batch", S), (), {"queries": ["RETURN 1"], "extra": 1}, TypeError,
     "Quarlen.validate_batch() got an unexpected keyword argument 'extra'"),
    # --- CypherGenerator
    (cls("CypherGenerator"), (), {"seed": 1}, TypeError,
     "CypherGenerator.__new__() missing 1 required positional argument: 'schema'"),
    (cls("CypherGenerator"), ({}, 1), {}, TypeError, CAST.format("schema", "dict", "Schema")),
    (cls("CypherGenerator"), (None,), {}, TypeError, CAST.format("schema", "NoneType", "Schema")),
    (cls("CypherGenerator"), (S, 1, 2), {}, TypeError,
     "CypherGenerator.__new__() takes from 1 to 2 positional arguments but 3 were given"),
    (cls("CypherGenerator"), (S,), {"sead": 1}, TypeError,
     "CypherGenerator.__new__() got an unexpected keyword argument 'sead'"),
    (cls("CypherGenerator"), (S, 1), {"seed": 1}, TypeError,
     "CypherGenerator.__new__() got multiple values for argument 'seed'"),
    (cls("CypherGenerator"), (S, 1.5), {}, TypeError, NOT_INTEGER.format("seed", "float")),
    (cls("CypherGenerator"), (S, "1"), {}, TypeError, NOT_INTEGER.format("seed", "str")),
    (cls("CypherGenerator"), (S, -1), {}, OverflowError, None),
    (cls("CypherGenerator"), (S,), {"seed": 2**64}, OverflowError, None),
    (method("CypherGenerator", "generate", S, 1), (1,), {}, TypeError,
     CAST.format("query_type", "int", "str")),
    (method("CypherGenerator", "generate", S, 1), (), {}, TypeError,
     "CypherGenerator.generate() missing 1 required positional argument: 'query_type'"),
    (method("CypherGenerator", "generate", S, 1), (b"x",), {}, TypeError,
     CAST.format("query_type", "bytes", "str")),
    (method("CypherGenerator", "generate_batch", S, 1), ("create",), {}, TypeError,
     "CypherGenerator.generate_batch() missing 1 required positional argument: 'n'"),
    (method("CypherGenerator", "generate_batch", S, 1), (None, 1), {}, TypeError,
     CAST.format("query_type", "NoneType", "str")),
    (method("CypherGenerator", "generate_batch", S, 1), ("create", 1.0), {}, TypeError,
     NOT_INTEGER.format("n", "float")),
    (method("CypherGenerator", "generate_batch", S, 1), ("create", -1), {}, OverflowError, None),
    (method("CypherGenerator", "generate_batch", S, 1), ("create", 2**64), {}, OverflowError,
     None),
    (static("CypherGenerator", "supported_types"), (1,), {}, TypeError,
     "CypherGenerator.supported_types() takes 0 positional arguments but 1 was given"),
    # --- parse_query
    (cls("parse_query"), (1,), {}, TypeError, CAST.format("query", "int", "str")),
    (cls("parse_query"), (None,), {}, TypeError, CAST.format("query", "NoneType", "str")),
    (cls("parse_query"), (), {}, TypeError,
     "parse_query() missing 1 required positional argument: 'query'"),
    (cls("parse_query"), (), {"q": "MATCH (n) RETURN n"}, TypeError,
     "parse_query() got an unexpected keyword argument 'q'"),
    (cls("parse_query"), ("RETURN 1", "x"), {}, TypeError,
     "parse_query() takes 1 positional arguments but 2 were given"),
    (cls("parse_query"), ("a", "b", "c"), {}, TypeError,
     "parse_query() takes 1 positional arguments but 3 were given"),
    (cls("parse_query"), ("RETURN 1",), {"query": "x"}, TypeError,
     "parse_query() got multiple values for argument 'query'"),
    # --- a str that cannot be encoded as UTF-8: the interpreter's own error, wherever it is read
    (cls("parse_query"), ("MATCH (n:`\ud800`) RETURN n",), {}, UnicodeEncodeError, None),
    (method("Quarlen", "validate", S), ("RETURN '\ud800'",), {}, UnicodeEncodeError, None),
    (method("Quarlen", "validate_batch", S), (["RETURN 1", "RETURN '\udfff'"],), {},
     UnicodeEncodeError, None),
    (method("Quarlen", "validate_batch", S), (["\udc80"],), {}, UnicodeEncodeError, None),
    (method("CypherGenerator", "generate", S, 1), ("\ud800",), {}, UnicodeEncodeError, None),
    *[(method("Schema", name, {}, {}), ("\udfff",), {}, UnicodeEncodeError, None)
      for name, _ in LOOKUPS],
    (static("Schema", "from_json"), ('{"nodes":{"\ud800":[]},"relationships":{}}',), {},
     UnicodeEncodeError, None),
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
        assert "argument" not in str(info.value)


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
