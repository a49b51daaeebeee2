"""The benchmark corpus: varied queries over a movie graph, written from templates.

`build(seed)` returns a list of (category, query) pairs, the same for the same seed. About one
query in ten is broken the way written queries usually are: a syntax slip (a lost bracket, a
misspelt keyword, a dangling comma) or a wrong name (a misspelt label, type or property, an
unbound variable). Queries never hold a blank line, so a file of them can separate queries by
blank lines.
"""

import random

NODES = {
    "Person": ["name", "born", "rating", "active"],
    "Movie": ["title", "released", "tagline", "rating", "votes", "runtime", "revenue", "genres",
              "languages"],
    "Genre": ["name", "created"],
    "User": ["id", "name", "lastSeen"],
    "Studio": ["name", "founded", "country"],
}
RELATIONSHIPS = {
    "ACTED_IN": ("Person", "Movie", ["roles"]),
    "DIRECTED": ("Person", "Movie", []),
    "PRODUCED": ("Studio", "Movie", ["budget"]),
    "REVIEWED": ("Person", "Movie", ["rating", "summary"]),
    "FOLLOWS": ("Person", "Person", ["since"]),
    "RATED": ("User", "Movie", ["rating", "timestamp"]),
    "IN_GENRE": ("Movie", "Genre", []),
}

PEOPLE = ["Tom Hanks", "Meg Ryan", "Keanu Reeves", "Carrie-Anne Moss", "Hugo Weaving",
          "Laurence Fishburne", "Lana Wachowski", "Nora Ephron", "Rob Reiner", "Halle Berry"]
TITLES = ["The Matrix", "Sleepless in Seattle", "Cloud Atlas", "When Harry Met Sally", "Apollo 13",
          "A Few Good Men", "The Green Mile", "Joe Versus the Volcano", "Top Gun", "Speed Racer"]
GENRES = ["Drama", "Comedy", "Action", "Sci-Fi", "Romance", "Thriller"]


class Draw:
    """The random choices of one template."""

    def __init__(self, rng):
        self.rng = rng

    def pick(self, items):
        return self.rng.choice(items)

    def person(self):
        return self.rng.choice(PEOPLE)

    def title(self):
        return self.rng.choice(TITLES)

    def year(self):
        return self.rng.randint(1960, 2020)

    def small(self):
        return self.rng.randint(1, 25)

    def prop(self, label):
        return self.rng.choice(NODES[label])

    def order(self):
        return self.rng.choice(["", " DESC", " ASC"])

    def sep(self):
        """What separates clauses: mostly a blank, sometimes a line break and an indent."""
        return self.rng.choice([" ", " ", " ", "\n", "\n  "])


# Each template takes a Draw and returns one valid query.


def match_where_return(d):
    label = d.pick(["Person", "Movie", "Studio", "User"])
    p, q = d.prop(label), d.prop(label)
    cond = d.pick([f"n.{p} IS NOT NULL", f"n.{q} > {d.year()}", f"n.{p} = $value",
                   f"n.{p} STARTS WITH 'A'", f"n.{q} IN [1, 2, 3] OR n.{p} CONTAINS 'x'",
                   f"NOT n.{p} = 'x' AND n.{q} <= {d.small()}"])
    return (f"MATCH (n:{label}){d.sep()}WHERE {cond}{d.sep()}RETURN n.{p}, n.{q} "
            f"ORDER BY n.{q}{d.order()} LIMIT {d.small()}")


def pattern_return(d):
    rel = d.pick(["ACTED_IN", "DIRECTED", "REVIEWED"])
    return d.pick([
        f"MATCH (p:Person {{name: '{d.person()}'}})-[:{rel}]->(m:Movie){d.sep()}"
        f"RETURN m.title, m.released ORDER BY m.released{d.order()}",
        f"MATCH (p:Person)-[r:ACTED_IN]->(m:Movie {{title: '{d.title()}'}}){d.sep()}"
        f"RETURN p.name, r.roles",
        f"MATCH (a:Person)-[:ACTED_IN]->(m:Movie)<-[:DIRECTED]-(d:Person){d.sep()}"
        f"WHERE m.released > {d.year()}{d.sep()}RETURN DISTINCT a.name, d.name SKIP 5 LIMIT 20",
        f"MATCH (s:Studio)-[p:PRODUCED]->(m:Movie)-[:IN_GENRE]->(g:Genre {{name: "
        f"'{d.pick(GENRES)}'}}) RETURN s.name, sum(p.budget) AS spent",
    ])


def aggregation(d):
    agg = d.pick(["count(m)", "avg(m.rating)", "max(m.released)", "min(m.runtime)",
                  "sum(m.revenue)", "collect(m.title)", "count(DISTINCT m)"])
    return d.pick([
        f"MATCH (p:Person)-[:ACTED_IN]->(m:Movie){d.sep()}WITH p, {agg} AS value "
        f"ORDER BY value DESC LIMIT {d.small()}{d.sep()}RETURN p.name, value",
        f"MATCH (p:Person)-[:ACTED_IN]->(m:Movie){d.sep()}RETURN p.name, {agg} AS value "
        f"ORDER BY p.name LIMIT {d.small()}",
        f"MATCH (m:Movie)-[:IN_GENRE]->(g:Genre) RETURN g.name AS genre, {agg} AS value, "
        f"count(*) AS n",
        f"MATCH (u:User)-[r:RATED]->(m:Movie){d.sep()}WHERE r.rating >= {d.small() % 5}"
        f"{d.sep()}WITH m, avg(r.rating) AS score, count(u) AS fans "
        f"ORDER BY score DESC, fans DESC LIMIT 10 RETURN m.title, score, fans",
        "MATCH (m:Movie) RETURN count(*) AS movies, avg(m.runtime) AS runtime, "
        "percentileCont(m.rating, 0.9) AS p90",
    ])


def optional_match(d):
    return d.pick([
        f"MATCH (m:Movie {{title: '{d.title()}'}}){d.sep()}OPTIONAL MATCH (m)<-[r:REVIEWED]-"
        f"(p:Person){d.sep()}RETURN m.title, collect(r.summary) AS reviews, "
        f"avg(r.rating) AS rating",
        f"MATCH (p:Person) WHERE p.born > {d.year()}{d.sep()}OPTIONAL MATCH (p)-[:DIRECTED]->"
        f"(m:Movie){d.sep()}RETURN p.name, count(m) AS directed",
        "MATCH (u:User) OPTIONAL MATCH (u)-[r:RATED]->(m:Movie) WHERE r.rating > 3 "
        "RETURN u.name, coalesce(max(r.rating), 0) AS best",
    ])


def with_chain(d):
    return d.pick([
        f"MATCH (p:Person)-[:ACTED_IN]->(m:Movie){d.sep()}WITH p, count(m) AS movies{d.sep()}"
        f"WHERE movies > {d.small() % 6}{d.sep()}RETURN p.name, movies ORDER BY movies DESC",
        f"MATCH (m:Movie){d.sep()}WITH m ORDER BY m.rating DESC LIMIT {d.small()}{d.sep()}"
        f"MATCH (m)<-[:ACTED_IN]-(p:Person){d.sep()}WITH m, collect(p.name) AS cast{d.sep()}"
        f"RETURN m.title, cast, size(cast) AS n",
        f"MATCH (a:Person {{name: '{d.person()}'}})-[:FOLLOWS]->(b:Person){d.sep()}"
        f"WITH DISTINCT b{d.sep()}MATCH (b)-[:ACTED_IN]->(m:Movie){d.sep()}"
        f"WITH b, m.released AS year WHERE year > {d.year()}{d.sep()}RETURN b.name, min(year)",
    ])


def unwind(d):
    return d.pick([
        "UNWIND $rows AS row MERGE (p:Person {name: row.name}) SET p.born = row.born",
        f"UNWIND range(1, {d.small()}) AS i RETURN i, i * i AS square",
        "MATCH (m:Movie) UNWIND m.genres AS genre WITH genre, count(*) AS n ORDER BY n DESC "
        "RETURN genre, n",
        f"UNWIND ['{d.person()}', '{d.person()}'] AS name{d.sep()}MATCH (p:Person {{name: name}})"
        f"{d.sep()}RETURN p.name, p.born",
    ])


def updating(d):
    return d.pick([
        f"CREATE (p:Person {{name: '{d.person()}', born: {d.year()}}}) RETURN p",
        f"CREATE (m:Movie {{title: $title, released: {d.year()}, tagline: 'New'}})",
        f"MERGE (m:Movie {{title: '{d.title()}'}}){d.sep()}ON CREATE SET m.votes = 1, "
        f"m.released = {d.year()}{d.sep()}ON MATCH SET m.votes = m.votes + 1{d.sep()}RETURN m",
        f"MATCH (p:Person {{name: '{d.person()}'}}), (m:Movie {{title: '{d.title()}'}}){d.sep()}"
        f"MERGE (p)-[r:REVIEWED]->(m) SET r.rating = {d.small()}, r.summary = 'Fine'",
        f"MATCH (p:Person {{name: $name}}) SET p.rating = {d.small()}, p.active = true RETURN p",
        f"MATCH (p:Person {{name: '{d.person()}'}}) SET p += {{rating: 3}} REMOVE p.active",
        "MATCH (m:Movie) WHERE m.votes = 0 DETACH DELETE m",
        f"MATCH (:Person {{name: '{d.person()}'}})-[f:FOLLOWS]->(:Person) DELETE f",
    ])


def call_subquery(d):
    return d.pick([
        f"MATCH (p:Person){d.sep()}CALL {{ WITH p MATCH (p)-[:ACTED_IN]->(m:Movie) "
        f"RETURN m }}{d.sep()}RETURN p.name, m.title ORDER BY m.released DESC",
        "CALL { MATCH (p:Person) RETURN p.name AS name UNION MATCH (m:Movie) "
        "RETURN m.title AS name } RETURN count(*) AS n",
        f"MATCH (g:Genre){d.sep()}CALL {{ WITH g MATCH (g)<-[:IN_GENRE]-(m:Movie) "
        f"RETURN m ORDER BY m.rating DESC LIMIT 3 }}{d.sep()}RETURN g.name, collect(m.title)",
    ])


def exists_count(d):
    return d.pick([
        "MATCH (p:Person) WHERE EXISTS { (p)-[:DIRECTED]->(:Movie) } RETURN p.name",
        f"MATCH (p:Person){d.sep()}WHERE COUNT {{ MATCH (p)-[:ACTED_IN]->(m:Movie) RETURN m }} "
        f"> {d.small() % 5}{d.sep()}RETURN p.name",
        "MATCH (m:Movie) WHERE NOT EXISTS { (m)<-[:REVIEWED]-(:Person) } RETURN m.title",
        "MATCH (m:Movie) RETURN m.title, COUNT { MATCH (m)<-[:ACTED_IN]-(p:Person) RETURN p }"
        " AS cast",
        "MATCH (p:Person) RETURN p.name, COLLECT { MATCH (p)-[:ACTED_IN]->(m:Movie) "
        "RETURN m.title } AS titles",
    ])


def comprehension(d):
    return d.pick([
        f"RETURN [x IN range(1, {d.small()}) WHERE x % 2 = 0 | x * x] AS squares",
        "MATCH (p:Person) RETURN p.name, [(p)-[:ACTED_IN]->(m:Movie) | m.title] AS titles",
        "MATCH (p:Person)-[:ACTED_IN]->(m:Movie) WITH p, collect(m) AS movies "
        "RETURN p.name, [m IN movies WHERE m.released > 2000 | m.title] AS recent",
        "MATCH (m:Movie) RETURN m.title, reduce(total = 0, r IN m.languages | total + 1) AS n",
        "MATCH (m:Movie) WHERE any(g IN m.genres WHERE g = 'Drama') AND "
        "all(l IN m.languages WHERE l <> '') RETURN m.title",
    ])


def case_expression(d):
    return d.pick([
        f"MATCH (m:Movie){d.sep()}RETURN m.title, CASE WHEN m.rating > 8 THEN 'great' "
        f"WHEN m.rating > {d.small() % 8} THEN 'good' ELSE 'poor' END AS grade",
        "MATCH (p:Person) RETURN p.name, CASE p.active WHEN true THEN 'active' "
        "WHEN false THEN 'retired' ELSE 'unknown' END AS status",
        f"MATCH (m:Movie) RETURN CASE WHEN m.released < {d.year()} THEN 'old' ELSE 'new' END "
        f"AS era, count(*) AS n",
    ])


def variable_length(d):
    return d.pick([
        f"MATCH (a:Person {{name: '{d.person()}'}})-[:FOLLOWS*1..{d.small() % 4 + 1}]->"
        f"(b:Person){d.sep()}RETURN DISTINCT b.name",
        f"MATCH (a:Person {{name: '{d.person()}'}}), (b:Person {{name: '{d.person()}'}})"
        f"{d.sep()}MATCH p = shortestPath((a)-[:FOLLOWS*..6]-(b)){d.sep()}"
        f"RETURN length(p), [n IN nodes(p) | n.name] AS names",
        "MATCH path = (p:Person)-[:ACTED_IN*2..4]-(q:Person) WHERE p <> q "
        "RETURN p.name, q.name, length(path) LIMIT 25",
    ])


def union(d):
    return (f"MATCH (p:Person) WHERE p.born > {d.year()} RETURN p.name AS name{d.sep()}UNION"
            f"{d.sep()}MATCH (m:Movie) WHERE m.released > {d.year()} RETURN m.title AS name")


TEMPLATES = {
    "match-where-return": (match_where_return, 5),
    "pattern": (pattern_return, 5),
    "aggregation": (aggregation, 4),
    "optional-match": (optional_match, 3),
    "with-chain": (with_chain, 3),
    "unwind": (unwind, 2),
    "create-merge-set-delete": (updating, 4),
    "call-subquery": (call_subquery, 2),
    "exists-count-subquery": (exists_count, 3),
    "comprehension": (comprehension, 2),
    "case": (case_expression, 2),
    "variable-length": (variable_length, 2),
    "union": (union, 1),
}


def syntax_slip(rng, query):
    """The query with one mistake that the grammar refuses."""
    kind = rng.choice(["bracket", "keyword", "comma", "quote", "operand"])
    if kind == "bracket" and ")" in query:
        i = rng.choice([i for i, c in enumerate(query) if c == ")"])
        return query[:i] + query[i + 1:]
    if kind == "keyword" and "RETURN" in query:
        return query.replace("RETURN", rng.choice(["RETRUN", "RETURN,", "RETUN"]), 1)
    if kind == "comma" and "RETURN " in query:
        return query + ","
    if kind == "quote" and "'" in query:
        i = query.index("'")
        return query[:i] + query[i + 1:]
    return query.replace("WHERE ", "WHERE AND ", 1) if "WHERE " in query else query + " LIMIT"


def wrong_name(rng, query):
    """The query with a name the schema does not know, or a variable never bound."""
    mistakes = [("Person", "Persn"), ("Movie", "Movies"), (":ACTED_IN", ":ACTS_IN"),
                (".title", ".titel"), (".name", ".nmae"), (":FOLLOWS", ":FOLLOW"),
                (".released", ".release")]
    for name, wrong in rng.sample(mistakes, len(mistakes)):
        if name in query:
            return query.replace(name, wrong, 1)
    return query + " UNION RETURN ghost.name AS name"


def build(seed=20261214, size=500, broken_share=0.1):
    rng = random.Random(seed)
    draw = Draw(rng)
    names = list(TEMPLATES)
    weights = [TEMPLATES[n][1] for n in names]
    corpus = []
    for i in range(size):
        category = rng.choices(names, weights)[0]
        query = TEMPLATES[category][0](draw)
        if rng.random() < 0.15:  # keywords as some people write them
            for keyword in ("MATCH", "WHERE", "RETURN", "WITH", "ORDER BY", "LIMIT"):
                query = query.replace(keyword, keyword.lower())
        if rng.random() < broken_share:
            if rng.random() < 0.5:
                category, query = "broken-syntax", syntax_slip(rng, query)
            else:
                category, query = "broken-names", wrong_name(rng, query)
        corpus.append((category, query))
    return corpus
