# Test web server on loopback: serves a folder and prints one line per request
# ("<method> <path>\t<user agent>"); paths under /report answer 204.
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        agent = self.headers.get('User-Agent', '')
        print(f"{self.command} {self.path}\t{agent}", flush=True)
        if self.path.startswith('/report'):
            self.send_response(204)
            self.send_header('Access-Control-Allow-Origin', '*')
            self.end_headers()
            return
        super().do_GET()

    def end_headers(self):
        self.send_header('Cache-Control', 'no-store')
        super().end_headers()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Handler, directory=sys.argv[1]))
print(f"PORT {server.server_address[1]}", flush=True)
server.serve_forever()
