"""Seeds for styled_block_fuzz: blocks as Copy writes them, with their texts, in the fuzz
target's input layout (which texts, Unicode text, ANSI text, block)."""
import os
import struct
import sys


def item_style(start, length, flags, size=0, text=(0, 0, 0), back=(0, 0, 0), face=None):
    body = struct.pack('<H', flags) + bytes([size]) + bytes(text) + bytes(back) + b'\0' * 3
    name = b''
    if face is not None:
        name = face.encode('utf-16-le') + b'\0\0' + b'\0' * 4
    else:
        name = b'\0' * 4
    data = body + name
    return struct.pack('<IIIII', 1, 20 + len(data), start, length, 0) + data


def item_object(start, kind, value, path=None):
    data = struct.pack('<Ii', kind, value)
    data += (path.encode('utf-16-le') + b'\0\0' + b'\0' * 8) if path is not None else b'\0' * 8
    return struct.pack('<IIIII', 2, 20 + len(data), start, 1, 0) + data


def block(items, wide=1):
    body = b''.join(items)
    return b'KXCE' + struct.pack('<II', len(items), len(body)) + bytes([wide, 0, 0, 0]) + body


def seed(text, blk, which=3):
    w = text.encode('utf-16-le')
    a = text.encode('latin-1', 'replace')
    return bytes([which]) + struct.pack('<H', len(text)) + w + struct.pack('<H', len(a)) + a + blk


def main(out):
    os.makedirs(out, exist_ok=True)
    text = 'bold Times  x  '
    seeds = {
        'plain_bold': seed(text, block([item_style(0, 4, 0x10)])),
        'faced': seed(text, block([item_style(0, 4, 0x10),
                                   item_style(5, 5, 0x0D, 20, (0x56, 0x34, 0x12), face='Times')])),
        'images': seed(text, block([item_style(0, 4, 0x50),
                                    item_object(10, 0x1001, 3, 'C:\\pictures\\cat.bmp'),
                                    item_object(11, 0x1001, 4),
                                    item_object(13, 0x1002, 0)])),
        'narrow': seed(text, block([item_style(2, 6, 0x23, 0, (1, 2, 3)),
                                    item_object(14, 0x1001, 1, 'Res:\\\\pic\\PNG\\')], wide=0)),
        'colours': seed(text, block([item_style(0, 15, 0x03, 0, (255, 0, 0), (0, 0, 255)),
                                     item_style(3, 3, 0x1C0)])),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1])
