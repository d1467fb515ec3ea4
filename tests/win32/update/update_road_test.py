#!/usr/bin/env python3
"""The Windows update service under Wine, end to end, against a local HTTPS
update server inside a private user, mount and network namespace (the test
CA bound over the system bundle, which Wine reads; the update host in the
namespace's hosts file):

1. a package whose signature does not match stops the pass with the
   signature text and installs nothing;
2. the check through a local CONNECT proxy named in the user's Internet
   settings (the DefaultConnectionSettings value), once as the manual proxy
   and once by a configuration script the settings name, goes through the
   proxy;
3. check, download, verification, resume record, pre-exit clean-up and the
   MSI package installed by msiexec with the relaunch arguments.

    update_road_test.py SESSION_SCRIPT ROAD_PROGRAM MSI_PACKAGE
"""
import base64, glob, http.server, os, re, ssl, struct, subprocess, sys, tempfile, threading, time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "e2e", "harness"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "update"))
import namespace, tls  # noqa: E402

SESSION, ROAD, MSI = sys.argv[1:4]
HOST = "updates.test"
BASE = "https://%s:8443" % HOST
WINESERVER = "/usr/lib/wine/wineserver64"
CONNECTIONS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections"
RELAUNCH = ["dodovuzov://auth?code=abc&state=x", "--flag=1"]
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def sh(*args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def serve(tmp, routes, seen):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            # Through a tunnel Wine's WinHTTP sends the absolute form.
            path = "/" + self.path.split("/", 3)[3] if self.path.startswith("https://") else self.path
            seen.append(path)
            status, body = routes.get(path, (404, b""))
            self.send_response(status)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *a):
            pass

    crt, key = os.path.join(tmp, "server.crt"), os.path.join(tmp, "server.key")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 8443), Handler)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(crt, key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()


def signed(tmp, name, data, comment):
    path = os.path.join(tmp, name)
    open(path, "wb").write(data)
    sh("minisign", "-S", "-s", "k.key", "-m", name, "-x", name + ".sig", "-t", comment, cwd=tmp)
    return base64.b64encode(open(path + ".sig", "rb").read()).decode()


def manifest(version, signature):
    return ('{"version":"%s","platforms":{"windows-x86_64":{"url":"%s/pkg.msi","signature":"%s"}}}'
            % (version, BASE, signature)).encode()


def connection_settings(proxy="", script=""):
    """The Internet settings' binary value: version, counter, flags (direct,
    and a manual proxy or a configuration script), then the proxy, an empty
    bypass list and the script's address, each as a length and its bytes."""
    flags = 0x1 | (0x2 if proxy else 0) | (0x4 if script else 0)
    blob = struct.pack("<III", 0x46, 1, flags)
    for text in (proxy, "", script):
        blob += struct.pack("<I", len(text)) + text.encode()
    return (blob + bytes(32)).hex()


def serve_script(proxy_port):
    """A proxy configuration script over plain HTTP, sending the update host
    through the proxy and everything else direct."""
    script = ('function FindProxyForURL(url, host) { return host == "%s" ? "PROXY 127.0.0.1:%d" : "DIRECT"; }'
              % (HOST, proxy_port)).encode()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "application/x-ns-proxy-autoconfig")
            self.send_header("Content-Length", str(len(script)))
            self.end_headers()
            self.wfile.write(script)

        def log_message(self, *a):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return "http://127.0.0.1:%d/proxy.pac" % server.server_address[1]


def inside(tmp):
    tls.make_certificates(tmp, [HOST])
    namespace.set_up_network(tmp, [HOST], os.path.join(tmp, "bundle.crt"))
    from https_pass_test import ConnectProxy  # noqa: E402  (the CONNECT proxy of the Linux client's test)

    sh("minisign", "-G", "-W", "-p", "k.pub", "-s", "k.key", cwd=tmp)
    pubkey = base64.b64encode(open(os.path.join(tmp, "k.pub"), "rb").read()).decode()
    package = open(MSI, "rb").read()
    good = signed(tmp, "pkg.msi", package, "timestamp:1\tversion:0.2.3")
    other = signed(tmp, "other.msi", package + b"\0", "timestamp:1\tversion:0.2.3")
    routes = {
        "/good/latest.json": (200, manifest("v0.2.3", good)),
        "/bad/latest.json": (200, manifest("0.2.3", other)),
        "/proxy/latest.json": (200, manifest("0.2.2", good)),
        "/pkg.msi": (200, package),
    }
    seen = []
    serve(tmp, routes, seen)
    proxy = ConnectProxy()
    proxy.start()

    session = os.path.join(tmp, "wine")
    sh(SESSION, "start", session)
    prefix = os.path.join(session, "prefix")
    wine_env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    sh(WINESERVER, "-p", env=wine_env)

    def run(url, args=(), timeout=90):
        """The road program with the override URL; its status and output.
        Output goes to files: installers and services it starts may keep
        their inherited handles open long after it ended."""
        env = dict(os.environ, MIRVA_ROAD_PUBKEY=pubkey)
        env.pop("MIRVA_ZURE_UPDATE_URL", None)
        if url:
            env["MIRVA_ZURE_UPDATE_URL"] = url
        out_path, err_path = os.path.join(tmp, "out"), os.path.join(tmp, "err")
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            code = subprocess.Popen([SESSION, "run", session, ROAD] + list(args), stdout=out, stderr=err,
                                    env=env).wait(timeout)
        return code, open(err_path, "rb").read().decode()

    def reg(*args):
        return subprocess.run([SESSION, "run", session, "reg"] + list(args), capture_output=True, timeout=60,
                              stdin=subprocess.DEVNULL).stdout.decode(errors="replace")

    def user_file(*parts):
        found = glob.glob(os.path.join(prefix, "drive_c", "users", "*", *parts))
        return [f for f in found if "/users/Public/" not in f]

    run(None)  # pays for the prefix's first use

    # 1. A signature that does not match: the pass stops, nothing is installed.
    code, err = run(BASE + "/bad/latest.json")
    check(code == 3 and err == "[updater] 확인 실패: The signature verification failed\n",
          "bad signature stops the pass: %r %r" % (code, err))
    check(not glob.glob(os.path.join(prefix, "drive_c", "**", "Mirva Rizi-*-updater-*"), recursive=True),
          "bad signature: no work folder")
    check(not user_file("AppData", "Roaming", "desk.mirva.rizi.app", "resume-after-update.json"),
          "bad signature: no resume record")

    # 2. The check through the proxy of the user's Internet settings.
    reg("add", CONNECTIONS, "/v", "DefaultConnectionSettings", "/t", "REG_BINARY",
        "/d", connection_settings(proxy="127.0.0.1:%d" % proxy.port), "/f")
    proxy.targets.clear()
    del seen[:]
    code, err = run(BASE + "/proxy/latest.json")
    check(code == 4 and err == "", "proxy road: no update, nothing printed: %r %r" % (code, err))
    check(proxy.targets == [("CONNECT", "%s:8443" % HOST)], "proxy road: tunnel %r" % proxy.targets)
    check(seen == ["/proxy/latest.json"], "proxy road: the server saw %r" % seen)
    # The same through a configuration script the settings name, asked
    # for the URL.
    reg("add", CONNECTIONS, "/v", "DefaultConnectionSettings", "/t", "REG_BINARY",
        "/d", connection_settings(script=serve_script(proxy.port)), "/f")
    proxy.targets.clear()
    del seen[:]
    code, err = run(BASE + "/proxy/latest.json")
    check(code == 4 and err == "", "script proxy road: no update, nothing printed: %r %r" % (code, err))
    check(proxy.targets == [("CONNECT", "%s:8443" % HOST)], "script proxy road: tunnel %r" % proxy.targets)
    reg("delete", CONNECTIONS, "/v", "DefaultConnectionSettings", "/f")

    # 3. The whole road: the installer starts, the process ends with 0, the
    # package installs with the relaunch arguments.
    proxy.targets.clear()
    code, err = run(BASE + "/good/latest.json", RELAUNCH)
    check(code == 0, "installer started, exit status %r" % code)
    check(err == "[updater] 0.2.3 내려받음\n[road] announced\n[road] pre-exit clean-up\n", "road lines %r" % err)
    check(proxy.targets == [], "direct again without the Internet settings' proxy")
    record = user_file("AppData", "Roaming", "desk.mirva.rizi.app", "resume-after-update.json")
    text = open(record[0], "rb").read().decode() if record else ""
    check(re.fullmatch(r'\{"at":[0-9]{10},"path":"/after-update\?tab=1"\}', text) is not None,
          "resume record %r" % text)
    installers = glob.glob(os.path.join(prefix, "drive_c", "**", "Mirva Rizi-0.2.3-updater-*",
                                        "Mirva Rizi-0.2.3-installer.msi"), recursive=True)
    check(len(installers) == 1 and re.search(r"-updater-[A-Za-z0-9]{6}/", installers[0]) is not None and
          open(installers[0], "rb").read() == package, "installer file %r" % installers)
    deadline = time.monotonic() + 90
    payload = []
    launch_args = None
    while time.monotonic() < deadline and launch_args is None:
        payload = user_file("AppData", "Local", "MirvaTestPackage", "payload.txt")
        if payload:
            found = re.search(r"LaunchAppArgs\s+REG_SZ\s+(.*?)\r?\n", reg("query", r"HKCU\Software\MirvaTestPackage"))
            launch_args = found.group(1) if found else None
        if launch_args is None:
            time.sleep(0.5)
    check(bool(payload) and open(payload[0]).read() == "installed by the test package\n", "installed file %r" % payload)
    # Wine's msiexec drops the quotation marks around the property's value.
    check(launch_args == " ".join(RELAUNCH), "relaunch arguments %r" % launch_args)
    check("AutoLaunchApp    REG_SZ    True" in reg("query", r"HKCU\Software\MirvaTestPackage"), "AUTOLAUNCHAPP=True")

    sh(SESSION, "stop", session)
    print("%d failed" % len(failures))
    return 1 if failures else 0


def main():
    namespace.reexec_inside()
    with tempfile.TemporaryDirectory() as tmp:
        sys.exit(inside(tmp))


if __name__ == "__main__":
    main()
