#!/usr/bin/env python3
"""Writes the models: assets/models/<name>.glb, binary glTF 2.0 files any modelling tool opens.

The eight roster bodies are built from their cards' side views (tools/make_car_pictures.py):
the body and the cabin are the card's boxes, chamfered and pushed out across the car's width,
with the card's windows, and lights, bumpers and the card's extras (pickup bed, spoiler, taxi
sign, police lights) added round them. Wheels are not in the bodies: they turn and steer on
their own. The trailer is an open carriage on four wheels whose riders stand on its floor;
the person has legs, a body, arms and a head.

Every part is a few flat faces in one plain colour (a material each, no textures). Parts in a
material named "Tint" are painted by the renderer's colour too (the car's paint, the
carriage's body, the person's shirt), so one model serves every colour; the others keep their
own. The parts are built in the game's axes (x right, y up, z forward, metres from the
object's origin on the ground) and written in glTF's (x left).
Plain Python: python3 tools/make_models.py [OUTPUT_FOLDER]
"""
import json
import math
import os
import struct

from asset_files import output_folder, subfolder
from make_car_pictures import CARS, windows


GLASS = (0.55, 0.75, 0.9)
TRIM = (0.2, 0.2, 0.22)
BUMPER = (0.3, 0.3, 0.33)
HEAD_LIGHT = (1.0, 0.95, 0.7)
TAIL_LIGHT = (0.55, 0.04, 0.04)
TYRE = (0.13, 0.13, 0.15)
RIM = (0.78, 0.8, 0.84)
SKIN = (0.96, 0.8, 0.65)
HAIR = (0.3, 0.2, 0.12)
TROUSERS = (0.22, 0.25, 0.38)
EYE = (0.1, 0.1, 0.12)
# The cards' wheels stand 2 units of ours apart (the cars' axles at z -1 and 1) and sit on the
# body's bottom line, which is the wheels' centre height.
AXLE_Z = 1.0
WHEEL_Y = 0.35
# The cards' noses and tails are pulled in: the bodies stay near the 3-unit collider.
OVERHANG = 0.8
# The body widths of the car templates (tools/make_car_templates.py), in roster order.
WIDTHS = [1.5, 1.6, 1.6, 1.6, 1.5, 1.7, 1.5, 1.7]


class Mesh:
    """Triangles by material; each face keeps its own vertices (flat shading)."""

    def __init__(self):
        self.parts = {}  # material name -> (colour, [triangles])

    def add(self, material, colour, tris):
        self.parts.setdefault(material, (colour, []))[1].extend(tris)

    def solid(self, material, colour, faces):
        """Faces (lists of points) of a convex solid: each turned to face away from its middle."""
        pts = [p for f in faces for p in f]
        mid = [sum(p[i] for p in pts) / len(pts) for i in range(3)]
        tris = []
        for f in faces:
            for k in range(1, len(f) - 1):
                a, b, c = f[0], f[k], f[k + 1]
                n = cross(sub(b, a), sub(c, a))
                centre = [(a[i] + b[i] + c[i]) / 3 for i in range(3)]
                if dot(n, sub(centre, mid)) < 0:
                    b, c = c, b
                tris.append((a, b, c))
        self.add(material, colour, tris)

    def prism(self, material, colour, profile, x0, x1):
        """A convex side profile [(z, y), ...] pushed across from x0 to x1."""
        left = [(x0, y, z) for z, y in profile]
        right = [(x1, y, z) for z, y in profile]
        faces = [left, right]
        n = len(profile)
        for i in range(n):
            j = (i + 1) % n
            faces.append([left[i], left[j], right[j], right[i]])
        self.solid(material, colour, faces)

    def box(self, material, colour, lo, hi):
        (x0, y0, z0), (x1, y1, z1) = lo, hi
        self.prism(material, colour, [(z0, y0), (z1, y0), (z1, y1), (z0, y1)], x0, x1)

    def revolve(self, material, colour, rings, centre, segments=8):
        """A convex solid of revolution about y: rings of (radius, height) from the bottom."""
        cx, cy, cz = centre
        loops = []
        for r, h in rings:
            loops.append([(cx + r * math.cos(2 * math.pi * s / segments), cy + h,
                           cz + r * math.sin(2 * math.pi * s / segments)) for s in range(segments)])
        faces = []
        for a, b in zip(loops, loops[1:]):
            for s in range(segments):
                t = (s + 1) % segments
                quad = [a[s], a[t], b[t], b[s]]
                if rings[loops.index(a)][0] < 1e-6:
                    faces.append([a[s], b[t], b[s]])
                elif rings[loops.index(b)][0] < 1e-6:
                    faces.append([a[s], a[t], b[s]])
                else:
                    faces.append(quad)
        if rings[0][0] > 1e-6:
            faces.append(loops[0])
        if rings[-1][0] > 1e-6:
            faces.append(loops[-1])
        self.solid(material, colour, faces)


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def chamfered(z0, y0, z1, y1, top, bottom):
    """A box's side profile with its top corners cut by `top` and its bottom ones by `bottom`."""
    return [(z0 + bottom, y0), (z1 - bottom, y0), (z1, y0 + bottom), (z1, y1 - top), (z1 - top, y1),
            (z0 + top, y1), (z0, y1 - top), (z0, y0 + bottom)]


# --- cars ---------------------------------------------------------------------------------------

class Card:
    """Card picture units to ours: x along the car (front to the right), y down."""

    def __init__(self, car):
        self.name, _, _, self.body, self.cabin, wheels, _, self.extras = car
        self.mid = (wheels[0] + wheels[1]) / 2
        self.scale = 2 * AXLE_Z / (wheels[1] - wheels[0])
        self.bottom = self.body[3]

    def z(self, px):
        z = (px - self.mid) * self.scale
        if abs(z) > AXLE_Z:
            z = math.copysign(AXLE_Z + (abs(z) - AXLE_Z) * OVERHANG, z)
        return z

    def y(self, py):
        return WHEEL_Y + (self.bottom - py) / 70.0

    def rect(self, b):
        """(z0, y0, z1, y1) of a card box."""
        x0, y0, x1, y1 = b
        return self.z(x0), self.y(y1), self.z(x1), self.y(y0)


def car_model(index):
    car = CARS[index]
    card = Card(car)
    name = card.name
    m = Mesh()
    width = WIDTHS[index]
    hw = width / 2
    z0, y0, z1, y1 = card.rect(card.body)
    # The body: the card's box, its top edges cut a little more than its bottom ones.
    m.prism("Tint", (1, 1, 1), chamfered(z0, y0, z1, y1, 0.12, 0.06), -hw, hw)
    cz0, cy0, cz1, cy1 = card.rect(card.cabin)
    cy0 = min(cy0, y1)  # the cabin stands on the body
    bus = name == "Bus"
    chw = hw - 0.1
    slope = 0.0 if name in ("Van", "Bus") else min(0.35, (cz1 - cz0) * 0.25)
    rear_slope = 0.0 if name in ("Van", "Bus", "Jeep") else slope * 0.7
    if not bus:
        # The cabin a shade lighter than the body in the cards; painted the same here, a
        # touch darker so the two read apart.
        cabin = [(cz0, cy0), (cz1, cy0), (cz1 - slope, cy1), (cz0 + rear_slope, cy1)]
        m.prism("Tint.cabin", (0.92, 0.92, 0.92), cabin, -chw, chw)
        # Windscreen and rear window: thin slabs just outside the cabin's end faces.
        front = [(cz1 + 0.005, cy0 + 0.05), (cz1 + 0.03, cy0 + 0.05), (cz1 - slope + 0.03, cy1 - 0.04),
                 (cz1 - slope + 0.005, cy1 - 0.04)]
        if slope == 0.0:
            front = [(cz1 + 0.005, cy0 + 0.05), (cz1 + 0.03, cy0 + 0.05), (cz1 + 0.03, cy1 - 0.06),
                     (cz1 + 0.005, cy1 - 0.06)]
        m.prism("Glass", GLASS, front, -chw + 0.08, chw - 0.08)
        # The rear window smaller than the windscreen, so front and back read apart from above.
        lo, hi = cy0 + 0.14, cy1 - 0.08
        t_lo, t_hi = (lo - cy0) / max(cy1 - cy0, 1e-3), (hi - cy0) / max(cy1 - cy0, 1e-3)
        rear = [(cz0 + rear_slope * t_lo - 0.005, lo), (cz0 + rear_slope * t_lo - 0.03, lo),
                (cz0 + rear_slope * t_hi - 0.03, hi), (cz0 + rear_slope * t_hi - 0.005, hi)]
        m.prism("Glass", GLASS, rear, -chw + 0.25, chw - 0.25)
        side_x = chw
    else:
        # The bus is one tall box: windscreen and rear window on its ends.
        m.box("Glass", GLASS, (-hw + 0.12, y1 - 0.62, z1 - 0.01), (hw - 0.12, y1 - 0.12, z1 + 0.02))
        m.box("Glass", GLASS, (-hw + 0.16, y1 - 0.55, z0 - 0.02), (hw - 0.16, y1 - 0.15, z0 + 0.01))
        side_x = hw
    # Side windows, the card's, on both sides.
    for w in windows(car):
        wz0, wy0, wz1, wy1 = card.rect(w)
        if not bus:
            wy0 = max(wy0, cy0 + 0.04)
            # Inside the cabin's slanted ends.
            wz1 = min(wz1, cz1 - slope * (wy1 - cy0) / max(cy1 - cy0, 1e-3) - 0.04)
            wz0 = max(wz0, cz0 + rear_slope * (wy1 - cy0) / max(cy1 - cy0, 1e-3) + 0.04)
        if wz1 - wz0 < 0.05:
            continue
        for s in (-1, 1):
            m.box("Glass", GLASS, (s * side_x - 0.01, wy0, wz0), (s * side_x + 0.01, wy1, wz1))
    # Lights and bumpers.
    ly = y0 + min(0.35, (y1 - y0) * 0.55)
    for s in (-1, 1):
        m.box("HeadLight", HEAD_LIGHT, (s * (hw - 0.28) - 0.16, ly - 0.06, z1 - 0.02),
              (s * (hw - 0.28) + 0.16, ly + 0.06, z1 + 0.03))
        m.box("TailLight", TAIL_LIGHT, (s * (hw - 0.2) - 0.14, ly - 0.08, z0 - 0.03),
              (s * (hw - 0.2) + 0.14, ly + 0.08, z0 + 0.02))
    m.box("Bumper", BUMPER, (-hw + 0.05, y0 - 0.02, z1 - 0.05), (hw - 0.05, y0 + 0.14, z1 + 0.08))
    m.box("Bumper", BUMPER, (-hw + 0.05, y0 - 0.02, z0 - 0.08), (hw - 0.05, y0 + 0.14, z0 + 0.05))
    extras(m, card, name, hw, (z0, y0, z1, y1), (cz0, cy0, cz1, cy1))
    return m


def extras(m, card, name, hw, body, cabin):
    z0, y0, z1, y1 = body
    cz0, cy0, cz1, cy1 = cabin
    if name == "Pickup":
        # The open bed behind the cab: a dark floor between the body's raised sides.
        bz0, _, bz1, _ = card.rect(card.extras[0][1])
        m.box("Trim", TRIM, (-hw + 0.1, y1 - 0.01, bz0), (hw - 0.1, y1 + 0.01, bz1))
        for s in (-1, 1):
            m.box("Tint", (1, 1, 1), (s * hw - (0.1 if s > 0 else 0), y1, bz0), (s * hw + (0.1 if s < 0 else 0), y1 + 0.18, bz1))
        m.box("Tint", (1, 1, 1), (-hw, y1, bz0), (hw, y1 + 0.18, bz0 + 0.08))
    elif name == "Sport":
        # The spoiler: a wing on two posts over the tail.
        wing = card.rect(card.extras[0][1])
        m.box("Trim", TRIM, (-hw + 0.05, wing[1], wing[0]), (hw - 0.05, wing[3], wing[2]))
        post = card.rect(card.extras[1][1])
        for s in (-1, 1):
            m.box("Trim", TRIM, (s * (hw - 0.3) - 0.04, y1 - 0.02, post[0]), (s * (hw - 0.3) + 0.04, wing[1], post[2]))
    elif name == "Taxi":
        sz0, sy0, sz1, sy1 = card.rect(card.extras[0][1])
        m.box("Trim", TRIM, (-0.3, cy1, sz0), (0.3, sy1, sz1))
        m.box("Sign", (1.0, 0.95, 0.55), (-0.26, sy1, sz0 + 0.03), (0.26, sy1 + 0.04, sz1 - 0.03))
        # The chequered band along the sides.
        for s in (-1, 1):
            for k in range(8):
                zc = z0 + 0.3 + k * (z1 - z0 - 0.6) / 8
                m.box("Trim", TRIM, (s * hw - 0.01, y1 - 0.16 + (0.06 if k % 2 else 0), zc),
                      (s * hw + 0.01, y1 - 0.1 + (0.06 if k % 2 else 0), zc + (z1 - z0 - 0.6) / 8))
    elif name == "Police":
        blue = card.rect(card.extras[0][1])
        red = card.rect(card.extras[1][1])
        m.box("Trim", TRIM, (-0.45, cy1, blue[0]), (0.45, cy1 + 0.04, red[2]))
        m.box("Siren", (0.2, 0.3, 0.95), (-0.42, cy1 + 0.04, blue[0]), (0.0, blue[3], blue[2]))
        m.box("Siren.red", (0.95, 0.2, 0.2), (0.0, cy1 + 0.04, red[0]), (0.42, red[3], red[2]))
        stripe = card.rect(card.extras[2][1])
        for s in (-1, 1):
            m.box("Trim", TRIM, (s * hw - 0.01, stripe[1], stripe[0] + 0.05), (s * hw + 0.01, stripe[3], stripe[2] - 0.05))
    elif name == "Jeep":
        # A spare wheel on the tail and a roof rack.
        m.revolve("Tyre", TYRE, [(0.0, 0.0), (0.3, 0.0), (0.3, 0.16), (0.0, 0.16)], (0, 0, 0), 8)
        m.parts["Tyre"] = (TYRE, [rotate_to_tail(t, z0, (y0 + y1) / 2) for t in m.parts["Tyre"][1]])
        for s in (-1, 1):
            m.box("Trim", TRIM, (s * (hw - 0.2) - 0.04, cy1, cz0 + 0.1), (s * (hw - 0.2) + 0.04, cy1 + 0.08, cz1 - 0.2))
    elif name == "Van":
        # A dark band between the cab's windows and the load space's side.
        for s in (-1, 1):
            m.box("Trim", TRIM, (s * hw - 0.01, y1 - 0.2, z0 + 0.1), (s * hw + 0.01, y1 - 0.12, cz0 - 0.05))
    elif name == "Bus":
        for s in (-1, 1):
            m.box("Trim", TRIM, (s * hw - 0.01, y0 + 0.3, z0 + 0.05), (s * hw + 0.01, y0 + 0.38, z1 - 0.05))


def rotate_to_tail(tri, tail_z, y):
    """The spare wheel, made lying flat at the origin, stood up on the tail (its axle along z)."""
    return tuple((p[0], y + p[2], tail_z - p[1]) for p in tri)


# --- trailer and person ---------------------------------------------------------------------------

def trailer_model():
    """An open carriage: a tub on four wheels whose floor the riders stand on (at 1.2, the
    trailer's seats), with low sides they look over."""
    m = Mesh()
    hw, hl = 0.68, 1.02
    floor = 1.16
    m.prism("Tint", (1, 1, 1), chamfered(-hl, 0.5, hl, floor, 0.0, 0.08), -hw, hw)
    m.box("Floor", (0.55, 0.42, 0.3), (-hw + 0.08, floor, -hl + 0.08), (hw - 0.08, floor + 0.02, hl - 0.08))
    wall = 0.08
    top = 1.52
    for s in (-1, 1):
        m.box("Tint.side", (0.85, 0.85, 0.85), (s * hw - (wall if s > 0 else 0), floor, -hl),
              (s * hw + (wall if s < 0 else 0), top, hl))
        m.box("Tint.side", (0.85, 0.85, 0.85), (-hw + wall, floor, s * hl - (wall if s > 0 else 0)),
              (hw - wall, top - 0.1, s * hl + (wall if s < 0 else 0)))
        # The top rails, a little proud of the sides.
        m.box("Rail", TRIM, (s * hw - 0.05, top, -hl - 0.02), (s * hw + 0.05, top + 0.05, hl + 0.02))
    # The hitch in front and the wheels.
    m.box("Rail", TRIM, (-0.06, 0.55, hl), (0.06, 0.65, hl + 0.3))
    for x, z in ((-0.7, 0.6), (0.7, 0.6), (-0.7, -0.6), (0.7, -0.6)):
        wheel(m, x, 0.3, z, 0.25, 0.2)
    return m


def wheel(m, x, y, z, radius, width):
    """A tyre on the x axis with its hub cap outside."""
    ring = [(radius * math.cos(2 * math.pi * k / 8), radius * math.sin(2 * math.pi * k / 8)) for k in range(8)]
    m.prism("Tyre", TYRE, [(z + a, y + b) for a, b in ring], x - width / 2, x + width / 2)
    out = 1 if x > 0 else -1
    hub = [(z + a * 0.5, y + b * 0.5) for a, b in ring]
    m.prism("Rim", RIM, hub, x + out * width / 2 - (0.02 if out > 0 else 0), x + out * width / 2 + (0.02 if out < 0 else 0))


def person_model():
    """Legs, a shirt (painted by the renderer's colour), arms with hands, a head with hair
    and eyes; about 1.8 tall, facing z."""
    m = Mesh()
    # Narrow enough that riders on seats 0.3 apart stand shoulder to shoulder.
    for s in (-1, 1):
        m.box("Trousers", TROUSERS, (s * 0.09 - 0.075, 0.0, -0.09), (s * 0.09 + 0.075, 0.82, 0.09))
    torso = [(-0.13, 0.8), (0.13, 0.8), (0.14, 1.3), (0.1, 1.4), (-0.1, 1.4), (-0.14, 1.3)]
    m.prism("Tint", (1, 1, 1), torso, -0.19, 0.19)
    for s in (-1, 1):
        m.box("Tint", (1, 1, 1), (s * 0.245 - 0.055, 1.02, -0.07), (s * 0.245 + 0.055, 1.38, 0.07))
        m.box("Skin", SKIN, (s * 0.245 - 0.045, 0.8, -0.055), (s * 0.245 + 0.045, 1.02, 0.055))
    head = [(0.0, 0.0), (0.14, 0.02), (0.18, 0.14), (0.16, 0.27), (0.0, 0.31)]
    m.revolve("Skin", SKIN, head, (0, 1.4, 0), 8)
    hair = [(0.17, 0.0), (0.185, 0.08), (0.15, 0.16), (0.0, 0.2)]
    m.revolve("Hair", HAIR, hair, (0, 1.56, -0.015), 8)
    for s in (-1, 1):
        m.box("Eye", EYE, (s * 0.065 - 0.022, 1.52, 0.16), (s * 0.065 + 0.022, 1.57, 0.185))
    return m


# --- writing ------------------------------------------------------------------------------------

def to_gltf(p):
    """Our axes (x right) to glTF's (x left)."""
    return (-p[0], p[1], p[2])


def glb(mesh):
    """Binary glTF: one mesh, one primitive per material, positions, normals and indices."""
    binary = bytearray()
    views, accessors, primitives, materials = [], [], [], []

    def add_view(data, target):
        while len(binary) % 4:
            binary.append(0)
        views.append({"buffer": 0, "byteOffset": len(binary), "byteLength": len(data), "target": target})
        binary.extend(data)
        return len(views) - 1

    for name in sorted(mesh.parts):
        colour, tris = mesh.parts[name]
        pos, nrm = [], []
        for tri in tris:
            # Mirrored, a triangle winds the other way round: two corners swap.
            a, b, c = (to_gltf(p) for p in (tri[0], tri[2], tri[1]))
            n = cross(sub(b, a), sub(c, a))
            length = math.sqrt(dot(n, n)) or 1.0
            n = [v / length for v in n]
            for p in (a, b, c):
                pos.append(p)
                nrm.append(n)
        count = len(pos)
        pos_view = add_view(b"".join(struct.pack("<3f", *p) for p in pos), 34962)
        lo = [min(p[i] for p in pos) for i in range(3)]
        hi = [max(p[i] for p in pos) for i in range(3)]
        accessors.append({"bufferView": pos_view, "componentType": 5126, "count": count, "type": "VEC3",
                          "min": lo, "max": hi})
        nrm_view = add_view(b"".join(struct.pack("<3f", *n) for n in nrm), 34962)
        accessors.append({"bufferView": nrm_view, "componentType": 5126, "count": count, "type": "VEC3"})
        idx_view = add_view(b"".join(struct.pack("<H", i) for i in range(count)), 34963)
        accessors.append({"bufferView": idx_view, "componentType": 5123, "count": count, "type": "SCALAR"})
        materials.append({"name": name, "pbrMetallicRoughness": {
            "baseColorFactor": [round(colour[0], 4), round(colour[1], 4), round(colour[2], 4), 1.0],
            "metallicFactor": 0.0, "roughnessFactor": 0.9}})
        primitives.append({"attributes": {"POSITION": len(accessors) - 3, "NORMAL": len(accessors) - 2},
                           "indices": len(accessors) - 1, "material": len(materials) - 1, "mode": 4})
    while len(binary) % 4:
        binary.append(0)
    doc = {"asset": {"version": "2.0", "generator": "Convoy Rush tools/make_models.py"},
           "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
           "meshes": [{"primitives": primitives}], "materials": materials,
           "accessors": accessors, "bufferViews": views, "buffers": [{"byteLength": len(binary)}]}
    text = json.dumps(doc, separators=(",", ":")).encode()
    while len(text) % 4:
        text += b" "
    total = 12 + 8 + len(text) + 8 + len(binary)
    return (struct.pack("<4sII", b"glTF", 2, total) + struct.pack("<I4s", len(text), b"JSON") + text +
            struct.pack("<I4s", len(binary), b"BIN\0") + bytes(binary))


def model_names():
    """File names of the car bodies, in roster order."""
    return [c[0].lower() for c in CARS]


def main():
    out = subfolder(output_folder(), "models")
    models = {name: car_model(i) for i, name in enumerate(model_names())}
    models["carriage"] = trailer_model()
    models["person"] = person_model()
    for name, mesh in models.items():
        with open(os.path.join(out, name + ".glb"), "wb") as f:
            f.write(glb(mesh))


if __name__ == "__main__":
    main()
