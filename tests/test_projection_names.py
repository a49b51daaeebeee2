"""Duplicate projection names (E502) in projections of every length: short lists are checked
one way and long ones another, so the lengths around the switch are all covered."""

import pytest

from quarlen import Quarlen, Schema


@pytest.fixture(scope="module")
def validator():
    return Quarlen(Schema({"Person": ["name"]}, {}))


def expected(names):
    seen, out = set(), []
    for name in names:
        if name in seen:
            out.append(("E502", f"Duplicate projection name '{name}' in RETURN/WITH"))
        seen.add(name)
    return out


def projection(count, repeats):
    """`count` distinct aliases c0.., then the aliases at the indices in `repeats` again."""
    return [f"c{i}" for i in range(count)] + [f"c{i}" for i in repeats]


CASES = [
    (15, [0]),
    (15, [14, 14]),
    (16, []),
    (15, [3]),          # 16 items, the repeat last
    (16, [0]),          # 17 items
    (17, [16, 0, 16]),
    (40, [39, 1, 1]),
]


@pytest.mark.parametrize("clause", ["RETURN", "WITH"])
@pytest.mark.parametrize("count, repeats", CASES)
def test_duplicates_reported_in_order(validator, clause, count, repeats):
    names = projection(count, repeats)
    items = ", ".join(f"{i} AS {name}" for i, name in enumerate(names))
    query = f"{clause} {items}" + (" RETURN 1" if clause == "WITH" else "")
    found = [(d.code, d.message) for d in validator.validate(query).diagnostics]
    assert found == expected(names)
