#!/usr/bin/env python3
# Draws the explorer's cabinet and capsule icons (ids 191 to 233) as small
# RGBA PNGs: a cabinet in the colour of its kind, a cassette (a film strip
# for a list capsule) with a mark per state bit. Run it here to draw them
# again; the resource script names the files.
import struct, zlib

def png(path, w, h, px):
    raw = b''.join(b'\0' + bytes(c for p in px[y * w:(y + 1) * w] for c in p) for y in range(h))
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    data = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
    open(path, 'wb').write(data)

class Canvas:
    def __init__(s, w, h):
        s.w, s.h = w, h
        s.px = [(0, 0, 0, 0)] * (w * h)
    def put(s, x, y, c):
        if 0 <= x < s.w and 0 <= y < s.h:
            s.px[y * s.w + x] = c + (255,) if len(c) == 3 else c
    def rect(s, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                s.put(x, y, c)
    def frame(s, x0, y0, x1, y1, c):
        for x in range(x0, x1):
            s.put(x, y0, c); s.put(x, y1 - 1, c)
        for y in range(y0, y1):
            s.put(x0, y, c); s.put(x1 - 1, y, c)
    def disc(s, cx, cy, r, c):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    s.put(x, y, c)
    def save(s, path):
        png(path, s.w, s.h, s.px)

DARK = (40, 40, 48)

def shade(c, f):
    return tuple(max(0, min(255, int(v * f))) for v in c)

def cabinet(path, body, selected, network=False):
    cv = Canvas(32, 32)
    cv.rect(5, 3, 27, 30, body)
    cv.frame(5, 3, 27, 30, DARK)
    for top in (6, 15):
        drawer = shade(body, 1.25 if selected and top == 6 else 0.85)
        x0 = 8 if not (selected and top == 6) else 6
        cv.rect(x0, top, x0 + 16, top + 7, drawer)
        cv.frame(x0, top, x0 + 16, top + 7, DARK)
        cv.rect(x0 + 6, top + 3, x0 + 10, top + 4, DARK)
    if network:
        cv.rect(14, 25, 18, 29, DARK)
        cv.rect(8, 28, 24, 30, DARK)
    if selected:
        cv.frame(3, 1, 29, 31, (0, 90, 200))
    cv.save(path)

def cassette(cv, x0, y0, w, h, body, is_list):
    cv.rect(x0, y0, x0 + w, y0 + h, body)
    cv.frame(x0, y0, x0 + w, y0 + h, DARK)
    if is_list:
        for x in range(x0 + 2, x0 + w - 2, 4):
            cv.rect(x, y0 + 1, x + 2, y0 + 3, (250, 250, 250))
            cv.rect(x, y0 + h - 3, x + 2, y0 + h - 1, (250, 250, 250))
    else:
        r = max(1, h // 5)
        cv.disc(x0 + w // 3, y0 + h // 2, r, (250, 250, 250))
        cv.disc(x0 + 2 * w // 3, y0 + h // 2, r, (250, 250, 250))

def capsule(path, state):
    cv = Canvas(32, 32)
    is_list = not (state & 1)
    body = (90, 140, 200) if not is_list else (110, 170, 110)
    if state & 4:
        body = (190, 190, 190)
    cassette(cv, 2, 8, 28, 17, body, is_list)
    if state & 0x8000:  # failed: a red cross
        for i in range(8):
            cv.rect(22 + i, 1 + i, 24 + i, 3 + i, (210, 30, 30))
            cv.rect(29 - i, 1 + i, 31 - i, 3 + i, (210, 30, 30))
    if state & 0x20:  # being recorded: a red dot
        cv.disc(26, 26, 4, (220, 20, 20))
    if (state & 3) == 3:  # a timer recording waits: a clock
        cv.disc(6, 26, 5, (250, 250, 250)); cv.disc(6, 26, 4, (40, 90, 200))
        cv.rect(6, 23, 7, 27, (250, 250, 250)); cv.rect(6, 26, 9, 27, (250, 250, 250))
    if state & 0x100:  # never played: a yellow star
        cv.disc(26, 5, 3, (250, 200, 0))
    if state & 0x10:  # played: a green tick
        for i in range(4):
            cv.rect(20 + i, 27 + i, 22 + i, 29 + i, (30, 150, 30))
        for i in range(7):
            cv.rect(23 + i, 30 - i, 25 + i, 32 - i, (30, 150, 30))
    if state & 0x200:  # write-protected: a padlock
        cv.rect(2, 25, 10, 31, (200, 150, 30)); cv.frame(3, 20, 9, 26, (120, 90, 20))
    if state & 0x400:  # a keep-until date: a small calendar
        cv.rect(11, 25, 18, 31, (250, 250, 250)); cv.frame(11, 25, 18, 31, DARK); cv.rect(11, 25, 18, 27, (200, 40, 40))
    cv.save(path)

# The large images 0 to 29 and a state word each stands for.
LARGE = {0: 0, 1: 0x8000, 2: 0x100, 3: 0x10, 4: 5, 5: 0x8005, 6: 0x405, 7: 1, 8: 0x8001, 9: 0x401, 10: 0x201,
         11: 0x101, 12: 0x501, 13: 0x301, 14: 0x11, 15: 0x411, 16: 0x211, 17: 0x21, 18: 0x421, 19: 0x221,
         20: 0x31, 21: 0x431, 22: 0x231, 23: 3, 24: 0x8003, 25: 0x403, 26: 0x200, 27: 0x210, 28: 0x205,
         29: 0x300}
for image, state in LARGE.items():
    capsule('c%d.png' % (191 + image), state)

KINDS = [((200, 160, 40), False, False), ((120, 130, 150), False, False), ((200, 160, 40), True, False),
         ((120, 130, 150), True, False), ((60, 160, 90), False, False), ((60, 160, 90), True, False),
         ((140, 90, 180), False, True), ((140, 90, 180), True, True), ((170, 170, 170), False, False)]
for i, (body, sel, net) in enumerate(KINDS):
    cabinet('c%d.png' % (221 + i), body, sel, net)

def small(path, body, is_list, mark):
    cv = Canvas(16, 16)
    cassette(cv, 1, 4, 14, 9, body, is_list)
    if mark == 'clock':
        cv.disc(4, 12, 3, (40, 90, 200))
    cv.save(path)
small('c230.png', (90, 140, 200), False, None)
small('c231.png', (110, 170, 110), True, None)
small('c232.png', (90, 140, 200), False, 'clock')
small('c233.png', (190, 190, 190), False, None)

# The drag cursors: an arrow with a cassette; a plus for a copy (157), the
# cassette alone for a move (155), a barred circle where nothing drops (156).
def arrow(cv):
    for y in range(0, 16):
        for x in range(0, y // 2 + 1):
            cv.put(x, y, (255, 255, 255))
        cv.put(0, y, (0, 0, 0)); cv.put(y // 2 + 1, y, (0, 0, 0))
    cv.rect(0, 16, 9, 17, (0, 0, 0))

def cursor(path, kind):
    cv = Canvas(32, 32)
    arrow(cv)
    if kind == 'none':
        cv.disc(20, 22, 8, (200, 0, 0)); cv.disc(20, 22, 6, (255, 255, 255))
        for i in range(-5, 6):
            cv.rect(20 + i, 22 + i, 22 + i, 24 + i, (200, 0, 0))
    else:
        cassette(cv, 10, 18, 16, 10, (90, 140, 200), False)
        if kind == 'copy':
            cv.rect(24, 10, 32, 18, (255, 255, 255)); cv.frame(24, 10, 32, 18, (0, 0, 0))
            cv.rect(27, 11, 29, 17, (0, 0, 0)); cv.rect(25, 13, 31, 15, (0, 0, 0))
    cv.save(path)
cursor('k155.png', 'move')
cursor('k156.png', 'none')
cursor('k157.png', 'copy')
