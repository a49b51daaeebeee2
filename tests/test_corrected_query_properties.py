"""The corrected query over generated queries and their misspellings: it never reports a finding
that the query did not, and a misspelling whose every finding suggests the name back is undone
exactly, wherever else the name or its misspelling is written."""

import re

from hypothesis import given, settings
from hypothesis import strategies as st

from quarlen import CypherGenerator, Quarlen, Schema
from support import ATOM_WORDS, KINDS, reserved_words, schemas

# Plain names that are no reserved word (the generator writes them bare).
RESERVED = set(reserved_words() + ATOM_WORDS)
names = st.from_regex(r"[A-Za-z][a-z]{2,6}", fullmatch=True).filter(
    lambda n: not any(n.upper().startswith(w) for w in RESERVED)
)

# A name written after a colon or a dot, or as a map key: the places a misspelling can take.
NAME_AT = re.compile(r"(?<=[:.])[A-Za-z_][A-Za-z0-9_]*|[A-Za-z_][A-Za-z0-9_]*(?=: )")


def findings(result):
    return {(d.code, d.message) for d in result.diagnostics}


@st.composite
def misspelt(draw, query):
    """`query` with one to three written names misspelt: a letter changed, dropped or doubled."""
    spots = [m.span() for m in NAME_AT.finditer(query)]
    if not spots:
        return query, []
    chosen = sorted(draw(st.lists(st.sampled_from(spots), min_size=1, max_size=3, unique=True)))
    out, done, changed = [], 0, []
    for start, end in chosen:
        name = query[start:end]
        i = draw(st.integers(0, len(name) - 1))
        how = draw(st.sampled_from(["change", "drop", "double"]))
        if how == "change":
            wrong = name[:i] + draw(st.sampled_from("aeioxz")) + name[i + 1 :]
        elif how == "drop" and len(name) > 1:
            wrong = name[:i] + name[i + 1 :]
        else:
            wrong = name[:i] + name[i] + name[i:]
        out.append(query[done:start] + wrong)
        done = end
        changed.append((name, wrong))
    out.append(query[done:])
    return "".join(out), changed


@settings(max_examples=200, deadline=None)
@given(schema=schemas(names), seed=st.integers(0, 2**64 - 1), data=st.data())
def test_corrected_query_reports_nothing_new(schema, seed, data):
    nodes, rels = schema
    s = Schema(nodes, rels)
    validator = Quarlen(s)
    generator = CypherGenerator(s, seed)
    for kind in KINDS:
        query = generator.generate(kind)
        wrong, changed = data.draw(misspelt(query))
        for text in (query, wrong):
            result = validator.validate(text)
            if result.fixed_query is None:
                continue
            again = validator.validate(result.fixed_query)
            assert again.syntax_errors == [], (text, result.fixed_query)
            assert findings(again) <= findings(result), (text, result.fixed_query)
        # One misspelling of a valid query, whose every error suggests the name back: undone.
        result = validator.validate(wrong)
        errors = [d for d in result.diagnostics if d.severity == "error"]
        if len(changed) == 1 and errors and validator.validate(query).is_valid:
            name, written = changed[0]
            if all(
                d.suggestion_original.lstrip(":") == written
                and d.suggestion_replacement.lstrip(":") == name
                for d in errors
                if d.suggestion_original is not None
            ) and all(d.suggestion_original is not None for d in errors):
                assert result.fixed_query == query, (wrong, result.fixed_query)
