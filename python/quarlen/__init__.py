"""quarlen: a Cypher query checker for schema-aware validation of generated queries."""

from importlib.metadata import PackageNotFoundError as _PackageNotFoundError
from importlib.metadata import version as _version

from quarlen._quarlen import (
    CypherGenerator,
    QueryInfo,
    Quarlen,
    Schema,
    ValidationDiagnostic,
    ValidationResult,
    parse_query,
)

__all__ = [
    "Schema",
    "Quarlen",
    "ValidationResult",
    "ValidationDiagnostic",
    "CypherGenerator",
    "QueryInfo",
    "parse_query",
]

try:
    __version__: str = _version("quarlen")
except _PackageNotFoundError:  # a copy of the package without its install record
    __version__ = "0+unknown"
