#!/usr/bin/env python3
"""The whole program's start-up beside the plain WebKitGTK program, in one run.

The program as shipped (the test deployment's build: every plugin, the tray
registered with a panel on the session bus, the update thread's first
request) and plain_webkit_bench load the same page of the same local HTTPS
console. Each round starts both (in alternating order); a start counts from
process start to the console's report of its first finished load (the page's
load event posts it). Runs inside its own user, mount, network and PID
namespace, like the end-to-end tests: the console host resolves to loopback,
the system CA bundle also trusts the test CA, and nothing is left running.
Prints both medians and the ratio.

usage: compare_program.py BUILD_DIR [ROUNDS]   (BUILD_DIR configured with -DMIRVA_E2E=ON)
"""
import os
import pathlib
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HARNESS = pathlib.Path(__file__).resolve().parents[2] / "tests" / "e2e" / "harness"
sys.path.insert(0, str(HARNESS))
import namespace  # noqa: E402

CONSOLE_HOST = "console.mirva.test"
HOSTS = [CONSOLE_HOST, "console.dev.mirva.test", "updates.mirva.test"]


def measure(run, name, argv, env, round_number):
    url = "https://%s/loaded?run=%s-%d" % (CONSOLE_HOST, name, round_number)
    log = open(os.path.join(run["root"], name + ".stderr"), "ab")
    started = time.monotonic()
    process = subprocess.Popen(argv(url), env=env(url), stdout=subprocess.DEVNULL, stderr=log,
                               start_new_session=True, cwd=run["root"])
    try:
        found = run["recorder"].wait_for(
            lambda r: [x for x in r.reports_of("loaded") if x.get("href") == url], 60, name + "'s first load")
        return found[0]["received"] - started
    finally:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        log.close()


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build = pathlib.Path(sys.argv[1]).resolve()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    program = build / "e2e-deployment/src/main/mirva-desk"
    plain = build / "bench/skiff/plain_webkit_bench"
    for path in (program, plain):
        if not path.exists():
            raise SystemExit("missing %s (configure with -DMIRVA_E2E=ON -DMIRVA_BENCHMARKS=ON and build)" % path)
    namespace.reexec_inside()

    import desktop
    import servers
    import tls
    import tray
    root = tempfile.mkdtemp(prefix="mirva-startup-")
    cert, key, bundle = tls.make_certificates(root, HOSTS)
    namespace.set_up_network(root, HOSTS, bundle)
    server = servers.TestServer(cert, key, {HOSTS[0], HOSTS[1]}, HOSTS[2]).start()
    desk = desktop.Desktop(root)
    desk.start_x()
    desk.start_bus()
    panel = tray.Panel(desk.bus_address)
    run = {"root": root, "recorder": server.recorder}
    sides = {
        # The update thread asks the update host at start (it answers "no update").
        "program": (lambda url: [str(program)], lambda url: desk.env(MIRVA_ZURE_URL=url)),
        "plain": (lambda url: [str(plain), url], lambda url: desk.env()),
    }
    results = {name: [] for name in sides}
    try:
        for name, (argv, env) in sides.items():  # one unmeasured start each: first-run work, file cache
            measure(run, name, argv, env, -1)
        for index in range(rounds):
            order = list(sides) if index % 2 == 0 else list(reversed(sides))
            for name in order:
                argv, env = sides[name]
                results[name].append(measure(run, name, argv, env, index))
        update_asks = server.recorder.paths(HOSTS[2]).count("/desktop/latest.json")
    finally:
        panel.stop()
        server.stop()
        desk.stop()

    medians = {}
    for name, samples in results.items():
        times = [s * 1000 for s in samples]
        medians[name] = statistics.median(times)
        print(f"{name:>7}: start to the console's first finished load median {medians[name]:7.1f} ms "
              f"(min {min(times):.1f}, max {max(times):.1f})  [{rounds} rounds]")
    print(f"update checks the program's starts made: {update_asks}")
    print(f"ratio program/plain: {medians['program'] / medians['plain']:.3f} (target <= 1.10)")


if __name__ == "__main__":
    main()
