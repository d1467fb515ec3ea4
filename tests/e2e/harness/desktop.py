"""The test's desktop: a private home with XDG folders, a session bus, an X
server, the system's default handler for https played by a script of ours,
and helpers to look at windows through the X server."""
import contextlib
import os
import shutil
import subprocess
import sys
import time

from waiting import wait_until

HERE = os.path.dirname(os.path.abspath(__file__))


def server_time(d):
    """The X server's current time: the time stamp of a property change on a
    window of our own."""
    from Xlib import X, Xatom
    w = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
    w.change_property(d.intern_atom("_MIRVA_TIME"), Xatom.STRING, 8, b"")
    d.flush()
    try:
        while True:
            event = d.next_event()
            if event.type == X.PropertyNotify and event.window == w:
                return event.time
    finally:
        w.destroy()
        d.flush()


class Desktop:
    def __init__(self, root, logs):
        """`root` holds the desktop's folders; `logs` receives the output of the
        X server, the bus and the window manager, so that a failed run keeps it."""
        self.root = root
        self.logs = logs
        self.home = os.path.join(root, "home")
        self.config_home = os.path.join(self.home, ".config")
        self.data_home = os.path.join(self.home, ".local", "share")
        self.runtime_dir = os.path.join(root, "runtime")
        self.tmp = os.path.join(root, "tmp")
        for folder in (self.config_home, self.data_home, self.tmp, os.path.join(self.data_home, "applications")):
            os.makedirs(folder, exist_ok=True)
        os.makedirs(self.runtime_dir, mode=0o700, exist_ok=True)
        os.chmod(self.runtime_dir, 0o700)
        self.xvfb = None
        self.display = None
        self.bus_address = None
        self.bus_pid = None
        self.wm = None
        self.helpers = []

    def install_probe_browser(self):
        """Makes our script the default handler of https URLs."""
        script = os.path.join(self.root, "probe-browser")
        shutil.copy(os.path.join(HERE, "probe-browser.sh"), script)
        os.chmod(script, 0o755)
        apps = os.path.join(self.data_home, "applications")
        with open(os.path.join(apps, "probe-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Probe browser\n"
                    "Exec=" + script + " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n"
                    "NoDisplay=true\n")
        with open(os.path.join(self.config_home, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/https=probe-browser.desktop\n"
                    "x-scheme-handler/http=probe-browser.desktop\n")

    def log(self, name):
        return open(os.path.join(self.logs, name + ".log"), "ab")

    def start_display(self):
        self.start_x()

    def start_x(self):
        read_end, write_end = os.pipe()
        with self.log("xvfb") as log:
            # -noreset: by default the server resets when its last client
            # leaves, and a client connecting meanwhile (the window manager
            # after the harness's own look at the screen, the program an
            # installer relaunches after the old one ended) has its
            # connection reset. A desktop's server never resets under its
            # clients.
            self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                                          "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                                         stdout=log, stderr=log)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()

    def start_bus(self):
        with self.log("dbus") as log:
            out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                                 stdout=subprocess.PIPE, stderr=log, text=True, check=True).stdout.split()
        self.bus_address, self.bus_pid = out[0], int(out[1])

    def env(self, **extra):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "TMPDIR": self.tmp,
            "DISPLAY": self.display,
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
            "LANG": "C.UTF-8",
            "LIBGL_ALWAYS_SOFTWARE": "1",
        }
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        # A sanitizer build of the program keeps its options.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        env.update({k: str(v) for k, v in extra.items()})
        return env

    def stop(self):
        self.stop_helpers()
        if self.bus_pid:
            try:
                os.kill(self.bus_pid, 15)
            except ProcessLookupError:
                pass
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()

    # Windows, as the X server sees them.
    def find_windows(self, title, visible_only=False):
        cmd = ["xdotool", "search"]
        if visible_only:
            cmd.append("--onlyvisible")
        cmd += ["--name", "^" + title + "$"]
        out = subprocess.run(cmd, capture_output=True, text=True, env=self.env()).stdout
        return [int(w) for w in out.split()]

    def wait_window(self, title, visible_only, timeout=30):
        """The largest window with that title (GTK may own small helper
        windows of the same title, such as a tray fallback)."""
        found = wait_until(lambda: self.find_windows(title, visible_only), timeout,
                           "no %swindow titled %r" % ("visible " if visible_only else "", title), 0.2)

        def area(window):
            try:
                _, _, width, height = self.geometry(window)
                return width * height
            except (KeyError, ValueError):
                return 0
        return max(found, key=area)

    def geometry(self, window):
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)],
                             capture_output=True, text=True, env=self.env()).stdout
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def hide(self, window):
        subprocess.run(["xdotool", "windowunmap", str(window)], check=True, env=self.env())

    def request_close(self, window):
        """Asks the window to close the way a window manager does (WM_DELETE_WINDOW);
        under a window manager, as its title bar's close button does."""
        from Xlib import X, protocol
        with self._xlib() as d:
            w = d.create_resource_object("window", window)
            if self.wm is not None:
                # With the server's current time, as a click on the title bar gives it:
                # managers treat a close request without one as suspect.
                event = protocol.event.ClientMessage(window=w, client_type=d.intern_atom("_NET_CLOSE_WINDOW"),
                                                     data=(32, [server_time(d), 2, 0, 0, 0]))
                d.screen().root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
                return
            wm_protocols = d.intern_atom("WM_PROTOCOLS")
            wm_delete = d.intern_atom("WM_DELETE_WINDOW")
            event = protocol.event.ClientMessage(window=w, client_type=wm_protocols,
                                                 data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
            w.send_event(event, event_mask=X.NoEventMask)

    def screenshot(self, window, path):
        subprocess.run(["import", "-display", self.display, "-window", str(window), path],
                       check=True, env=self.env())

    # A window manager, as a user's desktop runs one.
    def start_wm(self, name):
        """Starts metacity, xfwm4 (with focus-stealing prevention on) or
        openbox on the display and waits until it manages the screen."""
        env = self.env()
        if name == "xfwm4":
            subprocess.run(["xfconf-query", "-c", "xfwm4", "-p", "/general/prevent_focus_stealing", "-n",
                            "-t", "bool", "-s", "true"], check=True, env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            cmd = ["xfwm4", "--compositor=off"]
        elif name == "metacity":
            cmd = ["metacity", "--sm-disable", "--no-composite"]
        elif name == "openbox":
            cmd = ["openbox", "--sm-disable"]
        else:
            raise ValueError(name)
        with self.log(name) as log:
            self.wm = subprocess.Popen(cmd, env=env, stdout=log, stderr=log)
        started = time.monotonic()
        while time.monotonic() < started + 20:
            if self.root_property("_NET_SUPPORTING_WM_CHECK"):
                return
            if self.wm.poll() is not None:
                break
            time.sleep(0.1)
        raise AssertionError("%s did not start managing the screen within %.1f s (exit status %r); its output:\n%s"
                             % (name, time.monotonic() - started, self.wm.poll(), self.wm_output()))

    def wm_output(self):
        try:
            with open(os.path.join(self.logs, "%s.log" % self.wm.args[0]), "rb") as f:
                return f.read()[-3000:].decode("utf-8", "replace")
        except (OSError, AttributeError):
            return ""

    def open_other_window(self, title="Another window"):
        """A plain window of another program, as a browser would be."""
        script = ("import gi\ngi.require_version('Gtk', '3.0')\nfrom gi.repository import Gtk\n"
                  "w = Gtk.Window(title=%r)\nw.set_default_size(900, 700)\nw.move(40, 40)\n"
                  "w.connect('destroy', Gtk.main_quit)\nw.show_all()\nGtk.main()\n" % title)
        proc = subprocess.Popen([sys.executable, "-c", script], env=self.env(),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.helpers.append(proc)
        return self.wait_window(title, visible_only=True)

    @contextlib.contextmanager
    def _xlib(self):
        """A connection to the display for the length of a `with`. It ends with
        a round trip, so what was sent has been done by the server: a request
        only flushed before the connection closed was now and then lost."""
        from Xlib import display
        d = display.Display(self.display)
        try:
            yield d
            d.sync()
        finally:
            d.close()

    def root_property(self, name):
        with self._xlib() as d:
            value = d.screen().root.get_full_property(d.intern_atom(name), 0)
            return list(value.value) if value is not None else []

    def window_property(self, window, name):
        with self._xlib() as d:
            w = d.create_resource_object("window", window)
            value = w.get_full_property(d.intern_atom(name), 0)
            return list(value.value) if value is not None else []

    def client_of(self, window):
        """The managed top-level window holding `window` (itself, for a client)."""
        clients = set(self.root_property("_NET_CLIENT_LIST"))
        with self._xlib() as d:
            current = d.create_resource_object("window", window)
            while current.id not in clients:
                parent = current.query_tree().parent
                if parent is None or parent.id == 0:
                    return window
                current = parent
            return current.id

    def active_window(self):
        active = self.root_property("_NET_ACTIVE_WINDOW")
        return active[0] if active else 0

    def top_window(self):
        """The client on top of all others (of those the manager lists)."""
        stacking = self.root_property("_NET_CLIENT_LIST_STACKING")
        return stacking[-1] if stacking else 0

    def wm_state(self, window):
        with self._xlib() as d:
            atoms = self.window_property(window, "_NET_WM_STATE")
            return {d.get_atom_name(a) for a in atoms}

    def click(self, window):
        """A user's click inside the window (which gives it the focus)."""
        subprocess.run(["xdotool", "mousemove", "--window", str(window), "200", "200", "click", "1"],
                       check=True, env=self.env())

    def take_focus(self, window):
        """The user turns to another window: brings it up and clicks in it."""
        subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], env=self.env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.click(window)

    def minimize(self, window):
        subprocess.run(["xdotool", "windowminimize", "--sync", str(window)], check=True, env=self.env())

    def maximize(self, window, on):
        """Asks the window manager to (un)maximize the window, as its title bar button does."""
        from Xlib import X, protocol
        with self._xlib() as d:
            root = d.screen().root
            w = d.create_resource_object("window", window)
            event = protocol.event.ClientMessage(
                window=w, client_type=d.intern_atom("_NET_WM_STATE"),
                data=(32, [1 if on else 0, d.intern_atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                           d.intern_atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 2, 0]))
            root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)

    def stop_helpers(self):
        for proc in self.helpers + ([self.wm] if self.wm else []):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
