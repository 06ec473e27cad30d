#!/usr/bin/env python3
"""Helpers of setup_bench.sh.
  payload DIR COUNT TOTAL_BYTES   writes COUNT files of TOTAL_BYTES in all
  dib FILE                        writes a small billboard bitmap
  clock                           prints the realtime and the monotonic
                                  clock Wine stamps its trace lines with
  phases TRACE T0 T1 DIR OURS     prints the phase times of one run
  summary RESULTS CASE-SETUP=BYTES...
                                  prints lowest and median of each figure
                                  per case and setup, the payload part and
                                  the fixed part against NSIS's
"""
import os
import random
import re
import struct
import sys
import time


def payload(folder, count, total):
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(4711)
    size = total // count if count else 0
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(2000)]
    for i in range(count):
        # Half random bytes, half text: both setups compress it the same way.
        half = size // 2
        text = bytearray()
        while len(text) < size - half:
            text += rng.choice(words) + b" "
        with open(os.path.join(folder, "f%03d.bin" % i), "wb") as f:
            f.write(rng.randbytes(half))
            f.write(bytes(text[:size - half]))


def dib(path):
    # A packed 8-bit DIB, 16 x 16, one colour: the package must hold one.
    w = h = 16
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, w * h, 0, 0, 1, 0)
    with open(path, "wb") as f:
        f.write(header + b"\x80\x80\x80\x00" + bytes(w * h))


def clock():
    print("%.6f %.6f" % (time.clock_gettime(time.CLOCK_REALTIME),
                         time.clock_gettime(time.CLOCK_MONOTONIC_RAW)))


UNLOADED = re.compile(r'^\s*(\d+\.\d+):[0-9a-f]+:[0-9a-f]+:trace:loaddll:\S+ Unloaded module L"([^"]*)"')
LOADED = re.compile(r'^\s*(\d+\.\d+):([0-9a-f]+):[0-9a-f]+:trace:loaddll:\S+ Loaded L"([^"]*)" at ([0-9A-Fa-f]+): (\w+)')


def phases(trace, t0, t1, folder, ours):
    """t0, t1: "realtime monotonic" before and after the run. The trace's
    stamps are monotonic, file change times realtime: both become seconds
    from t0. Program images load at 00400000; the engine is the stub's first
    native DLL, and its unloading ends the records."""
    r0, m0 = map(float, t0.split())
    r1, _ = map(float, t1.split())
    total = r1 - r0
    exes = []  # (time, process) of each program image, in order
    engine = unload = engine_name = None
    with open(trace, errors="replace") as f:
        for line in f:
            m = LOADED.match(line)
            if m:
                stamp, pid, name = float(m.group(1)) - m0, m.group(2), m.group(3)
                if m.group(5) != "native":
                    continue
                if m.group(4) == "00400000":
                    exes.append((stamp, pid))
                elif ours and engine is None and len(exes) > 1 and pid == exes[1][1]:
                    engine, engine_name = stamp, name
                continue
            m = UNLOADED.match(line)
            if m and engine_name is not None and unload is None and m.group(2) == engine_name:
                unload = float(m.group(1)) - m0
    changes = sorted(os.stat(os.path.join(folder, n)).st_ctime - r0
                     for n in (os.listdir(folder) if os.path.isdir(folder) else [])
                     if re.fullmatch(r"f\d+\.bin", n))
    first_exe = exes[0][0] if exes else None
    stub = exes[1][0] if len(exes) > 1 else None
    out = {"total": total, "wine": first_exe}
    # From the setup's own image to Wine's return: without the start of Wine
    # itself, which no setup controls and which varies most.
    out["own"] = total - first_exe if first_exe is not None else None

    def span(a, b):
        return b - a if a is not None and b is not None else None
    if ours:
        out["stub"] = span(first_exe, stub)
        out["engine"] = span(stub, engine)
        base = engine
    else:
        base = first_exe
    if changes:
        out["first"] = span(base, changes[0])
        out["files"] = changes[-1] - changes[0]
        out["end"] = total - changes[-1]
    else:
        out["end"] = span(base, total)
    if ours:
        out["tail"] = span(unload, total)
    print(" ".join("%s=%s" % (k, "-" if v is None else "%.3f" % v) for k, v in out.items()))


def median(values):
    v = sorted(values)
    n = len(v)
    return None if n == 0 else (v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2)


def summary(results, sizes):
    """results: lines "case setup run key=value...". The fixed part of a
    setup is its empty case's median; a payload part is a case's median less
    that, so it holds only what the files cost."""
    runs = {}
    order = []
    with open(results) as f:
        for line in f:
            fields = line.split()
            if len(fields) < 3:
                continue
            key = (fields[0], fields[1])
            if key not in runs:
                runs[key] = []
                order.append(key)
            values = {}
            for kv in fields[3:]:
                k, _, v = kv.partition("=")
                try:
                    values[k] = float(v)
                except ValueError:
                    pass
            runs[key].append(values)
    size = dict(s.split("=", 1) for s in sizes)
    phases = ["total", "wine", "own", "stub", "engine", "first", "files", "end", "tail"]

    def fmt(v):
        return "     -" if v is None else "%6.3f" % v
    print("lowest / median of %s runs each, seconds:" %
          "/".join(sorted({str(len(v)) for v in runs.values()})))
    print("%-6s %-6s %-4s %s %9s" % ("case", "setup", "", " ".join("%6s" % p for p in phases), "bytes"))
    medians = {}
    for key in order:
        for label, pick in (("min", min), ("med", median)):
            row = []
            for p in phases:
                vals = [r[p] for r in runs[key] if p in r]
                row.append(pick(vals) if vals else None)
            if label == "med":
                medians[key] = (row[0], row[2])
            print("%-6s %-6s %-4s %s %9s" % (key[0], key[1], label, " ".join(fmt(v) for v in row),
                                          size.get("%s-%s" % key, "") if label == "min" else ""))
    setups = []
    for _, who in order:
        if who not in setups:
            setups.append(who)
    if any(c == "empty" for c, _ in order):
        print("fixed part (empty case) and payload parts (case less empty), medians of"
              " total and of own:")
        for who in setups:
            fixed = medians.get(("empty", who))
            if fixed is None:
                continue
            nsis = medians.get(("empty", "nsis"))
            for i, what in ((0, "total"), (1, "own")):
                if fixed[i] is None:
                    continue
                parts = ["fixed %6.3f" % fixed[i]]
                if who != "nsis" and nsis is not None and nsis[i] is not None:
                    parts.append("(%+.3f on nsis)" % (fixed[i] - nsis[i]))
                for c, w in order:
                    m = medians.get((c, w))
                    if w == who and c != "empty" and m is not None and m[i] is not None:
                        parts.append("%s %6.3f" % (c, m[i] - fixed[i]))
                print("  %-6s %-5s %s" % (who, what, "  ".join(parts)))


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "payload":
        payload(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif cmd == "dib":
        dib(sys.argv[2])
    elif cmd == "clock":
        clock()
    elif cmd == "phases":
        phases(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6] == "1")
    elif cmd == "summary":
        summary(sys.argv[2], sys.argv[3:])
    else:
        sys.exit("unknown command " + cmd)
