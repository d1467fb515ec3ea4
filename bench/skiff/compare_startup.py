#!/usr/bin/env python3
"""Start-up of skiff beside a minimal WebKitGTK program, in one run.

Each round starts both programs (in alternating order) on the same local
page and measures the time from process start to the first finished page
load, and then the resident memory of the program with all its processes
(the WebKit web and network processes included). Both run on a private
Xvfb display. Prints the medians and the ratios skiff / plain.

The run leaves nothing behind: it runs in its own PID namespace (so the
accessibility bus and any other helper a program starts ends with it) and
gives the programs a private session bus that it ends.

usage: compare_startup.py BUILD_DIR [ROUNDS]
"""
import os
import pathlib
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "e2e" / "harness"))
import namespace  # noqa: E402

PAGE = ("<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\"><title>start-up</title></head>"
        "<body><h1>start-up</h1><p>A local page for the start-up comparison.</p></body></html>\n")


def start_session_bus(work):
    address = "unix:path=" + str(work / "bus")
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while not (work / "bus").exists():
        if time.monotonic() > deadline or bus.poll() is not None:
            raise SystemExit("the session bus did not start")
        time.sleep(0.02)
    return bus, address


def start_xvfb(work):
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
                            pass_fds=(write_fd,), stderr=open(work / "xvfb.log", "w"))
    os.close(write_fd)
    with os.fdopen(read_fd) as display:
        number = display.readline().strip()
    if not number:
        raise SystemExit("Xvfb did not start")
    return xvfb, ":" + number


def process_tree(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def resident_kib(pids, field):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith(field + ":"):
                        total += int(line.split()[1])
        except OSError:
            continue
    return total


def measure(program, url, env, settle):
    started = time.monotonic()
    process = subprocess.Popen([program, url], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                               start_new_session=True, text=True)
    try:
        ready, _, _ = select.select([process.stdout], [], [], 60)
        line = process.stdout.readline() if ready else ""
        elapsed = time.monotonic() - started
        if line.strip() != "loaded":
            raise RuntimeError(f"{program} did not report a finished load")
        time.sleep(settle)  # let the processes reach their resting size
        tree = process_tree(process.pid)
        return elapsed, resident_kib(tree, "Rss"), resident_kib(tree, "Pss")
    finally:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build = pathlib.Path(sys.argv[1]).resolve()
    namespace.reexec_inside("-rpf")  # a PID namespace of its own: it ends everything started inside
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    programs = {
        "skiff": build / "bench/skiff/skiff_startup_bench",
        "plain": build / "bench/skiff/plain_webkit_bench",
    }
    with tempfile.TemporaryDirectory(prefix="skiff-startup-") as folder:
        work = pathlib.Path(folder)
        page = work / "page.html"
        page.write_text(PAGE, encoding="utf-8")
        url = page.as_uri()
        xvfb, display = start_xvfb(work)
        bus, bus_address = start_session_bus(work)
        try:
            env = dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1", HOME=str(work),
                       XDG_CONFIG_HOME=str(work / "config"), XDG_CACHE_HOME=str(work / "cache"),
                       XDG_DATA_HOME=str(work / "data"), DBUS_SESSION_BUS_ADDRESS=bus_address)
            env.pop(namespace.MARK, None)
            results = {name: [] for name in programs}
            for name, program in programs.items():  # one unmeasured start each warms the file cache
                measure(str(program), url, env, 0)
            for index in range(rounds):
                order = list(programs) if index % 2 == 0 else list(reversed(programs))
                for name in order:
                    results[name].append(measure(str(programs[name]), url, env, 1.0))
        finally:
            for helper in (bus, xvfb):
                helper.terminate()
                helper.wait()

    medians = {}
    for name, samples in results.items():
        times = [s[0] * 1000 for s in samples]
        rss = [s[1] / 1024 for s in samples]
        pss = [s[2] / 1024 for s in samples]
        medians[name] = (statistics.median(times), statistics.median(rss), statistics.median(pss))
        print(f"{name:>5}: start to first finished load median {medians[name][0]:7.1f} ms "
              f"(min {min(times):.1f}, max {max(times):.1f}); resident {medians[name][1]:6.1f} MiB RSS, "
              f"{medians[name][2]:6.1f} MiB PSS  [{rounds} rounds]")
    time_ratio = medians["skiff"][0] / medians["plain"][0]
    rss_ratio = medians["skiff"][1] / medians["plain"][1]
    pss_ratio = medians["skiff"][2] / medians["plain"][2]
    print(f"ratio skiff/plain: start-up {time_ratio:.3f} (target <= 1.10), "
          f"resident memory {rss_ratio:.3f} RSS / {pss_ratio:.3f} PSS (target <= 1.10)")


if __name__ == "__main__":
    main()
