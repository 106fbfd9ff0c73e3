#!/usr/bin/env python3
"""Plays every level with the bot over many seeds and tabulates how the five cars fare.

Each run is `convoy --headless --scene "Level N" --autoplay --seed S --until-level-end`
with a trace ("tutorial" in --levels plays "Tutorial Level", its panel's button tapped
whenever it shows, as a player would); the trace's level.end line gives the scores and
ranks, its ram and deliver lines the counts. Runs go in parallel, one process each, on fresh data folders.

Writes build/league/league.csv (one row a run), build/league/league.png (mean scores by level
for the player and each rival, when matplotlib is there) and prints a summary a screen long.

usage: scripts/league.py [--binary build/convoy] [--seeds 20] [--levels tutorial,1-10] [--jobs N]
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
TUTORIAL = "tutorial"
# The tutorial stops play behind its panel until the panel's button is tapped; tapping it
# often is harmless while no panel shows (the tap finds no active button).
TUTORIAL_TAP_EVERY, TUTORIAL_TAPS_UNTIL = 0.7, 200


def parse_levels(text):
    """"tutorial,1-10" -> ["tutorial", 1, ..., 10]: numbers, ranges and the tutorial."""
    levels = []
    for part in text.split(","):
        part = part.strip()
        if part == TUTORIAL:
            levels.append(TUTORIAL)
        elif "-" in part:
            lo, hi = part.split("-", 1)
            levels += list(range(int(lo), int(hi) + 1))
        else:
            levels.append(int(part))
    return levels


def scene_of(level):
    return "Tutorial Level" if level == TUTORIAL else f"Level {level}"


def write_tutorial_taps(path):
    with open(path, "w") as f:
        t = TUTORIAL_TAP_EVERY
        while t < TUTORIAL_TAPS_UNTIL:
            f.write(json.dumps({"t": round(t, 3), "tap": "TutorialButton"}) + "\n")
            t += TUTORIAL_TAP_EVERY


def play(binary, level, seed):
    with tempfile.TemporaryDirectory(prefix="league-") as tmp:
        trace = os.path.join(tmp, "trace.jsonl")
        cmd = [binary, "--headless", "--scene", scene_of(level), "--autoplay", "--seed", str(seed),
               "--until-level-end", "--data-dir", os.path.join(tmp, "data"), "--trace", trace]
        if level == TUTORIAL:
            taps = os.path.join(tmp, "taps.jsonl")
            write_tutorial_taps(taps)
            cmd += ["--input", taps]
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
        ax.plot(range(len(levels)), means, marker="o", label=name, linewidth=2.5 if name == "Player" else 1.5)
    ax.set_xlabel("level")
    ax.set_ylabel("mean score")
    ax.set_xticks(range(len(levels)), [str(lv) for lv in levels])
    ax.set_title("League: mean score by level (bot-driven player)")
    ax.grid(alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(path, dpi=100)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--binary", default="build/convoy")
    ap.add_argument("--seeds", type=int, default=20)
    ap.add_argument("--levels", default="tutorial,1-10")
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

    print(f"{'level':>8} {'wins':>5} {'rank':>5} " + " ".join(f"{n:>8}" for n in NAMES) + f" {'rams':>5} {'deliv':>6}")
    for lv in levels:
        rs = [r for r in rows if r["level"] == lv]
        wins = sum(1 for r in rs if r["rank"] == 1)
        mean = lambda k: sum(r[k] for r in rs) / len(rs)
        print(f"{str(lv):>8} {wins:>2}/{len(rs):<2} {mean('rank'):>5.1f} " +
              " ".join(f"{mean(n):>8.1f}" for n in NAMES) + f" {mean('rams'):>5.1f} {mean('deliveries'):>6.1f}")
    failed = [r for r in rows if r.get("error") or r["exit"] != 0]
    for r in failed[:10]:
        print(f"level {r['level']} seed {r['seed']}: exit {r['exit']} {r.get('error', '')}")
    print(f"{len(rows)} runs, {len(failed)} failed; {args.out}/league.csv, {args.out}/league.png")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
