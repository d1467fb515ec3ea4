"""The test's desktop: a private home with XDG folders, a session bus, an X
server, the system's default handler for https played by a script of ours,
and helpers to look at windows through the X server."""
import os
import shutil
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))


class Desktop:
    def __init__(self, root):
        self.root = root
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

    def start_x(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                                      "-nolisten", "tcp"], pass_fds=(write_end,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             capture_output=True, text=True, check=True).stdout.split()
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
        env.update({k: str(v) for k, v in extra.items()})
        return env

    def stop(self):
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
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.find_windows(title, visible_only)
            if found:
                def area(window):
                    try:
                        _, _, width, height = self.geometry(window)
                        return width * height
                    except (KeyError, ValueError):
                        return 0
                return max(found, key=area)
            time.sleep(0.2)
        raise AssertionError("no %swindow titled %r" % ("visible " if visible_only else "", title))

    def geometry(self, window):
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)],
                             capture_output=True, text=True, env=self.env()).stdout
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def hide(self, window):
        subprocess.run(["xdotool", "windowunmap", str(window)], check=True, env=self.env())

    def request_close(self, window):
        """Asks the window to close the way a window manager does (WM_DELETE_WINDOW)."""
        from Xlib import X, display, protocol
        d = display.Display(self.display)
        w = d.create_resource_object("window", window)
        wm_protocols = d.intern_atom("WM_PROTOCOLS")
        wm_delete = d.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=w, client_type=wm_protocols,
                                             data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
        w.send_event(event, event_mask=X.NoEventMask)
        d.flush()
        d.close()

    def screenshot(self, window, path):
        subprocess.run(["import", "-display", self.display, "-window", str(window), path],
                       check=True, env=self.env())
