#!/usr/bin/env python3
"""Compares benchmark builds side by side on one core.

This machine's speed drifts by 10-15 % over minutes, more than most changes are worth, so one
build's figure against an older one proves little. This runs the builds in turns, a few
repetitions each round (the order flips every round), and prints per build the median of the
rounds' best times and the median of its paired difference to the first build.

usage: scripts/bench_compare.py [--rounds N] [--core C] FILTER BENCH_BINARY...
e.g.:  scripts/bench_compare.py BM_LevelTick /tmp/before/convoy_bench build/bench/convoy_bench
"""
import argparse
import json
import os
import statistics
import subprocess
import sys


def best_time(binary, bench_filter, core):
    out = subprocess.run(
        ["taskset", "-c", str(core), binary, f"--benchmark_filter={bench_filter}", "--benchmark_min_time=0.2",
         "--benchmark_repetitions=3", "--benchmark_format=json"],
        capture_output=True, text=True, check=True).stdout
    times = [b["real_time"] for b in json.loads(out or "{}").get("benchmarks", []) if b.get("run_type") == "iteration"]
    if not times:
        sys.exit(f"{binary}: no benchmark matches {bench_filter!r}")
    return min(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--core", type=int, default=1)
    parser.add_argument("filter", help="one benchmark, as --benchmark_filter takes it")
    parser.add_argument("binaries", nargs="+")
    args = parser.parse_args()
    for b in args.binaries:
        if not os.access(b, os.X_OK):
            sys.exit(f"{b}: not an executable")

    best = {b: [] for b in args.binaries}
    for r in range(args.rounds):
        for b in (args.binaries if r % 2 == 0 else reversed(args.binaries)):
            best[b].append(best_time(b, args.filter, args.core))
    first = best[args.binaries[0]]
    for b in args.binaries:
        diff = [x - y for x, y in zip(best[b], first)]
        faster = sum(1 for d in diff if d < 0)
        print(f"{b}: median of round bests {statistics.median(best[b]):.1f}, "
              f"paired difference {statistics.median(diff):+.1f} (faster in {faster} of {len(diff)} rounds)")


if __name__ == "__main__":
    main()
