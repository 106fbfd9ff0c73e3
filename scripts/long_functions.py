#!/usr/bin/env python3
"""List functions longer than a limit (default 60 lines) in the engine layer.

Needs Universal Ctags on PATH (it finds each function's first and last line).
Lambdas are counted as part of the function that holds them. A function whose
length is deliberate carries a comment "long-function: <reason>" on one of the
three lines above it; those are listed separately and do not fail the check.

Usage: scripts/long_functions.py [--limit N] [paths...]   (default src/platform)
Exit status 1 when an unexplained long function is found.
"""
import argparse
import json
import pathlib
import subprocess
import sys

SOURCE_SUFFIXES = {".cpp", ".h", ".hpp", ".cc"}


def source_files(paths):
    for p in paths:
        path = pathlib.Path(p)
        if path.is_file():
            yield path
        else:
            yield from sorted(f for f in path.rglob("*") if f.suffix in SOURCE_SUFFIXES)


def functions(path):
    out = subprocess.run(
        ["ctags", "--output-format=json", "--fields=+ne", "--c++-kinds=f", "-o", "-", str(path)],
        check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        tag = json.loads(line)
        if tag.get("name", "").startswith("__anon"):
            continue  # a lambda: part of its enclosing function
        if "end" in tag:
            yield tag["name"], tag.get("scope", ""), tag["line"], tag["end"]


def explained(lines, first):
    above = lines[max(0, first - 4):first - 1]
    return any("long-function:" in text for text in above)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--limit", type=int, default=60)
    parser.add_argument("paths", nargs="*", default=["src/platform"])
    args = parser.parse_args()
    bad, allowed = [], []
    for path in source_files(args.paths):
        lines = path.read_text(errors="replace").splitlines()
        for name, scope, first, last in functions(path):
            length = last - first + 1
            if length <= args.limit:
                continue
            scope = scope.split("::")[-1]
            label = f"{scope}::{name}" if scope and not scope.startswith("__anon") else name
            entry = (length, f"{path}:{first}", label)
            (allowed if explained(lines, first) else bad).append(entry)
    for length, where, label in sorted(bad, reverse=True):
        print(f"{length:5d}  {where}  {label}")
    if allowed:
        print("explained:")
        for length, where, label in sorted(allowed, reverse=True):
            print(f"{length:5d}  {where}  {label}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
