"""quarlen: a Cypher query checker for schema-aware validation of generated queries."""

from quarlen._quarlen import *  # noqa: F401,F403
from quarlen._quarlen import __all__  # noqa: F401
