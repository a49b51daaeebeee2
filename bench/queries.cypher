MATCH (p:Person {name: 'Alice'})-[:KNOWS]->(f:Person) RETURN f.name, f.age ORDER BY f.age DESC LIMIT 10

MATCH (m:Movie) WHERE m.released >= 1990 AND m.released < 2000 RETURN m.title AS title, m.released AS year ORDER BY year

MATCH (a:Actor)-[r:ACTED_IN]->(m:Movie)<-[:DIRECTED]-(d:Director)
WHERE a.name STARTS WITH 'Tom' AND NOT d.name IN ['Ron Howard', 'Steven Spielberg']
RETURN a.name, collect(DISTINCT m.title) AS movies, count(*) AS n
ORDER BY n DESC SKIP 5 LIMIT 20

MATCH (c:Customer)-[:PLACED]->(o:Order)-[:INCLUDES]->(p:Product)
WITH c, sum(p.price * o.quantity) AS total, count(DISTINCT o) AS orders
WHERE total > 1000
RETURN c.id, c.email, total, orders ORDER BY total DESC

MERGE (u:User {id: $userId}) ON CREATE SET u.created = timestamp(), u.visits = 1 ON MATCH SET u.visits = u.visits + 1 RETURN u

UNWIND $rows AS row MERGE (c:Company {name: row.company}) MERGE (p:Person {email: row.email}) MERGE (p)-[:WORKS_AT {since: row.since}]->(c)

MATCH path = shortestPath((a:Station {name: $from})-[:LINK*..15]-(b:Station {name: $to}))
RETURN [n IN nodes(path) | n.name] AS stops, length(path) AS hops

MATCH (n:Account) WHERE n.balance IS NOT NULL AND n.status <> 'closed' OR n.flagged = true RETURN n.id, CASE WHEN n.balance > 10000 THEN 'high' WHEN n.balance > 1000 THEN 'medium' ELSE 'low' END AS tier

MATCH (a:Author)-[:WROTE]->(b:Book) WITH a, count(b) AS books, avg(b.rating) AS rating WHERE books > 3 RETURN a.name, books, round(rating * 100) / 100.0 AS rating ORDER BY rating DESC, books DESC LIMIT 25

MATCH (d:Department)<-[:BELONGS_TO]-(e:Employee)
OPTIONAL MATCH (e)-[:MANAGES]->(r:Employee)
RETURN d.name AS department, e.name AS employee, count(r) AS reports, collect(r.name)[..3] AS sample

CREATE (a:Person {name: 'Ann', born: 1980, tags: ['admin', 'dev']})-[:LIVES_IN {since: date('2015-04-01')}]->(c:City {name: 'Oslo'}) RETURN a, c

MATCH (n:Log) WHERE n.timestamp < datetime() - duration('P30D') DETACH DELETE n

MATCH (p:Product) WHERE toLower(p.name) CONTAINS toLower($q) OR any(t IN p.tags WHERE t = $q) RETURN p.sku, p.name, p.price LIMIT 50

MATCH (u:User)-[:FOLLOWS]->(f:User)-[:POSTED]->(post:Post)
WHERE NOT EXISTS { (u)-[:BLOCKED]->(f) } AND post.created > $since
RETURN post.id, f.handle, post.text, size([(post)<-[:LIKED]-() | 1]) AS likes
ORDER BY post.created DESC LIMIT 100

CALL db.labels() YIELD label RETURN label ORDER BY label

MATCH (s:Supplier)-[:SUPPLIES]->(p:Part) WITH s, collect(p.id) AS parts WHERE size(parts) >= 3 UNWIND parts AS part RETURN s.name, part

MATCH (a:Node) CALL { WITH a MATCH (a)-[:LINK]->(b:Node) RETURN count(b) AS degree } RETURN a.id, degree ORDER BY degree DESC LIMIT 10

MATCH (t:Team) RETURN t.name, reduce(total = 0, m IN [(t)<-[:MEMBER_OF]-(p:Player) | p.score] | total + m) AS score

MATCH (x:Event) WHERE x.type IN ['login', 'logout'] AND x.at >= $start AND x.at < $end RETURN x.type, count(*) AS n, min(x.at) AS first, max(x.at) AS last

MATCH (n:Item) SET n.updated = timestamp(), n.version = coalesce(n.version, 0) + 1 REMOVE n.stale RETURN count(n)

MATCH (a:City), (b:City) WHERE a.name = 'Berlin' AND b.name = 'Paris' MATCH p = (a)-[:ROAD*1..4]-(b) RETURN p ORDER BY length(p) LIMIT 3

MATCH (q:Question)-[:TAGGED]->(t:Tag) WHERE EXISTS { (q)<-[:ANSWERED]-(:Answer {accepted: true}) } RETURN t.name, count(q) AS answered ORDER BY answered DESC

MATCH (m:Movie) RETURN m.title UNION MATCH (s:Series) RETURN s.title AS title

FOREACH (i IN range(0, 9) | CREATE (:Slot {index: i, free: true}))

MATCH (n:Sensor) WITH n, n.readings[-10 ..] AS recent RETURN n.id, [r IN recent WHERE r > 40.5] AS alerts, size(recent) AS total
