"""Billboard and wizard pictures, drawn from code so that a build needs no
outside files and always makes the same bytes.

    pictures.py billboard|side|next|side.bmp|next.bmp OUT
"""
import struct
import sys

# 5x7 glyphs for the few letters the pictures show.
GLYPHS = {
    'Z': ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    'I': ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    'B': ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    'V': ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    '6': ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    'b': ["10000", "10000", "10110", "11001", "10001", "10001", "11110"],
    'N': ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    'e': ["00000", "00000", "01110", "10001", "11111", "10000", "01110"],
    'x': ["00000", "00000", "10001", "01010", "00100", "01010", "10001"],
    't': ["01000", "01000", "11100", "01000", "01000", "01001", "00110"],
    '>': ["10000", "01000", "00100", "00010", "00100", "01000", "10000"],
    ' ': ["00000"] * 7,
}


def text_mask(text, scale):
    """Set of (x, y) pixels, top-down, of the text at the given scale."""
    points = set()
    for i, ch in enumerate(text):
        for gy, row in enumerate(GLYPHS[ch]):
            for gx, bit in enumerate(row):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            points.add(((i * 6 + gx) * scale + dx, gy * scale + dy))
    return points, (len(text) * 6 - 1) * scale, 7 * scale


def info_header(width, height, bits, image_size, colours):
    return struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 0, image_size, 0, 0, colours, 0)


def packed_dib(width, height, bits, palette, pixel_at):
    """A DIB without file header; pixel_at(x, y) with y counted from the top
    gives a palette index (bits <= 8) or an (r, g, b) triple."""
    stride = ((width * bits + 31) // 32) * 4
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up
        row = bytearray()
        if bits == 4:
            for x in range(0, width, 2):
                hi = pixel_at(x, y)
                lo = pixel_at(x + 1, y) if x + 1 < width else 0
                row.append((hi << 4) | lo)
        elif bits == 8:
            row.extend(pixel_at(x, y) for x in range(width))
        else:
            for x in range(width):
                r, g, b = pixel_at(x, y)
                row.extend((b, g, r))
        row.extend(b'\0' * (stride - len(row)))
        rows.append(bytes(row))
    image = b''.join(rows)
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in palette)
    return info_header(width, height, bits, len(image), 0) + table + image


def billboard():
    # Sixteen blues, dark navy to a pale blue-grey.
    palette = [(8 + i * 11, 16 + i * 12, 64 + i * 12) for i in range(16)]
    w, h = 300, 110
    ring_cx, ring_cy = 150, 70

    def pixel(x, y):
        if y < 24:
            return 2  # darker strip for the title
        d2 = (x - ring_cx) ** 2 + (y - ring_cy) ** 2
        # The kit's watermark: a ring with a bar through it.
        if 900 <= d2 <= 1296 or (abs(y - ring_cy) <= 3 and abs(x - ring_cx) <= 44):
            return 10
        return 7 + (y - 24) * 2 // 86
    return packed_dib(w, h, 4, palette, pixel)


def side():
    w, h = 50, 383
    palette = [(150 + i * 100 // 255, 190 + i * 60 // 255, 235 + i * 20 // 255) for i in range(200)]
    palette += [(16, 40, 120), (255, 255, 255), (40, 90, 190)]
    palette += [(0, 0, 0)] * (256 - len(palette))
    navy, white, mid = 200, 201, 202
    name, nw, _ = text_mask("ZIB", 2)
    edition, ew, _ = text_mask("V6b", 1)

    def pixel(x, y):
        if (x - 25) ** 2 + (y - 24) ** 2 <= 18 ** 2:
            if (x - 25) ** 2 + (y - 24) ** 2 >= 14 ** 2:
                return white
            return mid
        if (x - (w - nw) // 2, y - 50) in name:
            return navy
        if (x - (w - ew) // 2, y - 70) in edition:
            return mid
        return min(199, y * 200 // h)
    return packed_dib(w, h, 8, palette, pixel)


def next_button():
    w, h = 76, 25
    label, lw, lh = text_mask("Next>>", 1)
    ox, oy = (w - lw) // 2, (h - lh) // 2

    def pixel(x, y):
        if x in (0, w - 1) or y in (0, h - 1):
            return (16, 40, 120)
        if (x - ox, y - oy) in label:
            return (255, 255, 255)
        shade = 200 - y * 3
        return (40, 90 + y, shade)
    return packed_dib(w, h, 24, [], pixel)


def bmp_file(dib):
    """A DIB with the file header that picture files carry."""
    bits = struct.unpack_from('<H', dib, 14)[0]
    colours = struct.unpack_from('<I', dib, 32)[0] or (1 << bits if bits <= 8 else 0)
    off = 14 + 40 + 4 * colours
    return b'BM' + struct.pack('<IHHI', 14 + len(dib), 0, 0, off) + dib


def main(argv):
    makers = {'billboard': billboard, 'side': side, 'next': next_button,
              'side.bmp': lambda: bmp_file(side()), 'next.bmp': lambda: bmp_file(next_button())}
    if len(argv) != 3 or argv[1] not in makers:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[2], 'wb') as f:
        f.write(makers[argv[1]]())
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
