"""The test's Wayland desktop: Debian's sway, headless, with the same private
home, XDG folders and session bus as the X11 desktop. sway refuses to run
as root, so it runs as another user in a user namespace nested in the run's
own; the program and the test's windows reach it through WAYLAND_DISPLAY,
with nothing of X11 involved. swaymsg reads windows, focus, urgency and
app_id, and makes a second monitor; wtype types as a user would."""
import json
import os
import subprocess
import sys
import time

import desktop
from waiting import wait_until

CONFIG = """xwayland disable
focus_on_window_activation smart
default_border none
default_floating_border none
for_window [app_id=".*"] floating enable
output HEADLESS-1 mode 1280x720 position 0 0
"""

# A window of another program that, asked on its standard input, hands out
# an activation token from its own launch context, as a launcher or a file
# manager does when it starts a program (GLib passes that token on).
LAUNCHER = """import sys
import gi
gi.require_version('Gtk', '3.0')
gi.require_version('Gdk', '3.0')
from gi.repository import Gdk, Gio, GLib, Gtk
GLib.set_prgname(sys.argv[1])
w = Gtk.Window(title=sys.argv[1])
w.set_default_size(700, 500)
w.connect('destroy', Gtk.main_quit)
w.show_all()
program = Gio.AppInfo.create_from_commandline(sys.argv[2], None, Gio.AppInfoCreateFlags.SUPPORTS_STARTUP_NOTIFICATION)
# A token is handed out once the key the user pressed for it has arrived:
# the launch context names the latest input serial, and one asked for before
# that key came would name none (which the compositor refuses).
keys = []
waiting = []
def give():
    del keys[:]
    context = Gdk.Display.get_default().get_app_launch_context()
    print(context.get_startup_notify_id(program, []) or '', flush=True)
def timed_out():
    del waiting[:]
    give()
    return False
def key_seen(widget, event):
    keys.append(event.time)
    if waiting:
        GLib.source_remove(waiting.pop())
        give()
    return False
# (wtype's key reaches the window as its release alone.)
w.connect('key-press-event', key_seen)
w.connect('key-release-event', key_seen)
def answer(channel, condition):
    if not sys.stdin.readline():
        Gtk.main_quit()
        return False
    if keys:
        give()
    else:
        waiting.append(GLib.timeout_add(5000, timed_out))
    return True
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, answer)
Gtk.main()
"""


class WaylandDesktop(desktop.Desktop):
    def __init__(self, root, logs):
        super().__init__(root, logs)
        self.sway = None
        self.wayland_display = None
        self.swaysock = os.path.join(self.runtime_dir, "sway-ipc.sock")

    def start_display(self):
        config = os.path.join(self.root, "sway.config")
        with open(config, "w") as f:
            f.write(CONFIG)
        env = self.env(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        env.pop("WAYLAND_DISPLAY", None)
        log = open(os.path.join(self.logs, "sway.log"), "wb")
        self.sway = subprocess.Popen(["unshare", "--user", "--map-user=1000", "--map-group=1000",
                                      "sway", "--debug", "-c", config], env=env, stdout=log, stderr=log)
        sockets = lambda: [n for n in os.listdir(self.runtime_dir) if n.startswith("wayland-") and
                           not n.endswith(".lock")]
        wait_until(lambda: self.sway.poll() is not None or (sockets() and os.path.exists(self.swaysock)),
                   20, "sway did not open its sockets", 0.1)
        if self.sway.poll() is not None:
            raise RuntimeError("sway ended with %r; see sway.log" % self.sway.poll())
        self.wayland_display = sockets()[0]
        wait_until(lambda: self._try_msg("-t", "get_version") is not None, 10, "sway does not answer", 0.1)

    def env(self, **extra):
        env = super().env(**extra)
        env.pop("DISPLAY", None)
        env.pop("GDK_BACKEND", None)
        env["SWAYSOCK"] = self.swaysock
        if self.wayland_display:
            env["WAYLAND_DISPLAY"] = self.wayland_display
        return env

    def stop(self):
        self.stop_helpers()
        if self.sway is not None and self.sway.poll() is None:
            self.sway.terminate()
            try:
                self.sway.wait(5)
            except subprocess.TimeoutExpired:
                self.sway.kill()
        self.sway = None
        super().stop()

    # sway's view of the windows.
    def _try_msg(self, *args):
        done = subprocess.run(["swaymsg", "-r", *args], capture_output=True, text=True, env=self.env(), timeout=10)
        if done.returncode != 0:
            return None
        return json.loads(done.stdout) if done.stdout.strip() else None

    def msg(self, *args):
        answer = self._try_msg(*args)
        if answer is None:
            raise AssertionError("swaymsg %s failed" % " ".join(args))
        return answer

    def views(self):
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("app_id") is not None:
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.msg("-t", "get_tree"))
        return found

    def view(self, app_id):
        for node in self.views():
            if node["app_id"] == app_id:
                return node
        return None

    def wait_view(self, app_id, timeout=30):
        return wait_until(lambda: self.view(app_id), timeout,
                          lambda: "no window with app_id %r; windows: %r" % (
                              app_id, [(v["app_id"], v["name"]) for v in self.views()]), 0.1)

    def focused(self):
        return next((v["app_id"] for v in self.views() if v.get("focused")), None)

    def command(self, criteria, text):
        answer = self.msg("[%s] %s" % (criteria, text))
        if not all(part.get("success") for part in answer):
            raise AssertionError("sway refused %r: %r" % (text, answer))

    def focus(self, app_id):
        self.command('app_id="%s"' % app_id, "focus")
        wait_until(lambda: self.focused() == app_id, 5, "%s did not take the focus" % app_id)

    def close(self, app_id):
        """As the window's close button would: xdg_toplevel.close."""
        self.command('app_id="%s"' % app_id, "kill")

    def add_output(self, width, height, x, y):
        """A second monitor to the right of the first (or where asked)."""
        before = {o["name"] for o in self.msg("-t", "get_outputs")}
        self.msg("create_output")
        name = wait_until(lambda: ({o["name"] for o in self.msg("-t", "get_outputs")} - before), 10,
                          "no new output").pop()
        self.msg("output %s mode %dx%d position %d %d" % (name, width, height, x, y))
        return name

    def type_into(self, app_id, text):
        """The user types into the window: real key events through a virtual keyboard."""
        self.focus(app_id)
        subprocess.run(["wtype", text], check=True, env=self.env(), timeout=10)

    def open_launcher(self, app_id, program):
        """A window of another program that hands out launch tokens (see LAUNCHER)."""
        log = open(os.path.join(self.logs, app_id + ".stderr"), "wb")
        proc = subprocess.Popen([sys.executable, "-c", LAUNCHER, app_id, program],
                                env=self.env(WAYLAND_DEBUG="client"), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=log, text=True)
        self.helpers.append(proc)
        self.wait_view(app_id)
        return proc

    @staticmethod
    def launch_token(launcher):
        launcher.stdin.write("token\n")
        launcher.stdin.flush()
        return launcher.stdout.readline().strip()

    def measure_front(self, app_id, start, timeout):
        """Seconds from `start` (time.monotonic()) until the window has the
        focus, or None; with its urgency at the end."""
        while True:
            if self.focused() == app_id:
                return time.monotonic() - start, False
            if time.monotonic() - start >= timeout:
                break
            time.sleep(0.02)
        view = self.view(app_id)
        return None, bool(view and view.get("urgent"))
