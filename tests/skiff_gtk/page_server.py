# Test web server on loopback: serves a folder and prints one line per request
# ("<method> <path>\t<user agent>"); paths under /report answer 204, and
# /redirect?to=<address>&delay=<ms> answers 302 to the address after the delay.
import functools
import http.server
import sys
import time
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        agent = self.headers.get('User-Agent', '')
        print(f"{self.command} {self.path}\t{agent}", flush=True)
        if self.path.startswith('/report'):
            self.send_response(204)
            self.send_header('Access-Control-Allow-Origin', '*')
            self.end_headers()
            return
        if self.path.startswith('/redirect?'):
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            time.sleep(int(query.get('delay', ['0'])[0]) / 1000)
            self.send_response(302)
            self.send_header('Location', query['to'][0])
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
