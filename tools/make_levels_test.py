#!/usr/bin/env python3
"""The levels' drawn ground: the map less its roads, each spot of it drawn once."""
import json
import os
import unittest

from asset_files import REPO_ASSETS
from make_levels import LEVELS, THEMES, make_level, uncovered

EPS = 1e-6


def area(r):
    x0, x1, z0, z1 = r
    return (x1 - x0) * (z1 - z0)


def overlap(a, b):
    return min(a[1], b[1]) - max(a[0], b[0]) > EPS and min(a[3], b[3]) - max(a[2], b[2]) > EPS


def footprint(x, z, sx, sz):
    return (x - sx / 2, x + sx / 2, z - sz / 2, z + sz / 2)


class TilingChecks:
    def assertTiles(self, pieces, extent):
        """pieces lie in the square -extent..extent, apart from one another, and fill it."""
        for i, a in enumerate(pieces):
            self.assertGreater(area(a), EPS, a)
            self.assertTrue(-extent - EPS <= a[0] and a[1] <= extent + EPS and
                            -extent - EPS <= a[2] and a[3] <= extent + EPS, a)
            for b in pieces[i + 1:]:
                self.assertFalse(overlap(a, b), (a, b))
        self.assertAlmostEqual(sum(map(area, pieces)), (2 * extent) ** 2)


class UncoveredTest(unittest.TestCase, TilingChecks):
    def test_the_pieces_and_the_rectangles_fill_the_square_once(self):
        ring = 23
        roads = [(0, ring, 2 * ring + 5, 5), (0, -ring, 2 * ring + 5, 5),
                 (ring, 0, 5, 2 * ring - 5), (-ring, 0, 5, 2 * ring - 5)]
        # Columns: what is cut out of the square of half side 10 (or 45), how many pieces are left.
        cases = [
            ("nothing", 10, [], 1),
            ("a hole in the middle", 10, [(0, 0, 4, 4)], 4),
            ("a strip from side to side", 10, [(0, 3, 20, 2)], 2),
            ("a corner", 10, [(8, 8, 4, 4)], 2),
            ("two holes side by side", 10, [(-4, 0, 2, 2), (4, 0, 2, 2)], 5),
            ("a road loop", 45, roads, 5),
            ("a road loop and a cross road", 45, roads + [(0, 0, 5, 2 * ring - 5)], 6),
        ]
        for name, extent, rects, count in cases:
            with self.subTest(name):
                pieces = uncovered(extent, rects)
                self.assertEqual(len(pieces), count, pieces)
                self.assertTiles(pieces + [footprint(*r) for r in rects], extent)


class LevelGroundTest(unittest.TestCase, TilingChecks):
    @classmethod
    def setUpClass(cls):
        with open(os.path.join(REPO_ASSETS, "scenes", "Level 1.json")) as f:
            base = json.load(f)
        names = os.listdir(os.path.join(REPO_ASSETS, "templates"))
        templates = {name[:-len(".json")] for name in names if name.endswith(".json")}
        cls.levels = {n: make_level(n, base, templates) for n in LEVELS}

    def test_the_ground_collides_as_one_slab_and_is_not_drawn_itself(self):
        for n, level in self.levels.items():
            with self.subTest(level=n):
                (ground,) = [o for o in level["objects"] if o.get("name") == "Ground"]
                side = 2 * LEVELS[n]["half"] + 10
                self.assertEqual([c["type"] for c in ground["components"]], ["BoxCollider"])
                self.assertEqual(ground["components"][0]["fields"]["size"], [side, 1, side])
                self.assertEqual(ground["transform"]["position"], [0, -0.5, 0])

    def test_patches_and_roads_cover_the_ground_top_each_spot_once(self):
        for n, level in self.levels.items():
            with self.subTest(level=n):
                pieces = []
                for o in level["objects"]:
                    if o.get("name") not in ("GroundPatch", "Road"):
                        continue
                    (mesh,) = [c["fields"] for c in o["components"] if c["type"] == "MeshRenderer"]
                    x, y, z = o["transform"]["position"]
                    sx, sy, sz = mesh["size"]
                    if o["name"] == "GroundPatch":
                        # Drawn only, in the ground's colour, its top where the slab's is.
                        self.assertEqual(len(o["components"]), 1)
                        self.assertEqual(mesh["color"], THEMES[LEVELS[n]["theme"]]["ground"])
                        self.assertAlmostEqual(y + sy / 2, 0)
                    pieces.append(footprint(x, z, sx, sz))
                self.assertTiles(pieces, LEVELS[n]["half"] + 5)

    def test_the_slab_sides_are_drawn_where_they_were(self):
        for n, level in self.levels.items():
            with self.subTest(level=n):
                extent = LEVELS[n]["half"] + 5
                sides = set()
                for o in level["objects"]:
                    if o.get("name") != "GroundEdge":
                        continue
                    (mesh,) = [c["fields"] for c in o["components"] if c["type"] == "MeshRenderer"]
                    x, y, z = o["transform"]["position"]
                    sx, sy, sz = mesh["size"]
                    self.assertEqual((y - sy / 2, y + sy / 2), (-1, 0))
                    self.assertEqual(mesh["color"], THEMES[LEVELS[n]["theme"]]["ground"])
                    # A skin along one side, its outer face on the slab's.
                    along_x = sx > sz
                    centre, depth, length = (z, sz, sx) if along_x else (x, sx, sz)
                    self.assertAlmostEqual(length, 2 * extent)
                    self.assertAlmostEqual(abs(centre) + depth / 2, extent)
                    sides.add(("z" if along_x else "x", centre > 0))
                self.assertEqual(sides, {("x", True), ("x", False), ("z", True), ("z", False)})

if __name__ == "__main__":
    unittest.main()
