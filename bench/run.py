"""Benchmark: builds the module and the recognizer benchmark, writes the query corpus, and reports
per-query figures (median and 90th percentile).

    .venv/bin/python bench/run.py [--skip-build] [--batch N] [--rounds N] [--runs N]

Steps:
1. Configure and build build/bench (Release, QUARLEN_BUILD_BENCH=ON): the module and the C++
   program bench_recognizer_queries.
2. Write the corpus (bench/corpus.py, fixed seed) to bench/corpus/queries.cypher, queries
   separated by blank lines.
3. Report, each in a fresh child process against the module of step 1:
   - the recognizer alone (C++): time and MB/s per query; and the stack room check that every
     call from Python makes before it parses, per call on a thread with room;
   - parse_query and Quarlen.validate: time per query, each query timed on its own, in --runs
     fresh children, each figure from the child that measured it fastest (load from elsewhere on
     the machine only ever adds time); and parse_query on a thread of 256 KiB of stack, too
     small for the deepest text, whose calls run on a pool thread;
   - Quarlen.validate_batch of --batch queries on 1 thread and on all threads, per query, with
     the speed-up (the pool's size is fixed per process: QUARLEN_NUM_THREADS in each child);
   - CypherGenerator.generate per call, over all kinds;
   - Quarlen.validate of one query naming a declared label of 40,000 characters with its last
     letter changed (the name search over a long name);
   - Quarlen.validate of a query with a finding that has a correction, against its corrected
     twin (the corrected query is checked too);
   - peak resident memory (ru_maxrss) of each child;
   - nested texts around one long list (the shapes whose retry-cache cost once grew with depth
     times size, and the deepest accepted text of each nesting form): the peak memory one
     parse_query call adds and its time, each against a flat list text of the same length, and
     the time of FOREACH nested 245 and 491 deep;
   - Quarlen.validate of an aggregating RETURN whose items repeat one expression 16,000, 32,000
     and 64,000 times, each repeated again in its ORDER BY, against a text of the same length
     whose items are all distinct;
   - refused twins of such texts (cut short by a character, or nested one level past the
     deepest accepted): the peak memory and time of parse_query, each against its accepted twin;
   - Quarlen.validate of a CALL subquery of 2,000 to 16,000 UNION branches `MATCH (m:Movie)
     RETURN *` after as many variables, against the same text with `RETURN m`.
   - a comment, a string literal and a quoted name of 2,000,000 bytes left open: the time of
     parse_query, each against its closed twin.
Figures are printed, never checked.
"""

import argparse
import json
import os
import pathlib
import resource
import statistics
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "bench"
CORPUS = ROOT / "bench" / "corpus" / "queries.cypher"

sys.path.insert(0, str(ROOT / "bench"))
sys.path.insert(0, str(ROOT / "tests"))
import corpus as corpus_module  # noqa: E402
from support import NESTING_FORMS, NESTINGS, Nesting, deepest  # noqa: E402


def build():
    subprocess.run(
        ["cmake", "-S", str(ROOT), "-B", str(BUILD), "-DCMAKE_BUILD_TYPE=Release",
         "-DQUARLEN_BUILD_BENCH=ON", "-DQUARLEN_BUILD_TESTS=OFF",
         f"-DPython_EXECUTABLE={sys.executable}"],
        check=True, stdout=subprocess.DEVNULL,
    )
    subprocess.run(
        ["cmake", "--build", str(BUILD), "-j", str(os.cpu_count() or 1),
         "--target", "_quarlen", "bench_recognizer_queries"],
        check=True, stdout=subprocess.DEVNULL,
    )
    package = BUILD / "pkg" / "quarlen"
    package.mkdir(parents=True, exist_ok=True)
    sources = list((ROOT / "python" / "quarlen").iterdir()) + list(BUILD.glob("_quarlen*.so"))
    for source in sources:
        link = package / source.name
        if link.is_symlink() or link.exists():
            link.unlink()
        link.symlink_to(source)


def write_corpus():
    queries = corpus_module.build()
    CORPUS.parent.mkdir(exist_ok=True)
    CORPUS.write_text("\n\n".join(q for _, q in queries) + "\n", encoding="utf-8")
    return queries


def read_corpus():
    return [q for q in CORPUS.read_text(encoding="utf-8").split("\n\n") if q.strip()]


def quantiles(samples):
    ordered = sorted(samples)
    return statistics.median(ordered), ordered[max(0, -(-len(ordered) * 9 // 10) - 1)]


def per_call(function, args_list, rounds, repeats=20):
    """Per argument: the median over rounds of the mean time of `repeats` calls, in µs."""
    clock = time.perf_counter_ns
    times = []
    for args in args_list:
        function(*args)
        samples = []
        for _ in range(rounds):
            start = clock()
            for _ in range(repeats):
                function(*args)
            samples.append((clock() - start) / repeats / 1000)
        times.append(statistics.median(samples))
    return times


def on_small_stack(measure):
    """measure() run on a thread of 256 KiB of stack, whose calls hand their work to the pool."""
    import threading

    out = []
    previous = threading.stack_size(256 * 1024)
    try:
        thread = threading.Thread(target=lambda: out.append(measure()))
        thread.start()
        thread.join()
    finally:
        threading.stack_size(previous)
    return out[0]


def peak_mb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


# ---- children: each measurement runs in a fresh interpreter --------------------------------


# A query with a finding that has a correction, whose corrected twin is the same text with
# `a.name`: validate checks the corrected query as well.
CORRECTABLE = "MATCH (a:Person)-[:ACTED_IN]->(b:Movie) RETURN a.nmae ORDER BY b.title"


def child_calls(rounds):
    from quarlen import CypherGenerator, Quarlen, Schema, parse_query

    queries = read_corpus()
    schema = Schema(corpus_module.NODES, corpus_module.RELATIONSHIPS)
    validator = Quarlen(schema)
    results = [validator.validate(q) for q in queries]
    generator = CypherGenerator(schema, seed=1)
    kinds = [(kind,) for kind in CypherGenerator.supported_types()]
    long_label = "L" * 40_000
    long_validator = Quarlen(Schema({long_label: ["name"]}, {}))
    long_query = f"MATCH (n:{long_label[:-1]}M) RETURN n"
    correctable = [(CORRECTABLE,), (CORRECTABLE.replace("a.nmae", "a.name"),)]
    figures = {
        "invalid": sum(not r.is_valid for r in results),
        "syntax": sum(bool(r.syntax_errors) for r in results),
        "parse_query": quantiles(per_call(parse_query, [(q,) for q in queries], rounds)),
        "validate": quantiles(per_call(validator.validate, [(q,) for q in queries], rounds)),
        "generate": quantiles(per_call(generator.generate, kinds * 20, rounds)),
        "long_label": per_call(long_validator.validate, [(long_query,)], rounds, repeats=3)[0],
        "small_stack": quantiles(on_small_stack(
            lambda: per_call(parse_query, [(q,) for q in queries], rounds))),
        "correctable": per_call(validator.validate, correctable, rounds),
        "peak_mb": peak_mb(),
    }
    print(json.dumps(figures))


def child_batch(size, repeats):
    from quarlen import Quarlen, Schema

    corpus = read_corpus()
    queries = [corpus[i % len(corpus)] for i in range(size)]
    validator = Quarlen(Schema(corpus_module.NODES, corpus_module.RELATIONSHIPS))
    validator.validate_batch(queries[:1000])  # starts the pool
    per_query = []
    for _ in range(repeats):
        start = time.perf_counter()
        results = validator.validate_batch(queries)
        per_query.append((time.perf_counter() - start) / size * 1e6)
        assert len(results) == size
        del results
    print(json.dumps({"per_query": quantiles(per_query), "best": min(per_query),
                      "peak_mb": peak_mb()}))


# Nested texts: each form with `depth` levels (None: the deepest the grammar accepts) around a
# list of `items` small integers.
NESTED = {
    **NESTING_FORMS,
    "flat": Nesting("RETURN ", ""),
    # The list once, without nesting.
    "list": Nesting("RETURN ", ""),
    "case": Nesting("RETURN CASE WHEN true THEN ", "", tail=" END"),
    # Nothing but the nesting, whatever the list: the deepest accepted is 491 levels.
    "bare foreach": lambda n, _: NESTINGS["FOREACH"](n, "CREATE (n)"),
}
NESTED_ROWS = [
    ("foreach", 300, 29_500), ("call", 150, 28_000), ("comprehensions", 122, 29_000),
    ("foreach", None, 1_000_000), ("call", None, 1_000_000), ("comprehensions", None, 1_000_000),
    ("parentheses", None, 1_000_000), ("lists", None, 1_000_000), ("maps", None, 1_000_000),
    ("count", None, 1_000_000), ("exists", None, 1_000_000), ("mixed", None, 1_000_000),
    ("chain", None, 1_000_000),
]
ONE_LEVEL = {"list", "case"}
# Refused twins of texts around a list of 1,000,000 small integers: "cut" without the last
# character, "deeper" one level past the deepest accepted nesting.
REFUSED_ROWS = [
    ("list", "cut"), ("case", "cut"), ("comprehensions", "cut"), ("call", "cut"),
    ("foreach", "cut"), ("mixed", "cut"),
] + [(form, "deeper") for form in NESTING_FORMS]


def nested_text(form, depth, items, variant="whole"):
    make = NESTED[form]
    if form in ONE_LEVEL:
        depth = 0
    elif depth is None:
        depth = deepest(lambda n: make(n, "[1,1]"))
    if variant == "deeper":
        depth += 1
    text = make(depth, "[" + ",".join(["1"] * items) + "]")
    return depth, text[:-1] if variant == "cut" else text


def child_nested(form, depth, items, rounds, variant):
    from quarlen import parse_query

    if form == "flat":
        # A flat list of the length given in `items` bytes.
        text = NESTED["flat"](0, "[" + ",".join(["1"] * ((items - 8) // 2)) + "]")
    else:
        depth, text = nested_text(form, depth, items, variant)

    def status(key):
        with open("/proc/self/status") as f:
            for line in f:
                if line.startswith(key):
                    return int(line.split()[1]) * 1024

    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    before = status("VmRSS:")
    start = time.perf_counter()
    assert parse_query(text).is_valid == (variant == "whole")
    seconds = [time.perf_counter() - start]
    growth = status("VmHWM:") - before
    for _ in range(rounds - 1):
        start = time.perf_counter()
        parse_query(text)
        seconds.append(time.perf_counter() - start)
    print(json.dumps({"depth": depth, "length": len(text), "growth": growth,
                      "seconds": min(seconds)}))


def report_nested(rounds):
    print()
    print(f"{'nested around a list (parse_query)':40s} {'bytes':>9s} {'peak MiB':>9s} "
          f"{'ms':>8s}   {'flat: MiB':>9s} {'ms':>8s}   time x flat")
    for form, depth, items in NESTED_ROWS:
        args = ["--child", "nested", "--rounds", str(rounds)]
        row = run_child(args + ["--form", form, "--depth", str(depth or 0), "--items", str(items)])
        flat = run_child(args + ["--form", "flat", "--depth", "0", "--items", str(row["length"])])
        label = f"{form}, {row['depth']} deep"
        print(f"{label:40s} {row['length']:9,d} {row['growth'] / 2**20:9.1f} "
              f"{row['seconds'] * 1e3:8.1f}   {flat['growth'] / 2**20:9.1f} "
              f"{flat['seconds'] * 1e3:8.1f}   {row['seconds'] / flat['seconds']:.1f}")
    times = {}
    for depth in (245, 491):
        args = ["--child", "nested", "--rounds", str(rounds), "--form", "bare foreach",
                "--depth", str(depth), "--items", "1"]
        times[depth] = run_child(args)["seconds"]
    print(f"FOREACH alone, nested 245 deep: {times[245] * 1e3:.2f} ms, 491 deep: "
          f"{times[491] * 1e3:.2f} ms ({times[491] / times[245]:.1f}x)")


# An aggregating RETURN of `count` items, each repeated in its ORDER BY: all one expression, or
# all distinct and as long (string literals of the same width).
REPEATED_ITEMS = (16_000, 32_000, 64_000)


def repeated_items_text(form, count):
    if form == "equal":
        items = ["p.name"] * count
    else:
        items = [f"'{i:04x}'" for i in range(count)]
    listed = ", ".join(items)
    return f"MATCH (p:Person) RETURN count(*) AS c, {listed} ORDER BY {listed}"


def print_validate_time(text, nodes, rounds):
    """Prints the length of `text` and the fastest of `rounds` validations of it."""
    from quarlen import Quarlen, Schema

    validator = Quarlen(Schema(nodes, {}))
    seconds = []
    for _ in range(rounds):
        start = time.perf_counter()
        result = validator.validate(text)
        seconds.append(time.perf_counter() - start)
        assert not result.syntax_errors
    print(json.dumps({"length": len(text), "seconds": min(seconds)}))


def child_repeated(form, count, rounds):
    print_validate_time(repeated_items_text(form, count), {"Person": ["name"]}, rounds)


def report_repeated(rounds):
    print()
    print(f"{'repeated items in ORDER BY (validate)':40s} {'bytes':>9s} {'ms':>8s}   "
          f"{'distinct: ms':>12s}   time x distinct")
    before = None
    for count in REPEATED_ITEMS:
        args = ["--child", "repeated", "--rounds", str(rounds), "--items", str(count)]
        row = run_child(args + ["--form", "equal"])
        twin = run_child(args + ["--form", "distinct"])
        growth = f", x{row['seconds'] / before:.1f} on half as many" if before else ""
        label = f"{count:,} equal items"
        print(f"{label:40s} {row['length']:9,d} {row['seconds'] * 1e3:8.1f}   "
              f"{twin['seconds'] * 1e3:12.1f}   {row['seconds'] / twin['seconds']:.1f}{growth}")
        before = row["seconds"]


# A CALL subquery of `count` UNION branches that return `*` (or `m`) after `count` variables.
STAR_BRANCHES = (2_000, 4_000, 8_000, 16_000)


def star_branches_text(form, count):
    variables = ", ".join(f"{i} AS v{i}" for i in range(count))
    columns = "*" if form == "star" else "m"
    branches = " UNION ".join([f"MATCH (m:Movie) RETURN {columns}"] * count)
    return f"WITH {variables} CALL {{ {branches} }} RETURN m"


def child_star(form, count, rounds):
    print_validate_time(star_branches_text(form, count), {"Movie": ["title"]}, rounds)


def report_star(rounds):
    print()
    print(f"{'CALL branches RETURN * (validate)':40s} {'bytes':>9s} {'ms':>8s}   "
          f"{'RETURN m: ms':>12s}   time x RETURN m")
    for count in STAR_BRANCHES:
        args = ["--child", "star", "--rounds", str(rounds), "--items", str(count)]
        row = run_child(args + ["--form", "star"])
        twin = run_child(args + ["--form", "named"])
        label = f"{count:,} branches after {count:,} variables"
        print(f"{label:40s} {row['length']:9,d} {row['seconds'] * 1e3:8.1f}   "
              f"{twin['seconds'] * 1e3:12.1f}   {row['seconds'] / twin['seconds']:.1f}")


def report_refused(rounds):
    print()
    print(f"{'refused twins (parse_query)':40s} {'bytes':>9s} {'peak MiB':>9s} {'ms':>8s}   "
          f"{'accepted: MiB':>13s} {'ms':>8s}   time x accepted")
    twins = {}
    for form, variant in REFUSED_ROWS:
        args = ["--child", "nested", "--rounds", str(rounds), "--form", form, "--depth", "0",
                "--items", "1000000"]
        row = run_child(args + ["--variant", variant])
        if form not in twins:
            twins[form] = run_child(args)
        twin = twins[form]
        label = f"{form}, {row['depth']} deep, {variant}"
        print(f"{label:40s} {row['length']:9,d} {row['growth'] / 2**20:9.1f} "
              f"{row['seconds'] * 1e3:8.1f}   {twin['growth'] / 2**20:13.1f} "
              f"{twin['seconds'] * 1e3:8.1f}   {row['seconds'] / twin['seconds']:.1f}")


# A long token left open against its closed twin: 2,000,000 bytes of comment, string literal or
# quoted name, refused where it opens against accepted.
UNCLOSED = {
    "comment": ("RETURN 1 /* ", " */"),
    "string literal": ("RETURN '", "'"),
    "quoted name": ("RETURN `", "`"),
}


def child_unclosed(form, closed, rounds):
    from quarlen import parse_query

    head, tail = UNCLOSED[form]
    text = head + "x" * 2_000_000 + (tail if closed else "")
    seconds = []
    for _ in range(rounds):
        start = time.perf_counter()
        info = parse_query(text)
        seconds.append(time.perf_counter() - start)
    assert info.is_valid == closed, info.errors
    print(json.dumps({"length": len(text), "seconds": min(seconds)}))


def report_unclosed(rounds):
    print()
    print(f"{'unclosed 2 MB tokens (parse_query)':40s} {'ms':>8s}   {'closed: ms':>10s}   "
          "time x closed")
    for form in UNCLOSED:
        args = ["--child", "unclosed", "--rounds", str(rounds), "--form", form]
        row = run_child(args)
        twin = run_child(args + ["--variant", "closed"])
        print(f"{form:40s} {row['seconds'] * 1e3:8.2f}   {twin['seconds'] * 1e3:10.2f}   "
              f"{row['seconds'] / twin['seconds']:.1f}")


def run_child(args, threads=None):
    env = dict(os.environ, PYTHONPATH=str(BUILD / "pkg"))
    if threads is not None:
        env["QUARLEN_NUM_THREADS"] = str(threads)
    out = subprocess.run([sys.executable, __file__, *args], env=env, capture_output=True,
                         text=True, check=True)
    return json.loads(out.stdout)


# ---- report -------------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=" ".join(__doc__.split("\n\n")[0].split()))
    parser.add_argument("--skip-build", action="store_true", help="use build/bench as it is")
    parser.add_argument("--batch", type=int, default=100_000, help="queries per batch")
    parser.add_argument("--rounds", type=int, default=7, help="timing rounds per query")
    parser.add_argument("--repeats", type=int, default=5, help="batches per thread count")
    parser.add_argument("--runs", type=int, default=3,
                        help="children timing the single calls; each figure from the fastest")
    parser.add_argument("--nested-only", action="store_true",
                        help="report only the nested texts around a long list, their refused "
                             "twins and the unclosed tokens")
    parser.add_argument("--repeated-only", action="store_true",
                        help="report only the repeated items in ORDER BY")
    parser.add_argument("--child",
                        choices=["calls", "batch", "nested", "repeated", "star", "unclosed"],
                        help=argparse.SUPPRESS)
    parser.add_argument("--form", help=argparse.SUPPRESS)
    parser.add_argument("--depth", type=int, help=argparse.SUPPRESS)
    parser.add_argument("--items", type=int, help=argparse.SUPPRESS)
    parser.add_argument("--variant", default="whole", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child == "nested":
        return child_nested(args.form, args.depth or None, args.items, args.rounds, args.variant)
    if args.child == "repeated":
        return child_repeated(args.form, args.items, args.rounds)
    if args.child == "star":
        return child_star(args.form, args.items, args.rounds)
    if args.child == "unclosed":
        return child_unclosed(args.form, args.variant == "closed", args.rounds)
    if args.child == "calls":
        return child_calls(args.rounds)
    if args.child == "batch":
        return child_batch(args.batch, args.repeats)

    if not args.skip_build:
        print("building build/bench ...", flush=True)
        build()
    if args.nested_only:
        report_nested(args.rounds)
        report_refused(args.rounds)
        return report_unclosed(args.rounds)
    if args.repeated_only:
        return report_repeated(args.rounds)
    if args.star_only:
        return report_star(args.rounds)
    queries = write_corpus()
    categories = {}
    for category, _ in queries:
        categories[category] = categories.get(category, 0) + 1
    sizes = [len(q.encode()) for _, q in queries]
    print(f"corpus: {len(queries)} queries in {CORPUS.relative_to(ROOT)}, "
          f"{sum(sizes) / len(sizes):.0f} bytes on average, {len(set(q for _, q in queries))} "
          f"distinct")
    print("  " + ", ".join(f"{name} {count}" for name, count in sorted(categories.items())))

    recognizer = json.loads(subprocess.run(
        [str(BUILD / "bench_recognizer_queries"), str(CORPUS), str(args.rounds)],
        check=True, capture_output=True, text=True).stdout)
    # Other load on the machine only ever adds time: of several fresh children, each figure is
    # taken from the child that measured it fastest.
    runs = [run_child(["--child", "calls", "--rounds", str(args.rounds)])
            for _ in range(args.runs)]
    calls = dict(runs[0])
    for name in ("parse_query", "validate", "generate", "small_stack"):
        calls[name] = min((run[name] for run in runs), key=lambda figures: figures[0])
    calls["long_label"] = min(run["long_label"] for run in runs)
    calls["correctable"] = [min(run["correctable"][i] for run in runs) for i in range(2)]
    calls["peak_mb"] = max(run["peak_mb"] for run in runs)
    print(f"  {calls['invalid']} with errors ({calls['syntax']} syntax errors, "
          f"{recognizer['refused']} refused by the recognizer)")
    print()
    print(f"{'per query':32s} {'median':>10s} {'p90':>10s}")
    print(f"{'recognizer only (C++), MB/s':32s} {recognizer['median_mb_per_s']:10.1f} "
          f"{recognizer['p10_mb_per_s']:10.1f}   (p90: the slowest tenth; "
          f"{recognizer['overall_mb_per_s']:.1f} MB/s over the corpus)")
    print(f"{'recognizer only (C++), us':32s} {recognizer['median_us']:10.2f} "
          f"{recognizer['p90_us']:10.2f}")
    for name in ("parse_query", "validate"):
        median, p90 = calls[name]
        print(f"{name + ', us':32s} {median:10.2f} {p90:10.2f}")
    check = recognizer["stack_check_ns"]
    print(f"{'stack room check (C++), ns':32s} {check:10.2f}{'':11s}   (per call, "
          f"{check / 1e3 / calls['parse_query'][0]:.2%} of a median parse_query)")
    median, p90 = calls["small_stack"]
    print(f"{'parse_query, 256 KiB thread, us':32s} {median:10.2f} {p90:10.2f}   "
          f"(each call's work on a pool thread)")
    median, p90 = calls["generate"]
    print(f"{'CypherGenerator.generate, us':32s} {median:10.2f} {p90:10.2f}   (13 kinds)")
    print(f"{'validate, 40,000-char label, us':32s} {calls['long_label']:10.2f}"
          f"{'':11s}   (one query, its label's last letter changed)")
    fixable, twin = calls["correctable"]
    print(f"{'validate, correctable finding, us':32s} {fixable:10.2f}{'':11s}   "
          f"({fixable / twin:.2f}x its corrected twin's {twin:.2f}: {CORRECTABLE})")

    cores = len(os.sched_getaffinity(0))
    peaks = {"parse_query, validate, generate": calls["peak_mb"]}
    base = None
    for threads in sorted({1, cores}):
        batch = run_child(["--child", "batch", "--batch", str(args.batch), "--repeats",
                           str(args.repeats)], threads)
        median, p90 = batch["per_query"]
        base = base or median
        label = f"validate_batch, {threads} thread{'s' if threads > 1 else ''}, us"
        print(f"{label:32s} {median:10.3f} {p90:10.3f}   speed-up {base / median:.2f}x "
              f"(batches of {args.batch:,}, {args.repeats} runs)")
        peaks[f"validate_batch on {threads} thread(s)"] = batch["peak_mb"]
    print()
    for name, mb in peaks.items():
        print(f"peak memory ({name}): {mb:.0f} MB")
    report_nested(args.rounds)
    report_repeated(args.rounds)
    report_refused(args.rounds)
    report_star(args.rounds)
    report_unclosed(args.rounds)


if __name__ == "__main__":
    main()
