"""A call gives what it gives on the main thread whatever the stack of the thread that makes it:
the deepest accepted text of every nesting form, through parse_query, validate and a batch of
one, on Python threads of 32 KiB (the least Python starts), 256 KiB and 1 MiB of stack, and on a
main thread under `ulimit -s 256`. Such a stack cannot hold what the deepest text takes; each
case runs in a subprocess, since an overflow would end it with a signal."""

import functools
import json
import os
import resource
import subprocess
import sys

import pytest

from quarlen import Quarlen, Schema, parse_query
from support import NESTING_FORMS, deepest

SCHEMA = ({"A": ["p"]}, {})
INNER = "a.p"

CHILD = r"""
import json, sys, threading
from quarlen import Quarlen, Schema, parse_query
schema, texts = json.loads(sys.stdin.read())
validator = Quarlen(Schema(*schema))


def outcomes():
    return {name: [repr(parse_query(text)), validator.validate(text).to_json(),
                   validator.validate_batch([text])[0].to_json()]
            for name, text in texts.items()}


stack = int(sys.argv[1])
if stack:
    threading.stack_size(stack)
    got = []
    thread = threading.Thread(target=lambda: got.append(outcomes()))
    thread.start()
    thread.join()
    print(json.dumps(got[0]))
else:
    print(json.dumps(outcomes()))
"""


@functools.cache
def deepest_texts():
    texts = {}
    for name, form in NESTING_FORMS.items():
        depth = deepest(lambda n, form=form: form(n, INNER))
        texts[name] = form(depth, INNER)
    return texts


def on_main_thread(texts):
    validator = Quarlen(Schema(*SCHEMA))
    return {name: [repr(parse_query(text)), validator.validate(text).to_json(),
                   validator.validate_batch([text])[0].to_json()]
            for name, text in texts.items()}


def stack_limit(size):
    def set_limit():
        hard = resource.getrlimit(resource.RLIMIT_STACK)[1]
        resource.setrlimit(resource.RLIMIT_STACK, (size, hard))
    return set_limit


@pytest.mark.parametrize(
    "thread_stack, main_stack_limit",
    [(32 * 1024, None), (256 * 1024, None), (1024 * 1024, None), (0, 256 * 1024)],
    ids=["32 KiB thread", "256 KiB thread", "1 MiB thread", "main thread, ulimit -s 256"],
)
def test_deepest_texts_give_the_main_threads_results(thread_stack, main_stack_limit):
    texts = deepest_texts()
    run = subprocess.run(
        [sys.executable, "-c", CHILD, str(thread_stack)],
        input=json.dumps([SCHEMA, texts]), capture_output=True, text=True, timeout=600,
        preexec_fn=stack_limit(main_stack_limit) if main_stack_limit else None,
        env=dict(os.environ),
    )
    assert run.returncode == 0, (run.returncode, run.stderr[-2000:])
    got = json.loads(run.stdout)
    expected = on_main_thread(texts)
    for name in texts:
        assert got[name] == expected[name], name
    # The texts are the deepest accepted: each is valid, and one level more is refused.
    assert all(json.loads(result[1])["syntax_errors"] == [] for result in expected.values())
