"""Speed of the Python entry points on a realistic corpus (bench/corpus.cypher).

Reports parse_query and validate per call (median over all calls), and validate_batch
throughput on one, two and all cores with the speed-up against one core. The pool size is
fixed per process, so each batch measurement runs in a child process with QUARLEN_NUM_THREADS
set. Run with the module on the path, e.g.

    PYTHONPATH=build/dev-NAME/pkg .venv/bin/python bench/bench_python.py [--batch N] [--rounds N]
"""

import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys
import time

CORPUS = pathlib.Path(__file__).with_name("corpus.cypher")

NODES = {
    "Person": ["name", "born", "rating", "active"],
    "Movie": ["title", "released", "tagline", "rating", "votes", "runtime", "revenue",
              "genres", "languages", "ratings"],
    "Genre": ["name", "created"],
    "User": ["id", "name", "lastSeen"],
}
RELATIONSHIPS = {
    "ACTED_IN": ("Person", "Movie", ["roles"]),
    "DIRECTED": ("Person", "Movie", []),
    "REVIEWED": ("Person", "Movie", ["rating", "summary"]),
    "FOLLOWS": ("Person", "Person", []),
    "RATED": ("User", "Movie", ["rating", "timestamp"]),
    "IN_GENRE": ("Movie", "Genre", []),
}


def load_corpus():
    lines = CORPUS.read_text(encoding="utf-8").splitlines()
    return [line for line in lines if line.strip() and not line.startswith("//")]


def per_call_us(function, queries, rounds):
    samples = []
    clock = time.perf_counter_ns
    for _ in range(rounds):
        for query in queries:
            start = clock()
            function(query)
            samples.append((clock() - start) / 1000)
    return statistics.median(samples), statistics.fmean(samples)


def batch_child(size, repeats):
    """Runs in a child process: the best of `repeats` batches of `size` queries."""
    from quarlen import Quarlen, Schema

    corpus = load_corpus()
    queries = [corpus[i % len(corpus)] for i in range(size)]
    validator = Quarlen(Schema(NODES, RELATIONSHIPS))
    validator.validate_batch(queries[:100])  # starts the pool
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        results = validator.validate_batch(queries)
        best = min(best, time.perf_counter() - start)
        assert len(results) == size
        del results
    print(json.dumps({"seconds": best}))


def batch_seconds(threads, size, repeats):
    env = dict(os.environ, QUARLEN_NUM_THREADS=str(threads))
    out = subprocess.run(
        [sys.executable, __file__, "--child", str(size), "--repeats", str(repeats)],
        env=env, capture_output=True, text=True, check=True,
    )
    return json.loads(out.stdout)["seconds"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--batch", type=int, default=100_000, help="queries per batch")
    parser.add_argument("--rounds", type=int, default=50, help="passes over the corpus per call")
    parser.add_argument("--repeats", type=int, default=3, help="batches per thread count")
    parser.add_argument("--child", type=int, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child is not None:
        batch_child(args.child, args.repeats)
        return

    from quarlen import Quarlen, Schema, parse_query

    corpus = load_corpus()
    validator = Quarlen(Schema(NODES, RELATIONSHIPS))
    invalid = sum(not validator.validate(q).is_valid for q in corpus)
    print(f"corpus: {len(corpus)} queries ({invalid} with errors), "
          f"{sum(map(len, corpus)) / len(corpus):.0f} bytes on average")

    median, mean = per_call_us(parse_query, corpus, args.rounds)
    print(f"parse_query:    {median:8.1f} us/query median  ({mean:.1f} mean)")
    median, mean = per_call_us(validator.validate, corpus, args.rounds)
    print(f"validate:       {median:8.1f} us/query median  ({mean:.1f} mean)")

    cores = len(os.sched_getaffinity(0))
    counts = sorted({1, min(2, cores), cores})
    base = None
    for threads in counts:
        seconds = batch_seconds(threads, args.batch, args.repeats)
        rate = args.batch / seconds
        base = base or rate
        print(f"validate_batch: {threads:2d} thread(s) {rate:12,.0f} queries/s  "
              f"{seconds * 1e6 / args.batch:6.2f} us/query  speed-up {rate / base:4.2f}x")


if __name__ == "__main__":
    main()
