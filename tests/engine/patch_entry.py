#!/usr/bin/env python3
"""Damages or restores one byte of a record-addressed entry in a setup
file: patch_entry.py SETUP CRC_HEX damage|restore SAVEFILE. The entry is
found by its ZIP local header, whose CRC field the manifest gives."""
import struct
import sys

path, crc, action, save = sys.argv[1], int(sys.argv[2], 16), sys.argv[3], sys.argv[4]
data = bytearray(open(path, 'rb').read())
pos = 0
while True:
    pos = data.find(b'PK\x03\x04', pos)
    if pos < 0:
        sys.exit('entry not found')
    if struct.unpack_from('<I', data, pos + 14)[0] == crc:
        break
    pos += 4
name_len = struct.unpack_from('<H', data, pos + 26)[0]
target = pos + 30 + name_len + 40
if action == 'damage':
    open(save, 'w').write('%d %d' % (target, data[target]))
    data[target] ^= 0xFF
else:
    target, value = map(int, open(save).read().split())
    data[target] = value
with open(path, 'r+b') as f:
    f.seek(target)
    f.write(bytes([data[target]]))
