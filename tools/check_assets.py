#!/usr/bin/env python3
"""Runs every asset generator into a temporary folder and compares what they write with the
committed assets/: exit status 1 and the first differing file named when they differ.

Usage: python3 tools/check_assets.py --sounds MAKE_SOUNDS
"""
import argparse
import os
import subprocess
import sys
import tempfile

from asset_files import REPO_ASSETS
from make_assets import make_assets


def where_apart(a, b, text):
    """Where two files first differ: a line (from 1) of a text file, else a byte offset (from 0)."""
    unit, xs, ys, base = ("line", a.split(b"\n"), b.split(b"\n"), 1) if text else ("byte", a, b, 0)
    first = next((i for i, (x, y) in enumerate(zip(xs, ys)) if x != y), min(len(xs), len(ys)))
    return f"{unit} {first + base}"


def first_difference(generated, committed):
    """The first generated file (in sorted order) that the committed folder lacks or holds other
    bytes of, as a line of text; None when every generated file is committed as written."""
    written = sorted(os.path.relpath(os.path.join(folder, name), generated)
                     for folder, _, files in os.walk(generated) for name in files)
    for relative in written:
        theirs = os.path.join(committed, relative)
        if not os.path.isfile(theirs):
            return f"{relative}: written by the generators but not committed"
        with open(os.path.join(generated, relative), "rb") as f:
            ours = f.read()
        with open(theirs, "rb") as f:
            kept = f.read()
        if ours != kept:
            return f"{relative}: the committed file differs from what the generators write " \
                   f"(from {where_apart(ours, kept, relative.endswith('.json'))})"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sounds", required=True, help="the make_sounds program")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="convoy-assets-") as out:
        try:
            make_assets(out, args.sounds, quiet=True)
        except subprocess.CalledProcessError as e:
            sys.exit(f"check_assets: {' '.join(e.cmd)} failed with status {e.returncode}")
        difference = first_difference(out, REPO_ASSETS)
    if difference:
        print(f"assets/{difference}; run make assets and commit the result", file=sys.stderr)
        return 1
    print("assets/ is what the generators write")
    return 0


if __name__ == "__main__":
    sys.exit(main())
