#!/usr/bin/env python3
"""Update passes with the real HTTP client against a local HTTPS update server.

Runs inside `unshare -rmn`: a private loopback, the test CA added to the
system bundle by a bind mount (the client keeps its full certificate and
host-name checks), and the update host mapped to 127.0.0.1.
"""
import base64, http.server, os, ssl, subprocess, sys, tempfile, threading

PROBE = sys.argv[1]
HOST = "updates.test"


def sh(*args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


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
        "/pkg": (200, package),
        "/pkg-truncated": (200, package[:-10]),
        "/short.json": (200, manifest(base + "/pkg", sig)),
    }
    seen = []

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            seen.append((self.path, self.headers.get("Accept"), self.headers.get("User-Agent")))
            status, body = routes.get(self.path, (404, b""))
            self.send_response(status)
            if self.path == "/short.json":
                # The connection closes before the announced length arrives.
                self.send_header("Content-Length", str(len(body) + 100))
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
         "fail: error decoding response body for url (%s/short.json)" % base, ""),
        ([base + "/truncated.json"], "fail: The signature verification failed", ""),
        ([base + "/badsig.json"], "fail: The signature verification failed", ""),
        ([base + "/gone.json"], "fail: `Download request failed with status: 404 Not Found`", ""),
        # The certificate names the host only: by address the host-name check refuses it.
        (["https://127.0.0.1:8443/ok.json"], "fail: error sending request for url (https://127.0.0.1:8443/ok.json)", ""),
    ]
    failures = 0
    env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
    for endpoints, want_out, want_err in cases:
        r = subprocess.run([PROBE, pubkey] + endpoints, capture_output=True, env=env)
        out, err = r.stdout.decode().strip(), r.stderr.decode()
        if out != want_out or err != want_err:
            failures += 1
            print("FAIL %s\n  got  %r %r\n  want %r %r" % (endpoints, out, err, want_out, want_err))
        else:
            print("ok   %s -> %s" % (" ".join(endpoints), out))
    # Override URL: the configured endpoint is dropped.
    r = subprocess.run([PROBE, pubkey, base + "/404"], capture_output=True,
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
    return 1 if failures else 0


def main():
    if os.environ.get("MIRVA_UPDATE_TEST_INSIDE") != "1":
        r = subprocess.run(["unshare", "-rmn", sys.executable, __file__] + sys.argv[1:],
                           env=dict(os.environ, MIRVA_UPDATE_TEST_INSIDE="1"))
        sys.exit(r.returncode)
    with tempfile.TemporaryDirectory() as tmp:
        sys.exit(inside(tmp))


if __name__ == "__main__":
    main()
