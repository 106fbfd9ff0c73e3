#!/usr/bin/env python3
"""Draws the browser build's home-screen icons into web/icons/: the player's red car pulling
two trailers of passengers along a road under the menu's sky, at the sizes phones ask for.

The picture is full-bleed (a "maskable" icon: phones cut their own shape out of it) with
everything that matters inside the middle circle of 80% of the side, so any cut keeps it.
Pure Python (zlib for the PNG), four samples a pixel. Run from anywhere:
    python3 tools/make_web_icons.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "web", "icons")

# The menu's sky (its camera's background colour), its grass and the game's car colours.
SKY = (186, 219, 240)
GRASS = (115, 184, 102)
ROAD = (82, 84, 92)
DASH = (242, 242, 247)
CAR = (230, 56, 51)
GLASS = (200, 228, 245)
TRAILERS = [(242, 191, 51), (51, 115, 217)]
WHEEL = (38, 38, 44)
HEAD = (255, 224, 189)

SIZES = {"icon-192.png": 192, "icon-512.png": 512, "apple-touch-icon.png": 180, "favicon-32.png": 32}


def rounded_box(x, y, x0, y0, x1, y1, r):
    """True inside the box [x0,x1]x[y0,y1] with corners rounded by r (unit coordinates)."""
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and x0 <= x <= x1 and y0 <= y <= y1


def circle(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def colour_at(x, y):
    """The picture at a point of the unit square, y down; the last shape drawn wins."""
    c = SKY
    if y > 0.6:
        c = GRASS
    if 0.6 < y < 0.8:
        c = ROAD
        if 0.69 < y < 0.71 and (x * 8) % 1.0 < 0.5:
            c = DASH
    # Tow bars, then the two trailers with a passenger's head each, then the car in front.
    if 0.6 < y < 0.625 and 0.26 < x < 0.6:
        c = WHEEL
    for i, colour in enumerate(TRAILERS):
        x0 = 0.43 - i * 0.21
        if rounded_box(x, y, x0, 0.53, x0 + 0.16, 0.67, 0.025):
            c = colour
        if circle(x, y, x0 + 0.08, 0.49, 0.04):
            c = HEAD
        for wx in (x0 + 0.04, x0 + 0.12):
            if circle(x, y, wx, 0.68, 0.028):
                c = WHEEL
    if rounded_box(x, y, 0.6, 0.47, 0.84, 0.67, 0.04):
        c = CAR
    if rounded_box(x, y, 0.7, 0.5, 0.8, 0.57, 0.015):
        c = GLASS
    for wx in (0.65, 0.79):
        if circle(x, y, wx, 0.68, 0.035):
            c = WHEEL
    return c


def render(size, samples=2):
    rows = []
    n = samples * samples
    for py in range(size):
        row = bytearray([0])  # PNG filter type: none
        for px in range(size):
            r = g = b = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    r, g, b = r + c[0], g + c[1], b + c[2]
            row += bytes((round(r / n), round(g / n), round(b / n)))
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)  # 8-bit RGB
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, size in SIZES.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(png(size, render(size)))
        print(f"wrote web/icons/{name} ({size}x{size})")


if __name__ == "__main__":
    main()
