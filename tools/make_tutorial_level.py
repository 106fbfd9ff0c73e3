#!/usr/bin/env python3
"""Writes the scene "Tutorial Level" (assets/scenes/Tutorial Level.json).

The tutorial is a small, gentle level with "Level 1"'s managers, cars, camera and match
screens (read from "Level 1.json" when this runs, so the screens stay one design) and a map of
its own: a short walled yard, one group of waiting people straight ahead of the start line and
another off to the side, each marked by a pick-up pad whose first sighting stops play, arrows
over the people of those groups, a stop where more people keep appearing, two assembly points
and the last one. Its rivals are slower than the player's car, so a first-timer can win.

What it adds for the tutorial:
- "Tutorial" with the instruction panel (a page per stop, worded for the steering in use, and
  after the last one a page on ramming; each page's button calls the step hook, starts play and
  closes the panel, or turns to the next page), the indicator panel of the last step and the
  tutorial camera's animator;
- the camera's lens as a child of the follow rig, so the tutorial's camera moves (played in
  unscaled time, while the clock is frozen) offset the lens from the rig and return to it;
- no start button: the first panel's button starts play.

Leaving the tutorial leads to "Level 1" and keeps the saved level number at 1 (the tutorial's
game manager bounds the level number at 1, so the advance on leaving wraps back to 1).

Run as python3 tools/make_tutorial_level.py [OUTPUT_FOLDER]
"""
import copy
import json
import os

from asset_files import REPO_ASSETS, output_folder, subfolder, write_json
from make_game_templates import shirt_override


# What the tutorial keeps of "Level 1": everything but its map and its start button.
MAP_NAMES = {"Ground", "Road", "Ramp", "RampBase", "Stone", "Wall", "Crate"}
MAP_TEMPLATES = {"Person", "AssemblyPoint", "LastAssemblyPoint"}

X_HALF = 22        # the yard: x from -X_HALF to X_HALF, z from Z_MIN to Z_MAX
Z_MIN, Z_MAX = -30, 46
START_Z = -25      # the start line; the camera first sees the ground up to about z = 19
GROUPS = {         # pick-up pad (its name is the camera move it plays) -> centre
    "ShowPassengers": (0, 30),
    "ShowMorePassengers": (-15, 40),
}
POINTS = ((14, 12), (-14, -10))  # the assembly points before the last, in opening order
LAST_POINT = (-13, 14)
SPAWNER = (6, 0, -6)   # a stop where waiting people keep appearing
# A first-timer should be able to win here: the rivals drive slower than the player's car (8).
RIVAL_SPEED = 7.0


def mesh(kind, size, color, shadows=True):
    return {"type": "MeshRenderer", "fields": {"kind": kind, "size": size, "color": color, "castShadows": shadows}}


def block(oid, name, tag, pos, size, color, shadows=True):
    return {"id": oid, "name": name, "tag": tag, "transform": {"position": pos},
            "components": [{"type": "BoxCollider", "fields": {"size": size}}, mesh("Box", size, color, shadows)]}


def rect(anchor_min, anchor_max, size, pos=(0, 0), pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "fields": {"anchorMin": list(anchor_min), "anchorMax": list(anchor_max),
                                                "pivot": list(pivot), "sizeDelta": list(size),
                                                "anchoredPosition": list(pos)}}


def text(value, size, color=(0.12, 0.12, 0.16, 1), align="MiddleCenter", bold=False, wrap=True):
    return {"type": "Text", "fields": {"text": value, "fontSize": size, "color": list(color), "alignment": align,
                                       "bold": bold, "wrap": wrap}}


def label(name, value, size, box, pos, **kw):
    return {"name": name, "components": [rect((0.5, 0.5), (0.5, 0.5), box, pos), text(value, size, **kw)]}


def arrow_over():
    """A bobbing cone over a person's head, gone once the person has boarded."""
    return {"name": "TutorialArrow", "transform": {"position": [0, 2.7, 0]},
            "components": [{"type": "TutorialArrow3D", "fields": {}}, {"type": "Animator", "fields": {}}],
            "children": [
                {"name": "Cone", "transform": {"euler": [180, 0, 0]},
                 "components": [mesh("Cone", [0.7, 0.9, 0.7], [1.0, 0.55, 0.1, 1], shadows=False)]},
                {"name": "Bob", "active": False, "components": [
                    {"type": "AnimatorState", "fields": {"conditions": []}},
                    {"type": "AnimationTrack", "fields": {"target": "Cone", "property": "Position",
                                                          "from": [0, 0, 0], "to": [0, 0.45, 0], "duration": 0.5,
                                                          "easing": "EaseInOut", "loop": True, "pingPong": True}}]}]}


def camera_move(name, offset, hold):
    """A trigger state of the lens: out to `offset` (lens-local), held, and back."""
    back = [0, 0, 0]
    return {"name": name, "active": False, "components": [
        {"type": "AnimatorState", "fields": {"conditions": [name]}},
        {"type": "AnimationTrack", "fields": {"property": "Position", "times": [0, 0.8, 0.8 + hold, 1.6 + hold],
                                              "values": [back, offset, offset, back], "easing": "EaseInOut"}}]}


def map_objects():
    width, length, mid = 2 * X_HALF, Z_MAX - Z_MIN, (Z_MAX + Z_MIN) / 2
    objs = [block("ground", "Ground", "Ground", [0, -0.5, mid], [width + 10, 1, length + 10], [0.49, 0.73, 0.38, 1],
                  shadows=False)]
    for k, (x, z, sx, sz) in enumerate(((0, Z_MAX, width + 2, 1), (0, Z_MIN, width + 2, 1),
                                         (X_HALF, mid, 1, length), (-X_HALF, mid, 1, length))):
        objs.append(block(f"wall{k}", "Wall", "MapBoundary", [x, 1, z], [sx, 2, sz], [0.62, 0.45, 0.3, 1]))
    # A road from the start line towards the first group, and a loop round the yard's far half.
    for k, (x, z, sx, sz) in enumerate(((0, -7.5, 5, 35), (0, 36, 39, 5), (0, -10, 39, 5),
                                         (17, 13, 5, 41), (-17, 13, 5, 41))):
        objs.append(block(f"road{k}", "Road", "Road", [x, 0.01, z], [sx, 0.02, sz], [0.35, 0.36, 0.41, 1],
                          shadows=False))
    for k, (x, z) in enumerate(((8, -18), (-8, 2), (9, 22), (-19, -22), (19, -24))):
        objs.append(block(f"crate{k}", "Crate", "Obstacle", [x, 0.8, z], [1.6, 1.6, 1.6], [0.55, 0.42, 0.26, 1]))
    return objs


def people():
    objs = []
    n = 0

    def person(x, z, heading=180, moving=False, arrow=False):
        nonlocal n
        p = {"id": f"person{n}", "template": "Person",
             "transform": {"position": [x, 0, z], "euler": [0, heading, 0]}}
        p["overrides"] = [shirt_override(n)]
        if moving:
            p["overrides"].append({"component": "Passenger", "fields": {"isMoving": True}})
        if arrow:
            p["children"] = [arrow_over()]
        n += 1
        objs.append(p)

    # The two introduced groups wait on their pads, each person under an arrow.
    for name, (cx, cz) in GROUPS.items():
        objs.append({"id": name, "name": name, "transform": {"position": [cx, 0.02, cz]},
                     "components": [mesh("Cylinder", [7, 0.03, 7], [0.98, 0.88, 0.45, 1], shadows=False),
                                    {"type": "TutorialTrigger", "fields": {}}]})
        for dx, dz in ((-1.4, -1.2), (1.4, -1.2), (-1.4, 1.3), (1.4, 1.3)):
            person(cx + dx, cz + dz, arrow=True)
    # A few more about the yard, some walking.
    for k, (x, z) in enumerate(((10, -4), (-10, -18), (19, 2), (-19, 24), (6, 40), (-5, 12), (13, -22), (19, 22),
                                (-12, -2), (4, 6), (-4, -12), (6, -9), (-15, 4), (14, 30), (-7, 28), (11, 38),
                                (-2, 21), (16, -12))):
        person(x, z, heading=90 * k % 360, moving=k % 3 == 0)
    # Waiting people keep coming near the start road, so the yard never runs empty.
    objs.append({"id": "spawner0", "template": "PointPassengerSpawner", "name": "PointPassengerSpawner0",
                 "transform": {"position": list(SPAWNER)},
                 "overrides": [{"component": "PassengerSpawner", "fields": {
                     "_firstSpawnTime": 10, "_nextSpawnDelay": 10, "_passengerSpawnCount": 5}}]})
    return objs


# The card's pages: (title, words for the on-screen joystick, words for the A and D keys,
# button). The last stop (the point) has the ramming page after it, turned by "NEXT".
PAGES = [
    ("DRIVE", "Your car drives by itself. Drag left or right on the lower half of the screen to steer.",
     "Your car drives by itself. Hold A to steer left and D to steer right.", "GOT IT!"),
    ("PICK THEM UP", "Drive into the waiting people. They climb aboard and your train of trailers grows "
                     "behind you.", None, "GOT IT!"),
    ("DELIVER", "An assembly point is open! Drive into it and stay inside, steering round in a circle, "
                "while your passengers get off: each one scores a point.",
     "An assembly point is open! Drive into it and stay inside, holding A or D to circle, while your "
     "passengers get off: each one scores a point.", "NEXT"),
    ("RAM THEM", "Drive into a rival's trailer to cut its train: you take that trailer's passengers, "
                 "and the trailers behind it drop off for anyone to pick up.", None, "GOT IT!"),
]
CARD_SIZE = (940, 600)
CARD_TOP = -480    # from the top of the screen: just below the scoreboard, clear of the car


def tutorial_panel():
    def button(caption, last):
        calls = ([{"call": "Tutorial.StartTutorialSteps"}, {"call": "UIManager.IsPlayingTrue"},
                  {"call": "TutorialPages.ClosePanel"}] if last else [{"call": "TutorialPages.TurnPage"}])
        # Every page's button has one name, so a script's tap finds the one that is up.
        return {"name": "TutorialButton",
                "components": [rect((0.5, 0.5), (0.5, 0.5), (480, 110), (0, -215)),
                               {"type": "Image", "fields": {"sprite": "rounded", "color": [0.2, 0.75, 0.35, 1]}},
                               {"type": "Button", "fields": {"onClick": calls}}],
                "children": [{"name": "Label", "components": [rect((0, 0), (1, 1), (0, 0)),
                                                               text(caption, 56, (1, 1, 1, 1), bold=True,
                                                                    wrap=False)]}]}

    def page(k, title, touch, keys, caption):
        body = label("Body", touch, 44, (860, 260), (0, 40))
        if keys:
            body["components"].append({"type": "SteeringText", "fields": {"touchText": touch, "keysText": keys}})
        return {"id": f"page{k}", "name": f"page{k}", "active": k == 0,
                "components": [rect((0, 0), (1, 1), (0, 0))],
                "children": [label("Title", title, 64, (860, 90), (0, 220), bold=True, wrap=False,
                                   color=(0.95, 0.45, 0.12, 1)),
                             body, button(caption, caption != "NEXT")]}

    card = {"name": "Card", "components": [rect((0.5, 1), (0.5, 1), CARD_SIZE, (0, CARD_TOP), pivot=(0.5, 1)),
                                           {"type": "Image", "fields": {"sprite": "rounded",
                                                                        "color": [1, 1, 1, 0.96]}}],
            "children": [page(k, *p) for k, p in enumerate(PAGES)]}
    # The backdrop takes every tap outside the card (the pause control and the joystick
    # wait behind it).
    return {"id": "tutPanel", "name": "TutorialPanel",
            "components": [rect((0, 0), (1, 1), (0, 0)),
                           {"type": "Image", "fields": {"color": [0.05, 0.08, 0.15, 0.35]}},
                           {"type": "Button", "fields": {"onClick": []}},
                           {"type": "TutorialPages", "fields": {"pages": [{"ref": f"page{k}"}
                                                                          for k in range(len(PAGES))]}}],
            "children": [card]}


def indicator_panel():
    def hint(name, anchor, pos, caption, arrow_pos):
        return {"name": name, "components": [rect(anchor, anchor, (300, 150), pos)],
                "children": [
                    {"name": "Arrow", "components": [rect((0.5, 0.5), (0.5, 0.5), (70, 70), arrow_pos),
                                                     {"type": "Image", "fields": {"sprite": "arrow",
                                                                                  "color": [1, 0.55, 0.1, 1]}}]},
                    {"name": "Caption", "components": [rect((0.5, 0.5), (0.5, 0.5), (300, 60), (0, -30)),
                                                       {"type": "Image", "fields": {"sprite": "rounded",
                                                                                    "color": [1, 1, 1, 0.9]}}],
                     "children": [{"name": "Text", "components": [rect((0, 0), (1, 1), (0, 0)),
                                                                  text(caption, 36, bold=True, wrap=False)]}]}]}
    return {"id": "indicators", "name": "IndicatorPanel", "active": False,
            "components": [rect((0, 0), (1, 1), (0, 0))],
            "children": [hint("ScoresHint", (0, 1), (200, -520), "SCORES", (0, 40)),
                         hint("ClockHint", (0.5, 1), (0, -385), "TIME LEFT", (0, 40))]}


def make_tutorial(base):
    kept = [copy.deepcopy(o) for o in base["objects"]
            if o.get("name") not in MAP_NAMES and o.get("template") not in MAP_TEMPLATES]
    # Two rivals start at the line with the player, two on the yard's right, away from the
    # introduced groups, so those wait for the player.
    starts = {"PlayerCar": (0, START_Z, 0), "EnemyOne": (-16, START_Z, 0), "EnemyTwo": (16, START_Z, 0),
              "EnemyThree": (18, 43, 180), "EnemyFour": (19, -5, 0)}
    for o in kept:
        name = o.get("name")
        if name in starts:
            x, z, heading = starts[name]
            o["transform"] = {"position": [x, 0.05, z], "euler": [0, heading, 0]}
            if name != "PlayerCar":
                o.setdefault("overrides", []).append(
                    {"component": "EnemyAI", "fields": {"_constantSpeed": RIVAL_SPEED, "moveSpeed": RIVAL_SPEED}})
        elif name == "Main Camera":
            o["id"] = "camera"
            o.setdefault("transform", {})["position"] = [0, 13, START_Z - 11]
            # The lens becomes a child the tutorial's camera moves offset from the rig (or from
            # the level's own lens object, which its jump pose moves, when the camera has one).
            holder = next((c for c in o.get("children", []) if c.get("name") == "Lens"), o)
            comps = holder["components"]
            lens = [c for c in comps if c["type"] == "Camera"]
            holder["components"] = [c for c in comps if c["type"] != "Camera"]
            holder.setdefault("children", []).append({
                "id": "tutCam", "name": "TutorialCam",
                "components": lens + [{"type": "Animator", "fields": {"unscaledTime": True}}],
                # Each move pans ahead (and a little back), so what it shows, first seen at the
                # top of the screen, comes down below the card.
                "children": [camera_move("ShowPassengers", [0, 40, -8], 2.2),
                             camera_move("ShowMorePassengers", [0, 40, -8], 2.2),
                             camera_move("ShowAssembly", [0, 20, -10], 2.6),
                             {"name": "Idle", "active": False,
                              "components": [{"type": "AnimatorState", "fields": {"conditions": []}}]}]})
        elif name == "Canvas":
            # The start button gives way to the first panel's button.
            o["children"] = [c for c in o.get("children", [])
                             if not any(k["type"] == "StartControl" for k in c.get("components", []))]
            # No way to the garage from here: its back control returns to the scene it came
            # from, and a tutorial already done shows no panel to start play again.
            for c in o["children"]:
                if c.get("children"):
                    c["children"] = [g for g in c["children"] if not any(
                        b.get("arg") == "Car Select" for k in g.get("components", []) if k["type"] == "Button"
                        for b in k["fields"].get("onClick", []))]
            o["children"] += [indicator_panel(), tutorial_panel()]
        for c in o.get("components", []):
            f = c.setdefault("fields", {})
            if c["type"] == "PointSpawnerManual":
                f["points"] = [{"ref": f"point{k}"} for k in range(len(POINTS))]
                f["lastPoint"] = {"ref": "lastPoint"}
                f["firstSpawnDelay"] = 1
                f["spawnDelay"] = 22
                f["lifeTime"] = 20
            elif c["type"] == "UIManager":
                f["nextLevel"] = "Level 1"
            elif c["type"] == "GameManager":
                f["availableLevelBound"] = 1

    points = [{"id": f"point{k}", "template": "AssemblyPoint", "name": f"AssemblyPoint{k}", "active": False,
               "transform": {"position": [x, 0, z]}} for k, (x, z) in enumerate(POINTS)]
    points += [{"id": "lastPoint", "template": "LastAssemblyPoint", "active": False,
               "transform": {"position": [LAST_POINT[0], 0, LAST_POINT[1]]}}]
    tutorial = {"id": "tutorial", "name": "Tutorial", "components": [{"type": "Tutorial", "fields": {
        "mainCamera": {"ref": "camera"},
        "tutorialPanel": {"ref": "tutPanel"},
        "indicatorPanel": {"ref": "indicators"},
        "tutorialCamAnim": {"ref": "tutCam", "component": "Animator"},
        "tutorialCams": [{"ref": "tutCam"}]}}]}

    env = [o for o in kept if o.get("name") in ("Environment", "Sun")]
    rest = [o for o in kept if o.get("name") not in ("Environment", "Sun")]
    return {"name": "Tutorial Level", "objects": env + map_objects() + people() + points + rest + [tutorial]}


def main():
    with open(os.path.join(REPO_ASSETS, "scenes", "Level 1.json")) as f:
        base = json.load(f)
    path = os.path.join(subfolder(output_folder(), "scenes"), "Tutorial Level.json")
    write_json(path, make_tutorial(base))
    print(f"wrote {path}")


if __name__ == "__main__":
    main()
