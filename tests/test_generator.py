"""The query generator: templates, reproducible draws, the Python class and its errors."""

import re

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import quarlen._quarlen as native
from quarlen._quarlen import CypherGenerator, Schema
from support import (
    ATOM_WORDS, KINDS, assert_reference_counts_unchanged, reserved_words, schemas)


@pytest.fixture
def movies():
    return Schema(
        {"Person": ["name", "age"], "Movie": ["title"]},
        {"ACTED_IN": ("Person", "Movie", ["role"])},
    )


@pytest.fixture
def empty():
    return Schema({}, {})


# --- A model of the random source and the draws, written independently of the native code, so a
# --- seed can be checked call for call over every kind and every path of the templates.

MASK = (1 << 64) - 1


class ModelRng:
    def __init__(self, seed):
        self.s = []
        for i in range(1, 5):
            z = (seed + i * 0x9E3779B97F4A7C15) & MASK
            z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
            z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
            self.s.append(z ^ (z >> 31))

    @staticmethod
    def rotl(x, k):
        return ((x << k) | (x >> (64 - k))) & MASK

    def next(self):
        s0, s1, s2, s3 = self.s
        result = (self.rotl((s0 + s3) & MASK, 23) + s0) & MASK
        t = (s1 << 17) & MASK
        s2 ^= s0
        s3 ^= s1
        s1 ^= s2
        s0 ^= s3
        s2 ^= t
        s3 = self.rotl(s3, 45)
        self.s = [s0, s1, s2, s3]
        return result

    def index(self, n):
        m = (self.next() >> 32) * n
        r, lo = m >> 32, m & 0xFFFFFFFF
        if lo > (1 << 32) - n and lo + (((self.next() >> 32) * n) >> 32) >= 1 << 32:
            r += 1
        return r

    def int_in(self, a, b):
        n = b - a + 1
        m = self.next() * n
        r, lo = m >> 64, m & MASK
        if lo > (1 << 64) - n and lo + ((self.next() * n) >> 64) >= 1 << 64:
            r += 1
        return a + r

    def sample(self, n, k):
        out = []
        for j in range(n - k, n):
            t = self.index(j + 1)
            if t in out:
                out[out.index(t)] = j
            out.append(t)
        return out


NAMES = ['"Alice"', '"Bob"', '"Carol"', '"Orvik"', '"hello"']
PARAMS = ["$name", "$id", "$value", "$limit"]


class ModelGenerator:
    def __init__(self, nodes, rels, seed):
        self.labels = sorted(nodes, key=lambda s: s.encode())
        self.types = sorted(rels, key=lambda s: s.encode())
        self.props = {k: sorted(set(v), key=lambda s: s.encode()) for k, v in nodes.items()}
        self.rels = rels
        self.rng = ModelRng(seed)

    def choose(self, items):
        return items[self.rng.index(len(items))] if items else None

    def limit(self):
        return f" LIMIT {self.rng.int_in(1, 50)}" if self.rng.index(3) == 0 else ""

    def prop(self, label):
        return self.choose(self.props.get(label) or [])

    def scalar(self):
        q = self.rng.next() >> 62
        if q == 0:
            return NAMES[self.rng.index(5)]
        if q == 1:
            return str(self.rng.int_in(1, 100))
        if q == 2:
            return "true" if self.rng.next() < 1 << 63 else "false"
        return PARAMS[self.rng.next() >> 62]

    def string(self):
        if self.rng.index(3) != 0:
            return NAMES[self.rng.next() >> 62]
        return PARAMS[self.rng.index(3)]

    def prop_map(self, label):
        props = self.props.get(label) or []
        if not props:
            return ""
        k = self.rng.index(min(len(props), 3)) + 1
        entries = [f"{props[i]}: {self.scalar()}" for i in self.rng.sample(len(props), k)]
        return " {" + ", ".join(entries) + "}"

    def generate(self, kind):
        if kind in ("match_relationship", "create_relationship") and self.types:
            t = self.choose(self.types)
            src, tgt = self.rels[t][:2]
            if kind == "create_relationship":
                return f"MATCH (a:{src}),(b:{tgt}) CREATE (a)-[r:{t}]->(b) RETURN r"
            opt = "OPTIONAL " if self.rng.next() < 1 << 62 else ""
            return f"{opt}MATCH (a:{src})-[r:{t}]->(b:{tgt}) RETURN a, r, b"
        label = self.choose(self.labels) or "Node"
        m = f"MATCH (n:{label})"
        if kind == "match_return":
            return f"{m} RETURN n{self.limit()}"
        if kind == "match_where_return":
            p = self.prop(label)
            if p is None:
                return f"{m} RETURN n{self.limit()}"
            v = self.string()
            return f"{m} WHERE n.{p} = {v} RETURN n.{p}{self.limit()}"
        if kind in ("create", "merge"):
            return f"{kind.upper()} (n:{label}{self.prop_map(label)}) RETURN n"
        if kind == "aggregation":
            p = self.prop(label)
            return f"{m} RETURN count(n{'' if p is None else '.' + p}) AS result"
        if kind == "match_relationship":
            return f"{m} RETURN n"
        if kind == "create_relationship":
            return f"CREATE (n:{label}) RETURN n"
        if kind == "match_set":
            p = self.prop(label)
            return f"{m} RETURN n" if p is None else f"{m} SET n.{p} = {self.string()} RETURN n"
        if kind == "match_delete":
            return f"{m} DETACH DELETE n"
        if kind == "with_chain":
            p = self.prop(label)
            return f"{m} WITH n{'' if p is None else '.' + p} AS val RETURN count(*)"
        if kind == "distinct_return":
            p = self.prop(label)
            lim = self.limit()
            return f"{m} RETURN DISTINCT n{'' if p is None else '.' + p}{lim}"
        if kind == "order_by":
            p = self.prop(label)
            d = " DESC" if self.rng.next() >= 1 << 63 else ""
            lim = self.limit()
            if p is None:
                return f"{m} RETURN n ORDER BY n{lim}"
            return f"{m} RETURN n ORDER BY n.{p}{d}{lim}"
        assert kind == "unwind"
        p = self.prop(label)
        values = [self.scalar() for _ in range(self.rng.index(3) + 2)]
        if p is None:
            return f"UNWIND [{', '.join(values)}] AS item RETURN item"
        return f"{m} UNWIND n.{p} AS item RETURN item"


def test_model_random_source_known_outputs():
    rng = ModelRng(0)
    assert [rng.next() for _ in range(3)] == [0x53175D61490B23DF, 0x61DA6F3DC380D507, 0x5C0FDF91EC9A7BFC]


# --- Worked example and reproducibility ---

WORKED_EXAMPLE = [
    "MATCH (n:Person) RETURN n LIMIT 50",
    'MATCH (n:Person) WHERE n.name = "Alice" RETURN n.name',
    "CREATE (n:Movie {title: $value}) RETURN n",
    'MERGE (n:Movie {title: "Alice"}) RETURN n',
    "MATCH (n:Person) RETURN count(n.age) AS result",
    "MATCH (a:Person)-[r:ACTED_IN]->(b:Movie) RETURN a, r, b",
    "MATCH (a:Person),(b:Movie) CREATE (a)-[r:ACTED_IN]->(b) RETURN r",
    "MATCH (n:Person) SET n.name = $id RETURN n",
    "MATCH (n:Person) DETACH DELETE n",
    "MATCH (n:Person) WITH n.name AS val RETURN count(*)",
    "MATCH (n:Movie) RETURN DISTINCT n.title",
    "MATCH (n:Movie) RETURN n ORDER BY n.title DESC",
    "MATCH (n:Movie) UNWIND n.title AS item RETURN item",
]


def test_worked_example_seed_42(movies):
    gen = CypherGenerator(movies, seed=42)
    assert [gen.generate(kind) for kind in KINDS] == WORKED_EXAMPLE


SCHEMAS = {
    "movies": (
        {"Person": ["name", "age"], "Movie": ["title"]},
        {"ACTED_IN": ("Person", "Movie", ["role"])},
    ),
    "empty": ({}, {}),
    # Labels without properties, with one, and with five; a type with undeclared endpoints.
    "mixed": (
        {"Bare": [], "One": ["only"], "Five": ["a", "b", "c", "d", "e"]},
        {"LINKS": ("Five", "One", []), "GHOST": ("Ext", "Other", ["w"])},
    ),
    "labels_only": ({"Solo": ["x", "y"]}, {}),
    "types_only": ({}, {"R": ("Src", "Dst", [])}),
}


@pytest.mark.parametrize("schema_name", sorted(SCHEMAS))
@pytest.mark.parametrize("seed", [0, 1, 42, 2**63, 2**64 - 1])
def test_sequence_matches_the_model(schema_name, seed):
    # Kinds in a fixed but mixed order, so every kind follows every other kind at least once and
    # a draw skipped or added anywhere shifts what comes after.
    nodes, rels = SCHEMAS[schema_name]
    gen = CypherGenerator(Schema(nodes, rels), seed)
    model = ModelGenerator(nodes, rels, seed)
    calls = [KINDS[(i * 5 + i // 13) % 13] for i in range(13 * 12)]
    assert [gen.generate(kind) for kind in calls] == [model.generate(kind) for kind in calls]


def test_same_seed_same_sequence_and_batch_equals_single_calls(movies):
    a = CypherGenerator(movies, seed=7)
    b = CypherGenerator(movies, seed=7)
    for kind in KINDS:
        assert a.generate_batch(kind, 5) == [b.generate(kind) for _ in range(5)]


def test_different_seeds_differ(movies):
    outputs = {tuple(CypherGenerator(movies, seed).generate_batch("unwind", 20)) for seed in range(5)}
    assert len(outputs) == 5


@pytest.mark.parametrize("seed_args", [(), (None,)], ids=["absent", "none"])
def test_without_seed_generators_differ(movies, seed_args):
    runs = {tuple(CypherGenerator(movies, *seed_args).generate_batch("create", 40)) for _ in range(3)}
    assert len(runs) == 3


def test_equal_schemas_built_differently_give_the_same_sequence():
    # Hash order of the schema's maps must not reach the output.
    one = Schema({"A": ["p", "q", "r"], "B": ["s"]}, {"T": ("A", "B", [])})
    other = Schema.from_dict(
        {"nodes": {"B": ["s"], "A": ["r", "q", "p"]}, "relationships": {"T": ("A", "B", [])}}
    )
    first, second = CypherGenerator(one, 3), CypherGenerator(other, 3)
    assert [first.generate(k) for k in KINDS * 4] == [second.generate(k) for k in KINDS * 4]


# --- Template shapes ---

LIMIT = r"( LIMIT ([1-9]|[1-4][0-9]|50))?"
STRING_VALUE = r'("Alice"|"Bob"|"Carol"|"Orvik"|\$name|\$id|\$value)'
SCALAR = r'("Alice"|"Bob"|"Carol"|"Orvik"|"hello"|[1-9][0-9]?|100|true|false|\$name|\$id|\$value|\$limit)'


def shapes(label, prop, src, rel, tgt):
    """Regexes per kind: the form with a property (or relationship) and the form without."""
    lp = rf"(?P<label>{label})"
    pr = rf"(?P<prop>{prop})"
    rel_form = rf"MATCH \(a:{src}\)-\[r:{rel}\]->\(b:{tgt}\) RETURN a, r, b"
    return {
        "match_return": [rf"MATCH \(n:{lp}\) RETURN n{LIMIT}"],
        "match_where_return": [
            rf"MATCH \(n:{lp}\) WHERE n\.{pr} = {STRING_VALUE} RETURN n\.(?P=prop){LIMIT}",
            rf"MATCH \(n:{lp}\) RETURN n{LIMIT}",
        ],
        "create": [rf"CREATE \(n:{lp}(?P<map> \{{.*\}})?\) RETURN n"],
        "merge": [rf"MERGE \(n:{lp}(?P<map> \{{.*\}})?\) RETURN n"],
        "aggregation": [rf"MATCH \(n:{lp}\) RETURN count\(n(\.{pr})?\) AS result"],
        "match_relationship": [rf"(OPTIONAL )?{rel_form}", rf"MATCH \(n:{lp}\) RETURN n"],
        "create_relationship": [
            rf"MATCH \(a:{src}\),\(b:{tgt}\) CREATE \(a\)-\[r:{rel}\]->\(b\) RETURN r",
            rf"CREATE \(n:{lp}\) RETURN n",
        ],
        "match_set": [
            rf"MATCH \(n:{lp}\) SET n\.{pr} = {STRING_VALUE} RETURN n",
            rf"MATCH \(n:{lp}\) RETURN n",
        ],
        "match_delete": [rf"MATCH \(n:{lp}\) DETACH DELETE n"],
        "with_chain": [rf"MATCH \(n:{lp}\) WITH n(\.{pr})? AS val RETURN count\(\*\)"],
        "distinct_return": [rf"MATCH \(n:{lp}\) RETURN DISTINCT n(\.{pr})?{LIMIT}"],
        "order_by": [
            rf"MATCH \(n:{lp}\) RETURN n ORDER BY n\.{pr}( DESC)?{LIMIT}",
            rf"MATCH \(n:{lp}\) RETURN n ORDER BY n{LIMIT}",
        ],
        "unwind": [
            rf"MATCH \(n:{lp}\) UNWIND n\.{pr} AS item RETURN item",
            rf"UNWIND \[{SCALAR}(, {SCALAR}){{1,3}}\] AS item RETURN item",
        ],
    }


def matching(patterns, text):
    for pattern in patterns:
        m = re.fullmatch(pattern, text)
        if m:
            return m
    pytest.fail(f"{text!r} matches none of {patterns}")


@pytest.mark.parametrize("kind", KINDS)
def test_shapes_on_a_small_schema(movies, kind):
    props = {"Person": {"name", "age"}, "Movie": {"title"}}
    patterns = shapes("Person|Movie", "name|age|title", "Person", "ACTED_IN", "Movie")[kind]
    texts = CypherGenerator(movies, seed=11).generate_batch(kind, 300)
    for text in texts:
        # Every label here has properties and a type exists, so only the first form may occur.
        groups = matching(patterns[:1], text).groupdict()
        # Properties always belong to the label they are written with.
        if groups.get("prop") and groups.get("label"):
            assert groups["prop"] in props[groups["label"]], text
        if groups.get("map"):
            assert {name for name, _ in property_map_entries(text)} <= props[groups["label"]], text
    if kind == "match_relationship":
        # The optional coin comes up about one time in four.
        optional = sum(t.startswith("OPTIONAL ") for t in texts)
        assert 0 < optional < len(texts) // 2


@pytest.mark.parametrize("kind", KINDS)
def test_shapes_on_an_empty_schema(empty, kind):
    # The label Node stands in, no property is ever written and the relationship kinds fall
    # back to their node forms.
    patterns = shapes("Node", "(?!)", "(?!)", "(?!)", "(?!)")[kind]
    for text in CypherGenerator(empty, seed=5).generate_batch(kind, 200):
        matching(patterns, text)


@pytest.mark.parametrize(
    "kind, expected",
    [
        ("create", "CREATE (n:Node) RETURN n"),
        ("match_relationship", "MATCH (n:Node) RETURN n"),
        ("create_relationship", "CREATE (n:Node) RETURN n"),
        ("match_set", "MATCH (n:Node) RETURN n"),
        ("aggregation", "MATCH (n:Node) RETURN count(n) AS result"),
        ("with_chain", "MATCH (n:Node) WITH n AS val RETURN count(*)"),
        ("match_delete", "MATCH (n:Node) DETACH DELETE n"),
    ],
)
def test_fixed_texts_on_an_empty_schema(empty, kind, expected):
    assert set(CypherGenerator(empty, seed=1).generate_batch(kind, 20)) == {expected}


def test_all_limits_and_integers_in_range(empty):
    gen = CypherGenerator(empty, seed=3)
    texts = gen.generate_batch("match_return", 3000)
    assert {int(t.rsplit(" ", 1)[1]) for t in texts if "LIMIT" in t} == set(range(1, 51))
    lists = [t[len("UNWIND [") : t.index("]")] for t in gen.generate_batch("unwind", 3000)]
    values = [v for items in lists for v in items.split(", ")]
    integers = {int(v) for v in values if v.isdigit()}
    assert integers == set(range(1, 101))
    assert all(not v.startswith("0") for v in values)
    assert set(values) - {str(i) for i in integers} == {
        '"Alice"', '"Bob"', '"Carol"', '"Orvik"', '"hello"', "true", "false",
        "$name", "$id", "$value", "$limit",
    }
    assert {t.count(", ") + 1 for t in gen.generate_batch("unwind", 300)} == {2, 3, 4}


def property_map_entries(text):
    inner = re.search(r" \{(.*)\}\)", text)
    if inner is None:
        return None
    return [entry.split(": ", 1) for entry in inner.group(1).split(", ")]


def test_label_without_properties():
    gen = CypherGenerator(Schema({"Bare": []}, {}), seed=2)
    assert set(gen.generate_batch("create", 20)) == {"CREATE (n:Bare) RETURN n"}
    assert set(gen.generate_batch("aggregation", 20)) == {"MATCH (n:Bare) RETURN count(n) AS result"}
    assert set(gen.generate_batch("match_set", 20)) == {"MATCH (n:Bare) RETURN n"}


def test_label_with_one_property_writes_exactly_it():
    gen = CypherGenerator(Schema({"One": ["only"]}, {}), seed=2)
    for text in gen.generate_batch("merge", 100):
        entries = property_map_entries(text)
        assert [name for name, _ in entries] == ["only"], text


def test_label_with_five_properties_writes_one_to_three_distinct():
    five = ["a", "b", "c", "d", "e"]
    gen = CypherGenerator(Schema({"Five": five}, {}), seed=2)
    sizes = set()
    for text in gen.generate_batch("create", 500):
        names = [name for name, _ in property_map_entries(text)]
        assert len(set(names)) == len(names) and set(names) <= set(five), text
        sizes.add(len(names))
    assert sizes == {1, 2, 3}


def test_relationship_with_undeclared_endpoints_is_written_with_them():
    gen = CypherGenerator(Schema({}, {"R": ("Src", "Dst", [])}), seed=4)
    assert set(gen.generate_batch("create_relationship", 5)) == {
        "MATCH (a:Src),(b:Dst) CREATE (a)-[r:R]->(b) RETURN r"
    }
    texts = set(gen.generate_batch("match_relationship", 60))
    assert texts == {
        "MATCH (a:Src)-[r:R]->(b:Dst) RETURN a, r, b",
        "OPTIONAL MATCH (a:Src)-[r:R]->(b:Dst) RETURN a, r, b",
    }


@pytest.mark.parametrize(
    "first_kind, schema_nodes",
    [
        ("order_by", {"Bare": []}),  # the direction coin is drawn without a property
        ("unwind", {"One": ["p"]}),  # the unused values are drawn with a property
    ],
)
def test_unwritten_draws_still_advance_the_state(first_kind, schema_nodes):
    # A generator that skipped those draws would give the same follow-up as a fresh one here
    # (same seed, no draw between); the follow-up must match the model instead.
    seed = next(s for s in range(100) if _followups_differ(schema_nodes, first_kind, s))
    gen = CypherGenerator(Schema(schema_nodes, {}), seed)
    model = ModelGenerator(schema_nodes, {}, seed)
    gen.generate(first_kind)
    model.generate(first_kind)
    assert gen.generate_batch("match_return", 10) == [model.generate("match_return") for _ in range(10)]


def _followups_differ(nodes, first_kind, seed):
    # True when skipping the unwritten draws would change the follow-up, so the test above can
    # tell the two apart.
    full = ModelGenerator(nodes, {}, seed)
    full.generate(first_kind)
    skipping = ModelGenerator(nodes, {}, seed)
    label = skipping.choose(skipping.labels)
    skipping.prop(label)
    if first_kind == "order_by":
        skipping.limit()
    follow = [full.generate("match_return") for _ in range(10)]
    return follow != [skipping.generate("match_return") for _ in range(10)]


# --- Errors ---


@pytest.mark.parametrize(
    "kind", ["foo", "Match_return", "MATCH_RETURN", "match_return ", " create", "", "unwind\0"]
)
def test_unknown_kind_raises_and_draws_nothing(movies, kind):
    gen = CypherGenerator(movies, seed=9)
    reference = CypherGenerator(movies, seed=9)
    with pytest.raises(ValueError) as info:
        gen.generate(kind)
    assert str(info.value) == f"Generator error: Unknown query type: {kind}"
    assert type(info.value) is ValueError
    with pytest.raises(ValueError, match=r"^Generator error: Unknown query type: "):
        gen.generate_batch(kind, 3)
    assert gen.generate_batch("unwind", 5) == reference.generate_batch("unwind", 5)


def test_batch_of_zero_tests_the_kind_and_draws_nothing(movies):
    gen = CypherGenerator(movies, seed=9)
    with pytest.raises(ValueError, match=r"^Generator error: Unknown query type: no such kind$"):
        gen.generate_batch("no such kind", 0)
    assert gen.generate_batch("create", 0) == []
    assert gen.generate("unwind") == CypherGenerator(movies, seed=9).generate("unwind")


@pytest.mark.parametrize("n", [2**64 - 1, 2**63, 2**61])
def test_batch_count_that_cannot_be_held_raises(movies, n):
    gen = CypherGenerator(movies, seed=9)
    with pytest.raises(MemoryError):
        gen.generate_batch("create", n)
    # Checked after the kind and before any draw.
    with pytest.raises(ValueError, match=r"^Generator error: Unknown query type: no such kind$"):
        gen.generate_batch("no such kind", n)
    assert gen.generate("unwind") == CypherGenerator(movies, seed=9).generate("unwind")


@pytest.mark.parametrize("seed", [0, 2**64 - 1, True])
def test_seed_range_and_keywords(movies, seed):
    by_position = CypherGenerator(movies, seed).generate_batch("unwind", 3)
    by_keyword = CypherGenerator(schema=movies, seed=seed).generate_batch(query_type="unwind", n=3)
    assert by_position == by_keyword
    assert CypherGenerator(movies, seed).generate(query_type="unwind") == by_position[0]


# --- The class ---


def test_supported_types_in_fixed_order_and_fresh(movies):
    assert CypherGenerator.supported_types() == KINDS
    first = CypherGenerator(movies).supported_types()
    first.append("extra")
    first[0] = "changed"
    assert CypherGenerator.supported_types() == KINDS


def test_every_supported_type_generates(movies):
    gen = CypherGenerator(movies, seed=1)
    assert all(isinstance(gen.generate(kind), str) for kind in CypherGenerator.supported_types())


def test_repr_shows_neither_schema_nor_seed(movies, empty):
    texts = {repr(CypherGenerator(movies, 1)), repr(CypherGenerator(empty)), str(CypherGenerator(movies))}
    assert texts == {"CypherGenerator()"}


def test_generate_batch_doc_has_its_sections():
    doc = CypherGenerator.generate_batch.__doc__
    for heading in ("Parameters\n----------", "Returns\n-------", "Raises\n------"):
        assert heading in doc


def test_calls_keep_no_references(movies):
    kind = "".join(["cre", "ate"])  # a str object of its own, so its count is ours alone
    gen = CypherGenerator(movies, seed=1)

    def exercise():
        gen.generate(kind)
        gen.generate_batch(kind, 3)
        with pytest.raises(ValueError):
            gen.generate_batch("bad", 2)
        CypherGenerator(movies, 2)

    assert_reference_counts_unchanged([kind, movies, gen], exercise, 200)


def test_generator_keeps_its_own_schema_copy(movies):
    gen = CypherGenerator(movies, seed=42)
    del movies
    assert gen.generate("match_return") == WORKED_EXAMPLE[0]


# --- Generated queries parse and validate ---

# Schema names of every kind: reserved words and atom words in three spellings, plain names, and
# names that need backticks (blanks, dashes, leading digits, other characters, empty).
names = st.one_of(
    st.sampled_from(reserved_words() + ATOM_WORDS).flatmap(
        lambda w: st.sampled_from([w, w.lower(), w.title()])),
    st.from_regex(r"[A-Za-z_][A-Za-z0-9_]{0,7}", fullmatch=True),
    st.text(alphabet=st.sampled_from(" -`.:1aZ_é{}()'\"\n"), max_size=6),
)


def unquoted(shown):
    """A name as a message shows it, without the backticks it is written in when it needs them."""
    return shown[1:-1].replace("``", "`") if shown.startswith("`") else shown


@settings(max_examples=150, deadline=None)
@given(schema=schemas(names), seed=st.integers(0, 2**64 - 1))
def test_generated_queries_parse_and_validate(schema, seed):
    nodes, rels = schema
    s = Schema(nodes, rels)
    gen = CypherGenerator(s, seed)
    validator = native.Quarlen(s)
    for kind in KINDS:
        for query in gen.generate_batch(kind, 3):
            info = native.parse_query(query)
            assert list(info.errors) == [], query
            result = validator.validate(query)
            # The only errors templates can produce: labels the schema does not declare, that is
            # the stand-in Node and relationship endpoints that are not declared labels.
            for diagnostic in result.diagnostics:
                if diagnostic.severity != "error":
                    continue
                assert diagnostic.code == "E201", (query, diagnostic.message)
                found = re.fullmatch(r"Unknown node label: :(.*?)(, did you mean :.*\?)?", diagnostic.message,
                                     re.S)
                label = unquoted(found[1])
                endpoints = {name for rel in rels.values() for name in rel[:2]}
                assert label not in nodes and (label == "Node" or label in endpoints), (query, diagnostic.message)
