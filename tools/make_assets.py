#!/usr/bin/env python3
"""Runs every asset generator, in order, into one folder (default: the repository's assets/).

Usage: python3 tools/make_assets.py [--sounds MAKE_SOUNDS] [OUTPUT_FOLDER]
MAKE_SOUNDS is the built tools/make_sounds.cpp (default build/tools/make_sounds; `make assets`
builds it first). Each generator reads the person-made "Level 1.json" from the repository and
the templates from the output folder, hence the order below.
"""
import argparse
import os
import subprocess
import sys

from asset_files import REPO_ASSETS, subfolder

TOOLS = os.path.dirname(os.path.abspath(__file__))
DEFAULT_SOUNDS = os.path.join(TOOLS, "..", "build", "tools", "make_sounds")

GENERATORS = [
    # The templates first: the levels place only templates that are there.
    "make_car_templates.py",
    "make_game_templates.py",
    "make_hazard_templates.py",
    "make_car_pictures.py",
    "make_models.py",
    "make_levels.py",
    "make_tutorial_level.py",
    "make_car_select.py",
]


def make_assets(out, sounds, quiet=False):
    """Writes every generated file into out; raises CalledProcessError on a generator's failure."""
    output = subprocess.DEVNULL if quiet else None
    for name in GENERATORS:
        subprocess.run([sys.executable, os.path.join(TOOLS, name), out], check=True, stdout=output)
    subprocess.run([sounds, subfolder(out, "audio")], check=True, stdout=output)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sounds", default=DEFAULT_SOUNDS, help="the make_sounds program")
    parser.add_argument("out", nargs="?", default=REPO_ASSETS)
    args = parser.parse_args()
    if not os.path.isfile(args.sounds):
        sys.exit(f"make_assets: no {args.sounds}; build it with "
                 "cmake --build --preset release --target make_sounds")
    try:
        make_assets(os.path.abspath(args.out), args.sounds)
    except subprocess.CalledProcessError as e:
        sys.exit(f"make_assets: {' '.join(e.cmd)} failed with status {e.returncode}")


if __name__ == "__main__":
    main()
