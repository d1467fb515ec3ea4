#!/usr/bin/env python3
"""Update passes with the real HTTP client against a local HTTPS update server.

Runs inside `unshare -rmn`: a private loopback, the test CA added to the
system bundle by a bind mount (the client keeps its full certificate and
host-name checks), and the update host mapped to 127.0.0.1.
"""
import base64, http.server, os, select, socket, ssl, subprocess, sys, tempfile, threading, time

# With --wine SESSION_SCRIPT the probe is a Windows program, run under Wine
# in a session of its own started inside the namespace (tests/win32/wine_session.sh).
WINE_SESSION = sys.argv[2] if sys.argv[1] == "--wine" else None
PROBE = sys.argv[-1]
# A Wine process takes a moment to start: slack on each case's time bound.
START_SLACK = 3 if WINE_SESSION else 0
HOST = "updates.test"
# The probe's stall limit: a transfer that receives nothing for this long fails.
STALL_LIMIT = 1.0
# How long a probe may take beyond its expected time before the case fails as
# hung; it is then killed, so a client that waits for ever fails the test
# instead of holding it.
HANG_BOUND = 10


def sh(*args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


class Listener(threading.Thread):
    """A loopback listener on a free port; its thread hands each connection to
    accepted()."""

    def __init__(self):
        super().__init__(daemon=True)
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]

    def run(self):
        while True:
            self.accepted(self.listener.accept()[0])


class ConnectProxy(Listener):
    """An HTTP proxy that tunnels CONNECT requests and records their targets."""

    def __init__(self):
        super().__init__()
        self.targets = []

    def accepted(self, client):
        threading.Thread(target=self.serve, args=(client,), daemon=True).start()

    def serve(self, client):
        try:
            self.tunnel(client)
        except OSError:
            pass

    def tunnel(self, client):
        with client:
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = client.recv(4096)
                if not chunk:
                    return
                head += chunk
            method, target = head.split(b" ")[:2]
            self.targets.append((method.decode(), target.decode()))
            if method != b"CONNECT":
                client.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
                return
            host, port = target.decode().rsplit(":", 1)
            with socket.create_connection((host, int(port))) as upstream:
                client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                relay(client, upstream)


def relay(a, b):
    """Passes bytes both ways until either side closes."""
    peers = {a: b, b: a}
    while True:
        ready, _, _ = select.select(list(peers), [], [])
        for s in ready:
            data = s.recv(65536)
            if not data:
                return
            peers[s].sendall(data)


def recv_exactly(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise OSError("closed")
        data += chunk
    return data


class Socks5Proxy(ConnectProxy):
    """A SOCKS 5 proxy without authentication that records the targets it is
    asked for: a host name when the client leaves the lookup to the proxy."""

    def tunnel(self, client):
        with client:
            version, methods = recv_exactly(client, 2)
            recv_exactly(client, methods)
            client.sendall(b"\x05\x00")
            _, command, _, kind = recv_exactly(client, 4)
            if kind == 3:
                host = recv_exactly(client, recv_exactly(client, 1)[0]).decode()
            elif kind == 1:
                host = socket.inet_ntoa(recv_exactly(client, 4))
            else:
                return
            port = int.from_bytes(recv_exactly(client, 2), "big")
            self.targets.append(("SOCKS%d" % version, "%s:%d" % (host, port)))
            if command != 1:
                return
            with socket.create_connection((host, port)) as upstream:
                client.sendall(b"\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00")
                relay(client, upstream)


class SilentListener(Listener):
    """Accepts connections and never sends a byte: a TLS handshake that never
    completes, or a proxy that never answers CONNECT."""

    def __init__(self):
        super().__init__()
        self.held = []

    def accepted(self, client):
        self.held.append(client)


def inside(tmp):
    sh("ip", "link", "set", "lo", "up")
    # Test CA and a server certificate for the update host.
    sh("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt",
       "-days", "2", "-subj", "/CN=mirva update test CA", cwd=tmp)
    sh("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "srv.key", "-out", "srv.csr",
       "-subj", "/CN=" + HOST, cwd=tmp)
    with open(os.path.join(tmp, "ext"), "w") as f:
        f.write("subjectAltName=DNS:%s\n" % HOST)
    sh("openssl", "x509", "-req", "-in", "srv.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
       "-out", "srv.crt", "-days", "2", "-extfile", "ext", cwd=tmp)
    with open("/etc/ssl/certs/ca-certificates.crt", "rb") as f:
        system = f.read()
    with open(os.path.join(tmp, "bundle.crt"), "wb") as f:
        f.write(system + b"\n" + open(os.path.join(tmp, "ca.crt"), "rb").read())
    with open(os.path.join(tmp, "hosts"), "w") as f:
        f.write("127.0.0.1 localhost %s\n" % HOST)
    sh("mount", "--bind", os.path.join(tmp, "bundle.crt"), "/etc/ssl/certs/ca-certificates.crt")
    sh("mount", "--bind", os.path.join(tmp, "hosts"), "/etc/hosts")

    # A package and its minisign signatures.
    package = b"MZ" + os.urandom(100000)
    open(os.path.join(tmp, "pkg"), "wb").write(package)
    sh("minisign", "-G", "-W", "-p", "k.pub", "-s", "k.key", cwd=tmp)
    sh("minisign", "-S", "-s", "k.key", "-m", "pkg", "-x", "pkg.sig", "-t", "timestamp:1\tversion:0.2.3", cwd=tmp)
    pubkey = base64.b64encode(open(os.path.join(tmp, "k.pub"), "rb").read()).decode()
    sig = base64.b64encode(open(os.path.join(tmp, "pkg.sig"), "rb").read()).decode()
    open(os.path.join(tmp, "other"), "wb").write(b"MZ other")
    sh("minisign", "-S", "-s", "k.key", "-m", "other", "-x", "other.sig", "-t", "version:0.2.3", cwd=tmp)
    other_sig = base64.b64encode(open(os.path.join(tmp, "other.sig"), "rb").read()).decode()

    base = "https://%s:8443" % HOST

    def manifest(url, signature):
        return ('{"version":"v0.2.3","platforms":{"windows-x86_64":{"url":"%s","signature":"%s"}}}'
                % (url, signature)).encode()

    routes = {
        "/ok.json": (200, manifest(base + "/pkg", sig)),
        "/204": (204, b""),
        "/404": (404, b"no"),
        "/nonjson": (200, b"<html>"),
        "/invalid": (200, b'{"version":"0.2.3"}'),
        "/truncated.json": (200, manifest(base + "/pkg-truncated", sig)),
        "/badsig.json": (200, manifest(base + "/pkg", other_sig)),
        "/gone.json": (200, manifest(base + "/missing", sig)),
        "/ftp.json": (200, manifest("ftp://%s/pkg" % HOST, sig)),
        "/pkg": (200, package),
        "/pkg-truncated": (200, package[:-10]),
        "/short.json": (200, manifest(base + "/pkg", sig)),
        "/endless404-pkg.json": (200, manifest(base + "/endless404", sig)),
        "/huge404-pkg.json": (200, manifest(base + "/huge404", sig)),
        "/stall-pkg.json": (200, manifest(base + "/stall-pkg", sig)),
        "/slow-pkg.json": (200, manifest(base + "/slow-pkg", sig)),
    }
    # Answers whose body is streamed: (status, extra headers, body length or
    # None for a body without end).
    streamed = {
        "/endless404": (404, [], None),
        "/huge404": (404, [("Content-Length", str(400 << 20))], 400 << 20),
        "/endless302": (302, [("Location", "/ok.json")], None),
        "/to-http": (302, [("Location", "http://%s:8443/ok.json" % HOST)], 0),
        "/loop": (302, [("Location", "/loop")], 0),
        "/300": (300, [("Location", "/ok.json")], 0),
    }
    # A chain of redirects: /hop/N leads to /hop/N-1, and /hop/0 is the
    # manifest, so /hop/N takes N redirects to reach it.
    MAX_REDIRECTS = 10
    for hop in range(1, MAX_REDIRECTS + 2):
        streamed["/hop/%d" % hop] = (302, [("Location", "/hop/%d" % (hop - 1))], 0)
    routes["/hop/0"] = routes["/ok.json"]
    # Answers that stop and keep the connection open: what is sent before the
    # silence.
    ok_head = b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n"
    stalls = {
        "/silent": b"",
        "/half-headers.json": b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n",
        "/stall.json": ok_head % len(routes["/ok.json"][1]),
        "/stall-pkg": ok_head % len(package) + package[:len(package) // 2],
    }
    release = threading.Event()  # ends the silences once every case has run
    seen = []

    class Handler(http.server.BaseHTTPRequestHandler):
        # Keep-alive, so that nothing but the client's own decision ends a body.
        protocol_version = "HTTP/1.1"

        def stream(self, status, headers, length):
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            if length is None:
                self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            block = b"x" * 65536
            try:
                if length is None:
                    while True:
                        self.wfile.write(b"%x\r\n%s\r\n" % (len(block), block))
                else:
                    for start in range(0, length, len(block)):
                        self.wfile.write(block[:length - start])
            except OSError:
                self.close_connection = True

        def do_GET(self):
            # Through a tunnel Wine's WinHTTP sends the absolute form.
            if self.path.startswith("https://"):
                self.path = "/" + self.path.split("/", 3)[3]
            seen.append((self.path, self.headers.get("Accept"), self.headers.get("User-Agent")))
            if self.path in streamed:
                self.stream(*streamed[self.path])
                return
            if self.path in stalls:
                self.wfile.write(stalls[self.path])
                self.wfile.flush()
                release.wait()
                self.close_connection = True
                return
            if self.path == "/slow-pkg":
                # Slow but moving: the package in six pieces with gaps just
                # short of the stall limit, several limits long in all.
                self.wfile.write(ok_head % len(package))
                pieces = 6
                step = -(-len(package) // pieces)
                for start in range(0, len(package), step):
                    self.wfile.write(package[start:start + step])
                    self.wfile.flush()
                    time.sleep(STALL_LIMIT * 0.6)
                return
            status, body = routes.get(self.path, (404, b""))
            self.send_response(status)
            if self.path == "/short.json":
                # The connection closes before the announced length arrives.
                self.send_header("Content-Length", str(len(body) + 100))
                self.close_connection = True
            elif status != 204:
                self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if status != 204:
                self.wfile.write(body)

        def log_message(self, *a):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 8443), Handler)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(tmp, "srv.crt"), os.path.join(tmp, "srv.key"))
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()

    unreachable = "https://%s:1/latest.json" % HOST
    # Each case: endpoints, expected outcome line, expected standard error,
    # and optionally extra environment and the proxy targets it must cause.
    cases = [
        ([base + "/ok.json"], "ok stored=0.2.3 announced=1", "[updater] 0.2.3 내려받음\n"),
        ([base + "/204", base + "/ok.json"], "ok stored=none announced=0", ""),
        ([base + "/404"], "fail: Could not fetch a valid release JSON from the remote", ""),
        ([unreachable, base + "/404"], "fail: error sending request for url (%s)" % unreachable, ""),
        ([base + "/nonjson", base + "/ok.json"],
         "fail: error decoding response body for url (%s/nonjson)" % base, ""),
        ([base + "/invalid", base + "/404"], "fail: the `url` field was not set on the updater response", ""),
        # A 2xx body that breaks off ends the check; the next endpoint is not tried.
        ([base + "/short.json", base + "/ok.json"],
         "fail: request or response body error for url (%s/short.json)" % base, ""),
        ([base + "/truncated.json"], "fail: The signature verification failed", ""),
        ([base + "/badsig.json"], "fail: The signature verification failed", ""),
        ([base + "/gone.json"], "fail: `Download request failed with status: 404 Not Found`", ""),
        ([base + "/ftp.json"], "fail: builder error for url (ftp://%s/pkg)" % HOST, ""),
        # The certificate names the host only: by address the host-name check refuses it.
        (["https://127.0.0.1:8443/ok.json"], "fail: error sending request for url (https://127.0.0.1:8443/ok.json)", ""),
        # A status outside 2xx ends the answer at its headers, whatever follows.
        ([base + "/endless404", base + "/ok.json"], "ok stored=0.2.3 announced=1", "[updater] 0.2.3 내려받음\n"),
        ([base + "/endless404-pkg.json"], "fail: `Download request failed with status: 404 Not Found`", ""),
        ([base + "/endless302"], "ok stored=0.2.3 announced=1", "[updater] 0.2.3 내려받음\n"),
        ([base + "/to-http"], "fail: error following redirect for url (http://%s:8443/ok.json)" % HOST, ""),
        # Redirect chains make a request a hop, so they may take longer than
        # one request. Up to ten redirects are followed; the eleventh ends it.
        ([base + "/loop"], "fail: error following redirect for url (%s/loop)" % base, "", {}, None, (0, 12)),
        ([base + "/hop/%d" % MAX_REDIRECTS], "ok stored=0.2.3 announced=1", "[updater] 0.2.3 내려받음\n", {}, None,
         (0, 12)),
        ([base + "/hop/%d" % (MAX_REDIRECTS + 1)], "fail: error following redirect for url (%s/hop/0)" % base, "",
         {}, None, (0, 12)),
        ([base + "/300", base + "/loop"], "fail: error following redirect for url (%s/loop)" % base, "", {}, None,
         (0, 12)),
    ]
    proxy = ConnectProxy()
    proxy.start()
    proxy_url = "http://127.0.0.1:%d" % proxy.port
    tunnel = [("CONNECT", "%s:8443" % HOST)]
    # The desktop's proxy settings as GIO reads them (GNOME's keys in a key
    # file), which the window's own requests follow too.
    settings = os.path.join(tmp, "config", "glib-2.0", "settings")
    os.makedirs(settings)
    with open(os.path.join(settings, "keyfile"), "w") as f:
        f.write("[system/proxy]\nmode='manual'\n\n[system/proxy/https]\nhost='127.0.0.1'\nport=%d\n" % proxy.port)
    desktop = {"XDG_CURRENT_DESKTOP": "GNOME", "GSETTINGS_BACKEND": "keyfile",
               "XDG_CONFIG_HOME": os.path.join(tmp, "config")}
    # A SOCKS proxy in the desktop's settings: the host name goes to the
    # proxy, which looks it up (the client does not).
    socks = Socks5Proxy()
    socks.start()
    socks_settings = os.path.join(tmp, "socks-config", "glib-2.0", "settings")
    os.makedirs(socks_settings)
    with open(os.path.join(socks_settings, "keyfile"), "w") as f:
        f.write("[system/proxy]\nmode='manual'\n\n[system/proxy/socks]\nhost='127.0.0.1'\nport=%d\n" % socks.port)
    socks_desktop = dict(desktop, XDG_CONFIG_HOME=os.path.join(tmp, "socks-config"))
    cases += [
        ([base + "/ok.json"], "ok stored=0.2.3 announced=1", "[updater] 0.2.3 내려받음\n",
         {"https_proxy": proxy_url}, tunnel * 2),
        ([base + "/ok.json"], "ok stored=0.2.3 announced=1", "[updater] 0.2.3 내려받음\n",
         {"https_proxy": proxy_url, "no_proxy": HOST}, []),
        ([base + "/ok.json"], "ok stored=0.2.3 announced=1", "[updater] 0.2.3 내려받음\n", desktop, tunnel * 2),
        # The desktop says "no proxy": the environment does not overrule it.
        ([base + "/ok.json"], "ok stored=0.2.3 announced=1", "[updater] 0.2.3 내려받음\n",
         {"XDG_CURRENT_DESKTOP": "GNOME", "GSETTINGS_BACKEND": "memory", "https_proxy": proxy_url}, []),
        ([base + "/ok.json"], "ok stored=0.2.3 announced=1", "[updater] 0.2.3 내려받음\n", socks_desktop,
         [("SOCKS5", "%s:8443" % HOST)] * 2, (0, 2), socks),
        # Through the tunnel the certificate is still checked against the host.
        (["https://127.0.0.1:8443/ok.json"], "fail: error sending request for url (https://127.0.0.1:8443/ok.json)", "",
         {"https_proxy": proxy_url}, [("CONNECT", "127.0.0.1:8443")]),
    ]
    # Peers that stall: each ends with the kind of failure a break at the same
    # point would give, once the stall limit has passed and soon after.
    silent = SilentListener()
    silent.start()
    handshake = "https://%s:%d/latest.json" % (HOST, silent.port)
    # The client looks about once a second, so a stall ends within a second
    # of the limit; the rest is slack for a loaded machine.
    stalled = (STALL_LIMIT, STALL_LIMIT + 7)
    stalled_then_ok = (STALL_LIMIT, STALL_LIMIT + 8)
    cases += [
        # Before any answer: the next endpoint is tried.
        ([handshake, base + "/404"], "fail: error sending request for url (%s)" % handshake, "", {}, None, stalled),
        ([base + "/silent", base + "/404"], "fail: error sending request for url (%s/silent)" % base, "", {}, None,
         stalled),
        ([base + "/half-headers.json", base + "/ok.json"], "ok stored=0.2.3 announced=1",
         "[updater] 0.2.3 내려받음\n", {}, None, stalled_then_ok),
        ([base + "/ok.json"], "fail: error sending request for url (%s/ok.json)" % base, "",
         {"https_proxy": "http://127.0.0.1:%d" % silent.port}, None, stalled),
        # Inside a 2xx body: the check, or the download, fails there.
        ([base + "/stall.json", base + "/ok.json"],
         "fail: request or response body error for url (%s/stall.json)" % base, "", {}, None, stalled),
        ([base + "/stall-pkg.json"], "fail: request or response body error for url (%s/stall-pkg)" % base, "", {},
         None, stalled),
        # A slow body that keeps moving has no limit on its total time.
        ([base + "/slow-pkg.json"], "ok stored=0.2.3 announced=1", "[updater] 0.2.3 내려받음\n", {}, None,
         (2.5 * STALL_LIMIT, 4 * STALL_LIMIT + 2)),
    ]
    failures = 0
    probe = [PROBE, "--stall-limit-ms=%d" % (STALL_LIMIT * 1000), pubkey]
    if WINE_SESSION:
        session = os.path.join(tmp, "wine")
        sh(WINE_SESSION, "start", session)
        # One Wine server for all runs, so each probe starts in a moment,
        # and a first run that pays for the prefix's first use.
        sh("/usr/lib/wine/wineserver64", "-p", env=dict(os.environ, WINEPREFIX=os.path.join(session, "prefix")))
        probe = [WINE_SESSION, "run", session] + probe
        # (Its services stay, holding whatever output it had: none.)
        subprocess.run(probe, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        # The desktop's settings are GIO's; the Internet settings have a
        # road of their own (tests/win32/update/update_road_test.py).
        cases = [c for c in cases if len(c) < 4 or "XDG_CURRENT_DESKTOP" not in c[3]]
    env = {k: v for k, v in os.environ.items()
           if not k.lower().endswith("_proxy") and k not in ("XDG_CURRENT_DESKTOP", "GSETTINGS_BACKEND")}
    # Each case's tail: extra environment, proxy targets, the range its time
    # must fall in, and the proxy whose targets those are. A pass that ends at
    # once is given 8 s: the suite runs on a busy machine, and what the bound
    # tells apart (a body drained to its end, a wait for a stalled peer) would
    # take the hang bound or longer.
    defaults = [{}, None, (0, 8), proxy]
    for endpoints, want_out, want_err, *more in cases:
        extra, want_targets, (least, most), watched = more + defaults[len(more):]
        most += START_SLACK
        if WINE_SESSION:
            # Where Wine's WinHTTP differs from the Linux client by its own
            # design: it ends the headers at a stall and answers with what
            # came, so the failure is the body's; it bypasses a proxy for
            # loopback addresses (as Windows does); and it keeps one tunnel
            # for the manifest and the package.
            if endpoints[0].endswith("/half-headers.json"):
                want_out, want_err = "fail: request or response body error for url (%s)" % endpoints[0], ""
            if want_targets and want_targets[0][1].startswith("127.0.0.1:"):
                want_targets = []
            elif want_targets:
                want_targets = want_targets[:1]
        watched.targets.clear()
        what = " ".join(endpoints) + (" %r" % extra if extra else "")
        start = time.monotonic()
        try:
            r = subprocess.run(probe + endpoints, capture_output=True, env=dict(env, **extra), timeout=most + HANG_BOUND)
        except subprocess.TimeoutExpired:
            failures += 1
            print("FAIL %s did not end" % what)
            continue
        took = time.monotonic() - start
        out, err = r.stdout.decode().strip(), r.stderr.decode()
        if out != want_out or err != want_err:
            failures += 1
            print("FAIL %s\n  got  %r %r\n  want %r %r" % (what, out, err, want_out, want_err))
        elif want_targets is not None and (sorted(set(watched.targets)) if WINE_SESSION else watched.targets) != want_targets:
            failures += 1
            print("FAIL %s\n  proxy saw %r, want %r" % (what, watched.targets, want_targets))
        elif not least <= took <= most:
            failures += 1
            print("FAIL %s took %.1f s, not %.1f to %.1f s" % (what, took, least, most))
        else:
            print("ok   %s -> %s (%.2f s)" % (what, out, took))

    # A 404 of 400 MB is dropped at its headers, for the manifest and for the
    # package alike: the probe's peak memory stays that of a 404 with a tiny body.
    def peak_run(endpoints):
        run = subprocess.Popen(probe + endpoints, stdout=subprocess.PIPE, env=env)
        out = run.stdout.read().decode().strip()
        _, status, usage = os.wait4(run.pid, 0)  # the rusage of this child alone
        run.returncode = os.waitstatus_to_exitcode(status)
        run.stdout.close()
        return out, usage.ru_maxrss / 1024

    for huge, small, want_out in () if WINE_SESSION else (
            ("/huge404", "/404", "fail: Could not fetch a valid release JSON from the remote"),
            ("/huge404-pkg.json", "/gone.json", "fail: `Download request failed with status: 404 Not Found`")):
        out, peak = peak_run([base + huge])
        small_out, small_peak = peak_run([base + small])
        if out != want_out or small_out != want_out or peak - small_peak > 32:
            failures += 1
            print("FAIL %s: %r, peak %.0f MiB against %.0f MiB" % (huge, out, peak, small_peak))
        else:
            print("ok   %s -> peak %.0f MiB against %.0f MiB" % (huge, peak, small_peak))
    # Override URL: the configured endpoint is dropped.
    r = subprocess.run(probe + [base + "/404"], capture_output=True,
                       env=dict(env, MIRVA_ZURE_UPDATE_URL=base + "/ok.json"))
    if r.stdout.decode().strip() != "ok stored=0.2.3 announced=1":
        failures += 1
        print("FAIL override: %r" % r.stdout)
    accepts = {p: a for p, a, _ in seen}
    agents = {u for _, _, u in seen}
    if accepts.get("/ok.json") != "application/json" or accepts.get("/pkg") != "application/octet-stream":
        failures += 1
        print("FAIL accept headers: %r" % accepts)
    if len(agents) != 1 or not next(iter(agents)).startswith("mirva-updater/"):
        failures += 1
        print("FAIL user agents: %r" % agents)
    release.set()
    if WINE_SESSION:
        sh(WINE_SESSION, "stop", session)
    return 1 if failures else 0


def main():
    if os.environ.get("MIRVA_UPDATE_TEST_INSIDE") != "1":
        # Under Wine a PID namespace of its own too: its servers end with the run.
        namespaces = ["-rmnpf", "--mount-proc"] if WINE_SESSION else ["-rmn"]
        r = subprocess.run(["unshare"] + namespaces + [sys.executable, __file__] + sys.argv[1:],
                           env=dict(os.environ, MIRVA_UPDATE_TEST_INSIDE="1"))
        sys.exit(r.returncode)
    with tempfile.TemporaryDirectory() as tmp:
        sys.exit(inside(tmp))


if __name__ == "__main__":
    main()
