#!/usr/bin/env python3
"""Writes the crop window's pointer, crop.cur, next to itself.

One 32 x 32 image at 32 bits per pixel with its 1-bit mask, hot spot (9, 9): a black crop
symbol, two right-angle brackets two pixels thick whose strokes cross at the hot spot, and a
thin diagonal through both. Everything else is transparent. Only the standard library is used.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 32
HOT_SPOT = (9, 9)


def crop_symbol():
    """The set of black pixels (x, y), y running down."""
    black = set()

    def block(x0, y0, x1, y1):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                black.add((x, y))

    # The bracket that opens up and to the right: its upright ends where the hot spot is.
    block(8, 1, 9, 23)
    block(8, 22, 30, 23)
    # The bracket that opens down and to the left: its top stroke crosses the first upright.
    block(1, 8, 23, 9)
    block(22, 8, 23, 30)
    # The diagonal, one pixel wide, from the lower left to the upper right.
    for x in range(4, 28):
        black.add((x, 31 - x))
    return black


def cursor_file(black):
    rows = []
    for y in reversed(range(SIZE)):  # bottom-up
        row = b""
        for x in range(SIZE):
            row += b"\x00\x00\x00\xff" if (x, y) in black else b"\x00\x00\x00\x00"
        rows.append(row)
    colour = b"".join(rows)
    mask = b""
    for y in reversed(range(SIZE)):
        bits = 0
        for x in range(SIZE):
            if (x, y) not in black:
                bits |= 1 << (31 - x)  # 1 = transparent, most significant bit first
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    image = header + colour + mask
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, HOT_SPOT[0], HOT_SPOT[1], len(image), 6 + 16)
    return directory + entry + image


def main():
    with open(os.path.join(HERE, "crop.cur"), "wb") as f:
        f.write(cursor_file(crop_symbol()))


if __name__ == "__main__":
    main()
