#!/usr/bin/env python3
"""Small inputs of the engine's whole-setup tests: a billboard bitmap, the
payload entries and the disk-prompt set stand-in."""
import os
import random
import struct
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

# A packed 8-bit DIB, 64 x 32, two colours.
w, h = 64, 32
header = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 0, w * h, 0, 0, 256, 0)
palette = b''.join(struct.pack('<BBBB', i, 0, 255 - i, 0) for i in range(256))
pixels = bytes((x * 4) & 0xFF for y in range(h) for x in range(w))
open(os.path.join(out, 'billboard.dib'), 'wb').write(header + palette + pixels)

# Incompressible, so that each takes several DEFLATE blocks and the
# progress dialog shows each for a while.
rng = random.Random(7)
open(os.path.join(out, 'a.txt'), 'wb').write(bytes(rng.getrandbits(8) for _ in range(150000)))
open(os.path.join(out, 'b.bin'), 'wb').write(bytes(rng.getrandbits(8) for _ in range(300000)))
open(os.path.join(out, 'prompt.dat'), 'wb').write(b'\0' * 16)
open(os.path.join(out, 'helper.exe'), 'wb').write(b'MZ helper stand-in' * 8)
