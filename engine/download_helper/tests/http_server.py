#!/usr/bin/env python3
"""A loopback HTTP server for the download helper's tests: /file gives
100,000 known bytes, /missing a 404, /silent accepts and never answers,
/trickle sends a byte every 0.3 s. Prints its port on the first line."""
import http.server
import socketserver
import sys
import time

DATA = bytes((i * 7) & 0xFF for i in range(100000))


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == '/file':
            self.send_response(200)
            self.send_header('Content-Length', str(len(DATA)))
            self.end_headers()
            self.wfile.write(DATA)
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
            self.send_response(404)
            self.send_header('Content-Length', '9')
            self.end_headers()
            self.wfile.write(b'not found')


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
