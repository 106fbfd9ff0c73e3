#!/usr/bin/env python3
"""Writes the scenes "Level 2" .. "Level 10" (assets/scenes/Level N.json).

Every level shares "Level 1"'s managers, cars, camera and match screens: they are read from
"Level 1.json" when this runs, so the screens stay one design. What a level adds of its own is
its map: ground and fog of its theme, the wall ring, roads, ramps, stones, obstacles, props,
people placed and spawned, gates and barriers, and the assembly points with their timing.
The map is laid out from a seeded random source per level, so a run writes the same files.

Difficulty rises along the levels: larger maps, more obstacles and barriers, more points that
stay open for less time. Each level lasts about 100 seconds of play: the first point opens
after firstSpawnDelay, the others spawnDelay apart, and the level ends lifeTime after the last.

Run as python3 tools/make_levels.py [OUTPUT_FOLDER] after the template generators.
"""
import copy
import json
import math
import os
import random

from asset_files import REPO_ASSETS, output_folder, subfolder, write_json
from make_game_templates import shirt_override

LAST_LEVEL = 10

# What a level keeps of "Level 1": everything but its map.
MAP_NAMES = {"Ground", "Road", "Ramp", "RampBase", "Stone", "Wall", "Crate"}
MAP_TEMPLATES = {"Person", "AssemblyPoint", "LastAssemblyPoint"}

THEMES = {
    "park": {"ground": [0.45, 0.72, 0.36, 1], "road": [0.36, 0.37, 0.42, 1], "wall": [0.62, 0.45, 0.3, 1],
             "fog": [0.73, 0.86, 0.94, 1], "ambient": [0.47, 0.5, 0.59, 1], "obstacle": [0.55, 0.42, 0.26, 1],
             "stone": [0.6, 0.6, 0.62, 1], "props": ["Tree"], "decor": "FollowerBalloon", "obstacleKind": "Box"},
    "beach": {"ground": [0.93, 0.84, 0.6, 1], "road": [0.55, 0.5, 0.42, 1], "wall": [0.35, 0.6, 0.8, 1],
              "fog": [0.8, 0.9, 0.97, 1], "ambient": [0.55, 0.55, 0.55, 1], "obstacle": [0.85, 0.55, 0.3, 1],
              "stone": [0.7, 0.66, 0.58, 1], "props": ["Umbrella"], "decor": "SpinningStar", "obstacleKind": "Cylinder"},
    "snow": {"ground": [0.86, 0.9, 0.95, 1], "road": [0.55, 0.6, 0.68, 1], "wall": [0.5, 0.62, 0.78, 1],
             "fog": [0.86, 0.9, 0.96, 1], "ambient": [0.58, 0.6, 0.68, 1], "obstacle": [0.62, 0.78, 0.9, 1],
             "stone": [0.7, 0.74, 0.8, 1], "props": ["Snowman", "Tree"], "decor": "SpinningStar", "obstacleKind": "Box"},
    "farm": {"ground": [0.6, 0.68, 0.3, 1], "road": [0.55, 0.4, 0.26, 1], "wall": [0.7, 0.3, 0.22, 1],
             "fog": [0.88, 0.86, 0.74, 1], "ambient": [0.52, 0.5, 0.46, 1], "obstacle": [0.9, 0.78, 0.35, 1],
             "stone": [0.5, 0.42, 0.3, 1], "props": ["Vegetable"], "decor": "Windmill", "obstacleKind": "Cylinder"},
    "city": {"ground": [0.52, 0.54, 0.58, 1], "road": [0.22, 0.23, 0.27, 1], "wall": [0.78, 0.76, 0.7, 1],
             "fog": [0.7, 0.74, 0.8, 1], "ambient": [0.5, 0.5, 0.55, 1], "obstacle": [0.4, 0.45, 0.55, 1],
             "stone": [0.66, 0.66, 0.7, 1], "props": ["CashMachine", "Tree"], "decor": "FollowerBalloon", "obstacleKind": "Box"},
}

# Level number -> what it plays like. half: half the wall ring's side; points: ordinary points
# before the last; life: seconds each point stays open; gates, barriers: how many.
LEVELS = {
    2: dict(theme="park", half=36, points=3, life=20, obstacles=8, people=34, spawners=1, gates=0, barriers=0),
    3: dict(theme="park", half=38, points=3, life=20, obstacles=10, people=36, spawners=2, gates=1, barriers=0),
    4: dict(theme="beach", half=38, points=3, life=19, obstacles=11, people=38, spawners=2, gates=1, barriers=1),
    5: dict(theme="beach", half=40, points=4, life=18, obstacles=13, people=40, spawners=2, gates=1, barriers=1),
    6: dict(theme="snow", half=40, points=4, life=18, obstacles=14, people=42, spawners=2, gates=2, barriers=1),
    7: dict(theme="snow", half=42, points=4, life=17, obstacles=16, people=44, spawners=3, gates=2, barriers=1),
    8: dict(theme="farm", half=42, points=5, life=16, obstacles=17, people=46, spawners=3, gates=2, barriers=2),
    9: dict(theme="farm", half=44, points=5, life=16, obstacles=19, people=48, spawners=3, gates=2, barriers=2),
    10: dict(theme="city", half=46, points=5, life=15, obstacles=22, people=50, spawners=3, gates=3, barriers=2),
}

# The rivals' ground speed (the player's car drives at 8).
RIVAL_SPEED = {2: 8.0, 3: 8.2, 4: 8.4, 5: 8.6, 6: 8.8, 7: 9.0, 8: 9.2, 9: 9.4, 10: 9.6}

# How thick the drawn ground is: its top is what shows.
GROUND_SKIN = 0.02

PLAY_SECONDS = 100
FIRST_DELAY = 1


def r2(v):
    return round(v, 2)


def mesh(kind, size, color, shadows=True):
    return {"type": "MeshRenderer", "fields": {"kind": kind, "size": size, "color": color, "castShadows": shadows}}


def block(oid, name, tag, pos, size, color, euler=None, kind="Box", shadows=True):
    t = {"position": [r2(p) for p in pos]}
    if euler:
        t["euler"] = euler
    return {"id": oid, "name": name, "tag": tag, "transform": t,
            "components": [{"type": "BoxCollider", "fields": {"size": size}}, mesh(kind, size, color, shadows)]}


def drawn_only(oid, name, pos, size, color):
    """A box that is only drawn: nothing collides with it and nothing looks it up."""
    return {"id": oid, "name": name, "transform": {"position": [r2(p) for p in pos]},
            "components": [mesh("Box", [round(v, 3) for v in size], color, shadows=False)]}


class Layout:
    """Keeps what has been placed, so new things keep clear of it."""

    def __init__(self, rng, half):
        self.rng = rng
        self.half = half
        self.taken = []  # (x, z, radius)

    def clear(self, x, z, r):
        return all(math.hypot(x - a, z - b) >= r + c for a, b, c in self.taken)

    def take(self, x, z, r):
        self.taken.append((x, z, r))

    def find(self, r, margin=4.0, tries=400):
        lim = self.half - margin - r
        for _ in range(tries):
            x = self.rng.uniform(-lim, lim)
            z = self.rng.uniform(-lim, lim)
            if self.clear(x, z, r):
                self.take(x, z, r)
                return x, z
        return None


def uncovered(extent, rects):
    """The square -extent..extent less the rectangles rects ((x, z, size x, size z), apart from
    one another), as few (x0, x1, z0, z1) rectangles as rows of a grid on their edges allow."""
    xs = sorted({-extent, extent} | {x + s * sx / 2 for x, _, sx, _ in rects for s in (-1, 1)})
    zs = sorted({-extent, extent} | {z + s * sz / 2 for _, z, _, sz in rects for s in (-1, 1)})

    def free(x, z):
        return not any(abs(x - rx) < sx / 2 and abs(z - rz) < sz / 2 for rx, rz, sx, sz in rects)

    out, open_runs = [], {}
    for z0, z1 in zip(zs, zs[1:]):
        runs, start = [], None
        for x0, x1 in zip(xs, xs[1:]):
            if free((x0 + x1) / 2, (z0 + z1) / 2):
                start = x0 if start is None else start
                end = x1
            elif start is not None:
                runs.append((start, end))
                start = None
        if start is not None:
            runs.append((start, end))
        # A run that goes on from the row below grows that rectangle instead of starting one.
        grown = {run: open_runs.pop(run, z0) for run in runs}
        out += [(x0, x1, z_start, z0) for (x0, x1), z_start in open_runs.items()]
        open_runs = grown
    out += [(x0, x1, z_start, zs[-1]) for (x0, x1), z_start in open_runs.items()]
    return sorted(out, key=lambda r: (r[2], r[0]))


def timing(points, life):
    # Ordinary points at 1, 1 + d, ...; the last at 1 + N d; the end lifeTime later.
    spawn_delay = max(life, (PLAY_SECONDS - FIRST_DELAY - life) / points)
    return round(spawn_delay, 1)


def make_level(n, base, templates):
    """Level n from Level 1's scene; templates names the template files there are to place."""
    plan = LEVELS[n]
    theme = THEMES[plan["theme"]]
    rng = random.Random(1000 + n)
    half = plan["half"]
    lay = Layout(rng, half)
    kept = [copy.deepcopy(o) for o in base["objects"]
            if o.get("name") not in MAP_NAMES and o.get("template") not in MAP_TEMPLATES]
    objects = []

    # Start line: the five cars side by side near the south wall, facing north.
    start_z = -(half - 9)
    starts = {"PlayerCar": 0, "EnemyOne": -16, "EnemyTwo": 16, "EnemyThree": -8, "EnemyFour": 8}
    for o in kept:
        if o.get("name") in starts:
            x = starts[o["name"]]
            z = start_z if o["name"] in ("PlayerCar", "EnemyOne", "EnemyTwo") else start_z - 4
            o["transform"] = {"position": [x, 0.05, z], "euler": [0, 0, 0]}
            lay.take(x, z, 5)
            if o["name"] != "PlayerCar":
                # Rivals drive faster along the levels.
                speed = RIVAL_SPEED[n]
                o.setdefault("overrides", []).append(
                    {"component": "EnemyAI", "fields": {"_constantSpeed": speed, "moveSpeed": speed}})
        elif o.get("name") == "Main Camera":
            o["transform"]["position"] = [0, 13, start_z - 11]
        elif o.get("name") == "Music":
            o["components"][0]["fields"]["clip"] = "music_" + plan["theme"]
        elif o.get("name") == "Environment":
            f = o["components"][0]["fields"]
            f["fogColor"] = theme["fog"]
            f["ambient"] = theme["ambient"]
            f["fogStart"] = 40 + (half - 35)
            f["fogEnd"] = 110 + 2 * (half - 35)

    side = 2 * half
    # The ground the cars stand on is one slab; what is drawn of it are patches that leave the
    # roads out, so no pixel of a road is shaded twice over.
    objects.append({"id": "ground", "name": "Ground", "tag": "Ground", "transform": {"position": [0, -0.5, 0]},
                    "components": [{"type": "BoxCollider", "fields": {"size": [side + 10, 1, side + 10]}}]})
    # The wall ring.
    for k, (x, z, sx, sz) in enumerate(((0, half, side + 2, 1), (0, -half, side + 2, 1),
                                         (half, 0, 1, side), (-half, 0, 1, side))):
        objects.append(block(f"wall{k}", "Wall", "MapBoundary", [x, 1, z], [sx, 2, sz], theme["wall"]))

    # A road loop two thirds of the way out, and a cross road on the larger maps.
    ring = round(half * 0.58)
    roads = [(0, ring, 2 * ring + 5, 5), (0, -ring, 2 * ring + 5, 5), (ring, 0, 5, 2 * ring - 5), (-ring, 0, 5, 2 * ring - 5)]
    if half >= 40:
        roads.append((0, 0, 5, 2 * ring - 5))
    # Thin slabs, so their sides hidden under the roads cost next to nothing; the slab's sides
    # round the outside, which the camera sees from beyond the edge, are drawn as skins.
    edge = half + 5
    for k, (x0, x1, z0, z1) in enumerate(uncovered(edge, roads)):
        objects.append(drawn_only(f"groundPatch{k}", "GroundPatch", [(x0 + x1) / 2, -GROUND_SKIN / 2, (z0 + z1) / 2],
                                  [x1 - x0, GROUND_SKIN, z1 - z0], theme["ground"]))
    inset = edge - GROUND_SKIN / 2
    for k, (x, z, sx, sz) in enumerate(((0, inset, 2 * edge, GROUND_SKIN), (0, -inset, 2 * edge, GROUND_SKIN),
                                         (inset, 0, GROUND_SKIN, 2 * edge), (-inset, 0, GROUND_SKIN, 2 * edge))):
        objects.append(drawn_only(f"groundEdge{k}", "GroundEdge", [x, -0.5, z], [sx, 1, sz], theme["ground"]))
    for k, (x, z, sx, sz) in enumerate(roads):
        objects.append(block(f"road{k}", "Road", "Road", [x, 0.01, z], [sx, 0.02, sz], theme["road"], shadows=False))

    # Assembly points spread round the map, the last near the middle.
    points = []
    count = plan["points"]
    radius = half * 0.62
    phase = rng.uniform(0, 2 * math.pi)
    for k in range(count):
        a = phase + k * (2 * math.pi / count) + rng.uniform(-0.3, 0.3)
        x, z = radius * math.cos(a), radius * math.sin(a)
        lay.take(x, z, 6)
        points.append({"id": f"point{k}", "template": "AssemblyPoint", "name": f"AssemblyPoint{k}",
                       "active": False, "transform": {"position": [r2(x), 0, r2(z)]}})
    lay.take(0, 2, 6)
    points.append({"id": "lastPoint", "template": "LastAssemblyPoint", "active": False,
                   "transform": {"position": [0, 0, 2]}})

    # Ramps: a slab and its base tilted together.
    for k in range(1 + n // 4):
        spot = lay.find(4.5)
        if not spot:
            break
        x, z = spot
        heading = rng.choice([0, 90, 180, 270])
        objects.append(block(f"ramp{k}", "Ramp", "Ramp", [x, 0.4, z], [5, 0.3, 7], [0.9, 0.8, 0.3, 1],
                             euler=[-12, heading, 0]))
        dx, dz = 0.239 * math.sin(math.radians(heading)), 0.239 * math.cos(math.radians(heading))
        objects.append(block(f"ramp{k}base", "RampBase", "Ramp", [x + dx, -0.725, z + dz], [5, 2, 7],
                             [0.75, 0.65, 0.25, 1], euler=[-12, heading, 0]))

    for k in range(3 + n // 3):
        spot = lay.find(2.5)
        if spot:
            objects.append(block(f"stone{k}", "Stone", "Stone", [spot[0], 0.05, spot[1]], [4, 0.1, 4],
                                 theme["stone"], shadows=False))

    for k in range(plan["obstacles"]):
        spot = lay.find(1.6)
        if spot:
            s = r2(rng.uniform(1.3, 2.2))
            objects.append(block(f"obstacle{k}", "Crate", "Obstacle", [spot[0], s / 2, spot[1]], [s, s, s],
                                 theme["obstacle"], kind=theme["obstacleKind"]))

    # Props of the theme, where their templates exist.
    for prop in theme["props"]:
        if not prop in templates:
            continue
        for k in range(6 + n // 2):
            spot = lay.find(1.5)
            if spot:
                # The vegetable's squash is drawn about its own origin, which sits above the ground.
                y = 0.1 if prop == "Vegetable" else 0
                objects.append({"id": f"{prop.lower()}{k}", "template": prop,
                                "transform": {"position": [r2(spot[0]), y, r2(spot[1])],
                                              "euler": [0, rng.choice([0, 45, 90, 135, 180]), 0]}})

    # Gates across roads, cutting barriers on the open ground.
    if "Gate" in templates:
        for k in range(plan["gates"]):
            x, z, sx, sz = roads[k % len(roads)]
            along_x = sx > sz
            objects.append({"id": f"gate{k}", "template": "Gate",
                            "transform": {"position": [r2(x + (rng.uniform(-8, 8) if along_x else 0)), 0,
                                                       r2(z + (0 if along_x else rng.uniform(-8, 8)))],
                                          "euler": [0, 90 if along_x else 0, 0]}})
    if "MultyBarrier" in templates:
        for k in range(plan["barriers"]):
            spot = lay.find(3.5)
            if spot:
                objects.append({"id": f"barrier{k}", "template": "MultyBarrier",
                                "transform": {"position": [r2(spot[0]), 0, r2(spot[1])],
                                              "euler": [0, rng.choice([0, 90]), 0]}})

    # People: some walking, some waiting, spread at least 2.5 apart.
    for k in range(plan["people"]):
        spot = lay.find(1.25, margin=3)
        if not spot:
            break
        person = {"id": f"person{k}", "template": "Person",
                  "transform": {"position": [r2(spot[0]), 0, r2(spot[1])], "euler": [0, rng.choice([0, 90, 180, 270]), 0]}}
        person["overrides"] = [shirt_override(k)]
        if rng.random() < 0.4:
            person["overrides"].append({"component": "Passenger", "fields": {"isMoving": True}})
        objects.append(person)
    # Spawners keep the map from running empty: areas of walkers and stops of waiting people,
    # taking turns, their first batch a little later on each.
    for k in range(plan["spawners"]):
        kind = "AreaPassengerSpawner" if k % 2 == 0 else "PointPassengerSpawner"
        spot = lay.find(5.5 if kind == "AreaPassengerSpawner" else 2.5)
        if spot and kind in templates:
            x, z = spot
            fields = {"_firstSpawnTime": 12 + 6 * k, "_nextSpawnDelay": 14, "_passengerSpawnCount": 4 + n // 3}
            objects.append({"id": f"spawner{k}", "template": kind, "name": f"{kind}{k}",
                            "transform": {"position": [r2(x), 0, r2(z)]},
                            "overrides": [{"component": "PassengerSpawner", "fields": fields}]})

    # A few decorations that move, for life on the map.
    if theme["decor"] in templates:
        for k in range(2 + n // 4):
            spot = lay.find(1.5)
            if not spot:
                continue
            decor = {"id": f"decor{k}", "template": theme["decor"],
                     "transform": {"position": [r2(spot[0]), 0, r2(spot[1])]}}
            if theme["decor"] == "FollowerBalloon":
                # A balloon trails one of the rivals round the map.
                decor["overrides"] = [{"component": "TextFollower", "fields": {"target": {"ref": f"enemy{k % 4}"}}}]
            objects.append(decor)

    spawn_delay = timing(count, plan["life"])
    for o in kept:
        for c in o.get("components", []):
            f = c.setdefault("fields", {})
            if c["type"] == "PointSpawnerManual":
                f["points"] = [{"ref": f"point{k}"} for k in range(count)]
                f["lastPoint"] = {"ref": "lastPoint"}
                f["firstSpawnDelay"] = FIRST_DELAY
                f["spawnDelay"] = spawn_delay
                f["lifeTime"] = plan["life"]
            elif c["type"] == "UIManager":
                f["nextLevel"] = "Level 1" if n == LAST_LEVEL else f"Level {n + 1}"
            elif c["type"] == "GameManager":
                f["availableLevelBound"] = LAST_LEVEL

    # Map first (it is drawn behind everything), then the people and points, then the rest.
    env = [o for o in kept if o.get("name") in ("Environment", "Sun")]
    rest = [o for o in kept if o.get("name") not in ("Environment", "Sun")]
    return {"name": f"Level {n}", "objects": env + objects + points + rest}


def main():
    out = output_folder()
    with open(os.path.join(REPO_ASSETS, "scenes", "Level 1.json")) as f:
        base = json.load(f)
    # The props, gates and spawners are placed only where the template generators wrote them.
    templates = {name[:-len(".json")] for name in os.listdir(subfolder(out, "templates")) if name.endswith(".json")}
    scenes = subfolder(out, "scenes")
    for n in LEVELS:
        path = os.path.join(scenes, f"Level {n}.json")
        write_json(path, make_level(n, base, templates))
        print(f"wrote {path}")


if __name__ == "__main__":
    main()
