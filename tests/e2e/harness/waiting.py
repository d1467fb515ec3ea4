"""Waiting for a condition of the test's world, with a deadline."""
import time


def wait_until(condition, timeout, what, interval=0.05):
    """The first true value of `condition()` within `timeout` seconds; else an
    AssertionError saying `what` (a text, or a function giving it, so that
    the text shows the state at the deadline)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError(what() if callable(what) else what)
