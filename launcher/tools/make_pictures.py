#!/usr/bin/env python3
"""Draws the launcher's pictures (banner, toolbar icons, big buttons) as PNG
files into data/. Plain shapes and a tiny built-in pixel font; no inputs."""
import os
import struct
import sys
import zlib

FONT = {  # 5x7 glyphs, rows top to bottom, 5 bits each
    'A': [14, 17, 17, 31, 17, 17, 17], 'B': [30, 17, 17, 30, 17, 17, 30], 'C': [14, 17, 16, 16, 16, 17, 14],
    'D': [30, 17, 17, 17, 17, 17, 30], 'E': [31, 16, 16, 30, 16, 16, 31], 'G': [14, 17, 16, 23, 17, 17, 15],
    'I': [14, 4, 4, 4, 4, 4, 14], 'L': [16, 16, 16, 16, 16, 16, 31], 'O': [14, 17, 17, 17, 17, 17, 14],
    'Q': [14, 17, 17, 17, 21, 18, 13], 'R': [30, 17, 17, 30, 20, 18, 17], 'S': [15, 16, 16, 14, 1, 1, 30],
    'T': [31, 4, 4, 4, 4, 4, 4], 'U': [17, 17, 17, 17, 17, 17, 14], 'V': [17, 17, 17, 17, 17, 10, 4],
    'F': [31, 16, 16, 30, 16, 16, 16], 'N': [17, 25, 21, 19, 17, 17, 17], 'P': [30, 17, 17, 30, 16, 16, 16],
    'Y': [17, 17, 10, 4, 4, 4, 4], ' ': [0] * 7, '!': [4, 4, 4, 4, 4, 0, 4],
}


class Canvas:
    def __init__(self, w, h, color):
        self.w, self.h = w, h
        self.px = [list(color) for _ in range(w * h)]

    def rect(self, x0, y0, x1, y1, color):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y * self.w + x] = list(color)

    def gradient(self, top, bottom):
        for y in range(self.h):
            t = y / max(1, self.h - 1)
            c = [int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)] + [255]
            for x in range(self.w):
                self.px[y * self.w + x] = c

    def text(self, s, x, y, scale, color):
        for ch in s:
            rows = FONT.get(ch.upper(), FONT[' '])
            for r, bits in enumerate(rows):
                for c in range(5):
                    if bits & (16 >> c):
                        self.rect(x + c * scale, y + r * scale, x + (c + 1) * scale, y + (r + 1) * scale, color)
            x += 6 * scale

    def png(self, path):
        raw = b''.join(b'\x00' + bytes(v for p in self.px[y * self.w:(y + 1) * self.w] for v in p)
                       for y in range(self.h))

        def chunk(kind, data):
            return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

        data = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
        with open(path, 'wb') as f:
            f.write(data)


def text_width(s, scale):
    return len(s) * 6 * scale - scale


def banner(path):
    c = Canvas(307, 80, (0, 0, 0, 255))
    c.gradient((24, 60, 110), (12, 24, 48))
    colors = [(220, 70, 60, 255), (240, 190, 50, 255), (70, 170, 80, 255), (60, 130, 220, 255)]
    for i in range(12):  # falling blocks
        x = 14 + i * 24
        h = 8 + (i * 37) % 26
        c.rect(x, 80 - h, x + 20, 80, colors[i % 4])
        c.rect(x + 2, 80 - h + 2, x + 18, 80 - h + 5, (255, 255, 255, 90))
    s = 'BRISQUEL'
    x = (307 - text_width(s, 4)) // 2
    c.text(s, x + 2, 12, 4, (0, 0, 0, 255))
    c.text(s, x, 10, 4, (250, 245, 230, 255))
    c.png(path)


def icon(path, fg, label):
    c = Canvas(24, 24, (0, 0, 0, 0))
    c.rect(1, 1, 23, 23, fg)
    c.rect(3, 3, 21, 21, (255, 255, 255, 60))
    c.rect(3, 3, 21, 21, fg)
    c.text(label, (24 - text_width(label, 2)) // 2, 5, 2, (255, 255, 255, 255))
    c.png(path)


def button(path, top, bottom, label):
    c = Canvas(150, 38, (0, 0, 0, 0))
    c.gradient(top, bottom)
    c.rect(0, 0, 150, 2, (255, 255, 255, 255))
    c.text(label, (150 - text_width(label, 3)) // 2, 9, 3, (255, 255, 255, 255))
    c.png(path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else 'data'
    os.makedirs(out, exist_ok=True)
    banner(os.path.join(out, 'banner.png'))
    icon(os.path.join(out, 'icon_config.png'), (90, 90, 100, 255), 'S')
    icon(os.path.join(out, 'icon_facebook.png'), (59, 89, 152, 255), 'F')
    icon(os.path.join(out, 'icon_twitter.png'), (29, 161, 242, 255), 'T')
    icon(os.path.join(out, 'icon_about.png'), (70, 150, 80, 255), 'I')
    button(os.path.join(out, 'icon_score.png'), (60, 110, 170), (30, 60, 110), 'SCORES')
    button(os.path.join(out, 'icon_go.png'), (70, 170, 80), (30, 100, 40), 'PLAY!')


if __name__ == '__main__':
    main()
