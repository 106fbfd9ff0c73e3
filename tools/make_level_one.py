#!/usr/bin/env python3
"""Writes the drivable ground of "Level 1": assets/scenes/Level 1.json.

A walled 70 x 70 map: "Ground" underfoot, a ring of "Road", a "Ramp", "Stone" patches,
"MapBoundary" walls and "Obstacle" crates, the player's car and four rival bodies, the
follow camera, the on-screen joystick, and the level's game objects (game manager, match
screen, point sequencer with three assembly points, people waiting).
Run from the repository root: python3 tools/make_level_one.py
"""
import json
import math
import os
import random

import level_one_game

HALF = 35.0
GRASS = [0.49, 0.73, 0.38, 1]
ROAD = [0.35, 0.36, 0.41, 1]
WALL = [0.85, 0.55, 0.35, 1]
STONE = [0.6, 0.6, 0.62, 1]
CRATE = [0.7, 0.5, 0.25, 1]

_ids = [0]


def nid(prefix):
    _ids[0] += 1
    return f"{prefix}{_ids[0]}"


def mesh(kind, size, color, shadows=True):
    return {"type": "MeshRenderer", "fields": {"kind": kind, "size": size, "color": color, "castShadows": shadows}}


def solid(name, tag, pos, size, color, euler=None, kind="Box", shadows=True):
    o = {"id": nid("s"), "name": name, "tag": tag, "transform": {"position": pos},
         "components": [{"type": "BoxCollider", "fields": {"size": size}}, mesh(kind, size, color, shadows)]}
    if euler:
        o["transform"]["euler"] = euler
    return o


def person(i, pos, heading):
    return {"id": f"person{i}", "name": "Person", "tag": "Person",
            "transform": {"position": pos, "euler": [0, heading, 0]},
            "components": [
                {"type": "Rigidbody", "fields": {"useGravity": True, "freezeRotation": True}},
                {"type": "CapsuleCollider", "fields": {"center": [0, 0.9, 0], "radius": 0.35, "height": 1.8}},
                {"type": "Passenger", "fields": {}}],
            "children": [
                {"name": "Body", "transform": {"position": [0, 0.7, 0]},
                 "components": [mesh("Capsule", [0.6, 1.2, 0.6], [random.random() * 0.6 + 0.3, 0.4, 0.7, 1])]},
                {"name": "Head", "transform": {"position": [0, 1.55, 0]},
                 "components": [mesh("Sphere", [0.45, 0.45, 0.45], [0.96, 0.8, 0.65, 1])]}]}


def point(i, pos):
    return {"id": f"point{i}", "name": f"AssemblyPoint{i}", "tag": "AssemblyPoint", "active": False,
            "transform": {"position": pos},
            "components": [{"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 1, 0], "size": [8, 2, 8]}},
                           {"type": "AssemblyPoint", "fields": {}}],
            "children": [{"name": "Pad", "transform": {"position": [0, 0.03, 0]},
                          "components": [mesh("Cylinder", [8, 0.04, 8], [0.25, 0.6, 0.95, 0.8], False)]}]}


def main():
    random.seed(7)
    objs = [
        {"name": "Environment", "components": [{"type": "RenderSettings", "fields": {
            "fog": True, "fogColor": [0.73, 0.86, 0.94, 1], "fogStart": 40, "fogEnd": 110, "ambient": [0.47, 0.5, 0.59, 1]}}]},
        {"name": "Sun", "transform": {"position": [0, 0, 0], "euler": [50, 35, 0]},
         "components": [{"type": "DirectionalLight", "fields": {"intensity": 0.95, "shadows": True}}]},
        # The ground's top face is y = 0.
        solid("Ground", "Ground", [0, -0.5, 0], [2 * HALF + 10, 1, 2 * HALF + 10], GRASS, shadows=False),
    ]
    # A square ring of road, its top 0.02 above the grass.
    for x, z, sx, sz in ((0, 20, 44, 5), (0, -20, 44, 5), (20, 0, 5, 35), (-20, 0, 5, 35)):
        objs.append(solid("Road", "Road", [x, 0.01, z], [sx, 0.02, sz], ROAD, shadows=False))
    # A ramp in the open middle, rising towards +z.
    objs.append(solid("Ramp", "Ramp", [8, 0.4, 4], [5, 0.3, 7], [0.9, 0.8, 0.3, 1], euler=[-12, 0, 0]))
    # Stone patches, low enough to drive over.
    for x, z in ((-8, 8), (-10, -6), (12, -10)):
        objs.append(solid("Stone", "Stone", [x, 0.05, z], [4, 0.1, 4], STONE, shadows=False))
    # Walls around the map.
    for x, z, sx, sz in ((0, HALF, 2 * HALF + 2, 1), (0, -HALF, 2 * HALF + 2, 1), (HALF, 0, 1, 2 * HALF), (-HALF, 0, 1, 2 * HALF)):
        objs.append(solid("Wall", "MapBoundary", [x, 1, z], [sx, 2, sz], WALL))
    # Obstacles: crates and a water tower base.
    for x, z in ((-26, 27), (27, 27), (-27, -26), (0, 10), (-14, -14), (26, -27)):
        objs.append(solid("Crate", "Obstacle", [x, 0.75, z], [1.5, 1.5, 1.5], CRATE))

    # The game part: people, points and sequencer, game manager, match screen (tools/level_one_game.py).
    objs += level_one_game.people(random)
    objs += level_one_game.points()
    car_ids = ["car", "enemy0", "enemy1", "enemy2", "enemy3"]
    objs += level_one_game.managers(car_ids)

    # The player's car at the south end, facing north; the rivals' bodies wait along the road.
    objs.append({"id": "car", "template": "PlayerCar", "name": "PlayerCar", "transform": {"position": [0, 0.05, -26]},
                 "overrides": [{"component": "PlayerController", "fields": {
                     "_joystickFloating": {"ref": "joystick", "component": "Joystick"}, "_handle": {"ref": "handle"}}}]})
    for i, (name, tag, pos, heading) in enumerate((("EnemyOne", "William", [-20, 0.05, -26], 0), ("EnemyTwo", "Ashley", [20, 0.05, -26], 0),
                                                    ("EnemyThree", "Joshua", [-26, 0.05, 20], 90), ("EnemyFour", "Madison", [26, 0.05, 20], 270))):
        objs.append({"id": f"enemy{i}", "template": "RivalCar", "name": name, "tag": tag,
                     "transform": {"position": pos, "euler": [0, heading, 0]}})

    objs.append({"name": "Main Camera", "transform": {"position": [0, 13, -37]}, "components": [
        {"type": "Camera", "fields": {"fieldOfView": 55, "near": 0.3, "far": 300}},
        {"type": "FollowCameraRig", "fields": {"target": {"ref": "car"}, "offset": [0, 14, -11], "smoothing": 0.2,
                                               "lookAtTarget": True, "lookOffset": [0, 0, 2]}}]})

    objs.append({"name": "Canvas", "components": [{"type": "Canvas", "fields": {"referenceResolution": [1080, 1920], "matchWidthOrHeight": 0.5}}],
                 "children": [
                     {"id": "joystick", "name": "Joystick", "components": [
                         {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 0.6], "pivot": [0.5, 0.5],
                                                              "anchoredPosition": [0, 0], "sizeDelta": [0, 0]}},
                         {"type": "Joystick", "fields": {"kind": "Floating", "baseSize": 300}}]},
                     {"id": "handle", "name": "SteeringHandle", "components": [
                         {"type": "RectTransform", "fields": {"anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "pivot": [0.5, 0.5],
                                                              "anchoredPosition": [0, 160], "sizeDelta": [90, 90]}},
                         {"type": "Image", "fields": {"color": [1, 1, 1, 0.5]}}]}] + level_one_game.canvas(car_ids)})
    with open(os.path.join("assets", "scenes", "Level 1.json"), "w") as f:
        json.dump({"name": "Level 1", "objects": objs}, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
