"""The test console and update server: one HTTPS server on 127.0.0.1:443
that answers for every test host and records what it saw."""
import http.server
import json
import ssl
import threading
import time

from waiting import wait_until

PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>{title}</title>
<style>body{{font-family:sans-serif;margin:0;background:#f4f5f7}}
header{{height:56px;background:#1f2a44;color:#fff;display:flex;align-items:center;padding:0 24px}}
main{{padding:32px}} .card{{background:#fff;border-radius:8px;padding:24px;box-shadow:0 1px 3px #0002;max-width:640px}}</style>
</head><body><header data-desk-top="side"><b>Mirva console</b>&nbsp;&middot;&nbsp;{title}</header>
<main><div class="card"><h1>{title}</h1><p id="status">{body}</p></div></main>
<script>
function report(r) {{ return fetch('/__report', {{method: 'POST', body: JSON.stringify(r)}}); }}
{script}
</script></body></html>"""

START_SCRIPT = """
async function marks() {
  const r = {kind: 'start', href: location.href, ua: navigator.userAgent,
    login: window.__mirvaNativeGoogleLogin,
    desktopClass: document.documentElement.classList.contains('mirva-desktop'),
    css: !!document.getElementById('mirva-desk-css'),
    drag: !!document.getElementById('mirva-desk-drag'),
    dragTop: !!document.getElementById('mirva-desk-drag-top'),
    headerDrag: document.querySelector('header').getAttribute('data-skiff-drag-region'),
    invoke: typeof (window.__SKIFF_INTERNALS__ && window.__SKIFF_INTERNALS__.invoke)};
  try { r.version = await window.__SKIFF_INTERNALS__.invoke('plugin:app|version', {}); }
  catch (e) { r.versionError = String(e); }
  try { await window.__SKIFF_INTERNALS__.invoke('plugin:opener|open_url', {url: 'file:///etc/passwd'}); r.openFile = 'opened'; }
  catch (e) { r.openFile = String(e); }
  report(r);
}
window.addEventListener('load', () => setTimeout(marks, 200));
"""

LOGIN_SCRIPT = """
const sent = report({kind: 'login', native: window.__mirvaNativeGoogleLogin});
// A navigation of the page, even one the program takes over and cancels,
// ends the page's requests still under way: sign in once the report is out.
if (window.__mirvaNativeGoogleLogin === 2) {
  sent.finally(() => { location.href = '/api/auth/google/app/start?from=login'; });
}
"""

# The start-up benchmark's page: reports the first finished load at once.
LOADED_SCRIPT = """
window.addEventListener('load', () => report({kind: 'loaded', href: location.href}));
"""
UPDATE_SCRIPT = """
let asked = false;
function offered(source) {
  const v = window.__dodovUzovtopUpdate && window.__dodovUzovtopUpdate.version;
  report({kind: 'update', version: v, source: source});
  if (asked) return;
  asked = true;
  setTimeout(() => { location.href = '/__mirva-desktop/update-install?return=%2Fprojects%2F42%3Ftab%3Dlog'; }, 300);
}
window.addEventListener('mirva:desktop-update', () => offered('event'));
report({kind: 'update-page'});
"""

# Frames of another site, added once an update is pending, that navigate
# themselves to the update-install trigger and to the sign-in start.
FRAMES_SCRIPT = """
let added = false;
window.addEventListener('mirva:desktop-update', () => {
  if (added) return;
  added = true;
  const other = new URLSearchParams(location.search).get('other');
  for (const to of ['/__mirva-desktop/update-install?return=%2Fframe', '/api/auth/google/app/start?from=frame']) {
    const frame = document.createElement('iframe');
    frame.src = other + '/frame?to=' + encodeURIComponent(location.origin + to);
    document.body.appendChild(frame);
  }
  report({kind: 'frames'});
});
"""

# Page calls of the notification plugin: a notification, then 200 ms later
# the app version (answered at once, whatever the notification server does),
# and a title with a NUL (refused).
NOTIFY_SCRIPT = """
window.addEventListener('load', async () => {
  const bridge = window.__SKIFF_INTERNALS__;
  const r = {kind: 'notify', settled: null};
  const started = performance.now();
  bridge.invoke('plugin:notification|notify', {options: {title: 'Invoice <b>due</b>',
      body: 'see <a href="https://evil.example/pay">your invoice</a> & pay', icon: 'https://evil.example/i.png'}})
    .then(() => { r.settled = 'resolved'; }, (e) => { r.settled = 'rejected ' + e; });
  await new Promise((done) => setTimeout(done, 200));
  r.version = await bridge.invoke('plugin:app|version', {});
  r.versionAfter = performance.now() - started;
  try { await bridge.invoke('plugin:notification|notify', {options: {title: 'before\\u0000after'}}); r.nul = 'resolved'; }
  catch (e) { r.nul = String(e); }
  r.settledAtReport = r.settled;
  report(r);
});
"""

FRAME_PAGE = """<!doctype html><html><body><script>
location.href = new URLSearchParams(location.search).get('to');
</script></body></html>"""


class Recorder:
    """What the server saw, guarded by one lock."""

    def __init__(self):
        self.lock = threading.RLock()
        self.requests = []  # (host, method, path, user agent)
        self.reports = []  # JSON objects posted by pages
        self.manifest = None
        self.packages = {}

    def add_request(self, entry):
        with self.lock:
            self.requests.append(entry)

    def add_report(self, report):
        with self.lock:
            self.reports.append(report)

    def wait_for(self, predicate, timeout, what):
        def found():
            with self.lock:
                return predicate(self)
        return wait_until(found, timeout, lambda: "timed out waiting for " + what + "\nrequests: "
                          + repr(self.requests) + "\nreports: " + repr(self.reports), 0.1)

    def paths(self, host=None):
        with self.lock:
            return [r[2] for r in self.requests if host is None or r[0] == host]

    def reports_of(self, kind):
        return [r for r in self.reports if r.get("kind") == kind]


def make_handler(recorder, console_hosts, update_host, log):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, format, *args):
            with recorder.lock:
                log.write("%s %s %s\n" % (time.strftime("%H:%M:%S"), self.headers.get("Host") if self.headers else "-",
                                           format % args))
                log.flush()

        def send(self, status, body, content_type="text/html; charset=utf-8"):
            data = body if isinstance(body, bytes) else body.encode()
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(data)

        def host(self):
            return (self.headers.get("Host") or "").split(":")[0]

        def do_GET(self):
            host = self.host()
            recorder.add_request((host, "GET", self.path, self.headers.get("User-Agent", "")))
            if host == update_host:
                return self.update_get()
            if host in console_hosts:
                return self.console_get()
            self.send(404, "unknown host")

        def do_POST(self):
            host = self.host()
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length)
            recorder.add_request((host, "POST", self.path, self.headers.get("User-Agent", "")))
            if self.path == "/__report":
                received = time.monotonic()
                try:
                    report = json.loads(body)
                    if isinstance(report, dict):
                        report["received"] = received
                    recorder.add_report(report)
                except ValueError:
                    recorder.add_report({"kind": "bad-report", "body": body.decode("utf-8", "replace")})
                return self.send(204, b"")
            self.send(404, "no")

        def console_get(self):
            path = self.path.split("?")[0]
            if path == "/":
                return self.send(200, PAGE.format(title="Projects", body="Welcome back.", script=START_SCRIPT))
            if path == "/login":
                return self.send(200, PAGE.format(title="Sign in", body="Signing in…", script=LOGIN_SCRIPT))
            if path == "/loaded":
                return self.send(200, PAGE.format(title="Projects", body="Welcome back.", script=LOADED_SCRIPT))
            if path == "/update":
                return self.send(200, PAGE.format(title="Update", body="Waiting for an update.", script=UPDATE_SCRIPT))
            if path == "/notify":
                return self.send(200, PAGE.format(title="Notify", body="Notifications.", script=NOTIFY_SCRIPT))
            if path == "/frames":
                return self.send(200, PAGE.format(title="Frames", body="Frames of another site.", script=FRAMES_SCRIPT))
            return self.send(200, PAGE.format(title=path, body="Page " + path, script=""))

        def update_get(self):
            path = self.path.split("?")[0]
            if path == "/desktop/latest.json":
                if recorder.manifest is None:
                    return self.send(204, b"")
                return self.send(200, json.dumps(recorder.manifest), "application/json")
            if path == "/frame":
                return self.send(200, FRAME_PAGE)
            if path in recorder.packages:
                return self.send(200, recorder.packages[path], "application/octet-stream")
            return self.send(404, "not found")

    return Handler


class TestServer:
    def __init__(self, cert, key, console_hosts, update_host, log_path):
        self.recorder = Recorder()
        self.log = open(log_path, "a")
        handler = make_handler(self.recorder, console_hosts, update_host, self.log)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 443), handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def start(self):
        self.thread.start()
        return self

    def stop(self):
        self.httpd.shutdown()
        self.log.close()
