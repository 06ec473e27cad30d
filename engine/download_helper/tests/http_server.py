#!/usr/bin/env python3
"""A loopback HTTP server for the download tests:

    http_server.py [SIZE MUL ADD]     (default 100000 7 0)

/file (and /data, for a test to fetch what it compares with) gives SIZE
known bytes, byte i being (i * MUL + ADD) & 0xFF; any other path a 404,
each counted; /count the number of 404s so far; /silent accepts and never
answers; /trickle sends one of its 100 bytes every 0.3 s. Prints its port
on the first line."""
import http.server
import socketserver
import sys
import threading
import time

SIZE, MUL, ADD = (int(v) for v in (sys.argv[1:4] if len(sys.argv) == 4 else ("100000", "7", "0")))
DATA = bytes((i * MUL + ADD) & 0xFF for i in range(SIZE))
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
        if self.path in ('/file', '/data'):
            self.reply(200, DATA)
        elif self.path == '/count':
            with lock:
                self.reply(200, str(missing[0]).encode())
        elif self.path == '/silent':
            time.sleep(90)
        elif self.path == '/trickle':
            self.send_response(200)
            self.send_header('Content-Length', '100')
            self.end_headers()
            for _ in range(100):
                try:
                    self.wfile.write(b'x')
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
