#!/usr/bin/env python3
"""The whole program's start-up beside the plain WebKitGTK program, in one run.

The program as shipped (the test deployment's build: every plugin, the tray
registered with a panel on the session bus, the update thread's first
request) and plain_webkit_bench load the same page of the same local HTTPS
console. Each round starts both (in alternating order); a start counts from
process start to the console's report of its first finished load (the page's
load event posts it), and is split at two marks that startup_marks.so (preloaded
into both sides) records: the entry of main and the window's first
webkit_web_view_load_uri. So each side has exec -> main (the loader: shared
libraries and their constructors), main -> load_uri (the program's own work
before its first request) and load_uri -> the page's report. Runs inside its own user, mount, network and PID
namespace, like the end-to-end tests: the console host resolves to loopback,
the system CA bundle also trusts the test CA, and nothing is left running.
Prints each side's medians and the ratio of the whole starts' medians.

usage: compare_program.py BUILD_DIR [ROUNDS]   (BUILD_DIR configured with -DMIRVA_E2E=ON)
"""
import os
import pathlib
import shutil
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


PHASES = ("exec->main", "main->load_uri", "load_uri->report", "whole")
# main -> load_uri in three: GTK's initialization, up to the first webview
# (the program registers its plugins and builds its tray in there), and on to
# the first load.
DETAIL = ("main->gtk", "gtk->webview", "webview->load_uri")


def first_marks(path, pid):
    """The first mark of each kind the process `pid` wrote, in seconds."""
    marks = {}
    with open(path) as f:
        for line in f:
            what, mark_pid, ns = line.split()
            if int(mark_pid) == pid:
                marks.setdefault(what, int(ns) / 1e9)
    return marks


def measure(run, name, argv, env, round_number):
    """One start: the seconds of each phase (PHASES)."""
    url = "https://%s/loaded?run=%s-%d" % (CONSOLE_HOST, name, round_number)
    log = open(os.path.join(run["root"], name + ".stderr"), "ab")
    marks_file = os.path.join(run["root"], "%s-%d.marks" % (name, round_number))
    marked = dict(env(url), LD_PRELOAD=run["marks"], MIRVA_BENCH_MARKS=marks_file)
    started = time.monotonic()
    process = subprocess.Popen(argv(url), env=marked, stdout=subprocess.DEVNULL, stderr=log,
                               start_new_session=True, cwd=run["root"])
    try:
        found = run["recorder"].wait_for(
            lambda r: [x for x in r.reports_of("loaded") if x.get("href") == url], 60, name + "'s first load")
        report = found[0]["received"]
    finally:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        log.close()
    marks = first_marks(marks_file, process.pid)
    main_at, load_at = marks["main"], marks["load_uri"]
    phases = dict(zip(PHASES, (main_at - started, load_at - main_at, report - load_at, report - started)))
    gtk_at, webview_at = marks.get("gtk", main_at), marks.get("webview", load_at)
    phases.update(zip(DETAIL, (gtk_at - main_at, webview_at - gtk_at, load_at - webview_at)))
    return phases


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build = pathlib.Path(sys.argv[1]).resolve()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    program = build / "e2e-deployment/src/main/mirva-desk"
    plain = build / "bench/skiff/plain_webkit_bench"
    marks = build / "bench/skiff/libstartup_marks.so"
    for path in (program, plain, marks):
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
    server = servers.TestServer(cert, key, {HOSTS[0], HOSTS[1]}, HOSTS[2], os.path.join(root, "server.log")).start()
    desk = desktop.Desktop(root, root)
    desk.start_x()
    desk.start_bus()
    panel = tray.Panel(desk.bus_address)
    run = {"root": root, "recorder": server.recorder, "marks": str(marks)}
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
        shutil.rmtree(root, ignore_errors=True)

    load = os.getloadavg()
    print(f"load average during the run: {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} "
          f"({os.cpu_count()} CPUs)  [{rounds} rounds]")
    print(f"{'median ms':>9} " + " ".join(f"{phase:>16}" for phase in PHASES))
    medians = {}
    for name, samples in results.items():
        medians[name] = {p: statistics.median(s[p] * 1000 for s in samples) for p in PHASES}
        print(f"{name:>9} " + " ".join(f"{medians[name][p]:16.1f}" for p in PHASES))
    print(f"{'gap':>9} " + " ".join(f"{medians['program'][p] - medians['plain'][p]:16.1f}" for p in PHASES))
    print(f"{'median ms':>9} " + " ".join(f"{phase:>17}" for phase in DETAIL) + "   (main->load_uri in detail)")
    for name, samples in results.items():
        print(f"{name:>9} " + " ".join(f"{statistics.median(s[p] * 1000 for s in samples):17.1f}" for p in DETAIL))
    wholes = {name: [s["whole"] * 1000 for s in samples] for name, samples in results.items()}
    for name, times in wholes.items():
        print(f"{name:>9}: whole start min {min(times):.1f}, max {max(times):.1f} ms")
    print(f"update checks the program's starts made: {update_asks}")
    print(f"ratio program/plain (whole start, medians): "
          f"{medians['program']['whole'] / medians['plain']['whole']:.3f} (target <= 1.02)")


if __name__ == "__main__":
    main()
