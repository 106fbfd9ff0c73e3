#!/usr/bin/env python3
"""Kill test of the saved progress: headless levels on one data folder, each SIGKILLed at
a random moment, then the store checked the way the next run would find it.

Every run plays a random level with the bot driving and taps the end screen's NextButton
(the reward writes), so kills land while the store opens, while it writes at the start of
a level, at its end and while the program exits. After each kill the store file is opened
read-only by SQLite (as the next run does before anything else) and compared with what
was known to be saved: the rows before the run, and every write the killed run reported in
its trace (the trace line follows the commit; a write the file refused would have printed a
warning, and any warning counts as a store fault).

Reported, and both must be 0:
  stores that would not open  the file would not open or read, failed SQLite's
                              quick_check, or a later run set it aside or refused it
  keys lost                   a key known to be saved is gone, or a level counter went back
Runs that end on their own with an error (a crash) are listed and counted apart; their
store is checked like a killed run's. Needs only Python's standard library and a built convoy binary. Exit status 0 when both
figures are 0, 1 otherwise.

  scripts/soak.py [--binary build/convoy] [--kills 1000] [--seed 1] [--keep DIR]
"""
import argparse
import json
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

LEVELS = ["Level %d" % n for n in range(1, 11)]
COUNTERS = ["level%sCounter" % w for w in
            ["One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten"]]


def read_store(path):
    """The rows of the store as the next run would see them: {key: value}, or raises."""
    if not os.path.exists(path):
        return {}
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=5)
    try:
        check = db.execute("PRAGMA quick_check").fetchone()[0]
        if check != "ok":
            raise sqlite3.DatabaseError("quick_check: " + check)
        tables = {r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
        if "kv" not in tables:
            return {}
        return {k: (i if i is not None else s) for k, i, s in db.execute("SELECT key, ival, sval FROM kv")}
    finally:
        db.close()


def traced_writes(trace_path):
    """The store.set lines a run wrote: [(key, value)] in order (a cut last line is skipped)."""
    writes = []
    try:
        with open(trace_path, "rb") as f:
            for raw in f:
                try:
                    line = json.loads(raw)
                except ValueError:
                    continue  # the line the kill cut short
                if line.get("type") == "store.set":
                    writes.append((line["key"], line["value"]))
    except FileNotFoundError:
        pass
    return writes


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--binary", default=os.path.join(here, "..", "build", "convoy"))
    ap.add_argument("--assets", default=os.path.join(here, "..", "assets"))
    ap.add_argument("--kills", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--keep", help="use this data folder and keep it (default: a temporary one)")
    args = ap.parse_args()
    rng = random.Random(args.seed)

    work = tempfile.mkdtemp(prefix="convoy-soak-")
    # A copy of its own, so that a rebuild during the soak changes nothing under it.
    binary = os.path.join(work, "convoy")
    shutil.copy2(args.binary, binary)
    data = os.path.abspath(args.keep) if args.keep else os.path.join(work, "data")
    os.makedirs(data, exist_ok=True)
    store = os.path.join(data, "progress.sqlite")
    trace = os.path.join(work, "trace.jsonl")
    taps = os.path.join(work, "taps.jsonl")
    with open(taps, "w") as f:
        for i in range(0, 800):  # the end screen comes at about 100 s of game time
            f.write(json.dumps({"t": 60 + i * 0.5, "tap": "NextButton"}) + "\n")

    # How long a whole run of each level takes here (levels differ), so that kills spread
    # over all of it, its end and its exit included.
    whole = {}
    for level in LEVELS:
        start = time.monotonic()
        subprocess.run([binary, "--headless", "--scene", level, "--autoplay", "--until-level-end",
                        "--grace", "3", "--assets", args.assets, "--data-dir", data, "--input", taps,
                        "--trace", trace],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        whole[level] = max(0.05, time.monotonic() - start)

    known = read_store(store)
    kills = runs = finished = failed = after_end = 0
    bad_stores = lost_keys = 0
    problems = []
    started = time.monotonic()
    while kills < args.kills:
        runs += 1
        level = rng.choice(LEVELS)
        # A third of the kills aim at the start (the store opening, the first writes).
        delay = rng.uniform(0, 0.08) if rng.random() < 1 / 3 else rng.uniform(0, whole[level] * 1.3)
        if os.path.exists(trace):
            os.remove(trace)
        proc = subprocess.Popen([binary, "--headless", "--scene", level, "--autoplay", "--until-level-end",
                                 "--grace", "3", "--assets", args.assets, "--data-dir", data, "--input", taps,
                                 "--trace", trace],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            _, err = proc.communicate(timeout=delay)
            finished += 1
            killed = False
        except subprocess.TimeoutExpired:
            proc.send_signal(signal.SIGKILL)
            _, err = proc.communicate()
            killed = proc.returncode == -signal.SIGKILL
            if killed:
                kills += 1
            else:
                finished += 1
        err = err.decode(errors="replace")
        if "progress" in err and ("store" in err or "saved" in err):
            bad_stores += 1
            problems.append("run %d (%s): exit %s: %s" % (runs, level, proc.returncode, err.strip()[:300]))
        elif not killed and proc.returncode != 0:
            # Not the store's doing, but worth knowing; its store is checked like a killed one's.
            failed += 1
            problems.append("run %d (%s) failed on its own: exit %s %s" % (runs, level, proc.returncode,
                                                                          err.strip()[:200]))
        if any(".corrupt-" in name for name in os.listdir(data)):
            bad_stores += 1
            problems.append("run %d (%s): a store was set aside" % (runs, level))
            for name in os.listdir(data):
                if ".corrupt-" in name:
                    os.rename(os.path.join(data, name), os.path.join(work, name))
        try:
            now = read_store(store)
        except sqlite3.Error as e:
            bad_stores += 1
            problems.append("run %d (%s): the store would not open: %s" % (runs, level, e))
            continue

        expected = dict(known)
        writes = traced_writes(trace)
        for key, value in writes:
            expected[key] = value
        if killed and any(key == "AvailableMoney" for key, _ in writes):
            after_end += 1  # killed after the level's reward was saved
        for key, value in expected.items():
            if key not in now:
                lost_keys += 1
                problems.append("run %d (%s): lost %r (last saved %r)" % (runs, level, key, value))
            elif key in COUNTERS and isinstance(value, int) and isinstance(now[key], int) and now[key] < value:
                lost_keys += 1
                problems.append("run %d (%s): %s went back from %d to %d" % (runs, level, key, value, now[key]))
        known = now
        if kills and kills % 100 == 0 and killed:
            print("%d kills, %d runs, %.0f s" % (kills, runs, time.monotonic() - started), flush=True)

    # The next player's run opens it as it was left.
    final = subprocess.run([binary, "--headless", "--scene", LEVELS[0], "--seconds", "0.2", "--assets",
                            args.assets, "--data-dir", data], capture_output=True, text=True)
    if final.returncode != 0 or "warning" in final.stderr:
        bad_stores += 1
        problems.append("final run: exit %d: %s" % (final.returncode, final.stderr.strip()[:300]))

    for p in problems[:20]:
        print(p)
    counters = {k: v for k, v in sorted(known.items()) if k in COUNTERS}
    print("runs: %d (killed %d, finished %d, of which %d failed on their own), a whole run %.2f-%.2f s, %.0f s in all" %
          (runs, kills, finished, failed, min(whole.values()), max(whole.values()), time.monotonic() - started))
    print("kills after the level's reward was saved: %d" % after_end)
    print("keys in the store at the end: %d; level counters: %s" % (len(known), counters))
    print("stores that would not open: %d" % bad_stores)
    print("keys lost: %d" % lost_keys)
    shutil.rmtree(work, ignore_errors=True)  # the data folder too, unless --keep put it elsewhere
    return 0 if bad_stores == 0 and lost_keys == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
