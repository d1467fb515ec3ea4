"""Enters a private user, mount and network namespace for one test run.

Inside it the console and update hosts resolve to 127.0.0.1 through a
bind-mounted hosts file, and the system CA bundle is replaced by one that also
trusts the test CA: the program keeps its full certificate checks.
"""
import os
import subprocess
import sys

MARK = "MIRVA_E2E_IN_NAMESPACE"


def reexec_inside(namespaces="-rmnpf"):
    """Runs this script again inside `unshare NAMESPACES --mount-proc` (by
    default user, mount, network and PID) and exits with its status. In its
    own PID namespace everything the run starts (the X server, buses, window
    managers, accessibility buses GTK starts on its own, the program) ends
    when the run does."""
    if os.environ.get(MARK) == "1":
        return
    env = dict(os.environ, **{MARK: "1"})
    cmd = ["unshare", namespaces, "--mount-proc", sys.executable] + sys.argv
    sys.exit(subprocess.call(cmd, env=env))


def set_up_network(root, hosts, ca_bundle):
    """Brings up loopback, points `hosts` at 127.0.0.1 (through a hosts file
    written into `root`) and trusts `ca_bundle`."""
    hosts_file = os.path.join(root, "hosts")
    with open(hosts_file, "w") as f:
        f.write("127.0.0.1 localhost\n127.0.0.1 " + " ".join(hosts) + "\n")
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    # WebKit's resolver asks with AI_ADDRCONFIG, which wants an IPv4
    # address other than 127.0.0.1 on some interface.
    subprocess.run(["ip", "addr", "add", "127.0.0.2/8", "dev", "lo"], check=True)
    subprocess.run(["mount", "--bind", hosts_file, "/etc/hosts"], check=True)
    subprocess.run(["mount", "--bind", ca_bundle, "/etc/ssl/certs/ca-certificates.crt"], check=True)
    private_x_folders()


def private_x_folders():
    """Gives the run's X server folders of its own for what X servers of
    parallel runs would otherwise share. A server's lock file names a process
    of this PID namespace, which the servers of other runs cannot see: to them
    it looks stale, so two runs often take the same display number."""
    # The socket files in /tmp/.X11-unix: clients that do not use the abstract
    # socket would reach another run's display.
    os.makedirs("/tmp/.X11-unix", exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", "/tmp/.X11-unix"], check=True)
    # The keymap a starting server compiles, /var/lib/xkb/server-<display>.xkm
    # for a server run as root: two starts of one display number write the
    # same file, and one of them fails with "Failed to compile keymap".
    if os.path.isdir("/var/lib/xkb"):
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=755", "tmpfs", "/var/lib/xkb"], check=True)
