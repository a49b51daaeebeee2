// Queries of the kind a language model writes against the movie schema in bench_semantic.cpp:
// one query per line; lines starting with // are skipped. Mostly valid, some with the usual
// mistakes (misspelt labels, types and properties, unbound variables, syntax slips).
MATCH (p:Person) RETURN p.name
MATCH (p:Person {name: 'Tom Hanks'}) RETURN p.born
MATCH (m:Movie) WHERE m.released > 2000 RETURN m.title, m.released ORDER BY m.released DESC LIMIT 10
MATCH (p:Person)-[:ACTED_IN]->(m:Movie) RETURN p.name, m.title
MATCH (p:Person)-[r:ACTED_IN]->(m:Movie {title: 'The Matrix'}) RETURN p.name, r.roles
MATCH (p:Person)-[:DIRECTED]->(m:Movie)<-[:ACTED_IN]-(a:Person) RETURN p.name AS director, collect(DISTINCT a.name) AS actors
MATCH (p:Person)-[:ACTED_IN]->(m:Movie) WITH p, count(m) AS movies WHERE movies > 5 RETURN p.name, movies ORDER BY movies DESC
MATCH (p:Person) WHERE p.born >= 1960 AND p.born < 1970 RETURN p.name ORDER BY p.born
MATCH (m:Movie) WHERE m.title STARTS WITH 'The' RETURN m.title
MATCH (m:Movie) WHERE toLower(m.title) CONTAINS 'love' RETURN m.title, m.tagline
MATCH (p:Person {name: 'Keanu Reeves'})-[:ACTED_IN]->(m:Movie)<-[:ACTED_IN]-(co:Person) RETURN DISTINCT co.name
MATCH (a:Person {name: 'Tom Hanks'}), (b:Person {name: 'Meg Ryan'}) MATCH p = shortestPath((a)-[:ACTED_IN*..6]-(b)) RETURN length(p)
MATCH (p:Person)-[:REVIEWED]->(m:Movie) RETURN m.title, avg(p.rating) AS score ORDER BY score DESC LIMIT 5
MATCH (u:User)-[r:RATED]->(m:Movie) WHERE r.rating >= 4 RETURN m.title, count(u) AS fans ORDER BY fans DESC LIMIT 20
MATCH (m:Movie)-[:IN_GENRE]->(g:Genre) RETURN g.name, count(m) AS movies ORDER BY movies DESC
MATCH (m:Movie)-[:IN_GENRE]->(g:Genre {name: 'Comedy'}) WHERE m.released > 1990 RETURN m.title
MATCH (p:Person)-[:ACTED_IN]->(m:Movie)-[:IN_GENRE]->(g:Genre) WITH p, collect(DISTINCT g.name) AS genres WHERE size(genres) > 3 RETURN p.name, genres
MATCH (u:User {id: $userId})-[:RATED]->(m:Movie)<-[:RATED]-(other:User)-[:RATED]->(rec:Movie) WHERE NOT (u)-[:RATED]->(rec) RETURN rec.title, count(*) AS score ORDER BY score DESC LIMIT 10
MATCH (m:Movie) RETURN m.title, m.released, CASE WHEN m.released < 1980 THEN 'classic' WHEN m.released < 2000 THEN 'modern' ELSE 'recent' END AS era
MATCH (m:Movie) WITH m.released / 10 * 10 AS decade, count(*) AS movies RETURN decade, movies ORDER BY decade
MATCH (p:Person) WHERE p.name =~ 'Tom.*' RETURN p.name
MATCH (p:Person) WHERE p.born IS NULL RETURN p.name
MATCH (p:Person) RETURN p.name, coalesce(p.born, 0) AS born
UNWIND ['The Matrix', 'Top Gun', 'Cast Away'] AS title MATCH (m:Movie {title: title}) RETURN m.title, m.released
MATCH (m:Movie) WHERE m.title IN $titles RETURN m
MATCH (p:Person)-[:ACTED_IN]->(m:Movie) RETURN p.name, [x IN collect(m.title) WHERE x STARTS WITH 'A'] AS a_titles
MATCH (p:Person) RETURN p.name, size([(p)-[:ACTED_IN]->(m:Movie) | m.title]) AS movies
MATCH (p:Person) WHERE EXISTS { (p)-[:DIRECTED]->(:Movie) } RETURN p.name
MATCH (p:Person) WHERE COUNT { (p)-[:ACTED_IN]->(:Movie) } > 10 RETURN p.name
MATCH (p:Person) RETURN p.name, COUNT { MATCH (p)-[:ACTED_IN]->(m:Movie) RETURN m } AS movies
CALL { MATCH (m:Movie) RETURN m ORDER BY m.released DESC LIMIT 5 } RETURN m.title
MATCH (m:Movie) RETURN m.title UNION MATCH (g:Genre) RETURN g.name AS title
MATCH (p:Person) RETURN p.name AS name UNION ALL MATCH (u:User) RETURN u.name AS name
CREATE (p:Person {name: 'Ada Lovelace', born: 1815}) RETURN p
MATCH (p:Person {name: 'Tom Hanks'}), (m:Movie {title: 'Big'}) CREATE (p)-[:ACTED_IN {roles: ['Josh']}]->(m)
MERGE (g:Genre {name: 'Documentary'}) ON CREATE SET g.created = timestamp() RETURN g
MERGE (u:User {id: $id}) ON MATCH SET u.lastSeen = datetime() ON CREATE SET u.name = $name
MATCH (m:Movie {title: 'Old Title'}) SET m.title = 'New Title', m.tagline = 'Updated' RETURN m
MATCH (p:Person {name: 'Nobody'}) DETACH DELETE p
MATCH (m:Movie) WHERE m.released IS NULL REMOVE m.tagline
MATCH (p:Person)-[:ACTED_IN]->(m:Movie) WITH m, collect(p) AS cast FOREACH (a IN cast | SET a.active = true)
MATCH (m:Movie) RETURN m.title ORDER BY m.released SKIP 10 LIMIT 10
MATCH (p:Person)-[:FOLLOWS*1..3]->(q:Person) WHERE p.name = 'Alice' RETURN DISTINCT q.name
MATCH (p:Person)-[:FOLLOWS*]->(q:Person) RETURN q.name
MATCH (p:Person)-[:ACTED_IN]->(m:Movie) RETURN p.name, sum(m.revenue) AS total, max(m.released) AS latest, min(m.released) AS first
MATCH (m:Movie) RETURN percentileCont(m.runtime, 0.5) AS median_runtime
MATCH (p:Person)-[:ACTED_IN]->(m:Movie) RETURN p.name, reduce(total = 0, x IN collect(m.runtime) | total + x) AS minutes
MATCH (m:Movie) WHERE all(r IN m.ratings WHERE r > 3) RETURN m.title
MATCH (m:Movie) WHERE any(g IN m.languages WHERE g = 'French') RETURN m.title
MATCH (p:Person) RETURN p.name, substring(p.name, 0, 3) AS prefix, toUpper(p.name) AS upper
MATCH (p:Person) RETURN split(p.name, ' ')[0] AS first_name, count(*) AS people ORDER BY people DESC
MATCH (m:Movie) RETURN m.title, m.genres[0..2] AS top_genres
MATCH (m:Movie) WITH m ORDER BY m.released DESC LIMIT 100 MATCH (m)<-[:ACTED_IN]-(p:Person) RETURN m.title, collect(p.name)[..5] AS cast
MATCH (p:Person)-[:ACTED_IN]->(m:Movie) WHERE m.released > 2010 WITH p, count(*) AS recent MATCH (p)-[:DIRECTED]->(d:Movie) RETURN p.name, recent, count(d) AS directed
MATCH (n) RETURN count(n)
MATCH (n)-[r]->(m) RETURN type(r), count(*)
MATCH (a:Person), (b:Movie) RETURN a.name, b.title LIMIT 10
MATCH (p:Persn) RETURN p.name
MATCH (p:Person)-[:ACTED]->(m:Movie) RETURN p.name, m.title
MATCH (p:Person)-[:ACTED_IN]->(m:Movie) RETURN p.nme, m.titel
MATCH (p:Person) WHERE p.brn > 1970 RETURN p.name
MATCH (m:Movies) WHERE m.released > 2000 RETURN m.title
MATCH (m:Movie)-[:IN_GENRE]->(g:Genres) RETURN g.name
MATCH (p:Person)-[:DIRECTED]->(m:Movie) RETURN q.name
MATCH (p:Person) RETURN p.name, count(m)
MATCH (m:Movie) RETURN m.title SKIP 'ten' LIMIT 5.5
MATCH (m:Movie) WHERE count(m) > 1 RETURN m
MATCH (p:Person) RETURN p.name AS n, p.born AS n
MATCH (p:Person) RETURN toUpperCase(p.name)
MATCH (p:Person) RETURN substring(p.name)
MATCH (p:Person) RETURN sum('x')
MATCH (p:Person) RETURN toLower(DISTINCT p.name)
MATCH (m:Movie)<-[:ACTED_IN]-(g:Genre) RETURN m.title
MATCH (p:Person)-[:ACTED_IN]->(m:Movie RETURN p.name
MATCH (p:Person) WHERE p.born > RETURN p.name
MATCH (p:Person) RETRUN p.name
MATCH (p:Person)-[:ACTED_IN]->(m:Movie) WHERE m.title = "The Matrix" RETURN p.name, m.released LIMIT
SELECT name FROM Person
MATCH (p:Person {name: 'Tom Hanks'})-[:ACTED_IN]->(m:Movie)<-[:DIRECTED]-(d:Person) WHERE m.released >= 1990 AND m.released <= 2000 AND d.name <> 'Ron Howard' WITH d, collect(m.title) AS titles, count(m) AS together WHERE together > 1 RETURN d.name AS director, together, titles ORDER BY together DESC, director LIMIT 10
MATCH (u:User)-[r:RATED]->(m:Movie)-[:IN_GENRE]->(g:Genre) WITH u, g, avg(r.rating) AS avgRating, count(*) AS ratings WHERE ratings >= 3 WITH u, g ORDER BY avgRating DESC WITH u, collect(g.name)[0..3] AS favourite RETURN u.name, favourite
MATCH (p:Person)-[:ACTED_IN]->(m:Movie) WITH p, m ORDER BY m.released WITH p, collect(m)[0] AS debut RETURN p.name, debut.title, debut.released ORDER BY debut.released LIMIT 25
MATCH (m:Movie) OPTIONAL MATCH (m)<-[r:REVIEWED]-(p:Person) RETURN m.title, count(r) AS reviews, avg(r.rating) AS rating ORDER BY reviews DESC
MATCH (p:Person) OPTIONAL MATCH (p)-[:DIRECTED]->(m:Movie) WITH p, count(m) AS directed WHERE directed = 0 RETURN p.name LIMIT 50
MATCH path = (a:Person {name: 'Kevin Bacon'})-[:ACTED_IN*1..4]-(b:Person) RETURN b.name, min(length(path)) AS distance ORDER BY distance LIMIT 100
MATCH (m:Movie) WHERE m.released = $year AND (m.rating > $minRating OR m.votes > 1000) RETURN m.title, m.rating ORDER BY m.rating DESC
MATCH (p:Person) WHERE p.name IN ['Tom Hanks', 'Meg Ryan', 'Keanu Reeves'] RETURN p.name, p.born
MATCH (p:Person) RETURN {name: p.name, born: p.born, movies: [(p)-[:ACTED_IN]->(m:Movie) | m.title]} AS person
MATCH (m:Movie) WITH m, size(m.title) AS len WHERE len > 20 RETURN m.title, len ORDER BY len DESC
WITH range(1990, 2000) AS years UNWIND years AS year MATCH (m:Movie {released: year}) RETURN year, count(m)
MATCH (g:Genre) CALL { WITH g MATCH (g)<-[:IN_GENRE]-(m:Movie) RETURN m ORDER BY m.rating DESC LIMIT 3 } RETURN g.name, collect(m.title) AS best
MATCH (p:Person)-[r:ACTED_IN]->(m:Movie) WHERE 'Neo' IN r.roles RETURN p.name, m.title
MATCH (p:Person) WHERE NOT (p)-[:ACTED_IN]->(:Movie) AND NOT (p)-[:DIRECTED]->(:Movie) RETURN p.name
MATCH (p:Person)-[:ACTED_IN|DIRECTED]->(m:Movie) RETURN p.name, count(DISTINCT m) AS credits ORDER BY credits DESC LIMIT 10
MATCH (u:User)-[:FOLLOWS]->(f:User)-[:RATED]->(m:Movie) WHERE u.id = $me RETURN m.title, count(DISTINCT f) AS friends ORDER BY friends DESC LIMIT 10
CALL db.labels() YIELD label RETURN label
MATCH (m:Movie) RETURN m.title, toInteger(m.released) - 1900 AS years_since, abs(m.rating - 5.0) AS delta
MATCH (p:Person)-[:ACTED_IN]->(m:Movie) RETURN p.name, m.title, m.released ORDER BY p.name, m.released DESC
MATCH (a:Person)-[:ACTED_IN]->(m:Movie)<-[:ACTED_IN]-(b:Person) WHERE id(a) < id(b) RETURN a.name, b.name, count(m) AS together ORDER BY together DESC LIMIT 10
