#!/usr/bin/env python3
"""Plays every level with the bot over many seeds and tabulates how the five cars fare.

Each run is `convoy --headless --scene "Level N" --autoplay --seed S --until-level-end`
with a trace; the trace's level.end line gives the scores and ranks, its ram and deliver
lines the counts. Runs go in parallel, one process each, on fresh data folders.

Writes build/league/league.csv (one row a run), build/league/league.png (mean scores by level
for the player and each rival, when matplotlib is there) and prints a summary a screen long.

usage: scripts/league.py [--binary build/convoy] [--seeds 20] [--levels 1-10] [--jobs N]
"""
import argparse
import csv
import json
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

NAMES = ["Player", "William", "Ashley", "Joshua", "Madison"]


def parse_levels(text):
    if "-" in text:
        lo, hi = text.split("-", 1)
        return list(range(int(lo), int(hi) + 1))
    return [int(x) for x in text.split(",")]


def play(binary, level, seed):
    with tempfile.TemporaryDirectory(prefix="league-") as tmp:
        trace = os.path.join(tmp, "trace.jsonl")
        cmd = [binary, "--headless", "--scene", f"Level {level}", "--autoplay", "--seed", str(seed),
               "--until-level-end", "--data-dir", os.path.join(tmp, "data"), "--trace", trace]
        proc = subprocess.run(cmd, capture_output=True, text=True)
        row = {"level": level, "seed": seed, "exit": proc.returncode}
        scores, ranks, rams, deliveries = None, None, 0, 0
        if os.path.exists(trace):
            with open(trace) as f:
                for line in f:
                    try:
                        ev = json.loads(line)
                    except ValueError:
                        continue
                    kind = ev.get("type")
                    if kind == "level.end" and scores is None:
                        scores, ranks = ev.get("scores"), ev.get("ranks")
                    elif kind == "ram":
                        rams += 1
                    elif kind == "deliver":
                        deliveries += 1
        if scores is None:
            row["error"] = (proc.stderr.strip().splitlines() or ["no level.end in the trace"])[-1]
            scores, ranks = [0] * 5, [0] * 5
        for name, score in zip(NAMES, scores):
            row[name] = score
        row["rank"] = ranks[0] + 1
        row["rams"] = rams
        row["deliveries"] = deliveries
        return row


def chart(rows, levels, path):
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is missing: no chart (apt-get install python3-matplotlib)")
        return
    fig, ax = plt.subplots(figsize=(9, 5))
    for name in NAMES:
        means = [sum(r[name] for r in rows if r["level"] == lv) / max(1, sum(1 for r in rows if r["level"] == lv))
                 for lv in levels]
        ax.plot(levels, means, marker="o", label=name, linewidth=2.5 if name == "Player" else 1.5)
    ax.set_xlabel("level")
    ax.set_ylabel("mean score")
    ax.set_xticks(levels)
    ax.set_title("League: mean score by level (bot-driven player)")
    ax.grid(alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(path, dpi=100)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--binary", default="build/convoy")
    ap.add_argument("--seeds", type=int, default=20)
    ap.add_argument("--levels", default="1-10")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--out", default="build/league")
    args = ap.parse_args()
    if not os.access(args.binary, os.X_OK):
        sys.exit(f"league: {args.binary} is not an executable; build first (make build)")
    levels = parse_levels(args.levels)
    runs = [(lv, s) for lv in levels for s in range(1, args.seeds + 1)]
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        rows = list(pool.map(lambda r: play(args.binary, *r), runs))

    os.makedirs(args.out, exist_ok=True)
    fields = ["level", "seed"] + NAMES + ["rank", "rams", "deliveries", "exit"]
    with open(os.path.join(args.out, "league.csv"), "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=fields, extrasaction="ignore")
        w.writeheader()
        w.writerows(rows)
    chart(rows, levels, os.path.join(args.out, "league.png"))

    print(f"{'level':>5} {'wins':>5} {'rank':>5} " + " ".join(f"{n:>8}" for n in NAMES) + f" {'rams':>5} {'deliv':>6}")
    for lv in levels:
        rs = [r for r in rows if r["level"] == lv]
        wins = sum(1 for r in rs if r["rank"] == 1)
        mean = lambda k: sum(r[k] for r in rs) / len(rs)
        print(f"{lv:>5} {wins:>2}/{len(rs):<2} {mean('rank'):>5.1f} " +
              " ".join(f"{mean(n):>8.1f}" for n in NAMES) + f" {mean('rams'):>5.1f} {mean('deliveries'):>6.1f}")
    failed = [r for r in rows if r.get("error") or r["exit"] != 0]
    for r in failed[:10]:
        print(f"level {r['level']} seed {r['seed']}: exit {r['exit']} {r.get('error', '')}")
    print(f"{len(rows)} runs, {len(failed)} failed; {args.out}/league.csv, {args.out}/league.png")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
