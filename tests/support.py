"""Helpers shared by the test modules."""

import threading


def sanitizer_loaded():
    """Whether ASan or TSan runs in this process (they slow calls down and keep freed memory)."""
    with open("/proc/self/maps") as f:
        maps = f.read()
    return "libasan" in maps or "libtsan" in maps


def run_on_thread_with_stack(body, stack_size):
    """Runs body() on a new thread with the given stack size and waits for it."""
    previous = threading.stack_size(stack_size)
    try:
        thread = threading.Thread(target=body)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(previous)
