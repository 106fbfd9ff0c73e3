#!/usr/bin/env python3
"""Prints our figures as ratios to their peers, all measured in one run on one pinned core.

A figure in milliseconds holds only on the machine that measured it; a ratio to a peer measured
beside it on the same core holds on the next machine too. The peers are the plain Bullet steps
of the full level (BM_RawBulletFullLevel and its walking twin) and the smaller sizes of the
growth benches; the ten levels played headless are given as multiples of real time. The
benches run with their repetitions interleaved at random, so a slow spell of the machine falls
on all of them alike, and the median repetition of each is used.

usage: scripts/bench_ratios.py [--core C] [--repetitions N] [--min-time S] [--no-levels]
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LEVELS = 10
FRAME_DT = 1 / 60  # the game's default frame, which a headless run plays

# (numerator, denominator, goal): each ratio must be at most its goal.
RATIOS = [
    ("BM_LevelTick", "BM_RawBulletFullLevel", 1.5),
    ("BM_PhysicsStepFullLevel", "BM_RawBulletFullLevel", 0.45),
    ("BM_PhysicsStepFullLevelWalking", "BM_RawBulletFullLevelWalking", 0.4),
    ("BM_LevelTickTiles/4", "BM_LevelTickTiles/1", 4.4),
    ("BM_LevelTickTrains/40", "BM_LevelTickTrains/10", 4.5),
]
# Benches that step the same world, whose touching pairs must agree within this share for
# their ratio to mean anything (walking people meet the cars a little differently in each).
SAME_WORLD = [("BM_PhysicsStepFullLevel", "BM_RawBulletFullLevel"),
              ("BM_PhysicsStepFullLevelWalking", "BM_RawBulletFullLevelWalking")]
PAIRS_TOLERANCE = 0.05
# Multiples of real time, at least: all ten levels together, and the slowest.
LEVELS_GOAL, SLOWEST_GOAL = 150, 100


def bench_names():
    return sorted({name for pair in RATIOS for name in pair[:2]})


def seconds_each(bench, core, repetitions, min_time):
    """Median seconds per step or frame of every bench the ratios name, and their pairs counters."""
    names = bench_names()
    bench_filter = "^(" + "|".join(re.escape(n) for n in names) + ")$"
    out = subprocess.run(
        ["taskset", "-c", str(core), bench, f"--benchmark_filter={bench_filter}",
         f"--benchmark_min_time={min_time}", f"--benchmark_repetitions={repetitions}",
         "--benchmark_enable_random_interleaving=true", "--benchmark_format=json"],
        capture_output=True, text=True, check=True).stdout
    runs, pairs = {}, {}
    for b in json.loads(out).get("benchmarks", []):
        if b.get("run_type") != "iteration":
            continue
        if b.get("error_occurred"):
            sys.exit(f"{b['name']}: {b.get('error_message')}")
        # The level benches time a fixed run of frames an iteration and give one frame apart.
        if "perFrame" in b:
            value = b["perFrame"]
        else:
            value = b["cpu_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        runs.setdefault(b["run_name"], []).append(value)
        if "pairs" in b:
            pairs.setdefault(b["run_name"], []).append(b["pairs"])
    missing = [n for n in names if n not in runs]
    if missing:
        sys.exit(f"{bench}: no figures for {', '.join(missing)}")
    return ({name: statistics.median(values) for name, values in runs.items()},
            {name: statistics.median(values) for name, values in pairs.items()})


def level_multiples(binary, core):
    """Per level: seconds of play over seconds of wall time, each level played headless by the bot."""
    out = []
    with tempfile.TemporaryDirectory() as data:
        for n in range(1, LEVELS + 1):
            start = time.monotonic()
            stats = subprocess.run(
                ["taskset", "-c", str(core), binary, "--headless", "--scene", f"Level {n}", "--autoplay",
                 "--seed", "1", "--until-level-end", "--data-dir", data, "--stats"],
                capture_output=True, text=True, check=True).stdout
            wall = time.monotonic() - start
            frames = re.search(r"^frames: (\d+)$", stats, re.MULTILINE)
            if not frames:
                sys.exit(f"{binary}: --stats gave no frame count for Level {n}")
            out.append((n, int(frames.group(1)) * FRAME_DT, wall))
    return out


def verdict(ok):
    return "met" if ok else "NOT met"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--core", type=int, default=1)
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--min-time", type=float, default=0.5, help="seconds a repetition runs at least")
    parser.add_argument("--bench", default=os.path.join(ROOT, "build/bench/convoy_bench"))
    parser.add_argument("--binary", default=os.path.join(ROOT, "build/convoy"))
    parser.add_argument("--no-levels", action="store_true", help="leave out the ten levels")
    args = parser.parse_args()
    for b in [args.bench] + ([] if args.no_levels else [args.binary]):
        if not os.access(b, os.X_OK):
            sys.exit(f"{b}: not an executable")

    print(f"core {args.core}, {args.repetitions} repetitions of at least {args.min_time} s, medians")
    figures, pairs = seconds_each(args.bench, args.core, args.repetitions, args.min_time)
    for ours, peer in SAME_WORLD:
        print(f"touching pairs, {ours}: {pairs[ours]:.0f}, {peer}: {pairs[peer]:.0f}")
        if abs(pairs[ours] - pairs[peer]) > PAIRS_TOLERANCE * pairs[peer]:
            sys.exit(f"{ours} and {peer} no longer step the same world")
    for num, den, goal in RATIOS:
        ratio = figures[num] / figures[den]
        print(f"{num} / {den}: {ratio:.2f} (goal at most {goal}: {verdict(ratio <= goal)}; "
              f"{figures[num] * 1e6:.0f} / {figures[den] * 1e6:.0f} us)")
    if args.no_levels:
        return
    levels = level_multiples(args.binary, args.core)
    played = sum(p for _, p, _ in levels)
    wall = sum(w for _, _, w in levels)
    slowest = min(levels, key=lambda lv: lv[1] / lv[2])
    print(f"ten levels headless: {played / wall:.0f}x real time (goal at least {LEVELS_GOAL}: "
          f"{verdict(played / wall >= LEVELS_GOAL)}; {played:.0f} s of play in {wall:.2f} s)")
    print(f"slowest level, Level {slowest[0]}: {slowest[1] / slowest[2]:.0f}x real time (goal at least "
          f"{SLOWEST_GOAL}: {verdict(slowest[1] / slowest[2] >= SLOWEST_GOAL)})")
    print("each level: " + ", ".join(f"{n}: {p / w:.0f}x" for n, p, w in levels))


if __name__ == "__main__":
    main()
