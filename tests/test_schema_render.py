"""Schema renderings for prompts: plain text, Markdown tables and inline Cypher patterns."""

import pytest

from quarlen import Schema

RENDERINGS = ["to_prompt", "to_markdown", "to_cypher_context"]


@pytest.fixture
def company():
    return Schema(
        {"Person": ["name", "age", "email"], "Company": ["name", "founded"], "City": []},
        {
            "WORKS_FOR": ("Person", "Company", ["since", "role"]),
            "LIVES_IN": ("Person", "City", []),
        },
    )


COMPANY_RENDERED = {
    "to_prompt": (
        "Graph Schema\n"
        "============\n"
        "\n"
        "Nodes\n"
        "-----\n"
        "  :City\n"
        "  :Company" + " " * 21 + "founded, name\n"
        "  :Person" + " " * 22 + "age, email, name\n"
        "\n"
        "Relationships\n"
        "-------------\n"
        "  :LIVES_IN" + " " * 20 + "(Person)-->(City)\n"
        "  :WORKS_FOR" + " " * 19 + "(Person)-->(Company)   role, since\n"
    ),
    "to_markdown": (
        "### Nodes\n"
        "\n"
        "| Label | Properties |\n"
        "|---|---|\n"
        "| :City | \u2014 |\n"
        "| :Company | founded, name |\n"
        "| :Person | age, email, name |\n"
        "\n"
        "### Relationships\n"
        "\n"
        "| Type | Source \u2192 Target | Properties |\n"
        "|---|---|---|\n"
        "| :LIVES_IN | :Person \u2192 :City | \u2014 |\n"
        "| :WORKS_FOR | :Person \u2192 :Company | role, since |\n"
    ),
    "to_cypher_context": (
        "// Node labels and their properties\n"
        "(:City)\n"
        "(:Company {founded, name})\n"
        "(:Person {age, email, name})\n"
        "\n"
        "// Relationship types\n"
        "(:Person)-[:LIVES_IN]->(:City)\n"
        "(:Person)-[:WORKS_FOR {role, since}]->(:Company)\n"
    ),
}

EMPTY_RENDERED = {
    "to_prompt": "Graph Schema\n============\n\nNodes\n-----\n\nRelationships\n-------------\n",
    "to_markdown": (
        "### Nodes\n\n| Label | Properties |\n|---|---|\n"
        "\n### Relationships\n\n| Type | Source \u2192 Target | Properties |\n|---|---|---|\n"
    ),
    "to_cypher_context": "// Node labels and their properties\n\n// Relationship types\n",
}


@pytest.mark.parametrize("method", RENDERINGS)
def test_small_schema_renders_exactly(company, method):
    assert getattr(company, method)() == COMPANY_RENDERED[method]


@pytest.mark.parametrize("method", RENDERINGS)
def test_empty_schema_keeps_both_headings(method):
    assert getattr(Schema({}, {}), method)() == EMPTY_RENDERED[method]


@pytest.mark.parametrize(
    "label, expected_line",
    [
        # Padding counts characters, not bytes; names of 26 or more are written whole.
        ("A" * 25, "  :" + "A" * 25 + "   p\n"),
        ("A" * 26, "  :" + "A" * 26 + "  p\n"),
        ("A" * 30, "  :" + "A" * 30 + "  p\n"),
        ("Caf\u00e9", "  :Caf\u00e9" + " " * 24 + "p\n"),
        ("\U0001f600x", "  :\U0001f600x" + " " * 26 + "p\n"),
        ("", "  :" + " " * 28 + "p\n"),
    ],
)
def test_prompt_pads_labels_with_properties(label, expected_line):
    text = Schema({label: ["p"]}, {}).to_prompt()
    assert text.split("-----\n", 1)[1].split("\n", 1)[0] + "\n" == expected_line


def test_prompt_pads_types_but_not_bare_labels_or_arrows():
    text = Schema({"Lonely": []}, {"T": ("Ab", "Cd", [])}).to_prompt()
    assert "  :Lonely\n" in text
    assert "  :T" + " " * 27 + "(Ab)-->(Cd)\n" in text
    assert not any(line.endswith(" ") for line in text.split("\n"))


@pytest.mark.parametrize(
    "method, expected",
    [
        ("to_prompt", "  :R" + " " * 27 + "(Src)-->(Tgt)\n"),
        ("to_markdown", "| :R | :Src \u2192 :Tgt | \u2014 |\n"),
        ("to_cypher_context", "(:Src)-[:R]->(:Tgt)\n"),
    ],
)
def test_relationship_without_properties(method, expected):
    text = getattr(Schema({}, {"R": ("Src", "Tgt", [])}), method)()
    assert text.endswith(expected)


@pytest.mark.parametrize(
    "method, expected_tail",
    [
        ("to_prompt", "  :R" + " " * 27 + "(Ghost)-->(Phantom)   Name, age, zeta\n"),
        ("to_markdown", "| :R | :Ghost \u2192 :Phantom | Name, age, zeta |\n"),
        ("to_cypher_context", "(:Ghost)-[:R {Name, age, zeta}]->(:Phantom)\n"),
    ],
)
def test_undeclared_endpoints_and_byte_sorted_properties(method, expected_tail):
    schema = Schema({"Real": []}, {"R": ("Ghost", "Phantom", ["zeta", "age", "Name"])})
    text = getattr(schema, method)()
    assert text.endswith(expected_tail)
    assert text.count("Ghost") == 1


@pytest.mark.parametrize(
    "method, expected",
    [
        (
            "to_prompt",
            "  :Zebra\n  :apple\n  :zoo\n  :\u00c4pfel\n",
        ),
        (
            "to_markdown",
            "| :Zebra | \u2014 |\n| :apple | \u2014 |\n| :zoo | \u2014 |\n| :\u00c4pfel | \u2014 |\n",
        ),
        (
            "to_cypher_context",
            "(:Zebra)\n(:apple)\n(:zoo)\n(:\u00c4pfel)\n",
        ),
    ],
)
def test_labels_in_byte_order(method, expected):
    schema = Schema({"apple": [], "\u00c4pfel": [], "zoo": [], "Zebra": []}, {})
    assert expected in getattr(schema, method)()


@pytest.mark.parametrize(
    "method, expected",
    [
        ("to_prompt", "  :a|b" + " " * 25 + "x\ny, {z}\n"),
        ("to_markdown", "| :a|b | x\ny, {z} |\n"),
        ("to_cypher_context", "(:a|b {x\ny, {z}})\n"),
    ],
)
def test_names_are_inserted_verbatim(method, expected):
    schema = Schema({"a|b": ["x\ny", "{z}"]}, {})
    assert expected in getattr(schema, method)()


def test_multiple_types_in_byte_order_with_their_own_endpoints():
    schema = Schema(
        {},
        {"b": ("B1", "B2", ["q"]), "A": ("A1", "A2", []), "a": ("a1", "a2", ["p", "P"])},
    )
    assert schema.to_cypher_context().split("// Relationship types\n")[1] == (
        "(:A1)-[:A]->(:A2)\n(:a1)-[:a {P, p}]->(:a2)\n(:B1)-[:b {q}]->(:B2)\n"
    )


@pytest.mark.parametrize("method", RENDERINGS)
def test_renderings_are_deterministic_across_equal_schemas(method):
    labels = {f"L{i}": [f"p{j}" for j in range(i % 5)] for i in range(40)}
    one = Schema(labels, {"T": ("L1", "L2", ["w", "v"])})
    other = Schema(dict(reversed(list(labels.items()))), {"T": ("L1", "L2", ["v", "w", "v"])})
    assert getattr(one, method)() == getattr(other, method)()
    assert getattr(Schema.from_json(one.to_json()), method)() == getattr(one, method)()
