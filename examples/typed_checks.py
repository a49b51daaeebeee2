"""Check queries that a language model wrote before they reach the graph database, as typed code
that uses every public class of quarlen: `mypy --strict examples/typed_checks.py` passes.

The schema is built from the listings a database gives of its own schema (one row per label and
per relationship type), merged with a part kept as JSON, and rendered for the model's prompt.
Each query is then validated: a valid one would be run, a wrong one reported with its findings
and, where there is one, its spelling correction (which still needs checking: it may change what
the query means).
"""

from collections.abc import Iterable

from quarlen import (
    CypherGenerator,
    Quarlen,
    QueryInfo,
    Schema,
    ValidationDiagnostic,
    ValidationResult,
    parse_query,
)

# Rows as a schema listing returns them: (label, property names) and
# (relationship type, source label, target label, property names).
NODE_ROWS: list[tuple[str, list[str]]] = [
    ("Person", ["name", "born"]),
    ("Movie", ["title", "released"]),
]
RELATIONSHIP_ROWS: list[tuple[str, str, str, list[str]]] = [
    ("ACTED_IN", "Person", "Movie", ["roles"]),
    ("DIRECTED", "Person", "Movie", []),
]
REVIEWS_JSON = (
    '{"nodes":{"Reviewer":["name"]},'
    '"relationships":{"REVIEWED":["Reviewer","Movie",["rating"]]}}'
)


def schema_from_rows(
    node_rows: Iterable[tuple[str, list[str]]],
    relationship_rows: Iterable[tuple[str, str, str, list[str]]],
) -> Schema:
    nodes = {label: properties for label, properties in node_rows}
    relationships = {
        rel_type: (source, target, properties)
        for rel_type, source, target, properties in relationship_rows
    }
    return Schema(nodes, relationships)


def describe(diagnostic: ValidationDiagnostic) -> str:
    text = f"{diagnostic.code} {diagnostic.code_name} ({diagnostic.severity})"
    if diagnostic.position_line is not None and diagnostic.position_col is not None:
        text += f" at {diagnostic.position_line}:{diagnostic.position_col}"
    if diagnostic.suggestion_original is not None and diagnostic.suggestion_replacement is not None:
        text += f": {diagnostic.suggestion_original} -> {diagnostic.suggestion_replacement}"
    return text


def names(info: QueryInfo) -> str:
    if not info:
        return "does not parse"
    return "uses " + ", ".join(info.labels_used + info.rel_types_used + info.properties_used)


def report(query: str, result: ValidationResult) -> None:
    verdict = "run it" if result else f"refused, {len(result)} error(s)"
    print(f"{query}\n  {verdict}; {names(parse_query(query))}")
    for diagnostic in result.diagnostics:
        print("  " + describe(diagnostic))
    correction: str | None = result.fixed_query
    if correction is not None:
        print(f"  spelling correction, to check before use: {correction}")


def main() -> None:
    schema = schema_from_rows(NODE_ROWS, RELATIONSHIP_ROWS).merge(Schema.from_json(REVIEWS_JSON))
    assert Schema.from_dict(schema.to_dict()).to_prompt() == schema.to_prompt()
    print(schema.to_cypher_context())

    validator = Quarlen(schema)
    written_by_a_model = [
        "MATCH (p:Person)-[:ACTED_IN]->(m:Movie) RETURN p.name, m.title",
        "MATCH (r:Reviewer)-[x:REVIEWED]->(m:Movie) WHERE x.ratng > 3 RETURN m.title",
        "MATCH (p:Person) RETURN p.age",
        "MATCH (m:Movie RETURN m",
    ]
    for query, result in zip(written_by_a_model, validator.validate_batch(written_by_a_model)):
        report(query, result)

    generator = CypherGenerator(validator.schema, seed=7)
    kinds: list[str] = CypherGenerator.supported_types()
    generated = [generator.generate(kind) for kind in kinds] + generator.generate_batch("create", 2)
    invalid = [query for query in generated if not validator.validate(query).is_valid]
    print(f"{len(generated)} generated queries, {len(invalid)} refused")


if __name__ == "__main__":
    main()
