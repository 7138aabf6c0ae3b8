#!/usr/bin/env python3
"""Draws the program icon and the brand mark of Virelune IME as PNG files.

The images are shapes of our own (a crescent over three strokes of mist),
rasterised here with 4 x 4 supersampling and written with zlib, so that no
imaging library is needed:
  tools/brand_images/make_brand_images.py <output folder>
writes virelune_icon.png (256 x 256, the program icon: the mark in white on a
blue rounded square) and brand_mark.png (128 x 128, the mark in blue on
transparent, drawn by the candidate window, the badge and the tray's plate).
The committed files in src/platform/qt/resources are this script's output.
"""
import math
import os
import struct
import sys
import zlib

ACCENT = (0x32, 0x76, 0xFF)
MIST = (0x8F, 0xB2, 0xFF)
WHITE = (0xFF, 0xFF, 0xFF)
SUB = 4


def rounded_square(x, y, radius):
    """Inside test of the unit square with rounded corners."""
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius and 0 <= x <= 1 and 0 <= y <= 1


def crescent(x, y):
    """A crescent: a disc less a shifted disc (unit coordinates)."""
    inside = (x - 0.42) ** 2 + (y - 0.40) ** 2 <= 0.27 ** 2
    bite = (x - 0.55) ** 2 + (y - 0.31) ** 2 <= 0.23 ** 2
    return inside and not bite


def stroke(x, y, x0, x1, cy, half):
    """A horizontal stroke with round ends."""
    px = min(max(x, x0), x1)
    return (x - px) ** 2 + (y - cy) ** 2 <= half * half


STROKES = [(0.40, 0.86, 0.64, 0.045), (0.26, 0.76, 0.76, 0.045), (0.46, 0.90, 0.88, 0.045)]


def mist(x, y):
    return any(stroke(x, y, x0, x1, cy, h) for x0, x1, cy, h in STROKES)


def render(size, layers):
    """layers: (inside test, colour) drawn in order; returns RGBA rows."""
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SUB):
                for sx in range(SUB):
                    x = (px + (sx + 0.5) / SUB) / size
                    y = (py + (sy + 0.5) / SUB) / size
                    colour = None
                    for test, c in layers:
                        if test(x, y):
                            colour = c
                    if colour is not None:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1
            n = SUB * SUB
            alpha = acc[3] / n
            if acc[3] > 0:
                rgb = [round(acc[i] / acc[3]) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb + [round(alpha * 255)])
        rows.append(bytes(row))
    return rows


def write_png(path, size, rows):
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    icon = [(lambda x, y: rounded_square(x, y, 0.22), ACCENT), (crescent, WHITE), (mist, WHITE)]
    write_png(os.path.join(out, "virelune_icon.png"), 256, render(256, icon))
    mark = [(crescent, ACCENT), (mist, MIST)]
    write_png(os.path.join(out, "brand_mark.png"), 128, render(128, mark))
    return 0


if __name__ == "__main__":
    sys.exit(main())
