#!/usr/bin/env python3
"""Writes brantlow.ico (the application icon, 32x32 and 16x16, 32-bit colour) and
hand.cur (the link's hand cursor, 32x32 monochrome) beside this script. The images
are drawn here, so the committed files can be made again: python3 make_images.py"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def bitmap_header(width, height, bits, colours=0):
    # Icon and cursor images keep XOR and AND masks one above the other: twice the height.
    return struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, bits, 0, 0, 0, 0, colours, 0)


def and_mask(width, height, opaque):
    """Rows bottom-up, 1 bit a pixel (1 = transparent), each row padded to 32 bits."""
    stride = (width + 31) // 32 * 4
    data = b""
    for y in reversed(range(height)):
        row = bytearray(stride)
        for x in range(width):
            if not opaque(x, y):
                row[x // 8] |= 0x80 >> (x % 8)
        data += bytes(row)
    return data


def icon_pixel(size, x, y):
    """A blue box with a white arrow pointing down into it: (b, g, r, a) or None."""
    s = size / 32.0
    inside = lambda x0, y0, x1, y1: x0 * s <= x < x1 * s and y0 * s <= y < y1 * s
    cx = size / 2.0 - 0.5
    # the arrow: a shaft and a head
    if inside(13, 2, 19, 14) or (14 * s <= y < 22 * s and abs(x - cx) <= (22 * s - y) * 0.9):
        return (255, 255, 255, 255)
    if inside(3, 14, 29, 30):
        border = not inside(4, 15, 28, 29)
        return (110, 60, 20, 255) if border else (220, 150, 60, 255)
    return None


def icon_image(size):
    pixels = b""
    for y in reversed(range(size)):
        for x in range(size):
            pixels += bytes(icon_pixel(size, x, y) or (0, 0, 0, 0))
    mask = and_mask(size, size, lambda x, y: icon_pixel(size, x, y) is not None)
    return bitmap_header(size, size, 32) + pixels + mask


HAND = """
.....XX.........................
....X..X........................
....X..X........................
....X..X........................
....X..X........................
....X..XXX......................
....X..X..XXX...................
....X..X..X..XX.................
.XX.X..X..X..X.X................
X..XX........X..X...............
X...X...........X...............
.X..............X...............
..X.............X...............
..X............X................
...X...........X................
...X..........X.................
....X.........X.................
....X.........X.................
.....XXXXXXXXXX.................
"""


def hand_image():
    rows = [line for line in HAND.strip("\n").split("\n")]
    rows += ["." * 32] * (32 - len(rows))
    # Inside the outline the hand is white: fill each row between its outer edges.
    def outline(x, y):
        return rows[y][x] == "X"

    def filled(x, y):
        row = rows[y]
        if "X" not in row:
            return False
        return row.index("X") <= x <= row.rindex("X")

    stride = 4
    xor = b""
    for y in reversed(range(32)):
        row = bytearray(stride)
        for x in range(32):
            if filled(x, y) and not outline(x, y):
                row[x // 8] |= 0x80 >> (x % 8)  # white
        xor += bytes(row)
    mask = and_mask(32, 32, filled)
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    return bitmap_header(32, 32, 1, 2) + palette + xor + mask


def write_group(path, kind, images):
    """kind 1: icon entries carry planes and bits; kind 2: cursors their hot spot."""
    header = struct.pack("<HHH", 0, kind, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, extra, image in images:
        width = size if size < 256 else 0
        colours = 2 if kind == 2 else 0
        entries += struct.pack("<BBBBHHII", width, width, colours, 0, extra[0], extra[1], len(image), offset)
        offset += len(image)
        data += image
    with open(path, "wb") as f:
        f.write(header + entries + data)


write_group(os.path.join(HERE, "brantlow.ico"), 1,
            [(32, (1, 32), icon_image(32)), (16, (1, 32), icon_image(16))])
write_group(os.path.join(HERE, "hand.cur"), 2, [(32, (5, 0), hand_image())])
