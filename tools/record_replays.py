#!/usr/bin/env python3
"""Records the replays under tests/replays/ again: each session is played in a window under
Xvfb with real pointer events (tests/replays/play_in_window.sh), then played back headless;
what the playback ends with is written next to the replay as NAME.expect.json, which the
replays test compares with.

    python3 tools/record_replays.py BUILD/convoy

Run it when the replays test says a replay was recorded by another build."""
import json
import os
import sqlite3
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REPLAYS = os.path.join(ROOT, "tests", "replays")

# name, session of play_in_window.sh, seconds, saved progress at start
SESSIONS = [
    ("level-one-drags", "level", 12, {}),
    ("menu-to-next-with-progress", "menu", 125,
     {"AvailableMoney": 4321, "Tutorial": 1, "CurrentLevel": 3, "MarketLevel": "Level 3", "CarLocks1": 1}),
]


def seed_store(data_dir, values):
    os.makedirs(data_dir, exist_ok=True)
    db = sqlite3.connect(os.path.join(data_dir, "progress.sqlite"))
    db.execute("CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, ival INTEGER, sval TEXT,"
               " CHECK ((ival IS NULL) <> (sval IS NULL)))")
    for key, value in values.items():
        if isinstance(value, int):
            db.execute("INSERT INTO kv VALUES (?, ?, NULL)", (key, value))
        else:
            db.execute("INSERT INTO kv VALUES (?, NULL, ?)", (key, value))
    db.commit()
    db.close()


def fnv1a64(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


def expectation(trace_file, dump_file):
    """What the replays test compares: the level results, the store's keys at the end, how
    many events of each type the trace holds, and a hash of the whole trace."""
    with open(trace_file, "rb") as f:
        raw = f.read()
    events, scores = {}, []
    for line in raw.decode().splitlines():
        event = json.loads(line)
        events[event["type"]] = events.get(event["type"], 0) + 1
        if event["type"] == "level.end":
            scores.append(event.get("scores"))
    with open(dump_file) as f:
        store = json.load(f)["store"]
    return {"scores": scores, "store": store, "events": dict(sorted(events.items())), "traceHash": fnv1a64(raw)}


def record(convoy, name, session, seconds, progress, work):
    data = os.path.join(work, name)
    if progress:
        seed_store(data, progress)
    replay = os.path.join(REPLAYS, name + ".replay")
    window_trace = os.path.join(work, name + ".window.trace")
    subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1080x1920x24", os.path.join(REPLAYS, "play_in_window.sh"),
                    session, convoy, data, replay, window_trace, str(seconds)], check=True)
    trace, dump = os.path.join(work, name + ".trace"), os.path.join(work, name + ".dump")
    subprocess.run([convoy, "--replay", replay, "--trace", trace, "--dump", dump], check=True)
    with open(trace, "rb") as a, open(window_trace, "rb") as b:
        if a.read() != b.read():
            sys.exit("record_replays.py: %s: the playback's trace is not the window's" % name)
    with open(os.path.join(REPLAYS, name + ".expect.json"), "w") as f:
        json.dump(expectation(trace, dump), f, indent=1, sort_keys=True)
        f.write("\n")
    print("recorded", name)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    convoy = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="convoy-record-") as work:
        for name, session, seconds, progress in SESSIONS:
            record(convoy, name, session, seconds, progress, work)


if __name__ == "__main__":
    main()
