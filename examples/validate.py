"""Validate a few queries against a small movie graph and show what quarlen reports."""

from quarlen import Quarlen, Schema

schema = Schema(
    {"Person": ["name", "born"], "Movie": ["title", "released"]},
    {"ACTED_IN": ("Person", "Movie", ["roles"]), "DIRECTED": ("Person", "Movie", [])},
)
validator = Quarlen(schema)

queries = [
    "MATCH (p:Person)-[:ACTED_IN]->(m:Movie) WHERE m.released > 2000 RETURN p.name, m.title",
    "MATCH (p:Persn)-[:ACTED_IN]->(m:Movie) RETURN p.nme",
    "MATCH (m:Movie) WHERE m.releasd > 2000 RETURN m.titel",
    "MATCH (p:Person RETURN p",
]
for query in queries:
    result = validator.validate(query)
    print(query)
    print("  valid:", result.is_valid)
    for diagnostic in result.diagnostics:
        print(f"  {diagnostic.code} {diagnostic.code_name}: {diagnostic.message}")
    if result.fixed_query is not None:
        print("  corrected:", result.fixed_query)
