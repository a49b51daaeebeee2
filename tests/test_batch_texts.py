"""validate_batch copies its queries into one buffer: each query must come back out whole, with
the neighbours' bytes neither lost nor shared, whatever the texts' lengths and contents."""

import pytest

from quarlen import Quarlen, Schema


@pytest.fixture(scope="module")
def validator():
    return Quarlen(Schema({"Person": ["name"]}, {"KNOWS": ("Person", "Person", [])}))


LONG = "MATCH (p:Person) WHERE p.name = '" + "x" * 5000 + "' RETURN p.name"

BATCHES = [
    ("empty texts around one query", ["", "MATCH (p:Person) RETURN p.name", ""]),
    ("only empty texts", ["", "", ""]),
    ("NUL inside and at the end", ["RETURN 'a\x00b'", "RETURN 1\x00", "MATCH (p:Persn) RETURN p"]),
    ("non-ASCII next to ASCII", ["RETURN 'é'", "MATCH (p:Persom) RETURN p", "RETURN '日本'"]),
    ("long text between short ones", ["RETURN 1", LONG, "MATCH (n:Perso) RETURN n", LONG]),
    ("a query split across two items", ["MATCH (p:Person)", " RETURN p"]),
    ("many texts filling several storage blocks",
     [LONG if i % 3 else f"MATCH (p:Pers{i}) RETURN p" for i in range(60)]),
    ("a text larger than a storage block",
     ["RETURN 1", "RETURN '" + "y" * 70000 + "'", "MATCH (p:Persn) RETURN p", ""]),
]


@pytest.mark.parametrize("queries", [b for _, b in BATCHES], ids=[n for n, _ in BATCHES])
def test_batch_matches_one_by_one(validator, queries):
    batch = validator.validate_batch(queries)
    assert [r.to_dict() for r in batch] == [validator.validate(q).to_dict() for q in queries]
