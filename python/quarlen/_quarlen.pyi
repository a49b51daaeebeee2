"""Type stubs for the native module quarlen._quarlen."""

from collections.abc import Sequence
from typing import Any, TypeVar, final

# The constructor wants real dicts (a dict subclass will do, another mapping will not), whose
# values may be lists, tuples or any other sequence of names. A dict's value type is invariant,
# so each parameter takes its own value type: a dict[str, list[str]] and a
# dict[str, tuple[str, ...]] are both accepted as they are inferred. (A str is a Sequence[str]
# to a type checker; the constructor refuses it as a property list all the same.)
_NodeProperties = TypeVar("_NodeProperties", bound=Sequence[str])
_RelProperties = TypeVar("_RelProperties", bound=Sequence[str])

__all__ = [
    "Schema",
    "Quarlen",
    "ValidationResult",
    "ValidationDiagnostic",
    "CypherGenerator",
    "QueryInfo",
    "parse_query",
]

@final
class Schema:
    """A graph schema: node labels with their property names, and relationship types with their
    source label, target label and property names. Immutable; every list it returns is sorted
    in byte order."""

    def __new__(
        cls,
        nodes: dict[str, _NodeProperties],
        relationships: dict[str, tuple[str, str, _RelProperties]],
    ) -> Schema: ...
    @staticmethod
    def from_dict(d: dict[str, Any]) -> Schema: ...
    @staticmethod
    def from_json(json_str: str) -> Schema:
        """Deserialise a Schema from a JSON string produced by ``to_json()``.

        Accepts {"nodes": {label: [property, ...]}, "relationships": {type: [source, target,
        [property, ...]]}} or the two maps as a two-item array; raises ``ValueError``
        "Invalid Schema JSON: ... at line L column C" for anything else.

        Example::

            schema = Schema.from_json(
                '{"nodes":{"Person":["name"]},"relationships":{"KNOWS":["Person","Person",[]]}}'
            )
            prompt = schema.to_prompt()
        """
    def node_labels(self) -> list[str]: ...
    def rel_types(self) -> list[str]: ...
    def has_node_label(self, label: str) -> bool: ...
    def has_rel_type(self, rel_type: str) -> bool: ...
    def node_properties(self, label: str) -> list[str]: ...
    def rel_properties(self, rel_type: str) -> list[str]: ...
    def rel_endpoints(self, rel_type: str) -> tuple[str, str] | None: ...
    def to_dict(self) -> dict[str, Any]: ...
    def to_json(self) -> str:
        """Serialise the schema to a compact JSON string (members in no particular order)."""
    def merge(self, other: Schema) -> Schema: ...
    def to_prompt(self) -> str:
        """Return a human-readable, LLM-friendly representation of the schema."""
    def to_markdown(self) -> str:
        """Return the schema formatted as a Markdown table."""
    def to_cypher_context(self) -> str:
        """Return the schema as inline Cypher patterns."""

@final
class Quarlen:
    """Validates Cypher queries against a schema."""

    def __new__(cls, schema: Schema) -> Quarlen: ...
    @property
    def schema(self) -> Schema:
        """The schema this validator was constructed with."""
    def validate(self, query: str) -> ValidationResult: ...
    def validate_batch(self, queries: Sequence[str]) -> list[ValidationResult]:
        """Validate multiple queries at once and return one ``ValidationResult`` per query.

        The queries are validated in parallel on a thread pool, and the interpreter lock is
        released for the duration of the batch, so other Python threads (an asyncio event
        loop, for example) are not blocked meanwhile.
        """

@final
class ValidationResult:
    @property
    def is_valid(self) -> bool: ...
    @property
    def errors(self) -> list[str]:
        """All errors (syntax + semantic) combined."""
    @property
    def syntax_errors(self) -> list[str]:
        """Parse/syntax errors only."""
    @property
    def semantic_errors(self) -> list[str]:
        """Schema-level semantic errors only."""
    @property
    def warnings(self) -> list[str]:
        """Advisory warnings (not errors — query still runs, but may be slow or incorrect)."""
    @property
    def fixed_query(self) -> str | None:
        """Auto-corrected query when all errors are fixable, or None."""
    @property
    def diagnostics(self) -> list[ValidationDiagnostic]:
        """Structured diagnostics with error codes, suggestions, and positions."""
    def to_dict(self) -> dict[str, Any]:
        """Return the result as a plain Python dict."""
    def to_json(self) -> str:
        """Return the result as a compact JSON string."""
    def __bool__(self) -> bool: ...
    def __len__(self) -> int: ...

@final
class ValidationDiagnostic:
    @property
    def code(self) -> str:
        """Short error code (e.g. "E201")."""
    @property
    def code_name(self) -> str:
        """Human-readable code name (e.g. "UnknownNodeLabel")."""
    @property
    def severity(self) -> str:
        '''"error" or "warning".'''
    @property
    def message(self) -> str:
        """Full human-readable message."""
    @property
    def suggestion_original(self) -> str | None:
        """Original text fragment to replace, or None."""
    @property
    def suggestion_replacement(self) -> str | None:
        """Suggested replacement text, or None."""
    @property
    def suggestion_description(self) -> str | None:
        """Human-readable description of the suggestion, or None."""
    @property
    def position_line(self) -> int | None:
        """1-based line number (parse errors only), or None."""
    @property
    def position_col(self) -> int | None:
        """1-based column number (parse errors only), or None."""
    def to_dict(self) -> dict[str, Any]: ...

@final
class CypherGenerator:
    """Generates random Cypher queries of fixed kinds from a schema's labels, relationship types
    and property keys (the label ``Node`` stands in when the schema declares none). A seed makes
    the whole sequence of queries reproducible; without one the generator is seeded from the
    operating system."""

    def __new__(cls, schema: Schema, seed: int | None = None) -> CypherGenerator: ...
    def generate(self, query_type: str) -> str: ...
    def generate_batch(self, query_type: str, n: int) -> list[str]:
        """Generate *n* queries of the given type in a single call.

        This is equivalent to calling :meth:`generate` *n* times but avoids the
        per-call Python overhead.

        Parameters
        ----------
        query_type:
            One of the types returned by :meth:`supported_types`.
        n:
            Number of queries to generate.

        Returns
        -------
        list[str]
            The generated Cypher query strings.

        Raises
        ------
        ValueError
            If *query_type* is not supported.
        """
    @staticmethod
    def supported_types() -> list[str]: ...

@final
class QueryInfo:
    """Information extracted from a parsed query without a schema."""

    @property
    def is_valid(self) -> bool:
        """True if the query is syntactically valid."""
    @property
    def errors(self) -> list[str]:
        """Syntax error messages (empty if valid)."""
    @property
    def labels_used(self) -> list[str]:
        """Node labels referenced in the query."""
    @property
    def rel_types_used(self) -> list[str]:
        """Relationship types referenced in the query."""
    @property
    def properties_used(self) -> list[str]:
        """Property keys accessed in the query (e.g. ``["name", "age"]``)."""
    def __bool__(self) -> bool: ...

def parse_query(query: str) -> QueryInfo:
    """Parse a Cypher query and return structural information without requiring a schema."""
