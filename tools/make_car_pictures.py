#!/usr/bin/env python3
"""Writes the unlock panel's car pictures: assets/sprites/car<i>.png (coloured) and
car<i>_dark.png (the same outline as a dark silhouette), one pair per roster car, in roster
order, in the colours of the car bodies of assets/templates/PlayerCar.json.

Each picture is a side view made of boxes and discs, drawn at 4x and averaged down, so the
edges are smooth. Plain Python (zlib only): python3 tools/make_car_pictures.py [OUTPUT_FOLDER]
"""
import os
import struct
import zlib

from asset_files import output_folder, subfolder

W, H, SS = 320, 160, 4
DARK = (0.13, 0.14, 0.18)
GLASS = (0.55, 0.75, 0.9)
TYRE = (0.12, 0.12, 0.14)
RIM = (0.78, 0.8, 0.84)
TRIM = (0.2, 0.2, 0.22)

# Per car: body colour, cabin colour, the body box, the cabin box, wheel centres and size,
# extra boxes (colour, box). Boxes are (x0, y0, x1, y1) in picture units, y down.
CARS = [
    ("Compact", (0.9, 0.22, 0.2), (0.87, 0.33, 0.31), (40, 70, 280, 118), (95, 38, 225, 72), (90, 230), 24, []),
    ("Pickup", (0.2, 0.45, 0.85), (0.31, 0.51, 0.83), (30, 70, 290, 118), (150, 34, 250, 72), (85, 240), 25,
     [(TRIM, (40, 62, 145, 72))]),
    ("Van", (0.95, 0.75, 0.15), (0.91, 0.75, 0.27), (35, 40, 285, 118), (190, 30, 285, 70), (85, 235), 24, []),
    ("Sport", (0.15, 0.75, 0.35), (0.27, 0.75, 0.43), (30, 82, 290, 120), (110, 56, 215, 84), (85, 235), 22,
     [(TRIM, (30, 66, 62, 74)), (TRIM, (38, 72, 46, 84))]),
    ("Taxi", (1.0, 0.85, 0.1), (0.95, 0.83, 0.23), (40, 70, 280, 118), (95, 38, 225, 72), (90, 230), 24,
     [(TRIM, (140, 24, 180, 38))]),
    ("Jeep", (0.35, 0.5, 0.25), (0.43, 0.55, 0.35), (35, 62, 285, 118), (80, 28, 230, 64), (88, 232), 28, []),
    ("Police", (0.95, 0.95, 0.97), (0.91, 0.91, 0.93), (40, 70, 280, 118), (95, 38, 225, 72), (90, 230), 24,
     [((0.2, 0.3, 0.95), (135, 26, 160, 38)), ((0.95, 0.2, 0.2), (160, 26, 185, 38)), (TRIM, (40, 92, 280, 100))]),
    ("Bus", (0.85, 0.35, 0.65), (0.83, 0.43, 0.67), (15, 30, 305, 120), (15, 30, 305, 34), (70, 250), 24, []),
]


def windows(car):
    """Glass boxes inside the cabin: a bus gets a row of them along its side."""
    name, _, _, body, cabin = car[:5]
    if name == "Bus":
        return [(x, 42, x + 34, 70) for x in range(30, 280, 44)]
    x0, y0, x1, y1 = cabin
    mid = (x0 + x1) // 2
    return [(x0 + 10, y0 + 8, mid - 4, y1 - 4), (mid + 4, y0 + 8, x1 - 10, y1 - 4)]


def draw(car, dark):
    px = [[(0.0, 0.0, 0.0, 0.0)] * (W * SS) for _ in range(H * SS)]

    def box(colour, b, radius=6):
        x0, y0, x1, y1 = (v * SS for v in b)
        r = radius * SS
        for y in range(max(0, y0), min(H * SS, y1)):
            row = px[y]
            for x in range(max(0, x0), min(W * SS, x1)):
                dx = max(x0 + r - x, 0, x - (x1 - r))
                dy = max(y0 + r - y, 0, y - (y1 - r))
                if dx * dx + dy * dy <= r * r:
                    row[x] = (*colour, 1.0)

    def disc(colour, cx, cy, rad):
        cx, cy, rad = cx * SS, cy * SS, rad * SS
        for y in range(max(0, cy - rad), min(H * SS, cy + rad)):
            row = px[y]
            for x in range(max(0, cx - rad), min(W * SS, cx + rad)):
                if (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad:
                    row[x] = (*colour, 1.0)

    name, body_c, cabin_c, body, cabin, wheels, wheel_r, extras = car
    shade = (lambda c: DARK) if dark else (lambda c: c)
    box(shade(cabin_c), cabin, 12)
    box(shade(body_c), body, 14)
    for colour, b in extras:
        box(shade(colour), b, 3)
    for w in windows(car):
        box(shade(GLASS), w, 5)
    for cx in wheels:
        disc(shade(TYRE), cx, body[3], wheel_r)
        disc(shade(RIM) if not dark else DARK, cx, body[3], wheel_r // 2)

    out = bytearray()
    for y in range(H):
        out.append(0)
        for x in range(W):
            r = g = b = a = 0.0
            for sy in range(SS):
                for sx in range(SS):
                    pr, pg, pb, pa = px[y * SS + sy][x * SS + sx]
                    r += pr * pa
                    g += pg * pa
                    b += pb * pa
                    a += pa
            n = SS * SS
            if a > 0:
                out += bytes((int(r / a * 255 + 0.5), int(g / a * 255 + 0.5), int(b / a * 255 + 0.5),
                              int(a / n * 255 + 0.5)))
            else:
                out += b"\0\0\0\0"
    return bytes(out)


def write_png(path, rgba):
    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rgba, 9)) +
                chunk(b"IEND", b""))


def main():
    out = subfolder(output_folder(), "sprites")
    for i, car in enumerate(CARS):
        write_png(os.path.join(out, f"car{i}.png"), draw(car, False))
        write_png(os.path.join(out, f"car{i}_dark.png"), draw(car, True))


if __name__ == "__main__":
    main()
