#!/usr/bin/env python3
"""Loopback report server for the reporter's tests.

Binds 127.0.0.1 on a free port, records each request (request line, path,
decoded query, headers, whether GUIDCRC checks out) and answers at once with
200, or, in "silent" mode, accepts and never answers. It stops by itself
after its lifetime.

GUIDCRC is recomputed from GUID and TIME_T with the documented algorithm and
the same default key as the reporter (start 0x51A7E5C3, step 0x2F6B3C1D):
  input = "{" + GUID + "}" + TIME_T (as sent, lower-case hex)
  character i goes to accumulator i % 2 as mix(c, k_i);
  k_0 = start, k_(i+1) = k_i * 33 + step; each accumulator as 8 hex digits,
  lowest four bits first.

usage: report_server.py PORT_FILE LOG_FILE [--silent] [--lifetime S] [--key S:T]
(the log holds one JSON object per request)
"""
import json
import socket
import sys
import threading
import time
import urllib.parse

DEFAULT_KEY = (0x51A7E5C3, 0x2F6B3C1D)
M32 = 0xFFFFFFFF


def mix(c, k):
    h = ((c + 1) ^ k) & M32
    h ^= h >> 16
    h = (h * 0x85EBCA6B) & M32
    h ^= h >> 13
    h = (h * 0xC2B2AE35) & M32
    return h ^ (h >> 16)


def guid_crc(guid_with_braces, time_t_hex, key=DEFAULT_KEY):
    acc = [0, 0]
    k = key[0]
    for i, ch in enumerate((guid_with_braces + time_t_hex).encode("latin-1")):
        acc[i & 1] = (acc[i & 1] + mix(ch, k)) & M32
        k = (k * 33 + key[1]) & M32
    digits = "0123456789ABCDEF"
    return "".join(digits[(a >> (4 * d)) & 15] for a in acc for d in range(8))


def parse_request(raw):
    head = raw.split(b"\r\n\r\n", 1)[0].decode("latin-1")
    lines = head.split("\r\n")
    line = lines[0]
    parts = line.split(" ")
    rec = {"line": line, "valid_line": len(parts) == 3 and parts[0] == "GET"}
    target = parts[1] if len(parts) > 1 else ""
    rec["version"] = parts[-1] if len(parts) >= 3 else ""
    path, _, query = target.partition("?")
    rec["path"] = path
    rec["raw_query"] = query
    fields = {}
    for pair in query.split("&") if query else []:
        name, _, value = pair.partition("=")
        # Blanks arrive as %20 (or raw); "+" is not a blank here.
        fields[name] = urllib.parse.unquote(value, encoding="latin-1")
    rec["query"] = fields
    rec["keys"] = [p.partition("=")[0] for p in query.split("&")] if query else []
    rec["headers"] = {}
    for h in lines[1:]:
        name, _, value = h.partition(":")
        rec["headers"][name.strip().lower()] = value.strip()
    return rec


class ReportServer:
    def __init__(self, log_path=None, silent=False, lifetime=60.0, key=DEFAULT_KEY,
                 on_request=None):
        self.silent = silent
        self.key = key
        self.on_request = on_request
        self.log_path = log_path
        self.records = []
        self.connections = 0
        self.lock = threading.Lock()
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.deadline = time.time() + lifetime
        self.held = []
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while time.time() < self.deadline:
            try:
                conn, _ = self.sock.accept()
            except socket.timeout:
                continue
            except OSError:
                break
            with self.lock:
                self.connections += 1
            threading.Thread(target=self._handle, args=(conn,), daemon=True).start()
        self.sock.close()
        for c in self.held:
            c.close()

    def _handle(self, conn):
        conn.settimeout(max(0.1, self.deadline - time.time()))
        raw = b""
        try:
            while b"\r\n\r\n" not in raw and len(raw) < 65536:
                chunk = conn.recv(4096)
                if not chunk:
                    break
                raw += chunk
        except OSError:
            pass
        if raw:
            rec = parse_request(raw)
            q = rec["query"]
            if "GUID" in q and "TIME_T" in q:
                rec["crc_expected"] = guid_crc("{" + q["GUID"] + "}", q["TIME_T"], self.key)
                rec["crc_ok"] = rec["crc_expected"] == q.get("GUIDCRC")
            if self.on_request is not None:
                rec["observed"] = self.on_request(rec)
            with self.lock:
                self.records.append(rec)
                if self.log_path:
                    with open(self.log_path, "a") as f:
                        f.write(json.dumps(rec) + "\n")
        if self.silent:
            self.held.append(conn)  # never answered; closed when the server ends
            return
        try:
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK")
        except OSError:
            pass
        conn.close()

    def count(self):
        with self.lock:
            return len(self.records)

    def wait_for(self, n, timeout=5.0):
        end = time.time() + timeout
        while time.time() < end:
            if self.count() >= n:
                return True
            time.sleep(0.05)
        return self.count() >= n

    def stop(self):
        self.deadline = 0
        self.thread.join(2)


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    silent = "--silent" in argv
    lifetime = float(argv[argv.index("--lifetime") + 1]) if "--lifetime" in argv else 60.0
    key = DEFAULT_KEY
    if "--key" in argv:
        s, t = argv[argv.index("--key") + 1].split(":")
        key = (int(s, 16), int(t, 16))
    server = ReportServer(argv[2], silent, lifetime, key)
    with open(argv[1], "w") as f:
        f.write("%d\n" % server.port)
    server.thread.join()


if __name__ == "__main__":
    main(sys.argv)
