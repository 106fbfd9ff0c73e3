#!/usr/bin/env python3
"""Writes the car templates: assets/templates/PlayerCar.json and RivalCar.json.

Both cars share one body: a box collider on a dynamic body that turns freely, carried level by
four suspension wheel colliders, with visible wheel sets (one per roster model, whose body is its
model file under assets/models/, painted in its colour), tyre trails
and dust, four seat markers, the emoji spawner with its emoji templates and the crash effect.
The player's car adds its controller, its train component, the focus arrow and the roster's
body models; the rival's adds its driver and its train component, and its tag, name,
playerName, enemyNames and body colour are set per car in the level.
The player's car also wears the player's colour (tools/owner_colors.py): a banner and a disc.
Run as python3 tools/make_car_templates.py [OUTPUT_FOLDER]
"""
import os

from asset_files import output_folder, subfolder, write_json
from owner_colors import PLAYER

# Roster order: (name, body colour). The shapes are the models' (tools/make_models.py).
MODELS = [
    ("Compact", [0.90, 0.22, 0.20]),
    ("Pickup", [0.20, 0.45, 0.85]),
    ("Van", [0.95, 0.75, 0.15]),
    ("Sport", [0.15, 0.75, 0.35]),
    ("Taxi", [1.00, 0.85, 0.10]),
    ("Jeep", [0.35, 0.50, 0.25]),
    ("Police", [0.95, 0.95, 0.97]),
    ("Bus", [0.85, 0.35, 0.65]),
]
# Emoji templates (tools/make_game_templates.py); the last of each list is never drawn.
POSITIVE = ["EmojiHappy", "EmojiStar", "EmojiCool"]
NEGATIVE = ["EmojiAngry", "EmojiSad", "EmojiCry"]
RIVAL_SENSOR_ORIGIN = [0, 0.4, 0]
# Longer rays and wider angled ones than the defaults: the rival sees people from further
# and turns well away from a wall it meets, instead of running along it.
RIVAL_SENSOR_LENGTH = 8
RIVAL_SENSOR_ANGLE = 60
WHEEL_MOUNTS = [("FrontLeft", [-0.8, 0.5, 1.0]), ("FrontRight", [0.8, 0.5, 1.0]),
                ("RearLeft", [-0.8, 0.5, -1.0]), ("RearRight", [0.8, 0.5, -1.0])]
TYRE = [0.13, 0.13, 0.15, 1.0]
# Where a wheel's centre sits, above the car's origin, while the car stands on level ground.
REST_HEIGHT = 0.35
# The steering knuckle's resting x angle (see wheel_parts).
KNUCKLE_PITCH = -88
# The wheels carry the body: at the rest position (mid-travel) the box's underside just meets the
# ground, so the surface contacts that choose the car's speed keep coming while the springs level
# the body's pitch and roll.
SUSPENSION = {"suspensionFrequency": 4.0, "suspensionDampingRatio": 0.7, "suspensionTargetPosition": 0.5,
              "forwardFriction": 0.3, "sidewaysFriction": 1.0}


def mesh(kind, size, color, shadows=True):
    return {"type": "MeshRenderer", "fields": {"kind": kind, "size": size, "color": color + ([] if len(color) == 4 else [1.0]),
                                               "castShadows": shadows}}


def obj(id_, name, pos=(0, 0, 0), euler=None, components=None, children=None, active=True, tag=None):
    o = {"id": id_, "name": name, "transform": {"position": list(pos)}}
    if euler:
        o["transform"]["euler"] = list(euler)
    if tag:
        o["tag"] = tag
    if not active:
        o["active"] = False
    o["components"] = components or []
    if children:
        o["children"] = children
    return o


def body_model(name, color):
    """A roster body: its model (tools/make_models.py), painted in the car's colour."""
    m = mesh("Box", [1, 1, 1], color)
    m["fields"]["model"] = f"models/{name.lower()}.glb"
    return m


def body_models():
    return [obj(f"model{i}", name, active=(i == 0),
                children=[obj(f"m{i}body", "Body", components=[body_model(name, color)])])
            for i, (name, color, *_rest) in enumerate(MODELS)]


def tyre(id_, name, radius, active=True):
    """A tyre lying on its axle: the cylinder's own axis turned onto the parent's x."""
    return obj(id_, name, euler=(0, 0, 90), active=active,
               components=[mesh("Cylinder", [radius * 2, 0.3, radius * 2], TYRE)])


def tyre_radius(name):
    return 0.35 if name not in ("Jeep", "Bus") else 0.4


def wheel_parts(prefix):
    """Physical wheels, the rear wheel sets (one per model) and the two steered front wheels.

    A rear tyre follows its physical wheel's pose (CarWheel), spin included. A front tyre sits
    in its steering knuckle (the controller's leftWheel / rightWheel), which the controller
    turns: by the stick's heading with its x angle, the axle, held at 73, or by its z angle for
    the keys, which steers because the knuckle rests with its x angle near -90 (its z axis then
    stands nearly upright). Not quite -90: there the angles read back fold z into y, and the
    keys' step, which writes back what it reads, would add its angle every tick. A knuckle
    holds one tyre per model and shows the selected one."""
    colliders = []
    for key, mount in WHEEL_MOUNTS:
        colliders.append(obj(f"{prefix}wc{key}", f"{key}Collider", mount, components=[
            {"type": "WheelCollider", "fields": {"radius": 0.35, "suspensionDistance": 0.3, **SUSPENSION}},
            {"type": "WheelColliderOptions", "fields": {"param1": 5, "param2": 12, "param3": 15}}]))
    sets = []
    for i, (name, color, *_rest) in enumerate(MODELS):
        wheels = []
        for key, mount in WHEEL_MOUNTS:
            if not key.startswith("Rear"):
                continue
            wheels.append(obj(f"{prefix}w{i}{key}", key, mount, components=[
                {"type": "CarWheel", "fields": {"targetWheel": {"ref": f"{prefix}wc{key}", "component": "WheelCollider"}}}],
                children=[tyre(f"{prefix}w{i}{key}tyre", "Tyre", tyre_radius(name))]))
        sets.append(obj(f"{prefix}wheelset{i}", f"{name}Wheels", active=(i == 0), children=wheels))
    wheels_root = obj(f"{prefix}wheels", "Wheels", components=[
        {"type": "WheelSelect", "fields": {"wheelModels": [{"ref": f"{prefix}wheelset{i}"} for i in range(len(MODELS))]}}],
        children=sets)
    knuckles = []
    for side, key in (("L", "FrontLeft"), ("R", "FrontRight")):
        mount = dict(WHEEL_MOUNTS)[key]
        tyres = [tyre(f"{prefix}steer{side}{i}", f"{name}Tyre", tyre_radius(name), active=(i == 0))
                 for i, (name, *_rest) in enumerate(MODELS)]
        # At the height the tyre's centre rests at when its spring carries the car.
        knuckles.append(obj(f"{prefix}steer{side}", "SteerLeft" if side == "L" else "SteerRight",
                            (mount[0], REST_HEIGHT, mount[2]), euler=(KNUCKLE_PITCH, 0, 0), components=[
            {"type": "WheelSelect", "fields": {"wheelModels": [{"ref": t["id"]} for t in tyres]}}], children=tyres))
    return colliders, wheels_root, knuckles


def effects(prefix):
    trails = [obj(f"{prefix}trail{side}", f"TyreTrail{side}", (x, 0.03, -1.0), components=[
        {"type": "TrailRenderer", "fields": {"time": 1.2, "width": 0.3}}]) for side, x in (("Left", -0.8), ("Right", 0.8))]
    dust = obj(f"{prefix}dust", "Dust", (0, 0.1, -1.5), components=[
        {"type": "ParticleSystem", "fields": {"rate": 12, "startLifetime": 0.6, "startSpeed": 1.2, "startSize": 0.35,
                                              "startColor": [0.82, 0.74, 0.6, 0.8], "endColor": [0.82, 0.74, 0.6, 0.0],
                                              "endSizeScale": 2.0, "gravity": -0.1, "spread": 0.6}}])
    trail_refs = [{"ref": t["id"], "component": "TrailRenderer"} for t in trails]
    return trails + [dust], {"_trails": trail_refs, "_particle": [{"ref": dust["id"], "component": "ParticleSystem"}]}


def player_flag():
    """A banner on a pole over the car's tail, in the player's colour."""
    pole = obj("flagPole", "Pole", (0, 0.7, 0), components=[mesh("Cylinder", [0.08, 1.4, 0.08], [0.2, 0.2, 0.22])])
    banner = obj("flagBanner", "Banner", (0, 1.15, 0), components=[mesh("Box", [1.4, 0.6, 0.06], PLAYER)])
    return obj("flag", "Flag", (0, 1.25, -1.0), children=[pole, banner])


def player_marks():
    """The player's colour on the player's car, which keeps its roster paint, as the trailers
    carry their owner's: the banner, and a disc on the ground round the car, seen from above
    whatever its heading."""
    disc = obj("playerDisc", "PlayerDisc", (0, 0.05, 0.2), components=[mesh("Cylinder", [3.0, 0.03, 3.6], PLAYER, False)])
    return [player_flag(), disc]


def car(name, tag, prefix, player):
    colliders, wheels_root, knuckles = wheel_parts(prefix)
    fx, trail_fields = effects(prefix)
    models = obj(f"{prefix}models", "Models", children=body_models())
    # A trigger a little larger than the body: people and assembly points are met through it.
    pickup = obj(f"{prefix}pickup", "PickupZone", components=[
        {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0.6, 0.1], "size": [2.0, 1.2, 3.4]}}])
    children = [models, wheels_root] + knuckles + [pickup] + colliders + fx
    components = [
        {"type": "Rigidbody", "fields": {"mass": 1.0, "useGravity": True, "freezeRotation": False}},
        {"type": "BoxCollider", "fields": {"center": [0, 0.55, 0], "size": [1.6, 1.1, 3.0]}},
        {"type": "WheelTrail", "fields": trail_fields},
    ]
    seats = [obj(f"seat{k}", f"Seat{k}", (-0.45 + 0.3 * k, 1.5, -0.6)) for k in range(4)]
    emoji = obj("emoji", "EmojiSpawner", (0, 3.5, 0))
    crash = obj("crash", "CrashFX", (0, 1.0, -1.6), components=[
        {"type": "ParticleSystem", "fields": {"playOnAwake": False, "looping": False, "rate": 0, "burst": 24,
                                              "startLifetime": 0.7, "startSpeed": 5, "startSize": 0.3,
                                              "startColor": [1.0, 0.75, 0.2, 1.0], "endColor": [0.4, 0.4, 0.4, 0.0],
                                              "spread": 1.0}},
        {"type": "AudioSource", "fields": {"clip": "crash", "playOnAwake": False}}])
    emojis = {"PositiveEmojis": [{"template": n} for n in POSITIVE], "NegativeEmojis": [{"template": n} for n in NEGATIVE]}
    if not player:
        # The rival's tag, playerName and enemyNames are set per car in the level.
        children += seats + [emoji, crash]
        components += [
            # The rays start from the middle of the car whatever its heading (the offset is
            # in world axes), so a car pressed against a wall still sees it.
            {"type": "EnemyAI", "fields": {"frontSensorPosition": RIVAL_SENSOR_ORIGIN, "sensorLength": RIVAL_SENSOR_LENGTH,
                                           "frontSensorAngle": RIVAL_SENSOR_ANGLE}},
            {"type": "EnemyActions", "fields": {
                "emojiSpawner": {"ref": "emoji"}, "crashFX": {"ref": "crash"},
                "_seats": [{"ref": f"seat{k}"} for k in range(4)],
                "_trailerPrefab": {"template": "Trailer"}, **emojis}},
        ]
    if player:
        arrow = obj("arrow", "FocusArrow", (0, 3.2, 0), active=False, children=[
            obj("arrowTip", "Tip", (0, 0, 0.6), (90, 0, 0), components=[mesh("Cone", [0.6, 0.8, 0.6], [0.2, 0.9, 0.3])]),
            obj("arrowShaft", "Shaft", (0, 0, -0.1), (90, 0, 0), components=[mesh("Cylinder", [0.25, 0.8, 0.25], [0.2, 0.9, 0.3])])])
        children += seats + [arrow, emoji, crash] + player_marks()
        components += [
            {"type": "PlayerController", "fields": {
                "_turningRate": 240, "leftWheel": {"ref": f"{prefix}steerL"}, "rightWheel": {"ref": f"{prefix}steerR"}}},
            {"type": "PlayerActions", "fields": {
                "enemyNames": ["William", "Ashley", "Joshua", "Madison"],
                "focusArrow": {"ref": "arrow"}, "emojiSpawner": {"ref": "emoji"}, "crashFX": {"ref": "crash"},
                "Seats": [{"ref": f"seat{k}"} for k in range(4)],
                "_trailerPrefab": {"template": "Trailer"}, **emojis,
                "CarModels": [{"ref": f"model{i}"} for i in range(len(MODELS))],
                "wheelsParentObject": {"ref": f"{prefix}wheels"}}},
        ]
    root = {"id": f"{prefix}root", "name": name, "tag": tag, "transform": {"position": [0, 0, 0]},
            "components": components, "children": children}
    return root


def main():
    out = subfolder(output_folder(), "templates")
    for name, tag, prefix, player in (("PlayerCar", "Player", "p", True), ("RivalCar", "Untagged", "r", False)):
        write_json(os.path.join(out, name + ".json"), car(name, tag, prefix, player))


if __name__ == "__main__":
    main()
