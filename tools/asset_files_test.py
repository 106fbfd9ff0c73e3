#!/usr/bin/env python3
"""The generators' JSON layout: vectors on one line, everything else one item a line."""
import json
import unittest

from asset_files import dumps


class DumpsTest(unittest.TestCase):
    def test_layout(self):
        # Columns: the value, the text written for it.
        cases = [
            ({"position": [0, 1.5, -2]}, '{\n "position": [0, 1.5, -2]\n}\n'),
            ({"color": [0.73, 0.86, 0.94, 1]}, '{\n "color": [0.73, 0.86, 0.94, 1]\n}\n'),
            ({"size": [4, 0.1]}, '{\n "size": [4, 0.1]\n}\n'),
            # One number, five numbers, flags and names are lists, not vectors.
            ({"a": [7]}, '{\n "a": [\n  7\n ]\n}\n'),
            ({"a": [1, 2, 3, 4, 5]}, '{\n "a": [\n  1,\n  2,\n  3,\n  4,\n  5\n ]\n}\n'),
            ({"a": [True, False]}, '{\n "a": [\n  true,\n  false\n ]\n}\n'),
            ({"a": ["x", "y"]}, '{\n "a": [\n  "x",\n  "y"\n ]\n}\n'),
            ({"a": [1, "y"]}, '{\n "a": [\n  1,\n  "y"\n ]\n}\n'),
            ({"a": [], "b": {}}, '{\n "a": [],\n "b": {}\n}\n'),
            # A vector inside objects inside a list keeps its line at any depth.
            ({"o": [{"t": {"euler": [0, 90, 0]}}]},
             '{\n "o": [\n  {\n   "t": {\n    "euler": [0, 90, 0]\n   }\n  }\n ]\n}\n'),
        ]
        for value, text in cases:
            with self.subTest(value=value):
                self.assertEqual(dumps(value), text)
                self.assertEqual(json.loads(text), value)

    def test_numbers_and_names_as_json_writes_them(self):
        value = {"é": 0.1 + 0.2, "big": 1e-7, "n": None}
        self.assertEqual(json.loads(dumps(value)), value)
        self.assertIn(json.dumps(0.1 + 0.2), dumps(value))
        self.assertIn('"\\u00e9"', dumps(value))


if __name__ == "__main__":
    unittest.main()
