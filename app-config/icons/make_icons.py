#!/usr/bin/env python3
"""Draws the application icons (a rounded square with an equals sign) as PNG files.

Run from anywhere: python3 app-config/icons/make_icons.py. Standard library only, so the
icons can be redrawn on a fresh machine.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = {"32x32.png": 32, "96x96.png": 96, "128x128.png": 128, "128x128@2x.png": 256, "icon.png": 512}
TOP = (0x5B, 0x4B, 0xF0)      # indigo
BOTTOM = (0x8B, 0x3F, 0xE8)   # violet
SUPERSAMPLE = 4


def rounded_rect(px, py, x0, y0, x1, y1, r):
    """Whether the point lies inside the rounded rectangle."""
    cx = min(max(px, x0 + r), x1 - r)
    cy = min(max(py, y0 + r), y1 - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r and x0 <= px <= x1 and y0 <= py <= y1


def pixel(u, v):
    """Colour (r, g, b, a) at unit coordinates u, v in [0, 1)."""
    if not rounded_rect(u, v, 0.06, 0.06, 0.94, 0.94, 0.2):
        return (0, 0, 0, 0)
    # The two bars of the equals sign.
    for top in (0.36, 0.56):
        if rounded_rect(u, v, 0.27, top, 0.73, top + 0.1, 0.05):
            return (255, 255, 255, 255)
    t = v
    return tuple(int(a + (b - a) * t) for a, b in zip(TOP, BOTTOM)) + (255,)


def render(size):
    rows = []
    n = SUPERSAMPLE
    for y in range(size):
        row = bytearray([0])  # filter type: none
        for x in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    r, g, b, a = pixel((x + (sx + 0.5) / n) / size, (y + (sy + 0.5) / n) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / (n * n)
            if acc[3]:
                row += bytes(int(round(c / acc[3])) for c in acc[:3])
            else:
                row += b"\0\0\0"
            row.append(int(round(alpha)))
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    for name, size in SIZES.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(png(size, render(size)))


if __name__ == "__main__":
    main()
