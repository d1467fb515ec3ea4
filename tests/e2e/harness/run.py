"""Runs one end-to-end scenario of mirva-desk: the real program, built for the
test deployment, in its own network namespace under Xvfb, against the test
console and update server. Usage: run.py SCENARIO --program PATH ..."""
import argparse
import base64
import glob
import io
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.parse
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import namespace  # noqa: E402
from waiting import wait_until  # noqa: E402

FAKE_NOTIFICATION_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "skiff_plugins",
                                        "fake_notification_server.py")
TITLE = "Mirva Rizi"
USER_AGENT = ("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 "
              "(KHTML, like Gecko) Version/18.0 Safari/605.1.15 DodovUzov/0.2.2")
CODE = "c0de" * 8 + "_-AZ"  # 36 safe characters
STATE = "st4te" * 4  # 20 safe characters
EXCHANGE = "/api/auth/app/exchange?code=%s&state=%s" % (CODE, STATE)


class Run:
    """One scenario's world: namespace, certificates, servers, desktop."""

    def __init__(self, args):
        import desktop
        import servers
        import tls
        self.args = args
        self.out = args.out
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        self.root = tempfile.mkdtemp(prefix="mirva-e2e-")
        hosts = [args.console_host, args.dev_console_host, args.update_host]
        cert, key, bundle = tls.make_certificates(self.root, hosts)
        namespace.set_up_network(self.root, hosts, bundle)
        self.server = servers.TestServer(cert, key, {args.console_host, args.dev_console_host},
                                         args.update_host, os.path.join(self.out, "server.log")).start()
        self.rec = self.server.recorder
        if args.scenario.startswith("wl_"):
            import wayland
            self.desk = wayland.WaylandDesktop(self.root, self.out)
        else:
            self.desk = desktop.Desktop(self.root, self.out)
        self.desk.start_display()
        self.desk.start_bus()
        self.processes = []
        self.console = "https://" + args.console_host

    def config_dir(self):
        return os.path.join(self.desk.config_home, self.args.identifier)

    def window_state_file(self):
        return os.path.join(self.config_dir(), "window-state-v2.json")

    def start_program(self, name, *argv, unset=(), closed_stderr=False, **env):
        """Starts the program with the desktop's environment and `env`, less
        the variables in `unset`; with `closed_stderr` its descriptor 2 is
        closed (not /dev/null) when it starts, and its log holds standard
        output alone."""
        base_env = {"E2E_OUT": self.out, "E2E_PROGRAM": self.args.program, "E2E_CODE": CODE,
                    "E2E_STATE": STATE}
        base_env.update(env)
        full_env = self.desk.env(**base_env)
        for variable in unset:
            full_env.pop(variable, None)
        log = open(os.path.join(self.out, name + ".stderr"), "wb")
        command = [self.args.program, *argv]
        if closed_stderr:
            command = ["/bin/sh", "-c", 'exec "$0" "$@" 2>&-', *command]
        proc = subprocess.Popen(command, env=full_env, stdout=log, stderr=subprocess.DEVNULL if closed_stderr else log,
                                cwd=self.root, start_new_session=True)
        self.processes.append(proc)
        return proc

    def stderr_of(self, name):
        with open(os.path.join(self.out, name + ".stderr"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_stderr(self, name, text, timeout=60):
        wait_until(lambda: text in self.stderr_of(name), timeout,
                   lambda: "standard error of %s never showed %r:\n%s" % (name, text, self.stderr_of(name)), 0.2)

    def wait_report(self, kind, timeout=60):
        return self.rec.wait_for(lambda r: r.reports_of(kind), timeout, "a %r report" % kind)[0]

    def finish(self):
        for proc in self.processes:
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.server.stop()
        self.desk.stop()
        shutil.rmtree(self.root, ignore_errors=True)


def wait_exit(proc, timeout, what):
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        raise AssertionError(what + " did not end within %d s" % timeout)


def close_and_wait(run, proc, window, timeout=30):
    """Asks the window to close, as a window manager would, until the program ends."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            run.desk.request_close(window)
        except Exception:  # the window is already gone
            pass
        try:
            return proc.wait(5)
        except subprocess.TimeoutExpired:
            continue
    raise AssertionError("the program after its window was closed did not end within %d s\n%s"
                         % (timeout, state_of_stuck_program(run, proc, window)))


def state_of_stuck_program(run, proc, window):
    """What a program that ignored the close is doing: its window and its
    properties, every window on the display, every thread's stack, and
    whether WM_DELETE_WINDOW sent straight to the window, past the manager,
    ends it."""
    env = run.desk.env()

    def output(cmd):
        try:
            done = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=60)
            return done.stdout + done.stderr
        except (OSError, subprocess.TimeoutExpired) as error:
            return "%s: %s\n" % (cmd[0], error)

    parts = ["--- window %d ---" % window, output(["xwininfo", "-id", str(window)]),
             output(["xprop", "-id", str(window)]),
             "--- windows ---", output(["xwininfo", "-root", "-tree"])]
    if shutil.which("gdb"):
        parts += ["--- threads ---", output(["gdb", "-p", str(proc.pid), "-batch", "-ex", "thread apply all bt"])]
    if run.desk.wm is not None:
        parts += ["--- %s's output ---" % run.args.wm, run.desk.wm_output()]
    wm, run.desk.wm = run.desk.wm, None
    try:
        run.desk.request_close(window)
    except Exception as error:  # the window is gone
        parts.append("WM_DELETE_WINDOW straight to the window failed: %s" % error)
    finally:
        run.desk.wm = wm
    try:
        parts.append("--- after WM_DELETE_WINDOW straight to the window, the program ended with %r ---"
                     % proc.wait(5))
    except subprocess.TimeoutExpired:
        parts.append("--- the program ignored WM_DELETE_WINDOW straight to the window too ---")
    return "\n".join(parts)


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def start_loaded(run, name):
    """Starts the program and waits for the console's page in it and its window."""
    before = len(run.rec.reports_of("start"))
    proc = run.start_program(name, MIRVA_ZURE_NO_UPDATE="1")
    run.rec.wait_for(lambda r: len(r.reports_of("start")) > before, 60, "the console's page of " + name)
    return proc, run.desk.wait_window(TITLE, visible_only=True)


def read_words(path):
    """The words of the file, none while it does not exist."""
    try:
        with open(path) as f:
            return f.read().split()
    except FileNotFoundError:
        return []


# Scenarios ------------------------------------------------------------------

def scenario_startup(run):
    """The window shows the console with the user agent, the page script and the bridge."""
    start_loaded(run, "main")
    report = run.rec.reports_of("start")[0]
    uas = {ua for host, method, path, ua in run.rec.requests if path == "/"}
    expect(uas == {USER_AGENT}, "the console saw the user agents %r" % uas)
    expect(report["ua"] == USER_AGENT, "navigator.userAgent is %r" % report["ua"])
    expect(report["login"] == 2, "window.__mirvaNativeGoogleLogin is %r" % report["login"])
    for mark in ("desktopClass", "css", "drag", "dragTop"):
        expect(report[mark] is True, "page script mark %s missing: %r" % (mark, report))
    expect(report["headerDrag"] == "", "console top area is no drag region: %r" % report["headerDrag"])
    expect(report.get("version") == "0.2.2", "plugin:app|version answered %r" % report)
    expect(report.get("openFile") == "Not allowed to open url file:///etc/passwd",
           "open_url of a file: URL answered %r" % report.get("openFile"))


def scenario_signin(run):
    """Sign-in through the system browser, handed back through the program's scheme."""
    main = run.start_program("main", MIRVA_ZURE_URL=run.console + "/login", MIRVA_ZURE_NO_UPDATE="1")
    run.desk.install_probe_browser()
    report = run.wait_report("login")
    expect(report["native"] == 2, "login page saw __mirvaNativeGoogleLogin = %r" % report["native"])
    run.rec.wait_for(lambda r: EXCHANGE in r.paths(run.args.console_host), 90, "the exchange address")
    urls = read_words(os.path.join(run.out, "browser-urls"))
    expect(urls == [run.console + "/api/auth/google/app/start?from=login"],
           "the browser was asked to open %r" % urls)
    expect(not any(p.startswith("/api/auth/google/app/start") for p in run.rec.paths()),
           "the sign-in start was loaded inside the window")
    exits_file = os.path.join(run.out, "second-exit")

    def both_exits():
        exits = read_words(exits_file)
        return len(exits) == 2 and exits
    exits = wait_until(both_exits, 30, lambda: "the second starts ended with %r" % read_words(exits_file), 0.2)
    expect(exits == ["0", "0"], "the second starts ended with %r" % exits)
    time.sleep(2)
    expect(run.rec.paths(run.args.console_host).count(EXCHANGE) == 1, "the repeated link was handled again")
    expect(main.poll() is None, "the first instance ended")


def make_zip_installer():
    """A ZIP package holding an installer script of ours, made as on Windows:
    no Unix modes, so the program itself must make it executable."""
    script = """#!/bin/sh
printf '%s\\n' "$@" > "$E2E_OUT/installer-args"
MIRVA_ZURE_NO_UPDATE=1 setsid "$E2E_PROGRAM" </dev/null >>"$E2E_OUT/relaunched.stderr" 2>&1 &
"""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        info = zipfile.ZipInfo("mirva-desk-setup.exe")
        info.create_system = 0  # MS-DOS
        info.external_attr = 0x20  # the "archive" attribute only
        archive.writestr(info, script)
    return buffer.getvalue()


def sign(run, data, version):
    folder = tempfile.mkdtemp(dir=run.root)
    package = os.path.join(folder, "package")
    with open(package, "wb") as f:
        f.write(data)
    subprocess.run(["minisign", "-S", "-s", os.path.join(run.args.keys, "update.key"), "-m", package,
                    "-t", "timestamp:1766300000\tfile:package\tversion:" + version],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(package + ".minisig", "rb") as f:
        return base64.b64encode(f.read()).decode()


def offer(run, package, signature):
    run.rec.packages["/pkg/mirva-desk-0.2.3.zip"] = package
    run.rec.manifest = {"version": "v0.2.3", "notes": "e2e", "pub_date": "2026-12-21T12:00:00Z",
                        "platforms": {"linux-x86_64": {"url": "https://%s/pkg/mirva-desk-0.2.3.zip" % run.args.update_host,
                                                       "signature": signature}}}


def scenario_update(run):
    """Download, notice, install on the page's request, and the return to the saved page."""
    package = make_zip_installer()
    offer(run, package, sign(run, package, "0.2.3"))
    # An argument with a space reaches the installer as it is, unquoted.
    main = run.start_program("main", "a b", MIRVA_ZURE_URL=run.console + "/update")
    run.wait_stderr("main", "[updater] 0.2.3 내려받음\n")
    update = run.wait_report("update")
    expect(update["version"] == "0.2.3", "the page was offered %r" % update)
    code = wait_exit(main, 60, "the program, after the install request")
    expect(code == 0, "the program ended with %r after starting the installer" % code)
    record = os.path.join(run.config_dir(), "resume-after-update.json")
    args_file = os.path.join(run.out, "installer-args")
    wait_until(lambda: os.path.exists(args_file), 20, "the installer did not run", 0.1)
    with open(args_file) as f:
        installer_args = f.read().split("\n")[:-1]
    expect(installer_args == ["/P", "/UPDATE", "/R", "/ARGS", "a b"], "the installer got %r" % installer_args)
    run.rec.wait_for(lambda r: "/projects/42?tab=log" in r.paths(run.args.console_host), 60,
                     "the relaunched program at the saved page")
    wait_until(lambda: not os.path.exists(record), 10, "the resume record was left on disk", 0.1)


def scenario_frames(run):
    """Frames of another site inside the console navigate themselves to the update-install trigger and to
    the sign-in start, with an update pending: the frames load both, nothing is installed, no browser opens."""
    package = make_zip_installer()
    offer(run, package, sign(run, package, "0.2.3"))
    run.desk.install_probe_browser()
    other = urllib.parse.quote("https://" + run.args.update_host, safe="")
    main = run.start_program("main", MIRVA_ZURE_URL=run.console + "/frames?other=" + other)
    run.wait_report("frames")
    for path in ("/__mirva-desktop/update-install?return=%2Fframe", "/api/auth/google/app/start?from=frame"):
        run.rec.wait_for(lambda r: path in r.paths(run.args.console_host), 30, "the frame's request for " + path)
    time.sleep(3)
    expect(main.poll() is None, "the program ended with %r" % main.poll())
    expect(not os.path.exists(os.path.join(run.out, "installer-args")), "an installer was started")
    expect(not os.path.exists(os.path.join(run.out, "browser-urls")), "the browser was asked to open a page")


def scenario_update_bad_signature(run):
    """A package whose signature does not verify is refused and nothing is installed."""
    package = make_zip_installer()
    good = sign(run, package, "0.2.3")
    tampered = package[:-1] + bytes([package[-1] ^ 1])
    offer(run, tampered, good)
    run.start_program("main", MIRVA_ZURE_URL=run.console + "/update")
    run.wait_stderr("main", "[updater] 확인 실패: The signature verification failed\n")
    time.sleep(2)
    expect(not run.rec.reports_of("update"), "the page was offered an unverified update")
    expect(not os.path.exists(os.path.join(run.out, "installer-args")), "an installer ran")
    expect("내려받음" not in run.stderr_of("main"), "the package was reported as downloaded")
    leftovers = [n for n in os.listdir(run.desk.tmp) if "-updater-" in n]
    expect(not leftovers, "work folders were written: %r" % leftovers)


def scenario_second_start(run):
    """A second start without arguments shows the running window again and writes no window state."""
    main, window = start_loaded(run, "main")
    run.desk.hide(window)
    wait_until(lambda: not run.desk.find_windows(TITLE, visible_only=True), 10, "the window could not be hidden",
               0.1)
    second = run.start_program("second", MIRVA_ZURE_NO_UPDATE="1")
    code = wait_exit(second, 30, "the second start")
    expect(code == 0, "the second start ended with %r" % code)
    # Only an ending instance writes the window state; a second start ends without one.
    expect(not os.path.exists(run.window_state_file()), "the second start wrote window-state-v2.json")
    run.desk.wait_window(TITLE, visible_only=True, timeout=15)
    expect(main.poll() is None, "the first instance ended")
    expect(len(run.desk.find_windows(TITLE)) >= 1, "no window")


def scenario_stopping(run):
    """Closing the window and the tray's quit both end with 0 and save the frame; log-out navigates."""
    state_file = run.window_state_file()
    main, window = start_loaded(run, "main")
    code = close_and_wait(run, main, window)
    expect(code == 0, "closing the window ended the program with %r" % code)
    with open(state_file) as f:
        saved = json.load(f)
    expect("main" in saved, "window-state-v2.json holds %r" % saved)

    # The next start places the window from the file.
    saved["main"].update({"x": 150, "y": 120, "width": 1000, "height": 700, "maximized": False})
    with open(state_file, "w") as f:
        json.dump(saved, f)
    import tray
    panel = tray.Panel(run.desk.bus_address)
    main, window = start_loaded(run, "again")

    def restored():
        frame = run.desk.geometry(window)
        return frame[2:] == (1000, 700) and frame
    x, y, _, _ = wait_until(restored, 10, lambda: "the window came back as %dx%d" % run.desk.geometry(window)[2:],
                            0.2)
    expect(abs(x - 150) <= 60 and abs(y - 120) <= 60, "the window came back at %d,%d" % (x, y))

    labels = [label for _, label, kind in panel.menu_labels() if kind != "separator"]
    expect(labels == ["Mirva Rizi 열기", "로그아웃", "Mirva Rizi 종료"], "the tray menu reads %r" % labels)
    panel.click("로그아웃")
    run.rec.wait_for(lambda r: "/logout" in r.paths(run.args.console_host), 30, "the log-out page")
    os.remove(state_file)
    panel.click("Mirva Rizi 종료")
    code = wait_exit(main, 30, "the program after the tray's quit")
    expect(code == 0, "the tray's quit ended the program with %r" % code)
    expect(os.path.exists(state_file), "the tray's quit did not write window-state-v2.json")
    panel.stop()


def scenario_x_server(run):
    """The desktop's X server stays up for a client that connects just as the
    last one left (a window manager after the harness's look at the screen,
    a program relaunched by an installer after the old one ended)."""
    from Xlib import display
    from Xlib.error import ConnectionClosedError
    refused = 0
    for _ in range(300):
        try:
            with run.desk._xlib():
                pass
            d = display.Display(run.desk.display)
            d.screen().root.get_geometry()
            d.close()
        except ConnectionClosedError:
            refused += 1
    expect(refused == 0, "%d of 300 connections made as the last client left were reset" % refused)


def scenario_screenshot(run):
    """A picture of the main window over the test console."""
    _, window = start_loaded(run, "main")
    time.sleep(1.5)
    path = os.path.join(run.out, "main-window.png")
    run.desk.screenshot(window, path)
    _, _, width, height = run.desk.geometry(window)
    shown = subprocess.run(["identify", "-format", "%w %h %k", path], capture_output=True, text=True,
                           check=True).stdout.split()
    expect((int(shown[0]), int(shown[1])) == (width, height),
           "the screenshot is %sx%s, the window %dx%d" % (shown[0], shown[1], width, height))
    # The console's page (text, a heading, the body's colour), not a blank or single-colour window.
    expect(int(shown[2]) >= 16, "the screenshot shows only %s colours" % shown[2])
    print("screenshot: " + path)


def scenario_stderr_closed(run):
    """Started with standard error closed, as a desktop may start it, and an
    update endpoint whose answer is refused: the failure line goes nowhere,
    and closing the window still ends the program with 0."""
    run.rec.manifest = {"notes": "a manifest without a version"}
    main = run.start_program("main", MIRVA_ZURE_URL=run.console + "/", closed_stderr=True)
    run.rec.wait_for(lambda r: r.reports_of("start"), 60, "the console's page")
    window = run.desk.wait_window(TITLE, visible_only=True)
    run.rec.wait_for(lambda r: "/desktop/latest.json" in r.paths(run.args.update_host), 60, "the update check")
    time.sleep(2)  # the failed check writes its line meanwhile
    code = close_and_wait(run, main, window)
    expect(code == 0, "closing the window ended the program with %r" % code)


def scenario_no_display(run):
    """Without a display to reach the program stops with its start-up failure
    line and status 101, before it claims the instance or opens a window."""
    stale = os.path.join(run.desk.runtime_dir, "wayland-stale")
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(stale)
    listener.close()  # the socket file stays; nothing listens on it
    dead = ":98" if run.desk.display == ":99" else ":99"
    cases = [("no display at all", {}, ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND")),
             ("an X display nobody serves", {"DISPLAY": dead}, ("WAYLAND_DISPLAY", "GDK_BACKEND")),
             ("a stale Wayland socket", {"WAYLAND_DISPLAY": "wayland-stale"}, ("DISPLAY", "GDK_BACKEND"))]
    for number, (what, env, unset) in enumerate(cases):
        name = "case-%d" % number
        proc = run.start_program(name, unset=unset, MIRVA_ZURE_NO_UPDATE="1", **env)
        code = wait_exit(proc, 30, what)
        text = run.stderr_of(name)
        expect(code == 101, "%s: the program ended with %r\n%s" % (what, code, text))
        expect("미르바 데스크를 실행하지 못했어요: failed to initialize GTK: cannot open the display\n" in text,
               "%s: standard error reads\n%s" % (what, text))
    expect(not os.path.exists(run.window_state_file()), "a start without a display wrote the window state")


def scenario_notify(run):
    """The page's notification reaches a server that reads markup and never
    answers: the notification waits, the page's other calls do not, the body
    arrives escaped with the application's desktop entry, the web address
    given as icon does not arrive, and a title with a NUL is refused."""
    record = os.path.join(run.out, "notification-server.jsonl")
    server = subprocess.Popen(["/usr/bin/python3", FAKE_NOTIFICATION_SERVER, record, "--never-answer",
                               "--capabilities", "body,body-markup"], env=run.desk.env(),
                              stdout=subprocess.DEVNULL, stderr=open(os.path.join(run.out, "server.stderr"), "wb"))
    run.desk.helpers.append(server)
    wait_until(lambda: server_owns_name(run), 20, "the notification server did not start", 0.1)
    run.start_program("main", MIRVA_ZURE_URL=run.console + "/notify", MIRVA_ZURE_NO_UPDATE="1")
    report = run.wait_report("notify")
    expect(report["version"] == "0.2.2", "plugin:app|version answered %r" % report)
    expect(report["versionAfter"] < 1500, "plugin:app|version waited %d ms for the notification server"
           % report["versionAfter"])
    expect(report["settledAtReport"] is None, "a notify the server never answered settled: %r" % report)
    expect(report["nul"] == "invalid args `options` for command `notify`: `title` must not contain a NUL character",
           "a title with a NUL was answered %r" % report["nul"])
    with open(record) as f:
        calls = [json.loads(line) for line in f if '"Notify"' in line]
    expect(len(calls) == 1, "the server got %r" % calls)
    call = calls[0]
    expect(call["summary"] == "Invoice <b>due</b>", "the summary arrived as %r" % call["summary"])
    expect(call["body"] == 'see &lt;a href="https://evil.example/pay"&gt;your invoice&lt;/a&gt; &amp; pay',
           "the body arrived as %r" % call["body"])
    expect(call["icon"] == "", "the icon arrived as %r" % call["icon"])
    expect(call["hints"].get("desktop-entry") == run.args.identifier, "the hints were %r" % call["hints"])


def server_owns_name(run):
    out = subprocess.run(["gdbus", "call", "--session", "-d", "org.freedesktop.DBus", "-o", "/org/freedesktop/DBus",
                          "-m", "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.Notifications"],
                         capture_output=True, text=True, env=run.desk.env()).stdout
    return "true" in out


# Under a window manager ----------------------------------------------------

def expect_in_front(run, window, what, timeout=1.0):
    """The window on top of the others and focused, within `timeout` seconds."""
    client = run.desk.client_of(window)
    wait_until(lambda: run.desk.active_window() == client and run.desk.top_window() == client, timeout,
               lambda: "%s: the window is %s, %s (active 0x%x, top 0x%x, window 0x%x, state %r)" % (
                   what, "focused" if run.desk.active_window() == client else "not focused",
                   "on top" if run.desk.top_window() == client else "not on top",
                   run.desk.active_window(), run.desk.top_window(), client, sorted(run.desk.wm_state(client))))


def start_under_wm(run, name="main"):
    run.desk.start_wm(run.args.wm)
    return start_loaded(run, name)


def scenario_wm_raise(run):
    """After the user worked in the window and another window took the focus
    (and again with the window minimized), a second start and a sign-in link
    each bring the window to the front, focused, within a second."""
    main, window = start_under_wm(run)
    client = run.desk.client_of(window)
    expect(run.desk.window_property(client, "_NET_WM_ICON"), "the window has no icon (_NET_WM_ICON)")
    # Its class is the identifier, as its Wayland app_id: the desktop entry of that name is its application.
    wm_class = subprocess.run(["xprop", "-id", str(window), "WM_CLASS"], capture_output=True, text=True,
                              env=run.desk.env()).stdout
    expect('"%s", "%s"' % (run.args.identifier, run.args.identifier) in wm_class, "the window's %s" % wm_class.strip())
    run.desk.click(window)
    wait_until(lambda: run.desk.active_window() == client, 5, "a click did not focus the window")
    other = run.desk.client_of(run.desk.open_other_window())
    link = "dodovuzov://auth?code=%s&state=%s" % (CODE, STATE)
    roads = [("a second start", False, []), ("a sign-in link", False, [link]),
             ("a second start to a minimized window", True, []),
             ("a sign-in link to a minimized window", True, [link])]
    for number, (what, minimized, argv) in enumerate(roads):
        run.desk.take_focus(other)
        wait_until(lambda: run.desk.active_window() == other, 5, "the other window did not take the focus")
        if minimized:
            run.desk.minimize(window)
            wait_until(lambda: "_NET_WM_STATE_HIDDEN" in run.desk.wm_state(client), 5, "the window did not minimize")
        second = run.start_program("second-%d" % number, *argv, MIRVA_ZURE_NO_UPDATE="1")
        expect(wait_exit(second, 30, what) == 0, what + " did not end with 0")
        expect_in_front(run, window, what)
    run.rec.wait_for(lambda r: EXCHANGE in r.paths(run.args.console_host), 10, "the sign-in link's exchange")
    expect(main.poll() is None, "the first instance ended")


def read_saved(run):
    with open(run.window_state_file()) as f:
        return json.load(f)["main"]


def scenario_wm_frame(run):
    """Start-up placement, the saved frame restored to the pixel without creep
    over repeated starts, the maximize round trip and closing."""
    main, window = start_under_wm(run)
    x, y, width, height = run.desk.geometry(window)
    expect(x >= 0 and y >= 0 and x + width <= 1280 and y + height <= 1024,
           "the first window lies outside the screen: %r" % ((x, y, width, height),))
    expect(close_and_wait(run, main, window) == 0, "closing ended the program with an error")
    first = read_saved(run)
    # The default frame of the 1280x1024 screen: 85 % of its width, 820 high, centred.
    expect((first["x"], first["y"], first["width"], first["height"], first["maximized"]) == (96, 102, 1088, 820, False),
           "the first start was placed at %r" % first)
    saved = dict(first, x=150, y=120, width=1000, height=700)
    with open(run.window_state_file(), "w") as f:
        json.dump({"main": saved}, f)
    # Start, close, start again: the frame comes back each time as it was saved.
    for attempt in range(2):
        main, window = start_loaded(run, "restore-%d" % attempt)
        wait_until(lambda: run.desk.geometry(window)[2:] == (1000, 700), 10,
                   lambda: "the window came back as %r" % (run.desk.geometry(window),))
        expect(close_and_wait(run, main, window) == 0, "closing ended the program with an error")
        again = read_saved(run)
        expect((again["x"], again["y"], again["width"], again["height"]) == (150, 120, 1000, 700),
               "start %d saved %r, not the frame it was given" % (attempt + 1, again))
    # Maximized and back, to the pixel; maximized again and closed: the
    # normal frame is what is saved, whatever order the manager reports the
    # maximized size and state in.
    main, window = start_loaded(run, "maximize")
    client = run.desk.client_of(window)
    wait_until(lambda: run.desk.geometry(window)[2:] == (1000, 700), 10, "the window did not come back")
    frame = run.desk.geometry(window)
    set_maximized(run, client, True)
    set_maximized(run, client, False)
    wait_until(lambda: run.desk.geometry(window) == frame, 10,
               lambda: "unmaximized, the window is %r, not %r" % (run.desk.geometry(window), frame))
    set_maximized(run, client, True)
    time.sleep(0.5)
    expect(close_and_wait(run, main, window) == 0, "closing ended the program with an error")
    maximized = read_saved(run)
    expect(maximized["maximized"] and (maximized["width"], maximized["height"]) == (1000, 700),
           "closing while maximized saved %r" % maximized)
    if run.args.wm == "xfwm4":
        # xfwm4 keeps no normal frame for a window mapped maximized: it
        # unmaximizes to the maximized size, whatever the window asked for.
        return
    main, window = start_loaded(run, "unmaximize")
    client = run.desk.client_of(window)
    wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in run.desk.wm_state(client), 10,
               "the window did not start maximized")
    time.sleep(0.5)
    set_maximized(run, client, False)
    # A window saved maximized returns, when unmaximized, to the default frame.
    wait_until(lambda: run.desk.geometry(window)[2:] == (width, height), 10,
               lambda: "unmaximized, the window is %r, not the default %r" % (run.desk.geometry(window),
                                                                               (width, height)))
    expect(close_and_wait(run, main, window) == 0, "closing ended the program with an error")
    expect(not read_saved(run)["maximized"], "the unmaximized window was saved as maximized")


def set_maximized(run, client, on):
    def done():
        # Asked again until it shows: a manager may not have taken the window over yet.
        run.desk.maximize(client, on)
        return ("_NET_WM_STATE_MAXIMIZED_VERT" in run.desk.wm_state(client)) == on
    wait_until(done, 5, "the window did not %smaximize" % ("" if on else "un"))


# On a Wayland desktop -------------------------------------------------------

def start_on_wayland(run, name="main", **env):
    """Starts the program under sway and waits for the console's page and its window."""
    before = len(run.rec.reports_of("start"))
    proc = run.start_program(name, MIRVA_ZURE_NO_UPDATE="1", **env)
    run.rec.wait_for(lambda r: len(r.reports_of("start")) > before, 60, "the console's page of " + name)
    return proc, run.desk.wait_view(run.args.identifier)


def close_on_wayland(run, proc, what):
    run.desk.close(run.args.identifier)
    expect(wait_exit(proc, 30, what + " after its window was closed") == 0, what + " ended with an error")


def desktop_entry(path):
    import configparser
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path)
    return entry["Desktop Entry"]


def scenario_wl_window(run):
    """The window's app_id is the identifier; the desktop entry of that name
    names an icon that exists and opens the scheme's links, and is the
    scheme's default handler."""
    main, view = start_on_wayland(run)
    expect(view["app_id"] == run.args.identifier, "the window's app_id is %r" % view["app_id"])
    expect(view["name"] == TITLE, "the window's title is %r" % view["name"])
    path = os.path.join(run.desk.data_home, "applications", view["app_id"] + ".desktop")
    wait_until(lambda: os.path.exists(path), 20, "no desktop entry %s" % path, 0.1)
    entry = desktop_entry(path)
    icons = [os.path.join(folder, "apps", entry["Icon"] + ".png")
             for folder in sorted(glob.glob(os.path.join(run.desk.data_home, "icons", "hicolor", "*x*")))]
    expect(icons and all(open(icon, "rb").read(8) == b"\x89PNG\r\n\x1a\n" for icon in icons),
           "the entry's icon %r is not installed: %r" % (entry.get("Icon"), icons))
    expect("x-scheme-handler/dodovuzov;" in entry["MimeType"], "the entry's MimeType is %r" % entry["MimeType"])
    expect(entry["StartupWMClass"] == view["app_id"], "the entry's StartupWMClass is %r" % entry["StartupWMClass"])
    with open(os.path.join(run.desk.config_home, "mimeapps.list")) as f:
        mimeapps = f.read()
    expect("x-scheme-handler/dodovuzov=%s.desktop;" % view["app_id"] in mimeapps, "mimeapps.list reads %r" % mimeapps)
    close_on_wayland(run, main, "the program")


def view_size(run):
    rect = run.desk.view(run.args.identifier)["window_rect"]
    return rect["width"], rect["height"]


def scenario_wl_frame(run):
    """A size left on a second, larger monitor comes back at the next start,
    and the position the file held is not replaced by a made-up one."""
    second = run.desk.add_output(2560, 1440, 1280, 0)
    main, _ = start_on_wayland(run, "first")
    ours = 'app_id="%s"' % run.args.identifier
    run.desk.command(ours, "move container to output " + second)
    run.desk.command(ours, "resize set width 2196 px height 1173 px")
    wait_until(lambda: view_size(run) == (2196, 1173), 10, lambda: "the window is %dx%d" % view_size(run))
    close_on_wayland(run, main, "the first start")
    first = read_saved(run)
    expect((first["width"], first["height"]) == (2196, 1173), "the first start saved %r" % first)
    # The next start, from the file as it was written.
    main, _ = start_on_wayland(run, "again")
    wait_until(lambda: view_size(run) == (2196, 1173), 10, lambda: "the window came back %dx%d" % view_size(run))
    close_on_wayland(run, main, "the second start")
    again = read_saved(run)
    expect(again == first, "the second start saved %r after %r" % (again, first))
    # A position from another session (X11) stays as the file holds it.
    with open(run.window_state_file(), "w") as f:
        json.dump({"main": dict(first, x=1500, y=40, prev_x=1400, prev_y=30)}, f)
    main, _ = start_on_wayland(run, "third")
    wait_until(lambda: view_size(run) == (2196, 1173), 10, lambda: "the window came back %dx%d" % view_size(run))
    close_on_wayland(run, main, "the third start")
    third = read_saved(run)
    expect((third["width"], third["height"], third["x"], third["y"], third["prev_x"], third["prev_y"]) ==
           (2196, 1173, 1500, 40, 1400, 30), "the third start saved %r" % third)


def activation_requests(trace):
    """The xdg-activation requests in a part of the program's protocol trace:
    how often it activated, and whether its token requests named a serial."""
    lines = trace.splitlines()
    activations = sum(1 for line in lines if "-> xdg_activation_v1@" in line and ".activate(" in line)
    serials = sum(1 for line in lines if "-> xdg_activation_token_v1@" in line and ".set_serial(" in line)
    return activations, serials


def scenario_wl_raise(run):
    """Each way of bringing the window forward, measured under sway with
    another window in front: with a launcher's token, with a token asked for
    with the latest input serial (after the user typed in the window), and
    with one asked for without (a window never touched); from a second start,
    a sign-in link and the tray's open item. Each brings it forward once."""
    import tray
    panel = tray.Panel(run.desk.bus_address)
    main, _ = start_on_wayland(run, "main", WAYLAND_DEBUG="client")
    ours = run.args.identifier
    launcher = run.desk.open_launcher("launcher", run.args.program)
    link = "dodovuzov://auth?code=%s&state=%s" % (CODE, STATE)
    # (what, the user typed in the window first, a launcher's token,
    #  the arguments or the tray)
    roads = [
        ("a second start, the window never touched", False, False, []),
        ("a sign-in link, the window never touched", False, False, [link]),
        ("the tray's open item, the window never touched", False, False, "tray"),
        ("a second start with a launcher's token", False, True, []),
        ("a sign-in link with a launcher's token", False, True, [link]),
        ("a second start after the user typed in the window", True, False, []),
        ("a sign-in link after the user typed in the window", True, False, [link]),
        ("the tray's open item after the user typed in the window", True, False, "tray"),
    ]
    results = []
    problems = []
    for number, (what, typed, with_token, argv) in enumerate(roads):
        if typed:
            run.desk.type_into(ours, "a")
        run.desk.focus("launcher")
        mark = len(run.stderr_of("main"))
        began = time.monotonic()
        if argv == "tray":
            panel.click("Mirva Rizi 열기")
        else:
            env = {"MIRVA_ZURE_NO_UPDATE": "1"}
            if with_token:
                # The user starts the program from the launcher, by keyboard.
                run.desk.type_into("launcher", "\n")
                token = run.desk.launch_token(launcher)
                expect(token, "the launcher's launch context gave no token")
                env["XDG_ACTIVATION_TOKEN"] = token
            second = run.start_program("second-%d" % number, *argv, **env)
            expect(wait_exit(second, 30, what) == 0, what + " did not end with 0")
        # The window has a few seconds from the end of the hand-over: on a
        # busy machine the later start alone can take longer than that.
        seconds, urgent = run.desk.measure_front(ours, began, max(5.0, time.monotonic() - began + 3.0))
        time.sleep(0.3)  # a second request would follow at once
        sent, serials = activation_requests(run.stderr_of("main")[mark:])
        results.append((what, seconds, urgent, sent, serials))
        print("%-56s %s; %d activation(s), %d token request(s) with a serial" % (
            what, "in front after %.2f s" % seconds if seconds is not None else
            "stays behind (urgent: %s)" % urgent, sent, serials))
        if seconds is None:
            problems.append("%s: the window stays behind" % what)
        if sent != 1:
            problems.append("%s: the window was brought forward %d times" % (what, sent))
        # A token of the program's own names the latest input serial once there is one.
        if not with_token and serials != (1 if typed else 0):
            problems.append("%s: %d token requests named a serial" % (what, serials))
    with open(os.path.join(run.out, "measurements.txt"), "w") as f:
        for what, seconds, urgent, sent, serials in results:
            f.write("%s\t%s\t%s\t%d\t%d\n" % (what, "%.2f" % seconds if seconds is not None else "-", urgent, sent,
                                              serials))
    expect(not problems, "\n".join(problems))
    expect(main.poll() is None, "the first instance ended")
    panel.stop()


SCENARIOS = {name[len("scenario_"):]: fn for name, fn in globals().items() if name.startswith("scenario_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    for option in ("--program", "--keys", "--identifier", "--console-host", "--dev-console-host",
                   "--update-host", "--out"):
        parser.add_argument(option, required=True)
    parser.add_argument("--wm", choices=["metacity", "xfwm4", "openbox"], default="metacity",
                        help="the window manager of the wm_ scenarios")
    args = parser.parse_args()
    args.program, args.keys, args.out = (os.path.abspath(p) for p in (args.program, args.keys, args.out))
    namespace.reexec_inside()
    run = None
    try:
        run = Run(args)
        SCENARIOS[args.scenario](run)
    except Exception as failure:
        # The output folder keeps every log of the run: the program's, the
        # servers', the X server's, the bus's and the window manager's.
        if isinstance(failure, AssertionError):
            print("FAILED: %s" % failure, file=sys.stderr)
        else:
            print("FAILED:\n" + traceback.format_exc(), file=sys.stderr)
        if run is not None:
            report_failed_run(run)
            run.finish()
        sys.exit(1)
    run.finish()
    print("passed: " + args.scenario)


def report_failed_run(run):
    for proc in run.processes:
        print("process %s: exit status %r" % (proc.args, proc.poll()), file=sys.stderr)
    listing = subprocess.run(["find", run.desk.tmp, run.desk.config_home, "-maxdepth", "3", "-ls"],
                             capture_output=True, text=True).stdout
    print("--- temporary and configuration folders ---\n" + listing[-3000:], file=sys.stderr)
    for name in sorted(os.listdir(run.out)):
        if name.endswith(".stderr"):
            print("--- %s ---\n%s" % (name, run.stderr_of(name[:-7])[-4000:]), file=sys.stderr)
    print("--- the run's logs are in %s ---" % run.out, file=sys.stderr)


if __name__ == "__main__":
    main()
