#!/usr/bin/env python3
"""The comparison of generated and committed assets, on small folders written here."""
import os
import tempfile
import unittest

from check_assets import first_difference


def write_files(root, files):
    for relative, data in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


SCENE = b'{\n "name": "A",\n "objects": []\n}\n'
OTHER_SCENE = b'{\n "name": "B",\n "objects": []\n}\n'


class FirstDifferenceTest(unittest.TestCase):
    def compare(self, generated, committed):
        with tempfile.TemporaryDirectory() as ours, tempfile.TemporaryDirectory() as kept:
            write_files(ours, generated)
            write_files(kept, committed)
            return first_difference(ours, kept)

    def test_cases(self):
        # Columns: what the generators write, what is committed, the report (None: they agree).
        cases = [
            ("the same files",
             {"scenes/A.json": SCENE, "audio/a.wav": b"RIFF1"},
             {"scenes/A.json": SCENE, "audio/a.wav": b"RIFF1"}, None),
            ("a person-made file beside them is no difference",
             {"scenes/A.json": SCENE},
             {"scenes/A.json": SCENE, "scenes/Level 1.json": OTHER_SCENE}, None),
            ("a scene edited by hand, named with its line",
             {"scenes/A.json": SCENE},
             {"scenes/A.json": OTHER_SCENE},
             "scenes/A.json: the committed file differs from what the generators write (from line 2)"),
            ("a committed file that stops early",
             {"scenes/A.json": SCENE},
             {"scenes/A.json": SCENE[:2]},
             "scenes/A.json: the committed file differs from what the generators write (from line 2)"),
            ("a binary file, named with its byte",
             {"audio/a.wav": b"RIFF1"},
             {"audio/a.wav": b"RIFF2"},
             "audio/a.wav: the committed file differs from what the generators write (from byte 4)"),
            ("a generated file never committed",
             {"templates/New.json": SCENE}, {},
             "templates/New.json: written by the generators but not committed"),
            ("of two differences the first in name order",
             {"templates/B.json": SCENE, "scenes/Z.json": SCENE},
             {"templates/B.json": OTHER_SCENE, "scenes/Z.json": OTHER_SCENE},
             "scenes/Z.json: the committed file differs from what the generators write (from line 2)"),
        ]
        for label, generated, committed, report in cases:
            with self.subTest(label):
                self.assertEqual(self.compare(generated, committed), report)


if __name__ == "__main__":
    unittest.main()
