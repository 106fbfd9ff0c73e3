#!/usr/bin/env python3
"""Writes the templates of the map's hazards and props (assets/templates/<Name>.json): the
gate, the cutting barrier, the passenger and point spawners with the random spawner's clock,
the trees, umbrella, snowman, vegetable and cash machine, the winner's effects, the spinning
and following decorations and the emoji over a car that lost trailers.

Every tunable is a field of the template's components, so a level places a template and
overrides only what differs. Run as
python3 tools/make_hazard_templates.py [OUTPUT_FOLDER]
"""
import os

from asset_files import output_folder, subfolder, write_json
from make_game_templates import SHIRTS, shirted_person

CARS = ["Player", "William", "Ashley", "Joshua", "Madison"]


def mesh(kind, size, color, shadows=True):
    return {"type": "MeshRenderer", "fields": {"kind": kind, "size": size, "color": color, "castShadows": shadows}}


def obj(name, pos=None, comps=None, children=None, euler=None, **extra):
    o = {"name": name}
    o.update(extra)
    t = {}
    if pos is not None:
        t["position"] = pos
    if euler is not None:
        t["euler"] = euler
    if t:
        o["transform"] = t
    if comps:
        o["components"] = comps
    if children:
        o["children"] = children
    return o


def state(name, conditions, tracks):
    """An animator state: an inactive child whose tracks form its clip."""
    return {"name": name, "active": False,
            "components": [{"type": "AnimatorState", "fields": {"conditions": conditions}}] +
                          [{"type": "AnimationTrack", "fields": t} for t in tracks]}


def particles(**fields):
    f = {"playOnAwake": False, "looping": False, "rate": 0}
    f.update(fields)
    return {"type": "ParticleSystem", "fields": f}


def sound(clip, volume=1.0):
    return {"type": "AudioSource", "fields": {"clip": clip, "volume": volume, "playOnAwake": False}}


def box(size, center=(0, 0, 0), trigger=False):
    return {"type": "BoxCollider", "fields": {"isTrigger": trigger, "center": list(center), "size": size}}


def ref(i, component=None):
    r = {"ref": i}
    if component:
        r["component"] = component
    return r


# --- gate ------------------------------------------------------------------------------------

def gate():
    """A boom gate across the road (cars drive along z). Driving into FrontZone (from -z) or
    BackZone (from +z) lifts the boom with a puff of gas; the zones are each other's partner.
    HoldZone, beyond the back zone, keeps the front zone shut while a train rolls out."""
    stripes = [obj(f"Stripe{i}", [0.6 + 1.2 * i, 0, 0], [mesh("Box", [1.2, 0.22, 0.22],
                                                              [0.92, 0.2, 0.18, 1] if i % 2 == 0 else [0.96, 0.96, 0.96, 1])])
               for i in range(5)]
    zone = lambda name, z, partner: obj(name, [0, 0, z], [
        box([6.5, 2, 1.2], (0, 1, 0), True),
        {"type": "BarrierTrigger", "fields": {"delayRandomValue1": 0.2, "delayRandomValue2": 0.5, "hitCountdown": 1,
                                              "enemyNames": CARS, "backTrigger": ref(partner),
                                              "smokeFx1": ref("smoke1", "ParticleSystem"),
                                              "smokeFx2": ref("smoke2", "ParticleSystem"),
                                              "gasSound": ref("gate", "AudioSource")}}], id=name.lower())
    smoke = lambda i, x: obj(f"Smoke{i}", [x, 0.4, 0], [particles(
        looping=True, rate=60, burst=12, startLifetime=0.7, startSpeed=2.2, startSize=0.45,
        startColor=[0.92, 0.92, 0.95, 0.9], endColor=[0.8, 0.8, 0.85, 0.0], endSizeScale=2.2, gravity=-0.15,
        spread=0.5)], id=f"smoke{i}")
    lift = {"target": "Pivot", "property": "Rotation", "times": [0, 0.35, 1.1, 1.5],
            "values": [[0, 0, 0], [0, 0, 78], [0, 0, 78], [0, 0, 0]], "easing": "EaseInOut"}
    return obj("Gate", None, [{"type": "Animator", "fields": {}}, sound("gas", 0.8)], [
        obj("Post", [-3.6, 0.7, 0], [mesh("Box", [0.5, 1.4, 0.5], [0.3, 0.32, 0.36, 1])]),
        obj("Piston", [-3.6, 0.25, 0.45], [mesh("Cylinder", [0.3, 0.5, 0.3], [0.85, 0.75, 0.2, 1])]),
        obj("Rest", [3.4, 0.45, 0], [mesh("Box", [0.25, 0.9, 0.25], [0.3, 0.32, 0.36, 1])]),
        obj("Pivot", [-3.4, 1.1, 0], None, [obj("Boom", [0, 0, 0], None, stripes)]),
        smoke(1, -3.9), smoke(2, -3.3),
        zone("FrontZone", -1.0, "backzone"),
        zone("BackZone", 1.0, "frontzone"),
        obj("HoldZone", [0, 0, 4.0], [box([6.5, 2, 3.0], (0, 1, 0), True),
                                       {"type": "BarrierHold", "fields": {"enemyNames": CARS,
                                                                         "frontTrigger": ref("frontzone")}}]),
        state("Lift", ["Contact"], [lift]),
    ], id="gate")


# --- the barrier that cuts trains ------------------------------------------------------------

def multy_barrier():
    """A striped arm sweeping round a post at trailer height: any trailer it meets is cut off
    its train with those behind it. The arm is kinematic: it shoves cars, passes through
    nothing else."""
    segs = [obj(f"Seg{i}", [0.9 + 1.2 * i, 0, 0], [mesh("Box", [1.2, 0.45, 0.45],
                                                           [0.95, 0.78, 0.1, 1] if i % 2 == 0 else [0.12, 0.12, 0.14, 1])])
            for i in range(6)]
    return obj("MultyBarrier", None, None, [
        obj("Post", [0, 0.8, 0], [mesh("Cylinder", [0.7, 1.6, 0.7], [0.3, 0.32, 0.36, 1])]),
        obj("Cap", [0, 1.65, 0], [mesh("Sphere", [0.6, 0.6, 0.6], [0.92, 0.2, 0.18, 1])]),
        obj("Rotor", [0, 0.75, 0], [{"type": "vox_AutoRotation", "fields": {
            "rotationSpeed": 45, "xAxis": False, "yAxis": True, "zAxis": False}}], [
            obj("Arm", [0, 0, 0], [
                {"type": "Rigidbody", "fields": {"isKinematic": True, "useGravity": False}},
                box([7.5, 0.6, 0.6], (4.1, 0, 0)),
                {"type": "MultyBarrier", "fields": {"enemyNames": CARS, "crashPraticle": ref("crash"),
                                                    "cryEmoji": {"template": "CryEmoji"}}}],
                segs + [obj("Crash", [5, 0.3, 0], [particles(
                    burst=30, startLifetime=0.7, startSpeed=5, startSize=0.3, startColor=[1, 0.75, 0.2, 1],
                    endColor=[0.4, 0.4, 0.4, 0], spread=1.0), sound("crash")], id="crash")],
                tag="BarrierMulty")])])


def cry_emoji():
    """A crying face that pops up over a car that lost trailers, then goes."""
    pop = {"target": "Face", "property": "Scale", "times": [0, 0.15, 0.3],
           "values": [[0.2, 0.2, 0.2], [1.2, 1.2, 1.2], [1, 1, 1]], "easing": "EaseOut"}
    rise = {"target": "Face", "property": "Position", "from": [0, 0, 0], "to": [0, 1.2, 0], "duration": 1.5}
    return obj("CryEmoji", [0, 0, 0], [{"type": "Animator", "fields": {}},
                                     {"type": "DestroyGameObject", "fields": {"destroyTime": 1.5}}], [
        obj("Face", [0, 0, 0], None, [
            obj("Head", [0, 0, 0], [mesh("Sphere", [0.9, 0.9, 0.9], [1.0, 0.82, 0.2, 1], False)]),
            obj("EyeL", [-0.2, 0.12, -0.4], [mesh("Sphere", [0.13, 0.13, 0.08], [0.15, 0.1, 0.05, 1], False)]),
            obj("EyeR", [0.2, 0.12, -0.4], [mesh("Sphere", [0.13, 0.13, 0.08], [0.15, 0.1, 0.05, 1], False)]),
            obj("Mouth", [0, -0.2, -0.42], [mesh("Box", [0.3, 0.06, 0.05], [0.45, 0.15, 0.1, 1], False)]),
            obj("TearL", [-0.25, -0.08, -0.38], [mesh("Sphere", [0.1, 0.2, 0.08], [0.3, 0.6, 1.0, 1], False)]),
            obj("TearR", [0.25, -0.08, -0.38], [mesh("Sphere", [0.1, 0.2, 0.08], [0.3, 0.6, 1.0, 1], False)])]),
        state("Pop", [], [pop, rise])])


# --- spawners --------------------------------------------------------------------------------

def passenger_spawner(area):
    """People arrive here in batches once the level is played: a bus stop (all on the spot) or
    a crossing (each at a random whole-unit offset within the area)."""
    fields = {"_firstSpawnTime": 15, "_nextSpawnDelay": 15, "_passengerSpawnCount": 5,
              "_isAreaSpawner": area, "_xPositionValue": 5, "_zPositionValue": 5,
              "_isPassengerMoving": area, "_typesOfPassengers": [{"template": shirted_person(k)} for k in range(len(SHIRTS))]}
    if area:
        look = [obj(f"Stripe{i}", [-4 + 2 * i, 0.02, 0], [mesh("Box", [1.0, 0.03, 9.0], [0.95, 0.95, 0.95, 1], False)])
                for i in range(5)]
    else:
        look = [obj("Pole", [0, 1.2, 0], [mesh("Cylinder", [0.15, 2.4, 0.15], [0.6, 0.62, 0.66, 1])]),
                obj("Sign", [0, 2.3, 0], [mesh("Cylinder", [0.8, 0.08, 0.8], [0.2, 0.55, 0.9, 1])], euler=[90, 0, 0]),
                obj("Bench", [1.0, 0.25, 0], [mesh("Box", [1.4, 0.12, 0.5], [0.6, 0.4, 0.25, 1])])]
    name = "AreaPassengerSpawner" if area else "PointPassengerSpawner"
    return obj(name, None, [{"type": "PassengerSpawner", "fields": fields}], look)


def point_spawner():
    """The random point sequencer: a level that uses it holds no PointSpawnerManual. Points
    land on the spawner's own height (_yPositionValue 0) at whole world x and z."""
    return obj("PointSpawner", None, [{"type": "PointSpawner", "fields": {
        "_pointCount": 5, "_xPositionValue": 20, "_zPositionValue": 20, "_yPositionValue": 0,
        "_firstSpawn": 15, "_spawnDelay": 15, "_lifeTime": 10,
        "_assemblyPoint": {"template": "AssemblyPoint"}, "_lastAssemblyPoint": {"template": "LastAssemblyPoint"},
        "_lastPointLifeTime": 30}}])


def point_spawner_clock():
    """The random sequencer's countdown, for a level's canvas: a ring that empties as the
    point's life runs out, the seconds in the middle."""
    rt = lambda **f: {"type": "RectTransform", "fields": f}
    return obj("PointSpawnerClock", None, [
        rt(anchorMin=[0.5, 1], anchorMax=[0.5, 1], pivot=[0.5, 0.5], sizeDelta=[200, 200], anchoredPosition=[0, -200]),
        {"type": "PointSpawnerClock", "fields": {"clock": ref("face"), "clockText": ref("seconds", "Text"),
                                                 "clockImage": ref("ring", "Image")}}], [
        obj("Face", None, [rt(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0]),
                           {"type": "Image", "fields": {"sprite": "circle", "color": [1, 1, 1, 0.9]}}], [
            obj("Ring", None, [rt(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[-24, -24]),
                               {"type": "Image", "fields": {"sprite": "circle", "color": [0.25, 0.6, 0.95, 1],
                                                            "fillMethod": "Radial360", "fillAmount": 1}}], id="ring"),
            obj("Inner", None, [rt(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[-64, -64]),
                                {"type": "Image", "fields": {"sprite": "circle", "color": [1, 1, 1, 1]}}]),
            obj("Seconds", None, [rt(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0]),
                                  {"type": "Text", "fields": {"text": "", "fontSize": 72, "color": [0.1, 0.1, 0.1, 1],
                                                              "alignment": "MiddleCenter", "bold": True,
                                                              "wrap": False}}], id="seconds")],
            id="face", active=False)])


# --- props that react ------------------------------------------------------------------------

def tree():
    """A tree cars drive through: its crown shakes, leaves fly, it rustles; it sways gently,
    out of step with its neighbours."""
    sway = {"target": "Crown", "property": "Rotation", "times": [0, 1.2, 2.4],
            "values": [[0, 0, -2.5], [0, 0, 2.5], [0, 0, -2.5]], "easing": "EaseInOut", "loop": True}
    shake = {"target": "Crown", "property": "Rotation", "times": [0, 0.08, 0.2, 0.32, 0.45, 0.6],
             "values": [[0, 0, 0], [14, 0, -10], [-10, 0, 8], [6, 0, -5], [-2, 0, 2], [0, 0, 0]]}
    return obj("Tree", None, [
        box([1.6, 3, 1.6], (0, 1.5, 0), True),
        {"type": "Animator", "fields": {}},
        {"type": "TreeActions", "fields": {"leafFX": ref("leaves", "ParticleSystem"),
                                           "audio": ref("treeSound", "AudioSource")}},
        {"type": "TreeAnimation", "fields": {}}], [
        obj("Trunk", [0, 0.6, 0], [mesh("Cylinder", [0.4, 1.2, 0.4], [0.51, 0.33, 0.2, 1])]),
        obj("Crown", [0, 1.2, 0], None, [
            obj("Leaves", [0, 1.0, 0], [mesh("Cone", [2.0, 2.6, 2.0], [0.2, 0.55, 0.27, 1])])]),
        obj("LeafFX", [0, 2.2, 0], [particles(burst=40, startLifetime=1.2, startSpeed=3.5, startSize=0.32,
                                              startColor=[0.75, 0.9, 0.3, 1], endColor=[0.9, 0.7, 0.2, 0],
                                              gravity=0.35, spread=1.0)], id="leaves"),
        obj("Sound", [0, 1.5, 0], [sound("rustle")], id="treeSound"),
        state("Shake", ["Contact"], [shake]),
        state("Sway", [], [sway])], tag="Tree")


def umbrella():
    """A beach umbrella: knocked, its canopy spins round and wobbles, and the pole creaks."""
    spin = {"target": "Canopy", "property": "Rotation", "times": [0, 0.15, 0.5, 0.9],
            "values": [[0, 0, 0], [12, 120, 0], [-8, 300, 0], [0, 360, 0]], "easing": "EaseOut"}
    panels = [obj(f"Panel{i}", [0, 0, 0], [mesh("Cone", [2.6, 0.7, 2.6],
                                                 [0.95, 0.35, 0.3, 1] if i == 0 else [0.98, 0.96, 0.9, 1])],
                  euler=[0, 45 * i, 0]) for i in range(2)]
    return obj("Umbrella", None, [
        box([1.2, 2.6, 1.2], (0, 1.3, 0), True),
        {"type": "Animator", "fields": {}},
        {"type": "TreeActions", "fields": {"audio": ref("umbrellaSound", "AudioSource")}}], [
        obj("Pole", [0, 1.1, 0], [mesh("Cylinder", [0.08, 2.2, 0.08], [0.85, 0.85, 0.88, 1])]),
        obj("Canopy", [0, 2.3, 0], None, panels),
        obj("Sound", [0, 1.5, 0], [sound("creak", 0.15)], id="umbrellaSound"),
        state("Spin", ["Contact"], [spin])], tag="Umbrella")


def snowman():
    """A snowman knocked askew by the first car, and left so."""
    knock = {"target": "Body", "property": "Rotation", "times": [0, 0.12, 0.3, 0.5],
             "values": [[0, 0, 0], [-28, 0, 18], [-14, 0, 10], [-18, 0, 12]], "easing": "EaseOut"}
    hat = {"target": "Body/Hat", "property": "Position", "times": [0, 0.25, 0.6],
           "values": [[0, 2.05, 0], [0.5, 2.6, 0.3], [0.9, 0.15, 0.6]], "easing": "EaseIn"}
    return obj("Snowman", None, [
        box([1.4, 2.2, 1.4], (0, 1.1, 0), True),
        {"type": "Animator", "fields": {"writeDefaults": False}},
        {"type": "TreeActions", "fields": {}}], [
        obj("Body", [0, 0, 0], None, [
            obj("Base", [0, 0.5, 0], [mesh("Sphere", [1.1, 1.0, 1.1], [0.97, 0.98, 1.0, 1])]),
            obj("Middle", [0, 1.25, 0], [mesh("Sphere", [0.8, 0.75, 0.8], [0.97, 0.98, 1.0, 1])]),
            obj("Head", [0, 1.78, 0], [mesh("Sphere", [0.55, 0.55, 0.55], [0.97, 0.98, 1.0, 1])]),
            obj("Nose", [0, 1.78, -0.35], [mesh("Cone", [0.12, 0.35, 0.12], [1.0, 0.5, 0.1, 1])], euler=[-90, 0, 0]),
            obj("Hat", [0, 2.05, 0], [mesh("Cylinder", [0.42, 0.35, 0.42], [0.12, 0.12, 0.14, 1])])]),
        state("Knocked", ["Contact"], [knock, hat])], tag="Snowman")


def vegetable():
    """A pumpkin half sunk in the field (place it at y 0.1): the first car squashes it flat,
    for good. The squash scales the mesh about the object's origin, so mesh, blend shape and
    trigger share the root."""
    return obj("Vegetable", None, [
        box([1.0, 1.0, 1.0], (0, 0.1, 0), True),
        mesh("Sphere", [0.9, 0.7, 0.9], [0.95, 0.5, 0.1, 1]),
        {"type": "BlendShape", "fields": {"fullScale": [1.5, 0.15, 1.5]}},
        {"type": "SmashVegetable", "fields": {"isSmashOn": True, "smashValue": 75}}])


def cash_machine():
    """A cash machine at the roadside: bump it and banknotes fly. It is solid, so it bears
    "Obstacle": the cars' rays steer round it and walkers turn on it."""
    return obj("CashMachine", None, [
        box([1.0, 1.9, 0.8], (0, 0.95, 0)),
        {"type": "AtmContact", "fields": {"_money": ref("money", "ParticleSystem")}}], [
        obj("Body", [0, 0.95, 0], [mesh("Box", [1.0, 1.9, 0.8], [0.25, 0.45, 0.75, 1])]),
        obj("Screen", [0, 1.4, -0.41], [mesh("Box", [0.6, 0.4, 0.03], [0.55, 0.85, 0.95, 1], False)]),
        obj("Slot", [0, 0.95, -0.41], [mesh("Box", [0.5, 0.06, 0.04], [0.1, 0.1, 0.12, 1], False)]),
        obj("Sign", [0, 2.05, 0], [mesh("Box", [1.05, 0.3, 0.85], [0.2, 0.75, 0.35, 1])]),
        obj("Money", [0, 1.0, -0.5], [particles(startLifetime=1.6, startSpeed=4.5, startSize=0.1, gravity=0.45,
                                                spread=0.9, endSizeScale=1.0, maxParticles=200,
                                                startColor=[1, 1, 1, 1], endColor=[0.85, 1, 0.85, 0.6])],
            euler=[-60, 0, 0], id="money")], tag="Obstacle")


def winner_effects():
    """Confetti fountains that go off when the level ends with the player in first place."""
    fountain = lambda i, x, color: obj(f"Confetti{i}", [x, 0.2, 0], [particles(
        playOnAwake=True, looping=True, rate=70, burst=40, startLifetime=1.8, startSpeed=9, startSize=0.3,
        startColor=color, endColor=[1, 1, 1, 0], gravity=0.6, spread=0.35)], id=f"confetti{i}", active=False)
    return obj("WinnerEffects", None, [{"type": "ParticleOn", "fields": {
        "_particles": [ref("confetti0"), ref("confetti1"), ref("confetti2")]}}], [
        fountain(0, -4, [1.0, 0.85, 0.2, 1]), fountain(1, 0, [0.95, 0.3, 0.5, 1]),
        fountain(2, 4, [0.3, 0.75, 1.0, 1])])


def windmill():
    """A little windmill whose sails turn about their own axis."""
    sails = [obj(f"Sail{i}", [0, 0, 0], [mesh("Box", [0.3, 2.4, 0.05], [0.96, 0.94, 0.88, 1])], euler=[0, 0, 45 * i])
             for i in range(4)]
    return obj("Windmill", None, None, [
        obj("Tower", [0, 1.5, 0], [mesh("Cone", [1.4, 3.0, 1.4], [0.85, 0.78, 0.65, 1])]),
        obj("Roof", [0, 3.1, 0], [mesh("Cone", [0.9, 0.6, 0.9], [0.6, 0.25, 0.2, 1])]),
        obj("Sails", [0, 2.6, -0.6], [{"type": "vox_AutoRotation", "fields": {"rotationSpeed": 60, "zAxis": True}}],
            sails + [obj("Hub", [0, 0, 0], [mesh("Sphere", [0.3, 0.3, 0.3], [0.3, 0.3, 0.32, 1])])])])


def spinning_star():
    """A star that spins on a stand (on a trailer, give it the trailer as parentObject: it
    rests while the trailer is loose)."""
    return obj("SpinningStar", None, None, [
        obj("Stand", [0, 0.4, 0], [mesh("Cylinder", [0.08, 0.8, 0.08], [0.6, 0.62, 0.66, 1])]),
        obj("Star", [0, 1.0, 0], [{"type": "AutoRotation", "fields": {"rotationSpeed": 90}}], [
            obj("PointA", [0, 0, 0], [mesh("Cone", [0.35, 0.7, 0.12], [1.0, 0.85, 0.15, 1])]),
            obj("PointB", [0, 0, 0], [mesh("Cone", [0.35, 0.7, 0.12], [1.0, 0.85, 0.15, 1])], euler=[0, 0, 180]),
            obj("PointC", [0, 0, 0], [mesh("Cone", [0.35, 0.7, 0.12], [1.0, 0.85, 0.15, 1])], euler=[0, 0, 90]),
            obj("PointD", [0, 0, 0], [mesh("Cone", [0.35, 0.7, 0.12], [1.0, 0.85, 0.15, 1])], euler=[0, 0, -90])],
            euler=[0, 0, 0])])


def follower_balloon():
    """A balloon that glides after its target (set target in the level)."""
    return obj("FollowerBalloon", None, [{"type": "TextFollower", "fields": {"smoothFactor": 2.5}}], [
        obj("Balloon", [0, 3.2, 0], [mesh("Sphere", [0.7, 0.85, 0.7], [0.95, 0.3, 0.4, 1])]),
        obj("String", [0, 2.3, 0], [mesh("Cylinder", [0.03, 1.0, 0.03], [0.9, 0.9, 0.9, 1], False)])])


def main():
    root = subfolder(output_folder(), "templates")
    out = {
        "Gate": gate(), "MultyBarrier": multy_barrier(), "CryEmoji": cry_emoji(),
        "PointPassengerSpawner": passenger_spawner(False), "AreaPassengerSpawner": passenger_spawner(True),
        "PointSpawner": point_spawner(), "PointSpawnerClock": point_spawner_clock(),
        "Tree": tree(), "Umbrella": umbrella(), "Snowman": snowman(), "Vegetable": vegetable(),
        "CashMachine": cash_machine(), "WinnerEffects": winner_effects(), "Windmill": windmill(),
        "SpinningStar": spinning_star(), "FollowerBalloon": follower_balloon(),
    }
    for name, data in out.items():
        write_json(os.path.join(root, name + ".json"), data)
        print(name)


if __name__ == "__main__":
    main()
