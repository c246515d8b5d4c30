#!/usr/bin/env python3
"""Writes Quelvin's icon: one .ico with a 32 x 32 and a 16 x 16 image of 16 colours
(4 bits per pixel, the standard VGA palette), a blue rounded tile with a white "Q"."""
import struct
import sys

PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
           (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
           (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
TILE, EDGE, GLYPH, TAIL = 4, 12, 15, 11  # navy tile, blue rim, white letter, yellow tail


def pixels(n):
    """Rows top to bottom: palette index per pixel, None for transparent."""
    rows = []
    c = (n - 1) / 2.0
    for y in range(n):
        row = []
        for x in range(n):
            # Rounded square with a one-pixel rim.
            dx, dy = abs(x - c), abs(y - c)
            r = n * 0.2
            corner = max(dx - (c - r), 0) ** 2 + max(dy - (c - r), 0) ** 2
            if corner > r * r:
                row.append(None)
                continue
            inner = corner <= (r - n / 16.0) ** 2 and dx < c - n / 16.0 + 0.5 and dy < c - n / 16.0 + 0.5
            v = EDGE if not inner else TILE
            # The letter: a ring and a tail toward the bottom right.
            d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
            if n * 0.22 <= d <= n * 0.34:
                v = GLYPH
            t = (x - c) - (y - c)
            if abs(t) <= n / 24.0 + 0.5 and n * 0.12 <= x - c <= n * 0.40 and y > c:
                v = TAIL
            row.append(v)
        rows.append(row)
    return rows


def image(n):
    rows = pixels(n)
    header = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 4, 0, 0, 0, 0, 16, 0)
    pal = b''.join(struct.pack('BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    xor = b''
    andm = b''
    for row in reversed(rows):  # bottom-up
        line = bytearray()
        for x in range(0, n, 2):
            a = row[x] or 0
            b = row[x + 1] or 0
            line.append((a << 4) | b)
        while len(line) % 4:
            line.append(0)
        xor += bytes(line)
        bits = bytearray()
        for x in range(0, n, 8):
            byte = 0
            for k in range(8):
                if x + k < n and row[x + k] is None:
                    byte |= 0x80 >> k
            bits.append(byte)
        while len(bits) % 4:
            bits.append(0)
        andm += bytes(bits)
    return header + pal + xor + andm


def main(out):
    images = [image(32), image(16)]
    data = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, img in zip((32, 16), images):
        data += struct.pack('<BBBBHHII', n, n, 16, 0, 1, 4, len(img), offset)
        offset += len(img)
    data += b''.join(images)
    with open(out, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main(sys.argv[1])
