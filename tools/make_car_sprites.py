#!/usr/bin/env python3
"""Writes a side-view picture of each roster car (assets/sprites/car_<Name>.png).

Drawn from the same body sizes as the car templates (tools/make_car_templates.py): body,
cabin with its window, the extra part and two wheels. The body and cabin are white and light
grey so an image's colour tints them: the roster colour gives the car's picture, near-black
its dark silhouette. Transparent around the car; 4x supersampled edges.

Run from the repository root: python3 tools/make_car_sprites.py
"""
import os
import struct
import zlib

from make_car_templates import MODELS

W, H = 256, 128
SS = 4                 # samples per pixel along each axis
SCALE = 62.0           # pixels per unit of the car's length
GROUND = 108           # the wheels' lowest row


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def shapes(model):
    """(kind, x0, y0, x1, y1, grey) in pixels, y down; later shapes cover earlier ones."""
    name, _color, body, cabin, cabin_z, extra = model
    length = body[2]
    cx = W / 2
    wheel_r = 0.4 if name in ("Jeep", "Bus") else 0.35
    axle_y = GROUND - wheel_r * SCALE
    body_bottom = GROUND - 0.35 * SCALE * 0.9
    body_top = body_bottom - body[1] * SCALE
    out = [("rect", cx - length / 2 * SCALE, body_top, cx + length / 2 * SCALE, body_bottom, 1.0)]
    # The car faces right: +z of the model is to the right.
    c0 = cx + (cabin_z - cabin[2] / 2) * SCALE
    c1 = cx + (cabin_z + cabin[2] / 2) * SCALE
    cab_top = body_top - cabin[1] * SCALE
    out.append(("rect", c0, cab_top, c1, body_top + 1, 0.86))
    inset = 0.12 * SCALE
    out.append(("rect", c0 + inset, cab_top + inset, c1 - inset, body_top - inset * 0.4, 0.62))
    if extra:
        _ename, esize, epos = extra
        e0 = cx + (epos[2] - esize[2] / 2) * SCALE
        e1 = cx + (epos[2] + esize[2] / 2) * SCALE
        ey = GROUND - 0.35 * SCALE * 0.9 - (epos[1] - 0.35) * SCALE
        out.append(("rect", e0, ey - esize[1] / 2 * SCALE, e1, ey + esize[1] / 2 * SCALE, 0.35))
    for wz in (-1.0, 1.0):
        wx = cx + wz * SCALE
        out.append(("circle", wx, axle_y, wheel_r * SCALE, 0, 0.16))
        out.append(("circle", wx, axle_y, wheel_r * SCALE * 0.45, 0, 0.7))
    return out


def inside(shape, x, y):
    kind, a, b, c, d, _ = shape
    if kind == "rect":
        return a <= x < c and b <= y < d
    return (x - a) ** 2 + (y - b) ** 2 <= c * c


def render(model):
    shs = shapes(model)
    rows = []
    for py in range(H):
        row = []
        for px in range(W):
            grey = alpha = 0.0
            for sy in range(SS):
                for sx in range(SS):
                    x, y = px + (sx + 0.5) / SS, py + (sy + 0.5) / SS
                    hit = None
                    for s in shs:
                        if inside(s, x, y):
                            hit = s
                    if hit:
                        grey += hit[5]
                        alpha += 1
            n = SS * SS
            g = int(round(255 * grey / alpha)) if alpha else 0
            row += [g, g, g, int(round(255 * alpha / n))]
        rows.append(row)
    return rows


def main():
    out = os.path.join("assets", "sprites")
    os.makedirs(out, exist_ok=True)
    for model in MODELS:
        path = os.path.join(out, f"car_{model[0]}.png")
        png(path, render(model))
        print("wrote", path)


if __name__ == "__main__":
    main()
