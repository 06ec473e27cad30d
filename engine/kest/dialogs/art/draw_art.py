#!/usr/bin/env python3
"""Draws the engine's small bitmaps and its hand cursor.

Bitmaps 2-6 (drive types) and 10-12 (closed, open, current folder) are 16 x 16,
4 bits per pixel; pure blue is their transparent colour. Cursor 115 is the
32 x 32 hand over links. Run it again after changing a drawing; the outputs
are committed beside it.
"""
import struct

PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
           (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
           (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
K, GREY, LIGHT, YELLOW, DARKY, BLUE, WHITE, GREEN, TEAL = 0, 8, 7, 11, 3, 12, 15, 10, 6


def canvas():
    return [[BLUE] * 16 for _ in range(16)]


def rect(c, x0, y0, x1, y1, colour, fill=None):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            edge = x in (x0, x1) or y in (y0, y1)
            if edge:
                c[y][x] = colour
            elif fill is not None:
                c[y][x] = fill


def drive(kind):
    c = canvas()
    rect(c, 1, 5, 14, 11, K, LIGHT)
    if kind == 'removable':
        rect(c, 4, 7, 11, 8, K, K)
    elif kind == 'fixed':
        c[9][11] = GREEN
        c[9][12] = GREEN
    elif kind == 'network':
        for y in range(12, 15):
            c[y][7] = K
        rect(c, 3, 14, 12, 14, K)
    elif kind == 'cdrom':
        rect(c, 4, 1, 11, 4, K, WHITE)
        c[2][7] = TEAL
        c[2][8] = TEAL
    elif kind == 'ram':
        for x in range(3, 13, 2):
            c[12][x] = K
            c[13][x] = K
        rect(c, 4, 7, 11, 9, K, GREEN)
    return c


def folder(state):
    c = canvas()
    rect(c, 1, 3, 6, 4, K, DARKY)
    rect(c, 1, 4, 14, 13, K, YELLOW)
    if state == 'open':
        for y in range(7, 14):
            for x in range(2 + (13 - y) // 2, 15 - (13 - y) // 3):
                c[y][x] = DARKY if y == 7 else c[y][x]
        rect(c, 3, 7, 14, 13, K, YELLOW)
    if state == 'current':
        rect(c, 5, 7, 10, 11, K, WHITE)
    return c


def bmp4(pixels):
    w, h = 16, len(pixels)
    stride = ((w * 4 + 31) // 32) * 4
    bits = b''
    for row in reversed(pixels):
        line = bytes((row[x] << 4) | row[x + 1] for x in range(0, w, 2))
        bits += line + b'\0' * (stride - len(line))
    table = b''.join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 4, 0, len(bits), 0, 0, 16, 0)
    off = 14 + len(info) + len(table)
    return b'BM' + struct.pack('<IHHI', off + len(bits), 0, 0, off) + info + table + bits


HAND = [
    "....XX..........",
    "...X..X.........",
    "...X..X.........",
    "...X..X.........",
    "...X..XXX.......",
    "...X..X..XXX....",
    ".XXX..X..X..XX..",
    "X..X..X..X..X.X.",
    "X.....X..X..X.X.",
    "X...........X.X.",
    ".X............X.",
    ".X............X.",
    "..X..........X..",
    "..X..........X..",
    "...X........X...",
    "...XXXXXXXXXX...",
]


def hand_cursor():
    w = h = 32
    xor = bytearray(4 * h)
    andm = bytearray(b'\xff' * (4 * h))
    for y, row in enumerate(HAND):
        inside = False
        for x, ch in enumerate(row):
            bit = 0x80 >> (x % 8)
            i = (h - 1 - y) * 4 + x // 8
            if ch == 'X':
                andm[i] &= ~bit & 0xFF  # black outline
            # white fill between the outline on each row
        cols = [x for x, ch in enumerate(row) if ch == 'X']
        if cols:
            for x in range(cols[0] + 1, cols[-1]):
                if row[x] == '.':
                    i = (h - 1 - y) * 4 + x // 8
                    bit = 0x80 >> (x % 8)
                    andm[i] &= ~bit & 0xFF
                    xor[i] |= bit
    info = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    table = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    image = info + table + bytes(xor) + bytes(andm)
    head = struct.pack('<HHH', 0, 2, 1)
    entry = struct.pack('<BBBBHHII', w, h, 2, 0, 5, 0, len(image), 6 + 16)  # hot spot 5,0
    return head + entry + image


if __name__ == '__main__':
    for name, pixels in [('drive_removable', drive('removable')), ('drive_fixed', drive('fixed')),
                         ('drive_network', drive('network')), ('drive_cdrom', drive('cdrom')),
                         ('drive_ram', drive('ram')), ('folder_closed', folder('closed')),
                         ('folder_open', folder('open')), ('folder_current', folder('current'))]:
        open(name + '.bmp', 'wb').write(bmp4(pixels))
    open('hand.cur', 'wb').write(hand_cursor())
