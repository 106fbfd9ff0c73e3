#!/usr/bin/env python3
"""Kill test of the saved progress and the analytics outbox: headless runs SIGKILLed at a
random moment, then the data folder checked the way the next run would find it. Three
parts, each on a data folder of its own (a count of 0 skips a part):

Levels (--kills):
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
store is checked like a killed run's.

Purchases (--purchase-kills): "Car Select" with money seeded in the store and an input
script that presses the cards' buy controls (SelectionUI.TakeACar, what each BuyButton
calls) at random moments, killed among them. After each kill the money and the cars bought
must add up: money before = money after + the prices of the cars newly bought (no money
lost, no car without its price paid, no price paid without its car), and no car is
un-bought. When every car is bought the store goes back to the seed.
  purchase faults             runs after which that did not hold

Analytics backlog (--analytics-kills): levels with --analytics-url at a port where nothing
listens (the collector is down), killed at random, so the reports pile up in the outbox.
After each kill every report id ever seen in the outbox must still be there (nothing can
have been delivered) and each run's ids "<run>-<n>" must run 1..n without a gap; a run id
seen before is a reuse. At the end a loopback collector is started and runs drain the
outbox; every id made must have been delivered.
  reports lost                made (in the outbox) but gone before delivery, or never delivered
  ids reused                  one id on two different reports
  repeats                     reports delivered again (allowed: delivery is at least once; listed)

Needs only Python's standard library and a built convoy binary. Exit status 0 when every
fault figure is 0, 1 otherwise.

  scripts/soak.py [--binary build/convoy] [--kills 1000] [--purchase-kills 300]
                  [--analytics-kills 100] [--seed 1] [--keep DIR]
"""
import argparse
import http.server
import json
import os
import random
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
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


def traced_lines(trace_path, kind):
    """The trace lines of one type a run wrote, in order (the line a kill cut short is skipped)."""
    try:
        with open(trace_path, "rb") as f:
            for raw in f:
                try:
                    line = json.loads(raw)
                except ValueError:
                    continue  # the line the kill cut short
                if line.get("type") == kind:
                    yield line
    except FileNotFoundError:
        return


def traced_writes(trace_path):
    """The store.set lines a run wrote: [(key, value)] in order."""
    return [(line["key"], line["value"]) for line in traced_lines(trace_path, "store.set")]


def run_maybe_killed(cmd, delay):
    """Runs cmd and SIGKILLs it after `delay` seconds unless it ended first.
    Returns (killed, return code, stderr text)."""
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        _, err = proc.communicate(timeout=delay)
        killed = False
    except subprocess.TimeoutExpired:
        proc.send_signal(signal.SIGKILL)
        _, err = proc.communicate()
        killed = proc.returncode == -signal.SIGKILL
    return killed, proc.returncode, err.decode(errors="replace")


def seconds_of_a_run(cmd):
    start = time.monotonic()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return max(0.05, time.monotonic() - start)


def remove(path):
    if os.path.exists(path):
        os.remove(path)


class Soak:
    """What the parts share: the binary's copy, the assets, the random source, the report."""

    def __init__(self, binary, assets, work, rng):
        self.binary, self.assets, self.work, self.rng = binary, assets, work, rng
        self.problems = []
        self.lines = []

    def data_folder(self, name):
        path = os.path.join(self.work, name)
        os.makedirs(path, exist_ok=True)
        return path

    def command(self, scene, data, *more):
        return [self.binary, "--headless", "--scene", scene, "--assets", self.assets, "--data-dir", data] + list(more)

    def problem(self, text):
        self.problems.append(text)

    def report(self, text):
        self.lines.append(text)


# --- levels: the saved progress -----------------------------------------------------------------

def soak_levels(soak, kill_count, data):
    """Returns (stores that would not open, keys lost)."""
    rng, work = soak.rng, soak.work
    store = os.path.join(data, "progress.sqlite")
    trace = os.path.join(work, "trace.jsonl")
    taps = os.path.join(work, "taps.jsonl")
    with open(taps, "w") as f:
        for i in range(0, 800):  # the end screen comes at about 100 s of game time
            f.write(json.dumps({"t": 60 + i * 0.5, "tap": "NextButton"}) + "\n")

    def level_run(level):
        return soak.command(level, data, "--autoplay", "--until-level-end", "--grace", "3", "--input", taps,
                            "--trace", trace)

    # How long a whole run of each level takes here (levels differ), so that kills spread
    # over all of it, its end and its exit included.
    whole = {level: seconds_of_a_run(level_run(level)) for level in LEVELS}

    known = read_store(store)
    kills = runs = finished = failed = after_end = 0
    bad_stores = lost_keys = 0
    started = time.monotonic()
    while kills < kill_count:
        runs += 1
        level = rng.choice(LEVELS)
        # A third of the kills aim at the start (the store opening, the first writes).
        delay = rng.uniform(0, 0.08) if rng.random() < 1 / 3 else rng.uniform(0, whole[level] * 1.3)
        remove(trace)
        killed, code, err = run_maybe_killed(level_run(level), delay)
        if killed:
            kills += 1
        else:
            finished += 1
        if "progress" in err and ("store" in err or "saved" in err):
            bad_stores += 1
            soak.problem("run %d (%s): exit %s: %s" % (runs, level, code, err.strip()[:300]))
        elif not killed and code != 0:
            # Not the store's doing, but worth knowing; its store is checked like a killed one's.
            failed += 1
            soak.problem("run %d (%s) failed on its own: exit %s %s" % (runs, level, code, err.strip()[:200]))
        if any(".corrupt-" in name for name in os.listdir(data)):
            bad_stores += 1
            soak.problem("run %d (%s): a store was set aside" % (runs, level))
            for name in os.listdir(data):
                if ".corrupt-" in name:
                    os.rename(os.path.join(data, name), os.path.join(work, name))
        try:
            now = read_store(store)
        except sqlite3.Error as e:
            bad_stores += 1
            soak.problem("run %d (%s): the store would not open: %s" % (runs, level, e))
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
                soak.problem("run %d (%s): lost %r (last saved %r)" % (runs, level, key, value))
            elif key in COUNTERS and isinstance(value, int) and isinstance(now[key], int) and now[key] < value:
                lost_keys += 1
                soak.problem("run %d (%s): %s went back from %d to %d" % (runs, level, key, value, now[key]))
        known = now
        if kills and kills % 100 == 0 and killed:
            print("levels: %d kills, %d runs, %.0f s" % (kills, runs, time.monotonic() - started), flush=True)

    # The next player's run opens it as it was left.
    final = subprocess.run(soak.command(LEVELS[0], data, "--seconds", "0.2"), capture_output=True, text=True)
    if final.returncode != 0 or "warning" in final.stderr:
        bad_stores += 1
        soak.problem("final run: exit %d: %s" % (final.returncode, final.stderr.strip()[:300]))

    counters = {k: v for k, v in sorted(known.items()) if k in COUNTERS}
    soak.report("levels: runs: %d (killed %d, finished %d, of which %d failed on their own), a whole run "
                "%.2f-%.2f s, %.0f s in all" % (runs, kills, finished, failed, min(whole.values()),
                                                max(whole.values()), time.monotonic() - started))
    soak.report("levels: kills after the level's reward was saved: %d" % after_end)
    soak.report("levels: keys in the store at the end: %d; level counters: %s" % (len(known), counters))
    soak.report("levels: stores that would not open: %d" % bad_stores)
    soak.report("levels: keys lost: %d" % lost_keys)
    return bad_stores, lost_keys


# --- purchases: money and cars in "Car Select" ----------------------------------------------------

SEED_MONEY = 100000


def car_prices(assets):
    """{car id: price} from the garage scene's Car components."""
    with open(os.path.join(assets, "scenes", "Car Select.json")) as f:
        scene = json.load(f)
    prices = {}
    stack = list(scene.get("objects", []))
    while stack:
        o = stack.pop()
        stack.extend(o.get("children", []))
        for c in o.get("components", []):
            if c.get("type") == "Car":
                fields = c.get("fields", {})
                prices[int(fields.get("_carID", 0))] = int(fields.get("_carPrice", 0))
    return prices


def write_rows(store, rows, erase=()):
    db = sqlite3.connect(store, timeout=5)
    try:
        with db:
            for key in erase:
                db.execute("DELETE FROM kv WHERE key = ?", (key,))
            for key, value in rows.items():
                db.execute("INSERT OR REPLACE INTO kv(key, ival, sval) VALUES (?, ?, NULL)", (key, value))
    finally:
        db.close()


def bought_cars(rows, prices):
    return {car for car in prices if rows.get("Car%d" % car) == 1}


def purchase_script(rng, path, cars):
    """Buy presses at random moments of the first 1.5 s, each card's at least once, some twice
    (a bought card's press must cost nothing)."""
    presses = [rng.choice(cars) for _ in range(len(cars))] + list(cars)
    times = sorted(rng.uniform(0, 1.5) for _ in presses)
    rng.shuffle(presses)
    with open(path, "w") as f:
        for t, car in zip(times, presses):
            f.write(json.dumps({"t": round(t, 3), "call": "SelectionUI.TakeACar", "arg": car}) + "\n")


def soak_purchases(soak, kill_count, data):
    """Returns the number of purchase faults."""
    rng = soak.rng
    prices = car_prices(soak.assets)
    buyable = sorted(car for car in prices if car != 0)  # the first car comes with the game
    store = os.path.join(data, "progress.sqlite")
    script = os.path.join(soak.work, "buy.jsonl")
    trace = os.path.join(soak.work, "buy-trace.jsonl")

    def garage_run():
        return soak.command("Car Select", data, "--seconds", "2", "--input", script, "--trace", trace)

    def reseed():
        write_rows(store, {"AvailableMoney": SEED_MONEY}, erase=["Car%d" % car for car in buyable])

    subprocess.run(soak.command("Car Select", data, "--seconds", "0.1"), capture_output=True, check=False)
    reseed()
    purchase_script(rng, script, buyable)
    whole = seconds_of_a_run(garage_run())
    reseed()

    kills = runs = finished = faults = bought = traced_buys = reseeds = 0
    started = time.monotonic()
    while kills < kill_count:
        runs += 1
        before = read_store(store)
        if bought_cars(before, prices) >= set(buyable):
            reseed()
            reseeds += 1
            before = read_store(store)
        purchase_script(rng, script, buyable)
        remove(trace)
        killed, code, err = run_maybe_killed(garage_run(), rng.uniform(0, whole * 1.2))
        kills += killed
        finished += not killed
        if not killed and code != 0:
            faults += 1
            soak.problem("purchase run %d failed on its own: exit %s %s" % (runs, code, err.strip()[:200]))
        try:
            after = read_store(store)
        except sqlite3.Error as e:
            faults += 1
            soak.problem("purchase run %d: the store would not open: %s" % (runs, e))
            reseed()
            continue
        had, has = bought_cars(before, prices), bought_cars(after, prices)
        new = has - had
        paid = before.get("AvailableMoney", 0) - after.get("AvailableMoney", 0)
        price = sum(prices[car] for car in new)
        bought += len(new)
        traced_buys += sum(1 for _ in traced_lines(trace, "garage.buy"))
        if had - has or paid != price:
            faults += 1
            soak.problem("purchase run %d (killed %s): money %s -> %s, cars %s -> %s: paid %d for cars costing %d"
                         % (runs, killed, before.get("AvailableMoney"), after.get("AvailableMoney"),
                            sorted(had), sorted(has), paid, price))
        if kills and kills % 100 == 0 and killed:
            print("purchases: %d kills, %d runs, %.0f s" % (kills, runs, time.monotonic() - started), flush=True)

    soak.report("purchases: runs: %d (killed %d, finished %d), a whole run %.2f s, %.0f s in all"
                % (runs, kills, finished, whole, time.monotonic() - started))
    soak.report("purchases: cars bought: %d (garage.buy lines that reached the trace: %d), store reseeded %d times"
                % (bought, traced_buys, reseeds))
    soak.report("purchases: purchase faults: %d" % faults)
    return faults


# --- analytics: the outbox while the collector is down ----------------------------------------------

def outbox_ids(store):
    """{id: body} of the reports waiting in the outbox."""
    if not os.path.exists(store):
        return {}
    db = sqlite3.connect("file:%s?mode=ro" % store, uri=True, timeout=5)
    try:
        tables = {r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
        if "analytics_outbox" not in tables:
            return {}
        return dict(db.execute("SELECT id, body FROM analytics_outbox"))
    finally:
        db.close()


def split_id(report_id):
    run, _, n = report_id.rpartition("-")
    return run, int(n) if n.isdigit() else -1


class Collector:
    """A loopback HTTP collector that keeps every report it is sent, repeats included."""

    def __init__(self):
        received = self.received = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                try:
                    for report in json.loads(body):
                        received.append((report.get("id"), json.dumps(report, sort_keys=True)))
                    self.send_response(200)
                except ValueError:
                    self.send_response(400)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/collect" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def soak_analytics(soak, kill_count, data):
    """Returns (reports lost, ids reused)."""
    rng = soak.rng
    store = os.path.join(data, "progress.sqlite")
    # A port bound but not listening: connections to it are refused, and nothing else can
    # take it while the collector is down.
    down = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    down.bind(("127.0.0.1", 0))
    dead_url = "http://127.0.0.1:%d/collect" % down.getsockname()[1]

    def backlog_run(level):
        return soak.command(level, data, "--autoplay", "--until-level-end", "--grace", "1",
                            "--analytics-url", dead_url)

    whole = {level: seconds_of_a_run(backlog_run(level)) for level in LEVELS[:3]}
    made = dict(outbox_ids(store))  # id -> body, every report seen in the outbox
    runs_seen = {split_id(i)[0] for i in made}
    kills = runs = finished = lost = reused = 0
    started = time.monotonic()
    while kills < kill_count:
        runs += 1
        level = rng.choice(list(whole))
        delay = rng.uniform(0, 0.1) if rng.random() < 1 / 3 else rng.uniform(0, whole[level] * 1.3)
        killed, code, err = run_maybe_killed(backlog_run(level), delay)
        kills += killed
        finished += not killed
        if not killed and code != 0:
            lost += 1
            soak.problem("analytics run %d (%s) failed on its own: exit %s %s" % (runs, level, code, err.strip()[:200]))
        try:
            now = outbox_ids(store)
        except sqlite3.Error as e:
            lost += 1
            soak.problem("analytics run %d: the outbox would not open: %s" % (runs, e))
            continue
        gone = set(made) - set(now)
        if gone:
            lost += len(gone)
            soak.problem("analytics run %d: %d reports left the outbox with the collector down, e.g. %s"
                         % (runs, len(gone), sorted(gone)[0]))
        new = {i: b for i, b in now.items() if i not in made}
        by_run = {}
        for i in new:
            run, n = split_id(i)
            by_run.setdefault(run, []).append(n)
        for run, numbers in by_run.items():
            if run in runs_seen:
                reused += len(numbers)
                soak.problem("analytics run %d: run id %s was used before" % (runs, run))
            missing = set(range(1, max(numbers) + 1)) - set(numbers)
            if missing:
                lost += len(missing)
                soak.problem("analytics run %d: reports %s of run %s are not in the outbox" % (runs, sorted(missing), run))
            runs_seen.add(run)
        for i, b in now.items():
            if i in made and made[i] != b:
                reused += 1
                soak.problem("analytics run %d: report %s changed in the outbox" % (runs, i))
        made.update(new)
        if kills and kills % 100 == 0 and killed:
            print("analytics: %d kills, %d runs, %d reports waiting, %.0f s"
                  % (kills, runs, len(now), time.monotonic() - started), flush=True)
    down.close()

    # The collector comes back: runs drain the backlog (each sends what waits, then its own).
    collector = Collector()
    drains = 0
    while drains < 20:
        drains += 1
        subprocess.run(soak.command("Menu Scene", data, "--seconds", "2", "--analytics-url", collector.url),
                       capture_output=True, check=False)
        waiting = outbox_ids(store)
        if not waiting:
            break
    collector.close()
    delivered = {}
    for i, body in collector.received:
        delivered.setdefault(i, set()).add(body)
    drained_made = {i for i in delivered if i not in made}  # the drain runs' own reports
    never = set(made) - set(delivered)
    lost += len(never)
    if never:
        soak.problem("analytics: %d reports never delivered, e.g. %s" % (len(never), sorted(never)[0]))
    for i, bodies in delivered.items():
        if len(bodies) > 1 or (i in made and json.dumps(json.loads(made[i]), sort_keys=True) not in bodies):
            reused += 1
            soak.problem("analytics: id %s came on different reports" % i)
    repeats = len(collector.received) - len(delivered)
    left = len(outbox_ids(store))
    if left:
        lost += left
        soak.problem("analytics: %d reports still wait after %d drain runs" % (left, drains))

    soak.report("analytics: runs: %d (killed %d, finished %d) with the collector down, %.0f s in all"
                % (runs, kills, finished, time.monotonic() - started))
    soak.report("analytics: reports made while down: %d from %d runs; delivered at the end by %d runs: %d distinct ids "
                "(%d of them the drain runs' own), %d repeats" % (len(made), len(runs_seen), drains, len(delivered),
                                                                 len(drained_made), repeats))
    soak.report("analytics: reports lost: %d" % lost)
    soak.report("analytics: ids reused: %d" % reused)
    return lost, reused


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--binary", default=os.path.join(here, "..", "build", "convoy"))
    ap.add_argument("--assets", default=os.path.join(here, "..", "assets"))
    ap.add_argument("--kills", type=int, default=1000, help="kills of level runs")
    ap.add_argument("--purchase-kills", type=int, default=300, help="kills of runs buying cars")
    ap.add_argument("--analytics-kills", type=int, default=100, help="kills of runs with the collector down")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--keep", help="the levels' data folder, kept (default: a temporary one)")
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="convoy-soak-")
    # A copy of its own, so that a rebuild during the soak changes nothing under it.
    binary = os.path.join(work, "convoy")
    shutil.copy2(args.binary, binary)
    soak = Soak(binary, os.path.abspath(args.assets), work, random.Random(args.seed))
    faults = 0
    if args.kills > 0:
        data = os.path.abspath(args.keep) if args.keep else soak.data_folder("data")
        os.makedirs(data, exist_ok=True)
        faults += sum(soak_levels(soak, args.kills, data))
    if args.purchase_kills > 0:
        faults += soak_purchases(soak, args.purchase_kills, soak.data_folder("garage"))
    if args.analytics_kills > 0:
        faults += sum(soak_analytics(soak, args.analytics_kills, soak.data_folder("outbox")))

    if soak.problems:
        print("--- problems (first 20 of %d)" % len(soak.problems))
        for p in soak.problems[:20]:
            print(p)
    print("--- summary")
    for line in soak.lines:
        print(line)
    shutil.rmtree(work, ignore_errors=True)  # the data folders too, unless --keep put one elsewhere
    return 0 if faults == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
