#!/usr/bin/env python3
"""Draws the explorer's toolbar strips and its icon as PNG files (images/).

Each button image is a small shape drawn in unit coordinates, so the 24- and
32-pixel strips show the same pictures. Magenta is the toolbar's mask
colour. Run it again after changing a shape; the PNGs are kept in the tree.
"""
import math
import os
import struct
import zlib

MAGENTA = (255, 0, 255)
INK = (32, 48, 96)
BLUE = (40, 100, 200)
RED = (200, 40, 40)
GREEN = (40, 150, 60)
PAPER = (250, 250, 240)
GREY = (128, 128, 128)
YELLOW = (230, 190, 40)


def box(x, y, x0, y0, x1, y1):
    return x0 <= x <= x1 and y0 <= y <= y1


def frame(x, y, x0, y0, x1, y1, w):
    return box(x, y, x0, y0, x1, y1) and not box(x, y, x0 + w, y0 + w, x1 - w, y1 - w)


def disc(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(x, y, cx, cy, r, w):
    d = math.hypot(x - cx, y - cy)
    return r - w <= d <= r


def triangle(x, y, x0, y0, x1, y1):  # pointing right
    if not (x0 <= x <= x1):
        return False
    half = (y1 - y0) / 2 * (1 - (x - x0) / (x1 - x0))
    mid = (y0 + y1) / 2
    return mid - half <= y <= mid + half


def line(x, y, ax, ay, bx, by, w):
    dx, dy = bx - ax, by - ay
    t = max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy) <= w / 2


def icons(x, y):
    for cx in (0.1, 0.55):
        for cy in (0.1, 0.55):
            if box(x, y, cx, cy, cx + 0.35, cy + 0.35):
                return BLUE
    return None


def details(x, y):
    for i in range(4):
        top = 0.12 + i * 0.22
        if box(x, y, 0.08, top, 0.22, top + 0.12):
            return BLUE
        if box(x, y, 0.3, top + 0.03, 0.92, top + 0.09):
            return INK
    return None


def calendar(x, y):
    if box(x, y, 0.08, 0.1, 0.92, 0.28):
        return RED
    if frame(x, y, 0.08, 0.1, 0.92, 0.9, 0.06):
        return INK
    for i in range(3):
        for j in range(2):
            if box(x, y, 0.2 + i * 0.23, 0.4 + j * 0.23, 0.33 + i * 0.23, 0.53 + j * 0.23):
                return INK
    return PAPER if box(x, y, 0.08, 0.1, 0.92, 0.9) else None


def play(x, y):
    return GREEN if triangle(x, y, 0.22, 0.12, 0.85, 0.88) else None


def play_from_point(x, y):
    if box(x, y, 0.1, 0.15, 0.22, 0.85):
        return INK
    return GREEN if triangle(x, y, 0.32, 0.15, 0.9, 0.85) else None


def delete(x, y):
    if line(x, y, 0.15, 0.15, 0.85, 0.85, 0.16) or line(x, y, 0.85, 0.15, 0.15, 0.85, 0.16):
        return RED
    return None


def properties(x, y):
    if frame(x, y, 0.12, 0.08, 0.88, 0.92, 0.07):
        return INK
    for i in range(3):
        if box(x, y, 0.28, 0.25 + i * 0.2, 0.72, 0.31 + i * 0.2):
            return BLUE
    return PAPER if box(x, y, 0.12, 0.08, 0.88, 0.92) else None


def find(x, y):
    if ring(x, y, 0.4, 0.4, 0.3, 0.1):
        return INK
    if line(x, y, 0.6, 0.6, 0.9, 0.9, 0.16):
        return YELLOW
    return (200, 230, 255) if disc(x, y, 0.4, 0.4, 0.2) else None


def find_next(x, y):
    if ring(x, y, 0.32, 0.32, 0.25, 0.09):
        return INK
    if line(x, y, 0.5, 0.5, 0.7, 0.7, 0.14):
        return YELLOW
    if triangle(x, y, 0.62, 0.55, 0.95, 0.95):
        return GREEN
    return None


def clock(x, y, cx=0.5, cy=0.5, r=0.42):
    if ring(x, y, cx, cy, r, 0.1):
        return INK
    if line(x, y, cx, cy, cx, cy - r * 0.65, 0.08) or line(x, y, cx, cy, cx + r * 0.5, cy, 0.08):
        return RED
    return PAPER if disc(x, y, cx, cy, r) else None


def reserve_change(x, y):
    c = clock(x, y, 0.4, 0.4, 0.36)
    if line(x, y, 0.55, 0.9, 0.92, 0.53, 0.14):
        return YELLOW
    return c


def viewer(x, y):
    if box(x, y, 0.35, 0.8, 0.65, 0.9):
        return GREY
    if frame(x, y, 0.06, 0.12, 0.94, 0.78, 0.08):
        return INK
    if triangle(x, y, 0.4, 0.28, 0.64, 0.62):
        return GREEN
    return (200, 230, 255) if box(x, y, 0.06, 0.12, 0.94, 0.78) else None


def manager(x, y):
    if frame(x, y, 0.08, 0.3, 0.92, 0.92, 0.07):
        return INK
    c = clock(x, y, 0.5, 0.42, 0.3)
    if c:
        return c
    return GREY if box(x, y, 0.08, 0.3, 0.92, 0.92) else None


def list_builder(x, y):
    for i in range(3):
        off = i * 0.12
        if frame(x, y, 0.1 + off, 0.1 + off, 0.62 + off, 0.62 + off, 0.06):
            return INK
        if box(x, y, 0.1 + off, 0.1 + off, 0.62 + off, 0.62 + off):
            return PAPER if i < 2 else BLUE
    return None


MAIN_BUTTONS = [icons, details, calendar, play, play_from_point, delete, properties, find, find_next,
                clock, reserve_change, viewer, manager, list_builder]


def render(shapes, size):
    rows = []
    for py in range(size):
        row = bytearray()
        for shape in shapes:
            for px in range(size):
                # Each pixel takes the colour at its centre.
                colour = shape((px + 0.5) / size, (py + 0.5) / size) or MAGENTA
                row += bytes(colour)
        rows.append(bytes(row))
    return size * len(shapes), size, rows


def write_png(path, width, height, rows):
    raw = b"".join(b"\0" + r for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def icon(x, y):
    if frame(x, y, 0.05, 0.05, 0.95, 0.95, 0.06):
        return INK
    for i in range(3):
        if box(x, y, 0.15 + i * 0.26, 0.2, 0.33 + i * 0.26, 0.8):
            return (BLUE, RED, GREEN)[i]
    return PAPER


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")
    os.makedirs(here, exist_ok=True)
    without_list = MAIN_BUTTONS[:-1]
    for name, shapes, size in [("toolbar_main_24.png", MAIN_BUTTONS, 24), ("toolbar_main_32.png", MAIN_BUTTONS, 32),
                               ("toolbar_plain_24.png", without_list, 24),
                               ("toolbar_plain_32.png", without_list, 32)]:
        write_png(os.path.join(here, name), *render(shapes, size))
    w, h, rows = render([icon], 32)
    write_png(os.path.join(here, "explorer.png"), w, h, [bytes(r) for r in rows])


if __name__ == "__main__":
    main()
