#!/usr/bin/env python3
"""A loopback HTTP server for the whole-setup download tests: /file gives
50,000 known bytes, /missing a 404 (each request counted), /count the
number of /missing requests so far, /silent accepts and never answers,
/trickle sends one of its 100 bytes every 0.3 s. Prints its port on the
first line."""
import http.server
import socketserver
import threading
import time

DATA = bytes((i * 13 + 5) & 0xFF for i in range(50000))
lock = threading.Lock()
missing = [0]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, code, body):
        self.send_response(code)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == '/file':
            self.reply(200, DATA)
        elif self.path == '/count':
            with lock:
                self.reply(200, str(missing[0]).encode())
        elif self.path == '/data':  # the bytes for the test to compare
            self.reply(200, DATA)
        elif self.path == '/silent':
            time.sleep(90)
        elif self.path == '/trickle':
            self.send_response(200)
            self.send_header('Content-Length', '100')
            self.end_headers()
            for _ in range(100):
                try:
                    self.wfile.write(b't')
                    self.wfile.flush()
                except OSError:
                    return
                time.sleep(0.3)
        else:
            with lock:
                missing[0] += 1
            self.reply(404, b'not found')


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
