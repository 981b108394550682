#!/usr/bin/env python3
"""Draws the program's own pictures: the 12 toolbar pictures (32 x 32), the two small
button pictures (22 x 22), the processing animation (800 x 800, 12 frames, looping), and the
picture editor's toolbar pictures (7 of 32 x 32, 6 of 24 x 24).

Run once from anywhere; it writes next to itself:
    toolbar/*.png, buttons/*.png, processing.gif, editor/*.png
Only the standard library is used (zlib for PNG, an LZW encoder of our own for GIF).
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


# ---------------------------------------------------------------- drawing (RGBA, anti-aliased)

class Picture:
    """An RGBA picture; shapes are given by inside-tests and drawn with 4 x 4 supersampling."""

    def __init__(self, size):
        self.w, self.h = size, size
        self.px = [[(0, 0, 0, 0) for _ in range(size)] for _ in range(size)]

    def fill(self, inside, colour):
        r, g, b = colour[:3]
        a = colour[3] if len(colour) > 3 else 255
        n = 4
        for y in range(self.h):
            for x in range(self.w):
                hits = 0
                for sy in range(n):
                    for sx in range(n):
                        if inside(x + (sx + 0.5) / n, y + (sy + 0.5) / n):
                            hits += 1
                if not hits:
                    continue
                cover = hits / (n * n) * a / 255.0
                pr, pg, pb, pa = self.px[y][x]
                pa_f = pa / 255.0
                out_a = cover + pa_f * (1 - cover)
                if out_a <= 0:
                    continue
                mix = lambda c, p: (c * cover + p * pa_f * (1 - cover)) / out_a
                self.px[y][x] = (round(mix(r, pr)), round(mix(g, pg)), round(mix(b, pb)), round(out_a * 255))

    # Shapes ---------------------------------------------------------------
    def rect(self, x0, y0, x1, y1, colour):
        self.fill(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1, colour)

    def round_rect(self, x0, y0, x1, y1, radius, colour):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            cx = min(max(x, x0 + radius), x1 - radius)
            cy = min(max(y, y0 + radius), y1 - radius)
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2
        self.fill(inside, colour)

    def frame(self, x0, y0, x1, y1, width, colour, radius=0.0):
        def inside(x, y):
            def within(a0, b0, a1, b1, r):
                if not (a0 <= x <= a1 and b0 <= y <= b1):
                    return False
                if r <= 0:
                    return True
                cx = min(max(x, a0 + r), a1 - r)
                cy = min(max(y, b0 + r), b1 - r)
                return (x - cx) ** 2 + (y - cy) ** 2 <= r ** 2
            return within(x0, y0, x1, y1, radius) and not within(
                x0 + width, y0 + width, x1 - width, y1 - width, max(0.0, radius - width))
        self.fill(inside, colour)

    def circle(self, cx, cy, r, colour):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour)

    def ring(self, cx, cy, r, width, colour, start=0.0, end=360.0):
        def inside(x, y):
            d = math.hypot(x - cx, y - cy)
            if not (r - width / 2 <= d <= r + width / 2):
                return False
            a = math.degrees(math.atan2(cy - y, x - cx)) % 360
            return start <= a <= end if start <= end else (a >= start or a <= end)
        self.fill(inside, colour)

    def line(self, xa, ya, xb, yb, width, colour):
        dx, dy = xb - xa, yb - ya
        length2 = dx * dx + dy * dy or 1e-9

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / length2))
            px, py = xa + t * dx, ya + t * dy
            return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
        self.fill(inside, colour)

    def polygon(self, points, colour):
        def inside(x, y):
            c = False
            n = len(points)
            for i in range(n):
                x1, y1 = points[i]
                x2, y2 = points[(i + 1) % n]
                if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                    c = not c
            return c
        self.fill(inside, colour)

    # PNG -----------------------------------------------------------------
    def save_png(self, path):
        raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in self.px)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png)


# Colours
OUTLINE = (60, 64, 72)
GREY = (150, 156, 166)
LIGHT = (226, 230, 236)
WHITE = (252, 252, 252)
BLUE = (40, 120, 215)
LIGHT_BLUE = (120, 190, 245)
GREEN = (50, 160, 80)
ORANGE = (240, 150, 30)
YELLOW = (246, 200, 70)
DARK_YELLOW = (214, 160, 40)
RED = (215, 60, 55)
PURPLE = (130, 90, 200)


def page(p, x0, y0, x1, y1, lines=True):
    p.rect(x0, y0, x1, y1, OUTLINE)
    p.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, WHITE)
    if lines:
        for y in range(int(y0) + 4, int(y1) - 2, 3):
            p.rect(x0 + 3, y, x1 - 3, y + 1, LIGHT_BLUE)


def card(p, x0, y0, x1, y1, colour):
    p.round_rect(x0, y0, x1, y1, 2, OUTLINE)
    p.round_rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 1.5, colour)
    h = y1 - y0
    p.circle(x0 + h * 0.32 + 1, y0 + h * 0.38, h * 0.15, OUTLINE)
    p.round_rect(x0 + 2, y0 + h * 0.58, x0 + h * 0.62 + 1, y1 - 2, 2, OUTLINE)
    for i in range(3):
        yy = y0 + h * (0.28 + 0.2 * i)
        p.rect(x0 + h * 0.7 + 2, yy, x1 - 3, yy + 1.2, OUTLINE)


def scanner(p):
    p.polygon([(3, 14), (27, 8), (29, 11), (5, 17)], GREY)          # lid, lifted
    p.line(3, 14, 27, 8, 1.2, OUTLINE)
    p.round_rect(2, 17, 30, 27, 2, OUTLINE)                          # body
    p.round_rect(3, 18, 29, 26, 1.5, LIGHT)
    p.rect(5, 19.5, 27, 21.5, BLUE)                                  # glass and light bar
    p.circle(25.5, 24, 1.3, GREEN)


def printer(p, with_page=True):
    page(p, 9, 2, 23, 12, lines=False)
    p.round_rect(2, 11, 30, 24, 2.5, OUTLINE)
    p.round_rect(3, 12, 29, 23, 2, GREY)
    p.rect(6, 15, 26, 16.5, OUTLINE)
    p.circle(26, 13.8, 1.0, GREEN)
    if with_page:
        page(p, 8, 19, 24, 30)


def icon_scan():
    p = Picture(32)
    scanner(p)
    return p


def icon_copy():
    p = Picture(32)
    printer(p)
    return p


def icon_id_copy():
    p = Picture(32)
    card(p, 2, 5, 24, 19, LIGHT_BLUE)
    card(p, 8, 13, 30, 27, (255, 236, 190))
    return p


def icon_open_folder():
    p = Picture(32)
    p.polygon([(2, 8), (11, 8), (14, 11), (28, 11), (28, 26), (2, 26)], DARK_YELLOW)
    p.polygon([(2.5, 8.5), (10.7, 8.5), (13.7, 11.5), (27.5, 11.5), (27.5, 25.5), (2.5, 25.5)], YELLOW)
    p.polygon([(7, 15), (31, 15), (27, 27), (2, 27)], DARK_YELLOW)
    p.polygon([(7.6, 15.8), (30, 15.8), (26.4, 26.2), (3, 26.2)], (252, 222, 120))
    return p


def icon_continuous():
    p = Picture(32)
    page(p, 10, 2, 26, 20)
    page(p, 6, 6, 22, 24)
    page(p, 2, 10, 18, 28)
    p.ring(24, 24, 5.5, 2.2, GREEN, 120, 30)                       # repeat arrow
    p.polygon([(28.5, 17.5), (31.5, 22.5), (26, 23)], GREEN)
    return p


def icon_continuous_id():
    p = Picture(32)
    card(p, 8, 2, 30, 15, LIGHT_BLUE)
    card(p, 4, 8, 26, 21, (255, 236, 190))
    card(p, 0.5, 15, 22.5, 28, (200, 235, 200))
    return p


def icon_split():
    p = Picture(32)
    p.rect(2, 4, 30, 28, OUTLINE)
    p.rect(3, 5, 29, 27, LIGHT_BLUE)
    p.polygon([(3, 27), (12, 15), (18, 22), (23, 16), (29, 24), (29, 27)], GREEN)
    p.circle(22, 10, 2.5, YELLOW)
    for y in range(5, 27, 4):                                      # the cut
        p.rect(15.2, y, 16.8, y + 2, RED)
    return p


def icon_news():
    p = Picture(32)
    p.polygon([(4, 13), (10, 13), (22, 5), (22, 27), (10, 19), (4, 19)], OUTLINE)
    p.polygon([(5, 14), (10.3, 14), (21, 7), (21, 25), (10.3, 18), (5, 18)], ORANGE)
    p.polygon([(8, 19), (12, 19), (14, 27), (10, 27)], OUTLINE)
    p.ring(22, 16, 5.5, 1.8, OUTLINE, -50, 50)
    p.ring(22, 16, 9.5, 1.8, OUTLINE, -45, 45)
    return p


def icon_shop():
    p = Picture(32)
    p.ring(16, 11, 5.5, 2.2, OUTLINE, 0, 180)
    p.polygon([(5, 11), (27, 11), (29, 29), (3, 29)], OUTLINE)
    p.polygon([(6, 12), (26, 12), (27.8, 28), (4.2, 28)], RED)
    p.circle(10.5, 14, 1.4, WHITE)
    p.circle(21.5, 14, 1.4, WHITE)
    return p


def icon_contact():
    p = Picture(32)
    p.ring(16, 15, 10, 2.6, OUTLINE, 0, 180)                       # headset band
    p.round_rect(3, 14, 9, 24, 2.5, OUTLINE)
    p.round_rect(23, 14, 29, 24, 2.5, OUTLINE)
    p.round_rect(4, 15, 8, 23, 1.8, BLUE)
    p.round_rect(24, 15, 28, 23, 1.8, BLUE)
    p.ring(16, 20, 10, 1.6, OUTLINE, 230, 300)                     # microphone arm
    p.round_rect(15, 27.5, 20, 30.5, 1.5, OUTLINE)
    return p


def icon_help():
    p = Picture(32)
    p.circle(16, 16, 14, OUTLINE)
    p.circle(16, 16, 12.8, BLUE)
    p.ring(16, 11.5, 4.5, 3, WHITE, -90, 180)                     # question mark
    p.line(16, 16, 16, 19.5, 3, WHITE)
    p.circle(16, 24, 1.9, WHITE)
    return p


def icon_text():
    p = Picture(32)
    page(p, 3, 2, 23, 28, lines=False)
    p.rect(7, 6, 19, 8, OUTLINE)                                   # a "T"
    p.rect(12, 6, 14, 17, OUTLINE)
    for y in (20, 23):
        p.rect(7, y, 19, y + 1.3, LIGHT_BLUE)
    p.ring(21, 19, 5, 2.2, PURPLE)                                 # magnifier
    p.line(24.5, 22.5, 29.5, 27.5, 3, PURPLE)
    return p


def button_choose():
    p = Picture(22)
    p.polygon([(1, 5), (8, 5), (10, 7), (20, 7), (20, 18), (1, 18)], DARK_YELLOW)
    p.polygon([(5, 10), (21.5, 10), (19, 19), (1, 19)], YELLOW)
    return p


def button_clear():
    p = Picture(22)
    p.line(5, 5, 17, 17, 3, RED)
    p.line(17, 5, 5, 17, 3, RED)
    return p


# ---------------------------------------------------------------- GIF (LZW of our own)

def lzw_encode(indices, min_code_size):
    """GIF's variable-length LZW, codes packed least significant bit first."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bit_buffer = 0
    bit_count = 0

    def emit(code, size):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += size
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    # The table maps (code of the prefix, next index) to the code of the longer string.
    table = {}
    next_code = end + 1
    code_size = min_code_size + 1
    emit(clear, code_size)
    prefix = None
    for value in indices:
        if prefix is None:
            prefix = value
            continue
        key = (prefix, value)
        code = table.get(key)
        if code is not None:
            prefix = code
            continue
        emit(prefix, code_size)
        table[key] = next_code
        next_code += 1
        if next_code > (1 << code_size) and code_size < 12:
            code_size += 1
        if next_code == 4096:
            emit(clear, code_size)
            table = {}
            next_code = end + 1
            code_size = min_code_size + 1
        prefix = value
    if prefix is not None:
        emit(prefix, code_size)
    emit(end, code_size)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def sub_blocks(data):
    blocks = bytearray()
    for i in range(0, len(data), 255):
        part = data[i:i + 255]
        blocks.append(len(part))
        blocks += part
    blocks.append(0)
    return bytes(blocks)


def processing_gif(path, size=800, frames=12, delay_cs=8):
    # Four colours: the panel's grey, two greys for the resting dots, blue for the moving one.
    palette = [(192, 192, 192), (160, 160, 166), (110, 110, 120), (40, 120, 215)]
    centre = size / 2
    orbit = size * 0.34
    radius = size * 0.075
    dots = [(centre + orbit * math.sin(2 * math.pi * i / frames), centre - orbit * math.cos(2 * math.pi * i / frames))
            for i in range(frames)]
    # Each frame is drawn only where the dots are: the bounding box of the ring.
    box0 = int(centre - orbit - radius - 2)
    box1 = int(centre + orbit + radius + 3)
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", size, size, 0xF1, 0, 0)  # global table of 4 colours
    for c in palette:
        out += bytes(c)
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop without end
    for f in range(frames):
        out += b"\x21\xF9\x04" + struct.pack("<BHBB", 0x04, delay_cs, 0, 0)
        if f == 0:
            # The first frame covers the whole picture so that every pixel has its grey.
            x0, y0, x1, y1 = 0, 0, size, size
        else:
            x0, y0, x1, y1 = box0, box0, box1, box1
        pixels = []
        for y in range(y0, y1):
            row = [0] * (x1 - x0)
            for i, (dx, dy) in enumerate(dots):
                if abs(y + 0.5 - dy) > radius:
                    continue
                age = (f - i) % frames
                colour = 3 if age == 0 else (2 if age < 4 else 1)
                r = radius if age == 0 else radius * 0.8
                half = math.sqrt(max(0.0, r * r - (y + 0.5 - dy) ** 2))
                for x in range(max(x0, int(dx - half)), min(x1, int(dx + half) + 1)):
                    if (x + 0.5 - dx) ** 2 + (y + 0.5 - dy) ** 2 <= r * r:
                        row[x - x0] = colour
            pixels.extend(row)
        out += b"\x2C" + struct.pack("<HHHHB", x0, y0, x1 - x0, y1 - y0, 0)
        out.append(2)
        out += sub_blocks(lzw_encode(pixels, 2))
    out += b"\x3B"
    with open(path, "wb") as f:
        f.write(out)


# ---------------------------------------------------------------- the picture editor's toolbars

def photo(p, x0, y0, x1, y1):
    """A small landscape picture in a frame."""
    p.rect(x0, y0, x1, y1, OUTLINE)
    p.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, LIGHT_BLUE)
    w, h = x1 - x0, y1 - y0
    p.polygon([(x0 + 1, y1 - 1), (x0 + w * 0.35, y0 + h * 0.5), (x0 + w * 0.55, y0 + h * 0.72),
               (x0 + w * 0.75, y0 + h * 0.55), (x1 - 1, y0 + h * 0.8), (x1 - 1, y1 - 1)], GREEN)
    p.circle(x0 + w * 0.75, y0 + h * 0.28, h * 0.12, YELLOW)


def grid_icon(columns, rows):
    p = Picture(32)
    photo(p, 2, 4, 30, 28)
    for c in range(1, columns):
        x = 2 + 28 * c / columns
        p.rect(x - 0.8, 4, x + 0.8, 28, RED)
    for r in range(1, rows):
        y = 4 + 24 * r / rows
        p.rect(2, y - 0.8, 30, y + 0.8, RED)
    return p


def icon_manual_split():
    p = Picture(32)
    photo(p, 2, 4, 30, 28)
    for x in range(6, 26, 4):                                      # a dashed frame
        p.rect(x, 9, x + 2, 10.4, WHITE)
        p.rect(x, 22, x + 2, 23.4, WHITE)
    for y in range(9, 23, 4):
        p.rect(6, y, 7.4, y + 2, WHITE)
        p.rect(24.6, y, 26, y + 2, WHITE)
    return p


def floppy(p, x0, y0, size, colour):
    s = size
    p.round_rect(x0, y0, x0 + s, y0 + s, 1.5, OUTLINE)
    p.round_rect(x0 + 1, y0 + 1, x0 + s - 1, y0 + s - 1, 1, colour)
    p.rect(x0 + s * 0.25, y0 + 1, x0 + s * 0.75, y0 + s * 0.35, WHITE)
    p.rect(x0 + s * 0.58, y0 + s * 0.08, x0 + s * 0.68, y0 + s * 0.3, OUTLINE)
    p.rect(x0 + s * 0.2, y0 + s * 0.55, x0 + s * 0.8, y0 + s - 1, LIGHT)


def icon_save_current():
    p = Picture(32)
    photo(p, 2, 2, 22, 17)
    floppy(p, 13, 13, 17, BLUE)
    return p


def icon_save_all():
    p = Picture(32)
    photo(p, 2, 2, 18, 14)
    photo(p, 6, 6, 22, 18)
    floppy(p, 9, 11, 13, PURPLE)
    floppy(p, 16, 15, 15, BLUE)
    return p


def icon_crop():
    p = Picture(24)
    p.rect(5, 1, 7, 19, OUTLINE)                                   # two right angles
    p.rect(5, 17, 23, 19, OUTLINE)
    p.rect(1, 5, 19, 7, OUTLINE)
    p.rect(17, 5, 19, 23, OUTLINE)
    p.line(3, 21, 21, 3, 1.2, RED)
    return p


def turn_arrow(p, clockwise):
    # A ring open at the top; the arrow head sits at the end where a turn in that sense
    # arrives (clockwise on screen arrives at the top-left end, heading right).
    p.ring(12, 13, 7.5, 2.6, BLUE, 120, 60)
    if clockwise:
        p.polygon([(7.5, 2), (7.5, 11), (13, 6.5)], BLUE)
    else:
        p.polygon([(16.5, 2), (16.5, 11), (11, 6.5)], BLUE)


def icon_clockwise():
    p = Picture(24)
    photo(p, 7, 9, 17, 17)
    turn_arrow(p, True)
    return p


def icon_counterclockwise():
    p = Picture(24)
    photo(p, 7, 9, 17, 17)
    turn_arrow(p, False)
    return p


def icon_free_angle():
    p = Picture(24)
    p.line(3, 20, 21, 20, 2, OUTLINE)                              # the two legs of an angle
    p.line(3, 20, 17, 5, 2, OUTLINE)
    p.ring(3, 20, 10, 1.8, ORANGE, 0, 47)
    p.rect(15, 9, 22, 11, GREEN)                                   # a typed number
    p.rect(15, 13, 22, 15, GREEN)
    return p


def icon_drag():
    p = Picture(24)
    p.ring(12, 12, 8.5, 2, GREEN, 200, 340)
    p.polygon([(2, 8), (7, 13), (1, 14)], GREEN)
    p.polygon([(3, 3), (3, 18), (7, 14), (10, 21), (12.5, 20), (9.5, 13), (15, 13)], OUTLINE)   # pointer
    p.polygon([(4, 5.5), (4, 15.5), (7.3, 12.3), (10.4, 19.3), (11.3, 18.9), (8.2, 12), (12.6, 12)], WHITE)
    return p


def icon_correct():
    p = Picture(24)
    p.polygon([(6, 3), (20, 6), (17, 20), (3, 17)], GREY)          # a skewed sheet ...
    p.rect(5, 5, 19, 19, OUTLINE)                                  # ... set straight
    p.rect(6, 6, 18, 18, WHITE)
    for y in (9, 12, 15):
        p.rect(8, y, 16, y + 1.2, LIGHT_BLUE)
    p.line(14, 21, 17, 23, 1.8, GREEN)                             # a tick
    p.line(17, 23, 23, 16, 1.8, GREEN)
    return p


def editor_pictures():
    pictures = {
        "manual_split": icon_manual_split, "halves": lambda: grid_icon(1, 2), "quarters": lambda: grid_icon(2, 2),
        "sixths": lambda: grid_icon(2, 3), "ninths": lambda: grid_icon(3, 3), "save_current": icon_save_current,
        "save_all": icon_save_all, "crop": icon_crop, "clockwise": icon_clockwise,
        "counterclockwise": icon_counterclockwise, "free_angle": icon_free_angle, "drag": icon_drag,
        "correct": icon_correct,
    }
    for name, draw in pictures.items():
        draw().save_png(os.path.join(HERE, "editor", name + ".png"))


def main():
    toolbar = {
        "scan": icon_scan, "copy": icon_copy, "id_copy": icon_id_copy, "open_folder": icon_open_folder,
        "continuous": icon_continuous, "continuous_id": icon_continuous_id, "news": icon_news,
        "shop": icon_shop, "contact": icon_contact, "help": icon_help, "text": icon_text, "split": icon_split,
    }
    for name, draw in toolbar.items():
        draw().save_png(os.path.join(HERE, "toolbar", name + ".png"))
    button_choose().save_png(os.path.join(HERE, "buttons", "choose.png"))
    button_clear().save_png(os.path.join(HERE, "buttons", "clear.png"))
    processing_gif(os.path.join(HERE, "processing.gif"))
    editor_pictures()


if __name__ == "__main__":
    main()
